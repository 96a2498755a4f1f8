#pragma once

#include <cstdint>

// The calibrator of the input-bias DAC of a channel. The calibration descriptions choose its constant
// set by index.
class TRcCalibratorIBias
{
public:
    // The index of a constant set; past the last set, the last one.
    using CalConstants = int32_t;
};
