#include <gtest/gtest.h>

#include "AWgChannelSetupStd.h"
#include "AWgTestRig.h"
#include "MvStatusCodes.h"
#include "TestRoundingMode.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>

namespace {

// One full scale (index 22, 1 V) in the 50-ohm set and none in the other,
// "DC50" the only coupling.
std::unique_ptr<AWgDesc> OneVoltDesc(int32_t varGain)
{
    return AWgDescWith({{AWgDesc::FsSeq, 1},
                        {AWgDesc::MinFS50, 22},
                        {AWgDesc::MaxFS50, 22},
                        {AWgDesc::MinFSInf, 0},
                        {AWgDesc::MaxFSInf, 0},
                        {AWgDesc::Coupl, 8},
                        {AWgDesc::VarGain, varGain}});
}

// Full scales 8, 10 and 13 only, with offset ranges 0.1, 1 and 10 V.
std::unique_ptr<AWgDesc> ThreeScalesDesc()
{
    auto desc = AWgDescWith({{AWgDesc::FsSeq, 1},
                             {AWgDesc::MinFS50, 8},
                             {AWgDesc::MaxFS50, 13},
                             {AWgDesc::MinFSInf, 8},
                             {AWgDesc::MaxFSInf, 13},
                             {AWgDesc::Coupl, 8}});
    desc->Set(AWgDesc::OffRange, 10, 0);
    desc->Set(AWgDesc::OffRange, 19, 1);
    desc->Set(AWgDesc::OffRange, 28, 2);
    return desc;
}

// Every full scale in both sets, with a variable gain.
std::unique_ptr<AWgDesc> EveryFullScaleDesc()
{
    return AWgDescWith({{AWgDesc::FsSeq, 0},
                        {AWgDesc::MinFS50, 0},
                        {AWgDesc::MaxFS50, 41},
                        {AWgDesc::MinFSInf, 0},
                        {AWgDesc::MaxFSInf, 41},
                        {AWgDesc::Coupl, 8},
                        {AWgDesc::VarGain, 1}});
}

} // namespace

TEST(AWgChannelSetupStd, TablesOfFullScalesAndOffsetRanges)
{
    const auto& fs = AWgChannelSetupStd::FullScaleVolts;
    EXPECT_EQ(fs[0], 0.0);
    for (auto [index, volts] : {std::pair{1, 0.001},
                                {8, 0.01},
                                {15, 0.1},
                                {22, 1.0},
                                {29, 10.0},
                                {36, 100.0},
                                {41, 500.0},
                                {2, 0.0015}}) {
        EXPECT_NEAR(fs[static_cast<size_t>(index)], volts, volts * 1e-12) << index;
    }
    const auto& off = AWgChannelSetupStd::OffsetRangeVolts;
    for (auto [index, volts] :
         {std::pair{0, 0.0}, {1, 0.01}, {10, 0.1}, {19, 1.0}, {28, 10.0}, {37, 100.0}, {45, 800.0}}) {
        EXPECT_NEAR(off[static_cast<size_t>(index)], volts, volts * 1e-12) << index;
    }
}

// Each full scale is the double nearest its decimal value, as the C
// library reads that value from text: 0.15 V and 0.3 V read back as such,
// and a full scale asked for exactly keeps a variable gain of 1.
TEST(AWgChannelSetupStd, FullScalesAreTheNearestDoubles)
{
    const char* const mantissas[7] = {"1", "1.5", "2", "3", "4", "5", "8"};
    const auto& fs = AWgChannelSetupStd::FullScaleVolts;
    for (int32_t index = 1; index < AWgChannelSetupA::NbrFullScales; ++index) {
        const std::string text =
            std::string(mantissas[(index - 1) % 7]) + "e" + std::to_string((index - 1) / 7 - 3);
        EXPECT_EQ(fs[static_cast<size_t>(index)], std::strtod(text.c_str(), nullptr)) << text;
    }
    const auto desc = EveryFullScaleDesc();
    for (const double volts : {0.15, 0.3}) {
        AWgChannelSetupStd setup(*desc, 0);
        setup.SetFullScale(volts);
        setup.Update();
        EXPECT_EQ(setup.ConvertFullScaleToVolts(setup.GetFixScale()), volts);
        EXPECT_EQ(setup.GetVarGain(), 1.0) << volts;
        EXPECT_EQ(setup.GetFullScale(), volts);
    }
}

// A full scale between the fixed ones takes the variable gain, and reads
// back, as rounding to nearest gives them, in every rounding mode of the
// calling program: 38 mV on the scale of 40 mV, a gain of 0.95, took a gain
// and read a full scale one unit of the last place off rounding upward.
TEST(AWgChannelSetupStd, AFullScaleIsTheSameInEveryRoundingMode)
{
    AWgChannelSetupStd setup(*EveryFullScaleDesc(), 0);
    const auto read = [&setup](double volts) {
        setup.SetFullScale(volts);
        setup.Update();
        return std::pair{setup.GetVarGain(), setup.GetFullScale()};
    };
    for (int32_t millivolts = 1; millivolts <= 20000; millivolts += 37) {
        const double volts = millivolts / 1000.0;
        const auto nearest = read(volts);
        for (const int mode : TestRoundingMode::Modes) {
            std::pair<double, double> reading;
            {
                const TestRoundingMode rounding(mode);
                reading = read(volts);
            }
            EXPECT_EQ(nearest.first, reading.first) << volts << ' ' << TestRoundingMode::Name(mode);
            EXPECT_EQ(nearest.second, reading.second) << volts << ' ' << TestRoundingMode::Name(mode);
        }
    }
}

TEST(AWgChannelSetupStd, SingleFiftyOhmScaleMovesTheCouplingAndGain)
{
    for (int32_t varGain : {0, 1}) {
        AWgChannelSetupStd setup(*OneVoltDesc(varGain), 0);
        EXPECT_EQ(setup.GetNbrAvailableFScales(), 1);
        EXPECT_TRUE(setup.IsAvailableFScale(22));
        EXPECT_FALSE(setup.IsAvailableFScale(21));
        setup.Update();
        EXPECT_EQ(setup.GetCoupling(), AWgChannelSetupA::CouplingDC50);
        EXPECT_EQ(setup.SetFullScale(1.2).GetCode(), VI_SUCCESS);
        setup.Update();
        EXPECT_EQ(setup.GetFixScale(), 22);
        EXPECT_DOUBLE_EQ(setup.GetFullScale(), varGain == 1 ? 1.2 : 1.0);
    }
}

TEST(AWgChannelSetupStd, ConversionsRunOverTheWholeTable)
{
    AWgChannelSetupStd setup(*OneVoltDesc(0), 0);
    EXPECT_EQ(setup.ConvertVoltsToFullScale(0.0016), 2);
    EXPECT_EQ(setup.ConvertVoltsToFullScale(1e9), 41);
    EXPECT_EQ(setup.ConvertVoltsToFullScale(-3.0), 0);
    EXPECT_DOUBLE_EQ(setup.ConvertFullScaleToVolts(41), 500.0);
    EXPECT_EQ(setup.ConvertFullScaleToVolts(42), 0.0);
    EXPECT_EQ(setup.ConvertFullScaleToVolts(-1), 0.0);
    setup.SetFixScale(2);
    setup.Update();
    EXPECT_EQ(setup.GetFixScale(), 22);
}

TEST(AWgChannelSetupStd, AFullScaleFarBeyondTheTableTakesTheNearestEnd)
{
    // From these values every distance to the table rounds alike; the end
    // on their side is still the nearest.
    const double huge = std::numeric_limits<double>::max();
    const double infinity = std::numeric_limits<double>::infinity();
    const struct
    {
        double volts;
        int32_t index;
        int32_t applied;
    } cases[] = {
        {1e300, 41, 13}, {huge, 41, 13}, {infinity, 41, 13}, {-1e300, 0, 8}, {-infinity, 0, 8},
    };
    for (const auto& c : cases) {
        AWgChannelSetupStd setup(*ThreeScalesDesc(), 0);
        EXPECT_EQ(setup.ConvertVoltsToFullScale(c.volts), c.index) << c.volts;
        EXPECT_EQ(setup.SetFullScale(c.volts).GetCode(), VI_SUCCESS) << c.volts;
        EXPECT_EQ(setup.GetFixScale(), c.applied) << c.volts;
    }
}

TEST(AWgChannelSetupStd, OffsetRangesFollowTheAvailableScales)
{
    AWgChannelSetupStd setup(*ThreeScalesDesc(), 0);
    EXPECT_NEAR(setup.GetOffsetRange(8), 0.1, 1e-7);
    EXPECT_NEAR(setup.GetOffsetRange(10), 1.0, 1e-7);
    EXPECT_NEAR(setup.GetOffsetRange(13), 10.0, 1e-6);
    EXPECT_EQ(setup.GetOffsetRange(9), 0.0);
    setup.SetFixScale(10);
    setup.SetOffset(5.0);
    setup.Update();
    EXPECT_NEAR(setup.GetOffset(), 1.0, 1e-7);
    setup.SetOffset(std::numeric_limits<double>::quiet_NaN());
    setup.Update();
    EXPECT_NEAR(setup.GetOffset(), 1.0, 1e-7);
}

TEST(AWgChannelSetupStd, OffsetRangeElementOutsideTheTableGivesNoRange)
{
    for (int32_t code : {-1, 46, 127}) {
        auto desc = ThreeScalesDesc();
        desc->Set(AWgDesc::OffRange, code, 1);
        AWgChannelSetupStd setup(*desc, 0);
        EXPECT_EQ(setup.GetOffsetRange(10), 0.0) << code;
        EXPECT_NEAR(setup.GetOffsetRange(13), 10.0, 1e-6);
    }
}

TEST(AWgChannelSetupStd, InformationRequests)
{
    AWgChannelSetupStd setup(*ThreeScalesDesc(), 0);
    int32_t count = 0;
    EXPECT_EQ(setup.GetInfo("CHVFSR#", &count).GetCode(), VI_SUCCESS);
    EXPECT_EQ(count, 3);
    double value = -1.0;
    EXPECT_EQ(setup.GetInfo("CHVFSR1", &value).GetCode(), VI_SUCCESS);
    EXPECT_DOUBLE_EQ(value, 0.02);
    EXPECT_EQ(setup.GetInfo("CHVOFFRANGE2", &value).GetCode(), VI_SUCCESS);
    EXPECT_NEAR(value, 10.0, 1e-6);
    for (const char* silent : {"CHVFSR7", "CHVFSR", "CHVFSRX", "CHVFSR99999999999999999999"}) {
        value = -1.0;
        EXPECT_EQ(setup.GetInfo(silent, &value).GetCode(), VI_SUCCESS) << silent;
        EXPECT_EQ(value, -1.0) << silent;
    }
    EXPECT_EQ(setup.GetInfo("CHVXYZ", &value).GetCode(), MORVANE_ERROR_PARAM_STRING_INVALID);
}

// Callers format the keys as "ChVFSR %d" and "ChVFSR #": a blank between the
// word and the number is part of the request, as it is for the count.
TEST(AWgChannelSetupStd, InformationRequestsWithABlankBeforeTheNumber)
{
    AWgChannelSetupStd setup(*ThreeScalesDesc(), 0);
    struct Row
    {
        const char* request;
        double expected;
    };
    for (const Row& row :
         {Row{"CHVFSR 0", 0.01}, Row{"CHVFSR 1", 0.02}, Row{"CHVFSR  2", 0.05}, Row{"CHVOFFRANGE 2", 10.0}}) {
        double value = -1.0;
        EXPECT_EQ(setup.GetInfo(row.request, &value).GetCode(), VI_SUCCESS) << row.request;
        EXPECT_NEAR(value, row.expected, 1e-6) << row.request;
    }
    for (const char* silent : {"CHVFSR 7", "CHVFSR ", "CHVFSR -1", "CHVFSR X"}) {
        double value = -1.0;
        EXPECT_EQ(setup.GetInfo(silent, &value).GetCode(), VI_SUCCESS) << silent;
        EXPECT_EQ(value, -1.0) << silent;
    }
}

TEST(AWgChannelSetupStd, EnumerationSettersAdaptOutOfRangeCodes)
{
    AWgChannelSetupStd setup(*MakeAWgDesc("NF866"), 0);
    EXPECT_EQ(setup.SetCoupling(-1).GetCode(), MORVANE_WARN_SETUP_ADAPTED);
    EXPECT_EQ(setup.SetCoupling(9).GetCode(), MORVANE_WARN_SETUP_ADAPTED);
    EXPECT_EQ(setup.SetFilter(1).GetCode(), MORVANE_WARN_SETUP_ADAPTED);
    EXPECT_EQ(setup.SetFixScale(42).GetCode(), MORVANE_WARN_SETUP_ADAPTED);
    EXPECT_EQ(setup.SetCoupling(3).GetCode(), VI_SUCCESS);
    EXPECT_EQ(setup.SetFullScale(std::numeric_limits<double>::quiet_NaN()).GetCode(), VI_SUCCESS);
    setup.Update();
    EXPECT_TRUE(std::isfinite(setup.GetFullScale()));
}
