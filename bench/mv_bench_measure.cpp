// Cost of the standard waveform measurements on a long record, per sample,
// beside a plain one-pass minimum/maximum/mean loop over the same samples:
// the loop is the least any measurement pass can cost.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "MvMeasStd.h"

namespace {
constexpr int32_t sampleCount = 1000000;
constexpr int32_t pulsePeriod = 1000;
constexpr int32_t referenceDelay = 100;
constexpr double sampleInterval = 1e-9;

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

// All 25 measurements: the 23 one-waveform ones in one call, then the two
// two-waveform ones against a delayed copy.
class AllMeasurements
{
public:
    AllMeasurements() : m_samples(PulseTrain(0)), m_reference(PulseTrain(referenceDelay))
    {
        for (ViInt32 function = 0; function < 23; ++function) {
            m_functions.push_back(function);
        }
        // Baseline and hysteresis for the cycle statistics, period and
        // frequency; crossing levels for widths and duty cycles; edge levels
        // for rise and fall time.
        m_params = {0.5, 0.2, 0.5, 0.2, 0.5, 0.2, 0.5, 0.2, 50, 50, 50, 50, 10, 90, 10, 90};
        m_statuses.resize(m_functions.size());
        m_results.resize(m_functions.size());
    }

    const std::vector<double>& Samples() const { return m_samples; }

    // True when every measurement found its value.
    bool Run()
    {
        const auto functionCount = static_cast<ViInt32>(m_functions.size());
        const ViStatus status =
            MvMeasCallFunc(m_functions.data(), functionCount, m_samples.data(), sampleCount, m_params.data(),
                           static_cast<ViInt32>(m_params.size()), sampleInterval, 0.0, m_statuses.data(),
                           functionCount, m_results.data(), functionCount);
        bool allFound = status == MVMEAS_SUCCESS;
        for (const ViStatus measurementStatus : m_statuses) {
            allFound = allFound && measurementStatus == MVMEAS_SUCCESS;
        }
        const double level = 50;
        for (const ViInt32 function : {23, 24}) {
            ViStatus measurementStatus = MVMEAS_SUCCESS;
            double result = 0.0;
            const ViStatus callStatus = MvMeasCallFunc2(
                function, m_samples.data(), sampleCount, sampleInterval, 0.0, m_reference.data(), sampleCount,
                sampleInterval, 0.0, &level, 1, &measurementStatus, &result);
            allFound = allFound && callStatus == MVMEAS_SUCCESS && measurementStatus == MVMEAS_SUCCESS;
            benchmark::DoNotOptimize(result);
        }
        benchmark::DoNotOptimize(m_results.data());
        return allFound;
    }

private:
    std::vector<double> m_samples;
    std::vector<double> m_reference;
    std::vector<ViInt32> m_functions;
    std::vector<double> m_params;
    std::vector<ViStatus> m_statuses;
    std::vector<double> m_results;
};

double SecondsSince(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point end)
{
    return std::chrono::duration<double>(end - start).count();
}

// Both are timed in every iteration, so the ratio compares them under the
// same machine load; the reported time is that of the measurements.
void BM_AllMeasurementsAgainstMinMaxMean(benchmark::State& state)
{
    AllMeasurements measurements;
    if (!measurements.Run()) {
        state.SkipWithError("a measurement failed on the benchmark signal");
        return;
    }
    double measurementSeconds = 0.0;
    double loopSeconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        measurements.Run();
        const auto measured = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(PlainLoop(measurements.Samples()));
        const auto looped = std::chrono::steady_clock::now();
        measurementSeconds += SecondsSince(start, measured);
        loopSeconds += SecondsSince(measured, looped);
        state.SetIterationTime(SecondsSince(start, measured));
    }
    const double samples = static_cast<double>(state.iterations()) * sampleCount;
    state.SetItemsProcessed(static_cast<int64_t>(samples));
    state.counters["ns_per_sample"] = measurementSeconds * 1e9 / samples;
    state.counters["loop_ns_per_sample"] = loopSeconds * 1e9 / samples;
    state.counters["ratio_to_loop"] = measurementSeconds / loopSeconds;
}
BENCHMARK(BM_AllMeasurementsAgainstMinMaxMean)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
