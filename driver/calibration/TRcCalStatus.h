#pragma once

#include "DDrStatus.h"

#include <cstdint>
#include <string>

// The verdict of a calibration step, value or run, with the worst driver
// status met on the way. Merging only ever makes either part worse.
class TRcCalStatus
{
public:
    // Ordered from worst to best; stored as one byte in calibration files.
    enum MvCalStatus : int32_t
    {
        CalInvalid = 0,
        CalCannotReadChannel = 1,
        CalCouldNotCalibrate = 2,
        CalCancelled = 3,
        CalAcquisitionTimeOut = 4,
        CalInProgress = 5,
        CalWrongMeasure = 6,
        CalFailed = 7,
        CalWarning = 8,
        CalWarningDacLimits = 9,
        CalWarningSuccess = 10,
        CalSucceed = 11,
        CalSucceedUnused = 12,
        CalSkipped = 13,
        CalNotSupported = 14,
    };

    TRcCalStatus();
    TRcCalStatus(const MvCalStatus& value);
    TRcCalStatus(const TRcCalStatus& other);
    TRcCalStatus& operator=(const TRcCalStatus& other);

    MvCalStatus Get() const { return value; }
    void Set(const MvCalStatus& newValue) { value = newValue; }
    const DDrStatus& GetDriverStatus() const { return driverStatus; }

    TRcCalStatus& operator|=(const MvCalStatus& other);
    TRcCalStatus& operator|=(const DDrStatus& other);
    TRcCalStatus& operator|=(const TRcCalStatus& other);

    bool IsDisplay() const;
    bool IsInterrupted() const;
    std::string GetString() const;
    DDrStatus GetDDrStatus() const;

private:
    MvCalStatus value;
    DDrStatus driverStatus;
};
