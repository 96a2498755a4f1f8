#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "MvMeasTestSignals.h"

using namespace MvMeasTest;

TEST(MvMeasTiming, SinePeriodIsItsSamplesPerPeriod)
{
    const double interval = 1.0 / 3.0;
    for (const int32_t perPeriod : {16, 50, 97}) {
        SCOPED_TRACE(perPeriod);
        const std::vector<double> sine = Sine(perPeriod, 6, 2.0, 1.0, 0.3);
        const std::vector<Measured> measured =
            MeasureList({Period, Frequency}, sine, {1.0, 0.5, 1.0, 0.5}, interval);
        EXPECT_EQ(MVMEAS_SUCCESS, measured[0].status);
        EXPECT_DOUBLE_EQ(perPeriod * interval, measured[0].value);
        EXPECT_DOUBLE_EQ(1.0 / (perPeriod * interval), measured[1].value);
    }
}

// Noise far beyond the hysteresis would add crossings; within it the
// crossings stay on the same samples and the period stays exact.
TEST(MvMeasTiming, HysteresisIgnoresNoiseAroundTheLevel)
{
    const std::vector<double> square = WithNoise(SquareWave(10, 200), 0.05);
    EXPECT_DOUBLE_EQ(20.0, Measure(Period, square, {0.5, 0.1}).value);
    const std::vector<double> noisySine = WithNoise(Sine(40, 8, 1.0), 0.05);
    EXPECT_DOUBLE_EQ(40.0, Measure(Period, noisySine, {0.0, 0.2}).value);
}

TEST(MvMeasTiming, PeriodFailures)
{
    const std::vector<double> square = SquareWave(10, 100);
    EXPECT_EQ(MVMEAS_ERR_NO_PERIODS, Measure(Period, std::vector<double>{}, {0.5, 0.1}).status);
    EXPECT_EQ(MVMEAS_ERR_NO_PERIODS, Measure(Period, square, {0.5, 0.6}).status);
    EXPECT_EQ(MVMEAS_ERR_NO_PERIODS, Measure(Frequency, SquareWave(50, 100), {0.5, 0.1}).status);
    // A negative hysteresis has no band to leave.
    EXPECT_EQ(MVMEAS_ERR_INVALID_PARAMETER, Measure(Period, square, {0.5, -0.1}).status);
    EXPECT_EQ(MVMEAS_ERR_INVALID_PARAMETER, Measure(CycleAverage, square, {0.5, -0.1}).status);
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(MVMEAS_ERR_NO_PERIODS, Measure(Period, square, {notANumber, 0.1}).status);
    // Without a time step the period is 0 and has no frequency.
    const Measured frequency = Measure(Frequency, square, {0.5, 0.1}, 0.0);
    EXPECT_EQ(MVMEAS_ERR_COULD_NOT_EVALUATE, frequency.status);
    EXPECT_EQ(0.0, Measure(Period, square, {0.5, 0.1}, 0.0).value);
}

// A period of time steps near the smallest doubles is not 0, yet its
// reciprocal passes the largest double: infinity is no frequency.
TEST(MvMeasTiming, APeriodTooShortForItsReciprocalHasNoFrequency)
{
    struct Case
    {
        double interval;
        ViStatus status;
    };
    const Case cases[] = {
        {1e-300, MVMEAS_SUCCESS},
        {1e-308, MVMEAS_SUCCESS},
        {1e-310, MVMEAS_ERR_COULD_NOT_EVALUATE},
        {std::numeric_limits<double>::denorm_min(), MVMEAS_ERR_COULD_NOT_EVALUATE},
    };
    const std::vector<double> square = SquareWave(10, 100);
    for (const Case& example : cases) {
        SCOPED_TRACE(example.interval);
        const Measured frequency = Measure(Frequency, square, {0.5, 0.1}, example.interval);
        EXPECT_EQ(example.status, frequency.status);
        if (example.status == MVMEAS_SUCCESS) {
            EXPECT_DOUBLE_EQ(1.0 / (20 * example.interval), frequency.value);
        }
    }
}

// Times past the largest double are no times: a time step near it makes
// the time of a sample, a period or a pulse width infinite, and the
// frequency of an infinite period would read as 0. The same record at a
// large step that still fits gives values.
TEST(MvMeasTiming, TimesPastTheLargestDoubleCannotBeEvaluated)
{
    const double largest = std::numeric_limits<double>::max();
    struct Case
    {
        Function function;
        std::vector<double> params;
        double firstTime;
    };
    const Case cases[] = {
        {TMin, {}, largest},        {TMax, {}, 0.0},
        {Period, {0.5, 0.1}, 0.0},  {Frequency, {0.5, 0.1}, 0.0},
        {PositiveWidth, {50}, 0.0}, {NegativeWidth, {50}, 0.0},
    };
    // Its maximum at sample 5 and its minimum at the last sample, so neither
    // extreme lies at sample 0.
    std::vector<double> pulses = Mirrored(SquareWave(10, 100));
    pulses[5] = 1.5;
    pulses.back() = -0.5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        const Measured huge = Measure(c.function, pulses, c.params, largest, c.firstTime);
        EXPECT_EQ(MVMEAS_ERR_COULD_NOT_EVALUATE, huge.status);
        EXPECT_EQ(0.0, huge.value);
        const Measured large = Measure(c.function, pulses, c.params, 1e300, 0.0);
        EXPECT_EQ(MVMEAS_SUCCESS, large.status);
        EXPECT_TRUE(std::isfinite(large.value)) << large.value;
    }
    EXPECT_DOUBLE_EQ(1e300 * 99, Measure(TMin, pulses, {}, 1e300, 0.0).value);
    EXPECT_DOUBLE_EQ(2e301, Measure(Period, pulses, {0.5, 0.1}, 1e300, 0.0).value);
    EXPECT_DOUBLE_EQ(1.0 / 2e301, Measure(Frequency, pulses, {0.5, 0.1}, 1e300, 0.0).value);
}

TEST(MvMeasTiming, FallingCrossingsAreCountedWhenTheSignalStartsHigh)
{
    const Trapezoid pulse{.riseStart = 60, .fallStart = 80, .fallLength = 6, .period = 97};
    std::vector<double> samples = pulse.Samples(4);
    samples.erase(samples.begin(), samples.begin() + 70);
    EXPECT_DOUBLE_EQ(97.0, Measure(Period, samples, {0.5, 0.3}).value);
    const double width = pulse.FallCrossing(50) - pulse.RiseCrossing(50);
    EXPECT_NEAR(width / 97 * 100, Measure(DutyCycle, samples, {50}).value, 1e-9);
    EXPECT_NEAR(100 - width / 97 * 100, Measure(NegativeDutyCycle, samples, {50}).value, 1e-9);
}

// An edge beside a sample that is not a number has no crossing position:
// the pulse widths of such a record could not be evaluated, while its duty
// cycles read not a number as valid values.
TEST(MvMeasTiming, DutyCycleWithAnEdgeBesideASampleThatIsNoNumberCannotBeEvaluated)
{
    for (const size_t index : {size_t{0}, size_t{9}, size_t{10}, size_t{20}, size_t{30}}) {
        SCOPED_TRACE(index);
        std::vector<double> square = SquareWave(10, 100);
        square[index] = std::numeric_limits<double>::quiet_NaN();
        for (const Function function : {DutyCycle, NegativeDutyCycle}) {
            SCOPED_TRACE(function);
            const Measured measured = Measure(function, square, {50});
            EXPECT_EQ(MVMEAS_ERR_COULD_NOT_EVALUATE, measured.status);
            EXPECT_EQ(0.0, measured.value);
        }
    }
    // A sample that is not a number away from the edges changes nothing.
    std::vector<double> square = SquareWave(10, 100);
    square[15] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_DOUBLE_EQ(50.0, Measure(DutyCycle, square, {50}).value);
    EXPECT_DOUBLE_EQ(50.0, Measure(NegativeDutyCycle, square, {50}).value);
}

TEST(MvMeasTwoWaveform, ChToChDeltaTBetweenTwoSteps)
{
    std::vector<double> first(100, 1.0);
    std::vector<double> second(100, 1.0);
    std::fill(first.begin(), first.begin() + 10, 0.0);
    std::fill(second.begin(), second.begin() + 30, 0.0);
    const Measured delta = MeasurePair(ChToChDeltaT, {first}, {second});
    EXPECT_EQ(MVMEAS_SUCCESS, delta.status);
    EXPECT_DOUBLE_EQ(20.0, delta.value);

    // Each crossing is placed on its own waveform's time axis.
    const Measured timed = MeasurePair(ChToChDeltaT, {first, 2e-9, 1e-6}, {second, 3e-9, 1.5e-6}, 50.0);
    EXPECT_NEAR((1.5e-6 + 29.5 * 3e-9) - (1e-6 + 9.5 * 2e-9), timed.value, 1e-18);

    // The last edge of the second waveform counts, the first of the first.
    const Measured twoEdges =
        MeasurePair(ChToChDeltaT, {SquareWave(10, 100)}, {Mirrored(SquareWave(10, 100))}, 25.0);
    EXPECT_DOUBLE_EQ(89.75 - 9.25, twoEdges.value);
}

// Crossing times on axes that reach past the largest double, or a delay
// between them that does, are no delay.
TEST(MvMeasTwoWaveform, ChToChDeltaTPastTheLargestDoubleCannotBeEvaluated)
{
    const double largest = std::numeric_limits<double>::max();
    const std::vector<double> step = SquareWave(50, 100);
    const Channel huge{step, largest, 0.0};
    const Channel farBefore{step, 1.0, -largest};
    const Channel farAfter{step, 1.0, largest};
    for (const auto& [first, second] :
         {std::pair{huge, Channel{step}}, std::pair{Channel{step}, huge}, std::pair{farBefore, farAfter}}) {
        const Measured delta = MeasurePair(ChToChDeltaT, first, second);
        EXPECT_EQ(MVMEAS_ERR_COULD_NOT_EVALUATE, delta.status);
        EXPECT_EQ(0.0, delta.value);
    }
    // Far from 0 on both axes alike, the delay itself is small.
    const Measured shifted = MeasurePair(ChToChDeltaT, {step, 1.0, 1e300}, {step, 1.0, 1e300});
    EXPECT_EQ(MVMEAS_SUCCESS, shifted.status);
    EXPECT_EQ(0.0, shifted.value);
}

TEST(MvMeasTwoWaveform, ChToChDeltaTFailures)
{
    const Channel step{SquareWave(50, 100)};
    const Measured ramp = MeasurePair(ChToChDeltaT, {Ramp(100, 0.0, 1.0)}, step);
    EXPECT_EQ(MVMEAS_ERR_BASE_TOP_FALLBACK, ramp.status);
    EXPECT_EQ(MVMEAS_ERR_BASE_TOP_FALLBACK, MeasurePair(ChToChDeltaT, step, {Ramp(100, 0.0, 1.0)}).status);
    EXPECT_EQ(MVMEAS_ERR_NO_SAMPLES, MeasurePair(ChToChDeltaT, step, {}).status);
    EXPECT_EQ(MVMEAS_ERR_NO_SAMPLES, MeasurePair(ChToChDeltaT, {}, step).status);
    EXPECT_EQ(MVMEAS_ERR_COULD_NOT_EVALUATE,
              MeasurePair(ChToChDeltaT, step, {std::vector<double>(10, 1.0)}).status);
    EXPECT_EQ(MVMEAS_ERR_NO_LEVEL_CROSSINGS, MeasurePair(ChToChDeltaT, step, step, 150.0).status);
    EXPECT_EQ(MVMEAS_ERR_NO_LEVEL_CROSSINGS, MeasurePair(ChToChDeltaT, step, step, -50.0).status);

    // At 100 % the clean step never rises above its top; the step with one
    // sample a little above the others does. Either waveform missing its
    // crossing is a failure on its own.
    Channel spiked = step;
    spiked.samples[70] = 1.001;
    EXPECT_EQ(MVMEAS_ERR_NO_LEVEL_CROSSINGS, MeasurePair(ChToChDeltaT, step, spiked, 100.0).status);
    EXPECT_EQ(MVMEAS_ERR_NO_LEVEL_CROSSINGS, MeasurePair(ChToChDeltaT, spiked, step, 100.0).status);
    EXPECT_EQ(MVMEAS_SUCCESS, MeasurePair(ChToChDeltaT, spiked, spiked, 100.0).status);
}

// The first waveform is searched from its first sample on, the second from
// its last sample back: crossings right beside the record ends count.
TEST(MvMeasTwoWaveform, ChToChDeltaTFindsCrossingsBesideTheRecordEnds)
{
    std::vector<double> first(40, 0.0);
    std::fill(first.begin() + 1, first.begin() + 11, 1.0);
    std::fill(first.begin() + 21, first.begin() + 31, 1.0);
    std::vector<double> second(40, 0.0);
    std::fill(second.begin() + 10, second.begin() + 20, 1.0);
    second.back() = 1.0;
    const Measured delta = MeasurePair(ChToChDeltaT, {first}, {second});
    EXPECT_EQ(MVMEAS_SUCCESS, delta.status);
    EXPECT_DOUBLE_EQ(38.5 - 0.5, delta.value);
}

// The second waveform's last crossing may lie between its first two
// samples: it is interpolated there as anywhere else. It was put on the first
// sample, so a spike of 2 at the start of both waveforms, crossing 150 % of
// their levels 0 and 1 at 0.25 on the first (towards 0) and at 0.5 on the
// second (towards 1), read a delay of -0.25 instead of 0.25.
TEST(MvMeasTwoWaveform, ChToChDeltaTInterpolatesACrossingAfterTheFirstSample)
{
    std::vector<double> first(40, 1.0);
    std::fill(first.begin(), first.begin() + 5, 0.0);
    first[0] = 2.0;
    std::vector<double> second = SquareWave(10, 40);
    std::fill(second.begin() + 1, second.begin() + 10, 1.0);
    second[0] = 2.0;
    struct DeltaCase
    {
        double percent;
        double delta;
    };
    // At 50 % the first waveform's spike falls through 0.5 at 0.75, and the
    // second waveform's last edge rises through it at 29.5.
    const DeltaCase cases[] = {{150.0, 0.5 - 0.25}, {50.0, 29.5 - 0.75}};
    for (const DeltaCase& c : cases) {
        SCOPED_TRACE(c.percent);
        const Measured delta = MeasurePair(ChToChDeltaT, {first}, {second}, c.percent);
        EXPECT_EQ(MVMEAS_SUCCESS, delta.status);
        EXPECT_DOUBLE_EQ(c.delta, delta.value);
    }
}

namespace {
// -cos sampled half a sample off its zero crossings: linear interpolation
// between the two samples around a crossing finds it exactly, and the
// first rising crossing lies a quarter period after the start.
std::vector<double> RisingCosine(int32_t perPeriod, int32_t periods, double delay)
{
    return Sine(perPeriod, periods, 1.0, 0.0, 0.5 - delay - perPeriod / 4.0);
}
} // namespace

TEST(MvMeasTwoWaveform, PhaseAngleIsTheDelayAsAShareOfThePeriod)
{
    const Channel first{RisingCosine(100, 4, 0.0)};
    EXPECT_NEAR(0.0, MeasurePair(PhaseAngle, first, first).value, 1e-9);
    const Measured quarter = MeasurePair(PhaseAngle, first, {RisingCosine(100, 4, 25.0)});
    EXPECT_EQ(MVMEAS_SUCCESS, quarter.status);
    EXPECT_NEAR(-pi / 2, quarter.value, 1e-9);
    EXPECT_NEAR(pi / 2, MeasurePair(PhaseAngle, {RisingCosine(100, 4, 25.0)}, first).value, 1e-9);
    // A reference starting 10 samples later on the time axis lags by 0.1 turn.
    const Measured shifted =
        MeasurePair(PhaseAngle, {first.samples, 4e-9, 0.0}, {first.samples, 4e-9, 40e-9});
    EXPECT_NEAR(-0.2 * pi, shifted.value, 1e-9);
    // Beyond a whole turn only the fraction is kept, with the sign of the delay.
    const Measured beyond = MeasurePair(PhaseAngle, {first.samples, 1.0, 0.0}, {first.samples, 1.0, 125.0});
    EXPECT_NEAR(-pi / 2, beyond.value, 1e-9);
}

// Levels of waveforms near the largest double passed it in the sum of their
// extremes or in their range times the level's percentage: the crossings
// were missing.
TEST(MvMeasTwoWaveform, CrossingsOfWaveformsNearTheLargestDoubleAreFound)
{
    const std::vector<std::pair<double, double>> levels{
        {0.0, 1.0}, {1.0e308, 1.7e308}, {1.6e308, 1.75e308}, {-1.7e308, -1.0e308}};
    for (const auto& [low, high] : levels) {
        SCOPED_TRACE(testing::Message() << low << " and " << high);
        std::vector<double> first(100, high);
        std::vector<double> second(100, high);
        std::fill(first.begin(), first.begin() + 10, low);
        std::fill(second.begin(), second.begin() + 30, low);
        const Measured delta = MeasurePair(ChToChDeltaT, {first}, {second});
        EXPECT_EQ(MVMEAS_SUCCESS, delta.status);
        EXPECT_NEAR(20.0, delta.value, 1e-9);

        const std::vector<double> square = SquareWave(10, 100, low, high);
        const Measured same = MeasurePair(PhaseAngle, {square}, {square});
        EXPECT_EQ(MVMEAS_SUCCESS, same.status);
        EXPECT_NEAR(0.0, same.value, 1e-9);
        // A reference five samples later on the time axis lags by a quarter turn.
        const Measured later = MeasurePair(PhaseAngle, {square}, {square, 1.0, 5.0});
        EXPECT_EQ(MVMEAS_SUCCESS, later.status);
        EXPECT_NEAR(-pi / 2, later.value, 1e-9);
    }
}

// Extremes further apart than the largest double made the hystereses of the
// first rise and of the period, shares of their range, infinite: no sample
// left the band, so the phase angle of such waveforms found no crossing.
TEST(MvMeasTwoWaveform, PhaseAngleOfExtremesPastTheLargestDoubleIsFound)
{
    for (const double amplitude : {1.0, 1e308, 1.5e308, std::numeric_limits<double>::max()}) {
        SCOPED_TRACE(amplitude);
        const auto scaled = [amplitude](std::vector<double> samples) {
            for (double& sample : samples) {
                sample *= amplitude;
            }
            return samples;
        };
        const Channel first{scaled(RisingCosine(100, 4, 0.0))};
        const Measured same = MeasurePair(PhaseAngle, first, first);
        EXPECT_EQ(MVMEAS_SUCCESS, same.status);
        EXPECT_NEAR(0.0, same.value, 1e-9);
        const Measured quarter = MeasurePair(PhaseAngle, first, {scaled(RisingCosine(100, 4, 25.0))});
        EXPECT_EQ(MVMEAS_SUCCESS, quarter.status);
        EXPECT_NEAR(-pi / 2, quarter.value, 1e-9);
        const Measured ahead = MeasurePair(PhaseAngle, {scaled(RisingCosine(100, 4, 25.0))}, first);
        EXPECT_EQ(MVMEAS_SUCCESS, ahead.status);
        EXPECT_NEAR(pi / 2, ahead.value, 1e-9);
    }
}

// Records stamped far from time 0 at a fine time step, as a digitizer
// stamps them with the time since it started, keep the delay between their
// edges: the crossing times were each rounded to the first time's precision
// before their difference was taken, so two steps 20 samples apart at 1 ps
// from 1e6 s read a delay of 0, and a quarter turn a phase of 0.
TEST(MvMeasTwoWaveform, DelaysFarFromTimeZeroKeepTheirPrecision)
{
    std::vector<double> early(100, 1.0);
    std::vector<double> late(100, 1.0);
    std::fill(early.begin(), early.begin() + 10, 0.0);
    std::fill(late.begin(), late.begin() + 30, 0.0);
    const Channel first{RisingCosine(100, 4, 0.0)};
    const Channel quarterLater{RisingCosine(100, 4, 25.0)};
    struct TimeAxis
    {
        double interval;
        double firstTime;
    };
    for (const TimeAxis& axis : {TimeAxis{1e-12, 1e6}, TimeAxis{1e-9, -1e6}, TimeAxis{1e-12, 1e3}}) {
        SCOPED_TRACE(testing::Message() << axis.interval << " from " << axis.firstTime);
        const Measured delta = MeasurePair(ChToChDeltaT, {early, axis.interval, axis.firstTime},
                                           {late, axis.interval, axis.firstTime});
        EXPECT_EQ(MVMEAS_SUCCESS, delta.status);
        EXPECT_NEAR(20.0 * axis.interval, delta.value, 1e-9 * axis.interval);
        const Measured phase = MeasurePair(PhaseAngle, {first.samples, axis.interval, axis.firstTime},
                                           {quarterLater.samples, axis.interval, axis.firstTime});
        EXPECT_EQ(MVMEAS_SUCCESS, phase.status);
        EXPECT_NEAR(-pi / 2, phase.value, 1e-9);
    }
    // A second channel stamped later keeps the difference of the stamps as
    // the doubles hold it, and the delay of its edges on top.
    const double firstTime = 1e6;
    const double laterTime = 1e6 + 1e-9;
    const Measured stamped = MeasurePair(ChToChDeltaT, {early, 1e-12, firstTime}, {late, 1e-12, laterTime});
    EXPECT_NEAR((laterTime - firstTime) + 20e-12, stamped.value, 1e-21);
}

TEST(MvMeasTwoWaveform, PhaseAngleFailures)
{
    const Channel cosine{RisingCosine(100, 4, 0.0)};
    EXPECT_EQ(MVMEAS_ERR_NO_SAMPLES, MeasurePair(PhaseAngle, cosine, {}).status);
    EXPECT_EQ(MVMEAS_ERR_NO_LEVEL_CROSSINGS, MeasurePair(PhaseAngle, {}, cosine).status);
    EXPECT_EQ(MVMEAS_ERR_NO_LEVEL_CROSSINGS,
              MeasurePair(PhaseAngle, {std::vector<double>(10, 1.0)}, cosine).status);
    EXPECT_EQ(MVMEAS_ERR_NO_LEVEL_CROSSINGS,
              MeasurePair(PhaseAngle, cosine, {std::vector<double>(10, 1.0)}).status);
    // One rising edge only: a crossing but no whole period.
    EXPECT_EQ(MVMEAS_ERR_NO_PERIODS,
              MeasurePair(PhaseAngle, {SquareWave(50, 100)}, {SquareWave(50, 100)}).status);
    const Measured noTimeStep = MeasurePair(PhaseAngle, {cosine.samples, 0.0, 0.0}, cosine);
    EXPECT_EQ(MVMEAS_ERR_COULD_NOT_EVALUATE, noTimeStep.status);
    // A period of time steps near the smallest doubles divides a delay of
    // ten seconds into more turns than a double holds: no fraction of a turn.
    const Measured tinyTimeStep =
        MeasurePair(PhaseAngle, {cosine.samples, 1e-310, 0.0}, {cosine.samples, 1e-310, 10.0});
    EXPECT_EQ(MVMEAS_ERR_COULD_NOT_EVALUATE, tinyTimeStep.status);
}
