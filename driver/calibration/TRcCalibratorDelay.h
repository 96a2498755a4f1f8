#pragma once

#include <cstdint>

// The calibrator of the sampling delays of a channel's converters. The calibration descriptions choose its
// constant set by index.
class TRcCalibratorDelay
{
public:
    // The index of a constant set; past the last set, the last one.
    using CalConstants = int32_t;
};
