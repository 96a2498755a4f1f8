#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "UTlCoherentDouble.h"
#include "UTlCoherentEnum.h"
#include "UTlCoherentEnumLong.h"
#include "UTlCoherentLong.h"
#include "UTlCoherentScale.h"
#include "UTlScale.h"
#include "UTlVarDouble.h"
#include "UTlVarEnum.h"
#include "UTlVarEnumLong.h"
#include "UTlVarLong.h"
#include "UTlVarScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace var_test {

constexpr ViStatus Adapted = MORVANE_WARN_SETUP_ADAPTED;
constexpr ViStatus Success = VI_SUCCESS;
const double NotANumber = std::numeric_limits<double>::quiet_NaN();

TEST(UTlVarLong, AdaptationRoundsTowardZeroToTheModuloThenClamps)
{
    struct Case
    {
        int32_t minimum;
        int32_t maximum;
        int32_t start;
        int32_t expected;
        ViStatus status;
    };
    const Case cases[] = {
        {0, 100, 8, 8, Success},
        {0, 100, 10, 8, Adapted},
        {-10, 100, -7, -4, Adapted},
        {0, 100, 103, 100, Adapted},
        {-10, 100, -12, -10, Adapted},
        // With the minimum above the maximum, anything at or above the minimum gives the maximum.
        {50, 20, 60, 20, Adapted},
    };
    for (const Case& c : cases) {
        UTlVarLong variable(c.start, -1000, 1000, 4);
        EXPECT_EQ(variable.SetLimits(c.minimum, c.maximum).GetCode(), c.status) << c.start;
        EXPECT_EQ(variable.Get(), c.expected) << c.start;
    }
}

TEST(UTlVarLong, InitClampsButDoesNotRoundToTheModulo)
{
    UTlVarLong variable(10, 0, 100, 4);
    EXPECT_EQ(variable.Get(), 10);
    variable.Init(200, 0, 100, 4);
    EXPECT_EQ(variable.Get(), 100);
    variable.Init(-3, 0, 100, 4);
    EXPECT_EQ(variable.Get(), 0);
    // A modulo below 1 would divide by zero; it counts as 1.
    variable.Init(7, 0, 100, 0);
    EXPECT_EQ(variable.GetModulo(), 1);
    EXPECT_EQ(variable.Adapt(7).GetCode(), Success);
}

TEST(UTlCoherentLong, KeepsRequestedCoherentAndSavedValues)
{
    UTlCoherentLong variable(10, 0, 100, 4);
    EXPECT_EQ(variable.Get(UTlVar::Status::Requested), 10);
    EXPECT_EQ(variable.Get(UTlVar::Status::Coherent), 10);
    EXPECT_EQ(variable.Get(UTlVar::Status::Saved), 10);
    EXPECT_EQ(variable.Mod(5).GetCode(), Success);
    EXPECT_EQ(variable.Get(UTlVar::Status::Requested), 15);
    EXPECT_EQ(variable.Get(), 10);
    UTlCoherentLong top(std::numeric_limits<int32_t>::max(), 0, std::numeric_limits<int32_t>::max(), 1);
    top.Mod(1);
    EXPECT_EQ(top.Get(UTlVar::Status::Requested), std::numeric_limits<int32_t>::max());
}

TEST(UTlVarDouble, AdaptationClampsAndRefusesNaN)
{
    UTlVarDouble variable(0.25, 0.0, 1.0);
    EXPECT_EQ(variable.Adapt(1.5).GetCode(), Adapted);
    EXPECT_EQ(variable.Get(), 1.0);
    EXPECT_EQ(variable.Adapt(-2.0).GetCode(), Adapted);
    EXPECT_EQ(variable.Get(), 0.0);
    EXPECT_EQ(variable.Adapt(0.5).GetCode(), Success);
    EXPECT_EQ(variable.Get(), 0.5);
    EXPECT_EQ(variable.Adapt(NotANumber).GetCode(), MORVANE_ERROR_ATTR_INVALID_VALUE);
    EXPECT_EQ(variable.Get(), 0.5);
    EXPECT_EQ(variable.SetLimits(NotANumber, 2.0).GetCode(), MORVANE_ERROR_ATTR_INVALID_VALUE);
    EXPECT_EQ(variable.GetMinimum(), 0.0);
    EXPECT_EQ(variable.SetLimits(0.75, 2.0).GetCode(), Adapted);
    EXPECT_EQ(variable.Get(), 0.75);
    variable.Init(NotANumber, -1.0, 1.0);
    EXPECT_EQ(variable.Get(), -1.0);
}

TEST(UTlCoherentDouble, SetStoresTheRequestAndRefusesNaN)
{
    UTlCoherentDouble variable(0.5, 0.0, 1.0);
    EXPECT_EQ(variable.Set(3.0).GetCode(), Success);
    EXPECT_EQ(variable.Get(UTlVar::Status::Requested), 3.0);
    EXPECT_EQ(variable.Get(), 0.5);
    EXPECT_EQ(variable.Set(NotANumber).GetCode(), MORVANE_ERROR_ATTR_INVALID_VALUE);
    EXPECT_EQ(variable.Get(UTlVar::Status::Requested), 3.0);
    variable.Mod(0.25);
    EXPECT_EQ(variable.Get(UTlVar::Status::Requested), 0.75);
    EXPECT_EQ(variable.Get(UTlVar::Status::Saved), 0.5);
}

TEST(UTlScale, FewerThanTwoPointsMakeOnePointAtTheLastValue)
{
    const UTlScale single(1.0, 5.0, 1);
    EXPECT_EQ(single.GetFirst(), 5.0);
    EXPECT_EQ(single.GetLast(), 5.0);
    EXPECT_EQ(single.GetStep(), 5.0);
    EXPECT_EQ(single.GetNbrPoints(), 1);
    const UTlScale ten(0.0, 10.0, 11);
    EXPECT_EQ(ten.GetStep(), 1.0);
}

class UTlVarScaleTest : public ::testing::Test
{
protected:
    const UTlScale m_scales[2] = {UTlScale(0.0, 10.0, 11), UTlScale(10.0, 100.0, 10)};
    UTlVarScale m_variable{0.0, 2, m_scales};
};

TEST_F(UTlVarScaleTest, MovesCountASharedPointOnce)
{
    EXPECT_EQ(m_variable.Move(9.0, 2), 20.0);
    EXPECT_EQ(m_variable.Move(20.0, -2), 9.0);
    EXPECT_EQ(m_variable.Move(14.0, 0), 10.0);
    EXPECT_EQ(m_variable.Move(95.0, 5), 100.0);
    EXPECT_EQ(m_variable.Move(3.0, -5), 0.0);
    EXPECT_EQ(m_variable.Move(0.0, 25), 100.0);
}

TEST_F(UTlVarScaleTest, AdaptsToTheNearestPoint)
{
    struct Case
    {
        double wanted;
        double expected;
        ViStatus status;
    };
    const Case cases[] = {
        {14.0, 10.0, Adapted}, {15.0, 20.0, Adapted},   {10.05, 10.0, Success},
        {-3.0, 0.0, Adapted},  {250.0, 100.0, Adapted}, {7.0, 7.0, Success},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_variable.Adapt(c.wanted).GetCode(), c.status) << c.wanted;
        EXPECT_DOUBLE_EQ(m_variable.Get(), c.expected) << c.wanted;
    }
    EXPECT_EQ(m_variable.Adapt(NotANumber).GetCode(), MORVANE_ERROR_ATTR_INVALID_VALUE);
    EXPECT_DOUBLE_EQ(m_variable.Get(), 7.0);
}

TEST_F(UTlVarScaleTest, IndicesCountFromBothEnds)
{
    int32_t scale = -1;
    int32_t fromTop = -1;
    int32_t fromBottom = -1;
    m_variable.GetIndices(30.0, scale, fromTop, fromBottom);
    EXPECT_EQ(scale, 1);
    EXPECT_EQ(fromBottom, 2);
    EXPECT_EQ(fromTop, 7);
    m_variable.GetIndices(-5.0, scale, fromTop, fromBottom);
    EXPECT_EQ(scale, 0);
    EXPECT_EQ(fromBottom, 0);
    EXPECT_EQ(fromTop, 10);
}

// Between scales that do not touch, stepping from the last point of one to
// the first point of the next is one step of its own, in both directions.
TEST(UTlVarScale, MovesAcrossAGapBetweenScalesTakeOneStep)
{
    const UTlScale scales[3] = {UTlScale(0.0, 10.0, 11), UTlScale(20.0, 100.0, 9),
                                UTlScale(200.0, 1000.0, 9)};
    const UTlVarScale variable(0.0, 3, scales);
    const struct
    {
        double start;
        int32_t points;
        double expected;
    } cases[] = {
        {9.0, 1, 10.0},    {9.0, 2, 20.0},     {10.0, 1, 20.0},   {20.0, -1, 10.0},   {20.0, -2, 9.0},
        {100.0, 1, 200.0}, {200.0, -1, 100.0}, {10.0, 10, 200.0}, {200.0, -10, 10.0}, {5.0, 40, 1000.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(variable.Move(c.start, c.points), c.expected) << c.start << " by " << c.points;
    }
}

TEST(UTlVarScale, WithoutScalesUsesTheDefaultScale)
{
    UTlVarScale variable(0.7, 0, nullptr);
    EXPECT_EQ(variable.NbrScales(), 1);
    EXPECT_EQ(variable.Get(), 1.0);
    UTlCoherentScale coherent(0.2, 0, nullptr);
    EXPECT_EQ(coherent.Get(UTlVar::Status::Saved), 0.0);
    EXPECT_EQ(coherent.Mod(1).GetCode(), Success);
    EXPECT_EQ(coherent.Get(UTlVar::Status::Requested), 1.0);
    EXPECT_EQ(coherent.Set(NotANumber).GetCode(), MORVANE_ERROR_ATTR_INVALID_VALUE);
}

class UTlVarEnumTest : public ::testing::Test
{
protected:
    bool m_available[5] = {true, true, true, true, true};
    UTlVarEnum m_variable{0, 5, false, nullptr, m_available, nullptr};
};

TEST_F(UTlVarEnumTest, AdaptationMovesToTheNearestAvailableEntry)
{
    m_available[2] = false;
    EXPECT_EQ(m_variable.Adapt(2).GetCode(), Adapted);
    EXPECT_EQ(m_variable.Get(), 3);
    m_available[3] = false;
    m_variable.Adapt(2);
    EXPECT_EQ(m_variable.Get(), 1);
    EXPECT_EQ(m_variable.Adapt(-1).GetCode(), Adapted);
    EXPECT_EQ(m_variable.Get(), 0);
    EXPECT_EQ(m_variable.Adapt(4).GetCode(), Success);
    EXPECT_EQ(m_variable.Adapt(9).GetCode(), Adapted);
    EXPECT_EQ(m_variable.Get(), 4);
}

TEST_F(UTlVarEnumTest, CircularAdaptationMeasuresAroundTheEnd)
{
    bool available[5] = {true, false, false, false, true};
    UTlVarEnum circular(0, 5, true, nullptr, available, nullptr);
    circular.Adapt(1);
    EXPECT_EQ(circular.Get(), 0);
    circular.Adapt(3);
    EXPECT_EQ(circular.Get(), 4);
    EXPECT_EQ(circular.Move(4, 1), 0);
    EXPECT_EQ(circular.GetNbrAvailable(), 2);
}

TEST_F(UTlVarEnumTest, MovesStopAtTheLastAvailableEntry)
{
    EXPECT_EQ(m_variable.Move(3, 0), 3);
    EXPECT_EQ(m_variable.Move(3, 10), 4);
    m_available[4] = false;
    EXPECT_EQ(m_variable.Move(1, 10), 3);
    EXPECT_EQ(m_variable.Move(3, -2), 1);
}

TEST_F(UTlVarEnumTest, SetAvailableReadaptsAndReportsAChange)
{
    m_variable.Adapt(2);
    bool changed = false;
    EXPECT_EQ(m_variable.SetAvailable(2, false, &changed).GetCode(), Adapted);
    EXPECT_TRUE(changed);
    EXPECT_EQ(m_variable.Get(), 3);
    EXPECT_EQ(m_variable.SetAvailable(2, false, &changed).GetCode(), Success);
    EXPECT_FALSE(changed);

    bool others[5] = {true, true, true, false, true};
    EXPECT_EQ(m_variable.SetAvailable(others, &changed).GetCode(), Adapted);
    EXPECT_TRUE(changed);
    EXPECT_EQ(m_variable.Get(), 4);
    EXPECT_EQ(m_variable.SetAvailable(others, &changed).GetCode(), Success);
    EXPECT_FALSE(changed);
    EXPECT_EQ(m_variable.SetAvailable(others, &changed, true).GetCode(), Success);
    EXPECT_TRUE(changed);
}

TEST(UTlVarEnum, RealValuesAndNames)
{
    const double values[3] = {1.0, 2.0, 0.0};
    const char* names[3] = {"one", "two", "zero"};
    UTlVarEnum variable(1, 3, false, names, nullptr, values);
    EXPECT_EQ(variable.FindClosestEnum(1.5), 0);
    EXPECT_EQ(variable.FindClosestEnum(1.6), 1);
    EXPECT_EQ(variable.ConvertToDouble(1), 2.0);
    EXPECT_EQ(variable.ConvertToDouble(7), 0.0);
    EXPECT_STREQ(variable.ConvertToString(2), "zero");
    EXPECT_EQ(variable.GetReciprocalMap().at(0.5), 1);
    EXPECT_EQ(variable.GetReciprocalMap().at(0.0), 2);
    UTlVarEnum bare(9, 3, false, nullptr, nullptr, nullptr);
    EXPECT_EQ(bare.Get(), 2);
    EXPECT_EQ(bare.FindClosestEnum(5.0), 0);
    EXPECT_STREQ(bare.ConvertToString(0), "");
    UTlVarEnum empty(0, 0, false, nullptr, nullptr, nullptr);
    EXPECT_EQ(empty.Adapt(3).GetCode(), Adapted);
    EXPECT_EQ(empty.Get(), 0);
    EXPECT_EQ(empty.GetNbrAvailable(), 0);
    EXPECT_STREQ(empty.ConvertToString(0), "");
}

TEST(UTlCoherentEnum, SetClampsTheRequestedIndex)
{
    UTlCoherentEnum variable(1, 5, false, nullptr, nullptr, nullptr);
    EXPECT_EQ(variable.Set(7).GetCode(), Adapted);
    EXPECT_EQ(variable.Get(UTlVar::Status::Requested), 4);
    EXPECT_EQ(variable.Get(), 1);
    EXPECT_EQ(variable.Mod(2).GetCode(), Success);
    EXPECT_EQ(variable.Get(UTlVar::Status::Requested), 3);
}

TEST(UTlVarEnumLong, AdaptationGoesToTheNearestAvailableValue)
{
    const int32_t values[3] = {10, 20, 30};
    UTlVarEnumLong variable(0);
    variable.Init(25, 3, values, nullptr);
    EXPECT_EQ(variable.Get(), 20);
    EXPECT_EQ(variable.Adapt(30).GetCode(), Success);
    EXPECT_EQ(variable.Adapt(-2147483647 - 1).GetCode(), Adapted);
    EXPECT_EQ(variable.Get(), 10);
    bool changed = false;
    for (int32_t value : values) {
        variable.SetAvailable(value, false, &changed);
    }
    EXPECT_TRUE(changed);
    EXPECT_EQ(variable.Adapt(20).GetCode(), Adapted);
    EXPECT_EQ(variable.Get(), 0);
    UTlVarEnumLong empty(5);
    empty.Init(5, 0, nullptr, nullptr);
    EXPECT_EQ(empty.GetNbrEnums(), 0);
    EXPECT_EQ(empty.Get(), 0);
}

TEST(UTlVarEnumLong, NamesAreLookedUpAmongAvailableEntries)
{
    const int32_t values[3] = {10, 20, 30};
    const std::string longName(300, 'n');
    const std::string longNameVariant = longName.substr(0, 256) + "different tail";
    const char* names[3] = {"ten", "twenty", longName.c_str()};
    UTlCoherentEnumLong variable(0);
    variable.Init(20, 3, values, names);
    EXPECT_TRUE(variable.IsStringCompatible());
    EXPECT_STREQ(variable.GetAsString(), "twenty");
    int32_t value = 0;
    EXPECT_EQ(variable.GetStringVal("ten", value).GetCode(), Success);
    EXPECT_EQ(value, 10);
    EXPECT_EQ(variable.GetStringVal(longNameVariant.c_str(), value).GetCode(), Success);
    EXPECT_EQ(value, 30);
    variable.SetAvailable(10, false);
    EXPECT_EQ(variable.GetStringVal("ten", value).GetCode(), MORVANE_ERROR_ATTR_INVALID_VALUE);
    EXPECT_EQ(variable.GetStringVal("eleven", value).GetCode(), MORVANE_ERROR_ATTR_INVALID_VALUE);
    variable.Init(15, 3, values, nullptr);
    EXPECT_FALSE(variable.IsStringCompatible());
    EXPECT_EQ(variable.GetAsString(), nullptr);
    EXPECT_EQ(variable.Get(UTlVar::Status::Saved), 10);
}

} // namespace var_test
