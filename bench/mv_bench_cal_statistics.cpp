// Trace statistics of the calibration measurement service on full
// calibration buffers of both sample widths, beside a plain summing pass
// over the same samples timed in the same benchmark loop: the pass is the
// least any reduction of the trace costs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "TRcCalibratorMeasuresA.h"

namespace {

constexpr int32_t charSamples = 520000;
constexpr int32_t shortSamples = 1048576;
constexpr int32_t shortShift = 4;
constexpr int32_t streams = 2;

template <typename Sample> std::vector<Sample> NoisyTrace(int32_t count, int32_t shift)
{
    std::mt19937 generator(2024u);
    std::uniform_int_distribution<int32_t> noise(-20, 20);
    std::vector<Sample> trace(static_cast<size_t>(count));
    for (Sample& sample : trace)
        sample = static_cast<Sample>(noise(generator) * (1 << shift));
    return trace;
}

template <typename Sample> int64_t PlainSum(const std::vector<Sample>& trace)
{
    int64_t sum = 0;
    for (const Sample sample : trace)
        sum += sample;
    return sum;
}

double SecondsBetween(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point end)
{
    return std::chrono::duration<double>(end - start).count();
}

// Times the plain pass and then the statistics in every iteration; the
// ratio reported is the median of the iterations' ratios, which a burst of
// load on a shared machine does not move.
template <typename Sample, typename Statistics>
void RunAgainstPlainSum(benchmark::State& state, const std::vector<Sample>& trace, Statistics statistics)
{
    double statisticsSeconds = 0.0;
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(PlainSum(trace));
        const auto summed = std::chrono::steady_clock::now();
        statistics();
        const auto reduced = std::chrono::steady_clock::now();
        statisticsSeconds += SecondsBetween(summed, reduced);
        ratios.push_back(SecondsBetween(summed, reduced) / SecondsBetween(start, summed));
        state.SetIterationTime(SecondsBetween(summed, reduced));
    }
    const double samples = static_cast<double>(state.iterations()) * static_cast<double>(trace.size());
    state.SetItemsProcessed(static_cast<int64_t>(samples));
    state.counters["samples_per_s"] = samples / statisticsSeconds;
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    state.counters["ratio_to_plain_sum"] = ratios[ratios.size() / 2];
}

template <typename Sample> void TraceAverage(benchmark::State& state, int32_t count, int32_t shift)
{
    const std::vector<Sample> trace = NoisyTrace<Sample>(count, shift);
    RunAgainstPlainSum(state, trace, [&] {
        benchmark::DoNotOptimize(TRcCalibratorMeasuresA::AverageOfTrace(
            trace.data(), count, streams, TRcCalibratorMeasuresA::AllPositions, shift));
    });
}

template <typename Sample> void TraceMultiSigma(benchmark::State& state, int32_t count, int32_t shift)
{
    const std::vector<Sample> trace = NoisyTrace<Sample>(count, shift);
    double means[streams] = {};
    double sdevs[streams] = {};
    RunAgainstPlainSum(state, trace, [&] {
        TRcCalibratorMeasuresA::MultiSigmaOfTrace(trace.data(), count, streams, shift, means, sdevs);
        benchmark::DoNotOptimize(means);
        benchmark::DoNotOptimize(sdevs);
    });
}

void BM_TraceAverageChar(benchmark::State& state)
{
    TraceAverage<signed char>(state, charSamples, 0);
}
BENCHMARK(BM_TraceAverageChar)->UseManualTime();

void BM_TraceAverageShort(benchmark::State& state)
{
    TraceAverage<short>(state, shortSamples, shortShift);
}
BENCHMARK(BM_TraceAverageShort)->UseManualTime();

void BM_TraceMultiSigmaChar(benchmark::State& state)
{
    TraceMultiSigma<signed char>(state, charSamples, 0);
}
BENCHMARK(BM_TraceMultiSigmaChar)->UseManualTime();

void BM_TraceMultiSigmaShort(benchmark::State& state)
{
    TraceMultiSigma<short>(state, shortSamples, shortShift);
}
BENCHMARK(BM_TraceMultiSigmaShort)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
