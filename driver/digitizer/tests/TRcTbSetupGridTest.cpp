#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <unistd.h>

#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "RcSetupTestSupport.h"
#include "TRcTbSetupDiscrete.h"
#include "TRcTbSetupFine.h"
#include "TRcVcoSetting.h"
#include "TestRoundingMode.h"
#include "UTlAttrList.h"

namespace {

using GridRates = std::array<bool, TRcTbSetupDiscrete::NbrSampRates>;

// The rates of a clock sequence between two limits, from the sequence's
// places within each decade of seven rates.
GridRates GridSequence(int32_t sequence, int32_t lowest, int32_t highest)
{
    GridRates rates{};
    for (int32_t rate = lowest; rate <= highest; ++rate) {
        const int32_t place = rate % 7;
        bool offered = false;
        switch (sequence) {
        case 0:
            offered = true;
            break;
        case 2:
            offered = rate == 99 || rate == 101 || rate == 103 || rate == 105 || rate == 107 || rate == 109 ||
                      rate == 111;
            break;
        case 3:
            offered = place == 0 || place == 2 || place == 3 || place == 4 || place == 5;
            break;
        case 5:
            offered = (place == 0 || place == 2 || place == 3 || place == 5) && rate != 108 && rate != 110;
            break;
        default:
            break;
        }
        rates[static_cast<std::size_t>(rate)] = offered;
    }
    return rates;
}

// The rate a requested interval ends on: the nearest of all (the shorter
// interval on a tie), then the nearest offered in steps (the faster on a
// tie); with none offered, the nearest of all.
int32_t GridExpectedRate(double interval, const GridRates& offered)
{
    int32_t nearest = 0;
    for (int32_t rate = 1; rate < TRcTbSetupDiscrete::NbrSampRates; ++rate) {
        if (std::fabs(interval - TRcTbSetupDiscrete::s_sampIntervals[rate]) <=
            std::fabs(interval - TRcTbSetupDiscrete::s_sampIntervals[nearest])) {
            nearest = rate;
        }
    }
    for (int32_t distance = 0; distance < TRcTbSetupDiscrete::NbrSampRates; ++distance) {
        if (nearest + distance < TRcTbSetupDiscrete::NbrSampRates && offered[nearest + distance]) {
            return nearest + distance;
        }
        if (nearest - distance >= 0 && offered[nearest - distance]) {
            return nearest - distance;
        }
    }
    return nearest;
}

struct GridRig
{
    GridRig(const TRcDesc& desc, RcSetups::Grid grid, const UTlSetupBase::Visibility& visibility = RcPublish)
        : setups(list, desc, grid, visibility), client(list)
    {}

    // Asks for an interval and makes the setups coherent.
    void Ask(double interval)
    {
        setups.tb->SetSampInterval(interval);
        setups.Update();
    }

    UTlAttrList list{1};
    RcSetups setups;
    RcClient client;
};

TEST(TRcTbSetupDiscrete, IntervalsOfTheRates)
{
    const std::pair<MvSampRate, double> intervals[] = {{0, 1e6},   {42, 1.0},   {63, 1e-3},   {84, 1e-6},
                                                       {91, 1e-7}, {105, 1e-9}, {124, 2e-12}, {88, 2.5e-7},
                                                       {-1, 0.0},  {125, 0.0}};
    for (const auto& [rate, seconds] : intervals) {
        EXPECT_EQ(seconds, TRcTbSetupDiscrete::ConvertSRateToTime(rate)) << rate;
        if (seconds != 0.0) {
            EXPECT_EQ(rate, TRcTbSetupDiscrete::ConvertTimetoSRate(seconds)) << rate;
        }
    }
    // Half-way between 1e6 s and 8e5 s: the shorter interval.
    EXPECT_EQ(1, TRcTbSetupDiscrete::ConvertTimetoSRate(9e5));
    EXPECT_EQ(124, TRcTbSetupDiscrete::ConvertTimetoSRate(0.0));
    EXPECT_EQ(0, TRcTbSetupDiscrete::ConvertTimetoSRate(1e9));
    EXPECT_EQ(125, TRcTbSetupDiscrete::s_rateForConversions.GetNbrEnum());
}

TEST(TRcTbSetupDiscrete, CoercionAgainstNearestSearch)
{
    struct Case
    {
        uint32_t sequence;
        uint32_t lowest;
        uint32_t highest;
        int32_t offeredLowest;
        int32_t offeredHighest;
    };
    // Limits of 0 stand for 1 kHz to 10 MHz; sequences 1 and 4 offer nothing.
    const Case cases[] = {{3, 63, 91, 63, 91},   {3, 56, 105, 56, 105}, {0, 70, 80, 70, 80},
                          {2, 56, 124, 56, 124}, {5, 90, 115, 90, 115}, {3, 0, 105, 63, 91},
                          {4, 56, 105, 56, 105}};
    std::mt19937 random(11);
    std::uniform_real_distribution<double> exponent(-12.5, 3.5);
    for (const Case& c : cases) {
        auto desc = RcDesc::Digitizer();
        desc->Field("clkSeq", c.sequence).Field("minSRate", c.lowest).Field("maxSRate", c.highest);
        GridRig rig(*desc, RcSetups::DiscreteGrid);
        const GridRates offered = GridSequence(c.sequence, c.offeredLowest, c.offeredHighest);
        for (int32_t trial = 0; trial < 150; ++trial) {
            const double interval = std::pow(10.0, exponent(random));
            const int32_t expected = GridExpectedRate(interval, offered);
            rig.Ask(interval);
            ASSERT_EQ(expected, rig.setups.Discrete().GetSampRate(RcView::Coherent))
                << c.sequence << ' ' << interval;
            EXPECT_EQ(1.0 / TRcTbSetupDiscrete::s_sampIntervals[expected], rig.client.Double("samplingFreq"));
            EXPECT_EQ(TRcTbSetupDiscrete::s_sampIntervals[expected],
                      rig.setups.tb->GetSampInterval(RcView::Coherent));
        }
    }
}

// The discrete grid's sampling frequency reads, and a frequency written by
// name takes its rate, as rounding to nearest gives them, in every rounding
// mode of the calling program: the rate of 8e5 s read
// 1.2499999999999999e-06 rounding downward where 1.2500000000000001e-06 is
// due, and a frequency halfway between two rates, or one unit of the last
// place beside, could take the other rate.
TEST(TRcTbSetupDiscrete, RatesAreTheSameInEveryRoundingMode)
{
    auto desc = RcDesc::Digitizer();
    desc->Field("clkSeq", 0).Field("minSRate", 1).Field("maxSRate", 124);
    GridRig rig(*desc, RcSetups::DiscreteGrid);
    for (int32_t rate = 1; rate < TRcTbSetupDiscrete::NbrSampRates; ++rate) {
        const double interval = TRcTbSetupDiscrete::s_sampIntervals[static_cast<std::size_t>(rate)];
        rig.Ask(interval);
        const double frequency = rig.client.Double("samplingFreq");
        const double slower = 1.0 / TRcTbSetupDiscrete::s_sampIntervals[static_cast<std::size_t>(rate - 1)];
        const double halfway = (slower + frequency) / 2;
        for (const double asked : {std::nextafter(halfway, 0.0), halfway, std::nextafter(halfway, 1e300)}) {
            rig.client.SetDouble("samplingFreq", asked);
            const MvSampRate nearest = rig.setups.Discrete().GetSampRate(RcView::Coherent);
            for (const int mode : TestRoundingMode::Modes) {
                double read = 0.0;
                {
                    const TestRoundingMode rounding(mode);
                    rig.Ask(interval);
                    read = rig.client.Double("samplingFreq");
                    rig.client.SetDouble("samplingFreq", asked);
                }
                const char* const name = TestRoundingMode::Name(mode);
                EXPECT_EQ(frequency, read) << interval << ' ' << name;
                EXPECT_EQ(nearest, rig.setups.Discrete().GetSampRate(RcView::Coherent))
                    << asked << ' ' << name;
            }
        }
    }
}

TEST(TRcTbSetupDiscrete, EdgeRequests)
{
    auto desc = RcDesc::Digitizer();
    desc->Field("minSRate", 63).Field("maxSRate", 91);
    GridRig rig(*desc, RcSetups::DiscreteGrid);
    // 333 ns lies nearer 400 ns (2.5 MHz) than 250 ns.
    rig.Ask(333e-9);
    EXPECT_EQ(2.5e6, rig.client.Double("samplingFreq"));
    // 125 ns (8 MHz) is not offered: 5 MHz and 10 MHz are a step away, the faster wins.
    rig.Ask(125e-9);
    EXPECT_EQ(1e7, rig.client.Double("samplingFreq"));
    rig.Ask(0.0);
    EXPECT_EQ(1e7, rig.client.Double("samplingFreq")) << "the highest offered";
    bool atLimit = false;
    EXPECT_EQ(1e-7, rig.setups.tb->NextSampIval(-1, &atLimit));
    EXPECT_TRUE(atLimit);
    EXPECT_EQ(2e-7, rig.setups.tb->NextSampIval(1, &atLimit));
    EXPECT_FALSE(atLimit);
    EXPECT_EQ(1e-3, rig.setups.tb->NextSampIval(1000000, &atLimit));
    EXPECT_FALSE(atLimit);
    // A client's write by name takes the nearest offered frequency.
    EXPECT_EQ(MORVANE_WARN_SETUP_ADAPTED, rig.client.SetDouble("samplingFreq", 3e6));
    EXPECT_EQ(2.5e6, rig.client.Double("samplingFreq"));
    EXPECT_FALSE(rig.setups.tb->GetIsHighResSampleRate());
    TRcVcoSetting setting{};
    setting.scale.minFreq = 4e4;
    rig.setups.tb->SetPLLFreqAndSparsers(setting);
    EXPECT_TRUE(rig.setups.tb->GetSetupChanged());
    rig.setups.Update();
    EXPECT_EQ(4e4, rig.client.Double("samplingFreq"));
    EXPECT_EQ(MORVANE_ERROR_ATTR_INVALID_VALUE, rig.setups.tb->SetIntCkSampInterval(std::nan("")).GetCode());
}

TEST(TRcTbSetupDiscrete, RatesOfModesAndCombinations)
{
    auto desc = RcDesc::Digitizer();
    desc->Field("chIleave", 2).Field("nbrDigChan", 4);
    desc->Field("2xSR", 109, 0).Field("4xSR", 111, 1).Field("commSR", 110, 2);
    // Codes beyond the 125 rates stand for none.
    desc->Field("1xSR", 200, 0).Field("1xSR", 125, 1).Field("commSR", 255, 0);
    GridRig rig(*desc, RcSetups::DiscreteGrid);
    const double fastest = 1e-12;
    struct Case
    {
        int32_t input;
        double frequency;
    };
    // One converter per channel: 1 GHz and the common 5 GHz; two: 4 GHz
    // too; four: 8 GHz.
    const Case cases[] = {{0xF, 5e9}, {0x3, 5e9}, {0x1, 8e9}};
    for (const Case& c : cases) {
        rig.client.SetLong("input", c.input);
        rig.Ask(fastest);
        EXPECT_DOUBLE_EQ(c.frequency, rig.client.Double("samplingFreq")) << c.input;
    }
    rig.client.SetLong("input", 0x3);
    rig.Ask(1.0 / 4e9);
    EXPECT_DOUBLE_EQ(4e9, rig.client.Double("samplingFreq"));
    rig.client.SetLong("input", 0xF);
    rig.Ask(1.0 / 4e9);
    EXPECT_DOUBLE_EQ(5e9, rig.client.Double("samplingFreq"));
    // Under "SAR" the same rates hold.
    rig.setups.acq.SetAcqModeFlags(TRcDescBoardA::FlagSAR);
    rig.Ask(1.0 / 4e9);
    ASSERT_EQ(TRcDescBoardA::FlagSAR, rig.setups.acq.GetAcqModeFlags(RcView::Coherent));
    EXPECT_DOUBLE_EQ(5e9, rig.client.Double("samplingFreq"));
}

TEST(TRcTbSetupDiscrete, CalibrationAndFirmwareRates)
{
    auto desc = RcDesc::Digitizer();
    desc->Field("minSRate", 63).Field("maxSRate", 91).Field("dmxType", 1).Field("calToUse", 8);
    UTlAttrList list(1);
    RcSetups user(list, *desc, RcSetups::DiscreteGrid);
    RcSetups calibration(list, *desc, RcSetups::DiscreteGrid, RcCalibration);
    for (RcSetups* setups : {&user, &calibration}) {
        setups->tb->SetSampInterval(1e-9);
        setups->Update();
    }
    EXPECT_EQ(91, user.Discrete().GetSampRate(RcView::Coherent));
    EXPECT_EQ(105, calibration.Discrete().GetSampRate(RcView::Coherent)) << "1 GHz for the calibrations";
    // The DDR2 firmware samples at 500 MHz or 1 GHz only.
    auto ddr2 = RcDesc::Digitizer();
    ddr2->Field("mode", 1, 8).Field("fpgaLnk", 3);
    GridRig rig(*ddr2, RcSetups::DiscreteGrid);
    rig.setups.acq.SetAcqMode(TRcDescBoardA::AcqFpgaDDr2);
    rig.Ask(1e-6);
    ASSERT_EQ(TRcDescBoardA::AcqFpgaDDr2, rig.setups.acq.GetAcqMode(RcView::Coherent));
    EXPECT_EQ(103, rig.setups.Discrete().GetSampRate(RcView::Coherent));
    rig.Ask(1e-9);
    EXPECT_EQ(105, rig.setups.Discrete().GetSampRate(RcView::Coherent));
}

// Codes beyond the 125 rates would land on the tables of the other combine
// factors: a 1x rate of 240 on rate 115 of the table of two converters.
TEST(TRcTbSetupDiscrete, CodesBeyondTheRatesStandForNone)
{
    auto desc = RcDesc::Digitizer();
    desc->Field("minSRate", 63).Field("maxSRate", 91).Field("chIleave", 1).Field("nbrDigChan", 2);
    desc->Field("1xSR", 240, 0).Field("2xSR", 250, 0).Field("4xSR", 255, 0).Field("commSR", 245, 1);
    GridRig rig(*desc, RcSetups::DiscreteGrid);
    for (const int32_t input : {0x3, 0x1}) {
        rig.client.SetLong("input", input);
        for (const MvSampRate rate : {0, 5, 115, 120}) {
            rig.Ask(TRcTbSetupDiscrete::s_sampIntervals[static_cast<std::size_t>(rate)]);
            EXPECT_EQ(rate < 63 ? 63 : 91, rig.setups.Discrete().GetSampRate(RcView::Coherent))
                << input << ' ' << rate;
        }
    }
}

// A thread that configures or calibrates converts rates while the program
// ends: exit runs the destructors of statics under it, and each of its
// conversions still reads the interval of the rate.
TEST(TRcTbSetupDiscrete, RatesConvertWhileTheProgramEnds)
{
    static std::atomic<bool> converting{false};
    const auto scenario = [] {
        alarm(60);
        std::thread([] {
            for (;;) {
                for (MvSampRate rate = 0; rate < TRcTbSetupDiscrete::NbrSampRates; ++rate) {
                    if (TRcTbSetupDiscrete::ConvertSRateToTime(rate) !=
                        TRcTbSetupDiscrete::s_sampIntervals[static_cast<std::size_t>(rate)]) {
                        std::_Exit(2);
                    }
                }
                converting = true;
            }
        }).detach();
        while (!converting) {
            std::this_thread::yield();
        }
        std::exit(0);
    };
    EXPECT_EXIT(scenario(), testing::ExitedWithCode(0), "");
}

// Test scales: a frequency grid whose synthesizer runs at the top of each
// scale, so that the sampling frequency is the synthesizer's.
TRcFreqScale GridScale(double lowest, double highest, double step)
{
    return TRcFreqScale{lowest, highest, highest, step, 1, 0, 0, 0, 0, 1, 0, 0};
}

// The scales the board family would give, while a test lives.
class GridScales
{
public:
    explicit GridScales(std::array<std::vector<TRcFreqScale>, 3> scales)
    {
        s_scales = std::move(scales);
        m_previous = TRcDesc::SetFreqScalesHook(&Scales);
    }
    ~GridScales() { TRcDesc::SetFreqScalesHook(m_previous); }
    GridScales(const GridScales&) = delete;
    GridScales& operator=(const GridScales&) = delete;

private:
    static const TRcFreqScale* Scales(const TRcDesc&, const MvCombineFactor& factor, int32_t* count)
    {
        const std::vector<TRcFreqScale>& scales = s_scales[static_cast<std::size_t>(factor)];
        *count = static_cast<int32_t>(scales.size());
        return scales.data();
    }

    static inline std::array<std::vector<TRcFreqScale>, 3> s_scales;
    TRcDesc::FreqScalesHook m_previous;
};

// A synthesized timebase from 1 kHz to 10 kHz (a board of the family whose
// scales come from its board configuration).
std::unique_ptr<RcDesc> GridFineBoard(uint32_t stepsReduction = 0)
{
    auto desc = RcDesc::Digitizer();
    desc->BuildNewDigitizer(2, 1);
    desc->Field("chIleave", 1).Field("nbrDigChan", 2).Field("trcVersn", 8).Field("stepRed", stepsReduction);
    desc->Field("minFrqm", 1).Field("minFrqe", 3).Field("maxFrqm", 10).Field("maxFrqe", 3);
    return desc;
}

std::vector<double> GridPoints(const std::vector<std::pair<std::pair<double, double>, double>>& scales)
{
    std::vector<double> points;
    for (const auto& [span, step] : scales) {
        const auto steps = static_cast<int32_t>(std::floor((span.second - span.first) / step + 0.5));
        for (int32_t fromTop = 0; fromTop <= steps; ++fromTop) {
            points.push_back(span.second - fromTop * step);
        }
    }
    return points;
}

TEST(TRcTbSetupFine, CoercionAgainstNearestSearch)
{
    struct Case
    {
        double lastTop;
        std::vector<std::pair<std::pair<double, double>, double>> grid;
    };
    // The first record lies below the board's range and is left out; a last
    // scale ending 4 % below the top is extended to it, 15 % below is not.
    const Case cases[] = {
        {9600, {{{1000, 2000}, 10}, {{2000, 5000}, 20}, {{5000, 10000}, 50}}},
        {8500, {{{1000, 2000}, 10}, {{2000, 5000}, 20}, {{5000, 8500}, 50}}},
    };
    std::mt19937 random(5);
    std::uniform_real_distribution<double> exponent(2.5, 4.5);
    for (const Case& c : cases) {
        const GridScales scales({{{GridScale(500, 1000, 10), GridScale(1000, 2000, 10),
                                   GridScale(2000, 5000, 20), GridScale(5000, c.lastTop, 50)},
                                  {GridScale(2000, 4000, 20), GridScale(4000, 20000, 100)},
                                  {}}});
        const auto desc = GridFineBoard();
        GridRig rig(*desc, RcSetups::FineGrid);
        const std::vector<double> points = GridPoints(c.grid);
        for (int32_t trial = 0; trial < 200; ++trial) {
            const double frequency = std::pow(10.0, exponent(random));
            double expected = points.front();
            for (const double point : points) {
                if (std::fabs(point - frequency) < std::fabs(expected - frequency)) {
                    expected = point;
                }
            }
            rig.Ask(1.0 / frequency);
            EXPECT_NEAR(expected, rig.client.Double("samplingFreq"), expected * 1e-12) << frequency;
            // The interval in force is the synthesizer setting's.
            EXPECT_NEAR(1.0 / expected, rig.setups.tb->GetSampInterval(RcView::Coherent), 1e-12 / expected)
                << frequency;
        }
        // Two converters on the channel: the scales of that combination.
        rig.client.SetLong("input", 0x1);
        rig.Ask(1.0 / 3013.0);
        EXPECT_NEAR(3020.0, rig.client.Double("samplingFreq"), 1e-9);
        rig.Ask(1e-5);
        EXPECT_NEAR(4000.0, rig.client.Double("samplingFreq"), 1e-9) << "the usable scale's top";
    }
}

TEST(TRcTbSetupFine, GridEndsAndSynthesizerSetting)
{
    const GridScales scales(
        {{{GridScale(1000, 2000, 10), GridScale(2000, 5000, 20), GridScale(5000, 9600, 50)}, {}, {}}});
    const auto desc = GridFineBoard();
    GridRig rig(*desc, RcSetups::FineGrid);
    TRcTbSetupFine& fine = rig.setups.Fine();
    EXPECT_EQ(1, rig.client.Long("IS_HIGH_RES_SR"));
    rig.Ask(1.0);
    EXPECT_EQ(1000.0, rig.client.Double("samplingFreq"));
    bool atLimit = false;
    EXPECT_EQ(1e-3, fine.NextSampIval(1, &atLimit));
    EXPECT_TRUE(atLimit);
    EXPECT_NEAR(1.0 / 1010.0, fine.NextSampIval(-1, &atLimit), 1e-15);
    EXPECT_FALSE(atLimit);
    rig.Ask(0.0);
    EXPECT_EQ(10000.0, rig.client.Double("samplingFreq")) << "the extended top";
    TRcVcoSetting setting = fine.GetVCOSettings();
    EXPECT_EQ(9600.0, setting.scale.maxFreq);
    EXPECT_EQ(-8, setting.vcoSteps) << "eight steps above the record's top";
    EXPECT_EQ(50.0, setting.vcoStep);
    EXPECT_EQ(10000.0, fine.GetIntCkADCSampleRate());
    rig.Ask(1.0 / 2500.0);
    fine.GetPLLFreqAndSparsers(setting);
    EXPECT_EQ(5000.0, setting.scale.maxFreq);
    EXPECT_EQ(125, setting.vcoSteps);
    // A setting given from outside stays while the configuration asks for it.
    setting.vcoSteps = 25;
    setting.scale.adcClockMode = 0;
    rig.setups.conf.AddCalFlag(MvCalUseOwnVCOSettings);
    fine.SetPLLFreqAndSparsers(setting);
    rig.Ask(1.0 / 2500.0);
    EXPECT_DOUBLE_EQ(1.0 / 9000.0, fine.GetSampInterval(RcView::Coherent)) << "4500 Hz doubled";
    EXPECT_EQ(9000.0, fine.GetIntCkADCSampleRate());
    rig.setups.conf.RemoveCalFlag(MvCalUseOwnVCOSettings);
    rig.Ask(1.0 / 2500.0);
    EXPECT_DOUBLE_EQ(1.0 / 2500.0, fine.GetSampInterval(RcView::Coherent));
    EXPECT_EQ(MORVANE_ERROR_ATTR_INVALID_VALUE, fine.SetIntCkSampInterval(std::nan("")).GetCode());
}

TEST(TRcTbSetupFine, TwentyEightScalesAtMost)
{
    std::vector<TRcFreqScale> thirty;
    for (int32_t index = 0; index < 30; ++index) {
        thirty.push_back(GridScale(1000.0 + 100.0 * index, 1100.0 + 100.0 * index, 10));
    }
    const GridScales scales(std::array<std::vector<TRcFreqScale>, 3>{thirty, {}, {}});
    const auto desc = GridFineBoard();
    GridRig rig(*desc, RcSetups::FineGrid);
    rig.Ask(1e-5);
    EXPECT_EQ(3800.0, rig.client.Double("samplingFreq"));
    rig.Ask(1.0 / 3955.0);
    EXPECT_EQ(3800.0, rig.client.Double("samplingFreq"));
}

TEST(TRcTbSetupFine, CoarseStepsAndMissingScales)
{
    const GridScales scales({{{GridScale(1000, 2000, 1), GridScale(2000, 5000, 2)}, {}, {}}});
    // A steps reduction of 1 multiplies every step by 100.
    const auto desc = GridFineBoard(1);
    GridRig rig(*desc, RcSetups::FineGrid);
    EXPECT_EQ(0, rig.client.Long("IS_HIGH_RES_SR"));
    rig.Ask(1.0 / 1140.0);
    EXPECT_EQ(1100.0, rig.client.Double("samplingFreq"));
    rig.Ask(1.0 / 4750.0);
    EXPECT_EQ(4800.0, rig.client.Double("samplingFreq"));
    // Without a usable scale the frequency stays at 200 MHz.
    rig.client.SetLong("input", 0x1);
    rig.Ask(1e-6);
    EXPECT_EQ(TRcTbSetupFine::DefaultSamplingFreq, rig.client.Double("samplingFreq"));
    EXPECT_EQ(5e-9, rig.setups.tb->GetSampInterval(RcView::Coherent));
    EXPECT_EQ(0.0, rig.setups.Fine().GetVCOSettings().scale.maxFreq) << "no record read";
}

// The board's clock limits (1 kHz and 10 kHz) are whole frequencies in any
// rounding mode of the calling program: the scales that start and end on
// them stay, and the slowest and fastest requests reach them.
TEST(TRcTbSetupFine, TheScalesOnTheClockLimitsStayInEveryRoundingMode)
{
    const GridScales scales(
        {{{GridScale(1000, 2000, 10), GridScale(2000, 5000, 20), GridScale(5000, 10000, 50)}, {}, {}}});
    for (const int mode : TestRoundingMode::Modes) {
        const TestRoundingMode rounding(mode);
        const auto desc = GridFineBoard();
        GridRig rig(*desc, RcSetups::FineGrid);
        rig.Ask(1.0);
        EXPECT_EQ(1000.0, rig.client.Double("samplingFreq")) << TestRoundingMode::Name(mode);
        rig.Ask(1.0 / 1012.0);
        EXPECT_NEAR(1010.0, rig.client.Double("samplingFreq"), 1e-9) << TestRoundingMode::Name(mode);
        rig.Ask(0.0);
        EXPECT_EQ(10000.0, rig.client.Double("samplingFreq")) << TestRoundingMode::Name(mode);
        EXPECT_EQ(10000.0, rig.setups.Fine().GetVCOSettings().scale.maxFreq) << TestRoundingMode::Name(mode);
    }
}

// The intervals of the fine grid, and the grid point a request takes, are
// those of rounding to nearest in every rounding mode of the calling program,
// on scales whose synthesizer is divided by its sparsers and without a usable
// scale: 1 / 200 MHz is 5.0000000000000001e-09 to nearest but
// 4.9999999999999993e-09 rounding downward, which made the best interval for
// 3.75e-8 s, 7.5 of them to nearest, 8 samples instead of 7; and the interval
// of 7525 Hz, halfway between 7500 and 7550 Hz, took 7500 Hz rounding
// downward, where its frequency to nearest takes 7550 Hz.
TEST(TRcTbSetupFine, IntervalsAreTheSameInEveryRoundingMode)
{
    // 200 MHz divided by ten to the fourth, then by 5 and 2, by 4 or by 2,
    // gives the tops of 2 kHz, 5 kHz and 10 kHz.
    const GridScales scales({{{TRcFreqScale{1000, 2000, 2e8, 10, 1, 0, 1, 1, 4, 1, 0, 0},
                               TRcFreqScale{2000, 5000, 2e8, 20, 1, 0, 2, 0, 4, 1, 0, 0},
                               TRcFreqScale{5000, 10000, 2e8, 50, 1, 0, 1, 0, 4, 1, 0, 0}},
                              {},
                              {}}});
    const auto desc = GridFineBoard();
    GridRig rig(*desc, RcSetups::FineGrid);
    rig.Ask(1.0 / 7525.0);
    ASSERT_EQ(7550.0, rig.client.Double("samplingFreq"));
    struct Case
    {
        int32_t input;
        std::vector<double> frequencies;
    };
    // Two converters on the channel have no usable scale: 200 MHz.
    const Case cases[] = {{0x3, {1000, 1010, 1015, 1250, 1990, 2000, 2010, 3333, 4980, 5000, 7525, 10000}},
                          {0x1, {2e8}}};
    for (const Case& c : cases) {
        rig.client.SetLong("input", c.input);
        for (const double frequency : c.frequencies) {
            for (const double interval : {std::nextafter(1.0 / frequency, 0.0), 1.0 / frequency,
                                          std::nextafter(1.0 / frequency, 1.0)}) {
                struct Reading
                {
                    double frequency;
                    double coherent;
                    double requested;
                    double longer;
                    double shorter;
                    double best;
                    uint64_t nominal;
                };
                const double window = 7.5 * interval;
                const auto read = [&rig, interval, window] {
                    Reading reading{};
                    rig.Ask(interval);
                    reading.frequency = rig.client.Double("samplingFreq");
                    reading.coherent = rig.setups.tb->GetSampInterval(RcView::Coherent);
                    reading.requested = rig.setups.tb->GetSampInterval(RcView::Requested);
                    reading.longer = rig.setups.tb->NextSampIval(1, nullptr);
                    reading.shorter = rig.setups.tb->NextSampIval(-1, nullptr);
                    TRcTbSetup::BestSampInterval(*rig.setups.tb, 8, window, &reading.best, &reading.nominal);
                    return reading;
                };
                const Reading nearest = read();
                for (const int mode : TestRoundingMode::Modes) {
                    Reading reading{};
                    {
                        const TestRoundingMode rounding(mode);
                        reading = read();
                    }
                    const char* const name = TestRoundingMode::Name(mode);
                    EXPECT_EQ(nearest.frequency, reading.frequency) << interval << ' ' << name;
                    EXPECT_EQ(nearest.coherent, reading.coherent) << interval << ' ' << name;
                    EXPECT_EQ(nearest.requested, reading.requested) << interval << ' ' << name;
                    EXPECT_EQ(nearest.longer, reading.longer) << interval << ' ' << name;
                    EXPECT_EQ(nearest.shorter, reading.shorter) << interval << ' ' << name;
                    EXPECT_EQ(nearest.best, reading.best) << interval << ' ' << name;
                    EXPECT_EQ(nearest.nominal, reading.nominal) << interval << ' ' << name;
                }
            }
        }
    }
    rig.Ask(1.0 / 2e8);
    for (const int mode : TestRoundingMode::Modes) {
        double best = 0.0;
        uint64_t nominal = 0;
        {
            const TestRoundingMode rounding(mode);
            TRcTbSetup::BestSampInterval(*rig.setups.tb, 8, 3.75e-8, &best, &nominal);
        }
        EXPECT_EQ(5e-9, best) << TestRoundingMode::Name(mode);
        EXPECT_EQ(7u, nominal) << TestRoundingMode::Name(mode);
    }
}

} // namespace
