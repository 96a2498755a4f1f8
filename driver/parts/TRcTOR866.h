#pragma once

#include <cstdint>

class TRcDesc;

// The TOR866 acquisition-memory controller: each chip buffers the samples of
// its converters in an internal memory before they reach the board's memory.
class TRcTOR866
{
public:
    // Samples per channel that the chips' internal memory holds: the
    // demultiplexing factor times the converters per channel times 16384.
    static uint64_t NbrIntSamplesPerChan(const TRcDesc& desc);
    // Segments the internal memory can hold.
    static int32_t MaxNbrIntSegments();
};
