#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>

#include "DDrModelList.h"
#include "TRcBoardConfKX396.h"
#include "TRcBoardConfKX826.h"
#include "TRcBoardConfRules.h"
#include "TRcDescKX823.h"
#include "TestRateTables.h"

namespace {

using Fields = TestRateFields;
using Table = TestRateTable;

// The settings tables of the KX826 and KX396 boards as their documentation
// lists them: row (rate code or external sparsing row), VCO code, divider,
// output mode, power-of-two, decimal and five sparsers, input mode, slave
// mode, synchro, controllers per converter, delay case.
constexpr const char* DocumentedTables = R"(
# kx826 internal 1
95 0 1 0 0 0 1 5 0 0 1 0
96 1 1 0 0 0 1 5 0 0 1 0
97 0 1 0 0 0 1 4 0 0 1 0
98 0 1 0 1 0 0 5 0 0 1 0
99 1 1 0 1 0 0 5 0 0 1 0
100 0 1 0 0 0 0 5 0 0 1 0
101 1 1 0 0 0 0 5 0 0 1 0
102 0 1 0 0 0 0 4 0 0 1 0
103 1 1 0 0 0 0 4 0 0 1 0
104 0 0 0 0 0 0 4 0 1 1 0
105 1 0 0 0 0 0 4 0 1 1 0
106 2 0 0 0 0 0 4 0 2 1 0
# kx826 internal 2
95 0 1 0 1 0 1 5 2 0 2 0
96 1 1 0 1 0 1 5 2 0 2 0
97 0 1 0 1 0 1 4 1 0 2 0
98 0 1 0 2 0 0 5 2 0 2 0
99 1 1 0 2 0 0 5 2 0 2 0
100 0 1 0 1 0 0 5 2 0 2 0
101 1 1 0 1 0 0 5 2 0 2 0
102 0 1 0 0 0 0 5 3 0 2 0
103 1 1 0 0 0 0 5 3 0 2 0
104 0 1 1 0 0 0 4 0 0 1 0
105 1 1 1 0 0 0 4 0 0 1 1
106 2 1 1 0 0 0 4 0 1 1 0
107 1 0 1 0 0 0 4 0 1 1 2
108 2 0 1 0 0 0 4 0 2 1 0
# kx826 internal 4
95 0 1 0 2 0 1 5 2 0 2 1
96 1 1 0 2 0 1 5 2 0 2 2
98 0 1 0 3 0 0 5 2 0 2 1
99 1 1 0 3 0 0 5 2 0 2 0
100 0 1 0 2 0 0 5 2 0 2 1
101 1 1 0 2 0 0 5 2 0 2 2
102 0 1 0 1 0 0 5 3 0 2 1
103 1 1 0 1 0 0 5 3 0 2 2
104 0 1 2 0 0 0 5 3 0 2 0
105 1 1 2 0 0 0 5 3 0 2 3
106 2 1 2 0 0 0 5 3 0 2 0
107 1 1 3 0 0 0 4 0 0 1 4
108 2 1 3 0 0 0 4 0 1 1 0
109 1 0 3 0 0 0 4 0 1 1 5
110 2 0 3 0 0 0 4 0 1 1 0
# kx826 external
0 3 1 0 0 0 0 4 0 1 1 0
1 3 1 0 0 0 0 5 0 0 1 0
2 3 1 0 1 0 0 5 0 0 1 0
3 3 1 0 2 0 0 5 0 0 1 0
4 3 1 0 1 0 1 5 0 0 1 0
# kx826 vco 1
0 3 0 0 0 0 0 4 0 1 1 0
1 3 1 0 0 0 0 4 0 0 1 0
2 3 1 0 0 0 0 5 0 0 1 0
3 3 1 0 1 0 0 5 0 0 1 0
4 3 1 0 0 0 1 5 0 0 1 0
# kx826 vco 2
0 3 0 1 0 0 0 4 0 1 1 2
1 3 1 1 0 0 0 4 0 0 1 1
2 3 1 0 0 0 0 5 3 0 2 0
3 3 1 0 1 0 0 5 2 0 2 0
4 3 1 0 0 0 1 5 2 0 2 0
# kx826 vco 4
0 3 0 3 0 0 0 4 0 1 1 5
1 3 1 3 0 0 0 4 0 0 1 4
2 3 1 2 0 0 0 5 3 0 2 3
3 3 1 0 1 0 0 5 3 0 2 1
4 3 1 0 1 0 1 5 2 0 2 1
# kx396 comb11 internal 1
95 0 1 4 0 0 1 7 0 0 1 1
96 1 1 4 0 0 1 7 0 0 1 2
97 0 1 4 0 0 1 7 0 0 1 1
98 0 1 4 1 0 0 7 0 0 1 1
99 1 1 4 1 0 0 7 0 0 1 2
100 0 1 4 0 0 0 7 0 0 1 1
101 1 1 4 0 0 0 7 0 0 1 2
102 0 0 4 0 0 0 7 0 0 1 3
103 1 0 4 0 0 0 7 0 0 1 4
# kx396 comb11 internal 2
95 0 1 4 0 0 1 5 0 0 1 1
96 1 1 4 0 0 1 5 0 0 1 2
97 0 1 4 0 0 1 5 0 0 1 1
98 0 1 4 1 0 0 5 0 0 1 1
99 1 1 4 1 0 0 5 0 0 1 2
100 0 1 4 0 0 0 5 0 0 1 1
101 1 1 4 0 0 0 5 0 0 1 2
102 0 1 4 0 0 0 4 0 0 1 3
103 1 1 4 0 0 0 4 0 0 1 4
105 1 0 4 0 0 0 4 0 1 1 6
# kx396 comb11 vco 1
0 3 0 4 0 0 0 7 0 1 1 4
1 3 1 4 0 0 0 7 0 0 1 2
2 3 1 4 1 0 0 7 0 0 1 2
3 3 1 4 2 0 0 7 0 0 1 2
4 3 1 4 1 0 1 7 0 0 1 2
# kx396 comb11 vco 2
0 3 0 4 0 0 0 4 0 1 1 4
1 3 1 4 0 0 0 4 0 0 1 2
2 3 1 4 0 0 0 5 0 0 1 2
3 3 1 4 1 0 0 5 0 0 1 2
4 3 1 4 0 0 1 5 0 0 1 2
# kx396 internal 2
95 0 1 4 1 0 1 7 0 0 1 1
96 1 1 4 1 0 1 7 0 0 1 1
97 0 1 4 1 0 1 7 0 0 1 1
98 0 1 4 2 0 0 7 0 0 1 1
99 1 1 4 2 0 0 7 0 0 1 1
100 0 1 4 1 0 0 7 0 0 1 1
101 1 1 4 1 0 0 7 0 0 1 1
102 0 1 4 0 0 0 6 0 0 1 1
103 1 1 4 0 0 0 6 0 0 1 1
105 1 1 5 0 0 0 8 0 0 1 2
107 1 0 5 0 0 0 8 0 1 1 3
# kx396 external 2
0 3 0 5 0 0 0 8 0 1 1 2
1 3 1 5 0 0 0 8 0 0 1 1
2 3 1 4 0 0 0 6 0 0 1 1
3 3 1 4 1 0 0 7 0 0 1 1
4 3 0 4 1 0 1 7 0 0 1 1
)";

const std::map<std::string, Table>& Documented()
{
    static const std::map<std::string, Table> tables = ParseTestRateTables(DocumentedTables);
    return tables;
}

Fields FieldsOf(const TRcDiscreteRateRow& row)
{
    return {row.vcoFrequency, row.vcoDivider,  row.fenOutputMode, row.sparserBin,
            row.sparserDec,   row.sparserFive, row.torInputMode,  row.torSlaveMode,
            row.tdcSynchro,   row.torsPerAdc,  row.delayCase};
}

// What a row a table does not list reads: not supported, one controller
// per converter, nothing else.
constexpr Fields Unsupported = {-1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0};

Fields Expected(const std::string& table, int32_t row)
{
    const Table& rows = Documented().at(table);
    const auto found = rows.find(row);
    return found == rows.end() ? Unsupported : found->second;
}

// The KX396 runs KX826 rows with output mode 4 and, off combination 0,
// controller inputs 4 and 5 as 8 and 7 (the start-stop row only 4 as 8).
Fields Kx396Rule(Fields fields, bool combination0, bool remap5)
{
    if (fields[0] == -1) {
        return fields;
    }
    fields[2] = 4;
    if (!combination0 && fields[6] == 4) {
        fields[6] = 8;
    } else if (!combination0 && remap5 && fields[6] == 5) {
        fields[6] = 7;
    }
    return fields;
}

std::unique_ptr<TRcDescKX823> Descriptor(const char* model, bool extClockViaVco, int32_t combination)
{
    const DDrModel row = DDrModelList::GetModelFromName(model);
    auto desc = std::make_unique<TRcDescKX823>(row.iface, row.devType);
    desc->BuildConfiguration("CH", 1, 0, row, nullptr, nullptr);
    desc->SetNamed("extClVCO", extClockViaVco ? 1 : 0);
    desc->SetNamed("chIleave", combination);
    return desc;
}

using Rules = TRcBoardConfRules;

TEST(TRcBoardConfRules, RateCodesBelowTheTablesAddADecimalStagePerDecade)
{
    struct Case
    {
        MvSampRate rate;
        int32_t row;
        int32_t extraDecimal;
    };
    for (const Case& c : {Case{88, 0, 1}, Case{94, 6, 1}, Case{95, 0, 0}, Case{112, 17, 0}, Case{113, 18, 0},
                          Case{81, 0, 2}, Case{80, 6, 3}, Case{0, 3, 14}}) {
        for (const MvCkState clock : {MvCkInternal, MvCkExtRef10MHz, MvCkExtRefFree}) {
            const Rules::RowIndex index = Rules::FindRow(clock, c.rate, 2, 3);
            EXPECT_EQ(Rules::RowKind::Internal, index.kind) << c.rate;
            EXPECT_EQ(c.row, index.row) << c.rate;
            EXPECT_EQ(c.extraDecimal, index.extraDecimal) << c.rate;
        }
    }
}

TEST(TRcBoardConfRules, ExternalClocksSelectBySparsingAndTheStartStopClockTakesRowZero)
{
    struct Case
    {
        int32_t sparsing;
        int32_t decimal;
        int32_t row;
        int32_t extraDecimal;
    };
    for (const Case& c : {Case{0, 0, 0, 0}, Case{1, 0, 1, 0}, Case{1, 2, 4, 1}, Case{1, 1, 4, 0},
                          Case{3, 2, 3, 2}, Case{2, 5, 2, 5}}) {
        const Rules::RowIndex index = Rules::FindRow(MvCkExtContinuous, 105, c.sparsing, c.decimal);
        EXPECT_EQ(Rules::RowKind::ExternalContinuous, index.kind);
        EXPECT_EQ(c.row, index.row) << c.sparsing << "," << c.decimal;
        EXPECT_EQ(c.extraDecimal, index.extraDecimal) << c.sparsing << "," << c.decimal;
    }
    const Rules::RowIndex startStop = Rules::FindRow(MvCkExtStartStop, 105, 3, 2);
    EXPECT_EQ(Rules::RowKind::ExternalStartStop, startStop.kind);
    EXPECT_EQ(0, startStop.row);
    EXPECT_EQ(0, startStop.extraDecimal);
}

TEST(TRcBoardConfRules, CalibrationSparsesByTwoAtMostAndOnlyWithFourControllers)
{
    for (int32_t bin = 0; bin <= 4; ++bin) {
        EXPECT_EQ(std::min(bin, 1), Rules::CalibrationSparserBin(bin, 4)) << bin;
        for (const int32_t tors : {1, 2, 3}) {
            EXPECT_EQ(0, Rules::CalibrationSparserBin(bin, tors)) << bin << "/" << tors;
        }
    }
}

TEST(TRcBoardConfRules, TheDelayPlacesTheTriggerWithAtLeastFourGroupsBefore)
{
    struct Case
    {
        int64_t delay;
        int32_t group;
        uint64_t depth;
        uint64_t stop;
        uint64_t pre;
        uint64_t post;
    };
    // post = p - stop + depth, pre = stop - p, p the delay in groups rounded
    // away from the trigger.
    const Case cases[] = {
        {0, 8, 100, 10, 10, 90},  {7, 8, 100, 10, 9, 91},  {8, 8, 100, 10, 9, 91},  {-7, 8, 100, 10, 10, 90},
        {-9, 8, 100, 10, 11, 89}, {48, 8, 100, 10, 4, 96}, {56, 8, 100, 10, 4, 97}, {800, 8, 100, 10, 4, 190},
    };
    for (const Case& c : cases) {
        uint64_t pre = 0;
        uint64_t post = 0;
        Rules::PrePostTrigger(c.delay, c.group, c.depth, c.stop, &pre, &post);
        EXPECT_EQ(c.pre, pre) << c.delay;
        EXPECT_EQ(c.post, post) << c.delay;
    }
}

TEST(TRcBoardConfRules, ARowOutsideATableReadsAsNotSupported)
{
    const std::array<TRcDiscreteRateRow, 2> table = {
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 3}, {2, 1, 1, 1, 1, 1, 1, 1, 1, 2, 3}}};
    EXPECT_EQ(2, Rules::RowOf(table, 1).vcoFrequency);
    for (const int32_t row : {-1, 2, 100}) {
        EXPECT_EQ(Unsupported, FieldsOf(Rules::RowOf(table, row))) << row;
    }
}

// Every place of every table, with the rate codes and sparsing rows around
// them, as the setups select it.
TEST(TRcBoardConfKX826, EveryRateAndSparsingSelectsItsDocumentedRow)
{
    for (const bool viaVco : {false, true}) {
        const auto desc = Descriptor("KX826", viaVco, 0);
        for (const int32_t tors : {1, 2, 3, 4}) {
            const std::string suffix = std::to_string(tors == 2 || tors == 4 ? tors : 1);
            for (MvSampRate rate = 95; rate <= 115; ++rate) {
                const Fields expected = Expected("kx826 internal " + suffix, rate);
                for (const MvCkState clock : {MvCkInternal, MvCkExtRef10MHz, MvCkExtRefFree}) {
                    EXPECT_EQ(expected, FieldsOf(TRcBoardConfKX826::Row(
                                            *desc, Rules::FindRow(clock, rate, 0, 0), tors)))
                        << rate << "/" << tors;
                    if (rate <= 101) {
                        // Two decades lower: the same row with two more decimal stages.
                        const Rules::RowIndex lower = Rules::FindRow(clock, rate - 14, 0, 0);
                        EXPECT_EQ(2, lower.extraDecimal);
                        EXPECT_EQ(expected, FieldsOf(TRcBoardConfKX826::Row(*desc, lower, tors)))
                            << rate - 14 << "/" << tors;
                    }
                }
            }
            for (int32_t sparsing = -1; sparsing <= 5; ++sparsing) {
                const Fields expected = Expected(viaVco ? "kx826 vco " + suffix : "kx826 external", sparsing);
                EXPECT_EQ(expected, FieldsOf(TRcBoardConfKX826::Row(
                                        *desc, Rules::FindRow(MvCkExtContinuous, 105, sparsing, 0), tors)))
                    << sparsing << "/" << tors << "/" << viaVco;
            }
            EXPECT_EQ(
                Expected(viaVco ? "kx826 vco " + suffix : "kx826 external", 4),
                FieldsOf(TRcBoardConfKX826::Row(*desc, Rules::FindRow(MvCkExtContinuous, 105, 1, 1), tors)));
            EXPECT_EQ(
                Expected("kx826 external", 0),
                FieldsOf(TRcBoardConfKX826::Row(*desc, Rules::FindRow(MvCkExtStartStop, 105, 3, 1), tors)));
        }
    }
}

TEST(TRcBoardConfKX396, EachCombinationSelectsItsDocumentedOrDerivedRow)
{
    for (const bool viaVco : {false, true}) {
        for (const int32_t combination : {0, 11, 12}) {
            const auto desc = Descriptor("KX396", viaVco, combination);
            const bool combination0 = combination == 0;
            for (const int32_t tors : {1, 2, 4}) {
                for (const int32_t converters : {1, 2, 3}) {
                    const std::string conv = converters == 2 ? "2" : "1";
                    for (MvSampRate rate = 95; rate <= 115; ++rate) {
                        Fields expected{};
                        if (combination == 11) {
                            expected = Expected("kx396 comb11 internal " + conv, rate);
                        } else if (tors == 2) {
                            expected = Expected("kx396 internal 2", rate);
                        } else {
                            expected = Kx396Rule(Expected("kx826 internal 1", rate), combination0, true);
                        }
                        EXPECT_EQ(expected,
                                  FieldsOf(TRcBoardConfKX396::Row(
                                      *desc, Rules::FindRow(MvCkInternal, rate, 0, 0), tors, converters)))
                            << combination << "/" << rate << "/" << tors << "/" << converters;
                    }
                    for (int32_t sparsing = -1; sparsing <= 5; ++sparsing) {
                        Fields expected{};
                        if (combination == 11) {
                            expected =
                                Expected("kx396 comb11 vco " + (viaVco ? conv : std::string("1")), sparsing);
                            if (!viaVco && sparsing == 4) {
                                expected[10] = 3;
                            }
                        } else if (tors == 2) {
                            expected = Expected("kx396 external 2", sparsing);
                        } else {
                            expected = Kx396Rule(Expected("kx826 vco 1", sparsing), combination0, true);
                        }
                        EXPECT_EQ(expected, FieldsOf(TRcBoardConfKX396::Row(
                                                *desc, Rules::FindRow(MvCkExtContinuous, 105, sparsing, 0),
                                                tors, converters)))
                            << combination << "/" << sparsing << "/" << tors << "/" << converters << "/"
                            << viaVco;
                    }
                    const Fields startStop =
                        combination == 11 ? Expected("kx396 comb11 vco 1", 0)
                                          : Kx396Rule(Expected("kx826 external", 0), combination0, false);
                    EXPECT_EQ(startStop,
                              FieldsOf(TRcBoardConfKX396::Row(
                                  *desc, Rules::FindRow(MvCkExtStartStop, 105, 2, 0), tors, converters)))
                        << combination;
                }
            }
        }
    }
}

} // namespace
