#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>

#include "DDrModelList.h"
#include "DDrStatus.h"
#include "TRcBoardConfFRT1066.h"
#include "TRcBoardConfRules.h"
#include "TRcBoardConfSamplerVex.h"
#include "TRcDescKX823.h"
#include "TestRateTables.h"
#include "TestTor866RateTables.h"
#include "TRcTbSetupDiscrete.h"
#include "TestIniFile.h"
#include "TestRcSetups.h"
#include "UTlAttrList.h"

namespace {

constexpr UTlVar::Status SvxNow = UTlVar::Status::Coherent;

std::unique_ptr<TRcDescKX823> SvxDesc(bool viaVco)
{
    const DDrModel row = DDrModelList::GetModelFromName("KX823");
    auto desc = std::make_unique<TRcDescKX823>(row.iface, row.devType);
    desc->BuildConfiguration("CH", 1, 0, row, nullptr, nullptr);
    desc->SetNamed("extClVCO", viaVco ? 1 : 0);
    return desc;
}

TEST(TRcBoardConfSamplerVex, EveryRateAndSparsingSelectsItsDocumentedRow)
{
    using Rules = TRcBoardConfRules;
    for (const bool viaVco : {false, true}) {
        const auto desc = SvxDesc(viaVco);
        for (const int32_t tors : {1, 2, 3, 4}) {
            const std::string suffix = std::to_string(tors == 2 || tors == 4 ? tors : 1);
            for (MvSampRate rate = 95; rate <= 115; ++rate) {
                EXPECT_EQ(TestTor866Expected("internal " + suffix, rate),
                          TestTor866FieldsOf(TRcBoardConfSamplerVex::Row(
                              *desc, Rules::FindRow(MvCkInternal, rate, 0, 0), tors)))
                    << rate << "/" << tors;
            }
            EXPECT_EQ(TestTor866Expected("internal " + suffix, 101),
                      TestTor866FieldsOf(
                          TRcBoardConfSamplerVex::Row(*desc, Rules::FindRow(MvCkInternal, 94, 0, 0), tors)));
            for (int32_t sparsing = -1; sparsing <= 5; ++sparsing) {
                EXPECT_EQ(TestTor866Expected(viaVco ? "vco " + suffix : "external", sparsing),
                          TestTor866FieldsOf(TRcBoardConfSamplerVex::Row(
                              *desc, Rules::FindRow(MvCkExtContinuous, 105, sparsing, 0), tors)))
                    << sparsing << "/" << tors << "/" << viaVco;
            }
            EXPECT_EQ(TestTor866Expected("external", 0),
                      TestTor866FieldsOf(TRcBoardConfSamplerVex::Row(
                          *desc, Rules::FindRow(MvCkExtStartStop, 105, 2, 1), tors)));
        }
    }
}

TEST(TRcBoardConfSamplerVex, FourControllersOnRowsOfTwoPerConverterUseEveryOtherPlace)
{
    const auto desc = SvxDesc(false);
    const TRcTor866Row row =
        TRcBoardConfSamplerVex::Row(*desc, TRcBoardConfRules::FindRow(MvCkInternal, 107, 0, 0), 4);
    EXPECT_EQ(1, row.delayCase);
    EXPECT_EQ(1, row.invertDataOrder);
    EXPECT_EQ(2, row.torsPerAdc);
}

// A board with its setups and the two configurations, over a sync-bus-1
// descriptor whose setups let the test choose the rates.
class SvxRig
{
public:
    explicit SvxRig(bool viaVco = false) : desc(SvxDesc(viaVco))
    {
        setup = std::make_unique<TestRcInstrSetup>(list, *desc);
        samplerVex = std::make_unique<TRcBoardConfSamplerVex>(*desc, ini, nullptr, list);
        frt = std::make_unique<TRcBoardConfFRT1066>(*desc, ini, list);
    }

    template <typename Conf> void Prepare(Conf& conf)
    {
        ASSERT_EQ(0, setup->Update().GetSeverity());
        ASSERT_EQ(0, conf.PrepareBoardConf(setup->luv, *setup->tb, setup->trigger, setup->acq).GetSeverity());
    }

    UTlAttrList list{1};
    TestIniFile ini;
    std::unique_ptr<TRcDescKX823> desc;
    std::unique_ptr<TestRcInstrSetup> setup;
    std::unique_ptr<TRcBoardConfSamplerVex> samplerVex;
    std::unique_ptr<TRcBoardConfFRT1066> frt;
};

TEST(TRcBoardConfSamplerVex, TenNanosecondsRunTheConvertersAt250MHz)
{
    SvxRig rig;
    rig.setup->tb->SetClockState(MvCkInternal, false);
    rig.setup->tb->SetSampInterval(1e-8);
    rig.Prepare(*rig.samplerVex);
    const TRcBoardConfSamplerVex& conf = *rig.samplerVex;
    ASSERT_EQ(98, TRcTbSetupDiscrete::ConvertTimetoSRate(rig.setup->tb->GetSampInterval(SvxNow)));
    EXPECT_EQ(1, conf.GetVcoFrequency());
    EXPECT_EQ(1.0 / TRcTbSetupDiscrete::ConvertSRateToTime(101), conf.GetADCSampleRate());
    EXPECT_EQ(4e-9, conf.GetTStampPeriod());
    EXPECT_EQ(1, conf.GetTorSparserFive());
    EXPECT_EQ(0, conf.GetTorInputMode());
    EXPECT_EQ(-1, conf.GetTorTDCSynchro());
    EXPECT_TRUE(conf.GetUseTDC());
    // 101 is not among the descriptor's master rates.
    EXPECT_EQ(-5.0 / conf.GetADCSampleRate() + 0.0 + 0.0 + 0.0 + 0.0, conf.GetDeltaDelaySoftware());
}

TEST(TRcBoardConfSamplerVex, ARowItDoesNotSupportKeepsTheTimeStampPeriod)
{
    SvxRig rig;
    rig.setup->tb->SetClockState(MvCkInternal, false);
    rig.setup->tb->SetSampInterval(1e-8);
    rig.Prepare(*rig.samplerVex);
    rig.setup->tb->SetSampInterval(2.5e-9);
    rig.Prepare(*rig.samplerVex);
    ASSERT_EQ(102, TRcTbSetupDiscrete::ConvertTimetoSRate(rig.setup->tb->GetSampInterval(SvxNow)));
    EXPECT_EQ(-1, rig.samplerVex->GetVcoFrequency());
    EXPECT_EQ(4e-9, rig.samplerVex->GetTStampPeriod());
    EXPECT_EQ(1.0 / TRcTbSetupDiscrete::ConvertSRateToTime(rig.desc->GetMasterAdcRate(0)),
              rig.samplerVex->GetADCSampleRate());
}

TEST(TRcBoardConfFRT1066, FiveHundredMegahertzInRunTheConvertersAt125MHz)
{
    SvxRig rig;
    rig.setup->tb->SetClockState(MvCkExtContinuous, false);
    rig.setup->tb->SetExtCkFrequencies(5e8, 5e8);
    rig.Prepare(*rig.frt);
    const TRcBoardConfFRT1066& conf = *rig.frt;
    const double f = rig.setup->tb->GetExtInputFreq(SvxNow);
    ASSERT_EQ(5e8, f);
    EXPECT_EQ(1.25e8, conf.GetADCSampleRate());
    EXPECT_EQ(64.0 / 5e8, conf.GetTStampPeriod());
    EXPECT_EQ(-5.0 / 1.25e8 + rig.desc->GetMasterAdcRateTrigDelayAdjustment(0) * 1e-11 - 1.7e-7 + 0.0 + 0.0,
              conf.GetDeltaDelaySoftware());
    EXPECT_EQ(4.0 / f, conf.GetHoldOffByTimeResolution(rig.setup->luv, *rig.setup->tb, rig.setup->acq));
    EXPECT_EQ(6, conf.GetFenOutputMode());
    EXPECT_EQ(15, conf.GetSparserCountMaskTDC());
    EXPECT_EQ(-1, conf.GetADCPipelineSize());
}

TEST(TRcBoardConfFRT1066, BeforeAPreparationAndOnTheInternalClock)
{
    SvxRig rig;
    EXPECT_EQ(-1, rig.frt->GetInterleaveFactor());
    EXPECT_EQ(-100, rig.frt->GetDelayCase());
    EXPECT_EQ(0.0, rig.frt->GetADCSampleRate());
    EXPECT_EQ(-1, rig.samplerVex->GetInterleaveFactor());
    EXPECT_EQ(-100, rig.samplerVex->GetDelayCase());
    rig.setup->tb->SetClockState(MvCkInternal, false);
    ASSERT_EQ(0, rig.setup->Update().GetSeverity());
    EXPECT_EQ(2e-9, rig.frt->GetHoldOffByTimeResolution(rig.setup->luv, *rig.setup->tb, rig.setup->acq));
    EXPECT_EQ(1e-7,
              rig.samplerVex->GetHoldOffByTimeResolution(rig.setup->luv, *rig.setup->tb, rig.setup->acq));
}

} // namespace
