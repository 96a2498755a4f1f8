#pragma once

#include <cstdint>

// The calibrator of the offset of a slave converter against its master. The calibration descriptions choose
// its constant set by index.
class TRcCalibratorOffsetRelative
{
public:
    // The index of a constant set; past the last set, the last one.
    using CalConstants = int32_t;
};
