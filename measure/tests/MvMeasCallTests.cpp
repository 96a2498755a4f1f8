#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <thread>
#include <vector>

#include "MvMeasTestSignals.h"

using namespace MvMeasTest;

namespace {
std::vector<double> ParamsFor(ViInt32 function)
{
    switch (function) {
    case CycleAverage:
    case CycleRms:
    case Period:
    case Frequency:
        return {0.5, 0.1};
    case PositiveWidth:
    case NegativeWidth:
    case DutyCycle:
    case NegativeDutyCycle:
        return {50};
    case RiseTime:
    case FallTime:
        return {10, 90};
    default:
        return {};
    }
}

std::vector<double> ParamsForList(const std::vector<ViInt32>& functions)
{
    std::vector<double> params;
    for (const ViInt32 function : functions) {
        const std::vector<double> own = ParamsFor(function);
        params.insert(params.end(), own.begin(), own.end());
    }
    return params;
}

std::vector<std::vector<double>> CallTestSignals()
{
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    std::vector<double> withNaN = SquareWave(10, 100);
    withNaN[37] = notANumber;
    std::vector<double> startsWithNaN = SquareWave(10, 100);
    startsWithNaN[0] = notANumber;
    std::vector<double> withInfinities = SquareWave(10, 100);
    withInfinities[15] = infinity;
    withInfinities[45] = -infinity;
    return {SquareWave(10, 100),
            Trapezoid{}.Samples(3),
            WithNoise(Trapezoid{}.Samples(3), 0.02),
            WithNoise(Sine(64, 6, 1.0, 0.5), 0.1),
            Ramp(100, 0.0, 1.0),
            {3.5},
            {},
            {1.0, 1.0},
            withNaN,
            startsWithNaN,
            withInfinities,
            std::vector<double>(50, infinity)};
}

void ExpectSame(const Measured& expected, const Measured& actual)
{
    EXPECT_EQ(expected.status, actual.status);
    if (expected.value == expected.value) {
        EXPECT_EQ(expected.value, actual.value);
    } else {
        EXPECT_NE(actual.value, actual.value);
    }
}
} // namespace

TEST(MvMeasCall, CachedResultsEqualFreshComputation)
{
    const std::vector<std::vector<double>> signals = CallTestSignals();
    for (size_t s = 0; s < signals.size(); ++s) {
        SCOPED_TRACE(s);
        const std::vector<Measured> together =
            MeasureList(allOneWaveform, signals[s], ParamsForList(allOneWaveform), 0.25, 3.0);
        const std::vector<ViInt32> reversed(allOneWaveform.rbegin(), allOneWaveform.rend());
        const std::vector<Measured> backwards =
            MeasureList(reversed, signals[s], ParamsForList(reversed), 0.25, 3.0);
        for (size_t i = 0; i < allOneWaveform.size(); ++i) {
            SCOPED_TRACE(allOneWaveform[i]);
            const Measured alone =
                Measure(allOneWaveform[i], signals[s], ParamsFor(allOneWaveform[i]), 0.25, 3.0);
            ExpectSame(alone, together[i]);
            ExpectSame(alone, backwards[allOneWaveform.size() - 1 - i]);
        }
    }
}

// A caller may take the results into the sample array, the statuses into
// the function list and the results into the parameters: every measurement
// is made on the inputs as the call found them, as with arrays of their own.
TEST(MvMeasCall, ResultsWrittenOverTheInputsAreThoseOfSeparateArrays)
{
    const std::vector<ViInt32>& functions = allOneWaveform;
    const size_t count = functions.size();
    const std::vector<double> params = ParamsForList(functions);
    const std::vector<std::vector<double>> signals = CallTestSignals();
    for (size_t s = 0; s < signals.size(); ++s) {
        SCOPED_TRACE(s);
        const std::vector<double>& signal = signals[s];
        const std::vector<Measured> expected = MeasureList(functions, signal, params, 0.25, 3.0);
        std::vector<double> samples(signal);
        samples.resize(std::max(signal.size(), count));
        std::vector<ViInt32> statuses(count);
        ASSERT_EQ(MVMEAS_SUCCESS,
                  MvMeasCallFunc(functions.data(), static_cast<ViInt32>(count), samples.data(),
                                 static_cast<ViInt32>(signal.size()), params.data(),
                                 static_cast<ViInt32>(params.size()), 0.25, 3.0, statuses.data(),
                                 static_cast<ViInt32>(count), samples.data(), static_cast<ViInt32>(count)));
        std::vector<ViInt32> list(functions);
        std::vector<double> parameters(params);
        parameters.resize(std::max(params.size(), count));
        ASSERT_EQ(MVMEAS_SUCCESS, MvMeasCallFunc(list.data(), static_cast<ViInt32>(count), signal.data(),
                                                 static_cast<ViInt32>(signal.size()), parameters.data(),
                                                 static_cast<ViInt32>(params.size()), 0.25, 3.0, list.data(),
                                                 static_cast<ViInt32>(count), parameters.data(),
                                                 static_cast<ViInt32>(count)));
        for (size_t i = 0; i < count; ++i) {
            SCOPED_TRACE(functions[i]);
            ExpectSame(expected[i], Measured{statuses[i], samples[i]});
            ExpectSame(expected[i], Measured{list[i], parameters[i]});
        }
    }
}

// The period group keeps the parameters of its first use within a call.
TEST(MvMeasCall, LaterPeriodMeasurementsReuseTheFirstParameters)
{
    const std::vector<double> square = SquareWave(10, 100);
    EXPECT_DOUBLE_EQ(0.05, Measure(Frequency, square, {0.5, 0.1}).value);
    const std::vector<Measured> measured =
        MeasureList({Period, Frequency, CycleAverage}, square, {0.0, 0.1, 0.5, 0.1, 0.5, 0.1});
    EXPECT_EQ(MVMEAS_ERR_NO_PERIODS, measured[0].status);
    EXPECT_EQ(MVMEAS_ERR_NO_PERIODS, measured[1].status);
    EXPECT_EQ(MVMEAS_ERR_NO_PERIODS, measured[2].status);
}

TEST(MvMeasCall, EachFunctionTakesItsOwnParameters)
{
    const Trapezoid pulse;
    const std::vector<double> samples = pulse.Samples(3);
    const std::vector<Measured> measured = MeasureList({Period, PositiveWidth}, samples, {0.5, 0.3, 20});
    EXPECT_DOUBLE_EQ(pulse.period, measured[0].value);
    EXPECT_NEAR(pulse.FallCrossing(20) - pulse.RiseCrossing(20), measured[1].value, 1e-9);

    const std::vector<ViInt32> functions{Period, PositiveWidth};
    std::array<ViInt32, 2> statuses{7, 7};
    std::array<double, 2> results{7.0, 7.0};
    const std::array<double, 2> tooFew{0.5, 0.3};
    EXPECT_EQ(MVMEAS_ERR_INVALID_PARAMETER,
              MvMeasCallFunc(functions.data(), 2, samples.data(), static_cast<ViInt32>(samples.size()),
                             tooFew.data(), 2, 1.0, 0.0, statuses.data(), 2, results.data(), 2));
    EXPECT_EQ(7, statuses[0]);
    EXPECT_EQ(7.0, results[1]);
}

// Two-waveform and unknown functions are reported per entry; the
// two-waveform ones still take their parameter from the list.
TEST(MvMeasCall, FunctionsOutsideTheOneWaveformRangeAreSkipped)
{
    const Trapezoid pulse;
    const std::vector<Measured> measured = MeasureList(
        {Maximum, ChToChDeltaT, -1, PhaseAngle, 99, PositiveWidth}, pulse.Samples(2), {50, 50, 20});
    EXPECT_EQ(MVMEAS_SUCCESS, measured[0].status);
    EXPECT_DOUBLE_EQ(pulse.top, measured[0].value);
    for (const size_t i : {1u, 2u, 3u, 4u}) {
        EXPECT_EQ(MVMEAS_ERR_INVALID_FUNCTION, measured[i].status);
        EXPECT_EQ(0.0, measured[i].value);
    }
    EXPECT_NEAR(pulse.FallCrossing(20) - pulse.RiseCrossing(20), measured[5].value, 1e-9);
}

TEST(MvMeasCall, EmptyRecordFailsEveryMeasurement)
{
    const std::vector<Measured> measured = MeasureList(allOneWaveform, {}, ParamsForList(allOneWaveform));
    for (size_t i = 0; i < allOneWaveform.size(); ++i) {
        const ViInt32 function = allOneWaveform[i];
        SCOPED_TRACE(function);
        const bool periodic =
            function == CycleAverage || function == CycleRms || function == Period || function == Frequency;
        EXPECT_EQ(periodic ? MVMEAS_ERR_NO_PERIODS : MVMEAS_ERR_NO_SAMPLES, measured[i].status);
    }
}

TEST(MvMeasCall, BadArrayArgumentsWriteNothing)
{
    const std::vector<double> samples = SquareWave(10, 100);
    const auto count = static_cast<ViInt32>(samples.size());
    const std::array<ViInt32, 2> functions{Minimum, DutyCycle};
    const double level = 50;
    std::array<ViInt32, 2> statuses{7, 7};
    std::array<double, 2> results{7.0, 7.0};
    const ViStatus invalid = MVMEAS_ERR_INVALID_PARAMETER;
    EXPECT_EQ(invalid, MvMeasCallFunc(functions.data(), 2, samples.data(), count, &level, 1, 1.0, 0.0,
                                      statuses.data(), 1, results.data(), 2));
    EXPECT_EQ(invalid, MvMeasCallFunc(functions.data(), 2, samples.data(), count, &level, 1, 1.0, 0.0,
                                      statuses.data(), 2, results.data(), 1));
    EXPECT_EQ(invalid, MvMeasCallFunc(functions.data(), 2, samples.data(), count, &level, 0, 1.0, 0.0,
                                      statuses.data(), 2, results.data(), 2));
    EXPECT_EQ(invalid, MvMeasCallFunc(functions.data(), 2, samples.data(), count, nullptr, 1, 1.0, 0.0,
                                      statuses.data(), 2, results.data(), 2));
    EXPECT_EQ(invalid, MvMeasCallFunc(functions.data(), 2, nullptr, count, &level, 1, 1.0, 0.0,
                                      statuses.data(), 2, results.data(), 2));
    EXPECT_EQ(invalid, MvMeasCallFunc(nullptr, 2, samples.data(), count, &level, 1, 1.0, 0.0, statuses.data(),
                                      2, results.data(), 2));
    EXPECT_EQ(invalid, MvMeasCallFunc(functions.data(), 2, samples.data(), count, &level, 1, 1.0, 0.0,
                                      nullptr, 2, results.data(), 2));
    EXPECT_EQ(invalid, MvMeasCallFunc(functions.data(), 2, samples.data(), count, &level, 1, 1.0, 0.0,
                                      statuses.data(), 2, nullptr, 2));
    EXPECT_EQ(invalid, MvMeasCallFunc(functions.data(), -1, samples.data(), count, &level, 1, 1.0, 0.0,
                                      statuses.data(), 2, results.data(), 2));
    EXPECT_EQ((std::array<ViInt32, 2>{7, 7}), statuses);
    EXPECT_EQ((std::array<double, 2>{7.0, 7.0}), results);

    // Nothing to compute needs no arrays; a negative sample count is an
    // empty record.
    EXPECT_EQ(MVMEAS_SUCCESS,
              MvMeasCallFunc(nullptr, 0, nullptr, 0, nullptr, 0, 1.0, 0.0, nullptr, 0, nullptr, 0));
    EXPECT_EQ(MVMEAS_SUCCESS, MvMeasCallFunc(functions.data(), 1, nullptr, -5, nullptr, 0, 1.0, 0.0,
                                             statuses.data(), 1, results.data(), 1));
    EXPECT_EQ(MVMEAS_ERR_NO_SAMPLES, statuses[0]);
}

TEST(MvMeasCall, TwoWaveformCallChecksItsArguments)
{
    const std::vector<double> samples = SquareWave(10, 100);
    const auto count = static_cast<ViInt32>(samples.size());
    const double level = 50;
    ViInt32 status = 7;
    double result = 7.0;
    const ViStatus invalid = MVMEAS_ERR_INVALID_PARAMETER;
    EXPECT_EQ(invalid, MvMeasCallFunc2(23, samples.data(), count, 1.0, 0.0, samples.data(), count, 1.0, 0.0,
                                       &level, 0, &status, &result));
    EXPECT_EQ(invalid, MvMeasCallFunc2(24, samples.data(), count, 1.0, 0.0, samples.data(), count, 1.0, 0.0,
                                       nullptr, 1, &status, &result));
    EXPECT_EQ(invalid, MvMeasCallFunc2(24, nullptr, count, 1.0, 0.0, samples.data(), count, 1.0, 0.0, &level,
                                       1, &status, &result));
    EXPECT_EQ(invalid, MvMeasCallFunc2(24, samples.data(), count, 1.0, 0.0, nullptr, count, 1.0, 0.0, &level,
                                       1, &status, &result));
    EXPECT_EQ(invalid, MvMeasCallFunc2(23, samples.data(), count, 1.0, 0.0, samples.data(), count, 1.0, 0.0,
                                       &level, 1, nullptr, &result));
    EXPECT_EQ(invalid, MvMeasCallFunc2(23, samples.data(), count, 1.0, 0.0, samples.data(), count, 1.0, 0.0,
                                       &level, 1, &status, nullptr));
    EXPECT_EQ(7, status);
    EXPECT_EQ(7.0, result);

    // Fall Time needs its two parameters even here.
    const std::array<double, 2> levels{10, 90};
    EXPECT_EQ(invalid, MvMeasCallFunc2(22, samples.data(), count, 1.0, 0.0, samples.data(), count, 1.0, 0.0,
                                       levels.data(), 1, &status, &result));
    for (const ViInt32 index : {5, 22, 25, -1}) {
        SCOPED_TRACE(index);
        status = 7;
        result = 7.0;
        EXPECT_EQ(MVMEAS_SUCCESS, MvMeasCallFunc2(index, samples.data(), count, 1.0, 0.0, samples.data(),
                                                  count, 1.0, 0.0, levels.data(), 2, &status, &result));
        EXPECT_EQ(MVMEAS_ERR_INVALID_FUNCTION, status);
        EXPECT_EQ(0.0, result);
    }
}

TEST(MvMeasCall, TwoWaveformMeasurementsSurviveSamplesThatAreNotNumbers)
{
    for (const std::vector<double>& samples : CallTestSignals()) {
        for (const ViInt32 function : {ChToChDeltaT, PhaseAngle}) {
            const Measured measured = MeasurePair(function, {samples}, {SquareWave(10, 100)}, 50.0);
            const Measured swapped = MeasurePair(function, {SquareWave(10, 100)}, {samples}, 50.0);
            EXPECT_NE(MVMEAS_ERR_INVALID_PARAMETER, measured.status);
            EXPECT_NE(MVMEAS_ERR_INVALID_PARAMETER, swapped.status);
        }
    }
}

// The library keeps no state between calls, so concurrent calls give what
// calls one after the other give.
TEST(MvMeasCall, ConcurrentCallsDoNotInterfere)
{
    const std::vector<std::vector<double>> signals = CallTestSignals();
    const std::vector<double> params = ParamsForList(allOneWaveform);
    std::vector<std::vector<Measured>> expected;
    for (const std::vector<double>& samples : signals) {
        expected.push_back(MeasureList(allOneWaveform, samples, params));
    }
    std::vector<std::vector<std::vector<Measured>>> actual(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < actual.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int repeat = 0; repeat < 5; ++repeat) {
                for (const std::vector<double>& samples : signals) {
                    actual[t].push_back(MeasureList(allOneWaveform, samples, params));
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::vector<std::vector<Measured>>& perThread : actual) {
        for (size_t call = 0; call < perThread.size(); ++call) {
            const std::vector<Measured>& reference = expected[call % signals.size()];
            for (size_t i = 0; i < reference.size(); ++i) {
                ExpectSame(reference[i], perThread[call][i]);
            }
        }
    }
}
