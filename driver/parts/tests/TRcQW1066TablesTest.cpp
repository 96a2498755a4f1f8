#include <gtest/gtest.h>

#include "MvStatusCodes.h"
#include "TRcDDr2Registers.h"
#include "TRcQW1066ADCDelays.h"
#include "TRcQW1066FIRFilter.h"
#include "TRcQW1066LookUpTable.h"

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

int32_t Entry(const TRcQW1066LookUpTable& table, int32_t code)
{
    return table.GetValues()[code + 2048];
}

TEST(TRcQW1066LookUpTableTest, NewTablesAreTheIdentityLeftAlignedInTheOutputWidth)
{
    const TRcQW1066LookUpTable twelve(1, 12);
    EXPECT_EQ(twelve.GetIndex(), 1);
    EXPECT_FALSE(twelve.IsLoaded());
    EXPECT_EQ(static_cast<uint32_t>(Entry(twelve, 1)), 0x00100000u);
    EXPECT_EQ(static_cast<uint32_t>(Entry(twelve, -1)), 0xFFF00000u);
    EXPECT_EQ(static_cast<uint32_t>(Entry(TRcQW1066LookUpTable(0, 14), 1)), 0x00040000u);
    EXPECT_EQ(Entry(TRcQW1066LookUpTable(0, 32), -2048), -2048);
    EXPECT_EQ(Entry(TRcQW1066LookUpTable(0, 32), 2047), 2047);
}

TEST(TRcQW1066LookUpTableTest, PolynomialsAreRoundedHalfAwayFromZeroAndSaturateAt12Bits)
{
    struct Case
    {
        std::vector<float> coefficients;
        int32_t at;
        int32_t expected;
    };
    const std::vector<Case> cases = {
        {{0.0f, 1.0f}, -2048, -2048},
        {{0.0f, 1.0f}, 1234, 1234},
        {{5.0f}, -300, 5},
        {{-0.5f}, 17, -1},
        {{0.5f}, 17, 1},
        {{}, 100, 0},
        {{0.0f, 0.0f, 1.0f}, 100, 2047},
        {{0.0f, 0.0f, -1.0f}, -100, -2048},
        {{3.0f, 0.0f, 0.0f, 0.5f}, 0, 3},
        // One unit of the last place within a half of 0, either side.
        {{0.5f, -0x1p-54f}, 1, 0},
        {{-0.5f, 0x1p-54f}, 1, 0},
        // Coefficients read from a module's EEPROM may be any bit pattern.
        {{std::numeric_limits<float>::quiet_NaN()}, 100, 0},
        {{0.0f, std::numeric_limits<float>::infinity()}, 0, 0},
        {{0.0f, std::numeric_limits<float>::infinity()}, 5, 2047},
        {{std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}, 3, 0},
    };
    for (const Case& c : cases) {
        TRcQW1066LookUpTable table(0, 32);
        table.SetLoaded(true);
        table.Calculate(c.coefficients.data(), static_cast<int32_t>(c.coefficients.size()));
        EXPECT_EQ(Entry(table, c.at), c.expected) << c.coefficients.size() << " coefficients at " << c.at;
        EXPECT_FALSE(table.IsLoaded());
    }
    TRcQW1066LookUpTable wide(0, 16);
    const float square[] = {0.0f, 0.0f, 1.0f};
    wide.Calculate(square, 3);
    EXPECT_EQ(Entry(wide, 2047), 2047 << 16);
    TRcQW1066LookUpTable none(0, 32);
    none.Calculate(nullptr, 5);
    EXPECT_EQ(Entry(none, 700), 0);
}

TEST(TRcQW1066ValuesTest, FiltersAndDelaysTakeAtMostTheValuesGiven)
{
    TRcQW1066FIRFilter filter;
    EXPECT_FALSE(filter.IsEncrypted());
    std::array<int32_t, 200> many{};
    many.fill(7);
    EXPECT_EQ(filter.LoadFromValues32(many.data(), 200, true).GetCode(), VI_SUCCESS);
    EXPECT_TRUE(filter.IsEncrypted());
    EXPECT_EQ(filter.GetNbrValues(), 164);
    EXPECT_EQ(filter.GetValues()[163], 7);
    const int16_t few[] = {-1, 2};
    EXPECT_EQ(filter.LoadFromValues16(few, 2, false).GetCode(), VI_SUCCESS);
    EXPECT_EQ(filter.GetValues()[0], -65536);
    EXPECT_EQ(filter.GetValues()[1], 2 * 65536);
    EXPECT_EQ(filter.GetValues()[2], 0);
    EXPECT_EQ(filter.LoadFromFile("coefficients.txt").GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(filter.GetValues()[0], -65536);

    TRcQW1066ADCDelays delays;
    const int32_t values[] = {1, -2, 3, 4, 5};
    EXPECT_EQ(delays.LoadFromValues32(values, 5).GetCode(), VI_SUCCESS);
    EXPECT_EQ(std::vector<int32_t>(delays.GetValues(), delays.GetValues() + 4),
              (std::vector<int32_t>{1, -2, 3, 4}));
    EXPECT_EQ(delays.LoadFromValues16(nullptr, 4).GetCode(), VI_SUCCESS);
    EXPECT_EQ(delays.GetValues()[1], 0);
    EXPECT_EQ(delays.LoadFromFile("delays.txt").GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
}

TEST(TRcDDr2RegistersTest, StatusWordsAndLaneCommandsHaveTheControllersLayout)
{
    using Status = TRcDDr2Registers::DDr2Status;
    EXPECT_TRUE(Status(0x1001).IsAccessLockHeld());
    EXPECT_FALSE(Status(0x1000).IsAccessLockHeld());
    EXPECT_FALSE(Status(0x0001).IsAccessLockHeld());
    EXPECT_EQ(Status(0x00A50000).GetFailedLanes(), 0xA5u);
    EXPECT_TRUE(Status(0x100).IsSelfTestRunning());
    EXPECT_TRUE(Status(0x200).IsSelfTestPassed());
    EXPECT_TRUE(Status(0x400).IsSelfTestFailedToRun());
    EXPECT_EQ(TRcDDr2Registers::ResetLaneDelays(7), 0x000F0000u);
    EXPECT_EQ(TRcDDr2Registers::LaneXUp(3), 0xFF430000u);
    EXPECT_EQ(TRcDDr2Registers::LaneXDown(0), 0xFF800000u);
    EXPECT_EQ(TRcDDr2Registers::LaneYUp(1), 0x00110000u);
    EXPECT_EQ(TRcDDr2Registers::LaneYDown(2), 0x00220000u);
}

} // namespace
