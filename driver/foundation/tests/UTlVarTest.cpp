#include "DDrStatus.h"
#include "FailingAllocations.h"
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

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <limits>
#include <functional>
#include <iomanip>
#include <map>
#include <new>
#include <string>
#include <tuple>
#include <vector>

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

// A scale's step is its span over its intervals as rounding to nearest
// gives it, whatever rounding mode the caller's program runs in: a third of
// 1 is 0.33333333333333331 to nearest but one unit of the last place more
// rounding upward, and every point counted from it moved as far. Spans of
// a converter's codes (a 50 mV full scale from -25 mV, a 0.8 V one about
// 0.1 V) and of a sampling grid.
TEST(UTlScale, TheStepIsTheSameInEveryRoundingMode)
{
    struct Case
    {
        double first;
        double last;
        int32_t numberOfPoints;
    };
    const Case cases[] = {{0.0, 1.0, 4},
                          {-0.025, 0.025 - 0.05 / 256, 256},
                          {0.1 - 0.4, 0.1 + 0.4 - 0.8 / 256, 256},
                          {-0.005 + 0.01 / 1024, 0.005, 1024},
                          {1e-9, 2.1e-8, 11},
                          {1000.0, 1010.0, 7}};
    for (const Case& c : cases) {
        const double nearest = UTlScale(c.first, c.last, c.numberOfPoints).GetStep();
        for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
            const int saved = std::fegetround();
            std::fesetround(mode);
            const double step = UTlScale(c.first, c.last, c.numberOfPoints).GetStep();
            std::fesetround(saved);
            EXPECT_EQ(nearest, step) << c.first << " to " << c.last << " mode " << mode;
        }
    }
}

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
    // One unit of the last place short of half a step is nearer the lower
    // point, though adding the half in doubles gives the upper one.
    EXPECT_EQ(m_variable.Adapt(std::nextafter(0.5, 0.0)).GetCode(), Adapted);
    EXPECT_EQ(m_variable.Get(), 0.0);
    EXPECT_EQ(m_variable.Move(std::nextafter(0.5, 0.0), 0), 0.0);
}

// The nearest point is the one found rounding to nearest, whatever rounding
// mode the caller's program runs in: 7 ns on a grid of 2 ns is 3.4999999999999996
// steps to nearest and goes to 6 ns, where a division upward gives 3.5 and
// 8 ns.
TEST(UTlVarScale, TheNearestPointIsTheSameInEveryRoundingMode)
{
    const UTlScale scales[] = {UTlScale(0.0, 2e-8, 11), UTlScale(1e-9, 2.1e-8, 11)};
    const double wanted[] = {7e-9, 3e-9, 5e-9, 1.1e-8, 1.3e-8, 1.7e-8, 8e-9, 1.2e-8};
    for (const UTlScale& scale : scales) {
        for (const double value : wanted) {
            UTlVarScale variable(0.0, 1, &scale);
            variable.Adapt(value);
            const double nearest = variable.Get();
            for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
                const int saved = std::fegetround();
                std::fesetround(mode);
                variable.Adapt(value);
                const double adapted = variable.Get();
                std::fesetround(saved);
                EXPECT_NEAR(nearest, adapted, 1e-20)
                    << value << " from " << scale.GetFirst() << " mode " << mode;
            }
        }
    }
}

// The point a request adapts to, and the points a move reaches, are those
// rounding to nearest gives, in every rounding mode of the caller: counted
// from an end of the scale in the caller's mode the product and the
// difference each moved the point, so the first code of a 50 mV full scale
// read -0.00050000000000000023 V for -0.00050000000000000001 V at 1 mV
// rounding upward; and the edge between two scales' bands moved too, so on
// rates of one point each 732422.36328124988 Hz took 976562.5 Hz rounding
// downward where it takes 488281.25 Hz to nearest. Requests on every point,
// on the edges and a unit of the last place beside, on scales of converter
// codes, a sampling grid of two scales with a gap between them, and rates.
TEST(UTlVarScale, ThePointsAreTheSameInEveryRoundingMode)
{
    const UTlScale codes[] = {UTlScale(-0.0005, 0.0005 - 0.001 / 256, 256)};
    const UTlScale shifted[] = {UTlScale(0.1 - 0.4 + 0.8 / 256, 0.1 + 0.4, 256)};
    const UTlScale grid[] = {UTlScale(1e-9, 2.1e-8, 11), UTlScale(2.5e-8, 1.025e-7, 32)};
    const UTlScale rates[] = {UTlScale(488281.25, 488281.25, 1), UTlScale(976562.5, 976562.5, 1),
                              UTlScale(1953125.0, 1953125.0, 1), UTlScale(3906250.0, 3906250.0, 1)};
    struct Case
    {
        int32_t nbrScales;
        const UTlScale* scales;
    };
    const auto read = [](const Case& c, const std::vector<double>& asked) {
        UTlVarScale variable(0.0, c.nbrScales, c.scales);
        std::vector<double> points;
        for (const double value : asked) {
            variable.Adapt(value);
            points.insert(points.end(), {variable.Get(), variable.Move(value, 1), variable.Move(value, -1),
                                         variable.Move(value, 40), variable.Move(value, -40)});
        }
        return points;
    };
    for (const Case& c : {Case{1, codes}, Case{1, shifted}, Case{2, grid}, Case{4, rates}}) {
        std::vector<double> asked;
        const auto askBeside = [&asked](double value) {
            asked.insert(asked.end(),
                         {std::nextafter(value, -HUGE_VAL), value, std::nextafter(value, HUGE_VAL)});
        };
        for (int32_t s = 0; s < c.nbrScales; ++s) {
            const UTlScale& scale = c.scales[s];
            for (int32_t k = 0; k < scale.GetNbrPoints(); ++k) {
                askBeside(scale.GetFirst() + k * scale.GetStep());
            }
            if (s > 0) {
                // A band reaches a millionth of its step past halfway.
                const UTlScale& below = c.scales[s - 1];
                const double halfway = (below.GetLast() + scale.GetFirst()) / 2;
                askBeside(halfway + 1e-6 * below.GetStep());
                askBeside(halfway - 1e-6 * scale.GetStep());
            }
        }
        const std::vector<double> nearest = read(c, asked);
        for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
            const int saved = std::fegetround();
            std::fesetround(mode);
            const std::vector<double> points = read(c, asked);
            std::fesetround(saved);
            const auto [wanted, got] = std::mismatch(nearest.begin(), nearest.end(), points.begin());
            if (wanted != nearest.end()) {
                const auto index = static_cast<size_t>(wanted - nearest.begin());
                ADD_FAILURE() << std::setprecision(17) << "asked " << asked[index / 5] << ", reading "
                              << index % 5 << ": " << *got << " for " << *wanted << ", mode " << mode;
            }
        }
    }
}

// A request a hundredth of a step from a point, the edge of those already on
// it, is told adapted or not as rounding to nearest tells it, in every
// rounding mode of the caller: the distance and the tolerance were worked
// out in the caller's mode, so the same request came back adapted in one mode
// and not in another. Requests on both sides of every point and a unit of the
// last place beside, on scales of converter codes, one about an offset, and
// a sampling grid of two scales.
TEST(UTlVarScale, TheAdaptedWarningIsTheSameInEveryRoundingMode)
{
    const UTlScale codes[] = {UTlScale(-0.0005, 0.0005 - 0.001 / 256, 256)};
    const UTlScale shifted[] = {UTlScale(0.1 - 0.4 + 0.8 / 256, 0.1 + 0.4, 256)};
    const UTlScale grid[] = {UTlScale(1e-9, 2.1e-8, 11), UTlScale(2.5e-8, 1.025e-7, 32)};
    struct Case
    {
        int32_t nbrScales;
        const UTlScale* scales;
    };
    for (const Case& c : {Case{1, codes}, Case{1, shifted}, Case{2, grid}}) {
        std::vector<double> asked;
        for (int32_t s = 0; s < c.nbrScales; ++s) {
            const UTlScale& scale = c.scales[s];
            for (int32_t k = 0; k < scale.GetNbrPoints(); ++k) {
                const double point = scale.GetFirst() + k * scale.GetStep();
                for (const double edge : {point - 0.01 * scale.GetStep(), point + 0.01 * scale.GetStep()}) {
                    asked.insert(asked.end(),
                                 {std::nextafter(edge, -HUGE_VAL), edge, std::nextafter(edge, HUGE_VAL)});
                }
            }
        }
        const auto read = [&c, &asked] {
            UTlVarScale variable(0.0, c.nbrScales, c.scales);
            std::vector<ViStatus> statuses;
            for (const double value : asked) {
                statuses.push_back(variable.Adapt(value).GetCode());
            }
            return statuses;
        };
        const std::vector<ViStatus> nearest = read();
        for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
            const int saved = std::fegetround();
            std::fesetround(mode);
            const std::vector<ViStatus> statuses = read();
            std::fesetround(saved);
            const auto [wanted, got] = std::mismatch(nearest.begin(), nearest.end(), statuses.begin());
            if (wanted != nearest.end()) {
                ADD_FAILURE() << std::setprecision(17) << "asked "
                              << asked[static_cast<size_t>(wanted - nearest.begin())] << ": status " << *got
                              << " for " << *wanted << ", mode " << mode;
            }
        }
    }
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
    m_variable.GetIndices(250.0, scale, fromTop, fromBottom);
    EXPECT_EQ(scale, 1);
    EXPECT_EQ(fromBottom, 9);
    EXPECT_EQ(fromTop, 0);
    EXPECT_EQ(m_variable.Move(250.0, -1), 90.0);
    EXPECT_EQ(m_variable.Move(-5.0, 1), 1.0);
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
        {9.0, 1, 10.0},   {9.0, 2, 20.0},    {10.0, 1, 20.0},    {20.0, -1, 10.0},
        {20.0, -2, 9.0},  {100.0, 1, 200.0}, {200.0, -1, 100.0}, {10.0, 10, 200.0},
        {10.0, 9, 100.0}, {200.0, -9, 20.0}, {200.0, -10, 10.0}, {5.0, 40, 1000.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(variable.Move(c.start, c.points), c.expected) << c.start << " by " << c.points;
    }
    // In a gap a value belongs to the nearer scale: beyond that scale's last
    // point it stands on the last point, before its first point on the first.
    const struct
    {
        double start;
        int32_t points;
        double expected;
    } inGap[] = {{12.0, -1, 9.0}, {12.0, 1, 20.0}, {12.0, 0, 10.0}, {18.0, 0, 20.0}, {18.0, 1, 30.0}};
    for (const auto& c : inGap) {
        EXPECT_EQ(variable.Move(c.start, c.points), c.expected) << c.start << " by " << c.points;
    }

    // The same below zero: the midpoint of the gap parts the scales.
    const UTlScale negative[2] = {UTlScale(-100.0, -40.0, 7), UTlScale(10.0, 100.0, 10)};
    UTlVarScale belowZero(-50.0, 2, negative);
    EXPECT_EQ(belowZero.Adapt(-12.0).GetCode(), Adapted);
    EXPECT_EQ(belowZero.Get(), 10.0);
    EXPECT_EQ(belowZero.Adapt(-18.0).GetCode(), Adapted);
    EXPECT_EQ(belowZero.Get(), -40.0);

    // A gap wider than the next scale's step: moving onto a scale's last point
    // stays on that scale.
    const UTlScale wide[2] = {UTlScale(0.0, 10.0, 11), UTlScale(50.0, 100.0, 6)};
    const UTlVarScale gapped(0.0, 2, wide);
    EXPECT_EQ(gapped.Move(9.0, 1), 10.0);
    EXPECT_EQ(gapped.Move(9.0, 2), 50.0);
    EXPECT_EQ(gapped.Move(60.0, -1), 50.0);
    EXPECT_EQ(gapped.Move(60.0, -2), 10.0);
    // Walking on over a second gap unlike its step: the middle scale's last
    // point is reached exactly.
    const UTlScale three[3] = {UTlScale(0.0, 10.0, 11), UTlScale(50.0, 100.0, 6), UTlScale(300.0, 1000.0, 8)};
    const UTlVarScale twoGaps(0.0, 3, three);
    EXPECT_EQ(twoGaps.Move(9.0, 7), 100.0);
    EXPECT_EQ(twoGaps.Move(9.0, 8), 300.0);
    EXPECT_EQ(twoGaps.Move(400.0, -2), 100.0);

    // Points closer than a millionth of a step count as one: upward the step
    // of the scale left, downward the step of the scale left behind.
    const UTlScale nearlyShared[2] = {UTlScale(0.0, 10.0, 11), UTlScale(10.0000005, 100.0000005, 10)};
    const UTlVarScale shared(0.0, 2, nearlyShared);
    EXPECT_DOUBLE_EQ(shared.Move(9.0, 2), 20.0000005);
    EXPECT_DOUBLE_EQ(shared.Move(20.0000005, -2), 9.0);
    const UTlScale justApart[2] = {UTlScale(0.0, 10.0, 11), UTlScale(10.000005, 100.000005, 10)};
    const UTlVarScale apart(0.0, 2, justApart);
    EXPECT_DOUBLE_EQ(apart.Move(9.0, 2), 10.000005);
    EXPECT_DOUBLE_EQ(apart.Move(20.000005, -2), 9.0);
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

    // One given scale is used; a count of 0 takes the default scale even with
    // scales given.
    const UTlScale one(0.0, 10.0, 11);
    UTlVarScale single(7.2, 1, &one);
    EXPECT_EQ(single.NbrScales(), 1);
    EXPECT_EQ(single.Get(), 7.0);
    EXPECT_EQ(single.Move(7.0, 5), 10.0);
    EXPECT_EQ(single.Adapt(-3.0).GetCode(), Adapted);
    EXPECT_EQ(single.Get(), 0.0);
    single.Adapt(7.0);
    single.SetScales(0, &one);
    EXPECT_EQ(single.Get(), 1.0);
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

TEST_F(UTlVarEnumTest, WithNothingAvailableOnOneSideAdaptationTakesTheOther)
{
    m_available[3] = false;
    m_available[4] = false;
    EXPECT_EQ(m_variable.Adapt(4).GetCode(), Adapted);
    EXPECT_EQ(m_variable.Get(), 2);
    m_available[3] = true;
    m_available[0] = false;
    m_available[1] = false;
    m_available[2] = false;
    EXPECT_EQ(m_variable.Adapt(0).GetCode(), Adapted);
    EXPECT_EQ(m_variable.Get(), 3);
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
    EXPECT_EQ(m_variable.Move(0, -1), 0);
    EXPECT_EQ(m_variable.Move(4, 1), 4);
    EXPECT_EQ(m_variable.Move(4, 2), 4);
    EXPECT_EQ(m_variable.Move(1, -2), 0);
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
    const UTlVarEnum single(3, 1, false, nullptr, nullptr, nullptr);
    EXPECT_EQ(single.Get(), 0);
    UTlVarEnum empty(0, 0, false, nullptr, nullptr, nullptr);
    EXPECT_EQ(empty.Adapt(3).GetCode(), Adapted);
    EXPECT_EQ(empty.Get(), 0);
    EXPECT_EQ(empty.GetNbrAvailable(), 0);
    EXPECT_STREQ(empty.ConvertToString(0), "");
}

// Beyond the extreme values the nearest entry is the extreme one, the first
// of equal ones, however far beyond: also where every distance rounds to the
// same value, and from an infinity.
TEST(UTlVarEnum, ClosestEntryBeyondTheExtremes)
{
    const double values[5] = {1.0, 2.0, 0.0, 5.0, 5.0};
    const UTlVarEnum variable(0, 5, false, nullptr, nullptr, values);
    const double infinity = std::numeric_limits<double>::infinity();
    const std::pair<double, int32_t> cases[] = {
        {6.0, 3},  {1e20, 3},  {std::numeric_limits<double>::max(), 3},  {infinity, 3},  {5.0, 3},
        {-1.0, 2}, {-1e20, 2}, {-std::numeric_limits<double>::max(), 2}, {-infinity, 2}, {0.0, 2},
        {1.5, 0},  {3.6, 3}};
    for (const auto& [value, index] : cases) {
        EXPECT_EQ(index, variable.FindClosestEnum(value)) << value;
    }
}

TEST(UTlVarEnum, MapsHoldOnlyTheValuesOfTheLatestBuild)
{
    double values[3] = {1.0, 2.0, 4.0};
    UTlVarEnum variable(0, 3, false, nullptr, nullptr, values);
    const double others[2] = {10.0, 20.0};
    variable.Init(1, 2, false, nullptr, nullptr, others);
    EXPECT_EQ(variable.GetValueMap(), (std::map<double, int32_t>{{10.0, 0}, {20.0, 1}}));
    EXPECT_EQ(variable.GetReciprocalMap(), (std::map<double, int32_t>{{0.05, 1}, {0.1, 0}}));
    EXPECT_EQ(variable.ConvertToDouble(0), 10.0);
    EXPECT_EQ(variable.ConvertToDouble(1), 20.0);
    EXPECT_EQ(variable.ConvertToDouble(2), 0.0);
    EXPECT_EQ(variable.FindClosestEnum(1.0), 0);
    EXPECT_EQ(variable.FindClosestEnum(100.0), 1);

    // A change of availability builds the maps again from the caller's values
    // as they are now.
    bool available[3] = {true, true, true};
    variable.Init(0, 3, false, nullptr, available, values);
    values[2] = 8.0;
    variable.SetAvailable(1, false);
    EXPECT_EQ(variable.GetValueMap(), (std::map<double, int32_t>{{1.0, 0}, {2.0, 1}, {8.0, 2}}));
    EXPECT_EQ(variable.ConvertToDouble(2), 8.0);
    values[0] = 0.5;
    bool fewer[3] = {true, false, false};
    variable.SetAvailable(fewer);
    EXPECT_EQ(variable.GetValueMap(), (std::map<double, int32_t>{{0.5, 0}, {2.0, 1}, {8.0, 2}}));
    EXPECT_EQ(variable.GetReciprocalMap().at(2.0), 0);
}

// What an enumeration answers: its entries, its index, its maps, its values
// by index and its closest entries to a few values.
using UTlVarEnumReadings = std::tuple<int32_t, int32_t, int32_t, std::map<double, int32_t>,
                                      std::map<double, int32_t>, std::vector<double>, std::vector<int32_t>>;

UTlVarEnumReadings ReadingsOf(const UTlVarEnum& variable)
{
    std::vector<double> values;
    for (int32_t index = -1; index <= 6; ++index) {
        values.push_back(variable.ConvertToDouble(index));
    }
    std::vector<int32_t> closest;
    for (const double value : {-1.0, 0.3, 1.4, 3.0, 7.0, 33.0, 100.0}) {
        closest.push_back(variable.FindClosestEnum(value));
    }
    return {
        variable.GetNbrEnum(),       variable.Get(),    variable.GetNbrAvailable(), variable.GetValueMap(),
        variable.GetReciprocalMap(), std::move(values), std::move(closest)};
}

// A change that runs out of memory while the maps are built, with each
// allocation failing in turn: right after it the enumeration answers as
// before the change, and the same change made again with memory answers as
// on an enumeration that never ran short. Built part way, the maps kept a
// few entries, and a change of availability made again found nothing to
// change and kept them.
TEST(UTlVarEnum, AChangeShortOfMemoryLeavesWholeMaps)
{
    struct Fixture
    {
        double values[5] = {1.0, 2.0, 4.0, 8.0, 16.0};
        double others[6] = {0.5, 3.0, 6.0, 12.0, 24.0, 48.0};
        bool all[6] = {true, true, true, true, true, true};
        bool fewer[6] = {true, false, true, false, true, true};
        UTlVarEnum variable{4, 5, false, nullptr, all, values};
    };
    struct Case
    {
        const char* name;
        std::function<void(Fixture&)> change;
    };
    const Case cases[] = {
        {"another availability array", [](Fixture& f) { f.variable.SetAvailable(f.fewer); }},
        {"an availability array forced", [](Fixture& f) { f.variable.SetAvailable(f.fewer, nullptr, true); }},
        {"one flag", [](Fixture& f) { f.variable.SetAvailable(4, false); }},
        {"other values", [](Fixture& f) { f.variable.Init(2, 6, false, nullptr, f.fewer, f.others); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture whole;
        const UTlVarEnumReadings before = ReadingsOf(whole.variable);
        c.change(whole);
        const UTlVarEnumReadings after = ReadingsOf(whole.variable);
        ASSERT_NE(before, after);
        for (long number = 1;; ++number) {
            Fixture fixture;
            {
                const failing_allocations::FailingAllocations failing(number, true);
                try {
                    c.change(fixture);
                } catch (const std::bad_alloc&) {
                }
            }
            if (!failing_allocations::failed) {
                EXPECT_GT(number, 1) << "a change that allocates nothing";
                break;
            }
            EXPECT_EQ(ReadingsOf(fixture.variable), before) << "allocation " << number;
            c.change(fixture);
            EXPECT_EQ(ReadingsOf(fixture.variable), after) << "allocation " << number;
        }
    }
}

TEST_F(UTlVarEnumTest, ChangedReportsAFlagChangeWithoutAnAdaptation)
{
    m_variable.Adapt(0);
    bool changed = false;
    EXPECT_EQ(m_variable.SetAvailable(3, false, &changed).GetCode(), Success);
    EXPECT_TRUE(changed);
    EXPECT_EQ(m_variable.Get(), 0);
    EXPECT_EQ(m_variable.SetAvailable(3, true, &changed).GetCode(), Success);
    EXPECT_TRUE(changed);

    bool same[5] = {true, true, true, true, true};
    EXPECT_EQ(m_variable.SetAvailable(same, &changed).GetCode(), Success);
    EXPECT_FALSE(changed);
    bool fewer[5] = {true, true, true, true, false};
    EXPECT_EQ(m_variable.SetAvailable(fewer, &changed).GetCode(), Success);
    EXPECT_TRUE(changed);
    EXPECT_EQ(m_variable.Get(), 0);
    EXPECT_EQ(m_variable.GetNbrAvailable(), 4);
    // Back to all available, and then a difference in the first entry alone.
    EXPECT_EQ(m_variable.SetAvailable(same, &changed).GetCode(), Success);
    EXPECT_TRUE(changed);
    EXPECT_EQ(m_variable.GetNbrAvailable(), 5);
    m_variable.Adapt(2);
    bool firstOff[5] = {false, true, true, true, true};
    EXPECT_EQ(m_variable.SetAvailable(firstOff, &changed).GetCode(), Success);
    EXPECT_TRUE(changed);
    EXPECT_EQ(m_variable.Get(), 2);
}

struct UTlVarEnumCircularCase
{
    bool available[5];
    int32_t from;
    int32_t steps;
    int32_t moved;
    int32_t adaptedFrom;
    int32_t adapted;
};

TEST(UTlVarEnum, CircularMovesProbeEachEntryOnceAndAdaptationsBreakTiesUpward)
{
    const UTlVarEnumCircularCase cases[] = {
        // fewer available entries than steps: the probe goes round once only
        {{false, true, true, false, false}, 0, 3, 2, 0, 1},
        {{true, true, false, false, false}, 1, 3, 1, 3, 0},
        {{true, true, false, false, false}, 1, -4, 1, 2, 1},
        // equal distances around the end go to the higher entry
        {{true, false, false, false, true}, 0, 1, 4, 2, 4},
        // one step nearer downward wins
        {{true, false, false, true, false}, 0, 1, 3, 1, 0},
        {{true, false, false, true, false}, 3, -1, 0, 2, 3},
        // beyond the last entry clamps to it
        {{true, true, true, true, true}, 4, 1, 0, 9, 4},
    };
    for (const UTlVarEnumCircularCase& c : cases) {
        bool available[5];
        std::copy(std::begin(c.available), std::end(c.available), available);
        UTlVarEnum variable(0, 5, true, nullptr, available, nullptr);
        EXPECT_EQ(variable.Move(c.from, c.steps), c.moved) << c.from << " by " << c.steps;
        EXPECT_EQ(variable.Adapt(c.adaptedFrom).GetCode(), Adapted) << c.adaptedFrom;
        EXPECT_EQ(variable.Get(), c.adapted) << c.adaptedFrom;
    }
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

// Init and SetLimits keep the limits they are given: later adaptations
// clamp to them, not to the limits of before.
TEST(UTlVarLong, InitAndSetLimitsKeepTheNewLimits)
{
    UTlVarLong integer(50, -1000, 1000, 1);
    integer.Init(50, 20, 80, 1);
    EXPECT_EQ(integer.GetMinimum(), 20);
    EXPECT_EQ(integer.Adapt(0).GetCode(), Adapted);
    EXPECT_EQ(integer.Get(), 20);
    EXPECT_EQ(integer.Adapt(100).GetCode(), Adapted);
    EXPECT_EQ(integer.Get(), 80);

    UTlVarDouble real(0.5, 0.0, 1.0);
    real.Init(5.0, 2.0, 3.0);
    EXPECT_EQ(real.Get(), 3.0);
    EXPECT_EQ(real.Adapt(0.0).GetCode(), Adapted);
    EXPECT_EQ(real.Get(), 2.0);
    real.Adapt(3.0);
    EXPECT_EQ(real.SetLimits(0.0, 2.5).GetCode(), Adapted);
    EXPECT_EQ(real.GetMaximum(), 2.5);
    EXPECT_EQ(real.Get(), 2.5);
}

// A fresh Init is a fresh start: the requested and saved values are the
// coherent value again, whatever was asked for or saved before.
TEST(UTlCoherentEnum, InitStartsRequestedAndSavedAtTheCoherentValue)
{
    UTlCoherentEnum enumeration(0, 5, false, nullptr, nullptr, nullptr);
    enumeration.Set(4);
    enumeration.Init(1, 4, false, nullptr, nullptr, nullptr);
    EXPECT_EQ(enumeration.Get(UTlVar::Status::Requested), 1);
    EXPECT_EQ(enumeration.Get(UTlVar::Status::Saved), 1);

    const UTlScale scales[1] = {UTlScale(0.0, 10.0, 11)};
    UTlCoherentScale scale(5.0, 1, scales);
    scale.Set(8.0);
    scale.Init(2.0, 1, scales);
    EXPECT_EQ(scale.Get(UTlVar::Status::Requested), 2.0);
    EXPECT_EQ(scale.Get(UTlVar::Status::Saved), 2.0);

    UTlScale reused(0.0, 10.0, 11);
    reused.Init(1.0, 5.0, 1);
    EXPECT_EQ(reused.GetNbrPoints(), 1);
    EXPECT_EQ(reused.GetStep(), 5.0);
}

TEST(UTlVarEnumLong, AOneEntryListAndNamesAlikeInTheirFirst256Characters)
{
    const int32_t single[1] = {7};
    UTlVarEnumLong one(0);
    one.Init(3, 1, single, nullptr);
    EXPECT_EQ(one.GetNbrEnums(), 1);
    EXPECT_EQ(one.Get(), 7);

    // Names that differ only from their 257th character on are the same
    // name; one that differs at its 256th is not.
    const int32_t values[1] = {10};
    const std::string name(300, 'n');
    const char* names[1] = {name.c_str()};
    UTlCoherentEnumLong named(0);
    named.Init(10, 1, values, names);
    int32_t value = 0;
    EXPECT_EQ(named.GetStringVal((name.substr(0, 256) + "x").c_str(), value).GetCode(), Success);
    EXPECT_EQ(named.GetStringVal((name.substr(0, 255) + "x").c_str(), value).GetCode(),
              MORVANE_ERROR_ATTR_INVALID_VALUE);
}

} // namespace var_test
