#include "TRcCalibratorA.h"

#include "DDrStatus.h"
#include "MvStatusCodes.h"

TRcCalibratorA::~TRcCalibratorA() = default;

DDrStatus TRcCalibratorA::Calibrate(const TRcCalFlags&, bool*)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcCalibratorA::CalibrateFull(const TRcCalFlags&, double, TRcCalStatus&)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcCalibratorA::CalibrateLUV(const TRcCalFlags&, double, TRcCalStatus&)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcCalibratorA::CalibrateFast(const TRcCalFlags&, double, TRcCalStatus&, bool)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcCalibratorA::CalibrateAutocalib(const TRcCalFlags&, double, TRcCalStatus&, bool)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

int32_t TRcCalibratorA::GetTDCRefCurrent(double) const
{
    return 0;
}

int32_t TRcCalibratorA::GetTDCOffset(double) const
{
    return 0;
}

double TRcCalibratorA::GetCalTimeEstimateFactor() const
{
    return 1.0;
}
