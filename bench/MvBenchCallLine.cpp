#include "MvBenchCallLine.h"

#include <benchmark/benchmark.h>

#include <cstdio>

void MvBenchCallLine::Snprintf()
{
    char line[8192];
    std::snprintf(line, sizeof line, Format, Handle, Channel, Range, ChannelName);
    benchmark::DoNotOptimize(line);
    benchmark::ClobberMemory();
}

namespace {

// The floor beside itself: what "snprintf_calls" reads for equal work on
// both sides, the measure of its own error in this run.
void BM_SnprintfLine(benchmark::State& state)
{
    MvBenchCallLine::TimeBesideSnprintf(state, MvBenchCallLine::Snprintf, [] {});
}
BENCHMARK(BM_SnprintfLine)->UseManualTime();

} // namespace
