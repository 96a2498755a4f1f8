// Cost of the standard waveform measurements on a long record, beside a
// plain one-pass minimum/maximum/mean loop over the same samples, timed in
// the same benchmark loop: the loop is the least any pass over the samples
// costs that adds them in order, as the measurements' sums must. Beside it,
// the same pass with four accumulators ("ratio_to_4_accumulator_loop"), which
// a pass free to reorder its sums would cost. One benchmark calls the 23
// one-waveform measurements in one call; one more for each two-waveform
// measurement runs the loops over both of its records.
//
// The times are the thread's CPU time, so that a share of a loaded machine
// taken by other programs between two timings does not count; the reported
// time per iteration is the wall time of the measurement.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "MvMeasStd.h"

namespace {
constexpr int32_t sampleCount = 1000000;
constexpr int32_t pulsePeriod = 1000;
constexpr int32_t referenceDelay = 100;
constexpr double sampleInterval = 1e-9;
constexpr ViInt32 oneWaveformCount = 23;
constexpr ViInt32 chToChDeltaT = 23;
constexpr ViInt32 phaseAngle = 24;

// A noisy pulse train, so that every measurement finds levels, edges and
// periods and none ends early on a failure.
std::vector<double> PulseTrain(int32_t delay)
{
    std::mt19937 generator(12345u);
    std::vector<double> samples(sampleCount);
    for (int32_t k = 0; k < sampleCount; ++k) {
        const int32_t t = (k + pulsePeriod - delay) % pulsePeriod;
        double level = 0.0;
        if (t >= 200 && t < 240) {
            level = (t - 200) / 40.0;
        } else if (t >= 240 && t < 600) {
            level = 1.0;
        } else if (t >= 600 && t < 660) {
            level = 1.0 - (t - 600) / 60.0;
        }
        samples[static_cast<size_t>(k)] = level + 0.01 * (2.0 * generator() / 4294967295.0 - 1.0);
    }
    return samples;
}

struct MinMaxMean
{
    double minimum;
    double maximum;
    double mean;
};

MinMaxMean PlainLoop(const std::vector<double>& samples)
{
    MinMaxMean result{samples[0], samples[0], 0.0};
    double sum = 0.0;
    for (const double sample : samples) {
        result.minimum = sample < result.minimum ? sample : result.minimum;
        result.maximum = sample > result.maximum ? sample : result.maximum;
        sum += sample;
    }
    result.mean = sum / static_cast<double>(samples.size());
    return result;
}

// Four independent chains of minimum, maximum and sum, joined at the end.
MinMaxMean FourAccumulatorLoop(const std::vector<double>& samples)
{
    constexpr size_t Accumulators = 4;
    std::array<double, Accumulators> minimum;
    std::array<double, Accumulators> maximum;
    std::array<double, Accumulators> sum{};
    minimum.fill(samples[0]);
    maximum.fill(samples[0]);
    const size_t whole = samples.size() / Accumulators * Accumulators;
    for (size_t k = 0; k < whole; k += Accumulators) {
        for (size_t lane = 0; lane < Accumulators; ++lane) {
            const double sample = samples[k + lane];
            minimum[lane] = sample < minimum[lane] ? sample : minimum[lane];
            maximum[lane] = sample > maximum[lane] ? sample : maximum[lane];
            sum[lane] += sample;
        }
    }
    for (size_t k = whole; k < samples.size(); ++k) {
        minimum[0] = samples[k] < minimum[0] ? samples[k] : minimum[0];
        maximum[0] = samples[k] > maximum[0] ? samples[k] : maximum[0];
        sum[0] += samples[k];
    }
    MinMaxMean result{*std::min_element(minimum.begin(), minimum.end()),
                      *std::max_element(maximum.begin(), maximum.end()), 0.0};
    result.mean = (sum[0] + sum[1] + sum[2] + sum[3]) / static_cast<double>(samples.size());
    return result;
}

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double Median(std::vector<double>& values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// Times the plain loops over the given records and then the measurement in
// every iteration, so each ratio compares them under the same machine load;
// the reported ratios are the medians of the iterations' ratios, which a
// burst of load on a shared machine does not move. The measurement returns
// false when a status is not success.
template <typename Measurement>
void RunAgainstPlainLoop(benchmark::State& state, const std::vector<const std::vector<double>*>& records,
                         Measurement measure)
{
    if (!measure()) {
        state.SkipWithError("a measurement failed on the benchmark signal");
        return;
    }
    double measurementSeconds = 0.0;
    double loopSeconds = 0.0;
    double fourSeconds = 0.0;
    std::vector<double> ratios;
    std::vector<double> fourRatios;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        for (const std::vector<double>* record : records) {
            benchmark::DoNotOptimize(PlainLoop(*record));
        }
        const double looped = ThreadSeconds();
        for (const std::vector<double>* record : records) {
            benchmark::DoNotOptimize(FourAccumulatorLoop(*record));
        }
        const double fourLooped = ThreadSeconds();
        const auto wallStart = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(measure());
        const auto wallEnd = std::chrono::steady_clock::now();
        const double measured = ThreadSeconds();
        loopSeconds += looped - start;
        fourSeconds += fourLooped - looped;
        measurementSeconds += measured - fourLooped;
        ratios.push_back((measured - fourLooped) / (looped - start));
        fourRatios.push_back((measured - fourLooped) / (fourLooped - looped));
        state.SetIterationTime(std::chrono::duration<double>(wallEnd - wallStart).count());
    }
    const double samples = static_cast<double>(state.iterations()) * sampleCount * records.size();
    state.SetItemsProcessed(static_cast<int64_t>(samples));
    state.counters["ns_per_sample"] = measurementSeconds * 1e9 / samples;
    state.counters["loop_ns_per_sample"] = loopSeconds * 1e9 / samples;
    state.counters["4_accumulator_loop_ns_per_sample"] = fourSeconds * 1e9 / samples;
    state.counters["ratio_to_loop"] = Median(ratios);
    state.counters["ratio_to_4_accumulator_loop"] = Median(fourRatios);
}

constexpr const char* baseline = "baseline: min/max/mean pass, scalar and with 4 accumulators";

void BM_OneWaveformMeasurementsInOneCall(benchmark::State& state)
{
    state.SetLabel(baseline);
    std::vector<ViInt32> functions;
    for (ViInt32 function = 0; function < oneWaveformCount; ++function) {
        functions.push_back(function);
    }
    // Baseline and hysteresis for the cycle statistics, period and
    // frequency; crossing levels for widths and duty cycles; edge levels for
    // rise and fall time.
    const std::vector<double> params{0.5, 0.2, 0.5, 0.2, 0.5, 0.2, 0.5, 0.2, 50, 50, 50, 50, 10, 90, 10, 90};
    std::vector<ViStatus> statuses(functions.size());
    std::vector<double> results(functions.size());
    const std::vector<double> samples = PulseTrain(0);
    RunAgainstPlainLoop(state, {&samples}, [&] {
        bool allFound =
            MvMeasCallFunc(functions.data(), oneWaveformCount, samples.data(), sampleCount, params.data(),
                           static_cast<ViInt32>(params.size()), sampleInterval, 0.0, statuses.data(),
                           oneWaveformCount, results.data(), oneWaveformCount) == MVMEAS_SUCCESS;
        for (const ViStatus status : statuses) {
            allFound = allFound && status == MVMEAS_SUCCESS;
        }
        return allFound;
    });
}
BENCHMARK(BM_OneWaveformMeasurementsInOneCall)->UseManualTime()->Unit(benchmark::kMillisecond);

// The second record is the first one delayed, as the reference waveform.
void BM_TwoWaveformMeasurement(benchmark::State& state)
{
    const auto function = static_cast<ViInt32>(state.range(0));
    state.SetLabel(std::string(function == chToChDeltaT ? "ChToChDeltaT; " : "PhaseAngle; ") + baseline);
    const std::vector<double> samples = PulseTrain(0);
    const std::vector<double> reference = PulseTrain(referenceDelay);
    const double level = 50;
    RunAgainstPlainLoop(state, {&samples, &reference}, [&] {
        ViStatus status = MVMEAS_SUCCESS;
        double result = 0.0;
        const ViStatus callStatus =
            MvMeasCallFunc2(function, samples.data(), sampleCount, sampleInterval, 0.0, reference.data(),
                            sampleCount, sampleInterval, 0.0, &level, 1, &status, &result);
        return callStatus == MVMEAS_SUCCESS && status == MVMEAS_SUCCESS;
    });
}
BENCHMARK(BM_TwoWaveformMeasurement)
    ->Arg(chToChDeltaT)
    ->Arg(phaseAngle)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
