#include <gtest/gtest.h>

#include "AWgCommonCntrlStd.h"
#include "AWgTestRig.h"
#include "AWgTimebaseSetupStd.h"

#include <array>
#include <cstdint>

namespace {

using Row = std::array<int32_t, 7>;

struct TableRow
{
    int32_t rate;
    Row own;
    Row external;
};

// The two clock tables as the module's documentation gives them.
constexpr TableRow Transcription[] = {
    {83, {0, 1, 0, 3, 125, 0, 1}, {0, 1, 0, 1, 250, 0, 1}},
    {84, {0, 1, 0, 3, 100, 0, 1}, {0, 1, 0, 1, 200, 0, 1}},
    {85, {1, 1, 0, 3, 100, 0, 1}, {0, 1, 0, 1, 160, 0, 1}},
    {86, {0, 1, 0, 3, 50, 0, 1}, {0, 1, 0, 1, 200, 0, 1}},
    {87, {1, 1, 0, 3, 50, 0, 1}, {0, 1, 0, 1, 160, 0, 1}},
    {88, {0, 1, 0, 3, 25, 0, 1}, {0, 1, 0, 1, 100, 0, 1}},
    {89, {1, 1, 0, 3, 25, 0, 1}, {0, 1, 0, 1, 80, 0, 1}},
    {90, {0, 1, 0, 2, 25, 0, 1}, {0, 1, 0, 1, 50, 0, 1}},
    {91, {0, 1, 0, 3, 10, 0, 1}, {0, 1, 0, 1, 40, 0, 1}},
    {92, {1, 1, 0, 3, 10, 0, 1}, {0, 1, 0, 1, 32, 0, 1}},
    {93, {0, 1, 0, 3, 5, 0, 1}, {0, 1, 0, 1, 20, 0, 1}},
    {94, {1, 1, 0, 3, 5, 0, 1}, {0, 1, 0, 1, 16, 0, 1}},
    {95, {0, 1, 0, 2, 5, 0, 1}, {0, 1, 0, 1, 10, 0, 1}},
    {96, {1, 1, 0, 2, 5, 0, 1}, {0, 1, 0, 1, 8, 0, 1}},
    {97, {0, 1, 0, 2, 2, 0, 1}, {0, 1, 0, 2, 10, 0, 1}},
    {98, {0, 1, 0, 2, 2, 0, 1}, {0, 1, 0, 1, 4, 0, 1}},
    {99, {1, 1, 0, 2, 2, 0, 1}, {1, 1, 0, 1, 4, 0, 1}},
    {100, {0, 1, 0, 1, 0, 0, 1}, {0, 1, 0, 2, 4, 0, 1}},
    {101, {1, 1, 0, 1, 0, 0, 1}, {1, 1, 0, 2, 4, 0, 1}},
    {102, {0, 1, 0, 0, 0, 0, 1}, {0, 1, 0, 2, 2, 0, 1}},
    {103, {1, 1, 0, 0, 0, 0, 1}, {1, 1, 0, 2, 2, 0, 1}},
    {104, {0, 0, 0, 0, 0, 0, 1}, {0, 1, 0, 3, 0, 0, 1}},
    {105, {1, 0, 0, 0, 0, 0, 1}, {1, 1, 0, 3, 0, 0, 1}},
    {106, {-1, 0, 0, 0, 0, 0, 1}, {-1, 0, 0, 0, 0, 0, 1}},
    {107, {-1, 0, 0, 0, 0, 0, 1}, {-1, 0, 0, 0, 0, 0, 1}},
    {108, {-1, 0, 0, 0, 0, 0, 1}, {-1, 0, 0, 0, 0, 0, 1}},
    {109, {-1, 0, 0, 0, 0, 0, 1}, {-1, 0, 0, 0, 0, 0, 1}},
    {110, {-1, 0, 0, 0, 0, 0, 1}, {-1, 0, 0, 0, 0, 0, 1}},
    {111, {-1, 0, 0, 0, 0, 0, 1}, {-1, 0, 0, 0, 0, 0, 1}},
    {112, {-1, 0, 0, 0, 0, 0, 1}, {-1, 0, 0, 0, 0, 0, 1}},
};

Row Fields(const AWgCommonCntrlStd::ClockRow& row)
{
    return {row.clockPath, row.clockSelect, row.thirdCode, row.dividerBSelect,
            row.dividerA,  row.prescaler,   row.lastCode};
}

Row Fields(const AWgCommonCntrlStd& conf)
{
    return {conf.GetClockPath(), conf.GetClockSelect(), conf.GetThirdCode(), conf.GetDividerBSelect(),
            conf.GetDividerA(),  conf.GetPrescaler(),   conf.GetLastCode()};
}

// Every rate code available, so that any code can be applied.
std::unique_ptr<AWgDesc> EveryRate(int32_t ownVco = 1)
{
    return AWgDescWith(
        {{AWgDesc::ClkSeq, 0}, {AWgDesc::MinGRate, 1}, {AWgDesc::MaxGRate, 124}, {AWgDesc::OwnVCO, ownVco}});
}

AWgCommonCntrlStd Prepared(const AWgDesc& desc, int32_t rate, int32_t clockState = 0)
{
    AWgTimebaseSetupStd timebase(desc);
    timebase.SetGenRate(static_cast<AWgTimebaseSetupA::GenRate>(rate));
    timebase.SetClockState(static_cast<AWgTimebaseSetupA::ClockState>(clockState));
    timebase.Update();
    AWgCommonCntrlStd conf(desc);
    conf.PrepareBoardConf(timebase);
    return conf;
}

TEST(AWgCommonCntrlStd, ClockTablesRowForRow)
{
    static_assert(std::size(Transcription) == AWgCommonCntrlStd::NbrTableRows);
    for (size_t row = 0; row < std::size(Transcription); ++row) {
        EXPECT_EQ(Fields(AWgCommonCntrlStd::OwnVcoTable[row]), Transcription[row].own)
            << Transcription[row].rate;
        EXPECT_EQ(Fields(AWgCommonCntrlStd::ExternalVcoTable[row]), Transcription[row].external)
            << Transcription[row].rate;
    }
    EXPECT_EQ(Fields(AWgCommonCntrlStd::ClockState1Row), (Row{3, 0, 0, 3, 0, 0, 1}));
}

TEST(AWgCommonCntrlStd, EachTableRateTakesItsRow)
{
    const auto own = EveryRate(1);
    const auto external = EveryRate(0);
    for (const TableRow& row : Transcription) {
        EXPECT_EQ(Fields(Prepared(*own, row.rate)), row.own) << row.rate;
        EXPECT_EQ(Fields(Prepared(*external, row.rate)), row.external) << row.rate;
    }
}

TEST(AWgCommonCntrlStd, RatesAbove112TakeTheRowOf106To112)
{
    const auto desc = EveryRate();
    for (int32_t rate : {113, 120, 124}) {
        const AWgCommonCntrlStd conf = Prepared(*desc, rate);
        EXPECT_EQ(Fields(conf), (Row{-1, 0, 0, 0, 0, 0, 1})) << rate;
        EXPECT_EQ(conf.GetCalibrationRate(), 105);
    }
    // Reached through "commGR" on a module bounded at 105.
    const auto common = AWgDescWith({});
    common->Set(AWgDesc::CommGR, 118, 1);
    const AWgCommonCntrlStd conf = Prepared(*common, 118);
    EXPECT_EQ(conf.GetClockPath(), -1);
}

struct CalibrationCase
{
    int32_t rate;
    int32_t clockState;
    int32_t clockPath;
    int32_t clockSelect;
    int32_t calibrationRate;
    int32_t dacRatePosition;
};

TEST(AWgCommonCntrlStd, CalibrationRateAndItsDacPosition)
{
    constexpr CalibrationCase Cases[] = {
        {105, 0, 1, 0, 105, 0},  {103, 0, 1, 1, 103, 1}, {102, 0, 0, 1, 102, 2},
        {104, 0, 0, 0, 104, -1}, {91, 1, 3, 0, 103, 1},  {110, 0, -1, 0, 105, 0},
    };
    const auto desc = EveryRate();
    for (const CalibrationCase& test : Cases) {
        const AWgCommonCntrlStd conf = Prepared(*desc, test.rate, test.clockState);
        EXPECT_EQ(conf.GetClockPath(), test.clockPath) << test.rate;
        EXPECT_EQ(conf.GetClockSelect(), test.clockSelect) << test.rate;
        EXPECT_EQ(conf.GetCalibrationRate(), test.calibrationRate) << test.rate;
        EXPECT_EQ(conf.GetDacRatePosition(), test.dacRatePosition) << test.rate;
    }
    // Only the first "nbrDacGR" codes are searched.
    const auto fewer = EveryRate();
    fewer->Set(AWgDesc::NbrDacGR, 1);
    EXPECT_EQ(Prepared(*fewer, 103).GetDacRatePosition(), -1);
    fewer->Set(AWgDesc::NbrDacGR, 100);
    EXPECT_EQ(Prepared(*fewer, 103).GetDacRatePosition(), 1);
}

struct FoldCase
{
    int32_t rate;
    int32_t row;
    int32_t prescaler;
};

TEST(AWgCommonCntrlStd, SlowRatesFoldOntoTheFirstDecade)
{
    constexpr FoldCase Cases[] = {{76, 83, 98}, {63, 84, 104}, {82, 89, 98}, {7, 84, 96 + 2048}};
    const auto desc = EveryRate();
    for (const FoldCase& test : Cases) {
        const AWgCommonCntrlStd conf = Prepared(*desc, test.rate);
        const Row& row = Transcription[test.row - 83].own;
        EXPECT_EQ(conf.GetClockPath(), row[0]) << test.rate;
        EXPECT_EQ(conf.GetDividerA(), row[4]) << test.rate;
        EXPECT_EQ(conf.GetDividerBSelect(), 0) << test.rate;
        EXPECT_EQ(conf.GetPrescaler(), test.prescaler) << test.rate;
    }
    // Clock state 1 takes its own row whatever the rate.
    const AWgCommonCntrlStd external = Prepared(*desc, 76, 1);
    EXPECT_TRUE(external.GetClockState1());
    EXPECT_EQ(external.GetDividerBSelect(), 3);
    EXPECT_EQ(external.GetPrescaler(), 0);
    EXPECT_EQ(external.GetCalibrationRate(), 103);
}

TEST(AWgCommonCntrlStd, MemoryGeometryOfTheAppliedTimebase)
{
    const auto desc =
        AWgDescWith({{AWgDesc::ChIleave, 2}, {AWgDesc::MaxSegs, 10000}, {AWgDesc::Memory, 0x1000000}});
    AWgTimebaseSetupStd timebase(*desc);
    timebase.SetCombine(AWgTimebaseSetupA::CombineFour);
    timebase.SetNomSegments(8193);
    timebase.SetNomSamples(1000);
    timebase.SetGenMode(3);
    timebase.Update();
    AWgCommonCntrlStd conf(*desc);
    conf.PrepareBoardConf(timebase);
    EXPECT_TRUE(conf.GetLargeMemory());
    EXPECT_TRUE(conf.GetOwnVco());
    EXPECT_EQ(conf.GetSegmentCode(), 0);
    EXPECT_EQ(conf.GetGenGroup(), 64);
    EXPECT_EQ(conf.GetWaveformGroups(), 16);
    EXPECT_EQ(conf.GetWaveformGroups2(), 16);
    EXPECT_EQ(conf.GetConstant(), 1);
    EXPECT_EQ(conf.GetDacMultiplicity(), 4);
    EXPECT_EQ(conf.GetGenMode(), 3);
    EXPECT_EQ(conf.GetNbrDacRates(), 3);
    EXPECT_EQ(conf.GetDacRate(0), 105);
    EXPECT_EQ(conf.GetDacRate(3), 0);
    EXPECT_EQ(conf.GetDacRate(4), 0);

    EXPECT_FALSE(AWgCommonCntrlStd(*MakeAWgDesc("NF866")).GetLargeMemory());
    EXPECT_TRUE(AWgCommonCntrlStd(*MakeAWgDesc("NF866", {11})).GetLargeMemory());
    // A DAC count below one divides as one.
    const auto noDacs = AWgDescWith({{AWgDesc::NDACsCh, 0}, {AWgDesc::Memory, 0x40000}});
    EXPECT_TRUE(AWgCommonCntrlStd(*noDacs).GetLargeMemory());
}

} // namespace
