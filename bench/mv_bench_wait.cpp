// The cost of a short wait of the hardware access layer: SleepAWhile sleeps
// on the monotonic clock, so a settling wait of a millisecond must not keep a
// core busy. Over many waits the benchmark reports the CPU time the waiting
// thread spent against the wall time the waits took (goal: under 0.1), with
// the mean and the shortest wait (never shorter than asked).
#include <benchmark/benchmark.h>

#include "DDrIOInterface.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include <time.h>

namespace {

double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

void BM_SleepAWhile(benchmark::State& state)
{
    const auto microseconds = static_cast<int32_t>(state.range(0));
    double cpuSeconds = 0.0;
    double wallSeconds = 0.0;
    double shortestSeconds = std::numeric_limits<double>::max();
    for (auto _ : state) {
        const double cpuStart = ThreadCpuSeconds();
        const auto wallStart = std::chrono::steady_clock::now();
        DDrIOInterface::SleepAWhile(microseconds);
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallStart;
        cpuSeconds += ThreadCpuSeconds() - cpuStart;
        wallSeconds += wall.count();
        shortestSeconds = std::min(shortestSeconds, wall.count());
    }
    state.counters["cpu_to_wall"] = cpuSeconds / wallSeconds;
    state.counters["mean_us"] = 1e6 * wallSeconds / static_cast<double>(state.iterations());
    state.counters["shortest_us"] = 1e6 * shortestSeconds;
}
// Timed on the wall clock: the CPU time of a sleeping loop says nothing about
// how many iterations fill the measuring time.
BENCHMARK(BM_SleepAWhile)->UseRealTime()->Arg(1000)->Arg(100)->Arg(20);

} // namespace

BENCHMARK_MAIN();
