#pragma once

#include <cstdint>

// The calibrator of the absolute offset of a channel. The calibration descriptions choose its constant
// set by index.
class TRcCalibratorOffset
{
public:
    // The index of a constant set; past the last set, the last one.
    using CalConstants = int32_t;
};
