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
#include "TRcTbSetupDiscrete.h"
#include "TestIniFile.h"
#include "TestRcSetups.h"
#include "UTlAttrList.h"

namespace {

using SvxFields = TestRateFields;
using SvxTable = TestRateTable;

// The SamplerVex settings tables as the front end's documentation lists
// them: row, VCO code, divide-by-four, output mode, power-of-two, decimal
// and five sparsers, input mode, slave mode, controllers per converter,
// delay case, reverse order.
constexpr const char* SvxDocumented = R"(
# internal 1
95 -1 1 0 0 0 1 2 -1 1 0 0
96 1 1 0 1 0 1 0 -1 1 0 0
97 1 1 0 1 0 1 2 -1 1 0 0
98 1 1 0 0 0 1 0 -1 1 0 0
99 1 1 0 2 0 0 0 -1 1 0 0
100 1 1 0 0 0 1 2 -1 1 0 0
101 1 1 0 1 0 0 0 -1 1 0 0
102 -1 1 0 0 0 0 2 -1 1 0 0
103 1 1 0 0 0 0 0 -1 1 0 0
104 -1 1 0 0 0 0 2 -1 1 0 0
105 1 1 0 0 0 0 2 -1 1 0 0
106 -1 0 0 0 0 0 2 -1 1 0 0
107 1 0 0 0 0 0 2 -1 1 0 0
108 -1 0 0 0 0 0 -1 -1 1 0 0
109 -1 0 0 0 0 0 -1 -1 1 0 0
110 -1 0 0 0 0 0 -1 -1 1 0 0
111 -1 0 0 0 0 0 -1 -1 1 0 0
112 -1 0 0 0 0 0 -1 -1 1 0 0
# internal 2
95 -1 1 0 1 0 1 0 1 2 0 0
96 1 1 0 3 0 1 2 2 2 0 0
97 -1 1 0 1 0 1 2 1 2 0 0
98 1 1 0 2 0 1 2 2 2 0 0
99 1 1 0 4 0 0 2 2 2 0 0
100 1 1 0 1 0 1 2 2 2 0 0
101 1 1 0 3 0 0 2 2 2 0 0
102 -1 1 0 0 0 0 0 1 2 0 0
103 1 1 0 2 0 0 2 2 2 0 0
104 -1 1 0 0 0 0 0 1 2 0 0
105 1 1 0 1 0 0 2 2 2 0 0
106 -1 0 0 0 0 0 0 1 2 1 0
107 1 1 1 0 0 0 2 -1 1 1 0
108 -1 0 1 0 0 0 2 -1 1 1 0
109 1 0 0 0 0 0 2 -1 1 2 0
110 -1 0 0 0 0 0 -1 -1 1 0 0
111 -1 0 0 0 0 0 -1 -1 1 0 0
112 -1 0 0 0 0 0 -1 -1 1 0 0
# internal 4
95 1 1 0 2 0 1 2 2 4 0 0
96 1 1 0 4 0 1 2 2 4 0 0
97 -1 0 0 0 0 0 -1 -1 4 0 0
98 1 1 0 3 0 1 2 2 4 0 0
99 1 1 0 4 0 0 0 0 4 0 0
100 1 1 0 2 0 1 2 2 4 0 0
101 1 1 0 4 0 0 2 2 4 0 0
102 -1 1 0 1 0 0 2 2 4 0 0
103 1 1 0 3 0 0 2 2 4 0 0
104 -1 1 0 0 0 0 2 2 4 0 0
105 1 1 0 2 0 0 2 2 4 0 0
106 -1 1 2 0 0 0 2 2 2 1 0
107 1 1 2 1 0 0 2 2 2 1 1
108 -1 0 3 0 0 0 2 -1 1 0 0
109 1 1 3 0 0 0 2 -1 1 2 0
110 -1 0 3 0 0 0 2 -1 1 0 0
111 1 0 0 0 0 0 2 -1 1 3 0
112 -1 0 0 0 0 0 -1 -1 1 0 0
# external
0 3 0 0 0 0 0 2 -1 1 0 0
1 3 0 0 0 0 0 0 -1 1 0 0
2 3 0 0 1 0 0 0 -1 1 0 0
3 3 0 0 2 0 0 0 -1 1 0 0
4 3 0 0 1 0 1 0 -1 1 0 0
# vco 1
0 3 0 0 0 0 0 2 -1 1 0 0
1 3 1 0 0 0 0 2 -1 1 0 0
2 3 1 0 0 0 0 0 -1 1 0 0
3 3 1 0 1 0 0 0 -1 1 0 0
4 3 1 0 0 0 1 0 -1 1 0 0
# vco 2
0 3 0 1 0 0 0 2 -1 1 2 0
1 3 1 1 0 0 0 2 -1 1 1 0
2 3 1 0 1 0 0 2 2 2 0 0
3 3 1 0 2 0 0 2 2 2 0 0
4 3 1 0 1 0 1 2 2 2 0 0
# vco 4
0 3 0 3 0 0 0 2 -1 1 3 0
1 3 1 3 0 0 0 2 -1 1 2 0
2 3 1 2 1 0 0 2 2 2 1 1
3 3 1 0 2 0 0 2 2 4 0 0
4 3 1 0 1 0 1 2 2 4 0 0
)";

const std::map<std::string, SvxTable>& SvxTables()
{
    static const std::map<std::string, SvxTable> tables = ParseTestRateTables(SvxDocumented);
    return tables;
}

SvxFields SvxExpected(const std::string& table, int32_t row)
{
    const SvxTable& rows = SvxTables().at(table);
    const auto found = rows.find(row);
    return found == rows.end() ? SvxFields{-1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0} : found->second;
}

SvxFields FieldsOf(const TRcTor866Row& row)
{
    return {row.vcoFrequency, row.vcoDivider,  row.fenOutputMode,  row.sparserBin,
            row.sparserDec,   row.sparserFive, row.torInputMode,   row.torSlaveMode,
            row.torsPerAdc,   row.delayCase,   row.invertDataOrder};
}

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
                EXPECT_EQ(SvxExpected("internal " + suffix, rate),
                          FieldsOf(TRcBoardConfSamplerVex::Row(
                              *desc, Rules::FindRow(MvCkInternal, rate, 0, 0), tors)))
                    << rate << "/" << tors;
            }
            EXPECT_EQ(
                SvxExpected("internal " + suffix, 101),
                FieldsOf(TRcBoardConfSamplerVex::Row(*desc, Rules::FindRow(MvCkInternal, 94, 0, 0), tors)));
            for (int32_t sparsing = -1; sparsing <= 5; ++sparsing) {
                EXPECT_EQ(SvxExpected(viaVco ? "vco " + suffix : "external", sparsing),
                          FieldsOf(TRcBoardConfSamplerVex::Row(
                              *desc, Rules::FindRow(MvCkExtContinuous, 105, sparsing, 0), tors)))
                    << sparsing << "/" << tors << "/" << viaVco;
            }
            EXPECT_EQ(SvxExpected("external", 0),
                      FieldsOf(TRcBoardConfSamplerVex::Row(*desc, Rules::FindRow(MvCkExtStartStop, 105, 2, 1),
                                                           tors)));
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
