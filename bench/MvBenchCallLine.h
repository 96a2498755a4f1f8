#pragma once

#include <cstdint>

// The call line an exported function logs, with its arguments, and the
// floor that formatting it cannot beat: one plain snprintf of it. A program
// that links this also runs BM_SnprintfLine, so that its log lines can be
// read beside that floor ("snprintf_calls", 1 = as costly).
class MvBenchCallLine
{
public:
    static constexpr int32_t Handle = 0x12;
    static constexpr int32_t Channel = 2;
    static constexpr double Range = 0.5;
    static constexpr const char* ChannelName = "Channel2";
    static constexpr const char* Format = "MorvnD1_ConfigVertical(0x%x, %d, %f, %s)\n";
    // Kept lines are dropped this often, outside the timing, so that memory
    // stays bounded however long the run.
    static constexpr int64_t LinesBetweenClears = 1 << 16;
    static constexpr const char* CostCounter = "snprintf_calls";

    // Seconds per snprintf of the call line, measured once.
    static double SnprintfSeconds();
    static void Snprintf();
};
