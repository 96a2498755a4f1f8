#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "DDrModelList.h"
#include "DDrStatus.h"
#include "TRcBoardConfKX396.h"
#include "TRcBoardConfKX826.h"
#include "TRcCalResyncMap.h"
#include "UTlTimer.h"
#include "TRcCalibratorTDC.h"
#include "TRcChanDesc.h"
#include "TRcDescKX823.h"
#include "TRcTbSetupDiscrete.h"
#include "TestRcSetups.h"
#include "UTlAttrList.h"

namespace {

constexpr UTlVar::Status Current = UTlVar::Status::Coherent;
// TDC constant set 0 delays the trigger by 8 ns before any calibration.
constexpr double UncalibratedTdcDelay = -8e-9;

double Interval(MvSampRate rate)
{
    return TRcTbSetupDiscrete::ConvertSRateToTime(rate);
}

// The descriptor's adjustment of a master rate, seconds.
double Adjustment(const TRcDesc& desc, MvSampRate rate)
{
    for (int32_t index = 0; index < desc.GetMasterAdcRatesNbr(); ++index) {
        if (desc.GetMasterAdcRate(index) == rate) {
            return desc.GetMasterAdcRateTrigDelayAdjustment(index) * 1e-11;
        }
    }
    return 0.0;
}

// A discrete-timebase board of a model with its setups and its board
// configuration, uncalibrated.
template <typename Conf> class DiscreteRig
{
public:
    explicit DiscreteRig(const char* model)
    {
        const DDrModel row = DDrModelList::GetModelFromName(model);
        desc = std::make_unique<TRcDescKX823>(row.iface, row.devType);
        desc->BuildConfiguration("CH", 1, 0, row, nullptr, nullptr);
        resync = std::make_unique<TRcCalResyncMap>(list, TRcCal::IdFEN863_BaseBoard_CalResync, timer, 3,
                                                   *desc, tdc, false);
    }

    Conf& Make()
    {
        setup = std::make_unique<TestRcInstrSetup>(list, *desc);
        conf = std::make_unique<Conf>(*desc, *resync, tdc, list);
        return *conf;
    }

    void Prepare()
    {
        ASSERT_EQ(0, setup->Update().GetSeverity());
        ASSERT_EQ(0,
                  conf->PrepareBoardConf(setup->luv, *setup->tb, setup->trigger, setup->acq).GetSeverity());
    }

    void Internal(double interval)
    {
        setup->tb->SetClockState(MvCkInternal, false);
        setup->tb->SetSampInterval(interval);
    }

    void Set(const char* name, int32_t value) { list.SetAttrLong(0, name, value, false); }
    void Set(const char* name, double value) { list.SetAttrDouble(0, name, value, false); }

    UTlAttrList list{1};
    std::unique_ptr<TRcDescKX823> desc;
    TRcCalibratorTDC tdc{0};
    UTlTimer timer{"resync"};
    std::unique_ptr<TRcCalResyncMap> resync;
    std::unique_ptr<TestRcInstrSetup> setup;
    std::unique_ptr<Conf> conf;
};

using Kx826Rig = DiscreteRig<TRcBoardConfKX826>;
using Kx396Rig = DiscreteRig<TRcBoardConfKX396>;

TEST(TRcBoardConfKX826, BeforeAPreparationTheDelayCaseAndInterleaveAreUnset)
{
    Kx826Rig rig("KX823");
    const TRcBoardConfKX826& conf = rig.Make();
    EXPECT_EQ(-100, conf.GetDelayCase());
    EXPECT_EQ(-1, conf.GetInterleaveFactor());
    EXPECT_EQ(0.0, conf.GetADCSampleRate());
    EXPECT_EQ(0.0, conf.GetDeltaDelaySoftware());
    EXPECT_FALSE(conf.GetIsValid());
    EXPECT_EQ(7, conf.GetSparserCountMaskTDC());
    EXPECT_EQ(1e-7, conf.GetHoldOffByTimeResolution(rig.setup->luv, *rig.setup->tb, rig.setup->acq));
}

TEST(TRcBoardConfKX826, AttributesEnterTheListAndLeaveWithTheConfiguration)
{
    Kx826Rig rig("KX823");
    rig.Make();
    UTlAttrList::iterator entry;
    EXPECT_TRUE(rig.list.Find("adcSampRate", 0, entry));
    EXPECT_TRUE(rig.list.Find("m_deltaDelay", 0, entry));
    rig.conf.reset();
    EXPECT_FALSE(rig.list.Find("adcSampRate", 0, entry));
    EXPECT_FALSE(rig.list.Find("m_deltaDelay", 0, entry));
}

TEST(TRcBoardConfKX826, OneGigaSampleRunsTheConvertersOnTheUndividedGigahertzOscillator)
{
    Kx826Rig rig("KX823");
    TRcBoardConfKX826& conf = rig.Make();
    rig.Internal(1e-9);
    rig.Prepare();
    ASSERT_EQ(105, TRcTbSetupDiscrete::ConvertTimetoSRate(rig.setup->tb->GetSampInterval(Current)));
    EXPECT_EQ(1, conf.GetVcoFrequency());
    EXPECT_EQ(0, conf.GetVco_div4());
    EXPECT_EQ(105, conf.GetSelectedAdcRate());
    EXPECT_EQ(1.0 / Interval(105), conf.GetADCSampleRate());
    EXPECT_EQ(conf.GetADCSampleRate(), conf.GetTORSampleRate());
    EXPECT_EQ(1.6e-8, conf.GetTStampPeriod());
    EXPECT_EQ(4, conf.GetTorInputMode());
    EXPECT_EQ(1, conf.GetTorTDCSynchro());
    EXPECT_TRUE(conf.GetUseTDC());
    EXPECT_TRUE(conf.GetIsValid());
    EXPECT_EQ(0.0 + (0.0 + (UncalibratedTdcDelay + (Adjustment(*rig.desc, 105) + 0.0))),
              conf.GetDeltaDelaySoftware());
}

TEST(TRcBoardConfKX826, ARateBelowTheTablesTakesTheRowADecadeUpWithOneMoreDecimalStage)
{
    Kx826Rig rig("KX823");
    TRcBoardConfKX826& conf = rig.Make();
    rig.Internal(2.5e-7);
    rig.Prepare();
    ASSERT_EQ(88, TRcTbSetupDiscrete::ConvertTimetoSRate(rig.setup->tb->GetSampInterval(Current)));
    // Row 95: the 800 MHz family divided, five sparser 1, input mode 5.
    EXPECT_EQ(0, conf.GetVcoFrequency());
    EXPECT_EQ(1, conf.GetVco_div4());
    EXPECT_EQ(1, conf.GetTorSparserDec());
    EXPECT_EQ(1, conf.GetTorSparserFive());
    EXPECT_EQ(0, conf.GetTorSparserBin());
    EXPECT_EQ(5, conf.GetTorInputMode());
    EXPECT_EQ(102, conf.GetSelectedAdcRate());
    EXPECT_EQ(1.0 / Interval(102), conf.GetADCSampleRate());
    EXPECT_EQ(2e-8, conf.GetTStampPeriod());
    EXPECT_EQ(0.0 + (0.0 + (UncalibratedTdcDelay + (Adjustment(*rig.desc, 102) + 0.0))),
              conf.GetDeltaDelaySoftware());
}

TEST(TRcBoardConfKX826, TheDelayPlacesTheTriggerAndAStartOnTriggerKeepsTheSamplesBefore)
{
    Kx826Rig rig("KX823");
    TRcBoardConfKX826& conf = rig.Make();
    rig.Internal(1e-8);
    rig.Set("samples", 1000);
    rig.setup->tb->SetDelay(-2e-7);
    rig.Prepare();
    const int64_t samples = rig.setup->tb->GetMemSamples(Current);
    const int32_t group = rig.setup->tb->GetAcqGroup(Current);
    const double interval = rig.setup->tb->GetSampInterval(Current);
    // The sizing of the sync-bus-1 memory controller, by hand.
    const auto f = static_cast<int64_t>(3e-7 / interval);
    const int64_t g = f + 2;
    const int64_t h = (samples + group - 1 + g) / group;
    const int64_t depth = h + 6;
    const int64_t stop = (group - 1 + f) / group + 4;
    const auto e = static_cast<int64_t>(std::trunc(rig.setup->tb->GetDelay(Current) / interval));
    const int64_t p = e < 0 ? e / group : (e + group - 1) / group;
    EXPECT_EQ(static_cast<uint64_t>(depth), conf.GetTorSegmentDepthPerTOR());
    EXPECT_EQ(static_cast<uint64_t>(p - stop + depth), conf.GetTorPostTrigPerTOR());
    EXPECT_EQ(static_cast<uint64_t>(std::max<int64_t>(stop - p, 4)), conf.GetTorPreTrigPerTOR());

    rig.setup->acq.SetAcqModeFlags(TRcDescBoardA::FlagStartOnTrig);
    rig.Prepare();
    if (rig.setup->acq.GetStartOnTrig(Current)) {
        // The record the memory holds with start on trigger.
        const int64_t onTrigger = rig.setup->tb->GetMemSamples(Current);
        ASSERT_GT(onTrigger, 0);
        const int64_t pre = (onTrigger + group - 1) / group;
        EXPECT_EQ(static_cast<uint64_t>(pre), conf.GetTorPreTrigPerTOR());
        EXPECT_EQ(3u, conf.GetTorPostTrigPerTOR());
        EXPECT_EQ(static_cast<uint64_t>(pre + rig.setup->luv.GetTotNbrTORsPerSignal() * 320 / group),
                  conf.GetTorSegmentDepthPerTOR());
    }
}

TEST(TRcBoardConfKX826, ACalibrationConfigurationSparsesOnlyByItsRule)
{
    Kx826Rig rig("KX823");
    TRcBoardConfKX826& conf = rig.Make();
    rig.Internal(2.5e-7);
    conf.SetIsCalibrationConfig(true, TRcBoardConfA::InterleaveOneAdc);
    rig.Prepare();
    EXPECT_EQ(0, conf.GetTorSparserBin());
    EXPECT_EQ(0, conf.GetTorSparserDec());
    EXPECT_EQ(0, conf.GetTorSparserFive());
}

TEST(TRcBoardConfKX826, CalibratingTheTdcImposesTheSynchroOfTheCalibrationControls)
{
    Kx826Rig rig("KX823");
    TRcBoardConfKX826& conf = rig.Make();
    rig.Internal(1e-9);
    rig.Prepare();
    EXPECT_EQ(1, conf.GetTorTDCSynchro());
    conf.AddCalFlag(MvCalSync9);
    EXPECT_EQ(1, conf.GetTorTDCSynchro());
    conf.AddCalFlag(MvCalCalibrateTDC);
    EXPECT_EQ(3, conf.GetTorTDCSynchro());
    conf.RemoveCalFlag(MvCalSync9);
    EXPECT_EQ(0, conf.GetTorTDCSynchro());
}

TEST(TRcBoardConfKX826, TheAdjustmentIsTheSelectedRatesByItsPlaceInTheMasterList)
{
    struct Case
    {
        const char* what;
        std::vector<MvSampRate> rates;
        double interval;
        // Units of 10 ps.
        int32_t adjustment;
    };
    // Stored adjustments -100, -200, -300, -400; the default list 105, 103,
    // 102 has -750, -1800 and -2300.
    const Case cases[] = {
        {"first", {105, 103, 102}, 1e-9, -100},
        {"third", {104, 103, 105}, 1e-9, -300},
        {"past the four adjustments", {101, 100, 99, 98, 105}, 1e-9, -400},
        {"not in a stored list", {104, 103}, 1e-9, 0},
        {"default list", {}, 2e-9, -1800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Kx826Rig rig("KX823");
        for (int32_t index = 0; index < 4; ++index) {
            rig.desc->SetNamed("trDelAdj", -100 * (index + 1), index);
        }
        rig.desc->SetNamed("nbrAdcSR", static_cast<int32_t>(c.rates.size()));
        for (std::size_t index = 0; index < c.rates.size(); ++index) {
            rig.desc->SetNamed("adcSR", c.rates[index], static_cast<int32_t>(index));
        }
        TRcBoardConfKX826& conf = rig.Make();
        rig.Internal(c.interval);
        rig.Prepare();
        EXPECT_EQ(0.0 + (0.0 + (UncalibratedTdcDelay + (c.adjustment * 1e-11 + 0.0))),
                  conf.GetDeltaDelaySoftware())
            << conf.GetSelectedAdcRate();
    }
}

TEST(TRcBoardConfKX826, AnExternalClockTakesTheAdjustmentOnTheLineThroughTheFirstTwoMasterRates)
{
    for (const bool sameRates : {false, true}) {
        SCOPED_TRACE(sameRates ? "equal first rates" : "two rates");
        Kx826Rig rig("KX823");
        rig.desc->SetNamed("nbrAdcSR", 2);
        rig.desc->SetNamed("adcSR", 105, 0);
        rig.desc->SetNamed("adcSR", sameRates ? 105 : 103, 1);
        rig.desc->SetNamed("trDelAdj", -1610, 0);
        rig.desc->SetNamed("trDelAdj", -2660, 1);
        TRcBoardConfKX826& conf = rig.Make();
        rig.setup->tb->SetClockState(MvCkExtContinuous, false);
        rig.setup->tb->SetExtCkFrequencies(5e8, 5e8);
        rig.Prepare();
        ASSERT_EQ(MvCkExtContinuous, rig.setup->tb->GetClockState(Current));
        const double f = rig.setup->tb->GetExtInputFreq(Current);
        ASSERT_GT(f, 0.0);
        const double a0 = -1610 * 1e-11;
        const double a1 = -2660 * 1e-11;
        const double t0 = Interval(105);
        const double t1 = Interval(sameRates ? 105 : 103);
        const double m = conf.GetVco_div4() == 1 ? 4.0 : 2.0;
        const double adjustment =
            sameRates ? a0 : (t1 * a0 - a1 * t0) / (t1 - t0) + m * (a1 - a0) / (t1 - t0) / f;
        EXPECT_TRUE(std::isfinite(conf.GetDeltaDelaySoftware()));
        EXPECT_EQ(0.0 + (0.0 + (UncalibratedTdcDelay + (adjustment + 0.0))), conf.GetDeltaDelaySoftware());
        EXPECT_EQ(3, conf.GetVcoFrequency());
        EXPECT_EQ(32.0 / f, conf.GetTStampPeriod());
        EXPECT_EQ(f * (conf.GetVco_div4() != 0 ? 0.25 : 0.5), conf.GetADCSampleRate());
    }
}

TEST(TRcBoardConfKX826, GetDelayCaseWithFourControllersAtOneGigaSample)
{
    Kx826Rig rig("KX823");
    TRcBoardConfKX826& conf = rig.Make();
    rig.setup->luv.SetChannelCombination(4, 1);
    rig.Internal(1e-9);
    rig.Prepare();
    ASSERT_EQ(4, rig.setup->luv.GetTotNbrTORsPerSignal()) << "the combination of four converters was refused";
    MvDelayCase delayCase = -1;
    int32_t nbrTor = 0;
    std::array<int32_t, TRcBoardConfRules::MaxPositions> positions{};
    conf.GetDelayCase(rig.setup->luv, *rig.setup->tb, &delayCase, &nbrTor, positions);
    EXPECT_EQ(3, delayCase);
    EXPECT_EQ(2, nbrTor);
    EXPECT_EQ((std::array<int32_t, 8>{0, -1, 1, -1, -1, -1, -1, -1}), positions);
}

TEST(TRcBoardConfKX396, OnTheDividedEightHundredMegahertzFamilyTheConvertersRunAt400MHz)
{
    Kx396Rig rig("KX396");
    TRcBoardConfKX396& conf = rig.Make();
    rig.Internal(5e-9);
    rig.Prepare();
    ASSERT_EQ(100, TRcTbSetupDiscrete::ConvertTimetoSRate(rig.setup->tb->GetSampInterval(Current)));
    ASSERT_EQ(0, conf.GetVcoFrequency());
    ASSERT_EQ(1, conf.GetVco_div4());
    EXPECT_EQ(4e8, conf.GetADCSampleRate());
    EXPECT_EQ(2e-8, conf.GetTStampPeriod());
    EXPECT_TRUE(conf.GetDoNotSwapInputB());
    const int32_t input = conf.GetTorInputMode();
    const double torRate = input == 5 || input == 6 || input == 7 ? 2e8 : 4e8;
    EXPECT_EQ(torRate, conf.GetTORSampleRate());
    // Converter stages by input mode, controller stages by synchro, half as
    // many more on the divided oscillator.
    const double adcSide = input == 5 ? 4.0 : input == 6 || input == 7 ? 6.0 : 7.0;
    const double torSide = 2.0 * (input == 6 || input == 7 ? 1.0 : 1.5);
    EXPECT_EQ(
        (rig.desc->GetMasterAdcRateTrigDelayAdjustment(0) * 1e-11 - (adcSide / 4e8 + torSide / torRate)) +
            0.0 + UncalibratedTdcDelay + 0.0 + 0.0,
        conf.GetDeltaDelaySoftware());
}

} // namespace

// A delay typed as a whole number of samples places the trigger by that
// number, even where the delay over the interval divides to one ulp below
// it (490 ns / 10 ns = 48.99999999999999): the same groups as for half a
// sample more, which no rounding moves off the number.
TEST(TRcBoardConfKX826, ADelayOfWholeSamplesCountsEverySample)
{
    struct Case
    {
        double delay;
        int64_t samples;
    };
    const Case cases[] = {{4.9e-7, 49}, {7.69e-6, 769}, {3.3e-7, 33}, {5e-7, 50}};
    const auto postTrigger = [](double delay) {
        Kx826Rig rig("KX823");
        TRcBoardConfKX826& conf = rig.Make();
        rig.Internal(1e-8);
        rig.Set("samples", 1000);
        rig.setup->tb->SetDelay(delay);
        rig.Prepare();
        EXPECT_EQ(delay, rig.setup->tb->GetDelay(Current));
        EXPECT_EQ(1e-8, rig.setup->tb->GetSampInterval(Current));
        return std::pair{conf.GetTorPostTrigPerTOR(), conf.GetTorPreTrigPerTOR()};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        const double away = static_cast<double>(c.samples) + 0.5;
        EXPECT_EQ(postTrigger(away * 1e-8), postTrigger(c.delay));
    }
}
