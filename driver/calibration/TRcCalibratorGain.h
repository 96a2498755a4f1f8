#pragma once

#include <cstdint>

// The calibrator of the gain of a converter. The calibration descriptions choose its constant
// set by index.
class TRcCalibratorGain
{
public:
    // The index of a constant set; past the last set, the last one.
    using CalConstants = int32_t;
};
