#pragma once

#include <cstdint>

// The horizontal setup of a digitizer instrument: clock, sampling interval,
// record length, segments, memory usage, trigger delay.
class TRcTbSetup
{
public:
    // Where an acquisition keeps its data and its segment descriptors.
    enum MemoryUsage : int32_t
    {
        MemoryInternal = 0,
        MemoryExternal = 1,
        MemoryExtDataIntDesc = 2,
    };
};
