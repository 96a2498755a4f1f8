// Cost of the standard waveform measurements on a long record, beside a
// plain one-pass minimum/maximum/mean loop over the same samples, timed in
// the same benchmark loop: the loop is the least any pass over the samples
// costs. One benchmark calls the 23 one-waveform measurements in one call;
// one more for each two-waveform measurement runs the loop over both of its
// records.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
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

double SecondsSince(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point end)
{
    return std::chrono::duration<double>(end - start).count();
}

// Times the plain loop over the given records and then the measurement in
// every iteration, so each ratio compares them under the same machine load;
// the reported ratio is the median of the iterations' ratios, which a burst
// of load on a shared machine does not move, and the reported time is that
// of the measurement. The measurement returns false when a status is not
// success.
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
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const std::vector<double>* record : records) {
            benchmark::DoNotOptimize(PlainLoop(*record));
        }
        const auto looped = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(measure());
        const auto measured = std::chrono::steady_clock::now();
        loopSeconds += SecondsSince(start, looped);
        measurementSeconds += SecondsSince(looped, measured);
        ratios.push_back(SecondsSince(looped, measured) / SecondsSince(start, looped));
        state.SetIterationTime(SecondsSince(looped, measured));
    }
    const double samples = static_cast<double>(state.iterations()) * sampleCount * records.size();
    state.SetItemsProcessed(static_cast<int64_t>(samples));
    state.counters["ns_per_sample"] = measurementSeconds * 1e9 / samples;
    state.counters["loop_ns_per_sample"] = loopSeconds * 1e9 / samples;
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    state.counters["ratio_to_loop"] = ratios[ratios.size() / 2];
}

void BM_OneWaveformMeasurementsInOneCall(benchmark::State& state)
{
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
    state.SetLabel(function == chToChDeltaT ? "ChToChDeltaT" : "PhaseAngle");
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
