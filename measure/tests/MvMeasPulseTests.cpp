#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "MvMeasTestSignals.h"

using namespace MvMeasTest;

namespace {
// A step from 0 to 1 after 50 samples with a dip of 0.15 before the edge
// and a peak of 1.25 right after it: IEEE 181 gives 15 % preshoot and 25 %
// overshoot against the state levels 0 and 1. The aberrations are single
// samples, so they do not move the histogram's state levels.
std::vector<double> StepWithAberrations()
{
    std::vector<double> samples(101, 1.0);
    for (size_t k = 0; k < 50; ++k) {
        samples[k] = 0.0;
    }
    samples[48] = -0.15;
    samples[50] = 1.25;
    samples[51] = 1.1;
    return samples;
}

constexpr double pulseInterval = 0.5e-9;

struct PulseCase
{
    Function function;
    std::vector<double> params;
    double expected;
};
} // namespace

TEST(MvMeasPulse, SquareWaveLevelsAndTiming)
{
    const std::vector<double> square = SquareWave(10, 100);
    const std::vector<Measured> measured =
        MeasureList({Base, Top, Amplitude, Overshoot, Preshoot, Period, Frequency, DutyCycle, PositiveWidth,
                     NegativeWidth},
                    square, {0.5, 0.1, 0.5, 0.1, 50, 50, 50}, pulseInterval);
    const double expected[] = {0.0,
                               1.0,
                               1.0,
                               0.0,
                               0.0,
                               20 * pulseInterval,
                               1.0 / (20 * pulseInterval),
                               50.0,
                               10 * pulseInterval,
                               10 * pulseInterval};
    for (size_t i = 0; i < measured.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(MVMEAS_SUCCESS, measured[i].status);
        EXPECT_NEAR(expected[i], measured[i].value, 1e-9 * std::abs(expected[i]) + 1e-12);
    }
}

// The trapezoid's straight edges put every crossing at a closed-form time,
// the 10 % to 90 % edge times at 0.8 of the edge lengths (IEEE 181).
TEST(MvMeasPulse, TrapezoidEdgesAndWidthsMatchTheStraightEdges)
{
    const Trapezoid pulse;
    const std::vector<double> samples = pulse.Samples(3);
    const double positiveWidth = pulse.FallCrossing(50) - pulse.RiseCrossing(50);
    const double negativeWidth = pulse.period - positiveWidth;
    const PulseCase cases[] = {
        {Base, {}, pulse.base},
        {Top, {}, pulse.top},
        {Amplitude, {}, pulse.top - pulse.base},
        {Overshoot, {}, 0.0},
        {Preshoot, {}, 0.0},
        {RiseTime, {10, 90}, 0.8 * pulse.riseLength * pulseInterval},
        {FallTime, {10, 90}, 0.8 * pulse.fallLength * pulseInterval},
        {RiseTime, {20, 80}, 0.6 * pulse.riseLength * pulseInterval},
        {PositiveWidth, {50}, positiveWidth * pulseInterval},
        {PositiveWidth, {25}, (pulse.FallCrossing(25) - pulse.RiseCrossing(25)) * pulseInterval},
        {NegativeWidth, {50}, negativeWidth * pulseInterval},
        {DutyCycle, {50}, positiveWidth / pulse.period * 100},
        {NegativeDutyCycle, {50}, negativeWidth / pulse.period * 100},
        {Period, {0.5, 0.3}, pulse.period * pulseInterval},
    };
    for (const PulseCase& c : cases) {
        SCOPED_TRACE(c.function);
        const Measured measured = Measure(c.function, samples, c.params, pulseInterval);
        EXPECT_EQ(MVMEAS_SUCCESS, measured.status);
        EXPECT_NEAR(c.expected, measured.value, 1e-9 * std::abs(c.expected) + 1e-12);
    }
}

TEST(MvMeasPulse, NoiseMovesEdgesOnlyByTheNoiseOverTheSlope)
{
    const Trapezoid pulse;
    const std::vector<double> samples = WithNoise(pulse.Samples(3), 0.01);
    const double positiveWidth = pulse.FallCrossing(50) - pulse.RiseCrossing(50);
    const std::vector<Measured> measured =
        MeasureList({Base, Top, RiseTime, FallTime, PositiveWidth, DutyCycle, Period}, samples,
                    {10, 90, 10, 90, 50, 50, 0.5, 0.3});
    EXPECT_NEAR(pulse.base, measured[0].value, 0.003);
    EXPECT_NEAR(pulse.top, measured[1].value, 0.003);
    EXPECT_NEAR(0.8 * pulse.riseLength, measured[2].value, 0.15);
    EXPECT_NEAR(0.8 * pulse.fallLength, measured[3].value, 0.25);
    EXPECT_NEAR(positiveWidth, measured[4].value, 0.25);
    EXPECT_NEAR(positiveWidth / pulse.period * 100, measured[5].value, 0.3);
    // The hysteresis keeps the noise from adding crossings.
    EXPECT_DOUBLE_EQ(pulse.period, measured[6].value);
}

TEST(MvMeasPulse, OvershootAndPreshootOfRisingAndFallingSteps)
{
    for (const bool rising : {true, false}) {
        SCOPED_TRACE(rising);
        const std::vector<double> samples = rising ? StepWithAberrations() : Mirrored(StepWithAberrations());
        const std::vector<Measured> measured = MeasureList({Base, Top, Overshoot, Preshoot}, samples);
        EXPECT_NEAR(0.0, measured[0].value, 1e-12);
        EXPECT_NEAR(1.0, measured[1].value, 1e-12);
        EXPECT_EQ(MVMEAS_SUCCESS, measured[2].status);
        EXPECT_NEAR(25.0, measured[2].value, 1e-9);
        EXPECT_EQ(MVMEAS_SUCCESS, measured[3].status);
        EXPECT_NEAR(15.0, measured[3].value, 1e-9);
    }
}

// No histogram bin stands out on a ramp: the levels fall back to the first
// and last samples, and the pulse measurements still report success.
TEST(MvMeasPulse, RampFallsBackToItsEnds)
{
    const std::vector<double> ramp = Ramp(100, 0.0, 1.0);
    const std::vector<Measured> measured = MeasureList({Base, Top, Amplitude}, ramp);
    for (const Measured& m : measured) {
        EXPECT_EQ(MVMEAS_SUCCESS, m.status);
    }
    EXPECT_EQ(0.0, measured[0].value);
    EXPECT_EQ(1.0, measured[1].value);
    EXPECT_EQ(1.0, measured[2].value);
}

// The means around the base and top bins summed samples near the largest
// double past it: Base and Top of a square wave between 1e308 and 1.7e308
// read infinite and the Amplitude not a number, all as valid values.
TEST(MvMeasPulse, LevelsOfSamplesNearTheLargestDoubleAreTheirMeans)
{
    const std::vector<std::pair<double, double>> levels{
        {1.0e308, 1.7e308}, {1.6e308, 1.75e308}, {-1.7e308, -1.0e308}, {0.0, 1.7e308}};
    for (const auto& [low, high] : levels) {
        SCOPED_TRACE(testing::Message() << low << " and " << high);
        const std::vector<Measured> measured =
            MeasureList({Base, Top, Amplitude}, SquareWave(10, 100, low, high));
        const double expected[] = {low, high, high - low};
        for (size_t i = 0; i < measured.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(MVMEAS_SUCCESS, measured[i].status);
            EXPECT_NEAR(expected[i], measured[i].value, std::abs(expected[i]) * 1e-12);
        }
    }
}

// Only the level whose plain sum passes the largest double is summed again
// scaled down: a level of tiny samples beside it, scaled down as well, fell
// among the numbers below the normal ones and lost its digits (a base of
// 3e-300 under a top of 1.5e308 read 3.00002e-300, one of 1e-310 read 0).
TEST(MvMeasPulse, TinyLevelBesideOneNearTheLargestDoubleKeepsItsMean)
{
    const std::vector<std::pair<double, double>> levels{
        {3.0e-300, 1.5e308}, {1.0e-310, 1.5e308}, {-1.5e308, -2.0e-300}, {-1.7e308, -1.0e-315}};
    for (const auto& [low, high] : levels) {
        SCOPED_TRACE(testing::Message() << low << " and " << high);
        const std::vector<Measured> measured = MeasureList({Base, Top}, SquareWave(10, 100, low, high));
        const double expected[] = {low, high};
        for (size_t i = 0; i < measured.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(MVMEAS_SUCCESS, measured[i].status);
            EXPECT_NEAR(expected[i], measured[i].value, std::abs(expected[i]) * 1e-12);
        }
    }
}

// Binning divides by a width that scales with the record, and the means
// add scaled samples: the levels of a record scaled by a power of two are
// its levels scaled by the same power, bit for bit, also where the plain
// sums of the scaled samples would pass the largest double.
TEST(MvMeasPulse, LevelsScaleWithTheRecordByPowersOfTwo)
{
    RandomChoices random(1913u);
    for (int32_t record = 0; record < 200; ++record) {
        SCOPED_TRACE(record);
        const std::vector<double> samples = WithNoise(Trapezoid{}.Samples(1 + random.Below(6)),
                                                      random.Pick<double>({0.0, 0.01, 0.05}), random.Seed());
        const std::vector<Measured> plain = MeasureList({Base, Top, Amplitude}, samples);
        const int exponent = random.Pick<int>({-1000, -500, 0, 500, 1000, 1020});
        SCOPED_TRACE(exponent);
        std::vector<double> scaled;
        for (const double sample : samples) {
            scaled.push_back(std::ldexp(sample, exponent));
        }
        const std::vector<Measured> measured = MeasureList({Base, Top, Amplitude}, scaled);
        for (size_t i = 0; i < measured.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(plain[i].status, measured[i].status);
            EXPECT_EQ(std::ldexp(plain[i].value, exponent), measured[i].value);
        }
    }
}

// Extremes further apart than the largest double made the histogram's bin
// width infinite, so every sample but the maximum fell into the lowest bin
// and the levels came from the fallback: a noisy trapezoid between -0.7 and
// 0.8 scaled by 2^1024 took its extremes or its ends as base and top.
TEST(MvMeasPulse, LevelsOfExtremesPastTheLargestDoubleScaleWithTheRecord)
{
    RandomChoices random(2027u);
    Trapezoid trapezoid;
    trapezoid.base = -0.7;
    trapezoid.top = 0.8;
    for (int32_t record = 0; record < 100; ++record) {
        SCOPED_TRACE(record);
        const std::vector<double> samples = WithNoise(trapezoid.Samples(1 + random.Below(6)),
                                                      random.Pick<double>({0.0, 0.01, 0.05}), random.Seed());
        const std::vector<Measured> plain = MeasureList({Base, Top}, samples);
        for (const int exponent : {1023, 1024}) {
            SCOPED_TRACE(exponent);
            std::vector<double> scaled;
            for (const double sample : samples) {
                scaled.push_back(std::ldexp(sample, exponent));
            }
            const std::vector<Measured> measured = MeasureList({Base, Top}, scaled);
            for (size_t i = 0; i < measured.size(); ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(plain[i].status, measured[i].status);
                EXPECT_EQ(std::ldexp(plain[i].value, exponent), measured[i].value);
            }
        }
    }
}

// The middle level of levels near the largest double passed it in their
// sum, and a crossing level in the amplitude times its percentage: every
// width, duty cycle and edge time of a square wave between 1e308 and
// 1.7e308 could not be evaluated.
TEST(MvMeasPulse, EdgesOfPulsesNearTheLargestDoubleAreMeasured)
{
    const PulseCase cases[] = {
        {PositiveWidth, {50}, 10.0}, {NegativeWidth, {50}, 10.0},
        {DutyCycle, {50}, 50.0},     {NegativeDutyCycle, {50}, 50.0},
        {RiseTime, {10, 90}, 0.8},   {FallTime, {10, 90}, 0.8},
        {PositiveWidth, {25}, 10.5}, {RiseTime, {20, 70}, 0.5},
        {Overshoot, {}, 0.0},        {Preshoot, {}, 0.0},
    };
    const std::vector<std::pair<double, double>> levels{
        {0.0, 1.0}, {1.0e308, 1.7e308}, {1.6e308, 1.75e308}, {-1.7e308, -1.0e308}};
    for (const auto& [low, high] : levels) {
        SCOPED_TRACE(testing::Message() << low << " and " << high);
        const std::vector<double> square = SquareWave(10, 100, low, high);
        for (const PulseCase& c : cases) {
            SCOPED_TRACE(c.function);
            const Measured measured = Measure(c.function, square, c.params);
            EXPECT_EQ(MVMEAS_SUCCESS, measured.status);
            EXPECT_NEAR(c.expected, measured.value, 1e-9);
        }
    }
}

// The step of an edge between levels of opposite sign near the largest
// double passes it, so every crossing interpolated on it lay at the edge's
// first sample: a square wave between -1e308 and 1e308 read a rise time of 0
// as a valid value. Times do not change with the levels' scale.
TEST(MvMeasPulse, CrossingsOnStepsPastTheLargestDoubleAreInterpolated)
{
    struct TimeCase
    {
        Function function;
        std::vector<double> params;
    };
    const TimeCase cases[] = {
        {PositiveWidth, {50}}, {PositiveWidth, {25}},     {NegativeWidth, {80}},
        {DutyCycle, {25}},     {NegativeDutyCycle, {80}}, {RiseTime, {10, 90}},
        {RiseTime, {20, 70}},  {FallTime, {10, 90}},      {FallTime, {30, 60}},
    };
    const auto square = [](double level) {
        std::vector<double> samples = SquareWave(10, 100, -level, level);
        // Rising edges of two steps, each within the largest double; the
        // falling edges are single steps past it for the largest levels.
        for (size_t k = 10; k < samples.size(); k += 20) {
            samples[k] = 0.0;
        }
        return samples;
    };
    const std::vector<double> plain = square(0.5);
    for (const double level : {1e308, 1.5e308, std::numeric_limits<double>::max()}) {
        SCOPED_TRACE(level);
        for (const TimeCase& c : cases) {
            SCOPED_TRACE(c.function);
            const Measured expected = Measure(c.function, plain, c.params);
            ASSERT_EQ(MVMEAS_SUCCESS, expected.status);
            const Measured measured = Measure(c.function, square(level), c.params);
            EXPECT_EQ(MVMEAS_SUCCESS, measured.status);
            EXPECT_NEAR(expected.value, measured.value, 1e-9);
        }
    }
}

// Base and top further apart than the largest double gave an infinite
// amplitude as a valid value.
TEST(MvMeasPulse, AmplitudePastTheLargestDoubleCannotBeEvaluated)
{
    const double largest = std::numeric_limits<double>::max();
    for (const double level : {1.5e308, largest}) {
        SCOPED_TRACE(level);
        const std::vector<Measured> measured =
            MeasureList({Base, Top, Amplitude}, SquareWave(10, 100, -level, level));
        // The levels are the means of their samples.
        EXPECT_EQ(MVMEAS_SUCCESS, measured[0].status);
        EXPECT_NEAR(-level, measured[0].value, level * 1e-12);
        EXPECT_EQ(MVMEAS_SUCCESS, measured[1].status);
        EXPECT_NEAR(level, measured[1].value, level * 1e-12);
        EXPECT_EQ(MVMEAS_ERR_COULD_NOT_EVALUATE, measured[2].status);
        EXPECT_EQ(0.0, measured[2].value);
    }
    const Measured widest = Measure(Amplitude, SquareWave(10, 100, -largest / 2, largest / 2));
    EXPECT_EQ(MVMEAS_SUCCESS, widest.status);
    EXPECT_EQ(largest, widest.value);
}

// A record resting between extremes further apart than the largest double,
// each met once, has no main mode near either, and their infinite range made
// every end's share of it 0: a record starting and ending between them took
// its first and last sample as both base and top. The ends count only where
// they lie near the extremes.
TEST(MvMeasPulse, FallbackOfExtremesPastTheLargestDoubleWeighsTheEnds)
{
    const auto pulse = [](double start, double low, double high, double end) {
        std::vector<double> samples(50, 0.0);
        samples[1] = low;
        samples[48] = high;
        samples.front() = start;
        samples.back() = end;
        return samples;
    };
    struct FallbackCase
    {
        std::vector<double> samples;
        double base;
        double top;
    };
    const FallbackCase cases[] = {
        {pulse(0.0, -1.5e308, 1.5e308, 0.0), -1.5e308, 1.5e308},
        {pulse(1e307, -1.5e308, 1.5e308, -1e307), -1.5e308, 1.5e308},
        {pulse(-1.5e308, -1.5e308, 1.5e308, 1.4e308), -1.5e308, 1.4e308},
        {pulse(-1.45e308, -1.5e308, 1.5e308, 1.5e308), -1.45e308, 1.5e308},
    };
    for (const FallbackCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.samples.front() << " to " << c.samples.back());
        const std::vector<Measured> measured = MeasureList({Base, Top}, c.samples);
        EXPECT_EQ(MVMEAS_SUCCESS, measured[0].status);
        EXPECT_EQ(c.base, measured[0].value);
        EXPECT_EQ(MVMEAS_SUCCESS, measured[1].status);
        EXPECT_EQ(c.top, measured[1].value);
    }
}

// A record of nothing but samples that are not numbers has its extremes at
// one sample, as a flat record has: its base and top read not a number as
// valid values, and the delay took it for a record without main modes.
TEST(MvMeasPulse, LevelsNeedTwoDifferentSamples)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::vector<double>> records{
        {0.7}, std::vector<double>(20, 0.7), {nan, 0.7, nan}, {nan, nan}, std::vector<double>(20, nan)};
    for (const std::vector<double>& samples : records) {
        SCOPED_TRACE(samples.size());
        for (const Function function : {Base, Top, Amplitude, Overshoot, Preshoot}) {
            EXPECT_EQ(MVMEAS_ERR_COULD_NOT_EVALUATE, Measure(function, samples).status);
        }
        for (const Function function : {PositiveWidth, NegativeWidth, DutyCycle}) {
            EXPECT_EQ(MVMEAS_ERR_COULD_NOT_EVALUATE, Measure(function, samples, {50}).status);
        }
        EXPECT_EQ(MVMEAS_ERR_COULD_NOT_EVALUATE, Measure(RiseTime, samples, {10, 90}).status);
        const Channel flat{samples};
        const Channel square{SquareWave(10, 100)};
        EXPECT_EQ(MVMEAS_ERR_COULD_NOT_EVALUATE, MeasurePair(ChToChDeltaT, flat, square).status);
        EXPECT_EQ(MVMEAS_ERR_COULD_NOT_EVALUATE, MeasurePair(ChToChDeltaT, square, flat).status);
    }
}

TEST(MvMeasPulse, MissingEdgesCannotBeEvaluated)
{
    const std::vector<double> oneStep = SquareWave(50, 100);
    EXPECT_EQ(MVMEAS_ERR_COULD_NOT_EVALUATE, Measure(PositiveWidth, oneStep, {50}).status);
    EXPECT_EQ(MVMEAS_ERR_COULD_NOT_EVALUATE, Measure(DutyCycle, oneStep, {50}).status);
    EXPECT_EQ(MVMEAS_ERR_COULD_NOT_EVALUATE, Measure(NegativeDutyCycle, oneStep, {50}).status);
    EXPECT_EQ(MVMEAS_ERR_COULD_NOT_EVALUATE, Measure(FallTime, oneStep, {10, 90}).status);
    // A first level below the base is never passed.
    EXPECT_EQ(MVMEAS_ERR_COULD_NOT_EVALUATE, Measure(RiseTime, SquareWave(10, 100), {-20, 90}).status);
}

// Levels in the unusual order can make the first sample the crossing, or the
// last sample the start of the edge: there is no neighbour to interpolate
// with, and the record is never read outside.
TEST(MvMeasPulse, EdgesAtTheEndsOfTheRecordCannotBeEvaluated)
{
    std::vector<double> startsAboveFivePercent = SquareWave(10, 100);
    startsAboveFivePercent[0] = 0.07;
    std::vector<double> startsBelowNinetyFivePercent = Mirrored(SquareWave(10, 100));
    startsBelowNinetyFivePercent[0] = 0.93;
    std::vector<double> startsHalfway = SquareWave(10, 100);
    startsHalfway[0] = 0.5;
    std::vector<double> fallsHalfwayFirst = Mirrored(SquareWave(10, 100));
    fallsHalfwayFirst[0] = 0.5;
    std::vector<double> highUntilTheLastSample(50, 1.0);
    highUntilTheLastSample.push_back(0.3);
    std::vector<double> lowUntilTheLastSample(50, 0.0);
    lowUntilTheLastSample.push_back(0.7);

    EXPECT_EQ(MVMEAS_ERR_COULD_NOT_EVALUATE, Measure(PositiveWidth, startsAboveFivePercent, {5}).status);
    EXPECT_EQ(MVMEAS_ERR_COULD_NOT_EVALUATE,
              Measure(NegativeWidth, startsBelowNinetyFivePercent, {95}).status);
    EXPECT_EQ(MVMEAS_ERR_COULD_NOT_EVALUATE, Measure(RiseTime, startsHalfway, {90, 10}).status);
    EXPECT_EQ(MVMEAS_ERR_COULD_NOT_EVALUATE, Measure(FallTime, fallsHalfwayFirst, {90, 10}).status);
    EXPECT_EQ(MVMEAS_ERR_COULD_NOT_EVALUATE, Measure(RiseTime, highUntilTheLastSample, {50, -50}).status);
    EXPECT_EQ(MVMEAS_ERR_COULD_NOT_EVALUATE, Measure(FallTime, lowUntilTheLastSample, {150, 50}).status);

    // The same records measure normally at the usual levels.
    EXPECT_NEAR(10.0, Measure(PositiveWidth, startsAboveFivePercent, {50}).value, 1e-12);
    EXPECT_NEAR(10.0, Measure(NegativeWidth, startsBelowNinetyFivePercent, {50}).value, 1e-12);
}

// A crossing level below 10 % makes the first sample below 10 % the leading
// crossing whenever that sample is still at or above the level, not only at
// the record's start: on a record that starts high, the falling edge's
// sample between 5 % and 10 % was taken as the rising crossing of 5 %, on
// the line through it and the high sample before it, and the positive width
// of pulses ten samples high read the period, 20.26, as a valid value. That
// is no crossing either; at the usual levels the same records measure their
// widths. Mirrored for the negative width above 90 %.
TEST(MvMeasPulse, PulseWidthNeedsALeadingCrossingFromTheOtherSideOfItsLevel)
{
    std::vector<double> startsHigh;
    for (int32_t pulse = 0; pulse < 5; ++pulse) {
        startsHigh.insert(startsHigh.end(), 10, 1.0);
        startsHigh.push_back(0.07);
        startsHigh.insert(startsHigh.end(), 9, 0.0);
    }
    struct WidthCase
    {
        Function function;
        bool mirrored;
        double percent;
        ViStatus status;
        double width;
    };
    // The second pulse rises through 50 % at 19.5 and falls through it at
    // 29 + 0.5 / 0.93; through 20 % at 19.2 and 29 + 0.8 / 0.93. A level of
    // 9 % lies above the falling edge's sample of 7 %, which is then no
    // crossing of it.
    const WidthCase cases[] = {
        {PositiveWidth, false, 5, MVMEAS_ERR_COULD_NOT_EVALUATE, 0.0},
        {PositiveWidth, false, 6, MVMEAS_ERR_COULD_NOT_EVALUATE, 0.0},
        {PositiveWidth, false, 9, MVMEAS_SUCCESS, (29 + 0.91 / 0.93) - 19.09},
        {PositiveWidth, false, 50, MVMEAS_SUCCESS, (29 + 0.5 / 0.93) - 19.5},
        {PositiveWidth, false, 20, MVMEAS_SUCCESS, (29 + 0.8 / 0.93) - 19.2},
        {NegativeWidth, true, 95, MVMEAS_ERR_COULD_NOT_EVALUATE, 0.0},
        {NegativeWidth, true, 94, MVMEAS_ERR_COULD_NOT_EVALUATE, 0.0},
        {NegativeWidth, true, 91, MVMEAS_SUCCESS, (29 + 0.91 / 0.93) - 19.09},
        {NegativeWidth, true, 50, MVMEAS_SUCCESS, (29 + 0.5 / 0.93) - 19.5},
    };
    for (const WidthCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.function << " at " << c.percent << " %");
        const Measured measured =
            Measure(c.function, c.mirrored ? Mirrored(startsHigh) : startsHigh, {c.percent});
        EXPECT_EQ(c.status, measured.status);
        EXPECT_NEAR(c.width, measured.value, 1e-9);
    }
}

// A falling edge is measured as the rising edge of the mirrored record, but
// for the sides of its levels: a rise ends at the first sample at or above
// level 2 and so reaches a level 2 at the very top, while a fall ends at the
// first sample below level 1 and never passes a level 1 at the very base.
// Neither leaves a level at the base or the top from a sample beyond it. At
// levels inside the amplitude the fall is the rise of the mirrored record.
TEST(MvMeasPulse, FallTimeMirrorsRiseTime)
{
    struct EdgeCase
    {
        Function function;
        std::vector<double> levels;
        ViStatus status;
        double expected;
        Function mirror;
        std::vector<double> mirrorLevels;
        ViStatus mirrorStatus;
    };
    const EdgeCase cases[] = {
        {RiseTime, {10, 100}, MVMEAS_SUCCESS, 0.9, FallTime, {0, 90}, MVMEAS_ERR_COULD_NOT_EVALUATE},
        {FallTime, {0, 90}, MVMEAS_ERR_COULD_NOT_EVALUATE, 0.0, RiseTime, {10, 100}, MVMEAS_SUCCESS},
        // No sample lies below the base or above the top.
        {RiseTime,
         {0, 90},
         MVMEAS_ERR_COULD_NOT_EVALUATE,
         0.0,
         FallTime,
         {10, 100},
         MVMEAS_ERR_COULD_NOT_EVALUATE},
        {FallTime,
         {10, 100},
         MVMEAS_ERR_COULD_NOT_EVALUATE,
         0.0,
         RiseTime,
         {0, 90},
         MVMEAS_ERR_COULD_NOT_EVALUATE},
        {RiseTime, {10, 90}, MVMEAS_SUCCESS, 0.8, FallTime, {10, 90}, MVMEAS_SUCCESS},
        {FallTime, {20, 70}, MVMEAS_SUCCESS, 0.5, RiseTime, {30, 80}, MVMEAS_SUCCESS},
    };
    const std::vector<double> square = SquareWave(10, 100);
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.function);
        SCOPED_TRACE(c.levels[0]);
        const Measured measured = Measure(c.function, square, c.levels);
        EXPECT_EQ(c.status, measured.status);
        EXPECT_NEAR(c.expected, measured.value, 1e-12);
        const Measured mirrored = Measure(c.mirror, Mirrored(square), c.mirrorLevels);
        EXPECT_EQ(c.mirrorStatus, mirrored.status);
        if (c.status == MVMEAS_SUCCESS && c.mirrorStatus == MVMEAS_SUCCESS) {
            EXPECT_EQ(measured.value, mirrored.value);
        }
    }
}

// A fall starts at the first sample at or above level 2, as every falling
// crossing of the pulse measurements leaves the side at or above its level:
// a record that begins exactly on level 2, on its way down, falls from
// there. Base 0 and top 1 put the 10 % and 90 % levels at 0.1 and 0.9; the
// first edge falls from 0.9 at 0 to 0.1 at 1 + 0.4 / 0.5, the later one from
// 1 to 0 in one sample, 0.8 long.
TEST(MvMeasPulse, FallTimeStartsAtTheFirstSampleAtOrAboveLevelTwo)
{
    std::vector<double> fallsFromLevelTwo{0.9, 0.5};
    fallsFromLevelTwo.insert(fallsFromLevelTwo.end(), 20, 0.0);
    fallsFromLevelTwo.insert(fallsFromLevelTwo.end(), 20, 1.0);
    std::vector<double> fallsAgain = fallsFromLevelTwo;
    fallsAgain.insert(fallsAgain.end(), 20, 0.0);
    for (const std::vector<double>* samples : {&fallsFromLevelTwo, &fallsAgain}) {
        SCOPED_TRACE(samples->size());
        const std::vector<Measured> measured = MeasureList({Base, Top, FallTime}, *samples, {10, 90});
        EXPECT_EQ(0.0, measured[0].value);
        EXPECT_EQ(1.0, measured[1].value);
        EXPECT_EQ(MVMEAS_SUCCESS, measured[2].status);
        EXPECT_NEAR(1.8, measured[2].value, 1e-12);
    }
}

// A fall ends at the first sample below level 1, as every falling crossing
// of the pulse measurements reaches the side below its level: samples
// exactly on level 1 are still on the way down. Base 0 and top 1 put the
// 10 % and 90 % levels at 0.1 and 0.9; the edge falls from 0.9 at 19.2 to
// 0.1 at 22, the last sample on it. A square wave of 0 and 1 has no sample
// below a level 1 at the very base.
TEST(MvMeasPulse, FallTimeEndsAtTheFirstSampleBelowLevelOne)
{
    std::vector<double> onLevelOne(20, 1.0);
    onLevelOne.insert(onLevelOne.end(), {0.5, 0.1, 0.1});
    onLevelOne.insert(onLevelOne.end(), 20, 0.0);
    struct FallCase
    {
        std::vector<double> samples;
        std::vector<double> levels;
        ViStatus status;
        double fall;
    };
    const FallCase cases[] = {
        {onLevelOne, {10, 90}, MVMEAS_SUCCESS, 2.8},
        {SquareWave(10, 100), {0, 90}, MVMEAS_ERR_COULD_NOT_EVALUATE, 0.0},
    };
    for (const FallCase& c : cases) {
        SCOPED_TRACE(c.levels[0]);
        const std::vector<Measured> measured = MeasureList({Base, Top, FallTime}, c.samples, c.levels);
        EXPECT_EQ(0.0, measured[0].value);
        EXPECT_EQ(1.0, measured[1].value);
        EXPECT_EQ(c.status, measured[2].status);
        EXPECT_NEAR(c.fall, measured[2].value, 1e-12);
    }
}

// Levels in the unusual order can put the start of the edge on a flat
// stretch between them: there is no crossing between two equal samples. An
// edge time that overflows is no result either.
TEST(MvMeasPulse, EdgeTimesWithoutAFiniteValueCannotBeEvaluated)
{
    std::vector<double> flatBeforeRising = Mirrored(SquareWave(10, 100));
    std::vector<double> flatBeforeFalling = SquareWave(10, 100);
    for (std::vector<double>* samples : {&flatBeforeRising, &flatBeforeFalling}) {
        (*samples)[10] = 0.5;
        (*samples)[11] = 0.5;
    }
    const Measured rise = Measure(RiseTime, flatBeforeRising, {90, 10});
    EXPECT_EQ(MVMEAS_ERR_COULD_NOT_EVALUATE, rise.status);
    EXPECT_EQ(0.0, rise.value);
    const Measured fall = Measure(FallTime, flatBeforeFalling, {90, 10});
    EXPECT_EQ(MVMEAS_ERR_COULD_NOT_EVALUATE, fall.status);
    EXPECT_EQ(0.0, fall.value);

    const std::vector<double> trapezoid = Trapezoid{}.Samples(2);
    const double hugeInterval = std::numeric_limits<double>::max();
    EXPECT_EQ(MVMEAS_ERR_COULD_NOT_EVALUATE, Measure(RiseTime, trapezoid, {10, 90}, hugeInterval).status);
    EXPECT_EQ(MVMEAS_ERR_COULD_NOT_EVALUATE, Measure(FallTime, trapezoid, {10, 90}, hugeInterval).status);
}

// The duty cycle starts from the first sample outside the open band between
// the 10 % and 90 % levels: a record that begins inside the band, or exactly
// on one of its levels, moves the first edge found. Base 0 and top 1 put the
// levels at 0.1, 0.5 and 0.9; the lead samples precede pulses of four samples
// high and four low (rising first) or low and high (falling first).
//
// A record that begins on an edge that has passed 50 % before its first
// sample outside the band starts with the edge away from that sample. The
// side of the first sample chose the edge, and its crossing was then taken
// at the first sample outside the band, on the line through two samples
// beyond the level: the lead 0.3, 0.6 put it at 0.75 instead of the edge's
// 2/3, and the curved lead 0.45, 0.85, 0.93 at -3.375, before the record,
// so pulses of 50 % read 54.3 % and 71.2 % (45.7 % and 28.8 % when they fall
// first).
TEST(MvMeasPulse, DutyCycleStartsOutsideTheEdgeBand)
{
    struct LeadCase
    {
        std::vector<double> lead;
        bool highFirst;
        double expected;
    };
    // After two lead samples the next edges cross 0.5 at 5.5, 9.5 and 13.5,
    // after three at 6.5, 10.5 and 14.5.
    const LeadCase cases[] = {
        // Inside the band and past 50 %: the first edge is the one after the
        // first pulse.
        {{0.3, 0.6}, true, (13.5 - 9.5) / (13.5 - 5.5) * 100},
        {{0.45, 0.85, 0.93}, true, (14.5 - 10.5) / (14.5 - 6.5) * 100},
        {{0.7, 0.4}, false, (9.5 - 5.5) / (13.5 - 5.5) * 100},
        {{0.55, 0.15, 0.07}, false, (10.5 - 6.5) / (14.5 - 6.5) * 100},
        // On the 10 % level: outside, so the edge starts at sample 0.
        {{0.1, 0.6}, true, (5.5 - 0.8) / (9.5 - 0.8) * 100},
        {{0.9, 0.4}, false, (9.5 - 5.5) / (9.5 - 0.8) * 100},
    };
    for (const LeadCase& c : cases) {
        SCOPED_TRACE(c.lead[0]);
        std::vector<double> samples = c.lead;
        for (int32_t k = 0; k < 40; ++k) {
            samples.push_back(((k / 4) % 2 == 0) == c.highFirst ? 1.0 : 0.0);
        }
        const std::vector<Measured> measured = MeasureList({Base, Top, DutyCycle}, samples, {50});
        EXPECT_EQ(0.0, measured[0].value);
        EXPECT_EQ(1.0, measured[1].value);
        EXPECT_EQ(MVMEAS_SUCCESS, measured[2].status);
        EXPECT_NEAR(c.expected, measured[2].value, 1e-9);
    }
}

// Each edge of the duty cycle settles at the 90 % or 10 % level before the
// next crossing counts: a sample that turns back across 50 % in the middle
// of an edge is no edge of its own.
TEST(MvMeasPulse, DutyCycleWaitsForEachEdgeToSettle)
{
    // Every edge passes 0.6 and 0.4 in the wrong order: 0, 0.6, 0.4, 1 and
    // 1, 0.4, 0.6, 0. The 50 % crossings then lie at 3 + 5/6, 9 + 5/6 and
    // 15 + 5/6, half a period apart.
    const std::vector<double> period{0.6, 0.4, 1, 1, 1, 1, 0.4, 0.6, 0, 0, 0, 0};
    std::vector<double> samples(4, 0.0);
    for (int32_t k = 0; k < 36; ++k) {
        samples.push_back(period[static_cast<size_t>(k) % period.size()]);
    }
    for (const bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored);
        const Measured measured = Measure(DutyCycle, mirrored ? Mirrored(samples) : samples, {50});
        EXPECT_EQ(MVMEAS_SUCCESS, measured.status);
        EXPECT_NEAR(50.0, measured.value, 1e-9);
    }
}

// An edge may end on the last sample: its crossing has the sample before it
// to interpolate with.
TEST(MvMeasPulse, EdgesEndingOnTheLastSampleAreMeasured)
{
    std::vector<double> step(20, 0.0);
    step.push_back(1.0);
    const Measured rise = Measure(RiseTime, step, {10, 90});
    EXPECT_EQ(MVMEAS_SUCCESS, rise.status);
    EXPECT_NEAR(0.8, rise.value, 1e-12);
    const Measured fall = Measure(FallTime, Mirrored(step), {10, 90});
    EXPECT_EQ(MVMEAS_SUCCESS, fall.status);
    EXPECT_NEAR(0.8, fall.value, 1e-12);
}

// Overshoot and preshoot find the first edge from the first sample outside
// the open band between the 10 % and 90 % levels. The records lead with two
// samples, then stay at 0 for eight samples and step to 1 with a single
// overshoot of 1.2 (or mirrored); base 0 and top 1 put the levels at 0.1,
// 0.5 and 0.9.
TEST(MvMeasPulse, OvershootAndPreshootStartOutsideTheEdgeBand)
{
    struct LeadCase
    {
        std::vector<double> lead;
        double overshoot;
        double preshoot;
    };
    const LeadCase cases[] = {
        // Inside the band: the edge is the step, whose overshoot is found.
        {{0.3, 0.7}, 20.0, 0.0},
        // On the 10 % level: outside, so the first edge runs from sample 0
        // to 1, and the step lies beyond the half that is searched.
        {{0.1, 0.7}, -30.0, -10.0},
    };
    for (const LeadCase& c : cases) {
        std::vector<double> samples = c.lead;
        samples.insert(samples.end(), 8, 0.0);
        samples.push_back(1.2);
        samples.insert(samples.end(), 29, 1.0);
        for (const bool mirrored : {false, true}) {
            SCOPED_TRACE(c.lead[0]);
            SCOPED_TRACE(mirrored);
            const std::vector<Measured> measured =
                MeasureList({Base, Top, Overshoot, Preshoot}, mirrored ? Mirrored(samples) : samples);
            EXPECT_EQ(0.0, measured[0].value);
            EXPECT_EQ(1.0, measured[1].value);
            EXPECT_EQ(MVMEAS_SUCCESS, measured[2].status);
            EXPECT_NEAR(c.overshoot, measured[2].value, 1e-9);
            EXPECT_EQ(MVMEAS_SUCCESS, measured[3].status);
            EXPECT_NEAR(c.preshoot, measured[3].value, 1e-9);
        }
    }
}

// A record that starts on an edge measures the excursion of the first edge
// after its first sample outside the edge band. The side of the first sample
// chose the excursion: a record that starts on a rising edge below 50 % meets
// the falling edge first, and its excursion was taken above the top, so a
// falling edge with a 20 % undershoot read 0 %. Each record leads with a
// rising edge cut at its start, stays at 1 for twelve samples, falls to an
// undershoot of -0.2 and rises to an overshoot of 1.3, twelve samples at
// each level, base 0 and top 1 (mirrored: the cut edge falls, and the rising
// edge after it overshoots to 1.2).
TEST(MvMeasPulse, OvershootOfARecordStartingOnAnEdgeIsThatOfItsFirstWholeEdge)
{
    const std::vector<std::vector<double>> leads{
        {0.2, 0.4, 0.6, 0.8}, {0.4, 0.6, 0.8}, {0.3, 0.45}, {0.6, 0.8}, {}};
    for (const std::vector<double>& lead : leads) {
        std::vector<double> samples = lead;
        samples.insert(samples.end(), 12, 1.0);
        samples.push_back(-0.2);
        samples.insert(samples.end(), 11, 0.0);
        samples.push_back(1.3);
        samples.insert(samples.end(), 11, 1.0);
        samples.insert(samples.end(), 12, 0.0);
        for (const bool mirrored : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << lead.size() << " lead samples" << (mirrored ? ", mirrored" : ""));
            const std::vector<Measured> measured =
                MeasureList({Base, Top, Overshoot}, mirrored ? Mirrored(samples) : samples);
            EXPECT_EQ(0.0, measured[0].value);
            EXPECT_EQ(1.0, measured[1].value);
            EXPECT_EQ(MVMEAS_SUCCESS, measured[2].status);
            EXPECT_NEAR(20.0, measured[2].value, 1e-9);
        }
    }
}

// A sample that is not a number changes no extreme of the stretch searched
// for an aberration, wherever it lies in it: the first sample of the
// preshoot's stretch made both its extremes not a number, read as a valid
// preshoot. (Before a rising edge such a sample lies above every level, so
// the falling step shows the preshoot's stretch.)
TEST(MvMeasPulse, AberrationsIgnoreSamplesThatAreNoNumbers)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct NanCase
    {
        size_t at;
        bool falling;
    };
    // The preshoot's stretch is samples 25 to 49, the overshoot's 49 to 74.
    const NanCase cases[] = {{25, true},  {26, true}, {40, true},   {60, false}, {60, true},
                             {75, false}, {75, true}, {100, false}, {100, true}};
    for (const NanCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "not a number at " << c.at << (c.falling ? ", falling" : ""));
        std::vector<double> samples = StepWithAberrations();
        samples[c.at] = nan;
        const std::vector<Measured> measured =
            MeasureList({Overshoot, Preshoot}, c.falling ? Mirrored(samples) : samples);
        EXPECT_EQ(MVMEAS_SUCCESS, measured[0].status);
        EXPECT_NEAR(25.0, measured[0].value, 1e-9);
        EXPECT_EQ(MVMEAS_SUCCESS, measured[1].status);
        EXPECT_NEAR(15.0, measured[1].value, 1e-9);
    }
    // A stretch of nothing but such samples has no aberration to give: one
    // sample fewer before the edge makes the stretch samples 24 to 47, the
    // edge leaving sample 48.
    std::vector<double> samples = StepWithAberrations();
    samples.erase(samples.begin());
    std::fill(samples.begin() + 24, samples.begin() + 48, nan);
    const Measured preshoot = Measure(Preshoot, Mirrored(samples));
    EXPECT_EQ(MVMEAS_ERR_COULD_NOT_EVALUATE, preshoot.status);
    EXPECT_EQ(0.0, preshoot.value);
}

// The overshoot is searched for up to halfway to the next edge, wherever a
// sample that is not a number lies. One beside the first pulse's fall gave
// its crossing no position, and one on its settled level (after a falling
// edge) was taken for a crossing without one: either was taken for no
// crossing, so the search ran to the record's end and took the third
// pulse's 50 % overshoot for the first's 10 %, as a valid value. Pulses of
// ten samples at 0 and 1 overshoot to 1.1 at sample 10 and to 1.5 at sample
// 50 (mirrored: undershoot to -0.1 and -0.5).
TEST(MvMeasPulse, OvershootStopsBeforeTheNextEdgeBesideSamplesThatAreNoNumbers)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct NanCase
    {
        std::vector<std::pair<size_t, double>> edits;
        bool evaluated;
    };
    const NanCase cases[] = {
        // Passed over: inside the first top, on the low level after it and on
        // the third pulse.
        {{{14, nan}}, true},
        {{{25, nan}}, true},
        {{{52, nan}}, true},
        // The crossing that settles the first pulse, or its next middle
        // crossing, lies right after such a sample.
        {{{19, nan}}, false},
        {{{20, nan}}, false},
        {{{19, 0.8}, {20, nan}}, false},
    };
    for (const NanCase& c : cases) {
        std::vector<double> samples = SquareWave(10, 100);
        samples[10] = 1.1;
        samples[50] = 1.5;
        for (const auto& [at, value] : c.edits) {
            samples[at] = value;
        }
        for (const bool mirrored : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "not a number at " << c.edits.back().first << (mirrored ? ", mirrored" : ""));
            const std::vector<Measured> measured =
                MeasureList({Base, Top, Overshoot}, mirrored ? Mirrored(samples) : samples);
            const double base = measured[0].value;
            const double top = measured[1].value;
            const double expected =
                mirrored ? (base + 0.1) / (top - base) * 100 : (1.1 - top) / (top - base) * 100;
            EXPECT_EQ(c.evaluated ? MVMEAS_SUCCESS : MVMEAS_ERR_COULD_NOT_EVALUATE, measured[2].status);
            EXPECT_NEAR(c.evaluated ? expected : 0.0, measured[2].value, 1e-9);
        }
    }
}

// The aberrations are shares of the amplitude, which passes the largest
// double for levels of opposite sign near it; the share itself does not:
// both read 0 % as valid values.
TEST(MvMeasPulse, AberrationsOfAmplitudesPastTheLargestDoubleAreTheirShares)
{
    // Levels of -level and level; the aberrations reach 1.5 times the level.
    for (const double level : {0.5, 1e308, 1.1e308}) {
        for (const bool mirrored : {false, true}) {
            SCOPED_TRACE(testing::Message() << level << (mirrored ? ", mirrored" : ""));
            std::vector<double> samples = StepWithAberrations();
            for (double& sample : samples) {
                sample = (sample - 0.5) * 2.0 * level;
            }
            const std::vector<Measured> measured =
                MeasureList({Overshoot, Preshoot}, mirrored ? Mirrored(samples) : samples);
            EXPECT_EQ(MVMEAS_SUCCESS, measured[0].status);
            EXPECT_NEAR(25.0, measured[0].value, 1e-9);
            EXPECT_EQ(MVMEAS_SUCCESS, measured[1].status);
            EXPECT_NEAR(15.0, measured[1].value, 1e-9);
        }
    }
}
