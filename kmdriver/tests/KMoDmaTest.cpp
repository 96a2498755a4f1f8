#include "DDrIOCtl.h"
#include "DDrIOWire.h"
#include "InterruptController.h"
#include "KMoDriver.h"
#include "KMoTestRig.h"
#include "KernelProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct FreeAligned
{
    void operator()(uint8_t* memory) const { std::free(memory); }
};

// A page-aligned arena with guard bytes around the transfer.
class DmaArena
{
public:
    explicit DmaArena(size_t bytes)
        : m_bytes((bytes + PAGE_SIZE - 1) / PAGE_SIZE * PAGE_SIZE + 2 * PAGE_SIZE),
          m_memory(static_cast<uint8_t*>(std::aligned_alloc(PAGE_SIZE, m_bytes)))
    {
        std::memset(m_memory.get(), Guard, m_bytes);
    }
    uint8_t* At(size_t offset) { return m_memory.get() + PAGE_SIZE + offset; }
    bool GuardsIntact(size_t offset, size_t length)
    {
        for (size_t i = 0; i < m_bytes; ++i) {
            const bool inside = i >= PAGE_SIZE + offset && i < PAGE_SIZE + offset + length;
            if (!inside && m_memory.get()[i] != Guard) {
                return false;
            }
        }
        return true;
    }

    static constexpr uint8_t Guard = 0xEE;

private:
    size_t m_bytes;
    std::unique_ptr<uint8_t, FreeAligned> m_memory;
};

} // namespace

// A rig whose module memory holds a known pattern and whose client reads it
// by DMA from the start.
class DmaRig : public KMoTestRig
{
public:
    explicit DmaRig(uint16_t deviceId = Plx9054, const wdm::PciBusDevice::Setup& setup = {})
        : KMoTestRig(deviceId, setup)
    {}

    void StartOpenAndInit()
    {
        ASSERT_EQ(AddAndStart(), STATUS_SUCCESS);
        ASSERT_EQ(Open(), STATUS_SUCCESS);
        ASSERT_EQ(Init(), STATUS_SUCCESS);
        auto& memory = module.Memory();
        for (size_t i = 0; i < memory.size(); ++i) {
            memory[i] = static_cast<uint32_t>(i * 0x9E3779B9u + 0x1234567u);
        }
    }

    NTSTATUS ReadDma(uint8_t* buffer, uint32_t length, uint32_t* returned = nullptr)
    {
        EXPECT_EQ(Call(IOCTL_WRITE_BLK_FIXED, Words({ReadPointer, 1, 0}), 0), STATUS_SUCCESS);
        return CallDirect(IOCTL_READ_DMA, Words({DataPort, length / 4}), buffer, length, returned);
    }

    // A read of 64 bytes into the arena, on a thread of its own, blocked on
    // a transfer the module's channel holds back.
    std::thread StalledRead(DmaArena& arena, NTSTATUS& status, uint32_t* returned = nullptr)
    {
        module.StallDma(true);
        std::thread client(
            [this, &arena, &status, returned] { status = ReadDma(arena.At(0), 64, returned); });
        clock.WaitForTimedWaiters(1);
        return client;
    }

    bool MatchesMemory(const uint8_t* buffer, uint32_t length)
    {
        for (uint32_t i = 0; i < length; ++i) {
            const uint32_t word = module.Memory()[i / 4];
            if (buffer[i] != static_cast<uint8_t>(word >> (8 * (i % 4)))) {
                return false;
            }
        }
        return true;
    }
};

class KMoDma : public ::testing::TestWithParam<uint16_t>
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(rig.StartOpenAndInit()); }

    DmaRig rig{GetParam()};
};

TEST_P(KMoDma, TransfersOfSeveralSizesAndAlignmentsArriveWhole)
{
    const struct
    {
        size_t offset;
        uint32_t length;
    } cases[] = {{0, 4},       {0, 4096}, {4, 4096}, {4092, 8},           {0, 64 * 1024},
                 {100, 30000}, {3, 10},   {2050, 6}, {0, KMoMaxDmaBytes}, {8, KMoMaxDmaBytes}};
    for (const auto& c : cases) {
        DmaArena arena(c.offset + c.length);
        uint32_t returned = 0;
        ASSERT_EQ(rig.ReadDma(arena.At(c.offset), c.length, &returned), STATUS_SUCCESS)
            << c.offset << "+" << c.length;
        EXPECT_EQ(returned, c.length);
        EXPECT_TRUE(rig.MatchesMemory(arena.At(c.offset), c.length)) << c.offset << "+" << c.length;
        EXPECT_TRUE(arena.GuardsIntact(c.offset, c.length)) << c.offset << "+" << c.length;
    }
}

// The transfer length is the data buffer's: the request needs only the board
// address word, and a word count that disagrees with the buffer is ignored.
TEST_P(KMoDma, TheBufferAloneGivesTheLengthAndTheAddressWordSuffices)
{
    const std::vector<uint8_t> inputs[] = {Words({KMoTestRig::DataPort}), Words({KMoTestRig::DataPort, 1}),
                                           Words({KMoTestRig::DataPort, 0x40000})};
    for (const auto& input : inputs) {
        DmaArena arena(4096);
        ASSERT_EQ(rig.Call(IOCTL_WRITE_BLK_FIXED, Words({KMoTestRig::ReadPointer, 1, 0}), 0), STATUS_SUCCESS);
        uint32_t returned = 0;
        ASSERT_EQ(rig.CallDirect(IOCTL_READ_DMA, input, arena.At(0), 4096, &returned), STATUS_SUCCESS)
            << input.size() / 4 << " input words";
        EXPECT_EQ(returned, 4096u);
        EXPECT_TRUE(rig.MatchesMemory(arena.At(0), 4096)) << input.size() / 4 << " input words";
        EXPECT_TRUE(arena.GuardsIntact(0, 4096));
    }
}

TEST_P(KMoDma, BuffersBeyondTheLimitsAreRefused)
{
    DmaArena arena(KMoMaxDmaBytes + 2 * PAGE_SIZE);
    EXPECT_EQ(rig.ReadDma(arena.At(0), KMoMaxDmaBytes + 4), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(rig.ReadDma(arena.At(8), 256 * PAGE_SIZE), STATUS_INVALID_BUFFER_SIZE) << "257 pages";
    EXPECT_EQ(rig.CallDirect(IOCTL_READ_DMA, Words({KMoTestRig::DataPort, 0}), nullptr, 0),
              STATUS_INVALID_BUFFER_SIZE);
    EXPECT_TRUE(arena.GuardsIntact(0, 0));
}

// The channel reads every word at the one board address, as the block write
// by DMA writes to one: that word must lie inside the direct window. One
// outside it would have the bridge read past the window, and the channel
// report done over a buffer it never filled.
TEST_P(KMoDma, ABoardAddressOutsideTheDirectWindowIsRefusedAndMovesNothing)
{
    constexpr uint32_t size = KMoTestRig::DirectWindowSize;
    const struct
    {
        uint32_t address;
        NTSTATUS status;
    } cases[] = {{size - 4, STATUS_SUCCESS},
                 {size, STATUS_ALLOTTED_SPACE_EXCEEDED},
                 {size - 2, STATUS_ALLOTTED_SPACE_EXCEEDED},
                 {KMoTestRig::DataPort + 1, STATUS_ALLOTTED_SPACE_EXCEEDED},
                 {0xFFFFFFFC, STATUS_ALLOTTED_SPACE_EXCEEDED}};
    for (const auto& c : cases) {
        DmaArena arena(64);
        const uint32_t transfers = rig.module.DmaTransfers();
        uint32_t returned = 1;
        EXPECT_EQ(rig.CallDirect(IOCTL_READ_DMA, Words({c.address, 16}), arena.At(0), 64, &returned),
                  c.status)
            << std::hex << c.address;
        const bool refused = c.status != STATUS_SUCCESS;
        EXPECT_EQ(returned, refused ? 0u : 64u) << std::hex << c.address;
        EXPECT_EQ(rig.module.DmaTransfers(), transfers + (refused ? 0 : 1)) << std::hex << c.address;
        EXPECT_EQ(arena.GuardsIntact(0, 0), refused) << std::hex << c.address;
    }
}

TEST_P(KMoDma, TheDescriptorChainFollowsTheBridgeFormat)
{
    DmaArena arena(3 * PAGE_SIZE);
    ASSERT_EQ(rig.ReadDma(arena.At(PAGE_SIZE - 8), PAGE_SIZE + 16), STATUS_SUCCESS);
    const KMoDeviceExtension* ext = rig.Extension();
    const auto* block = static_cast<const uint8_t*>(ext->descBlockVirt);
    const uint32_t size = ext->bridgeType == 2 ? 24 : 16;
    const uint64_t second = ext->descBlockPhys + size;
    const uint64_t third = ext->descBlockPhys + 2 * size;
    const uint32_t counts[] = {8, PAGE_SIZE, 8};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(DDrIOWire::Load32(block + i * size + 8), counts[i]) << i;
    }
    switch (ext->bridgeType) {
    case 0:
        EXPECT_EQ(DDrIOWire::Load32(block + 4), KMoTestRig::DataPort);
        EXPECT_EQ(DDrIOWire::Load32(block + 12), static_cast<uint32_t>(second) + 9);
        EXPECT_EQ(DDrIOWire::Load32(block + 28), static_cast<uint32_t>(third) + 9);
        EXPECT_EQ(DDrIOWire::Load32(block + 44), 0xFu);
        break;
    case 1:
        EXPECT_EQ(DDrIOWire::Load32(block + 12), static_cast<uint32_t>(second));
        EXPECT_EQ(DDrIOWire::Load32(block + 44), 1u);
        break;
    default:
        EXPECT_GT(ext->descBlockPhys >> 32, 0u) << "64-bit addresses on bridge type 2";
        EXPECT_GT(DDrIOWire::Load32(block + 4), 0u);
        EXPECT_EQ(DDrIOWire::Load32(block + 12), static_cast<uint32_t>(second));
        EXPECT_EQ(DDrIOWire::Load32(block + 16), static_cast<uint32_t>(second >> 32));
        EXPECT_EQ(DDrIOWire::Load32(block + 60), 1u);
        EXPECT_EQ(DDrIOWire::Load32(block + 64), 0u);
        break;
    }
    uint32_t pointer = 0;
    uint32_t high = 0;
    rig.module.ReadControl(KMoRegDmaDescPtr0, pointer);
    rig.module.ReadControl(KMoRegDmaDescPtrHigh0, high);
    EXPECT_EQ(pointer, static_cast<uint32_t>(ext->descBlockPhys) + 9);
    EXPECT_EQ(high, static_cast<uint32_t>(ext->descBlockPhys >> 32));
}

INSTANTIATE_TEST_SUITE_P(BridgeTypes, KMoDma, ::testing::Values(0x9054, 0x9080, 0x0001, 0x0002));

TEST(KMoDmaFaults, ASingleElementTransferOnBridgeType0EndsTheChainAtOnce)
{
    KMoTestRig rig;
    ASSERT_EQ(rig.AddAndStart(), STATUS_SUCCESS);
    ASSERT_EQ(rig.Open(), STATUS_SUCCESS);
    std::vector<uint8_t> before(16);
    EXPECT_EQ(rig.CallDirect(IOCTL_READ_DMA, Words({KMoTestRig::DataPort, 4}), before.data(), 16),
              STATUS_DEVICE_NOT_READY);
    ASSERT_EQ(rig.Init(), STATUS_SUCCESS);
    DmaArena arena(PAGE_SIZE);
    ASSERT_EQ(rig.CallDirect(IOCTL_READ_DMA, Words({KMoTestRig::DataPort, 16}), arena.At(0), 64),
              STATUS_SUCCESS);
    EXPECT_EQ(DDrIOWire::Load32(static_cast<const uint8_t*>(rig.Extension()->descBlockVirt) + 12), 0xFu);
    EXPECT_FALSE(rig.Extension()->dmaTimedOut);
}

TEST(KMoDmaFaults, ATransferWhoseInterruptNeverComesIsAbortedAfter500ms)
{
    KMoTestRig rig;
    ASSERT_EQ(rig.AddAndStart(), STATUS_SUCCESS);
    ASSERT_EQ(rig.Open(), STATUS_SUCCESS);
    ASSERT_EQ(rig.Init(), STATUS_SUCCESS);
    rig.module.StallDma(true);
    DmaArena arena(PAGE_SIZE);
    std::thread clockRun = rig.RunThroughTimeOut(std::chrono::milliseconds(500));
    uint32_t returned = 1;
    EXPECT_EQ(rig.CallDirect(IOCTL_READ_DMA, Words({KMoTestRig::DataPort, 16}), arena.At(0), 64, &returned),
              STATUS_IO_TIMEOUT);
    clockRun.join();
    EXPECT_EQ(returned, 0u);
    EXPECT_TRUE(rig.module.DmaAborted());
    EXPECT_TRUE(rig.Extension()->dmaTimedOut);
    rig.module.StallDma(false);
    EXPECT_EQ(rig.CallDirect(IOCTL_READ_DMA, Words({KMoTestRig::DataPort, 16}), arena.At(0), 64),
              STATUS_SUCCESS);
}

// The module drops off the bus while a transfer runs: no interrupt comes,
// and the channel's status reads all ones, its done bit among them. Nothing
// reached the buffer, so the read fails with the time-out.
TEST(KMoDmaFaults, AModuleGoneDuringATransferFailsItWithTheTimeOut)
{
    DmaRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.StartOpenAndInit());
    DmaArena arena(PAGE_SIZE);
    NTSTATUS status = STATUS_PENDING;
    uint32_t returned = 1;
    std::thread client = rig.StalledRead(arena, status, &returned);
    rig.module.SetPresent(false);
    rig.clock.Advance(std::chrono::milliseconds(KMoDmaTimeoutMs));
    client.join();
    EXPECT_EQ(status, STATUS_IO_TIMEOUT);
    EXPECT_EQ(returned, 0u);
    EXPECT_TRUE(rig.Extension()->dmaTimedOut);
    EXPECT_TRUE(arena.GuardsIntact(0, 0)) << "nothing was moved into the buffer";
    rig.module.SetPresent(true);
}

// The device powers down and up while a transfer runs: the bridge lost its
// registers under the transfer, so whatever the channel reports afterwards
// the data cannot be vouched for. The read fails as the requests after it
// do, until the client initialises again.
TEST(KMoDmaFaults, APowerDownDuringATransferFailsItAsTheLaterRequests)
{
    DmaRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.StartOpenAndInit());
    const int64_t lists = wdm::KernelProbe::ScatterGatherLists();
    DmaArena arena(PAGE_SIZE);
    NTSTATUS status = STATUS_PENDING;
    uint32_t returned = 1;
    std::thread client = rig.StalledRead(arena, status, &returned);
    EXPECT_EQ(rig.pnp.SetDevicePower(rig.bus, PowerDeviceD3), STATUS_SUCCESS);
    EXPECT_EQ(rig.pnp.SetDevicePower(rig.bus, PowerDeviceD0), STATUS_SUCCESS);
    // The channel ends the stalled transfer after the power came back.
    rig.module.StallDma(false);
    ASSERT_EQ(rig.module.WriteControl(pcimodel::PciModule::DmaCommandRegister, KMoDmaCsrEnableStart),
              pcimodel::PciModule::Access::Done);
    client.join();
    EXPECT_EQ(status, STATUS_DEVICE_NOT_READY);
    EXPECT_EQ(returned, 0u);
    EXPECT_EQ(rig.CallDirect(IOCTL_READ_DMA, Words({KMoTestRig::DataPort, 16}), arena.At(0), 64),
              STATUS_DEVICE_NOT_READY)
        << "the refusal rule";
    ASSERT_EQ(rig.Init(), STATUS_SUCCESS);
    EXPECT_EQ(rig.ReadDma(arena.At(0), 64), STATUS_SUCCESS);
    EXPECT_TRUE(rig.MatchesMemory(arena.At(0), 64));
    EXPECT_EQ(wdm::KernelProbe::ScatterGatherLists(), lists) << "a list was not given back";
}

// A reset of the instrument sends IOCTL_INIT on another thread while a
// transfer runs: the read still waits on its channel's event, and ends by
// its own time-out when the channel never finishes.
TEST(KMoDmaFaults, AnInitSentWhileATransferRunsLeavesTheReadItsWait)
{
    DmaRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.StartOpenAndInit());
    DmaArena arena(PAGE_SIZE);
    NTSTATUS status = STATUS_PENDING;
    std::thread client = rig.StalledRead(arena, status);
    EXPECT_EQ(rig.Init(), STATUS_SUCCESS);
    EXPECT_EQ(rig.clock.TimedWaiters(), 1u) << "the read still waits for its transfer";
    rig.clock.Advance(std::chrono::milliseconds(KMoDmaTimeoutMs));
    client.join();
    EXPECT_EQ(status, STATUS_IO_TIMEOUT);
    rig.module.StallDma(false);
    EXPECT_EQ(rig.ReadDma(arena.At(0), 64), STATUS_SUCCESS);
    EXPECT_TRUE(rig.MatchesMemory(arena.At(0), 64));
}

// The transfer ends as its wait runs out: the interrupt routine takes the
// channel's interrupt while its deferred procedure waits on a busy processor
// (or while the routine itself is held before it queues the procedure). The
// channel reports the transfer done, so the read answers its data. The event
// that procedure sets later belongs to that transfer: the next read, whose
// channel never ends, runs to its own time-out instead of answering success
// over a buffer nothing was moved into.
TEST(KMoDmaFaults, ATransferEndingAsItsWaitRunsOutDoesNotEndTheNextRead)
{
    auto& controller = wdm::InterruptController::Instance();
    for (bool routineHeld : {false, true}) {
        SCOPED_TRACE(routineHeld ? "the interrupt routine held" : "its deferred procedure held");
        DmaRig rig;
        ASSERT_NO_FATAL_FAILURE(rig.StartOpenAndInit());
        controller.HoldDpcs(true);
        controller.HoldDpcRequests(routineHeld);
        DmaArena first(PAGE_SIZE);
        auto timedOut =
            std::async(std::launch::async, [&rig, &first] { return rig.ReadDma(first.At(0), 64); });
        rig.clock.WaitForTimedWaiters(1);
        if (routineHeld) {
            controller.WaitForHeldDpcRequest();
        } else {
            controller.WaitIdle();
        }
        rig.clock.Advance(std::chrono::milliseconds(KMoDmaTimeoutMs));
        while (timedOut.wait_for(std::chrono::seconds(0)) != std::future_status::ready &&
               controller.SynchronizeWaiters() == 0) {
            std::this_thread::yield();
        }
        controller.HoldDpcRequests(false);
        EXPECT_EQ(timedOut.get(), STATUS_SUCCESS);
        EXPECT_EQ(rig.module.DmaTransfers(), 1u);
        EXPECT_FALSE(rig.Extension()->dmaTimedOut);
        EXPECT_TRUE(rig.MatchesMemory(first.At(0), 64));

        rig.module.StallDma(true);
        DmaArena second(PAGE_SIZE);
        std::thread busy([&rig, &controller] {
            rig.clock.WaitForTimedWaiters(1);
            controller.HoldDpcs(false);
            controller.WaitIdle();
            EXPECT_EQ(rig.clock.TimedWaiters(), 1u) << "the second read ended before its time-out";
            rig.clock.Advance(std::chrono::milliseconds(KMoDmaTimeoutMs));
        });
        uint32_t returned = 1;
        EXPECT_EQ(rig.ReadDma(second.At(0), 64, &returned), STATUS_IO_TIMEOUT);
        busy.join();
        controller.HoldDpcs(false);
        EXPECT_EQ(returned, 0u);
        EXPECT_TRUE(rig.module.DmaAborted()) << "the stalled channel was left running";
        EXPECT_TRUE(second.GuardsIntact(0, 0));
        rig.module.StallDma(false);
        EXPECT_EQ(rig.ReadDma(second.At(0), 64), STATUS_SUCCESS);
        EXPECT_TRUE(rig.MatchesMemory(second.At(0), 64));
    }
}

TEST(KMoDmaFaults, AScatterGatherListThatIsNotObtainedEndsTheRequestWithItsStatus)
{
    wdm::PciBusDevice::Setup setup;
    setup.failScatterGather = true;
    KMoTestRig rig(KMoTestRig::Plx9054, setup);
    ASSERT_EQ(rig.AddAndStart(), STATUS_SUCCESS);
    ASSERT_EQ(rig.Open(), STATUS_SUCCESS);
    ASSERT_EQ(rig.Init(), STATUS_SUCCESS);
    DmaArena arena(PAGE_SIZE);
    EXPECT_EQ(rig.CallDirect(IOCTL_READ_DMA, Words({KMoTestRig::DataPort, 16}), arena.At(0), 64),
              STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_TRUE(rig.Extension()->dmaTimedOut);
    EXPECT_EQ(rig.module.DmaTransfers(), 0u);
}

// The adapter holds its callbacks back, as it does while the map registers
// are taken, until the test runs them.
class KMoDmaDeferred : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(rig.StartOpenAndInit()); }

    static wdm::PciBusDevice::Setup Deferring()
    {
        wdm::PciBusDevice::Setup setup;
        setup.deferScatterGather = true;
        return setup;
    }

    // A read gives up before the adapter called back, and its handle is
    // closed: only the callback the adapter still owes is left in flight.
    void LeaveAChainOwed()
    {
        std::thread clockRun = rig.RunThroughTimeOut(std::chrono::milliseconds(KMoDmaTimeoutMs));
        EXPECT_EQ(rig.ReadDma(owedArena.At(0), 64), STATUS_IO_TIMEOUT);
        clockRun.join();
        ASSERT_EQ(rig.Close(), STATUS_SUCCESS);
        ASSERT_EQ(rig.Extension()->requestsInFlight, 1) << "nothing keeps the device for the owed callback";
    }

    DmaRig rig{KMoTestRig::Plx9054, Deferring()};
    const int64_t lists = wdm::KernelProbe::ScatterGatherLists();
    DmaArena owedArena{PAGE_SIZE};
};

TEST_F(KMoDmaDeferred, ATransferStartsOnlyOnceTheAdapterHasCalledBack)
{
    DmaArena arena(PAGE_SIZE);
    std::thread adapter([this] {
        rig.clock.WaitForTimedWaiters(1);
        EXPECT_EQ(rig.bus.DeferredScatterGather().Pending(), 1u);
        EXPECT_EQ(rig.module.DmaTransfers(), 0u) << "started before the chain was written";
        rig.bus.DeferredScatterGather().RunAll();
    });
    uint32_t returned = 0;
    EXPECT_EQ(rig.ReadDma(arena.At(0), 64, &returned), STATUS_SUCCESS);
    adapter.join();
    EXPECT_EQ(returned, 64u);
    EXPECT_TRUE(rig.MatchesMemory(arena.At(0), 64));
    EXPECT_EQ(wdm::KernelProbe::ScatterGatherLists(), lists);
}

// A callback later than the transfer's own time-out: the read gives up
// without starting, and the late list neither starts a transfer nor passes
// for the next read's: it goes straight back to the adapter.
TEST_F(KMoDmaDeferred, AChainThatComesTooLateIsGivenBackUnused)
{
    DmaArena first(PAGE_SIZE);
    std::thread clockRun = rig.RunThroughTimeOut(std::chrono::milliseconds(KMoDmaTimeoutMs));
    EXPECT_EQ(rig.ReadDma(first.At(0), 64), STATUS_IO_TIMEOUT);
    clockRun.join();
    EXPECT_TRUE(rig.Extension()->dmaTimedOut);
    EXPECT_EQ(rig.module.DmaTransfers(), 0u);

    DmaArena second(PAGE_SIZE);
    std::thread adapter([this] {
        rig.clock.WaitForTimedWaiters(1);
        EXPECT_EQ(rig.bus.DeferredScatterGather().Pending(), 2u);
        rig.bus.DeferredScatterGather().RunAll();
    });
    EXPECT_EQ(rig.ReadDma(second.At(0), 64), STATUS_SUCCESS);
    adapter.join();
    EXPECT_TRUE(rig.MatchesMemory(second.At(0), 64));
    EXPECT_TRUE(first.GuardsIntact(0, 0)) << "the first read's buffer was written";
    EXPECT_EQ(rig.module.DmaTransfers(), 1u);
    EXPECT_EQ(wdm::KernelProbe::ScatterGatherLists(), lists) << "a list was not given back";
}

// The adapter calls back only once map registers come free, which may be
// after the device was stopped: the stop waits for a callback still owed to
// a read that gave up, so the late list goes back to a live adapter.
TEST_F(KMoDmaDeferred, AStopWaitsForTheChainTheAdapterStillOwes)
{
    ASSERT_NO_FATAL_FAILURE(LeaveAChainOwed());

    const int64_t adapters = wdm::KernelProbe::DmaAdapters();
    std::thread stop([this] { EXPECT_EQ(rig.pnp.Send(rig.bus, IRP_MN_STOP_DEVICE), STATUS_SUCCESS); });
    rig.bus.DeferredScatterGather().RunAll();
    stop.join();
    EXPECT_EQ(wdm::KernelProbe::ScatterGatherLists(), lists);
    EXPECT_EQ(wdm::KernelProbe::DmaAdapters(), adapters - 1);
    EXPECT_EQ(rig.module.DmaTransfers(), 0u);
}

// The owed callback is the last to leave and wakes the removal, which
// deletes the extension the callback's request lock lies in: the callback is
// held right after it signalled until the removal has either ended or waits
// for that lock, and must not touch the extension after it is gone.
TEST_F(KMoDmaDeferred, ARemovalWokenByTheOwedChainDeletesTheDeviceOnlyOnceTheCallbackLeft)
{
    ASSERT_NO_FATAL_FAILURE(LeaveAChainOwed());
    KMoDeviceExtension* ext = rig.Extension();

    std::atomic<bool> removed{false};
    std::thread removal([this, &removed] {
        EXPECT_EQ(rig.pnp.Send(rig.bus, IRP_MN_REMOVE_DEVICE), STATUS_SUCCESS);
        removed = true;
    });
    while (!KMoDeviceRemoving(ext)) {
        std::this_thread::yield();
    }
    const void* drained = &ext->requestsDrained;
    const uint64_t spins = wdm::KernelProbe::SpinLockWaits();
    wdm::KernelProbe::OnEventSet([&](const void* event) {
        while (event == drained && !removed && wdm::KernelProbe::SpinLockWaits() == spins) {
            std::this_thread::yield();
        }
    });
    rig.bus.DeferredScatterGather().RunAll();
    removal.join();
    wdm::KernelProbe::OnEventSet({});
    EXPECT_EQ(rig.bus.PhysicalDevice()->AttachedDevice, nullptr);
    EXPECT_EQ(wdm::KernelProbe::ScatterGatherLists(), lists);
}

// Two threads of the client read by DMA on the one handle: the bridge has one
// channel and the device the state of one transfer, so a read sent while
// another waits for its chain waits for that read to end, and each buffer
// gets the memory its own read moved.
TEST_F(KMoDmaDeferred, ADmaReadSentWhileAnotherRunsWaitsForIt)
{
    DmaArena first(PAGE_SIZE);
    DmaArena second(PAGE_SIZE);
    auto firstRead = std::async(std::launch::async, [this, &first] { return rig.ReadDma(first.At(0), 64); });
    rig.clock.WaitForTimedWaiters(1);
    auto secondRead = std::async(std::launch::async, [this, &second] {
        return rig.CallDirect(IOCTL_READ_DMA, Words({KMoTestRig::DataPort}), second.At(0), 128);
    });
    // The second read is given the time to reach the adapter, should it not
    // wait.
    const auto grace = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (rig.bus.DeferredScatterGather().Pending() < 2 && std::chrono::steady_clock::now() < grace) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(rig.bus.DeferredScatterGather().Pending(), 1u) << "the second read reached the adapter";
    rig.bus.DeferredScatterGather().RunAll();
    const bool firstEnded = firstRead.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    EXPECT_TRUE(firstEnded);
    if (!firstEnded) {
        rig.clock.Advance(std::chrono::hours(1));
    }
    EXPECT_EQ(firstRead.get(), STATUS_SUCCESS);
    EXPECT_TRUE(rig.MatchesMemory(first.At(0), 64));
    EXPECT_TRUE(first.GuardsIntact(0, 64));

    rig.clock.WaitForTimedWaiters(1);
    rig.bus.DeferredScatterGather().RunAll();
    ASSERT_EQ(secondRead.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(secondRead.get(), STATUS_SUCCESS);
    for (uint32_t i = 0; i < 32; ++i) {
        EXPECT_EQ(DDrIOWire::Load32(second.At(4 * i)), rig.module.Memory()[16 + i]) << i;
    }
    EXPECT_TRUE(second.GuardsIntact(0, 128));
    EXPECT_EQ(rig.module.DmaTransfers(), 2u);
    EXPECT_EQ(wdm::KernelProbe::ScatterGatherLists(), lists);
}
