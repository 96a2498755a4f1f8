#pragma once

#include "DDrStatus.h"

#include <cstdint>

class DDrCalProgress;
class UTlLogFile;

// The base of the time-to-digital calibrators: the progress that carries a
// cancel request from another thread, and the calibration log.
class DTmCalibratorA
{
public:
    DTmCalibratorA(DDrCalProgress& progress, UTlLogFile& log);
    virtual ~DTmCalibratorA();
    DTmCalibratorA(const DTmCalibratorA&) = delete;
    DTmCalibratorA& operator=(const DTmCalibratorA&) = delete;

    // Raises the status to a cancel when one was asked; true while the
    // status is no error.
    bool ContinueCalibration(DDrStatus& status) const;

    static bool IsError(const DDrStatus& status) { return status.GetSeverity() > 1; }
    // Replaces a status whose code lies below `code` (unsigned) by it.
    static void Raise(DDrStatus& status, int32_t code);

protected:
    DDrCalProgress& m_progress;
    UTlLogFile& m_log;
};
