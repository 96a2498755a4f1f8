#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

// The time of the calls a benchmark judges and of the reference operations
// it judges them by, each run in batches in the same iterations.
struct MvBenchBatchTimes
{
    std::chrono::duration<double> calls{0};
    std::chrono::duration<double> references{0};
    // Calls made, as many as reference operations.
    double count = 0.0;
};

// Each iteration runs a batch of calls and then a batch of reference
// operations, timed apart, so that both sides see the same load; the
// iteration's time is the calls' alone (the benchmark runs on manual time).
// A batch keeps the clock's own reading, twice an iteration, small beside
// calls of a few nanoseconds. afterBatches runs outside both timings.
template <typename Call, typename Reference, typename AfterBatches>
MvBenchBatchTimes MvBenchTimeBatches(benchmark::State& state, int32_t batch, Call call, Reference reference,
                                     AfterBatches afterBatches)
{
    using Clock = std::chrono::steady_clock;
    MvBenchBatchTimes times;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int32_t i = 0; i < batch; ++i) {
            call();
        }
        const auto middle = Clock::now();
        for (int32_t i = 0; i < batch; ++i) {
            reference();
        }
        const auto end = Clock::now();
        times.calls += middle - start;
        times.references += end - middle;
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
        afterBatches();
    }
    times.count = static_cast<double>(state.iterations()) * batch;
    state.SetItemsProcessed(static_cast<int64_t>(times.count));
    return times;
}
