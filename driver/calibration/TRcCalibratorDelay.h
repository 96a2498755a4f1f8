#pragma once

#include <cstdint>

// The calibrator of the sampling delays of a channel's converters. The
// calibration descriptions choose its constant set by index. Until it
// calibrates, every converter answers the delay code its clock takes
// uncalibrated.
class TRcCalibratorDelay
{
public:
    // The index of a constant set; past the last set, the last one.
    using CalConstants = int32_t;

    static constexpr int32_t UncalibratedDelay = 10;

    int32_t GetCorrDelay(int32_t adc, double adcRate) const;
};
