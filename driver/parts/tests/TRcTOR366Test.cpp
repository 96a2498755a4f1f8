#include <gtest/gtest.h>

#include "FailingAllocations.h"
#include "HW_Control.h"
#include "HW_RegisterA.h"
#include "MvStatusCodes.h"
#include "TRcBoardDelay.h"
#include "TRcBoardReadOptions.h"
#include "TRcChanDesc.h"
#include "TRcInstrStateMachine.h"
#include "TRcTOR366.h"
#include "TestPartsDesc.h"
#include "TestRcSetups.h"
#include "TestRoundingMode.h"
#include "TestTraceDevice.h"
#include "UTlAttrList.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace tor366_test {

constexpr uint32_t Control1 = 0x400;
constexpr uint32_t Control3 = 0x408;
constexpr uint32_t SegmentNumber = 0x40C;
constexpr uint32_t SegmentDepth = 0x410;
constexpr uint32_t MainMemoryCurrent = 0x41C;
constexpr uint32_t RawData = 0x420;
constexpr uint32_t SegmentData = 0x428;

// Chip 0 of a four-channel board, one converter each, on a device that
// writes its accesses down, with the setups it is configured from.
struct Tor366Rig
{
    // A board that can feed its FPGA offers the repeat mode.
    explicit Tor366Rig(uint64_t segmentDepth = 100, bool canFeedFPGA = false)
    {
        desc.values.canFeedFPGA = canFeedFPGA;
        setup = std::make_unique<TestRcInstrSetup>(list, desc);
        setup->conf.values.torSegmentDepth = segmentDepth;
        chanDesc = std::make_unique<TRcChanDesc>(desc, desc, nullptr, 0, 1, -1);
        channel = &setup->AddChannel(*chanDesc);
        tor = std::make_unique<TRcTOR366>(desc, &device.GetControl(), 0, 0, 0);
    }

    void Configure(const TRcBoardDelay& delay = TRcBoardDelay())
    {
        setup->Update();
        tor->ConfigureForNewSetup(*channel, setup->luv, *setup->tb, setup->conf, setup->acq, delay);
        device.TakeTrace();
    }

    TestPartsDesc desc;
    TestTraceDevice device;
    UTlAttrList list{1};
    std::unique_ptr<TestRcInstrSetup> setup;
    std::unique_ptr<TRcChanDesc> chanDesc;
    TRcChannelSetup* channel = nullptr;
    std::unique_ptr<TRcTOR366> tor;
};

TEST(TRcTOR366, RegistersOfTheChipAndItsLoadLists)
{
    Tor366Rig rig;
    const TRcTOR366& tor = *rig.tor;
    EXPECT_EQ(0x400, tor.GetRegister(TRcTOR366::RegReset).GetAddress());
    EXPECT_EQ(0x400, tor.GetRegister(TRcTOR366::RegControl1).GetAddress()) << "two registers at base + 0";
    EXPECT_EQ(0x43C, tor.GetRegister(TRcTOR366::RegVersionNumber).GetAddress());
    EXPECT_EQ(0x43C, tor.GetRegister(TRcTOR366::RegDirectFastIOWrite).GetAddress());
    EXPECT_FALSE(tor.GetRegister(TRcTOR366::RegReset).IsReadable());
    EXPECT_FALSE(tor.GetRegister(TRcTOR366::RegVersionNumber).IsWritable());
    EXPECT_EQ("Ch0 Dig0 TOR366 Segment Depth", tor.GetRegister(TRcTOR366::RegSegmentDepth).GetName());
    ASSERT_NE(nullptr, tor.GetFormattedPort());
    EXPECT_EQ(0x624, tor.GetFormattedPort()->GetAddress());
    EXPECT_EQ(1u, tor.GetRegister(TRcTOR366::RegReset).RequestedVal());

    TRcTOR366 second(rig.desc, &rig.device.GetControl(), 1, 0, 1);
    EXPECT_EQ(nullptr, second.GetFormattedPort()) << "only chip 0 serves the formatted port";
    EXPECT_EQ(0x440, second.GetRegister(TRcTOR366::RegControl1).GetAddress());

    HW_Control& control = rig.device.GetControl();
    rig.tor->AddToLoadLists(&control);
    second.AddToLoadLists(&control);
    EXPECT_EQ(16u, control.GetList("FullSetup")->size());
    EXPECT_EQ(16u, control.GetList("ReloadSetup")->size());
    ASSERT_EQ(1u, control.GetList("ForcedTrigger")->size());
    EXPECT_EQ(&rig.tor->GetRegister(TRcTOR366::RegControl1), control.GetList("ForcedTrigger")->front());
    EXPECT_EQ(2u, control.GetList("Version")->size());
}

TEST(TRcTOR366, ControlWordsOfASetupAndTheSparsingFactor)
{
    Tor366Rig rig(1067008);
    rig.setup->conf.values.torSparserBin = 2;
    rig.setup->conf.values.torSparserDec = 1;
    rig.setup->conf.values.torSparserFive = 1;
    rig.setup->conf.values.torTDCSynchro = 3;
    rig.Configure();
    const uint32_t control1 = rig.tor->GetTORCtrl(1);
    EXPECT_EQ(200, rig.tor->ExtractSparsingFactor()) << "4 x 5 x 10";
    EXPECT_EQ(200, rig.tor->GetSparsing());
    EXPECT_EQ(0x300u, control1 & 0x300) << "TDC synchro";
    EXPECT_EQ(0x800u, control1 & 0x800);
    EXPECT_EQ(0x14000u, control1 & 0x3F000) << "the first chip of its converter";
    EXPECT_EQ(0u, rig.tor->GetRegister(TRcTOR366::RegSegmentDepth).RequestedVal())
        << "a depth of 1067008 is written as 0";
    EXPECT_EQ(0x100040u, rig.tor->GetTORCtrl(3) & 0x100040);
    EXPECT_EQ(0u, rig.tor->GetTORCtrl(4));

    rig.tor->ForcedTriggerSet();
    EXPECT_EQ(control1 | 8, rig.tor->GetRegister(TRcTOR366::RegControl1).RequestedVal());
    rig.tor->ConfigureForSetupReload();
    EXPECT_EQ(control1, rig.tor->GetRegister(TRcTOR366::RegControl1).RequestedVal());

    rig.setup->tb->SetConnectionTest(true);
    rig.Configure();
    EXPECT_EQ(0x46000u, rig.tor->GetTORCtrl(1) & 0x47000) << "the bus test's input";
    EXPECT_EQ(4u, rig.tor->GetTORCtrl(3) & 7);
    EXPECT_EQ(0u, rig.tor->GetTORCtrl(2) & 0x70000000);
}

// The sequence-wrap bit follows the mode's flags (sequence wrap of several
// segments, repeat with auto restart).
TEST(TRcTOR366, SequenceWrapFollowsTheModeFlags)
{
    struct Case
    {
        const char* what;
        int32_t mode;
        TRcDescBoardA::AcqModeFlag flag;
        int32_t segments;
        uint32_t bit;
    };
    const Case cases[] = {
        {"sequence wrap", 0, TRcDescBoardA::FlagSequenceWrap, 2, 0x10},
        {"sequence wrap of one segment", 0, TRcDescBoardA::FlagSequenceWrap, 1, 0},
        {"normal sequence", 0, TRcDescBoardA::FlagNormal, 2, 0},
        {"repeat auto restart", 1, TRcDescBoardA::FlagAutoRestart, 1, 0x10},
        {"repeat", 1, TRcDescBoardA::FlagNormal, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tor366Rig rig(100, true);
        rig.setup->acq.SetAcqMode(c.mode);
        rig.setup->acq.SetAcqModeFlags(c.flag);
        rig.setup->conf.realNbrSamplesRule = TestRcBoardConf::ExactSegments();
        rig.setup->tb->SetMemSamples(1000);
        rig.setup->tb->SetMemSegments(c.segments);
        rig.Configure();
        ASSERT_EQ(c.mode, rig.setup->acq.GetAcqMode(UTlVar::Status::Coherent));
        ASSERT_EQ(c.flag, rig.setup->acq.GetAcqModeFlags(UTlVar::Status::Coherent));
        ASSERT_EQ(c.segments, rig.setup->tb->GetMemSegments(UTlVar::Status::Coherent));
        EXPECT_EQ(c.bit, rig.tor->GetTORCtrl(1) & 0x10);
        EXPECT_EQ(rig.tor->GetTORCtrl(1), rig.tor->GetRegister(TRcTOR366::RegControl1).RequestedVal());
    }
}

// In the repeat mode the pre-trigger holds the whole groups of the delay: a
// delay typed as a whole number of samples counts all of them, even where
// the delay over the interval divides to one ulp below it.
TEST(TRcTOR366, TheRepeatModePreTriggerCountsEveryWholeSampleOfTheDelay)
{
    const auto preTrigger = [](double delay) {
        Tor366Rig rig(100, true);
        rig.setup->acq.SetAcqMode(1);
        rig.setup->tb->SetSampInterval(1e-8);
        rig.setup->tb->SetDelay(delay);
        rig.Configure();
        EXPECT_EQ(1, rig.setup->acq.GetAcqMode(UTlVar::Status::Coherent));
        EXPECT_EQ(1e-8, rig.setup->tb->GetSampInterval(UTlVar::Status::Coherent));
        EXPECT_EQ(delay, rig.setup->tb->GetDelay(UTlVar::Status::Coherent));
        return rig.tor->GetRegister(TRcTOR366::RegPreTrigger).RequestedVal();
    };
    for (const auto& [delay, samples] :
         {std::pair{9.6e-7, 96}, std::pair{1.92e-6, 192}, std::pair{4.8e-7, 48}, std::pair{1e-6, 100}}) {
        SCOPED_TRACE(delay);
        EXPECT_EQ(preTrigger((samples + 0.5) * 1e-8), preTrigger(delay));
    }
}

// A maximal inter-channel delay of whole samples is acquired whole, even
// where it divides over the interval to one ulp below the number: the same
// sizing as for half a sample more.
TEST(TRcTOR366, AWholeNumberOfSamplesOfInterChannelDelayCountsEverySample)
{
    const auto sizing = [](double maxInterChannelDelay) {
        std::array<uint64_t, 5> results{};
        TRcTOR366::RealNbrSamples(1000, 1e-9, 8, 1, maxInterChannelDelay, TRcTbSetup::MemoryInternal,
                                  &results[0], &results[1], &results[2], &results[3], &results[4]);
        return results;
    };
    for (int32_t samples = 0; samples <= 600; ++samples) {
        EXPECT_EQ(sizing((samples + 0.5) * 1e-9), sizing(std::stod(std::to_string(samples) + "e-9")))
            << samples << " samples";
    }
}

TEST(TRcTOR366, ADescriptorWithoutValidTriggerPointsTwoWordsAfterTheStop)
{
    Tor366Rig rig;
    rig.Configure();
    const int64_t group = rig.tor->GetAcqGroup();
    ASSERT_GT(group, 0);
    rig.device.Script(SegmentData, {5, 98});
    rig.device.Script(RawData, {0, 0, 0, TRcTOR366::NoValidTrigger});
    TRcInstrStateMachine stateMachine;
    stateMachine.AcqStart();
    int64_t position = -1;
    double fraction = 1.0;
    int32_t low = -1;
    int32_t high = -1;
    EXPECT_EQ(0,
              rig.tor->ReadDescStd(1, false, stateMachine, 0, &position, &fraction, &low, &high).GetCode());
    EXPECT_EQ((100 - 5 - 1 + 2) * group, position);
    EXPECT_EQ(0.0, fraction);
    EXPECT_EQ(0, low) << "no time stamp without the TDC";
    const std::vector<std::string> trace = rig.device.TakeTrace();
    EXPECT_TRUE(TestTraceDevice::WrittenTo(trace, SegmentNumber).ends_with("0001"))
        << "segment 1 on the segment number";
    char current[16];
    std::snprintf(current, sizeof current, "%08X", (94 + 100) * 16);
    EXPECT_EQ(current, TestTraceDevice::WrittenTo(trace, MainMemoryCurrent)) << "the stop word of segment 1";

    // A stop at the segment's last word wraps to its start.
    rig.device.Script(RawData, {0, 0, 0, TRcTOR366::NoValidTrigger});
    rig.tor->ReadDescStd(0, false, stateMachine, 0, &position, &fraction, &low, &high);
    EXPECT_EQ((100 - 98 - 1 + 2) * group, position);
}

// Without the TDC the trigger lies a whole number of samples of the delay
// into the segment: a delay typed as a whole number of samples moves it by
// that number, as half a sample more does, even where the delay over the
// interval divides to one last bit below the number.
TEST(TRcTOR366, AWholeNumberOfSamplesOfDelayMovesTheTriggerByEverySample)
{
    Tor366Rig rig;
    rig.setup->tb->SetSampInterval(1e-8);
    const uint32_t words[4] = {0x1000, 0, 3, 0};
    const auto position = [&](double delay) {
        rig.setup->tb->SetDelay(delay);
        rig.Configure();
        EXPECT_EQ(delay, rig.setup->tb->GetDelay(UTlVar::Status::Coherent));
        int64_t point = -1;
        double fraction = -1.0;
        rig.tor->ExtractTriggerPntB(0, words, 0, &point, &fraction);
        EXPECT_EQ(0.0, fraction);
        return point;
    };
    for (int32_t samples = 0; samples <= 600; ++samples) {
        const double typed = std::stod(std::to_string(samples) + "e-8");
        EXPECT_EQ(position((samples + 0.5) * 1e-8), position(typed)) << samples << " samples";
    }
}

// With the TDC the fraction is the trigger's place before the sample the
// position counts, never after it: a delay of whole samples whose quotient
// falls a last bit below the number puts the trigger on that sample.
TEST(TRcTOR366, AWholeNumberOfSamplesOfDelayWithTheTdcLeavesNoFractionAfterTheSample)
{
    Tor366Rig rig;
    rig.setup->conf.values.useTDC = true;
    rig.setup->tb->SetSampInterval(1e-8);
    const uint32_t words[4] = {0x1000, 0, 3, 0};
    for (int32_t samples = 0; samples <= 600; ++samples) {
        SCOPED_TRACE(samples);
        rig.setup->tb->SetDelay(std::stod(std::to_string(samples) + "e-8"));
        rig.Configure();
        int64_t point = -1;
        double fraction = -1.0;
        rig.tor->ExtractTriggerPntB(0, words, 0, &point, &fraction);
        EXPECT_LE(fraction, 0.0);
        EXPECT_GT(fraction, -1.0);
    }
}

TEST(TRcTOR366, PositionsBeforeAnySetupAndFailedReadsAreReported)
{
    Tor366Rig rig;
    const uint32_t words[4] = {0x1000, 0, 3, 0};
    int64_t position = -1;
    double fraction = -1.0;
    rig.tor->ExtractTriggerPntB(0, words, 0, &position, &fraction);
    EXPECT_EQ(0, position) << "no segment area to reduce into";
    EXPECT_EQ(0.0, fraction);

    rig.Configure();
    rig.device.FailRequest(0, MORVANE_ERROR_IO_READ);
    int32_t counter = 0;
    uint32_t descriptor[4] = {};
    EXPECT_EQ(MORVANE_ERROR_IO_READ, rig.tor->GetDescriptor(0, &counter, descriptor).GetCode());
}

// The time per TDC bin comes back from a restore of the registers with
// what a client saved: one far beyond any converter puts the trigger beyond
// every sample count, and the position and time stamp must still be
// numbers of the segment and of the counter.
TEST(TRcTOR366, ATimePerTdcBinBeyondAnySampleCountGivesAPositionInTheSegment)
{
    Tor366Rig rig;
    rig.setup->conf.values.useTDC = true;
    rig.setup->conf.values.tStampPeriod = 1e-9;
    rig.setup->tb->SetSampInterval(1e-8);
    const uint32_t words[4] = {0x1000, 10, 3, 0x007F0000};
    for (const double scale : {1e300, -1e300, 1e30, -1e30, 7.0866e8, 1.7976931348623157e308}) {
        SCOPED_TRACE(scale);
        rig.Configure(TRcBoardDelay(-1e-7, scale));
        int64_t position = -1;
        double fraction = 0.0;
        rig.tor->ExtractTriggerPntB(0, words, 0, &position, &fraction);
        EXPECT_LE(0, position);
        // The rig's segments are 100 groups deep.
        EXPECT_LT(position, int64_t{100} * rig.setup->tb->GetAcqGroup(UTlVar::Status::Coherent));
        int32_t low = 0;
        int32_t high = 0;
        rig.tor->ExtractTimeStamp(0, words, &low, &high);
    }
}

TEST(TRcTOR366, TheTimeCounterExtendsAcrossItsWrap)
{
    Tor366Rig rig;
    rig.setup->conf.values.useTDC = true;
    rig.setup->conf.values.tStampPeriod = 1e-9;
    rig.Configure();
    ASSERT_EQ(1000, rig.tor->GetTsPeriodPs());
    const uint32_t before[4] = {4095, 10, 0, 0};
    const uint32_t after[4] = {3, 10, 0, 0};
    int32_t low = 0;
    int32_t high = 0;
    rig.tor->ExtractTimeStamp(0, before, &low, &high);
    const uint64_t first =
        (static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | static_cast<uint32_t>(low);
    rig.tor->ExtractTimeStamp(1, after, &low, &high);
    const uint64_t second =
        (static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | static_cast<uint32_t>(low);
    const uint64_t period = 1000;
    EXPECT_EQ((4096ull + 3 - 4095) * (1ull << 32) * period, second - first) << "4096 x 2^32 counts added";
}

// The configurations work the period out as clock cycles over a frequency
// (64 cycles of 500 MHz, 32 of 2 GHz) in the rounding mode of the calling
// program; a quotient a rounding below a whole picosecond is still that
// picosecond.
TEST(TRcTOR366, TheTimeStampPeriodIsWholePicosecondsInEveryRoundingMode)
{
    for (const TestRoundingMode::Period& period : TestRoundingMode::Periods) {
        for (const int mode : TestRoundingMode::Modes) {
            const TestRoundingMode rounding(mode);
            Tor366Rig rig;
            rig.setup->conf.values.useTDC = true;
            rig.setup->conf.values.tStampPeriod = TestRoundingMode::Seconds(period);
            rig.Configure();
            EXPECT_EQ(period.picoseconds, rig.tor->GetTsPeriodPs()) << TestRoundingMode::Name(mode);
        }
    }
}

// The fine step of the time stamps is the sampling interval in whole
// picoseconds: an interval just below its decimal value (20 MS/s, 10 MS/s,
// 1 MS/s) gives a product a rounding below the whole picosecond in a
// rounding mode down, which truncated to one picosecond less, and so did the
// phase term of every time stamp.
TEST(TRcTOR366, TheTimeStampFineStepIsWholePicosecondsInEveryRoundingMode)
{
    for (const auto& [interval, picoseconds] :
         {std::pair{5e-8, int64_t{50000}}, {1e-7, int64_t{100000}}, {1e-6, int64_t{1000000}}}) {
        for (const int mode : TestRoundingMode::Modes) {
            Tor366Rig rig;
            rig.setup->conf.values.useTDC = true;
            rig.setup->tb->SetSampInterval(interval);
            const TestRoundingMode rounding(mode);
            rig.Configure();
            EXPECT_EQ(picoseconds, rig.tor->GetTsFinePs()) << interval << " " << TestRoundingMode::Name(mode);
        }
    }
}

TEST(TRcTOR366, InternalDeviceIOChecksItsBounds)
{
    Tor366Rig rig;
    rig.Configure();
    int32_t values[8] = {};
    struct Case
    {
        int32_t address;
        uint32_t count;
        int32_t write;
        int32_t space;
        int32_t code;
    };
    const Case cases[] = {
        {32764, 8, 0, 0, MORVANE_WARN_ACTUAL_DATASIZE_ADAPTED},
        {32768, 4, 0, 0, VI_ERROR_PARAMETER3},
        {32768, 4, 1, 0, VI_ERROR_PARAMETER3},
        {-4, 4, 0, 0, VI_ERROR_PARAMETER3},
        {32772, 4, 0, 0, VI_ERROR_PARAMETER3},
        {2, 4, 0, 0, VI_ERROR_PARAMETER4},
        {0, 0, 0, 0, VI_ERROR_PARAMETER4},
        {0, 4, 2, 0, VI_ERROR_PARAMETER6},
        {0, 4, 0, 1, MORVANE_ERROR_NO_DATA},
        {8188, 4, 0, 2, 0},
        {8190, 4, 0, 2, VI_ERROR_PARAMETER4},
        {100, 0xFFFFFFFF, 0, 2, VI_ERROR_PARAMETER4},
        {8193, 1, 0, 2, VI_ERROR_PARAMETER3},
        {0, 4, 0, 3, VI_ERROR_PARAMETER7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.code, rig.tor->InternalDeviceIO(c.address, c.count, values, c.write, c.space).GetCode())
            << c.address << ' ' << c.count << ' ' << c.space;
    }
    EXPECT_EQ(VI_ERROR_PARAMETER5, rig.tor->InternalDeviceIO(0, 4, nullptr, 0, 0).GetCode());

    rig.device.TakeTrace();
    rig.device.Script(RawData, {11, 22, 33, 44});
    EXPECT_EQ(MORVANE_WARN_ACTUAL_DATASIZE_ADAPTED,
              rig.tor->InternalDeviceIO(32764, 8, values, 0, 0).GetCode());
    EXPECT_EQ(11, values[0]);
    EXPECT_EQ(44, values[3]);
    EXPECT_EQ(0, values[4]) << "four words transferred";
    const std::vector<std::string> trace = rig.device.TakeTrace();
    EXPECT_EQ("0001FFF0", TestTraceDevice::WrittenTo(trace, MainMemoryCurrent)) << "(32764 / 4) x 16";
    EXPECT_EQ("00000000", TestTraceDevice::WrittenTo(trace, Control1));
    EXPECT_EQ("00100000", TestTraceDevice::WrittenTo(trace, Control3));
    EXPECT_EQ("00000000", TestTraceDevice::WrittenTo(trace, SegmentDepth));
}

// A read of the chip's memories that the module refused brought no words:
// the caller's words stay as they were beside the error.
TEST(TRcTOR366, AMemoryReadTheModuleRefusedLeavesTheCallersWords)
{
    for (const int32_t space : {0, 2}) {
        Tor366Rig rig;
        rig.Configure();
        rig.device.Script(space == 2 ? SegmentData : RawData, {11, 22, 33, 44});
        int32_t values[4] = {1, 2, 3, 4};
        rig.device.FailRequest(0, MORVANE_ERROR_IO_READ);
        EXPECT_EQ(MORVANE_ERROR_IO_READ, rig.tor->InternalDeviceIO(0, 4, values, 0, space).GetCode())
            << space;
        EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4}), std::vector<int32_t>(values, values + 4)) << space;
        EXPECT_EQ(VI_SUCCESS, rig.tor->InternalDeviceIO(0, 4, values, 0, space).GetCode()) << space;
        EXPECT_EQ((std::vector<int32_t>{11, 22, 33, 44}), std::vector<int32_t>(values, values + 4)) << space;
    }
}

// An access whose read-back of the chip's registers the module refused
// learnt nothing of them: it puts back the segment depth and number the
// setup gave the chip, not the zeros the read left, which the next start of
// the same setup would load (an acquisition lock refused once gave the
// next acquisition segments of no depth).
TEST(TRcTOR366, AMemoryAccessWhoseReadBackWasRefusedPutsTheSetupBack)
{
    for (const int32_t write : {0, 1}) {
        for (const int32_t space : {0, 2}) {
            Tor366Rig rig;
            rig.tor->AddToLoadLists(&rig.device.GetControl());
            rig.Configure();
            int32_t values[4] = {1, 2, 3, 4};
            rig.device.FailRequest(0, MORVANE_ERROR_IO_READ);
            EXPECT_EQ(2, rig.tor->InternalDeviceIO(0, 4, values, write, space).GetSeverity());
            EXPECT_EQ(100u, rig.device.LastWritten(SegmentDepth)) << write << ' ' << space;
            rig.tor->ConfigureForSetupReload();
            ASSERT_LT(DDrStatus(rig.device.GetControl().Load("ReloadSetup")).GetSeverity(), 2);
            EXPECT_EQ(100u, rig.device.LastWritten(SegmentDepth)) << "reload " << write << ' ' << space;
        }
    }
}

// After a stop by the user the count of acquired segments is read from the
// low bits of the chip's segment number, which the lock's accesses save and
// put back. An access whose read-back the module refused wrote the setup's
// number in its place, so the module's count was lost and the count read
// after it answered -1. The module keeps its count; the register still
// holds the setup's number for the next load.
TEST(TRcTOR366, ALockAccessWhoseReadBackWasRefusedKeepsTheAcquiredSegmentCount)
{
    constexpr uint32_t Acquired = 3;
    struct Case
    {
        const char* call;
        std::function<void(TRcTOR366&)> run;
        std::optional<uint32_t> refused;
        // The refused read-back is the call's last.
        bool last;
    };
    const auto query = [](TRcTOR366& tor) { tor.AcqIsLocked(); };
    const auto unlock = [](TRcTOR366& tor) { tor.AcqUnlock(); };
    const auto lock = [](TRcTOR366& tor) { tor.AcqLock(); };
    const Case cases[] = {
        {"lock query read back", query, std::nullopt, false},
        {"lock query", query, 0, true},
        {"unlock's write", unlock, 0, false},
        {"unlock's read", unlock, 2, true},
        {"lock's write", lock, 0, false},
        {"lock's read", lock, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        Tor366Rig rig;
        rig.setup->conf.realNbrSamplesRule = TestRcBoardConf::ExactSegments();
        rig.setup->tb->SetMemSamples(1000);
        rig.setup->tb->SetMemSegments(5);
        rig.Configure();
        const uint32_t setupNumber = rig.tor->GetRegister(TRcTOR366::RegSegmentNumber).RequestedVal();
        uint32_t moduleNumber = setupNumber | Acquired;
        rig.device.written = [&](uint32_t address, uint32_t value) {
            if (address == SegmentNumber) {
                moduleNumber = value;
            }
        };
        rig.device.answer = [&](uint32_t address) -> std::optional<uint32_t> {
            return address == SegmentNumber ? std::optional<uint32_t>(moduleNumber) : std::nullopt;
        };
        if (c.refused) {
            rig.device.FailRequest(*c.refused, MORVANE_ERROR_IO_DEVICE_OFF);
        }
        ASSERT_EQ(4u << 16, setupNumber) << "the number of the last of five segments";
        c.run(*rig.tor);
        EXPECT_EQ(static_cast<int32_t>(Acquired) - 1, rig.tor->ReadNbrAcquiredSegments(false, true));
        if (c.last) {
            EXPECT_EQ(setupNumber, rig.tor->GetRegister(TRcTOR366::RegSegmentNumber).RequestedVal())
                << "what the next load sends";
        }
    }
}

TEST(TRcTOR366, TheLockLivesInTheSegmentMemory)
{
    Tor366Rig rig;
    rig.Configure();
    rig.device.Script(SegmentData, {702});
    EXPECT_EQ(0, rig.tor->AcqLock().GetCode());
    EXPECT_TRUE(rig.tor->AcqIsLocked());
    const std::vector<std::string> trace = rig.device.TakeTrace();
    EXPECT_EQ("000002BE", TestTraceDevice::WrittenTo(trace, SegmentData));
    EXPECT_EQ("00001FFC", TestTraceDevice::WrittenTo(trace, SegmentNumber)) << "the last four words";
    rig.device.Script(SegmentData, {702, 702, 702, 0});
    EXPECT_EQ(MORVANE_ERROR_INSTRUMENT_ACQ_NOT_LOCKED, rig.tor->AcqLock().GetCode());
    // A segment memory that keeps the lock refuses the unlock.
    rig.device.Script(SegmentData, {702});
    EXPECT_EQ(MORVANE_ERROR_IO_WRITE, rig.tor->AcqUnlock().GetCode());
    rig.device.Script(SegmentData, {0});
    EXPECT_EQ(0, rig.tor->AcqUnlock().GetCode());
}

// An unlock on a module gone off neither cleared the lock nor read it back:
// a read that failed counts as no lock, so the unlock answered success while
// the segment memory kept the lock. It answers the read's failure.
TEST(TRcTOR366, AnUnlockWhoseLockIsNotReadBackAnswersTheFailure)
{
    Tor366Rig rig;
    rig.Configure();
    rig.device.Script(SegmentData, {702});
    ASSERT_EQ(0, rig.tor->AcqLock().GetCode());
    rig.device.FailRequest(0, MORVANE_ERROR_IO_DEVICE_OFF, 1000);
    EXPECT_EQ(2, rig.tor->AcqUnlock().GetSeverity());
    rig.device.FailRequest(0, MORVANE_ERROR_IO_DEVICE_OFF, 0);
    EXPECT_TRUE(rig.tor->AcqIsLocked()) << "the segment memory kept the lock";
    rig.device.Script(SegmentData, {0});
    EXPECT_EQ(0, rig.tor->AcqUnlock().GetCode());
}

// The lock query reads the segment memory, then puts the chip's registers
// back. A restore the module refused after a read that came back counted a
// held lock as none, so an open took a locked acquisition for unlocked and
// the next start ran over it. The words read tell the lock; a read the
// module refused still counts as no lock.
TEST(TRcTOR366, TheLockReadBackCountsWhateverBecameOfTheRestore)
{
    struct Case
    {
        const char* refused;
        std::optional<uint32_t> request;
        bool locked;
    };
    for (const Case& c : {Case{"none", std::nullopt, true}, Case{"the read", 0, false},
                          Case{"the restore after the read", 1, true}}) {
        SCOPED_TRACE(c.refused);
        Tor366Rig rig;
        rig.Configure();
        rig.device.Script(SegmentData, {702});
        if (c.request) {
            rig.device.FailRequest(*c.request, MORVANE_ERROR_IO_DEVICE_OFF);
        }
        EXPECT_EQ(c.locked, rig.tor->AcqIsLocked());
        EXPECT_TRUE(rig.tor->AcqIsLocked()) << "read again";
    }
}

TEST(TRcTOR366, ReadoutPreparationSkipsTheLeadSamples)
{
    Tor366Rig rig;
    rig.Configure();
    const int32_t group = rig.tor->GetAcqGroup();
    TRcBoardReadOptions options;
    const int32_t lead = rig.tor->PrepareForDataReadout(options, 2, 7, 0);
    EXPECT_EQ(3, lead) << "7 & 3 samples of one byte";
    rig.device.GetControl().XListExe(nullptr, true);
    const std::vector<std::string> trace = rig.device.TakeTrace();
    char start[16];
    std::snprintf(start, sizeof start, "%08X", 2 * 100 * 16);
    EXPECT_EQ(start, TestTraceDevice::WrittenTo(trace, 0x418));
    char depth[16];
    std::snprintf(depth, sizeof depth, "%08X", 100 - 7 / group - 1);
    EXPECT_EQ(depth, TestTraceDevice::WrittenTo(trace, 0x414));
    EXPECT_EQ(0, rig.tor->PrepareForDataReadout(options, 0, 0, 0));
    rig.device.GetControl().XListExe(nullptr, true);
    EXPECT_EQ("000FFFFF", TestTraceDevice::WrittenTo(rig.device.TakeTrace(), 0x414));
}

TEST(TRcTOR366, ExternalMemoryAndTheRealSampleCount)
{
    TestPartsDesc desc;
    EXPECT_FALSE(
        TRcTOR366::HasExternalMemory(TRcDescBoardA::AcqMode(0), TRcDescBoardA::AcqModeFlag(4), desc));
    uint64_t groups = 0;
    uint64_t real = 0;
    uint64_t stops = 0;
    uint64_t reserved = 1;
    uint64_t maxNominal = 0;
    TRcTOR366::RealNbrSamples(1000, 1e-9, 8, 0, 0.0, TRcTbSetup::MemoryInternal, &groups, &real, &stops,
                              &reserved, &maxNominal);
    // The pipeline is 3e-7 / 1e-9 truncated as the machine divides (299),
    // g = pipe + 2, h = (1000 + 7 + g) / 8.
    const auto pipe = static_cast<uint64_t>(std::trunc(3e-7 / 1e-9));
    const uint64_t h = (1000 + 7 + pipe + 2) / 8;
    EXPECT_EQ(h + 6, groups);
    EXPECT_EQ(8 * (h + 6), real);
    EXPECT_EQ((7 + pipe) / 8 + 4, stops);
    EXPECT_EQ(0u, reserved);
    EXPECT_EQ(8 * h - (pipe + 2), maxNominal);
}

// The pipeline's samples are the quotient as divided to nearest in every
// rounding mode of the host: 3e-7 s over 1 ns keeps 299 samples, where a
// division upward gives 300, and over 3 ns 100, where one downward gives 99.
TEST(TRcTOR366, TheRealSampleCountIsTheSameInEveryRoundingMode)
{
    const auto sizing = [](double sampInterval) {
        std::array<uint64_t, 5> results{};
        TRcTOR366::RealNbrSamples(1000, sampInterval, 8, 1, 0.0, TRcTbSetup::MemoryInternal, &results[0],
                                  &results[1], &results[2], &results[3], &results[4]);
        return results;
    };
    for (const double sampInterval : {1e-9, 2.5e-10, 5e-10, 2e-9, 2.5e-9, 3e-9, 1e-8}) {
        const std::array<uint64_t, 5> nearest = sizing(sampInterval);
        for (const int mode : TestRoundingMode::Modes) {
            const TestRoundingMode rounding(mode);
            EXPECT_EQ(nearest, sizing(sampInterval)) << sampInterval << " " << TestRoundingMode::Name(mode);
        }
    }
}

// The descriptors of every channel are read from one chip, so the segments
// of an acquisition are read again, in any order: a segment read again
// answers the time stamp it answered first, whether or not the time
// counter's upper bits wrapped within the acquisition, once or, over a
// long run of slow triggers, more often.
TEST(TRcTOR366, ASegmentReadAgainKeepsItsTimeStamp)
{
    struct Case
    {
        const char* name;
        std::array<uint32_t, 4> coarse;
    };
    const Case cases[] = {
        {"no wrap", {1, 1, 2, 3}},
        {"a wrap after segment 1", {4094, 4095, 0, 1}},
        {"wraps after segments 0 and 2", {4000, 10, 4000, 10}},
    };
    std::mt19937 random(366);
    for (const Case& c : cases) {
        Tor366Rig rig;
        rig.setup->conf.values.useTDC = true;
        rig.setup->conf.values.tStampPeriod = 1e-9;
        rig.Configure();
        ASSERT_EQ(1000, rig.tor->GetTsPeriodPs());
        TRcInstrStateMachine stateMachine;
        stateMachine.AcqStart();
        const auto stamp = [&](int32_t segment) {
            const auto s = static_cast<size_t>(segment);
            rig.device.Script(SegmentData, {0});
            rig.device.Script(RawData, {c.coarse[s], 1000u * static_cast<uint32_t>(segment + 1), 0, 0});
            int64_t position = 0;
            double fraction = 0.0;
            int32_t low = 0;
            int32_t high = 0;
            EXPECT_EQ(0,
                      rig.tor->ReadDescStd(segment, false, stateMachine, 0, &position, &fraction, &low, &high)
                          .GetCode());
            return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) |
                                        static_cast<uint32_t>(low));
        };
        std::array<int64_t, 4> first{};
        for (int32_t segment = 0; segment < 4; ++segment) {
            first[static_cast<size_t>(segment)] = stamp(segment);
        }
        for (size_t segment = 1; segment < first.size(); ++segment) {
            EXPECT_GT(first[segment], first[segment - 1]) << c.name << ", segment " << segment;
        }
        std::uniform_int_distribution<int32_t> pick(0, 3);
        for (int32_t read = 0; read < 40; ++read) {
            const int32_t segment = pick(random);
            EXPECT_EQ(first[static_cast<size_t>(segment)], stamp(segment))
                << c.name << ", read " << read << " of segment " << segment;
        }
    }
}

// A descriptor read that fails leaves its words unread: taken as a time
// counter of 0, they counted a wrap of the counter's upper bits, and every
// segment read after it, the failed one read again too, answered a time
// stamp 2^44 counts late.
TEST(TRcTOR366, AFailedDescriptorReadCountsNoWrapOfTheTimeCounter)
{
    struct Case
    {
        const char* what;
        // Reads segment 1 with the device's next read request failing.
        std::function<DDrStatus(Tor366Rig&, const TRcInstrStateMachine&)> failedRead;
    };
    const Case cases[] = {
        {"a segment's descriptor",
         [](Tor366Rig& rig, const TRcInstrStateMachine& stateMachine) {
             rig.device.FailRequest(1, MORVANE_ERROR_IO_READ);
             int64_t position = 0;
             double fraction = 0.0;
             int32_t low = 0;
             int32_t high = 0;
             return rig.tor->ReadDescStd(1, false, stateMachine, 0, &position, &fraction, &low, &high);
         }},
        {"a sequence's descriptors",
         [](Tor366Rig& rig, const TRcInstrStateMachine& stateMachine) {
             rig.device.FailRequest(1, MORVANE_ERROR_IO_READ);
             std::array<int64_t, 2> positions{};
             std::array<double, 2> fractions{};
             std::array<int32_t, 2> low{};
             std::array<int32_t, 2> high{};
             return rig.tor->ReadDescSeq(&rig.device, 2, false, stateMachine, 0, positions.data(),
                                         fractions.data(), low.data(), high.data());
         }},
    };
    for (const Case& c : cases) {
        Tor366Rig rig;
        rig.setup->conf.values.useTDC = true;
        rig.setup->conf.values.tStampPeriod = 1e-9;
        rig.Configure();
        ASSERT_EQ(1000, rig.tor->GetTsPeriodPs());
        TRcInstrStateMachine stateMachine;
        stateMachine.AcqStart();
        const auto stamp = [&](int32_t segment, uint32_t counter) {
            rig.device.Script(SegmentData, {0});
            rig.device.Script(RawData, {4000, counter, 0, 0});
            int64_t position = 0;
            double fraction = 0.0;
            int32_t low = 0;
            int32_t high = 0;
            EXPECT_EQ(0,
                      rig.tor->ReadDescStd(segment, false, stateMachine, 0, &position, &fraction, &low, &high)
                          .GetCode())
                << c.what;
            return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) |
                                        static_cast<uint32_t>(low));
        };
        const int64_t first = stamp(0, 1000);
        EXPECT_EQ(MORVANE_ERROR_IO_READ, c.failedRead(rig, stateMachine).GetCode()) << c.what;
        EXPECT_EQ(1000 * rig.tor->GetTsPeriodPs(), stamp(1, 2000) - first) << c.what;
        EXPECT_EQ(2000 * rig.tor->GetTsPeriodPs(), stamp(2, 3000) - first) << c.what;
    }
}

TEST(TRcTOR366, ASequenceTakesEachSegmentsDescriptorAtItsStop)
{
    Tor366Rig rig(16);
    rig.setup->conf.values.useTDC = true;
    rig.setup->conf.values.tStampPeriod = 1e-9;
    rig.Configure();
    ASSERT_EQ(16, rig.tor->GetAcqGroup()) << "one memory word a record";
    // Two segment images of 16 records; the time counter of record r is r.
    std::vector<uint32_t> images(2 * 16 * 4, 0);
    for (uint32_t record = 0; record < 32; ++record) {
        images[4 * record + 1] = record;
    }
    rig.device.Script(RawData, images);
    rig.device.Script(SegmentData, {99, 13, 14});
    TRcInstrStateMachine stateMachine;
    int64_t positions[2] = {};
    double fractions[2] = {};
    int32_t low[2] = {};
    int32_t high[2] = {};
    ASSERT_EQ(0, rig.tor->ReadDescSeq(&rig.device, 2, false, stateMachine, 0, positions, fractions, low, high)
                     .GetCode());
    // Stop 13 is record 2 of segment 0, stop 14 record 1 of segment 1 (17).
    EXPECT_EQ(15 * rig.tor->GetTsPeriodPs(), static_cast<int64_t>(low[1]) - low[0]);
    EXPECT_EQ(0, high[1]);
    const std::vector<std::string> trace = rig.device.TakeTrace();
    EXPECT_EQ("000FFFFF", TestTraceDevice::WrittenTo(trace, 0x414));
    EXPECT_NE(std::find(trace.begin(), trace.end(), "read 0420 128"), trace.end())
        << "both images in one read";
    EXPECT_EQ(
        VI_ERROR_PARAMETER2,
        rig.tor->ReadDescSeq(nullptr, 2, false, stateMachine, 0, positions, fractions, low, high).GetCode());
}

// An access to the chip's memories that runs out of memory, wherever, leaves
// none of its commands in the board's direct list: the next list, however
// unrelated, would send them first, and the words of their reads would land
// in the next caller's buffer, past the words it asked for.
TEST(TRcTOR366, AMemoryAccessThatRunsOutOfMemoryLeavesNothingQueued)
{
    struct Case
    {
        const char* what;
        std::function<void(Tor366Rig&)> access;
    };
    const Case cases[] = {
        {"a read of the internal memory",
         [](Tor366Rig& rig) {
             std::array<int32_t, 64> values{};
             rig.tor->InternalDeviceIO(0, 64, values.data(), 0, 0);
         }},
        {"a write of the segment memory",
         [](Tor366Rig& rig) {
             std::array<int32_t, 4> values{1, 2, 3, 4};
             rig.tor->InternalDeviceIO(0, 4, values.data(), 1, 2);
         }},
        {"a sequence of descriptors",
         [](Tor366Rig& rig) {
             const TRcInstrStateMachine stateMachine;
             std::array<int64_t, 2> positions{};
             std::array<double, 2> fractions{};
             std::array<int32_t, 2> low{};
             std::array<int32_t, 2> high{};
             rig.tor->ReadDescSeq(&rig.device, 2, false, stateMachine, 0, positions.data(), fractions.data(),
                                  low.data(), high.data());
         }},
    };
    for (const Case& c : cases) {
        for (long number = 1;; ++number) {
            Tor366Rig rig(16);
            rig.Configure();
            {
                const failing_allocations::FailingAllocations failing(number);
                try {
                    c.access(rig);
                } catch (const std::bad_alloc&) {
                }
            }
            const bool reached = failing_allocations::failed;
            EXPECT_EQ(0u, rig.device.GetControl().XListSize()) << c.what << ", allocation " << number;
            EXPECT_EQ(0u, rig.device.GetControl().XListReadCount()) << c.what << ", allocation " << number;
            if (!reached) {
                break;
            }
        }
    }
}

// A memory access that runs out of memory, whichever of its allocations
// fails, points the chip back as it found it: left with the control words
// and the segment depth of the access, every later acquisition would run on
// them.
TEST(TRcTOR366, AMemoryAccessThatRunsOutOfMemoryPointsTheChipBack)
{
    for (const int32_t write : {0, 1}) {
        for (const int32_t space : {0, 2}) {
            SCOPED_TRACE(testing::Message() << "write " << write << ", space " << space);
            Tor366Rig rig;
            rig.Configure();
            // The chip answers the depth of the setup.
            rig.device.answer = [](uint32_t address) {
                return address == SegmentDepth ? std::optional<uint32_t>(100) : std::nullopt;
            };
            std::array<int32_t, 4> values{1, 2, 3, 4};
            ASSERT_LT(rig.tor->InternalDeviceIO(0, 4, values.data(), write, space).GetSeverity(), 2);
            const std::array<uint32_t, 3> kept{rig.device.LastWritten(Control1),
                                               rig.device.LastWritten(Control3),
                                               rig.device.LastWritten(SegmentDepth)};
            const long failures = failing_allocations::EachAllocationFailing(
                [&] { rig.tor->InternalDeviceIO(0, 4, values.data(), write, space); },
                [&](long number) {
                    const std::array<uint32_t, 3> now{rig.device.LastWritten(Control1),
                                                      rig.device.LastWritten(Control3),
                                                      rig.device.LastWritten(SegmentDepth)};
                    EXPECT_EQ(now, kept) << "allocation " << number;
                });
            EXPECT_GT(failures, 3);
        }
    }
}

} // namespace tor366_test
