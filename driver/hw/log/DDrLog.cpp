#include "DDrLog.h"

#include <cstdarg>

#include "DDrDevice.h"
#include "DDrIOInterface.h"
#include "DDrLogFile.h"

namespace {

DDrLogFile& TheLog()
{
    return DDrIOInterface::Get()->GetLogFile();
}

int32_t NumberOf(const DDrDevice* device)
{
    return device != nullptr ? device->GetDeviceNb() : DDrLogFile::NoDevice;
}

} // namespace

// Every writer checks its switch before it touches the arguments.
#define MV_LOG_CATEGORY(IS_ON, WRITE, LAST_FIXED)                                                            \
    DDrLogFile& log = TheLog();                                                                              \
    if (!log.IS_ON()) {                                                                                      \
        return;                                                                                              \
    }                                                                                                        \
    va_list arguments;                                                                                       \
    va_start(arguments, LAST_FIXED);                                                                         \
    log.WRITE;                                                                                               \
    va_end(arguments)

void DDrLogApi(int32_t number, const char* format, ...)
{
    MV_LOG_CATEGORY(IsApiCallLogEnabled, AddAPI(number, format, arguments), format);
}

void DDrLogIOCtrl(int32_t number, const char* format, ...)
{
    MV_LOG_CATEGORY(IsIOCtrlLogEnabled, AddIOCtrl(number, format, arguments), format);
}

void DDrLogReg(const DDrDevice* device, const char* format, ...)
{
    MV_LOG_CATEGORY(IsRegistersLogEnabled, AddReg(NumberOf(device), format, arguments), format);
}

void rw_log(const char* format, ...)
{
    MV_LOG_CATEGORY(IsRegistersLogEnabled, AddReg(DDrLogFile::NoDevice, format, arguments), format);
}

void DDrLogCal(const DDrDevice* device, const char* format, ...)
{
    MV_LOG_CATEGORY(IsCalibrationLogEnabled, AddCal(NumberOf(device), format, arguments), format);
}

void DDrLogTOR(const DDrDevice* device, const char* format, ...)
{
    MV_LOG_CATEGORY(IsTorLogEnabled, AddTOR(NumberOf(device), format, arguments), format);
}

void DDrLogErr(const DDrDevice* device, const char* format, ...)
{
    MV_LOG_CATEGORY(IsErrLogEnabled, AddErr(NumberOf(device), format, arguments), format);
}

void DDrTRcInstr(const DDrDevice& device, const char* format, ...)
{
    MV_LOG_CATEGORY(IsTRcInstrLogEnabled, AddTRcInstr(device.GetDeviceNb(), format, arguments), format);
}

void DDrLogDDrManager(const char* format, ...)
{
    MV_LOG_CATEGORY(IsDDrManagerLogEnabled, AddDDrManager(format, arguments), format);
}

void DDrLogVme(const char* format, ...)
{
    MV_LOG_CATEGORY(IsVmeLogEnabled, AddVme(format, arguments), format);
}

void DDrLogUser(const char* format, ...)
{
    MV_LOG_CATEGORY(IsUserLogEnabled, AddUser(format, arguments), format);
}

#undef MV_LOG_CATEGORY

bool DDrLog::IsApiCallLogEnabled()
{
    return TheLog().IsApiCallLogEnabled();
}
bool DDrLog::IsIOCtrlLogEnabled()
{
    return TheLog().IsIOCtrlLogEnabled();
}
bool DDrLog::IsRegistersLogEnabled()
{
    return TheLog().IsRegistersLogEnabled();
}
bool DDrLog::IsCalibrationLogEnabled()
{
    return TheLog().IsCalibrationLogEnabled();
}
bool DDrLog::IsTorLogEnabled()
{
    return TheLog().IsTorLogEnabled();
}
bool DDrLog::IsErrLogEnabled()
{
    return TheLog().IsErrLogEnabled();
}
bool DDrLog::IsTRcInstrLogEnabled()
{
    return TheLog().IsTRcInstrLogEnabled();
}
bool DDrLog::IsDDrManagerLogEnabled()
{
    return TheLog().IsDDrManagerLogEnabled();
}
bool DDrLog::IsVmeLogEnabled()
{
    return TheLog().IsVmeLogEnabled();
}
bool DDrLog::IsUserLogEnabled()
{
    return TheLog().IsUserLogEnabled();
}
void DDrLog::SetIsRegLogEnabled(bool enabled)
{
    TheLog().SetIsRegLogEnabled(enabled);
}
