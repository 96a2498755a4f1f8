#include <gtest/gtest.h>

#include <array>
#include <set>

#include "TRcCalDescKX996.h"

namespace {

// The eleven selectors in field order.
std::array<int32_t, 11> Selectors(const TRcCalDescKX996& desc)
{
    return {desc.GetAbsoluteOffset(22, 0),
            desc.GetAbsoluteOffset(20, 0),
            desc.GetRelativeOffset(22, 0),
            desc.GetTDC(),
            desc.GetGainMaster(22, 0),
            desc.GetGainSlave(22, 0),
            desc.GetGainMaster(20, 0),
            desc.GetGainSlave(20, 0),
            desc.GetDelay(),
            desc.GetDelaySingle(),
            desc.GetInternalTrigger()};
}

TEST(TRcCalDescKX996, EachCalibrationTypeSelectsItsRowAndOutOfRangeTypesClamp)
{
    const std::array<std::array<int32_t, 11>, TRcCalDescKX996::NbrCalTypes> table = {{
        {0, 1, 0, 0, 0, 0, 0, 0, 0, 4, 0},
        {0, 1, 1, 0, 1, 2, 3, 4, 0, 4, 0},
        {0, 1, 1, 0, 1, 2, 3, 4, 1, 4, 0},
        {0, 1, 1, 1, 1, 2, 3, 4, 1, 4, 0},
        {0, 1, 1, 2, 1, 2, 3, 4, 1, 4, 0},
        {0, 1, 1, 3, 1, 2, 3, 4, 3, 4, 0},
        {0, 1, 1, 4, 1, 2, 3, 4, 3, 4, 0},
    }};
    for (int32_t calType = 0; calType < TRcCalDescKX996::NbrCalTypes; ++calType) {
        EXPECT_EQ(table[static_cast<std::size_t>(calType)], Selectors(TRcCalDescKX996::GetCalDesc(calType)))
            << calType;
        EXPECT_EQ(table[static_cast<std::size_t>(calType)], Selectors(TRcCalDescKX996(calType))) << calType;
    }
    EXPECT_EQ(table[0], Selectors(TRcCalDescKX996::GetCalDesc(-1)));
    EXPECT_EQ(table[6], Selectors(TRcCalDescKX996::GetCalDesc(9)));

    TRcCalDescKX996 assigned;
    EXPECT_EQ((std::array<int32_t, 11>{}), Selectors(assigned));
    assigned = TRcCalDescKX996(5);
    EXPECT_EQ(table[5], Selectors(assigned));
    EXPECT_EQ(assigned.GetInternalTrigger(), assigned.GetExternalTrigger());
}

TEST(TRcCalDescKX996, LargeScaleConstantsStartAboveHalfAVolt)
{
    const TRcCalDescKX996 desc(11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21);
    for (const MvCalImpIndex impIndex : {0, 1}) {
        EXPECT_EQ(12, desc.GetAbsoluteOffset(20, impIndex));
        EXPECT_EQ(11, desc.GetAbsoluteOffset(21, impIndex));
        EXPECT_EQ(17, desc.GetGainMaster(20, impIndex));
        EXPECT_EQ(15, desc.GetGainMaster(21, impIndex));
        EXPECT_EQ(18, desc.GetGainSlave(20, impIndex));
        EXPECT_EQ(16, desc.GetGainSlave(21, impIndex));
        EXPECT_EQ(13, desc.GetRelativeOffset(0, impIndex));
    }
    EXPECT_EQ(19, desc.GetDelay());
    EXPECT_EQ(20, desc.GetDelaySingle());
}

TEST(TRcCalDescKX996, FixedAnswers)
{
    const TRcCalDescKX996& desc = TRcCalDescKX996::GetCalDesc(3);
    for (MvFixedFS fullScale = 0; fullScale <= 41; ++fullScale) {
        EXPECT_EQ(fullScale <= 17, desc.GetIsPointsXNbrADCS(fullScale, 1)) << fullScale;
        EXPECT_FALSE(desc.GetIsPointsXNbrADCS(fullScale, 0)) << fullScale;
        EXPECT_FALSE(desc.GetIsPointsXNbrADCS(fullScale, 2)) << fullScale;
    }
    std::set<double> frequencies{1e6};
    desc.GetTDCFrequencies(frequencies);
    EXPECT_EQ((std::set<double>{1e6, 500e6}), frequencies);
    desc.GetTDCFrequencies(frequencies);
    EXPECT_EQ(2u, frequencies.size());
    EXPECT_TRUE(desc.GetCalibrationFrequencies(0, TRcCalDescA::FreqGainOffsetResync).empty());
    EXPECT_TRUE(desc.GetCalibrationFrequencies(2, TRcCalDescA::FreqDelaySampEff).empty());
    EXPECT_EQ(40000, desc.GetNbrPoints(0));
    EXPECT_EQ(601, desc.GetDefaultSettlingTime());
    EXPECT_EQ(0, desc.GetIbias());
    EXPECT_EQ(1.0, desc.GetCalTimeEstimateFactor());
    EXPECT_FALSE(desc.GetSkipDelay());
    EXPECT_TRUE(desc.GetSkipSampEffCal());
    EXPECT_TRUE(desc.GetHasOldTriggers());
    EXPECT_EQ(0.0, desc.GetAdcFreqForSampEffCal());
}

} // namespace
