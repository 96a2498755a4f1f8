#include "TRcCalibratorDelay.h"

int32_t TRcCalibratorDelay::GetCorrDelay(int32_t, double) const
{
    return UncalibratedDelay;
}
