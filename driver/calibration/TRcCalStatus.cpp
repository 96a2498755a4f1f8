#include "TRcCalStatus.h"

#include "MvStatusCodes.h"

#include <algorithm>
#include <array>

namespace {

struct CalStatusRow
{
    const char* text;
    int32_t code;
};

constexpr std::array<CalStatusRow, 15> calStatusRows = {{
    {"Invalid", MORVANE_ERROR_CALIBRATION_FAILED},
    {"", MORVANE_ERROR_CANNOT_READ_THIS_CHANNEL},
    {"", MORVANE_ERROR_COULD_NOT_CALIBRATE},
    {"Cancelled", MORVANE_ERROR_OPERATION_CANCELLED},
    {"AcquisitionTimeOut", MORVANE_ERROR_ACQ_TIMEOUT},
    {"InProgress", MORVANE_ERROR_CALIBRATION_FAILED},
    {"WRONG MEASURE", MORVANE_ERROR_CALIBRATION_FAILED},
    {"FAILED", MORVANE_ERROR_CALIBRATION_FAILED},
    {"Warning", VI_SUCCESS},
    {"WarningDacLimits", VI_SUCCESS},
    {"WarningSuccess", VI_SUCCESS},
    {"Succeed", VI_SUCCESS},
    {"SucceedUnused", VI_SUCCESS},
    {"Skipped", VI_SUCCESS},
    {"", MORVANE_ERROR_NOT_SUPPORTED},
}};

bool CalStatusInTable(int32_t value)
{
    return value >= 0 && value < static_cast<int32_t>(calStatusRows.size());
}

} // namespace

TRcCalStatus::TRcCalStatus() : value(CalInvalid) {}

TRcCalStatus::TRcCalStatus(const MvCalStatus& value) : value(value) {}

TRcCalStatus::TRcCalStatus(const TRcCalStatus& other) : value(other.value)
{
    driverStatus.Set(other.driverStatus.GetCode(), other.driverStatus.GetCriticalRequest());
}

TRcCalStatus& TRcCalStatus::operator=(const TRcCalStatus& other)
{
    value = other.value;
    driverStatus.Set(other.driverStatus.GetCode(), other.driverStatus.GetCriticalRequest());
    return *this;
}

TRcCalStatus& TRcCalStatus::operator|=(const MvCalStatus& other)
{
    value = std::min(value, other);
    return *this;
}

TRcCalStatus& TRcCalStatus::operator|=(const DDrStatus& other)
{
    // A part that was never calibrated is no failure of the calibration.
    if (other.GetCode() == MORVANE_WARN_NOT_CALIBRATED)
        return *this;
    if (!(other == driverStatus))
        driverStatus.KeepWorse(other);
    return *this;
}

TRcCalStatus& TRcCalStatus::operator|=(const TRcCalStatus& other)
{
    value = std::min(value, other.value);
    if (!(other.driverStatus == driverStatus))
        driverStatus.KeepWorse(other.driverStatus);
    return *this;
}

bool TRcCalStatus::IsDisplay() const
{
    return value <= CalWarningDacLimits;
}

bool TRcCalStatus::IsInterrupted() const
{
    return value == CalCancelled || value == CalAcquisitionTimeOut;
}

std::string TRcCalStatus::GetString() const
{
    return CalStatusInTable(value) ? calStatusRows[static_cast<std::size_t>(value)].text : "";
}

DDrStatus TRcCalStatus::GetDDrStatus() const
{
    DDrStatus result;
    if (CalStatusInTable(value))
        result.Set(calStatusRows[static_cast<std::size_t>(value)].code, false);
    else if (value < 0)
        result.Set(MORVANE_ERROR_CALIBRATION_FAILED, false);
    result.KeepWorse(driverStatus);
    return result;
}
