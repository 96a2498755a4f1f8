#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

// Times the benchmark loop of one run, to set it beside a reference
// operation measured in the same run: the counter tells how many reference
// operations one iteration costs (1 = as costly).
class MvBenchRelativeCost
{
public:
    MvBenchRelativeCost(benchmark::State& state, const char* counter, double referenceSeconds);
    ~MvBenchRelativeCost();
    MvBenchRelativeCost(const MvBenchRelativeCost&) = delete;
    MvBenchRelativeCost& operator=(const MvBenchRelativeCost&) = delete;

private:
    benchmark::State& m_state;
    const char* m_counter;
    double m_referenceSeconds;
    std::chrono::steady_clock::time_point m_start;
};
