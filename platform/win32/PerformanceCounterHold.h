#pragma once

#include <cstdint>

// Normally the performance counter is the machine's monotonic clock counted
// at 1 GHz. While a PerformanceCounterHold exists (one at a time) the
// counter stands at the value the test gives and moves only when the test
// advances it, so intervals measured by the code under test are exact; a
// hold made unavailable makes the frequency query fail, as on a machine
// without a high-resolution counter.
class PerformanceCounterHold
{
public:
    static constexpr int64_t TicksPerSecond = 1000000000;

    explicit PerformanceCounterHold(int64_t start, bool available = true);
    ~PerformanceCounterHold();
    PerformanceCounterHold(const PerformanceCounterHold&) = delete;
    PerformanceCounterHold& operator=(const PerformanceCounterHold&) = delete;

    void Advance(int64_t ticks);
    void AdvanceSeconds(double seconds);

    // For the stand-in's API functions: whether a hold is in place, and then
    // its state.
    static bool Held(int64_t& count, bool& available);
};
