#include "DTmCalibratorA.h"

#include "DDrCalProgress.h"
#include "MvStatusCodes.h"

DTmCalibratorA::DTmCalibratorA(DDrCalProgress& progress, UTlLogFile& log) : m_progress(progress), m_log(log)
{}

DTmCalibratorA::~DTmCalibratorA() = default;

void DTmCalibratorA::Raise(DDrStatus& status, int32_t code)
{
    if (static_cast<uint32_t>(status.GetCode()) < static_cast<uint32_t>(code)) {
        status.Set(code, false);
    }
}

bool DTmCalibratorA::ContinueCalibration(DDrStatus& status) const
{
    if (m_progress.IsCalibrateCancel()) {
        Raise(status, MORVANE_ERROR_OPERATION_CANCELLED);
    }
    return !IsError(status);
}
