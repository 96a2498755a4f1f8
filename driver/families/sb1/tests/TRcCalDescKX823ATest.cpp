#include <gtest/gtest.h>

#include "TestKX823CalInstrument.h"
#include "TRcCalDescKX823A.h"
#include "TRcCalFlags.h"
#include "TRcCalPartList.h"
#include "TRcCalSeqKX823Fast.h"

#include <array>
#include <cstdint>
#include <set>

namespace cal_desc_kx823_test {

// The selectors of the calibration types, in the order of the getters below.
struct TypeRow
{
    std::array<int32_t, 4> group1;
    std::array<int32_t, 4> group2;
    std::array<int32_t, 4> group3;
    int32_t ibias;
    int32_t tdc;
    int32_t tdcResynch;
    int32_t delay;
    bool skipDelay;
    bool hideZkbusSampEff;
    bool skipSampEff;
    bool oldTriggers;
    bool hideAll;
    int32_t settling;
    int32_t pointsImp1;
    int32_t pointsImp0;
};

constexpr std::array<int32_t, 4> Std1 = {2, 2, 5, 8};
constexpr std::array<int32_t, 4> Std2 = {3, 3, 6, 9};
constexpr std::array<int32_t, 4> Std3 = {4, 4, 7, 10};
constexpr std::array<int32_t, 4> Rel1 = {2, 5, 17, 20};
constexpr std::array<int32_t, 4> Rel2 = {3, 5, 18, 21};
constexpr std::array<int32_t, 4> Rel3 = {4, 5, 19, 22};
constexpr std::array<int32_t, 4> Old1 = {2, 9, 5, 8};

const TypeRow Rows[TRcCalDescKX823A::NbrCalTypes] = {
    {Std1, Std2, Std3, 0, 8, 2, 8, false, true, false, false, false, 300, 130000, 10000},
    {Rel1, Rel2, Rel3, 0, 8, 2, 9, true, false, true, false, false, 300, 130000, 10000},
    {Rel1, Rel2, Rel3, 0, 8, 2, 9, true, false, true, false, false, 300, 130000, 10000},
    {Std1, Std2, Std3, 0, 6, 1, 7, false, false, false, false, false, 300, 130000, 10000},
    {Old1, Std2, Std3, 0, 10, 2, 6, false, true, true, true, true, 1000, 130000, 10000},
    {Std1, Std2, Std3, 0, 8, 2, 8, false, true, false, false, true, 601, 130000, 10000},
    {Std1, Std2, Std3, 0, 7, 3, 6, false, true, true, true, true, 1000, 130000, 10000},
    {Std1, Std2, Std3, 0, 8, 2, 8, false, true, false, false, false, 601, 130000, 10000},
    {Rel1, Rel2, Rel3, 3, 8, 2, 9, true, false, true, false, false, 300, 130000, 20000},
    {Rel1, Rel2, Rel3, 3, 8, 2, 9, true, false, true, false, false, 300, 130000, 10000},
    {Old1, Std2, Std3, 0, 5, 1, 6, false, true, true, true, true, 1000, 130000, 10000},
    {Std1, Std2, Std3, 0, 9, 2, 8, false, true, false, false, true, 601, 130000, 10000},
};

std::array<int32_t, 4> GroupAt(const TRcCalDescKX823A& desc, MvFixedFS fullScale, MvCalImpIndex impIndex)
{
    return {desc.GetAbsoluteOffset(fullScale, impIndex), desc.GetRelativeOffset(fullScale, impIndex),
            desc.GetGainMaster(fullScale, impIndex), desc.GetGainSlave(fullScale, impIndex)};
}

TEST(TRcCalDescKX823A, EachCalibrationTypeHasItsSelectorsFlagsAndNumbers)
{
    for (TRcCalDescKX823A::CalType type = 0; type < TRcCalDescKX823A::NbrCalTypes; ++type) {
        const TypeRow& row = Rows[type];
        const TRcCalDescKX823A desc(type);
        EXPECT_EQ(type, desc.GetCalType());
        EXPECT_EQ(row.group1, GroupAt(desc, 22, 0)) << type;
        EXPECT_EQ(row.group2, GroupAt(desc, 15, 1)) << type;
        EXPECT_EQ(row.group3, GroupAt(desc, 12, 1)) << type;
        EXPECT_EQ(row.ibias, desc.GetIbias()) << type;
        EXPECT_EQ(row.tdc, desc.GetTDC()) << type;
        EXPECT_EQ(row.tdcResynch, desc.GetTDCResynch()) << type;
        EXPECT_EQ(row.delay, desc.GetDelay()) << type;
        EXPECT_EQ(1, desc.GetInternalTrigger()) << type;
        EXPECT_EQ(2, desc.GetExternalTrigger()) << type;
        EXPECT_EQ(row.skipDelay, desc.GetSkipDelay()) << type;
        EXPECT_EQ(row.hideZkbusSampEff, desc.GetHideZKBUSSampligEfficiencyErrors()) << type;
        EXPECT_EQ(row.skipSampEff, desc.GetSkipSampEffCal()) << type;
        EXPECT_EQ(row.oldTriggers, desc.GetHasOldTriggers()) << type;
        EXPECT_EQ(row.hideAll, desc.GetHideAllFailures()) << type;
        EXPECT_EQ(row.settling, desc.GetDefaultSettlingTime()) << type;
        EXPECT_EQ(row.pointsImp1, desc.GetNbrPoints(1)) << type;
        EXPECT_EQ(row.pointsImp0, desc.GetNbrPoints(0)) << type;
        EXPECT_EQ(1.0, desc.GetCalTimeEstimateFactor());
        EXPECT_EQ(1e9, desc.GetAdcFreqForSampEffCal());
    }
}

TEST(TRcCalDescKX823A, TheFullScaleAndImpedanceChooseTheGroup)
{
    struct Case
    {
        MvFixedFS fullScale;
        MvCalImpIndex impIndex;
        std::array<int32_t, 4> group;
        bool pointsTimesAdcs;
    };
    const Case cases[] = {{13, 1, Std3, true},  {0, 1, Std3, true},   {14, 1, Std2, true},
                          {17, 1, Std2, true},  {18, 1, Std1, false}, {41, 1, Std1, false},
                          {13, 0, Std1, false}, {15, 0, Std1, false}, {13, 2, Std1, false}};
    const TRcCalDescKX823A desc(0);
    for (const Case& c : cases) {
        EXPECT_EQ(c.group, GroupAt(desc, c.fullScale, c.impIndex)) << c.fullScale << ' ' << c.impIndex;
        EXPECT_EQ(c.pointsTimesAdcs, desc.GetIsPointsXNbrADCS(c.fullScale, c.impIndex))
            << c.fullScale << ' ' << c.impIndex;
    }
}

TEST(TRcCalDescKX823A, TypesOutsideTheTableTakeTheNearestEnd)
{
    for (const auto& [type, expected] : {std::pair{-1, 0}, {-100000, 0}, {12, 11}, {1000, 11}}) {
        EXPECT_EQ(expected, TRcCalDescKX823A::GetCalDesc(type).GetCalType()) << type;
        EXPECT_EQ(expected, TRcCalDescKX823A(type).GetCalType()) << type;
    }
}

TEST(TRcCalDescKX823A, TheTdcFrequencyJoinsTheGivenOnes)
{
    std::set<double> frequencies = {1e9};
    TRcCalDescKX823A(0).GetTDCFrequencies(frequencies);
    EXPECT_EQ((std::set<double>{500e6, 1e9}), frequencies);
}

TEST(TRcCalDescKX823A, ListsNotBuiltAreEmpty)
{
    const TRcCalDescKX823A unset;
    const TRcCalDescKX823A typed(3);
    for (const TRcCalDescKX823A* desc : {&unset, &typed}) {
        EXPECT_TRUE(desc->GetCalibrationFrequencies(0, TRcCalDescA::FreqGainOffsetResync).empty());
        EXPECT_TRUE(desc->GetCalibrationFrequencies(0, TRcCalDescA::FreqDelaySampEff).empty());
    }
    EXPECT_EQ(0, unset.GetDefaultSettlingTime());
}

class CalDescOnInstrument : public TestKX823CalInstrument
{
};

TEST_F(CalDescOnInstrument, TheListsKeepTheFrequenciesTheTimeBaseRunsAtAndTheDelayListNeedsADelayCase)
{
    // The test family's time base runs up to 1 GHz.
    const std::set<double> upTo1GHzA = {400e6, 500e6, 1e9};
    const std::set<double> upTo1GHzB = {200e6, 250e6, 400e6, 500e6, 1e9};
    struct Case
    {
        TRcCalDescKX823A::CalType type;
        MvDelayCase delayCase;
        std::set<double> gain;
        std::set<double> delay;
    };
    const Case cases[] = {{0, 0, upTo1GHzA, {}}, {0, 1, upTo1GHzA, upTo1GHzA}, {2, 2, upTo1GHzB, upTo1GHzB}};
    for (const Case& c : cases) {
        TRcCalDescKX823A desc(c.type);
        conf->values.delayCase = c.delayCase;
        desc.BuildCalFrequecyLists(*measures, board->GetBoardDesc());
        EXPECT_EQ(c.gain, desc.GetCalibrationFrequencies(0, TRcCalDescA::FreqGainOffsetResync)) << c.type;
        EXPECT_EQ(c.delay, desc.GetCalibrationFrequencies(0, TRcCalDescA::FreqDelaySampEff)) << c.type;
        EXPECT_TRUE(desc.GetCalibrationFrequencies(1, TRcCalDescA::FreqGainOffsetResync).empty());
        EXPECT_TRUE(desc.GetCalibrationFrequencies(0, static_cast<TRcCalDescA::Freq>(2)).empty());

        // A copy keeps the lists; building again replaces them.
        const TRcCalDescKX823A copy(desc);
        EXPECT_EQ(c.gain, copy.GetCalibrationFrequencies(0, TRcCalDescA::FreqGainOffsetResync));
        conf->values.delayCase = 0;
        desc.BuildCalFrequecyLists(*measures, board->GetBoardDesc());
        EXPECT_TRUE(desc.GetCalibrationFrequencies(0, TRcCalDescA::FreqDelaySampEff).empty());
    }
    // A filter of no known kind keeps nothing.
    EXPECT_TRUE(
        measures->RemoveInvalidFreq(upTo1GHzA, static_cast<TRcCalibratorMeasuresA::FreqFilter>(2)).empty());
}

TEST_F(CalDescOnInstrument, OnlyTypes8And9FollowEveryGainStepWithAnInputBiasStep)
{
    conf->values.delayCase = 1;
    const TRcCalPartList parts;
    const TRcCalFlags channel0(4, 1, 0, board->GetDigChanDesc(0));
    for (TRcCalDescKX823A::CalType type = 0; type < TRcCalDescKX823A::NbrCalTypes; ++type) {
        TRcCalDescKX823A desc(type);
        desc.BuildCalFrequecyLists(*measures, board->GetBoardDesc());
        const TRcCalSeqKX823Fast sequence("1", false, *measures, board->GetBoardDesc(), desc, parts,
                                          channel0);
        size_t gain = 0;
        size_t ibias = 0;
        TRcCal::Id previous = TRcCal::IdDDrMemory00;
        for (const TRcCalSeq::Step& step : sequence.GetSteps()) {
            gain += step.first == TRcCal::IdBoard_CalAdcGainOffset ? 1 : 0;
            if (step.first == TRcCal::IdBoard_CalIbias) {
                ++ibias;
                EXPECT_EQ(TRcCal::IdBoard_CalAdcGainOffset, previous) << type;
            }
            previous = step.first;
        }
        ASSERT_GT(gain, 0u) << type;
        EXPECT_EQ(type == 8 || type == 9 ? gain : 0u, ibias) << type;
    }
}

} // namespace cal_desc_kx823_test
