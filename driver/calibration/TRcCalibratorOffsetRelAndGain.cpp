#include "TRcCalibratorOffsetRelAndGain.h"

int32_t TRcCalibratorOffsetRelAndGain::GetADCGain(int32_t, double) const
{
    return UncalibratedGain;
}

int32_t TRcCalibratorOffsetRelAndGain::GetADCRelativeOffset(int32_t, double) const
{
    return UncalibratedRelativeOffset;
}

int32_t TRcCalibratorOffsetRelAndGain::GetDeltaOffset(const TRcChanDesc&, double) const
{
    return 0;
}
