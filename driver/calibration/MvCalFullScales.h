#pragma once

#include "MvChannelCodes.h"

// The full scales at which the converters' offsets and gains are
// calibrated: 0.5 V and 1 V.
constexpr MvFixedFS MvCalFullScaleHalfVolt = 20;
constexpr MvFixedFS MvCalFullScaleOneVolt = 22;

constexpr bool IsAdcCalFullScale(const MvFixedFS& fullScale)
{
    return fullScale == MvCalFullScaleHalfVolt || fullScale == MvCalFullScaleOneVolt;
}
