#include <gtest/gtest.h>

#include "TRcCalDescKX858.h"

#include <array>
#include <cstdint>
#include <set>

namespace cal_desc_kx858_test {

// The values of the calibration types as the family's table lists them.
struct Kx858TypeRow
{
    std::array<int32_t, 4> group1;
    int32_t pointsImp0;
    std::array<int32_t, 4> group2;
    int32_t pointsImp1;
    std::array<int32_t, 4> group3;
    int32_t ibias;
    int32_t tdc;
    int32_t delay;
    bool skipDelay;
    bool skipSampEff;
    bool singleTdc;
    bool secondDelay;
    double sampEffFrequency;
    std::set<double> table;
    double tdcFrequency;
    double timeFactor;
};

const std::set<double> TableC = {8e9, 4e9, 2e9, 1e9};
const std::set<double> TableD = {2e9, 1e9};
const std::set<double> TableE = {500e6};
const std::set<double> TableF = {1e9};

const Kx858TypeRow Kx858Rows[TRcCalDescKX858::NbrCalTypes] = {
    {{2, 6, 5, 8},
     40000,
     {3, 7, 6, 9},
     -1,
     {4, 8, 7, 10},
     0,
     0,
     7,
     true,
     true,
     false,
     false,
     2e9,
     TableC,
     1e9,
     1.25},
    {{5, 6, 11, 14},
     40000,
     {6, 7, 12, 15},
     256000,
     {7, 8, 13, 16},
     0,
     0,
     12,
     false,
     false,
     false,
     true,
     2e9,
     TableC,
     1e9,
     1.25},
    {{8, 10, 29, 32},
     20000,
     {9, 10, 30, 33},
     -1,
     {10, 10, 31, 34},
     0,
     1,
     13,
     false,
     true,
     true,
     false,
     1e9,
     TableD,
     1e9,
     1.25},
    {{5, 6, 11, 14},
     20000,
     {6, 7, 12, 15},
     20000,
     {7, 8, 13, 16},
     1,
     0,
     12,
     false,
     false,
     false,
     true,
     2e9,
     TableC,
     1e9,
     1.25},
    {{5, 6, 11, 14},
     20000,
     {6, 7, 12, 15},
     20000,
     {7, 8, 13, 16},
     2,
     0,
     12,
     false,
     false,
     false,
     true,
     2e9,
     TableC,
     1e9,
     1.25},
    {{5, 6, 11, 14},
     40000,
     {6, 7, 12, 15},
     -1,
     {7, 8, 13, 16},
     0,
     0,
     12,
     true,
     true,
     true,
     true,
     500e6,
     TableE,
     500e6,
     1.25},
    {{5, 6, 23, 26},
     40000,
     {6, 7, 24, 27},
     -1,
     {7, 8, 25, 28},
     0,
     2,
     12,
     false,
     false,
     true,
     true,
     2e9,
     TableC,
     1e9,
     1.25},
    {{8, 10, 29, 32},
     20000,
     {9, 10, 30, 33},
     20000,
     {10, 10, 31, 34},
     2,
     1,
     13,
     false,
     true,
     true,
     false,
     1e9,
     TableD,
     1e9,
     0.75},
    {{8, 10, 29, 32},
     20000,
     {9, 10, 30, 33},
     20000,
     {10, 10, 31, 34},
     2,
     1,
     13,
     false,
     true,
     true,
     false,
     1e9,
     TableF,
     1e9,
     0.75},
    {{8, 10, 29, 32},
     20000,
     {9, 10, 30, 33},
     -1,
     {10, 10, 31, 34},
     0,
     1,
     13,
     false,
     true,
     true,
     false,
     1e9,
     TableF,
     1e9,
     1.25},
};

std::array<int32_t, 4> Kx858GroupAt(const TRcCalDescKX858& desc, MvFixedFS fullScale, MvCalImpIndex impIndex)
{
    return {desc.GetAbsoluteOffset(fullScale, impIndex), desc.GetRelativeOffset(fullScale, impIndex),
            desc.GetGainMaster(fullScale, impIndex), desc.GetGainSlave(fullScale, impIndex)};
}

TEST(TRcCalDescKX858, EachCalibrationTypeHasItsSelectorsFlagsAndNumbers)
{
    for (TRcCalDescKX858::CalType type = 0; type < TRcCalDescKX858::NbrCalTypes; ++type) {
        const Kx858TypeRow& row = Kx858Rows[type];
        const TRcCalDescKX858& desc = TRcCalDescKX858::GetCalDesc(type);
        EXPECT_EQ(type, desc.GetCalType());
        EXPECT_EQ(1, desc.GetIsTable()) << type;
        EXPECT_EQ(0, desc.GetRevision()) << type;
        EXPECT_EQ(row.group1, Kx858GroupAt(desc, 22, 0)) << type;
        EXPECT_EQ(row.group1, Kx858GroupAt(desc, 15, 0)) << type;
        EXPECT_EQ(row.group1, Kx858GroupAt(desc, 18, 1)) << type;
        EXPECT_EQ(row.group2, Kx858GroupAt(desc, 14, 1)) << type;
        EXPECT_EQ(row.group2, Kx858GroupAt(desc, 17, 1)) << type;
        EXPECT_EQ(row.group3, Kx858GroupAt(desc, 13, 1)) << type;
        EXPECT_EQ(row.pointsImp0, desc.GetNbrPoints(0)) << type;
        EXPECT_EQ(row.pointsImp1, desc.GetNbrPoints(1)) << type;
        EXPECT_EQ(row.ibias, desc.GetIbias()) << type;
        EXPECT_EQ(row.tdc, desc.GetTDC()) << type;
        EXPECT_EQ(row.delay, desc.GetDelay()) << type;
        EXPECT_EQ(1, desc.GetInternalTrigger()) << type;
        EXPECT_EQ(2, desc.GetExternalTrigger()) << type;
        EXPECT_EQ(row.skipDelay, desc.GetSkipDelay()) << type;
        EXPECT_EQ(row.skipSampEff, desc.GetSkipSampEffCal()) << type;
        EXPECT_EQ(row.singleTdc, desc.GetSingleTdc()) << type;
        EXPECT_EQ(row.secondDelay, desc.GetSecondDelay()) << type;
        EXPECT_EQ(row.sampEffFrequency, desc.GetAdcFreqForSampEffCal()) << type;
        EXPECT_EQ(row.timeFactor, desc.GetCalTimeEstimateFactor()) << type;
        EXPECT_EQ(300, desc.GetDefaultSettlingTime()) << type;
        EXPECT_FALSE(desc.GetHasOldTriggers()) << type;
        std::set<double> tdc = {3e9};
        desc.GetTDCFrequencies(tdc);
        EXPECT_EQ((std::set<double>{3e9, row.tdcFrequency}), tdc) << type;
        EXPECT_TRUE(desc.GetIsPointsXNbrADCS(17, 1)) << type;
        EXPECT_FALSE(desc.GetIsPointsXNbrADCS(18, 1)) << type;
        EXPECT_FALSE(desc.GetIsPointsXNbrADCS(10, 0)) << type;
        EXPECT_TRUE(desc.GetCalibrationFrequencies(0, TRcCalDescA::FreqGainOffsetResync).empty()) << type;
    }
}

TEST(TRcCalDescKX858, TypesOutOfRangeAndTheDefaultDescription)
{
    EXPECT_EQ(0, TRcCalDescKX858::GetCalDesc(-3).GetCalType());
    EXPECT_EQ(9, TRcCalDescKX858::GetCalDesc(10).GetCalType());
    EXPECT_EQ(9, TRcCalDescKX858(42, 1).GetCalType());
    const TRcCalDescKX858 none;
    EXPECT_EQ(0, none.GetIsTable());
    std::set<double> tdc;
    none.GetTDCFrequencies(tdc);
    EXPECT_TRUE(tdc.empty());
    EXPECT_TRUE(none.GetCalibrationFrequencies(0, TRcCalDescA::FreqDelaySampEff).empty());
    TRcCalDescKX858 assigned;
    assigned = TRcCalDescKX858(7, 1);
    EXPECT_EQ(1, assigned.GetIsTable());
    EXPECT_EQ(0.75, assigned.GetCalTimeEstimateFactor());
}

TEST(TRcCalDescKX858, LaterRevisionsOfTheDelaySet13Use14)
{
    for (TRcCalDescKX858::CalType type = 0; type < TRcCalDescKX858::NbrCalTypes; ++type) {
        const int32_t table = Kx858Rows[type].delay;
        EXPECT_EQ(table, TRcCalDescKX858(type, 0).GetDelay()) << type;
        const TRcCalDescKX858 later(type, 1);
        EXPECT_EQ(table == 13 ? 14 : table, later.GetDelay()) << type;
        EXPECT_EQ(1, later.GetRevision()) << type;
    }
    EXPECT_EQ(13, TRcCalDescKX858::GetCalDesc(2).GetDelay());
}

TEST(TRcCalDescKX858, DisablingSamplingEfficiencyAlsoDropsTheSecondDelayPass)
{
    TRcCalDescKX858 desc(1, 1);
    ASSERT_FALSE(desc.GetSkipSampEffCal());
    ASSERT_TRUE(desc.GetSecondDelay());
    desc.DisableSamplEffCal();
    EXPECT_TRUE(desc.GetSkipSampEffCal());
    EXPECT_FALSE(desc.GetSecondDelay());
    EXPECT_FALSE(desc.GetSkipDelay());
    EXPECT_TRUE(TRcCalDescKX858::GetCalDesc(1).GetSecondDelay());
}

} // namespace cal_desc_kx858_test
