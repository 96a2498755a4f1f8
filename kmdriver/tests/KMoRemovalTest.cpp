#include "DDrIOCtl.h"
#include "KMoDriver.h"
#include "KMoTestRig.h"
#include "KernelProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using wdm::KernelProbe;

namespace {

struct Baseline
{
    int64_t mappings = KernelProbe::Mappings();
    int64_t adapters = KernelProbe::DmaAdapters();
    int64_t commonBuffers = KernelProbe::CommonBuffers();
    int64_t interrupts = KernelProbe::ConnectedInterrupts();

    void ExpectReleased() const
    {
        EXPECT_EQ(KernelProbe::Mappings(), mappings);
        EXPECT_EQ(KernelProbe::DmaAdapters(), adapters);
        EXPECT_EQ(KernelProbe::CommonBuffers(), commonBuffers);
        EXPECT_EQ(KernelProbe::ConnectedInterrupts(), interrupts);
    }
};

// A request list that sleeps 100 ms and then reads a bridge register, sent
// from its own thread; `Entered` tells when it is inside the driver.
class SleepingList
{
public:
    explicit SleepingList(KMoTestRig& rig) : m_delays(KernelProbe::DelayCalls())
    {
        m_thread = std::thread([this, &rig] {
            status =
                rig.Call(IOCTL_READ_WRITE,
                         Words({2, 1, DDR_WAIT_1USEC, 100000, DDR_READ_IFACE | KMoRegIntcsr, 0}), 4, &reply);
            done = true;
        });
        while (KernelProbe::DelayCalls() == m_delays) {
            std::this_thread::yield();
        }
    }
    ~SleepingList() { m_thread.join(); }

    std::atomic<bool> done{false};
    NTSTATUS status = STATUS_PENDING;
    std::vector<uint8_t> reply;

private:
    uint64_t m_delays;
    std::thread m_thread;
};

} // namespace

TEST(KMoRemoval, StopWaitsForTheRequestInFlightThenRefusesAndReleases)
{
    const Baseline baseline;
    KMoTestRig rig;
    ASSERT_EQ(rig.AddAndStart(), STATUS_SUCCESS);
    ASSERT_EQ(rig.Open(), STATUS_SUCCESS);
    {
        SleepingList list(rig);
        ASSERT_EQ(rig.pnp.Send(rig.bus, IRP_MN_QUERY_STOP_DEVICE), STATUS_SUCCESS);
        ASSERT_EQ(rig.pnp.Send(rig.bus, IRP_MN_STOP_DEVICE), STATUS_SUCCESS);
        EXPECT_TRUE(list.done) << "the stop returned before the request in flight ended";
        EXPECT_EQ(list.status, STATUS_SUCCESS);
        EXPECT_EQ(list.reply.size(), 4u);
    }
    baseline.ExpectReleased();
    EXPECT_EQ(rig.bus.InterfaceReferences(), 0);
    for (uint32_t code :
         {IOCTL_READ, IOCTL_INIT, IOCTL_GET_RESOURCES, IOCTL_INTRPT_STATUS, IOCTL_RESTORE_BARS}) {
        EXPECT_EQ(rig.Call(code, Words({0, 1}), 104), STATUS_DEVICE_NOT_READY) << std::hex << code;
    }
    EXPECT_EQ(rig.Call(IOCTL_GET_VERSION, {}, 4), STATUS_SUCCESS);

    ASSERT_EQ(rig.pnp.Start(rig.bus), STATUS_SUCCESS);
    EXPECT_EQ(rig.Call(IOCTL_ACQEND_WAITFOR, Words({0}), 4), STATUS_DEVICE_NOT_READY)
        << "a new start needs INIT";
    ASSERT_EQ(rig.Init(), STATUS_SUCCESS);
    EXPECT_EQ(rig.Call(IOCTL_ACQEND_WAITFOR, Words({0}), 4), STATUS_SUCCESS);
}

TEST(KMoRemoval, SurpriseRemovalWaitsForAWaitInFlightThenReleasesEverything)
{
    const Baseline baseline;
    const int64_t pool = KernelProbe::PoolAllocations();
    {
        KMoTestRig rig;
        ASSERT_EQ(rig.AddAndStart(), STATUS_SUCCESS);
        ASSERT_EQ(rig.Open(), STATUS_SUCCESS);
        ASSERT_EQ(rig.Init(), STATUS_SUCCESS);
        std::atomic<bool> done{false};
        std::vector<uint8_t> reply;
        NTSTATUS status = STATUS_PENDING;
        std::thread waiter([&] {
            status = rig.Call(IOCTL_ACQEND_WAITFOR, Words({100}), 4, &reply);
            done = true;
        });
        while (rig.module.BoardInterruptEnable() != KMoCauseAcqEnd) {
            std::this_thread::yield();
        }
        rig.module.SetPresent(false);
        ASSERT_EQ(rig.pnp.Send(rig.bus, IRP_MN_SURPRISE_REMOVAL), STATUS_SUCCESS);
        EXPECT_TRUE(done);
        waiter.join();
        EXPECT_EQ(status, STATUS_SUCCESS);
        EXPECT_EQ(reply, Words({0xFFFFFFFF})) << "the board word of a module that is gone";
        baseline.ExpectReleased();
        EXPECT_TRUE(wdm::IoManager::DeviceInterfaces(KMoInterfaceClassGuid).empty());
        EXPECT_EQ(rig.Call(IOCTL_READ, Words({0, 1}), 4), STATUS_DEVICE_NOT_READY);
        EXPECT_EQ(rig.Call(IOCTL_READ_WRITE, Words({0, 0}), 4), STATUS_DEVICE_NOT_READY);

        ASSERT_EQ(rig.Close(), STATUS_SUCCESS);
        ASSERT_EQ(rig.pnp.Send(rig.bus, IRP_MN_REMOVE_DEVICE), STATUS_SUCCESS);
        EXPECT_EQ(rig.bus.PhysicalDevice()->AttachedDevice, nullptr);
    }
    EXPECT_EQ(KernelProbe::PoolAllocations(), pool);
}

TEST(KMoRemoval, RemovalWithAHandleOpenRefusesItsLaterRequests)
{
    const Baseline baseline;
    KMoTestRig rig;
    ASSERT_EQ(rig.AddAndStart(), STATUS_SUCCESS);
    ASSERT_EQ(rig.Open(), STATUS_SUCCESS);
    {
        SleepingList list(rig);
        ASSERT_EQ(rig.pnp.Send(rig.bus, IRP_MN_QUERY_REMOVE_DEVICE), STATUS_SUCCESS);
        ASSERT_EQ(rig.pnp.Send(rig.bus, IRP_MN_REMOVE_DEVICE), STATUS_SUCCESS);
        EXPECT_TRUE(list.done);
        EXPECT_EQ(list.status, STATUS_SUCCESS);
    }
    baseline.ExpectReleased();
    EXPECT_EQ(rig.Call(IOCTL_READ, Words({0, 1}), 4), STATUS_DEVICE_NOT_READY);
    EXPECT_EQ(rig.Close(), STATUS_SUCCESS);
}
