#include <gtest/gtest.h>

#include "AWgTestRig.h"
#include "AWgTimebaseSetupStd.h"
#include "DDrStatus.h"
#include "MvStatusCodes.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

using Timebase = AWgTimebaseSetupStd;

std::vector<int32_t> Available(const Timebase& setup, int32_t combination = 0)
{
    std::vector<int32_t> codes;
    for (int32_t code = 0; code < Timebase::NbrGenRates; ++code) {
        if (setup.IsGenRateAvailable(combination, code)) {
            codes.push_back(code);
        }
    }
    return codes;
}

std::vector<int32_t> Range(int32_t first, int32_t last, std::initializer_list<int32_t> places)
{
    std::vector<int32_t> codes;
    for (int32_t code = first; code <= last; ++code) {
        for (int32_t place : places) {
            if (code % 7 == place) {
                codes.push_back(code);
            }
        }
    }
    return codes;
}

TEST(AWgTimebaseSetupStd, RateIntervalsAreTheTableOfCodes)
{
    const auto desc = MakeAWgDesc("NF866");
    const Timebase setup(*desc);
    EXPECT_EQ(setup.ConvertGRateToTime(0), 1e6);
    EXPECT_EQ(setup.ConvertGRateToTime(63), 1e-3);
    EXPECT_EQ(setup.ConvertGRateToTime(91), 1e-7);
    EXPECT_EQ(setup.ConvertGRateToTime(102), 2.5e-9);
    EXPECT_EQ(setup.ConvertGRateToTime(103), 2e-9);
    EXPECT_EQ(setup.ConvertGRateToTime(104), 1.25e-9);
    EXPECT_EQ(setup.ConvertGRateToTime(105), 1e-9);
    EXPECT_EQ(setup.ConvertGRateToTime(124), 2e-12);
    EXPECT_EQ(setup.ConvertGRateToTime(125), 0.0);
    EXPECT_EQ(setup.ConvertGRateToTime(-1), 0.0);
    EXPECT_EQ(setup.ConvertTimetoGRate(1e-7), 91);
    constexpr double M[7] = {1, 0.8, 0.5, 0.4, 0.25, 0.2, 0.125};
    for (int32_t code = 0; code < Timebase::NbrGenRates; ++code) {
        const double interval = setup.ConvertGRateToTime(code);
        EXPECT_NEAR(interval / (M[code % 7] * std::pow(10.0, 6 - code / 7)), 1.0, 1e-15) << code;
        // The whole table is searched, whatever is available.
        EXPECT_EQ(setup.ConvertTimetoGRate(interval), code);
    }
}

struct AvailabilityCase
{
    int32_t clkSeq;
    int32_t minGRate;
    int32_t maxGRate;
    std::vector<int32_t> expected;
};

TEST(AWgTimebaseSetupStd, RateAvailabilityByClockSequenceAndBounds)
{
    const AvailabilityCase Cases[] = {
        {0, 0, 0, Range(63, 91, {0, 1, 2, 3, 4, 5, 6})},
        {3, 84, 105, Range(84, 105, {0, 2, 3, 4, 5})},
        {1, 84, 105, Range(84, 105, {0, 2, 5})},
        {2, 84, 105, Range(84, 105, {0, 2, 4})},
        // Kinds above 3, read unsigned, count as 1.
        {4, 84, 105, Range(84, 105, {0, 2, 5})},
        {-1, 84, 105, Range(84, 105, {0, 2, 5})},
        // An upper bound of 124 or more bounds nothing.
        {0, 100, 124, Range(100, 124, {0, 1, 2, 3, 4, 5, 6})},
        {0, 120, 127, Range(120, 124, {0, 1, 2, 3, 4, 5, 6})},
        {0, 0, 1, Range(0, 1, {0, 1, 2, 3, 4, 5, 6})},
    };
    for (const AvailabilityCase& test : Cases) {
        const auto desc = AWgDescWith({{AWgDesc::ClkSeq, test.clkSeq},
                                       {AWgDesc::MinGRate, test.minGRate},
                                       {AWgDesc::MaxGRate, test.maxGRate}});
        const Timebase setup(*desc);
        for (int32_t combination = 0; combination < Timebase::NbrCombinations; ++combination) {
            EXPECT_EQ(Available(setup, combination), test.expected)
                << "clkSeq " << test.clkSeq << " bounds " << test.minGRate << "-" << test.maxGRate;
        }
    }
}

TEST(AWgTimebaseSetupStd, CommonRatesAreAddedInEveryCombination)
{
    const auto desc = AWgDescWith({});
    for (int32_t element : {0, 1, 4}) {
        desc->Set(AWgDesc::CommGR, 60 + element, element);
    }
    desc->Set(AWgDesc::CommGR, 125, 2);
    desc->Set(AWgDesc::CommGR, -3, 3);
    const Timebase setup(*desc);
    std::vector<int32_t> expected = {60, 61, 64};
    const std::vector<int32_t> base = Range(84, 105, {0, 2, 3, 4, 5});
    expected.insert(expected.end(), base.begin(), base.end());
    for (int32_t combination = 0; combination < Timebase::NbrCombinations; ++combination) {
        EXPECT_EQ(Available(setup, combination), expected);
    }
}

TEST(AWgTimebaseSetupStd, CalibrationRatesListedWithinTheCapacity)
{
    const auto desc = MakeAWgDesc("NF866");
    const Timebase setup(*desc);
    int32_t codes[10] = {};
    ASSERT_EQ(setup.ListGRatesForCalibration(true, codes, 10), 3);
    EXPECT_EQ(std::vector<int32_t>(codes, codes + 3), (std::vector<int32_t>{102, 103, 105}));
    ASSERT_EQ(setup.ListGRatesForCalibration(false, codes, 10), 1);
    EXPECT_EQ(codes[0], 105);
    EXPECT_EQ(setup.ListGRatesForCalibration(true, nullptr, 10), 0);

    // Every code from 102 to 124 available: 23 codes, and a list of 10
    // receives the ten lowest and nothing beyond.
    const auto wide = AWgDescWith({{AWgDesc::ClkSeq, 0}, {AWgDesc::MinGRate, 1}, {AWgDesc::MaxGRate, 124}});
    const Timebase all(*wide);
    int32_t guarded[11];
    std::fill(std::begin(guarded), std::end(guarded), -7);
    ASSERT_EQ(all.ListGRatesForCalibration(true, guarded, 10), 10);
    for (int32_t index = 0; index < 10; ++index) {
        EXPECT_EQ(guarded[index], 102 + index);
    }
    EXPECT_EQ(guarded[10], -7);
    EXPECT_EQ(all.ListGRatesForCalibration(true, guarded, 0), 0);
    EXPECT_EQ(all.ListGRatesForCalibration(true, guarded, -1), 0);
}

TEST(AWgTimebaseSetupStd, RateSetterClampsAndUpdateMovesToAnAvailableCode)
{
    const auto desc = MakeAWgDesc("NF866");
    Timebase setup(*desc);
    EXPECT_EQ(setup.GetGenRate(), 91);
    EXPECT_EQ(setup.SetGenRate(static_cast<Timebase::GenRate>(130)).GetCode(), MORVANE_WARN_SETUP_ADAPTED);
    EXPECT_EQ(setup.GetGenRate(), 91);
    EXPECT_EQ(setup.Update().GetCode(), 0);
    EXPECT_EQ(setup.GetGenRate(), 105);
    EXPECT_EQ(setup.SetGenRate(static_cast<Timebase::GenRate>(-4)).GetCode(), MORVANE_WARN_SETUP_ADAPTED);
    setup.Update();
    EXPECT_EQ(setup.GetGenRate(), 84);
    // 104 lies between the available 103 and 105: the tie goes upward.
    EXPECT_EQ(setup.SetGenRate(static_cast<Timebase::GenRate>(104)).GetCode(), 0);
    setup.Update();
    EXPECT_EQ(setup.GetGenRate(), 105);
}

TEST(AWgTimebaseSetupStd, SamplesRoundToGenerationGroups)
{
    const auto desc = MakeAWgDesc("NF866");
    Timebase setup(*desc);
    EXPECT_EQ(setup.GetGenGroup(), 16);
    int64_t groups = 0;
    int64_t samples = 0;
    setup.RealNbrSamples(100, groups, samples);
    EXPECT_EQ(groups, 7);
    EXPECT_EQ(samples, 112);
    setup.RealNbrSamples(std::numeric_limits<int32_t>::max(), groups, samples);
    EXPECT_EQ(samples, int64_t{1} << 31);
    EXPECT_EQ(setup.MaxNomSamples(), 131072);
    setup.SetNomSegments(3);
    setup.Update();
    EXPECT_EQ(setup.MaxNomSamples(), 43680);
    setup.SetNomSamples(1 << 30);
    setup.Update();
    EXPECT_EQ(setup.GetNomSamples(), 43680);
    setup.SetNomSamples(1);
    setup.Update();
    EXPECT_EQ(setup.GetNomSamples(), 16);
}

// The largest samples per segment is the longest segment that the memory
// holds that many times: one sample more would not fit. Five segments of
// 26208 samples fill 131040 of 131072.
TEST(AWgTimebaseSetupStd, TheLargestSegmentFitsAndOneSampleMoreDoesNot)
{
    for (const uint32_t option : {0u, 13u}) {
        const auto desc = option == 0 ? MakeAWgDesc("NF866") : MakeAWgDesc("NF866", {option});
        Timebase setup(*desc);
        const int64_t memory = desc->Get(AWgDesc::Memory);
        const int32_t most = desc->Get(AWgDesc::MaxSegs);
        for (int32_t segments = 1; segments <= most; ++segments) {
            setup.SetNomSegments(segments);
            setup.Update();
            const int32_t largest = setup.MaxNomSamples();
            int64_t groups = 0;
            int64_t fits = 0;
            int64_t beyond = 0;
            setup.RealNbrSamples(largest, groups, fits);
            setup.RealNbrSamples(int64_t{largest} + 1, groups, beyond);
            ASSERT_LE(segments * fits, memory) << option << " " << segments;
            ASSERT_GT(segments * beyond, memory) << option << " " << segments;
        }
    }
    const auto desc = MakeAWgDesc("NF866");
    Timebase setup(*desc);
    setup.SetNomSegments(5);
    setup.SetNomSamples(26208);
    setup.Update();
    EXPECT_EQ(setup.MaxNomSamples(), 26208);
    EXPECT_EQ(setup.GetNomSamples(), 26208);
}

TEST(AWgTimebaseSetupStd, CountsBelowOneCountAsOne)
{
    const auto desc = AWgDescWith({{AWgDesc::MuxFact, 0}, {AWgDesc::NDACsCh, -3}, {AWgDesc::MaxSegs, 0}});
    Timebase setup(*desc);
    EXPECT_EQ(setup.GetGenGroup(), 1);
    setup.SetNomSegments(5);
    setup.SetIntCkDelay(500.5);
    EXPECT_EQ(setup.Update().GetCode(), 0);
    EXPECT_EQ(setup.GetNomSegments(), 1);
    EXPECT_EQ(setup.MaxNomSamples(), 0x20000);
    EXPECT_EQ(setup.GetDelay(), 500.0);
    int64_t groups = 0;
    int64_t samples = 0;
    setup.RealNbrSamples(100, groups, samples);
    EXPECT_EQ(samples, 100);
}

struct DelayCase
{
    double requested;
    double applied;
};

TEST(AWgTimebaseSetupStd, InternalDelayOnGroupsWithinTheFifo)
{
    constexpr double Infinity = std::numeric_limits<double>::infinity();
    constexpr DelayCase Cases[] = {{-5, 160},        {0, 160},
                                   {170, 160},       {1000, 992},
                                   {1e30, 0x100000}, {Infinity, 0x100000},
                                   {-Infinity, 160}, {0x100010, 0x100000}};
    for (const DelayCase& test : Cases) {
        const auto desc = MakeAWgDesc("NF866");
        Timebase setup(*desc);
        EXPECT_EQ(setup.SetIntCkDelay(test.requested).GetCode(), 0) << test.requested;
        setup.Update();
        EXPECT_EQ(setup.GetDelay(), test.applied) << test.requested;
    }
    const auto fifo = AWgDescWith({{AWgDesc::FifoSz, 0x200000}});
    Timebase larger(*fifo);
    larger.SetIntCkDelay(1e30);
    larger.Update();
    EXPECT_EQ(larger.GetDelay(), 0x200000);
    const auto none = AWgDescWith({{AWgDesc::FifoSz, 0}});
    EXPECT_EQ(Timebase(*none).GetFifoSize(), 0x100000);
}

TEST(AWgTimebaseSetupStd, TriggerPositionLiesBeyondTheWaveformLessTheDelay)
{
    const auto desc = MakeAWgDesc("NF866");
    Timebase setup(*desc);
    setup.SetNomSamples(1000);
    setup.SetIntCkDelay(160);
    setup.SetTrigPos(0);
    setup.Update();
    EXPECT_EQ(setup.GetTrigPos(), 16.0 * (63 - 10 + 1));
    setup.SetTrigPos(5000.7);
    setup.Update();
    EXPECT_EQ(setup.GetTrigPos(), 16.0 * 312);
    setup.SetTrigPos(1e12);
    setup.Update();
    EXPECT_EQ(setup.GetTrigPos(), 16.0 * 62500000);
}

TEST(AWgTimebaseSetupStd, AvailabilityOfClockStatesAndCombinations)
{
    const auto bare = AWgDescWith({{AWgDesc::ExtClk, 0}});
    Timebase setup(*bare);
    EXPECT_EQ(setup.SetClockState(Timebase::ClockExternal2).GetCode(), 0);
    EXPECT_EQ(setup.SetCombine(Timebase::CombineFour).GetCode(), 0);
    setup.Update();
    EXPECT_EQ(setup.GetClockState(), 0);
    EXPECT_EQ(setup.GetCombine(), 0);

    const auto wide = AWgDescWith({{AWgDesc::ChIleave, 2}});
    Timebase combined(*wide);
    combined.SetClockState(Timebase::ClockExternal2);
    combined.SetCombine(Timebase::CombineFour);
    EXPECT_EQ(combined.SetCombine(static_cast<Timebase::Combination>(3)).GetCode(),
              MORVANE_WARN_SETUP_ADAPTED);
    combined.Update();
    EXPECT_EQ(combined.GetClockState(), 2);
    EXPECT_EQ(combined.GetCombine(), 2);
    EXPECT_EQ(combined.GetGenGroup(), 64);
    EXPECT_EQ(combined.MaxNomSamples(), 4 * 0x20000);
}

struct RepeatCase
{
    int32_t mode;
    int32_t samples;
    int32_t requested;
    int32_t applied;
};

// The sequencer counts mode 0's repeats of the waveform's groups in 32 bits:
// 8M samples are 524288 groups of 16, of which 8191 repeats fit and 10000
// would wrap; 429496 groups still take 10000 repeats, 429497 groups 9999.
TEST(AWgTimebaseSetupStd, RepeatsOfALongWaveformKeepToTheSequencersCount)
{
    constexpr RepeatCase Cases[] = {
        {0, 0x800000, 10000, 8191},     {0, 0x800000, 8191, 8191},     {0, 0x800000, 1, 1},
        {0, 429496 * 16, 10000, 10000}, {0, 429497 * 16, 10000, 9999}, {0, 1000, 20000, 10000},
        {2, 0x800000, 10000, 10000},
    };
    for (const RepeatCase& test : Cases) {
        const auto desc = MakeAWgDesc("NF866", {13});
        Timebase setup(*desc);
        setup.SetGenMode(test.mode);
        setup.SetNomSamples(test.samples);
        setup.SetGenModeModif(test.requested);
        setup.Update();
        ASSERT_EQ(setup.GetNomSamples(), test.samples) << test.samples;
        EXPECT_EQ(setup.GetGenModeModif(), test.applied) << test.mode << " " << test.samples;
        int64_t groups = 0;
        int64_t real = 0;
        setup.RealNbrSamples(setup.GetNomSamples(), groups, real);
        if (test.mode == 0) {
            EXPECT_LE(setup.GetGenModeModif() * groups, int64_t{0xFFFFFFFF}) << test.samples;
        }
    }
}

// The requested repeats stay as asked: a shorter waveform gets them back.
TEST(AWgTimebaseSetupStd, RepeatsComeBackWithAShorterWaveform)
{
    const auto desc = MakeAWgDesc("NF866", {13});
    Timebase setup(*desc);
    setup.SetGenMode(0);
    setup.SetNomSamples(0x800000);
    setup.SetGenModeModif(10000);
    setup.Update();
    EXPECT_EQ(setup.GetGenModeModif(), 8191);
    setup.SetNomSamples(0x400000);
    setup.Update();
    EXPECT_EQ(setup.GetGenModeModif(), 10000);
}

TEST(AWgTimebaseSetupStd, UpdateClampsEverySettingAndTheCycleKeepsThreeValues)
{
    const auto desc = MakeAWgDesc("NF866");
    Timebase setup(*desc);
    setup.SetExtCkDelay(0);
    setup.SetExtCkThreshold(5000);
    setup.SetExtCkRefFrequency(1000);
    setup.SetExtCkGenFrequency(0);
    setup.SetGenModeModif(20000);
    setup.SetGenModeFlags(3);
    EXPECT_EQ(setup.SetGenMode(9).GetCode(), MORVANE_WARN_SETUP_ADAPTED);
    EXPECT_EQ(setup.SetSeqState(Timebase::SeqOn).GetCode(), 0);
    setup.SetNomSegments(1000);
    setup.Update();
    EXPECT_EQ(setup.GetExtCkDelay(), 1);
    EXPECT_EQ(setup.GetExtCkThreshold(), 2000.0);
    EXPECT_EQ(setup.GetExtCkRefFreq(), 500.0);
    EXPECT_EQ(setup.GetExtGenFrequency(), 1e-6);
    EXPECT_EQ(setup.GetGenModeModif(), 10000);
    EXPECT_EQ(setup.GetGenModeFlags(), 1);
    EXPECT_EQ(setup.GetGenMode(), 4);
    EXPECT_EQ(setup.GetSeqState(), 1);
    EXPECT_EQ(setup.GetNomSegments(), 200);
    EXPECT_EQ(setup.RealNbrSegments(), 200);
    EXPECT_EQ(setup.GetMaxNbrSamplesPerChannel(), 0x20000);
    EXPECT_EQ(setup.GetMuxFactorPerDAC(), 16);
    EXPECT_EQ(setup.GetNbrDACsPerChannel(), 1);
}

} // namespace
