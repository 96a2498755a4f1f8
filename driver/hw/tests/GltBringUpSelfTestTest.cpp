#include "DDrGltSelfTest.h"
#include "DDrIOCtl.h"
#include "DDrIOInterface.h"
#include "DDrVmeAlarm.h"
#include "FailingAllocations.h"
#include "Glt9066Card.h"
#include "MvStatusCodes.h"
#include "MvVmeBoards.h"
#include "MvVmeBridge.h"
#include "TestGltRig.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using Access = vmemodel::Glt9066Card::Access;

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

size_t Count(const std::vector<std::string>& lines, const std::string& prefix)
{
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.compare(0, prefix.size(), prefix) == 0;
    }));
}

} // namespace

class GltBringUpTest : public ::testing::Test
{
protected:
    TestGltRig rig;
};

TEST_F(GltBringUpTest, InitWritesTheBoardsSequenceAndChecksTheClockDividers)
{
    rig.card->Trace(true);
    ASSERT_EQ(glt9066_init(rig.regs), 0);
    const std::vector<Access> expected{
        {0x300, 0x20000},    {0x300, 0},          {0x300, 0x40000},     {0x300, 0},
        {0x330, 0x2000000},  {0x330, 0},          {0x30C, 0x400A0000},  {0x1A00, 0x1E330000},
        {0x1A38, 0x6F30000}, {0xB30, 0x82200000}, {0xB2C, 0x1FFE8300},  {0xB28, 0x1FFE8200},
        {0xB20, 0x400},      {0xB24, 0x20190100}, {0xB34, 0},           {0xB34, 0x100000},
        {0xB80, 0x300000},   {0xB80, 0x100000},   {0xB84, 0x10000},     {0xB88, 0},
        {0xB8C, 0},          {0xB90, 0x3000000},  {0xB94, 0x2020000},   {0xB9C, 0x220000},
        {0xBA0, 0x220000},   {0xBA4, 0x80000000}, {0xBA8, 0x220000},    {0xBAC, 0x220000},
        {0xB98, 0x5000000},  {0xBB0, 0},          {0xBB4, 0x10000},     {0xBB4, 0x10000},
        {0x10AC, 0},         {0x10B4, 0},         {0x10A0, 0x40FF0007}, {0x1064, 0x161212},
        {0x11AC, 0},         {0x11B4, 0},         {0x11A0, 0x40FF0007}, {0x1164, 0x161212},
        {0xB60, 0x80000000}, {0xB68, 0x80000000}};
    EXPECT_EQ(rig.card->Traced(), expected);
    const int64_t before = TestWaitClock::Slept();
    rig.card->Pin(0xBA8, 0x220001);
    EXPECT_EQ(glt9066_init(rig.regs), -1);
    EXPECT_GE(TestWaitClock::Slept() - before, 510000000) << "the board's waits, 10 ms and 500 ms among them";
    rig.card->Unpin(0xBA8);
    rig.card->Pin(0xBAC, 0);
    EXPECT_EQ(glt9066_init(rig.regs), -2);
    EXPECT_EQ(glt9066_init(nullptr), -1);
}

TEST_F(GltBringUpTest, FpgasLoadFromTheirSlotsAreasAndReportTheirFaults)
{
    auto& flash = rig.card->Flash();
    for (uint32_t zone = 0; zone < 14; ++zone) {
        flash.SetZone(zone, {1, 2, 3});
    }
    EXPECT_EQ(glt9066_fpga_load(rig.regs, 1, 2), 0);
    EXPECT_EQ(glt9066_fpga_load(rig.regs, 7, 1), 0);
    EXPECT_EQ(flash.Loads(), (std::vector<uint32_t>{7, 6}));
    EXPECT_EQ(rig.card->Register(0xC18), 0x80060000u);
    flash.SetZone(3, {});
    EXPECT_EQ(glt9066_fpga_load(rig.regs, 4, 1), UD_ERROR_FPGA_LOAD_DONE_ERROR);
    struct Case
    {
        uint32_t outcome;
        ViInt32 expected;
    };
    for (const Case& c : {Case{0x20, UD_ERROR_FPGA_LOAD_INIT_ERROR}, Case{0x100000, UD_ERROR_FLASH_RBN_ERROR},
                          Case{0x80, UD_ERROR_FPGA_LOADING_TIMEOUT}}) {
        flash.SetLoadOutcome(c.outcome);
        EXPECT_EQ(glt9066_fpga_load(rig.regs, 1, 1), c.expected);
    }
    flash.SetLoadOutcome(0);
    rig.card->Pin(0xC00, 0x10000);
    EXPECT_EQ(glt9066_fpga_load(rig.regs, 1, 1), UD_ERROR_FPGA_CONFIG_FAILURE);
    rig.card->Pin(0xC94, 0x42000B);
    EXPECT_EQ(glt9066_fpga_load(rig.regs, 1, 1), UD_ERROR_FLASH_INIT_FAILURE);
}

TEST_F(GltBringUpTest, TheClockManagersLockInEitherProcState)
{
    EXPECT_EQ(glt9066_lock_dcm(rig.regs), 0);
    rig.card->Pin(0x2280, 0x1E000C);
    EXPECT_EQ(glt9066_lock_dcm(rig.regs), 0);
    rig.card->Pin(0x2280, 0x1E0008);
    EXPECT_EQ(glt9066_lock_dcm(rig.regs), -1);
    rig.card->Unpin(0x2280);
    rig.card->Pin(0x2680, 0x1FF0007);
    EXPECT_EQ(glt9066_lock_dcm(rig.regs), -2);
}

TEST_F(GltBringUpTest, TemperaturesInWholeDegrees)
{
    struct Case
    {
        uint32_t value;
        int32_t degrees;
    };
    // Below zero (bit 28) the field is 4096 plus sixteen times the degrees:
    // a slight frost reads as itself, colder than -25 degrees as out of range.
    for (const Case& c : {Case{400u << 16, 25}, Case{2401u << 16, 999}, Case{2400u << 16, 150},
                          Case{(1u << 28) | (3696u << 16), -25}, Case{(1u << 28) | (3695u << 16), -999},
                          Case{(1u << 28) | (3700u << 16), -24}, Case{(1u << 28) | (4080u << 16), -1},
                          Case{(1u << 28) | (4090u << 16), 0}, Case{1u << 28, -999}, Case{15u << 16, 0}}) {
        rig.card->Pin(0xB68, c.value);
        int32_t degrees = 12345;
        ASSERT_EQ(glt9066_read_temperature(rig.regs, 2, &degrees), 0);
        EXPECT_EQ(degrees, c.degrees) << std::hex << c.value;
    }
    int32_t degrees = 0;
    ASSERT_EQ(glt9066_read_temperature(rig.regs, 1, &degrees), 0);
    EXPECT_EQ(degrees, 25);
    EXPECT_EQ(glt9066_read_temperature(rig.regs, 1, nullptr), -1);
}

TEST_F(GltBringUpTest, FpgaNumbersOutsideTheirRangeAreRefused)
{
    rig.card->Trace(true);
    for (const int32_t fpga : {0, 4, -1}) {
        EXPECT_EQ(glt9066_fpga_reset(rig.regs, fpga), -1);
        EXPECT_EQ(glt9066_bist_vme_intr(rig.regs, fpga == 0 ? -1 : fpga), -1);
    }
    EXPECT_TRUE(rig.card->Traced().empty());
    EXPECT_EQ(glt9066_fpga_reset(rig.regs, 3), 0);
    EXPECT_EQ(rig.card->Traced(), (std::vector<Access>{{0xC28, 0x90060000}, {0xC28, 0x80060000}}));
}

class GltSelfTestTest : public ::testing::Test
{
protected:
    std::vector<std::string> Run(const std::function<void()>& test)
    {
        testing::internal::CaptureStdout();
        test();
        return Lines(testing::internal::GetCapturedStdout());
    }

    TestGltRig rig;
};

TEST_F(GltSelfTestTest, ReportLinesCarryTheirPrefixAndCount)
{
    const auto lines = Run([] {
        EXPECT_EQ(glt9066_bist_report_test(3, "Test %s", "x"), 0);
        EXPECT_EQ(glt9066_bist_report_check(1, "a %d", 1), 0);
        EXPECT_EQ(glt9066_bist_report_check(0, "b %d", 2), 1);
        EXPECT_EQ(glt9066_bist_report_pass("c"), 0);
        EXPECT_EQ(glt9066_bist_report_fail("d"), 1);
        EXPECT_EQ(glt9066_bist_report_skip("e"), 0);
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"TEST: Test x [3]", "PASS: a 1", "FAIL: b 2", "PASS: c",
                                               "FAIL: d", "SKIP: e"}));
}

TEST_F(GltSelfTestTest, TheWholeSelfTestPassesOnAHealthyCard)
{
    const auto lines = Run([this] { EXPECT_EQ(glt9066_bist(rig.regs, TestGltRig::Data), 0); });
    EXPECT_EQ(Count(lines, "FAIL: "), 0u);
    EXPECT_EQ(Count(lines, "TEST: "), 10u);
    EXPECT_EQ(Count(lines, "PASS: "), 12u + 9u + 9u + 8u + 32u + 32u + 100u + 10u + 20u + 7u);
    EXPECT_EQ(lines[0], "TEST: Test the HSDL [12]");
    EXPECT_EQ(lines[1], "PASS: HSDL A COMM to PROC receiving OK (00000001)");
}

TEST_F(GltSelfTestTest, InjectedFaultsShowAsFailedChecks)
{
    rig.card->Pin(0x26D0, 0x12);
    rig.card->Pin(0x2748, 0x3);
    rig.card->Pin(0x2724, 0x1F0000);
    rig.card->FailPattern(1, 2);
    std::vector<std::string> lines = Run([this] { EXPECT_EQ(glt9066_bist_hsdl(rig.regs), 1); });
    EXPECT_EQ(lines[12], "FAIL: HSDL B PROC to COMM error count (18)");
    lines = Run([this] { EXPECT_EQ(glt9066_bist_odl(rig.regs, 50, 10), 1); });
    EXPECT_EQ(lines[0], "TEST: Test the ODL loopback (10 frames of 50 ms) [9]");
    EXPECT_EQ(lines[9], "FAIL: ODL B SelfTest error count (3).");
    lines = Run([this] { EXPECT_EQ(glt9066_bist_bdl(rig.regs, 50, 10), 2); });
    EXPECT_EQ(lines[7], "FAIL: BDL B SelfTest status (001f0000).");
    EXPECT_EQ(lines[8], "FAIL: BDL B SelfTest number of frames (0).");
    lines = Run([this] { EXPECT_EQ(glt9066_bist_ddr2(rig.regs), 0); });
    EXPECT_EQ(lines[6], "FAIL: DDR2 memory bank B self test pattern 2 (a2)");
    EXPECT_EQ(Count(lines, "PASS: "), 7u);
}

namespace {

// The waits of the DDR2 bank self-test on a clock that pins both banks'
// statuses when a pattern's 120 ms have passed and, if asked, when the
// shared budget's hundredth 10 ms wait has.
// A clock whose sleeps end at once, moved on to their deadline.
struct SteppedClock
{
    static inline std::atomic<int64_t> now{1000};

    static int64_t Now() { return now.load(); }
    // The length of the sleep that ends at the deadline.
    static int64_t Advance(int64_t deadline) { return deadline - now.exchange(deadline); }
};

struct Ddr2PatternClock
{
    static inline vmemodel::Glt9066Card* card = nullptr;
    static inline std::vector<uint32_t> atPattern;
    static inline uint32_t atLastWait = 0;
    static inline size_t patterns = 0;
    static inline int32_t waits = 0;

    static void SleepUntil(int64_t deadline)
    {
        const int64_t length = SteppedClock::Advance(deadline);
        if (length == 120'000'000 && patterns < atPattern.size()) {
            Pin(atPattern[patterns++]);
        } else if (length == 10'000'000 && ++waits == 100 && atLastWait != 0) {
            Pin(atLastWait);
        }
    }
    static void Pin(uint32_t status)
    {
        card->Pin(0x2684, status);
        card->Pin(0x26A8, status);
    }
};

} // namespace

// The bank self-test answers -1 when a pattern still ran after the last wait
// of its shared budget, whichever pattern used that wait up.
TEST_F(GltSelfTestTest, TheDdr2BankTestTellsWhetherAPatternOutlastedTheBudget)
{
    constexpr uint32_t Running = 0x100;
    constexpr uint32_t Passed = 0x200;
    struct Case
    {
        const char* what;
        std::vector<uint32_t> atPattern;
        uint32_t atLastWait;
        int32_t expected;
    };
    const Case cases[] = {
        {"the first pattern outlasts the budget, the others end at once",
         {Running, Passed, Passed, Passed},
         0,
         -1},
        {"every pattern outlasts the budget", {Running, Running, Running, Running}, 0, -1},
        {"the first pattern ends at the budget's last wait; the others start with no wait left",
         {Running, Running, Running, Running},
         Passed,
         0},
        {"every pattern ends within the budget", {Passed, Passed, Passed, Passed}, 0, 0},
    };
    const DDrIOInterface::WaitClock clock{&SteppedClock::Now, &Ddr2PatternClock::SleepUntil};
    DDrIOInterface::SetWaitClock(&clock);
    Ddr2PatternClock::card = rig.card.get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.card->Unpin(0x2684);
        rig.card->Unpin(0x26A8);
        Ddr2PatternClock::atPattern = c.atPattern;
        Ddr2PatternClock::atLastWait = c.atLastWait;
        Ddr2PatternClock::patterns = 0;
        Ddr2PatternClock::waits = 0;
        ViInt32 result = 0;
        const auto lines = Run([this, &result] { result = glt9066_bist_ddr2(rig.regs); });
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(lines.size(), 9u) << "the test line and eight checks";
    }
    rig.card->Unpin(0x2684);
    rig.card->Unpin(0x26A8);
    DDrIOInterface::SetWaitClock(nullptr);
}

namespace {

// A clock on which the link self-tests of a card run until its hundred
// millisecond waits have added up to `waitsToEnd` of them.
struct LinkSelfTestClock
{
    static inline vmemodel::Glt9066Card* card = nullptr;
    static inline std::array<uint32_t, 2> statuses{};
    static inline int32_t waits = 0;
    static inline int32_t waitsToEnd = 0;

    static void SleepUntil(int64_t deadline)
    {
        if (SteppedClock::Advance(deadline) == 100'000'000 && ++waits == waitsToEnd) {
            for (const uint32_t status : statuses) {
                card->Unpin(status);
            }
        }
    }
};

} // namespace

// The wait for the link self-tests lasts frameMs x frames / 100 + 20 waits
// of 100 ms: long frames in great number still wait for the links to end.
TEST_F(GltSelfTestTest, LinkSelfTestsOfManyLongFramesAreWaitedFor)
{
    struct Case
    {
        const char* what;
        std::function<ViInt32(void*, ViInt32, ViInt32)> test;
        std::array<uint32_t, 2> statuses;
        uint32_t lanesUp;
    };
    const Case cases[] = {
        {"ODL", glt9066_bist_odl, {0x2734, 0x2744}, 0x190000},
        {"BDL", glt9066_bist_bdl, {0x2714, 0x2724}, 0x1F0000},
    };
    const DDrIOInterface::WaitClock clock{&SteppedClock::Now, &LinkSelfTestClock::SleepUntil};
    DDrIOInterface::SetWaitClock(&clock);
    LinkSelfTestClock::card = rig.card.get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const uint32_t status : c.statuses) {
            rig.card->Pin(status, c.lanesUp);
        }
        LinkSelfTestClock::statuses = c.statuses;
        LinkSelfTestClock::waits = 0;
        LinkSelfTestClock::waitsToEnd = 30;
        ViInt32 failed = -1;
        const auto lines = Run([&] { failed = c.test(rig.regs, 50000, 50000); });
        EXPECT_EQ(failed, 0);
        EXPECT_EQ(Count(lines, "PASS: "), 9u);
        EXPECT_EQ(LinkSelfTestClock::waits, 30);
        for (const uint32_t status : c.statuses) {
            rig.card->Unpin(status);
        }
    }
    DDrIOInterface::SetWaitClock(nullptr);
}

TEST_F(GltSelfTestTest, InterruptsArriveOnEveryVectorFromEachFpga)
{
    for (const int32_t fpga : {1, 2, 3}) {
        const auto lines = Run([this, fpga] { EXPECT_EQ(glt9066_bist_vme_intr(rig.regs, fpga), 0); });
        ASSERT_EQ(lines.size(), 33u);
        EXPECT_EQ(Count(lines, "PASS: "), 32u) << fpga;
        EXPECT_EQ(lines.back(), std::string("PASS: Interrupt received from FPGA ") +
                                    (fpga == 3   ? "Ctrl"
                                     : fpga == 1 ? "PROC"
                                                 : "COMM") +
                                    ", vector f8");
    }
    const auto lines =
        Run([] { EXPECT_EQ(glt9066_bist_vme_intr_timeout(), UD_ERROR_VME_INTERRUPT_TIMEOUT); });
    EXPECT_EQ(lines, (std::vector<std::string>{"TEST: Test the VME interrupt timeout [1]",
                                               "PASS: Interrupt not received (bffb00ff)"}));
    const auto zero = Run([this] { glt9066_bist_vme_intr(rig.regs, 0); });
    EXPECT_EQ(zero[0], "TEST: Test the VME interrupt timeout [1]");
}

// A machine out of threads, and interrupt waits that time out at once; the
// plain thread start and time-outs are back after the test.
class NoThreads
{
public:
    NoThreads()
    {
        DDrGltSelfTest::SetThreadStart([](std::function<void()>) -> std::thread {
            throw std::system_error(EAGAIN, std::generic_category());
        });
        DDrVmeAlarm::SetShaper([](DDrVmeAlarm::Interval) { return DDrVmeAlarm::Interval{0, 2000}; });
    }
    ~NoThreads()
    {
        DDrGltSelfTest::SetThreadStart(nullptr);
        DDrVmeAlarm::SetShaper(nullptr);
    }
    NoThreads(const NoThreads&) = delete;
    NoThreads& operator=(const NoThreads&) = delete;
};

// The control FPGA's interrupts come from a thread of their own: on a
// machine out of threads the self-test answers that the interrupts failed, to a
// C caller that cannot catch, and leaves level 1 off as it found it.
TEST_F(GltSelfTestTest, AnInterruptThreadThatCannotStartFailsTheTestWithTheLevelOff)
{
    {
        const NoThreads noThreads;
        const auto lines =
            Run([this] { EXPECT_EQ(glt9066_bist_vme_intr(rig.regs, 3), UD_ERROR_VME_INTERRUPT_FAILURE); });
        EXPECT_EQ(lines, (std::vector<std::string>{"TEST: Test the VME interrupts with FPGA Ctrl [32]"}));
        // The interrupt of vector 0 the thread would have raised is held
        // while its level is off, and taken once the level is on.
        io_vme_write32(static_cast<char*>(rig.regs) + 0x8068, 0x80000900);
        EXPECT_EQ(io_alma_intr_wait(0, 1), UD_ERROR_VME_INTERRUPT_TIMEOUT);
        ASSERT_EQ(io_alma_intr_enable(2), 0);
        EXPECT_EQ(io_alma_intr_wait(0, 1), 0);
        io_vme_write32(static_cast<char*>(rig.regs) + 0x304, 0x84000000);
        io_alma_intr_disable(2);
    }
    const auto again = Run([this] { EXPECT_EQ(glt9066_bist_vme_intr(rig.regs, 3), 0); });
    EXPECT_EQ(Count(again, "PASS: "), 32u);
}

TEST_F(GltSelfTestTest, BurstsCompareWhatTheyWroteAndCheckTheBitfile)
{
    for (const int32_t mode : {0, 1, 2, 3, 4, 5}) {
        const auto lines = Run(
            [this, mode] { EXPECT_EQ(glt9066_bist_vme_burst_fifo(rig.regs, TestGltRig::Data, 2, mode), 0); });
        EXPECT_EQ(Count(lines, "PASS: "), 2u) << mode;
    }
    const auto zero =
        Run([this] { EXPECT_EQ(glt9066_bist_vme_burst_fifo(rig.regs, TestGltRig::Data, 0, 0), 0); });
    EXPECT_EQ(zero,
              (std::vector<std::string>{"TEST: Test VME bursts for Write And Read in FPGA PROC FIFO [0]"}));
    const auto ddr2 =
        Run([this] { EXPECT_EQ(glt9066_bist_vme_burst_ddr2(rig.regs, TestGltRig::Data, 2, 0), 0); });
    EXPECT_EQ(ddr2[0], "TEST: Test VME bursts for Write And Read in FPGA COMM DDR2 memory [4]");
    EXPECT_EQ(Count(ddr2, "PASS: "), 4u);
    rig.card->Pin(0x2318, 0x40);
    rig.card->Pin(0x2708, 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(glt9066_bist_vme_burst_fifo(rig.regs, TestGltRig::Data, 3, 0), 1);
    EXPECT_EQ(glt9066_bist_vme_burst_ddr2(rig.regs, TestGltRig::Data, 3, 0), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR: The bitfile does not seem to be valid (00000040)\n"
              "ERROR: The bitfile does not seem to be valid (00000000)\n");
}

// The self-tests and the readouts hold their patterns, buffers and check
// texts in memory the process may not have: a C caller cannot catch what
// would be thrown, so the call answers that memory ran out.
TEST_F(GltSelfTestTest, ACallThatRunsOutOfMemoryAnswersIt)
{
    std::string samples = "16";
    std::string program = "frt";
    std::array<char*, 2> arguments{program.data(), samples.data()};
    void* const regs = rig.regs;
    const std::vector<std::pair<const char*, std::function<ViInt32()>>> calls{
        {"HSDL", [regs] { return glt9066_bist_hsdl(regs); }},
        {"BDL", [regs] { return glt9066_bist_bdl(regs, 50, 10); }},
        {"ODL", [regs] { return glt9066_bist_odl(regs, 50, 10); }},
        {"FIFO bursts", [regs] { return glt9066_bist_vme_burst_fifo(regs, TestGltRig::Data, 4, 0); }},
        {"DDR2 bursts", [regs] { return glt9066_bist_vme_burst_ddr2(regs, TestGltRig::Data, 1, 0); }},
        {"whole self-test", [regs] { return glt9066_bist(regs, TestGltRig::Data); }},
        {"FRT1066 input", [regs] { return frt1066_read_data_buffer(regs, 1, 3, 16); }},
        {"FRT1066 merged", [regs] { return frt1066_read_data_merged(regs, 3, 16); }},
        {"FRT9566 input", [regs] { return frt9566_read_data_buffer(regs, 1, 1, 16); }},
        {"FRT9566 merged", [regs] { return frt9566_read_data_merged(regs, 2, 16); }},
        {"FRT1066 command",
         [regs, &arguments] { return main_frt1066_read_acq_data(regs, 2, arguments.data()); }},
        {"FRT9566 command",
         [regs, &arguments] { return main_frt9566_read_acq_data(regs, 2, arguments.data()); }},
    };
    for (const auto& [what, call] : calls) {
        bool threw = false;
        bool ranOut = false;
        ViInt32 result = 0;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        {
            const failing_allocations::FailingAllocations failing(1);
            try {
                result = call();
            } catch (...) {
                threw = true;
            }
            ranOut = failing_allocations::failed;
        }
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(threw) << what;
        EXPECT_TRUE(ranOut) << what << ": the call allocates";
        EXPECT_EQ(result, MORVANE_ERROR_OUT_OF_MEMORY) << what;
    }
}

// While a bank's access lock is held, the bank's memory answers the driver's
// indirect reads in place of the FPGA's registers: a burst test that finds no
// memory for its pattern must give the lock back all the same.
TEST_F(GltSelfTestTest, ADdr2BurstTestThatRunsOutOfMemoryGivesTheBanksLockBack)
{
    const auto locked = [this](uint32_t status) {
        io_vme_write32(static_cast<char*>(rig.regs) + 0x2624, 1);
        const uint32_t word = io_vme_read32(static_cast<char*>(rig.regs) + status);
        io_vme_write32(static_cast<char*>(rig.regs) + 0x2624, 0);
        return (word & 0x1000) != 0;
    };
    // A whole run gives the lock back; it also leaves the card's registers in
    // place, so that only the test's own pattern then finds no memory.
    testing::internal::CaptureStdout();
    ASSERT_EQ(glt9066_bist_vme_burst_ddr2(rig.regs, TestGltRig::Data, 1, 0), 0);
    testing::internal::GetCapturedStdout();
    ASSERT_FALSE(locked(0x2684));
    ViInt32 result = 0;
    bool ranOut = false;
    testing::internal::CaptureStdout();
    {
        // Every pattern holds at least 32 words.
        const failing_allocations::AllocationCeiling ceiling(4 * 32 - 1);
        result = glt9066_bist_vme_burst_ddr2(rig.regs, TestGltRig::Data, 1, 0);
        ranOut = failing_allocations::failed;
    }
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ranOut);
    EXPECT_EQ(result, MORVANE_ERROR_OUT_OF_MEMORY);
    EXPECT_FALSE(locked(0x2684)) << "bank A";
    EXPECT_FALSE(locked(0x26A8)) << "bank B";
}

TEST_F(GltSelfTestTest, TheConfigurationRomIsCheckedByteByByte)
{
    auto lines = Run([this] { EXPECT_EQ(glt9066_bist_vme_rom(rig.regs), 0); });
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(Count(lines, "PASS: "), 7u);
    EXPECT_EQ(lines[7], "PASS: Manufacturer ID (004d56)");
    EXPECT_EQ(vmemodel::Glt9066Card::ManufacturerId, DDrIOCtl::IeeeManufacturerId);
    std::array<uint8_t, 256> image{};
    ASSERT_EQ(get_config(rig.regs, image.data()), 0);
    EXPECT_EQ(image[31], 'C');
    EXPECT_EQ(image[28], 0) << "most significant byte first";
    rig.vme.crate.Slot(3)->Bar2()[5] = 0x04;
    lines = Run([this] { glt9066_bist_vme_rom(rig.regs); });
    EXPECT_EQ(Count(lines, "FAIL: "), 2u) << "the width and the checksum";
    EXPECT_EQ(lines[4], "FAIL: CSR data access width (04)");
}
