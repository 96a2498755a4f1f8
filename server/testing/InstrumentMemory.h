#pragma once

#include <cstdint>

// The memory manager is the process's: a test that ran an instrument's
// read-out hands its pool back stopped, every block free, and its channel
// arrays released, so that the next test prepares its own.
class InstrumentMemory
{
public:
    static void Release(int32_t serialNumber, int32_t channelCount);
};
