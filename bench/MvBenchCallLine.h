#pragma once

#include "MvBenchBatchTimes.h"

#include <benchmark/benchmark.h>

#include <cstdint>

// The call line an exported function logs, with its arguments, and the
// floor that formatting it cannot beat: one plain snprintf of it, timed in
// the same iterations as the line it judges.
class MvBenchCallLine
{
public:
    static constexpr int32_t Handle = 0x12;
    static constexpr int32_t Channel = 2;
    static constexpr double Range = 0.5;
    static constexpr const char* ChannelName = "Channel2";
    static constexpr const char* Format = "MorvnD1_ConfigVertical(0x%x, %d, %f, %s)\n";
    // Kept lines are dropped this often, outside the timing, so that memory
    // stays bounded however long the run; a whole number of batches.
    static constexpr int64_t LinesBetweenClears = 1 << 16;
    // A line with logging off costs a few nanoseconds.
    static constexpr int32_t Batch = 256;
    static_assert(LinesBetweenClears % Batch == 0);
    static constexpr const char* CostCounter = "snprintf_calls";

    static void Snprintf();

    // Writes the given lines beside plain snprintf calls of the call line
    // (MvBenchTimeBatches): "line_ns" and "snprintf_ns" are each side's cost
    // a line and "snprintf_calls" their quotient (1 = as costly). clearKept
    // runs outside the timings, every LinesBetweenClears lines.
    template <typename WriteLine, typename ClearKept>
    static void TimeBesideSnprintf(benchmark::State& state, WriteLine writeLine, ClearKept clearKept)
    {
        int64_t sinceClear = 0;
        const MvBenchBatchTimes times = MvBenchTimeBatches(state, Batch, writeLine, Snprintf, [&] {
            sinceClear += Batch;
            if (sinceClear == LinesBetweenClears) {
                clearKept();
                sinceClear = 0;
            }
        });
        const double lines = times.calls.count();
        const double references = times.references.count();
        state.counters["line_ns"] = times.count > 0 ? lines * 1e9 / times.count : 0.0;
        state.counters["snprintf_ns"] = times.count > 0 ? references * 1e9 / times.count : 0.0;
        state.counters[CostCounter] = references > 0 ? lines / references : 0.0;
    }
};
