#include "MV_DoubleValidator.h"
#include "MV_IntValidator.h"
#include "Z_Property.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

struct Rule
{
    const char* type;
    double defaultStep;
    double factor;
};

template <typename Validator> void SetSmallRule(Validator& validator, const Rule& rule)
{
    using Value = decltype(validator.StepDefault(false));
    validator.SetStepType(false, QString::fromLatin1(rule.type));
    validator.SetStepDefault(false, static_cast<Value>(rule.defaultStep));
    validator.SetStepFactor(false, static_cast<Value>(rule.factor));
}

// The values a field runs through from a start by repeated steps, as the
// line edits add them.
template <typename Validator, typename Value>
std::vector<Value> Walk(const Validator& validator, Value start, bool upward, size_t count)
{
    std::vector<Value> values{start};
    for (size_t index = 1; index < count; ++index) {
        const Value value = values.back();
        const auto step = validator.StepSize(value, upward, false);
        values.push_back(static_cast<Value>(upward ? value + step : value - step));
    }
    return values;
}

void ExpectWalk(const std::vector<double>& walked, const std::vector<double>& expected, const char* what)
{
    ASSERT_EQ(walked.size(), expected.size()) << what;
    for (size_t index = 0; index < expected.size(); ++index) {
        EXPECT_NEAR(walked[index], expected[index], 1e-12) << what << " at " << index;
    }
}

} // namespace

// One table of the four rules: the step from a value in a direction.
TEST(MV_StepSizeTest, RulesOfTheIntegerValidator)
{
    struct Case
    {
        const char* what;
        Rule rule;
        int value;
        bool upward;
        int64_t step;
    };
    const Case cases[] = {
        {"lin1 base times factor", {"lin1", 3, 4}, 10, true, 12},
        {"lin2 width over factor", {"lin2", 1, 10}, 0, true, 10},
        {"log1 150 up to 200", {"log1", 1, 1}, 150, true, 50},
        {"log1 150 down to 100", {"log1", 1, 1}, 150, false, 50},
        {"log1 250 up to 500", {"log1", 1, 1}, 250, true, 250},
        {"log1 250 down to 100", {"log1", 1, 1}, 250, false, 150},
        {"log1 100 down to 50", {"log1", 1, 1}, 100, false, 50},
        {"log1 100 up to 200", {"log1", 1, 1}, 100, true, 100},
        {"log1 95 down to 50", {"log1", 1, 1}, 95, false, 45},
        {"log1 999 up to 1000", {"log1", 1, 1}, 999, true, 1},
        {"log1 -150 up to -100", {"log1", 1, 1}, -150, true, 50},
        {"log1 0 up to 1", {"log1", 1, 1}, 0, true, 1},
        {"log1 1 down to 0", {"log1", 1, 1}, 1, false, 1},
        {"log2 16 up to 32", {"log2", 1, 2}, 16, true, 16},
        {"log2 64 up to 130", {"log2", 1, 2}, 64, true, 66},
        {"log2 64 down to 32", {"log2", 1, 2}, 64, false, 32},
        // Targets below 10 are rounded to tenths, which whole numbers are.
        {"log2 3 up to 6", {"log2", 1, 2}, 3, true, 3},
        {"log2 1 up to 5", {"log2", 1, 5}, 1, true, 4},
        {"log2 at 0 the base step", {"log2", 7, 2}, 0, true, 7},
        // Rounding to two digits would step 123 back to 120: at least 1.
        {"log2 factor 1 never backwards", {"log2", 1, 1}, 123, true, 1},
        {"lin2 factor 0 the base step", {"lin2", 5, 0}, 0, true, 5},
        {"log2 factor 0 the base step", {"log2", 5, 0}, 50, true, 5},
        {"lin1 factor 0 at least 1", {"lin1", 5, 0}, 0, true, 1},
        {"other type the base step", {"steps", 6, 10}, 0, true, 6},
        {"empty type the base step", {"", 6, 10}, 0, true, 6},
        // The whole 32-bit range: widths and targets in 64 bits.
        {"log1 at the top", {"log1", 1, 1}, 2147483647, true, 2852516353},
        {"log2 at the bottom", {"log2", 1, 10}, -2147483648, false, 18852516352},
    };
    for (const Case& c : cases) {
        MV_IntValidator validator;
        if (QLatin1String(c.rule.type) == QLatin1String("lin2")) {
            validator.setRange(0, 100);
        }
        SetSmallRule(validator, c.rule);
        EXPECT_EQ(validator.StepSize(c.value, c.upward, false), c.step) << c.what;
    }

    MV_IntValidator whole;
    SetSmallRule(whole, {"lin2", 1, 1});
    EXPECT_EQ(whole.StepSize(0, true, false), int64_t{4294967295});
}

TEST(MV_StepSizeTest, RulesOfTheRealValidator)
{
    struct Case
    {
        const char* what;
        Rule rule;
        double value;
        bool upward;
        double step;
    };
    const Case cases[] = {
        {"lin2 [-5, 5] factor 10", {"lin2", 1, 10}, 0.0, true, 1.0},
        {"log2 16 mV up to 32 mV", {"log2", 0.001, 2}, 0.016, true, 0.016},
        {"log2 64 mV up to 130 mV", {"log2", 0.001, 2}, 0.064, true, 0.066},
        {"log2 64 mV down to 32 mV", {"log2", 0.001, 2}, 0.064, false, 0.032},
        {"log1 raised to the base", {"log1", 1, 1}, 0.5, false, 1.0},
        // From 0 the first target is the smallest number precision 3 shows.
        {"log1 0 up to 0.01", {"log1", 1e-6, 1}, 0.0, true, 0.01},
        {"lin2 factor 0 the base step", {"lin2", 0.5, 0}, 0.0, true, 0.5},
        {"log2 factor 0 the base step", {"log2", 0.5, 0}, 2.0, true, 0.5},
        {"lin1 factor 0 the base step", {"lin1", 0.5, 0}, 2.0, true, 0.5},
        {"other type the base step", {"lin3", 0.25, 4}, 0.0, true, 0.25},
    };
    for (const Case& c : cases) {
        MV_DoubleValidator validator;
        validator.setRange(-5.0, 5.0);
        SetSmallRule(validator, c.rule);
        EXPECT_NEAR(validator.StepSize(c.value, c.upward, false), c.step, 1e-12) << c.what;
    }

    // From the lowest double to the largest the width passes the largest.
    constexpr double largest = std::numeric_limits<double>::max();
    MV_DoubleValidator every;
    every.setRange(-largest, largest);
    SetSmallRule(every, {"lin2", 1, 10});
    EXPECT_DOUBLE_EQ(every.StepSize(0.0, true, false), largest / 5);
    SetSmallRule(every, {"lin1", 0, 1});
    EXPECT_DOUBLE_EQ(every.StepDefault(false), largest / 50);
    EXPECT_DOUBLE_EQ(every.StepSize(0.0, true, false), largest / 50);
    // A proportional target past the largest double takes the field to the
    // end of its range; toward zero a factor below 1 gives the base step.
    SetSmallRule(every, {"log2", 1, 2});
    for (const double value : {1e308, -1e308}) {
        double stepped = value + std::copysign(every.StepSize(value, value > 0, false), value);
        every.Clamp(stepped);
        EXPECT_EQ(stepped, std::copysign(largest, value)) << value;
    }
    SetSmallRule(every, {"log2", 1, 0.5});
    EXPECT_EQ(every.StepSize(1e308, false, false), 1.0);
}

TEST(MV_StepSizeTest, WalksOfTheRealValidator)
{
    MV_DoubleValidator validator;
    validator.SetPrecision(3);
    SetSmallRule(validator, {"log1", 0.01, 1});
    ExpectWalk(Walk(validator, 0.0, true, 6), {0.0, 0.01, 0.02, 0.05, 0.1, 0.2}, "log1 up");
    ExpectWalk(Walk(validator, 0.2, false, 3), {0.2, 0.1, 0.05}, "log1 down");
    ExpectWalk(Walk(validator, -0.01, false, 4), {-0.01, -0.02, -0.05, -0.1}, "log1 away below zero");

    SetSmallRule(validator, {"lin1", 0.001, 10});
    ExpectWalk(Walk(validator, 0.0, true, 4), {0.0, 0.01, 0.02, 0.03}, "lin1");

    SetSmallRule(validator, {"log2", 0.001, 2});
    ExpectWalk(Walk(validator, 0.016, true, 5), {0.016, 0.032, 0.064, 0.13, 0.26}, "log2");
}

// The first target from 0 for any precision a stored field may hold: the
// property text "2147483648" reads as the lowest 32-bit number, whose target
// lies past the largest double.
TEST(MV_StepSizeTest, RealLog1FromZeroForEveryStoredPrecision)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const struct
    {
        const char* text;
        double step;
    } cases[] = {
        {"[precision=3]", 0.01},
        {"[precision=-1]", 100.0},
        {"[precision=2147483647]", 1e-6},
        {"[precision=-2147483647]", infinity},
        {"[precision=2147483648]", infinity},
        {"[precision=-2147483648]", infinity},
    };
    for (const auto& c : cases) {
        MV_DoubleValidator validator;
        SetSmallRule(validator, {"log1", 1e-6, 1});
        const std::unique_ptr<Z_Property> tree = Z_Property::FromText(c.text);
        validator.ReadProperty(tree.get());
        EXPECT_EQ(validator.StepSize(0.0, true, false), c.step) << c.text;
    }
}

// At the joint of two sub-ranges the step of the one ahead applies.
TEST(MV_StepSizeTest, SubRangeJoint)
{
    MV_IntValidator validator;
    validator.SetRanges({MV_IntRange(0, 10, 1), MV_IntRange(10, 100, 5)});
    SetSmallRule(validator, {"lin1", 3, 1});
    EXPECT_EQ(validator.StepSize(10, true, false), 5);
    EXPECT_EQ(validator.StepSize(10, false, false), 1);
    // Outside every sub-range: the default.
    validator.SetRanges({MV_IntRange(0, 10, 0), MV_IntRange(20, 30, 2)});
    EXPECT_EQ(validator.StepSize(15, true, false), 3);

    MV_DoubleValidator real;
    real.SetRanges({MV_DoubleRange(0.0, 1.0, 0.1), MV_DoubleRange(1.0, 10.0, 0.5)});
    EXPECT_DOUBLE_EQ(real.StepSize(1.0, true, false), 0.5);
    EXPECT_DOUBLE_EQ(real.StepSize(1.0, false, false), 0.1);
    // The big rule of the parent-only constructor: log1 with default 1.
    EXPECT_DOUBLE_EQ(real.StepSize(2.0, true, true), 3.0);
}

// The 1-2-5 progression of reals in every decade: a value as the user types
// it (3e-1 is held a hair below 0.3) goes to the targets of its leading
// digit, as the same digit does in the decade of the units.
TEST(MV_StepSizeTest, RealLog1TargetsInEveryDecade)
{
    MV_DoubleValidator validator;
    validator.setRange(-1e15, 1e15);
    SetSmallRule(validator, {"log1", 1e-18, 1});
    for (int exponent = -12; exponent <= 12; ++exponent) {
        const double decade = QStringLiteral("1e%1").arg(exponent).toDouble();
        for (int digit = 1; digit <= 9; ++digit) {
            const double value = QStringLiteral("%1e%2").arg(digit).arg(exponent).toDouble();
            const double up = digit < 2 ? 2 : digit < 5 ? 5 : 10;
            const double down = digit == 1 ? 0.5 : digit <= 2 ? 1 : digit <= 5 ? 2 : 5;
            for (const double sign : {1.0, -1.0}) {
                const double away = sign * value + sign * validator.StepSize(sign * value, sign > 0, false);
                const double toward = sign * value - sign * validator.StepSize(sign * value, sign < 0, false);
                EXPECT_NEAR(away, sign * up * decade, 1e-9 * decade) << sign * value << " away from zero";
                EXPECT_NEAR(toward, sign * down * decade, 1e-9 * decade) << sign * value << " toward zero";
            }
        }
    }
}

// A sub-range step is a size, whatever its sign: a sub-range read with a
// negative step steps as the one with the positive step, so that the step
// up still goes up.
TEST(MV_StepSizeTest, NegativeSubRangeStepStepsAsItsSize)
{
    const Rule rules[] = {{"lin1", 1, 2}, {"lin2", 1, 4}, {"log1", 1, 1}, {"log2", 1, 2}, {"", 1, 1}};
    for (const Rule& rule : rules) {
        MV_IntValidator positive;
        MV_IntValidator negative;
        positive.SetRanges({MV_IntRange(-100, 100, 3)});
        negative.SetRanges({MV_IntRange(-100, 100, -3)});
        MV_DoubleValidator realPositive;
        MV_DoubleValidator realNegative;
        realPositive.SetRanges({MV_DoubleRange(-10.0, 10.0, 0.5)});
        realNegative.SetRanges({MV_DoubleRange(-10.0, 10.0, -0.5)});
        SetSmallRule(positive, rule);
        SetSmallRule(negative, rule);
        SetSmallRule(realPositive, rule);
        SetSmallRule(realNegative, rule);
        for (const int value : {-50, -7, 0, 7, 50}) {
            for (const bool upward : {true, false}) {
                EXPECT_EQ(negative.StepSize(value, upward, false), positive.StepSize(value, upward, false))
                    << rule.type << " at " << value << (upward ? " up" : " down");
                const double real = value / 10.0;
                EXPECT_EQ(realNegative.StepSize(real, upward, false),
                          realPositive.StepSize(real, upward, false))
                    << rule.type << " at " << real << (upward ? " up" : " down");
            }
        }
    }
}
