#pragma once

#include <cstdint>

// The clock source of a digitizer's timebase.
enum MvCkState : int32_t
{
    MvCkInternal = 0,
    MvCkExtContinuous = 1,
    MvCkExtRef10MHz = 2,
    MvCkExtRefFree = 3,
    MvCkExtStartStop = 4,
};
