#include "MvBenchCallLine.h"

#include "MvBenchRelativeCost.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

void MvBenchCallLine::Snprintf()
{
    char line[8192];
    std::snprintf(line, sizeof line, Format, Handle, Channel, Range, ChannelName);
    benchmark::DoNotOptimize(line);
    benchmark::ClobberMemory();
}

double MvBenchCallLine::SnprintfSeconds()
{
    static const double seconds = [] {
        constexpr int Rounds = 200000;
        const auto start = std::chrono::steady_clock::now();
        for (int round = 0; round < Rounds; ++round) {
            Snprintf();
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        return elapsed.count() / Rounds;
    }();
    return seconds;
}

namespace {

void BM_SnprintfLine(benchmark::State& state)
{
    const MvBenchRelativeCost cost(state, MvBenchCallLine::CostCounter, MvBenchCallLine::SnprintfSeconds());
    for (auto _ : state) {
        MvBenchCallLine::Snprintf();
    }
}
BENCHMARK(BM_SnprintfLine);

} // namespace
