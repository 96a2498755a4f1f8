#pragma once

#include <cstdint>

// The memory manager is the process's: a test that ran an instrument's
// read-out hands its pool back stopped, every block free, and its channel
// arrays released, so that the next test prepares its own.
class InstrumentMemory
{
public:
    static void Release(int32_t serialNumber, int32_t channelCount);
    // The samples per segment of the latest block the instrument's pool
    // serves a live client on the channel, or -1 when it serves none.
    static int32_t ServedSamples(int32_t serialNumber, int32_t channel);
};
