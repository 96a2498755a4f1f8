#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <set>
#include <string>

#include "DDrModelList.h"
#include "DDrStatus.h"
#include "TRcBoardConfKV3966.h"
#include "TRcBoardConfKX858.h"
#include "TRcBoardConfRules.h"
#include "TRcChanConf.h"
#include "TRcDescKX858.h"
#include "TRcTbSetupDiscrete.h"
#include "TestIniFile.h"
#include "TestRcSetups.h"
#include "TestTor866RateTables.h"
#include "UTlAttrList.h"

namespace {

constexpr UTlVar::Status Kx858Now = UTlVar::Status::Coherent;
using TorMap = std::array<int32_t, TRcBoardConfRules::MaxPositions>;

// The table place of a rate code as the tables count them: from 95 up, each
// decade below folding back by seven codes with one more decimal stage.
struct Place
{
    int32_t row;
    int32_t decades;
};

Place PlaceOf(MvSampRate rate)
{
    Place place{rate, 0};
    while (place.row < 95) {
        place.row += 7;
        ++place.decades;
    }
    return place;
}

std::string Kx858TableName(int32_t tors)
{
    return std::to_string(tors == 2 || tors == 4 ? tors : 1);
}

TEST(TRcBoardConfKX858Rows, EveryRateSparsingAndClockStateSelectsItsDocumentedRow)
{
    using Rules = TRcBoardConfRules;
    for (const int32_t tors : {1, 2, 3, 4, 8}) {
        const std::string suffix = Kx858TableName(tors);
        for (const MvCkState clock : {MvCkInternal, MvCkExtRef10MHz, MvCkExtRefFree}) {
            for (MvSampRate rate = 85; rate <= 116; ++rate) {
                EXPECT_EQ(TestTor866Expected("internal " + suffix, PlaceOf(rate).row),
                          TestTor866FieldsOf(TRcBoardConfKX858::Row(Rules::FindRow(clock, rate, 0, 0), tors)))
                    << rate << "/" << tors << "/" << clock;
            }
        }
        for (int32_t sparsing = -1; sparsing <= 6; ++sparsing) {
            EXPECT_EQ(TestTor866Expected("vco " + suffix, sparsing),
                      TestTor866FieldsOf(
                          TRcBoardConfKX858::Row(Rules::FindRow(MvCkExtContinuous, 105, sparsing, 0), tors)))
                << sparsing << "/" << tors;
        }
        EXPECT_EQ(
            TestTor866Expected("vco " + suffix, 4),
            TestTor866FieldsOf(TRcBoardConfKX858::Row(Rules::FindRow(MvCkExtContinuous, 105, 1, 3), tors)));
        for (MvSampRate rate : {88, 105, 115}) {
            EXPECT_EQ(TestTor866Expected("start stop", 0),
                      TestTor866FieldsOf(
                          TRcBoardConfKX858::Row(Rules::FindRow(MvCkExtStartStop, rate, 3, 2), tors)));
        }
    }
}

TEST(TRcBoardConfKV3966Rows, EveryRateSparsingAndClockStateSelectsItsDocumentedRow)
{
    using Rules = TRcBoardConfRules;
    for (const int32_t converters : {1, 2, 3}) {
        const std::string table = converters == 2 ? "kv3966 internal 2" : "kv3966 internal 1";
        for (const MvCkState clock : {MvCkInternal, MvCkExtRef10MHz, MvCkExtRefFree}) {
            for (MvSampRate rate = 85; rate <= 116; ++rate) {
                EXPECT_EQ(TestTor866Expected(table, PlaceOf(rate).row),
                          TestTor866FieldsOf(
                              TRcBoardConfKV3966::Row(Rules::FindRow(clock, rate, 0, 0), converters)))
                    << rate << "/" << converters;
            }
        }
        for (int32_t sparsing = -1; sparsing <= 6; ++sparsing) {
            EXPECT_EQ(TestTor866Expected("kv3966 external", sparsing),
                      TestTor866FieldsOf(TRcBoardConfKV3966::Row(
                          Rules::FindRow(MvCkExtContinuous, 105, sparsing, 0), converters)))
                << sparsing;
        }
        EXPECT_EQ(TestTor866Expected("kv3966 external", 0),
                  TestTor866FieldsOf(
                      TRcBoardConfKV3966::Row(Rules::FindRow(MvCkExtStartStop, 99, 3, 1), converters)));
    }
}

// A KX858-family board of a model with its setups and both configurations.
class Kx858Rig
{
public:
    explicit Kx858Rig(const char* modelName)
    {
        const DDrModel model = DDrModelList::GetModelFromName(modelName);
        desc = std::make_unique<TRcDescKX858>(model.iface, model.devType);
        desc->BuildConfiguration("CH", 1, 0, model, nullptr, nullptr);
        setup = std::make_unique<TestRcInstrSetup>(list, *desc);
        kx858 = std::make_unique<TRcBoardConfKX858>(*desc, nullptr, ini, list);
        kv3966 = std::make_unique<TRcBoardConfKV3966>(*desc, nullptr, list);
    }

    // The rate code the setup holds after asking for one.
    // The boards offer no rate of a row without VCO.
    MvSampRate SetRate(MvSampRate rate)
    {
        setup->tb->SetClockState(MvCkInternal, false);
        setup->tb->SetSampInterval(TRcTbSetupDiscrete::ConvertSRateToTime(rate));
        EXPECT_EQ(0, setup->Update().GetSeverity());
        return TRcBoardConfRules::RateCode(*setup->tb);
    }

    void SetExternalClock(MvCkState clock, double frequency)
    {
        setup->tb->SetClockState(clock, false);
        setup->tb->SetExtCkFrequencies(frequency, frequency);
        EXPECT_EQ(0, setup->Update().GetSeverity());
    }

    template <typename Conf> void Prepare(Conf& conf)
    {
        ASSERT_EQ(0, setup->Update().GetSeverity());
        ASSERT_EQ(0, conf.PrepareBoardConf(setup->luv, *setup->tb, setup->trigger, setup->acq).GetSeverity());
    }

    UTlAttrList list{1};
    TestIniFile ini;
    std::unique_ptr<TRcDescKX858> desc;
    std::unique_ptr<TestRcInstrSetup> setup;
    std::unique_ptr<TRcBoardConfKX858> kx858;
    std::unique_ptr<TRcBoardConfKV3966> kv3966;
};

template <typename Conf>
void ExpectPrepared(const Conf& conf, const TestRateFields& row, int32_t decades, const std::string& where)
{
    EXPECT_EQ(row[0], conf.GetVcoFrequency()) << where;
    EXPECT_EQ(row[1], conf.GetVco_div4()) << where;
    EXPECT_EQ(row[3], conf.GetTorSparserBin()) << where;
    EXPECT_EQ(row[4] + decades, conf.GetTorSparserDec()) << where;
    EXPECT_EQ(row[5], conf.GetTorSparserFive()) << where;
    EXPECT_EQ(row[6], conf.GetTorInputMode()) << where;
    EXPECT_EQ(row[7], conf.GetTorSlaveMode()) << where;
    EXPECT_EQ(row[8], conf.GetNbrTORsPerADC()) << where;
    EXPECT_EQ(row[9], conf.GetDelayCase()) << where;
    EXPECT_EQ(row[10] != 0, conf.GetInvertDataOrder()) << where;
    EXPECT_EQ(-1, conf.GetTorTDCSynchro()) << where;
    EXPECT_TRUE(conf.GetIsValid()) << where;
}

TEST(TRcBoardConfKX858, PreparingEveryRateOfEachCombinationTakesItsDocumentedRow)
{
    for (const char* model : {"KX858", "KX808", "KX888"}) {
        Kx858Rig rig(model);
        for (const int32_t converters : {1, 2, 4}) {
            if (rig.setup->luv.SetChannelCombination(converters, 1).GetSeverity() != 0) {
                continue;
            }
            std::set<MvSampRate> seen;
            for (MvSampRate asked = 80; asked <= 115; ++asked) {
                const MvSampRate rate = rig.SetRate(asked);
                if (!seen.insert(rate).second) {
                    continue;
                }
                rig.Prepare(*rig.kx858);
                const int32_t tors = rig.setup->luv.GetTotNbrTORsPerSignal();
                const std::string where =
                    std::string(model) + " " + std::to_string(rate) + "/" + std::to_string(tors);
                const TestRateFields row =
                    TestTor866Expected("internal " + Kx858TableName(tors), PlaceOf(rate).row);
                ExpectPrepared(*rig.kx858, row, PlaceOf(rate).decades, where);
                EXPECT_EQ(row[2], rig.kx858->GetFenOutputMode()) << where;
                EXPECT_FALSE(rig.kx858->GetDoNotSwapInputB()) << where;
                EXPECT_TRUE(rig.kx858->GetUseTDC()) << where;
                EXPECT_EQ(rig.kx858->GetADCSampleRate(), rig.kx858->GetTORSampleRate()) << where;
            }
            EXPECT_GT(seen.size(), 5u) << model;
        }
    }
}

TEST(TRcBoardConfKV3966, PreparingEveryRateOfEachCombinationTakesItsDocumentedRow)
{
    Kx858Rig rig("KV3966");
    for (const int32_t converters : {1, 2}) {
        if (rig.setup->luv.SetChannelCombination(converters, 1).GetSeverity() != 0) {
            continue;
        }
        std::set<MvSampRate> seen;
        for (MvSampRate asked = 80; asked <= 115; ++asked) {
            const MvSampRate rate = rig.SetRate(asked);
            if (!seen.insert(rate).second) {
                continue;
            }
            rig.Prepare(*rig.kv3966);
            const int32_t held = rig.setup->luv.GetConvertersPerChannel(Kx858Now);
            const std::string where = std::to_string(rate) + "/" + std::to_string(held);
            const TestRateFields row =
                TestTor866Expected(held == 2 ? "kv3966 internal 2" : "kv3966 internal 1", PlaceOf(rate).row);
            ExpectPrepared(*rig.kv3966, row, PlaceOf(rate).decades, where);
            EXPECT_EQ(4, rig.kv3966->GetFenOutputMode()) << where;
            EXPECT_TRUE(rig.kv3966->GetDoNotSwapInputB()) << where;
        }
        EXPECT_GT(seen.size(), 5u);
    }
}

TEST(TRcBoardConfKV3966, RatesPeriodsAndDeltaDelayByHand)
{
    Kx858Rig rig("KV3966");
    ASSERT_EQ(105, rig.SetRate(105));
    rig.Prepare(*rig.kv3966);
    const TRcBoardConfKV3966& conf = *rig.kv3966;
    EXPECT_DOUBLE_EQ(1e9, conf.GetADCSampleRate());
    EXPECT_DOUBLE_EQ(1e9, conf.GetTORSampleRate());
    EXPECT_EQ(8e-9, conf.GetTStampPeriod());
    ASSERT_EQ(1, conf.GetInterleaveFactor());
    ASSERT_TRUE(rig.desc->GetIsNotRevA());
    const double adjust = rig.desc->GetMasterAdcRateTrigDelayAdjustment(0) * 1e-11;
    EXPECT_DOUBLE_EQ(-5e-10 + adjust + 7.0 / 1e9 + 22.0 / 1e9, conf.GetDeltaDelaySoftware());
    EXPECT_TRUE(conf.GetUseTDC());

    // An external clock of 1.2 GHz through the divider: the converters and
    // controllers at 600 MHz, time stamps every 16 input periods.
    rig.desc->SetNamed("isNotRevA", 0);
    rig.SetExternalClock(MvCkExtContinuous, 1.2e9);
    rig.Prepare(*rig.kv3966);
    EXPECT_EQ(3, conf.GetVcoFrequency());
    EXPECT_DOUBLE_EQ(6e8, conf.GetADCSampleRate());
    EXPECT_DOUBLE_EQ(6e8, conf.GetTORSampleRate());
    EXPECT_DOUBLE_EQ(16.0 / 1.2e9, conf.GetTStampPeriod());
    EXPECT_DOUBLE_EQ(adjust + 7.5 / 6e8 + 22.0 / 6e8, conf.GetDeltaDelaySoftware());
    EXPECT_EQ(rig.desc->GetExtCkViaVCO(), conf.GetUseTDC());
    EXPECT_DOUBLE_EQ(4.0 / 1.2e9,
                     conf.GetHoldOffByTimeResolution(rig.setup->luv, *rig.setup->tb, rig.setup->acq));
}

TEST(TRcBoardConfKX858, RatesPeriodsAndDeltaDelayByHand)
{
    Kx858Rig rig("KV3066");
    ASSERT_EQ(2, rig.desc->GetMasterAdcRatesNbr());
    EXPECT_EQ(0.0, rig.kx858->GetTStampPeriod());
    // 100 MS/s: the VCO at 2 GS/s, divided; its rate 105 is the second
    // master rate, whose adjustment is 0.
    ASSERT_EQ(98, rig.SetRate(98));
    rig.Prepare(*rig.kx858);
    EXPECT_DOUBLE_EQ(1e9, rig.kx858->GetADCSampleRate());
    EXPECT_EQ(8e-9, rig.kx858->GetTStampPeriod());
    EXPECT_DOUBLE_EQ(-5.0 / 1e9, rig.kx858->GetDeltaDelaySoftware());
    // 2 GS/s undivided: the first master rate, adjusted by -10 ns.
    ASSERT_EQ(107, rig.SetRate(107));
    rig.Prepare(*rig.kx858);
    EXPECT_DOUBLE_EQ(2e9, rig.kx858->GetADCSampleRate());
    EXPECT_DOUBLE_EQ(-1000 * 1e-11 - 5.0 / 2e9, rig.kx858->GetDeltaDelaySoftware());

    // An external clock: the converters at its frequency, adjusted as the
    // first master rate.
    rig.SetExternalClock(MvCkExtContinuous, 1.5e9);
    rig.Prepare(*rig.kx858);
    ASSERT_EQ(3, rig.kx858->GetVcoFrequency());
    const double rate = rig.kx858->GetVco_div4() != 0 ? 0.75e9 : 1.5e9;
    EXPECT_DOUBLE_EQ(rate, rig.kx858->GetADCSampleRate());
    EXPECT_DOUBLE_EQ(16.0 / 1.5e9, rig.kx858->GetTStampPeriod());
    EXPECT_DOUBLE_EQ(-1000 * 1e-11 - 5.0 / rate, rig.kx858->GetDeltaDelaySoftware());
    EXPECT_EQ(rig.desc->GetExtCkViaVCO(), rig.kx858->GetUseTDC());

    EXPECT_EQ(-1, rig.kx858->GetADCPipelineSize());
    EXPECT_EQ(1, rig.kx858->GetNbrSignalsPerTOR());
    EXPECT_EQ(7, rig.kx858->GetSparserCountMaskTDC());
    EXPECT_EQ(0.0, rig.kx858->GetDeltaDelayHardwareLong());
    EXPECT_EQ(0.0, rig.kx858->GetDeltaDelayHardwareShort());
}

TEST(TRcBoardConfKX858, GeneratorBoardsUseTheirOwnClockOutputMode)
{
    Kx858Rig rig("KX888");
    ASSERT_EQ(0, rig.setup->luv.SetChannelCombination(1, 1).GetSeverity());
    rig.desc->SetNamed("dmxType", 1);
    for (const int32_t board : {1, 0}) {
        rig.desc->SetNamed("board", board);
        rig.desc->SetNamed("fpgaLnk", 0);
        ASSERT_EQ(board == 1 ? 1 : -2, rig.desc->GetBoardType());
        for (MvSampRate rate : {98, 105, 107, 109, 111}) {
            ASSERT_EQ(rate, rig.SetRate(rate));
            rig.Prepare(*rig.kx858);
            const int32_t row = TestTor866Expected("internal 4", rate)[2];
            EXPECT_EQ(board == 1 ? 6 : row, rig.kx858->GetFenOutputMode()) << board << "/" << rate;
        }
    }
}

TEST(TRcBoardConfKX858, CalibrationConfigurationsSparseOnlyAsTheRuleAllows)
{
    Kx858Rig rig("KX888");
    ASSERT_EQ(0, rig.setup->luv.SetChannelCombination(1, 1).GetSeverity());
    ASSERT_EQ(4, rig.setup->luv.GetTotNbrTORsPerSignal());
    rig.kx858->SetIsCalibrationConfig(true, {});
    // 5 MS/s folds onto the row of 50 MS/s with one decimal stage more.
    ASSERT_EQ(89, rig.SetRate(89));
    rig.Prepare(*rig.kx858);
    EXPECT_EQ(1, rig.kx858->GetTorSparserBin());
    EXPECT_EQ(0, rig.kx858->GetTorSparserDec());
    EXPECT_EQ(0, rig.kx858->GetTorSparserFive());
    rig.kx858->SetIsCalibrationConfig(false, {});
    rig.Prepare(*rig.kx858);
    EXPECT_EQ(4, rig.kx858->GetTorSparserBin());
    EXPECT_EQ(1, rig.kx858->GetTorSparserDec());
    EXPECT_EQ(1, rig.kx858->GetTorSparserFive());
}

TEST(TRcBoardConfKX858, FourControllersAtTwoGigasamplesTakeEveryOtherPlace)
{
    Kx858Rig rig("KX888");
    ASSERT_EQ(0, rig.setup->luv.SetChannelCombination(1, 1).GetSeverity());
    ASSERT_EQ(107, rig.SetRate(107));
    rig.Prepare(*rig.kx858);
    EXPECT_TRUE(rig.kx858->GetInvertDataOrder());
    EXPECT_EQ(2, rig.kx858->GetNbrTORsPerADC());
    EXPECT_EQ(1, rig.kx858->GetDelayCase());
    EXPECT_EQ(2, rig.kx858->GetInterleaveFactor());
    MvDelayCase delayCase = -5;
    int32_t interleave = 0;
    TorMap torMap{};
    rig.kx858->GetDelayCase(rig.setup->luv, *rig.setup->tb, &delayCase, &interleave, torMap);
    EXPECT_EQ((TorMap{0, -1, 1, -1, -1, -1, -1, -1}), torMap);

    ASSERT_EQ(105, rig.SetRate(105));
    rig.kx858->GetDelayCase(rig.setup->luv, *rig.setup->tb, &delayCase, &interleave, torMap);
    EXPECT_EQ(4, interleave);
    EXPECT_EQ((TorMap{0, 1, 2, 3, -1, -1, -1, -1}), torMap);
}

TEST(TRcBoardConfKV3966, FourControllersAtOneGigasampleInterleaveTwo)
{
    Kx858Rig rig("KX888");
    ASSERT_EQ(0, rig.setup->luv.SetChannelCombination(1, 1).GetSeverity());
    ASSERT_EQ(4, rig.setup->luv.GetTotNbrTORsPerSignal());
    MvDelayCase delayCase = -5;
    int32_t interleave = 0;
    TorMap torMap{};
    ASSERT_EQ(105, rig.SetRate(105));
    rig.kv3966->GetDelayCase(rig.setup->luv, *rig.setup->tb, &delayCase, &interleave, torMap);
    EXPECT_EQ(2, interleave);
    EXPECT_EQ((TorMap{0, -1, 1, -1, -1, -1, -1, -1}), torMap);
    for (MvSampRate rate : {103}) {
        ASSERT_EQ(rate, rig.SetRate(rate));
        rig.kv3966->GetDelayCase(rig.setup->luv, *rig.setup->tb, &delayCase, &interleave, torMap);
        EXPECT_EQ(4, interleave) << rate;
        EXPECT_EQ((TorMap{0, -1, 2, -1, -1, -1, -1, -1}), torMap) << rate;
    }
    ASSERT_EQ(101, rig.SetRate(101));
    rig.kv3966->GetDelayCase(rig.setup->luv, *rig.setup->tb, &delayCase, &interleave, torMap);
    EXPECT_EQ((TorMap{0, 1, 2, 3, -1, -1, -1, -1}), torMap);
}

TEST(TRcBoardConfKX858, ChannelsWithoutConvertersOnThePathHaveNoPlaces)
{
    Kx858Rig rig("KX808");
    ASSERT_EQ(0, rig.setup->luv.SetChannelCombination(2, 1).GetSeverity());
    rig.SetRate(105);
    rig.Prepare(*rig.kx858);
    int32_t without = 0;
    int32_t with = 0;
    for (int32_t channel = 0; channel < 4; ++channel) {
        const TRcChanDesc chanDesc(*rig.desc, *rig.desc, nullptr, channel, 1, -1);
        const TRcChanConf conf = rig.kx858->GetChanConf(rig.setup->luv, *rig.setup->tb, chanDesc);
        EXPECT_DOUBLE_EQ(1e9, conf.sampleRate) << channel;
        EXPECT_EQ(channel, conf.intChan);
        if (conf.nbrAdc == 0) {
            ++without;
            EXPECT_EQ(0, conf.nbrTor) << channel;
            for (int32_t entry = 0; entry < TRcChanConf::MaxAdcs; ++entry) {
                EXPECT_EQ(-1, conf.adcPosOnBoard[entry]) << channel;
                EXPECT_EQ(-1, conf.adcPosInTrace[entry]) << channel;
                EXPECT_EQ(-1, conf.adcTor[entry]) << channel;
            }
        } else {
            ++with;
            EXPECT_EQ(rig.kx858->GetInterleaveFactor(), conf.nbrTor) << channel;
            EXPECT_EQ(0, conf.adcPosInTrace[0]) << channel;
        }
    }
    EXPECT_GT(with, 0);
    EXPECT_GT(without, 0);
}

} // namespace
