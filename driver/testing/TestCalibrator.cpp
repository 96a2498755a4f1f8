#include "TestCalibrator.h"

#include "TRcChanDesc.h"

double TestCalibrator::GetCorrTrigGain(const TRcChanDesc& chanDesc, const MultiInput& input,
                                       Impedance impedance, MvPath path, MvFixedFS fullScale, int32_t,
                                       int32_t) const
{
    lastLookup = TrigLookup{chanDesc.GetUserChanNbr(), input, impedance, path, fullScale, -1};
    return trigGain;
}

int32_t TestCalibrator::GetCorrTrigOffset(const TRcChanDesc& chanDesc, const MultiInput& input,
                                          Impedance impedance, MvPath path, MvFixedFS fullScale, int32_t,
                                          int32_t, int32_t slope) const
{
    lastLookup = TrigLookup{chanDesc.GetUserChanNbr(), input, impedance, path, fullScale, slope};
    return trigOffset;
}
