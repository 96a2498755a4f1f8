#include "DDrIOCtl.h"
#include "KMoDriver.h"
#include "KMoTestRig.h"
#include "KernelProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

class KMoRequest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(rig.AddAndStart(), STATUS_SUCCESS);
        ASSERT_EQ(rig.Open(), STATUS_SUCCESS);
    }

    uint32_t Direct(uint32_t offset)
    {
        uint32_t value = 0;
        rig.module.ReadDirect(offset, value);
        return value;
    }

    // A list request: n, limit, then the pairs.
    NTSTATUS List(const std::vector<uint32_t>& pairs, uint32_t limit, std::vector<uint8_t>* reply,
                  uint32_t outputLength = 0)
    {
        std::vector<uint32_t> words{static_cast<uint32_t>(pairs.size() / 2), limit};
        words.insert(words.end(), pairs.begin(), pairs.end());
        return rig.Call(IOCTL_READ_WRITE, Words(words), outputLength == 0 ? 4 * limit : outputLength, reply);
    }

    KMoTestRig rig;
};

TEST_F(KMoRequest, ReadsAdvanceByWordsOrStayOnTheFixedAddress)
{
    for (uint32_t i = 0; i < 3; ++i) {
        rig.module.WriteDirect(0x100 + 4 * i, 0xA0 + i);
    }
    std::vector<uint8_t> reply;
    ASSERT_EQ(rig.Call(IOCTL_READ, Words({0x100, 3}), 12, &reply), STATUS_SUCCESS);
    EXPECT_EQ(reply, Words({0xA0, 0xA1, 0xA2}));
    ASSERT_EQ(rig.Call(IOCTL_READ_FIXED, Words({0x100, 3}), 12, &reply), STATUS_SUCCESS);
    EXPECT_EQ(reply, Words({0xA0, 0xA0, 0xA0}));
}

TEST_F(KMoRequest, RangesAreCheckedAgainstTheDirectWindowWithoutWrapping)
{
    constexpr uint32_t size = KMoTestRig::DirectWindowSize;
    struct Case
    {
        uint32_t code;
        uint32_t offset;
        uint32_t count;
        uint32_t output;
        NTSTATUS status;
    };
    const Case cases[] = {
        {IOCTL_READ, size - 8, 2, 8, STATUS_SUCCESS},
        {IOCTL_READ, size - 7, 2, 8, STATUS_ALLOTTED_SPACE_EXCEEDED},
        {IOCTL_READ, size - 4, 2, 8, STATUS_ALLOTTED_SPACE_EXCEEDED},
        {IOCTL_READ, 0xFFFFFFFC, 2, 8, STATUS_ALLOTTED_SPACE_EXCEEDED},
        {IOCTL_READ, 8, 0x40000001, 0x10, STATUS_INVALID_BUFFER_SIZE},
        {IOCTL_READ, 0x102, 1, 4, STATUS_ALLOTTED_SPACE_EXCEEDED},
        {IOCTL_READ, 0, 3, 11, STATUS_INVALID_BUFFER_SIZE},
        {IOCTL_READ_FIXED, size - 4, 5, 20, STATUS_SUCCESS},
        {IOCTL_READ_FIXED, size - 3, 1, 4, STATUS_ALLOTTED_SPACE_EXCEEDED},
        {IOCTL_READ_FIXED, size, 1, 4, STATUS_ALLOTTED_SPACE_EXCEEDED},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> reply;
        EXPECT_EQ(rig.Call(c.code, Words({c.offset, c.count}), c.output, &reply), c.status)
            << std::hex << c.code << " " << c.offset << " " << c.count;
        EXPECT_EQ(reply.size(), c.status == STATUS_SUCCESS ? 4 * c.count : 0);
    }
    EXPECT_EQ(rig.Call(IOCTL_READ, Words({0}), 4), STATUS_INVALID_BUFFER_SIZE);
}

TEST_F(KMoRequest, BlockWritesAdvanceOrStayAndCheckTheirInput)
{
    ASSERT_EQ(rig.Call(IOCTL_WRITE_BLK, Words({0x200, 3, 1, 2, 3}), 0), STATUS_SUCCESS);
    EXPECT_EQ(Direct(0x200), 1u);
    EXPECT_EQ(Direct(0x204), 2u);
    EXPECT_EQ(Direct(0x208), 3u);
    ASSERT_EQ(rig.Call(IOCTL_WRITE_BLK_FIXED, Words({0x300, 2, 7, 8}), 0), STATUS_SUCCESS);
    EXPECT_EQ(Direct(0x300), 8u);
    EXPECT_EQ(Direct(0x304), 0u);
    EXPECT_EQ(rig.Call(IOCTL_WRITE_BLK, Words({0x200, 3, 1, 2}), 0), STATUS_INVALID_BUFFER_SIZE);
    EXPECT_EQ(rig.Call(IOCTL_WRITE_BLK, Words({0x200, 0x40000002, 1, 2}), 0), STATUS_INVALID_BUFFER_SIZE);
    EXPECT_EQ(rig.Call(IOCTL_WRITE_BLK, Words({KMoTestRig::DirectWindowSize - 4, 2, 1, 2}), 0),
              STATUS_ALLOTTED_SPACE_EXCEEDED);
    EXPECT_EQ(rig.Call(IOCTL_WRITE_BLK_FIXED, Words({KMoTestRig::DirectWindowSize - 4, 2, 5, 6}), 0),
              STATUS_SUCCESS);
}

TEST_F(KMoRequest, DirectWritesGoOneByOneToTheDataPort)
{
    // Writing the read pointer through the port leaves its last word.
    std::vector<uint8_t> data = Words({5, 6, 9});
    ASSERT_EQ(rig.CallDirect(IOCTL_WRITE_DMA, Words({KMoTestRig::ReadPointer, 3}), data.data(), 12),
              STATUS_SUCCESS);
    rig.module.Memory()[9] = 0x99;
    std::vector<uint8_t> reply;
    ASSERT_EQ(rig.Call(IOCTL_READ_FIXED, Words({KMoTestRig::DataPort, 1}), 4, &reply), STATUS_SUCCESS);
    EXPECT_EQ(reply, Words({0x99}));
    EXPECT_EQ(rig.CallDirect(IOCTL_WRITE_DMA, Words({KMoTestRig::ReadPointer, 4}), data.data(), 12),
              STATUS_INVALID_BUFFER_SIZE);
    EXPECT_EQ(rig.CallDirect(IOCTL_WRITE_DMA, Words({KMoTestRig::DirectWindowSize, 1}), data.data(), 4),
              STATUS_ALLOTTED_SPACE_EXCEEDED);
}

TEST_F(KMoRequest, ListRunsEveryKindAndRepliesInOrder)
{
    rig.module.WriteDirect(0x10, 0x11);
    rig.module.WriteDirect(0x14, 0x22);
    std::vector<uint8_t> reply;
    const std::vector<uint32_t> pairs{
        DDR_WRITE_DEV | 0x20,   0xABCD, DDR_READ_DEV_INC | 0x10, 2,     DDR_READ_DEV_FIXED | 0x20, 2,
        DDR_WRITE_IFACE | 0x40, 0x1234, DDR_READ_IFACE | 0x40,   0,     DDR_READ_CONFIG | 0x00,    1,
        DDR_READ_IFACE | 0x40,  0,      DDR_WRITE_CONFIG | 0x3C, 0x155, DDR_READ_CONFIG | 0x3C,    0,
        DDR_WAIT_1USEC,         3,
    };
    ASSERT_EQ(List(pairs, 9, &reply), STATUS_SUCCESS);
    EXPECT_EQ(reply, Words({0x11, 0x22, 0xABCD, 0xABCD, 0x1234, 0x90544D56, 0x1234, 0x155}));
    uint32_t echo = 0;
    rig.module.ReadControl(KMoRegWriteEcho, echo);
    EXPECT_EQ(echo, 0xABCDu) << "bridge types 0 and 1 echo device writes";
}

TEST_F(KMoRequest, ListLimitsAndFaults)
{
    std::vector<uint8_t> reply;
    for (uint32_t i = 0; i < 3; ++i) {
        rig.module.Memory()[i] = 0x50 + i;
    }
    const std::vector<uint32_t> reads{DDR_READ_DEV_FIXED | KMoTestRig::DataPort, 1,
                                      DDR_READ_DEV_FIXED | KMoTestRig::DataPort, 1,
                                      DDR_READ_DEV_FIXED | KMoTestRig::DataPort, 1};
    EXPECT_EQ(List(reads, 2, &reply), STATUS_BUFFER_OVERFLOW);
    EXPECT_TRUE(reply.empty());
    ASSERT_EQ(rig.Call(IOCTL_READ_FIXED, Words({KMoTestRig::DataPort, 1}), 4, &reply), STATUS_SUCCESS);
    EXPECT_EQ(reply, Words({0x52})) << "the first two reads took place";

    EXPECT_EQ(List({DDR_WRITE_DEV | 0x40, 7, 0x60000000 | 0x40, 0, DDR_WRITE_DEV | 0x40, 8}, 0, &reply, 4),
              STATUS_INVALID_PARAMETER);
    EXPECT_EQ(Direct(0x40), 7u);
    for (uint32_t kind : {0x60000000u, 0x70000000u, 0xA0000000u, 0xF0000000u}) {
        EXPECT_EQ(List({kind, 0}, 0, &reply, 4), STATUS_INVALID_PARAMETER) << std::hex << kind;
    }
    const struct
    {
        uint32_t operation;
        uint32_t value;
    } outside[] = {{DDR_WRITE_DEV | KMoTestRig::DirectWindowSize, 0},
                   {DDR_READ_DEV_INC | (KMoTestRig::DirectWindowSize - 4), 2},
                   {DDR_READ_DEV_INC | 0x100, 0xFFFFFFFF},
                   {DDR_READ_DEV_FIXED | (KMoTestRig::DirectWindowSize - 2), 1},
                   {DDR_READ_DEV_FIXED | KMoTestRig::DirectWindowSize, 1},
                   {DDR_WRITE_IFACE | 0x100, 0},
                   {DDR_READ_IFACE | 0xFD, 0},
                   {DDR_READ_CONFIG | 0x100, 0},
                   {DDR_WRITE_CONFIG | 0xFFFFFFC, 0}};
    for (const auto& op : outside) {
        EXPECT_EQ(List({op.operation, op.value}, 4, &reply), STATUS_ALLOTTED_SPACE_EXCEEDED)
            << std::hex << op.operation;
    }
    // The last word of each window is inside it.
    const struct
    {
        uint32_t operation;
        uint32_t value;
    } lastWords[] = {{DDR_WRITE_DEV | (KMoTestRig::DirectWindowSize - 4), 0x5A},
                     {DDR_READ_DEV_FIXED | (KMoTestRig::DirectWindowSize - 4), 1},
                     {DDR_READ_DEV_INC | (KMoTestRig::DirectWindowSize - 4), 1},
                     {DDR_WRITE_IFACE | 0xFC, 0},
                     {DDR_READ_IFACE | 0xFC, 0}};
    for (const auto& op : lastWords) {
        EXPECT_EQ(List({op.operation, op.value}, 4, &reply), STATUS_SUCCESS) << std::hex << op.operation;
    }
}

// The configuration space ends inside the word a write at its last bytes
// names: the write is refused whole, so the register it overlaps keeps its
// value, and the list ends there.
TEST_F(KMoRequest, AConfigurationWordPastTheSpaceIsRefusedWhole)
{
    constexpr uint32_t lastWord = pcimodel::PciModule::PciConfigSize - 4;
    for (uint32_t offset : {lastWord + 1, lastWord + 2, lastWord + 3}) {
        rig.module.WriteConfig(lastWord, 0x11223344);
        std::vector<uint8_t> reply;
        EXPECT_EQ(List({DDR_WRITE_CONFIG | offset, 0xAABBCCDD, DDR_WRITE_DEV | 0x40, offset}, 0, &reply, 4),
                  STATUS_ALLOTTED_SPACE_EXCEEDED)
            << std::hex << offset;
        uint32_t word = 0;
        rig.module.ReadConfig(lastWord, word);
        EXPECT_EQ(word, 0x11223344u) << std::hex << offset;
        EXPECT_NE(Direct(0x40), offset) << "the operation after the refused write does not run";
    }
    rig.module.WriteConfig(lastWord, 0x11223344);
    std::vector<uint8_t> reply;
    ASSERT_EQ(List({DDR_WRITE_CONFIG | lastWord, 0xAABBCCDD, DDR_READ_CONFIG | lastWord, 1}, 1, &reply),
              STATUS_SUCCESS);
    EXPECT_EQ(reply, Words({0xAABBCCDD})) << "the last whole word is inside the space";
}

TEST_F(KMoRequest, ListSizesAreCheckedBeforeAnythingRuns)
{
    std::vector<uint8_t> reply;
    std::vector<uint32_t> many;
    for (uint32_t i = 0; i < 999; ++i) {
        many.insert(many.end(), {DDR_WRITE_DEV | 0x80, i});
    }
    ASSERT_EQ(List(many, 0, &reply, 4), STATUS_SUCCESS);
    EXPECT_EQ(Direct(0x80), 998u);
    many.insert(many.end(), {DDR_WRITE_DEV | 0x80, 5000});
    EXPECT_EQ(List(many, 0, &reply, 4), STATUS_INVALID_BUFFER_SIZE);
    EXPECT_EQ(Direct(0x80), 998u);
    EXPECT_EQ(rig.Call(IOCTL_READ_WRITE, Words({2, 0, DDR_WRITE_DEV | 0x80, 1, DDR_WRITE_DEV}), 4),
              STATUS_INVALID_BUFFER_SIZE);
    EXPECT_EQ(List({DDR_READ_IFACE | 0x40, 0}, 3, &reply, 8), STATUS_INVALID_BUFFER_SIZE);
    EXPECT_EQ(rig.Call(IOCTL_READ_WRITE, Words({0xFFFFFFFF, 0}), 4), STATUS_INVALID_BUFFER_SIZE);
    EXPECT_EQ(rig.Call(IOCTL_READ_WRITE, Words({1, 0x40000000, DDR_READ_IFACE, 0}), 4),
              STATUS_INVALID_BUFFER_SIZE);
}

TEST_F(KMoRequest, ShortWaitsSpinAndLongOnesSleep)
{
    std::vector<uint8_t> reply;
    const uint64_t stalls = wdm::KernelProbe::StallCalls();
    const uint64_t timeOuts = wdm::KernelProbe::WaitTimeOuts();
    ASSERT_EQ(List({DDR_WAIT_1USEC, 19999}, 0, &reply, 4), STATUS_SUCCESS);
    EXPECT_EQ(wdm::KernelProbe::StallCalls(), stalls + 1);
    EXPECT_EQ(wdm::KernelProbe::WaitTimeOuts(), timeOuts);
    std::thread clockRun = rig.RunThroughTimeOut(std::chrono::microseconds(20000));
    ASSERT_EQ(List({DDR_WAIT_1USEC, 20000}, 0, &reply, 4), STATUS_SUCCESS);
    clockRun.join();
    EXPECT_EQ(wdm::KernelProbe::StallCalls(), stalls + 1);
    EXPECT_EQ(wdm::KernelProbe::WaitTimeOuts(), timeOuts + 1);
}

TEST(KMoRequestBridge, DeviceWritesAreNotEchoedOnBridgeType2)
{
    KMoTestRig rig(0x0002);
    ASSERT_EQ(rig.AddAndStart(), STATUS_SUCCESS);
    ASSERT_EQ(rig.Open(), STATUS_SUCCESS);
    ASSERT_EQ(rig.Call(IOCTL_READ_WRITE, Words({1, 0, DDR_WRITE_DEV | 0x20, 0x77}), 0), STATUS_SUCCESS);
    uint32_t echo = 0;
    rig.module.ReadControl(KMoRegWriteEcho, echo);
    EXPECT_EQ(echo, 0u);
}

// Two threads of the client send lists on the one handle: a list that sleeps
// runs its own operations once it wakes, not those of a list sent meanwhile,
// which waits for it.
TEST_F(KMoRequest, AListSentWhileAnotherSleepsLeavesTheSleepersOperationsItsOwn)
{
    rig.module.WriteControl(0x40, 0x1234);
    std::vector<uint8_t> sleeperReply;
    NTSTATUS sleeperStatus = STATUS_PENDING;
    std::thread sleeper([&] {
        sleeperStatus = List({DDR_WAIT_1USEC, 20000, DDR_READ_IFACE | 0x40, 0}, 1, &sleeperReply);
    });
    rig.clock.WaitForTimedWaiters(1);
    std::vector<uint8_t> otherReply;
    NTSTATUS otherStatus = STATUS_PENDING;
    std::atomic<bool> otherDone{false};
    std::thread other([&] {
        otherStatus = List({DDR_WRITE_DEV | 0x40, 0x77, DDR_WRITE_DEV | 0x44, 0x88}, 0, &otherReply, 4);
        otherDone = true;
    });
    // The other list is given the time to run, should it not wait.
    const auto grace = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (!otherDone && std::chrono::steady_clock::now() < grace) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    rig.clock.Advance(std::chrono::microseconds(20000));
    sleeper.join();
    other.join();
    EXPECT_EQ(sleeperStatus, STATUS_SUCCESS);
    EXPECT_EQ(sleeperReply, Words({0x1234})) << "the sleeper read its bridge register";
    EXPECT_EQ(otherStatus, STATUS_SUCCESS);
    EXPECT_EQ(Direct(0x40), 0x77u);
    EXPECT_EQ(Direct(0x44), 0x88u);
}

// A client thread initialises the board again, as a reset of the instrument
// does, and polls the module, while on another thread a second IOCTL_INIT
// comes or the power manager powers the module down and up or asks whether
// it may stop or sleep. Each side reads the power state and the
// initialisation flags the other sets (ThreadSanitizer sees every pair), and
// each request answers as before or after the other's change.
TEST_F(KMoRequest, InitsAndPollsMeetAnotherInitOrThePowerManagerOnAnotherThread)
{
    const struct
    {
        const char* name;
        void (*change)(KMoTestRig&);
        bool pollsMayBeRefused;
    } cases[] = {
        {"another IOCTL_INIT", [](KMoTestRig& rig) { EXPECT_EQ(rig.Init(), STATUS_SUCCESS); }, false},
        {"device power down and up",
         [](KMoTestRig& rig) {
             EXPECT_EQ(rig.pnp.SetDevicePower(rig.bus, PowerDeviceD3), STATUS_SUCCESS);
             EXPECT_EQ(rig.pnp.SetDevicePower(rig.bus, PowerDeviceD0), STATUS_SUCCESS);
         },
         true},
        {"queries to sleep or stop",
         [](KMoTestRig& rig) {
             EXPECT_EQ(rig.pnp.QuerySystemPower(rig.bus, PowerSystemSleeping3), STATUS_UNSUCCESSFUL);
             EXPECT_EQ(rig.pnp.Send(rig.bus, IRP_MN_QUERY_STOP_DEVICE), STATUS_UNSUCCESSFUL);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(rig.Init(), STATUS_SUCCESS);
        std::atomic<bool> done{false};
        std::thread other([&] {
            while (!done.load()) {
                c.change(rig);
            }
        });
        int refused = 0;
        for (int round = 0; round < 500; ++round) {
            EXPECT_EQ(rig.Init(), STATUS_SUCCESS);
            const NTSTATUS polled = rig.Call(IOCTL_READ, Words({0, 1}), 4);
            if (polled != STATUS_SUCCESS) {
                EXPECT_EQ(polled, STATUS_DEVICE_NOT_READY);
                ++refused;
            }
        }
        done.store(true);
        other.join();
        if (!c.pollsMayBeRefused) {
            EXPECT_EQ(refused, 0);
        }
        // Back in D0 and initialised, the module serves its polls.
        ASSERT_EQ(rig.Init(), STATUS_SUCCESS);
        EXPECT_EQ(rig.Call(IOCTL_READ, Words({0, 1}), 4), STATUS_SUCCESS);
    }
}
