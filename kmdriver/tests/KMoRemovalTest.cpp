#include "DDrIOCtl.h"
#include "InterruptController.h"
#include "KMoDriver.h"
#include "KMoTestRig.h"
#include "KernelProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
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

// A request list that sleeps about 71 minutes and then reads a bridge
// register, sent from its own thread; it is inside the driver once the
// constructor returns.
class SleepingList
{
public:
    explicit SleepingList(KMoTestRig& rig) : m_timeOuts(KernelProbe::WaitTimeOuts())
    {
        m_thread = std::thread([this, &rig] {
            m_status = rig.Call(IOCTL_READ_WRITE,
                                Words({2, 1, DDR_WAIT_1USEC, 0xFFFFFFFF, DDR_READ_IFACE | KMoRegIntcsr, 0}),
                                4, &m_reply);
        });
        rig.clock.WaitForTimedWaiters(1);
    }
    ~SleepingList() { Join(); }

    // Waits for the request to come back.
    NTSTATUS Status()
    {
        Join();
        return m_status;
    }
    const std::vector<uint8_t>& Reply()
    {
        Join();
        return m_reply;
    }
    bool SleptItsWholeTime() const { return KernelProbe::WaitTimeOuts() != m_timeOuts; }

private:
    void Join()
    {
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    uint64_t m_timeOuts;
    NTSTATUS m_status = STATUS_PENDING;
    std::vector<uint8_t> m_reply;
    std::thread m_thread;
};

} // namespace

TEST(KMoRemoval, StopWakesAListSleepingInFlightWaitsForItThenRefusesAndReleases)
{
    const Baseline baseline;
    KMoTestRig rig;
    ASSERT_EQ(rig.AddAndStart(), STATUS_SUCCESS);
    ASSERT_EQ(rig.Open(), STATUS_SUCCESS);
    const KMoDeviceExtension* ext = rig.Extension();
    {
        SleepingList list(rig);
        ASSERT_EQ(rig.pnp.Send(rig.bus, IRP_MN_QUERY_STOP_DEVICE), STATUS_SUCCESS);
        ASSERT_EQ(rig.pnp.Send(rig.bus, IRP_MN_STOP_DEVICE), STATUS_SUCCESS);
        EXPECT_EQ(ext->requestsInFlight, 0) << "the stop returned before the request in flight left";
        EXPECT_FALSE(list.SleptItsWholeTime()) << "the stop wakes the sleep";
        EXPECT_EQ(list.Status(), STATUS_DEVICE_NOT_READY) << "the list ends at the wait cut short";
        EXPECT_TRUE(list.Reply().empty());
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

// The stop's wake-up of sleeping lists is over once the device starts again:
// a list sent after the new start sleeps its whole time.
TEST(KMoRemoval, AfterAStopAndANewStartAListSleepsItsWholeTimeAgain)
{
    KMoTestRig rig;
    ASSERT_EQ(rig.AddAndStart(), STATUS_SUCCESS);
    ASSERT_EQ(rig.Open(), STATUS_SUCCESS);
    ASSERT_EQ(rig.pnp.Send(rig.bus, IRP_MN_QUERY_STOP_DEVICE), STATUS_SUCCESS);
    ASSERT_EQ(rig.pnp.Send(rig.bus, IRP_MN_STOP_DEVICE), STATUS_SUCCESS);
    ASSERT_EQ(rig.pnp.Start(rig.bus), STATUS_SUCCESS);

    std::atomic<bool> done{false};
    NTSTATUS status = STATUS_PENDING;
    std::thread sleeper([&] {
        status = rig.Call(IOCTL_READ_WRITE, Words({1, 0, DDR_WAIT_1USEC, 20000}), 4);
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && rig.clock.TimedWaiters() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(done) << "the sleep ended before any time passed";
    rig.clock.Advance(std::chrono::microseconds(20000));
    sleeper.join();
    EXPECT_EQ(status, STATUS_SUCCESS);
}

// A device that left D0 while a list slept lost what the list set up before
// its sleep: the list ends there as the requests after it are refused,
// instead of answering the all-ones words of a module in D3 as read. A device
// brought back and restored while no client had initialised it goes on.
TEST(KMoRemoval, AListSleepingWhileTheDeviceLeftD0EndsAsTheLaterRequests)
{
    const struct
    {
        const char* name;
        bool initialised;
        bool backInD0;
        NTSTATUS expected;
    } cases[] = {
        {"still in D3", false, false, STATUS_DEVICE_NOT_READY},
        {"back in D0, needing INIT", true, true, STATUS_DEVICE_NOT_READY},
        {"back in D0 and restored", false, true, STATUS_SUCCESS},
    };
    for (const auto& c : cases) {
        KMoTestRig rig;
        ASSERT_EQ(rig.AddAndStart(), STATUS_SUCCESS);
        ASSERT_EQ(rig.Open(), STATUS_SUCCESS);
        if (c.initialised) {
            ASSERT_EQ(rig.Init(), STATUS_SUCCESS);
        }
        SleepingList list(rig);
        ASSERT_EQ(rig.pnp.SetDevicePower(rig.bus, PowerDeviceD3), STATUS_SUCCESS) << c.name;
        if (c.backInD0) {
            ASSERT_EQ(rig.pnp.SetDevicePower(rig.bus, PowerDeviceD0), STATUS_SUCCESS) << c.name;
        }
        rig.clock.Advance(std::chrono::microseconds(0xFFFFFFFFull));
        EXPECT_EQ(list.Status(), c.expected) << c.name;
        EXPECT_TRUE(list.SleptItsWholeTime()) << c.name;
        if (c.expected == STATUS_SUCCESS) {
            ASSERT_EQ(list.Reply().size(), 4u) << c.name;
            EXPECT_EQ(WordAt(list.Reply(), 0) & KMoIntcsrEnables, KMoIntcsrEnables) << c.name;
        } else {
            EXPECT_TRUE(list.Reply().empty()) << c.name;
        }
    }
}

TEST(KMoRemoval, SurpriseRemovalEndsAWaitInFlightThenReleasesEverything)
{
    const Baseline baseline;
    const int64_t pool = KernelProbe::PoolAllocations();
    {
        KMoTestRig rig;
        ASSERT_EQ(rig.AddAndStart(), STATUS_SUCCESS);
        ASSERT_EQ(rig.Open(), STATUS_SUCCESS);
        ASSERT_EQ(rig.Init(), STATUS_SUCCESS);
        const KMoDeviceExtension* ext = rig.Extension();
        std::vector<uint8_t> reply;
        NTSTATUS status = STATUS_PENDING;
        std::thread waiter([&] { status = rig.Call(IOCTL_ACQEND_WAITFOR, Words({0x7FFFFFFF}), 4, &reply); });
        while (rig.module.BoardInterruptEnable() != KMoCauseAcqEnd) {
            std::this_thread::yield();
        }
        rig.module.SetPresent(false);
        ASSERT_EQ(rig.pnp.Send(rig.bus, IRP_MN_SURPRISE_REMOVAL), STATUS_SUCCESS);
        EXPECT_EQ(ext->requestsInFlight, 0);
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
    const KMoDeviceExtension* ext = rig.Extension();
    {
        SleepingList list(rig);
        ASSERT_EQ(rig.pnp.Send(rig.bus, IRP_MN_QUERY_REMOVE_DEVICE), STATUS_SUCCESS);
        ASSERT_EQ(rig.pnp.Send(rig.bus, IRP_MN_REMOVE_DEVICE), STATUS_SUCCESS);
        EXPECT_EQ(ext->requestsInFlight, 0);
        EXPECT_FALSE(list.SleptItsWholeTime());
        EXPECT_EQ(list.Status(), STATUS_DEVICE_NOT_READY);
    }
    baseline.ExpectReleased();
    EXPECT_EQ(rig.Call(IOCTL_READ, Words({0, 1}), 4), STATUS_DEVICE_NOT_READY);
    EXPECT_EQ(rig.Close(), STATUS_SUCCESS);
}

// The client's waits may last up to about 24.8 days: the removal ends them
// at once, two of one end that run on two threads too, and a wait replies
// as one whose interrupt did not come.
TEST(KMoRemoval, SurpriseRemovalEndsBoardWaitsAtOnceWithTheTimeOutBit)
{
    const struct
    {
        uint32_t code;
        uint32_t cause;
    } waits[] = {{IOCTL_ACQEND_WAITFOR, KMoCauseAcqEnd}, {IOCTL_PROCESS_WAITFOR, KMoCauseProcEnd}};
    for (const auto& wait : waits) {
        for (const unsigned waiters : {1u, 2u}) {
            SCOPED_TRACE(testing::Message()
                         << std::hex << wait.code << std::dec << ", " << waiters << " waits");
            KMoTestRig rig;
            ASSERT_EQ(rig.AddAndStart(), STATUS_SUCCESS);
            ASSERT_EQ(rig.Open(), STATUS_SUCCESS);
            ASSERT_EQ(rig.Init(), STATUS_SUCCESS);
            const uint64_t timeOuts = KernelProbe::WaitTimeOuts();
            std::vector<std::vector<uint8_t>> replies(waiters);
            std::vector<NTSTATUS> statuses(waiters, STATUS_PENDING);
            std::vector<std::thread> threads;
            for (unsigned i = 0; i < waiters; ++i) {
                threads.emplace_back(
                    [&, i] { statuses[i] = rig.Call(wait.code, Words({0x7FFFFFFF}), 4, &replies[i]); });
                rig.clock.WaitForTimedWaiters(i + 1);
            }
            auto removal = std::async(std::launch::async,
                                      [&rig] { return rig.pnp.Send(rig.bus, IRP_MN_SURPRISE_REMOVAL); });
            if (removal.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
                ADD_FAILURE() << "the removal waits for a wait's time-out";
                rig.clock.Advance(std::chrono::milliseconds(0x7FFFFFFF));
            }
            EXPECT_EQ(removal.get(), STATUS_SUCCESS);
            for (std::thread& thread : threads) {
                thread.join();
            }
            EXPECT_EQ(KernelProbe::WaitTimeOuts(), timeOuts) << "the waits were woken";
            for (unsigned i = 0; i < waiters; ++i) {
                EXPECT_EQ(statuses[i], STATUS_SUCCESS);
                EXPECT_EQ(replies[i].size(), 4u);
            }
            if (waiters == 1) {
                EXPECT_EQ(replies[0], Words({KMoWaitTimedOut}));
            }
            EXPECT_EQ(rig.Extension()->armedIntrpt, 0u);
            EXPECT_EQ(rig.module.BoardInterruptEnable(), 0u) << "the wait disarmed the board";
        }
    }
}

// The board interrupt queued its deferred procedure on a processor busy
// elsewhere: the removal runs it before the resources go, as a new start
// and the deletion of the device object need.
TEST(KMoRemoval, ADeferredProcedureStillQueuedRunsBeforeTheRemovalReleases)
{
    KMoTestRig rig;
    ASSERT_EQ(rig.AddAndStart(), STATUS_SUCCESS);
    ASSERT_EQ(rig.Open(), STATUS_SUCCESS);
    ASSERT_EQ(rig.Init(), STATUS_SUCCESS);
    auto& controller = wdm::InterruptController::Instance();
    std::vector<uint8_t> reply;
    std::thread waiter([&] { rig.Call(IOCTL_ACQEND_WAITFOR, Words({0x7FFFFFFF}), 4, &reply); });
    rig.clock.WaitForTimedWaiters(1);
    controller.HoldDpcs(true);
    rig.module.SignalAcquisitionEnd();
    controller.WaitIdle();
    const PKDPC dpc = &rig.FunctionDevice()->Dpc;
    EXPECT_TRUE(controller.DpcPending(dpc));
    EXPECT_EQ(rig.pnp.Send(rig.bus, IRP_MN_SURPRISE_REMOVAL), STATUS_SUCCESS);
    EXPECT_FALSE(controller.DpcPending(dpc));
    controller.HoldDpcs(false);
    waiter.join();
    EXPECT_EQ(reply, Words({0})) << "the interrupt came: no time-out bit";
}
