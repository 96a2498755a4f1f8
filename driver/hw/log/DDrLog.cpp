#include "DDrLog.h"

#include <cstdarg>
#include <new>

#include "DDrDevice.h"
#include "DDrIOInterface.h"
#include "DDrLogFile.h"

namespace {

int32_t NumberOf(const DDrDevice* device)
{
    return device != nullptr ? device->GetDeviceNb() : DDrLogFile::NoDevice;
}

} // namespace

// Every writer checks its switch before it touches the arguments.
#define MV_LOG_CATEGORY(IS_ON, WRITE, LAST_FIXED)                                                            \
    const DDrIOInterface::Hold layer;                                                                        \
    DDrLogFile& log = layer->GetLogFile();                                                                   \
    if (!log.IS_ON()) {                                                                                      \
        return;                                                                                              \
    }                                                                                                        \
    va_list arguments;                                                                                       \
    va_start(arguments, LAST_FIXED);                                                                         \
    log.WRITE;                                                                                               \
    va_end(arguments)

// A call line passes over the device layer's hold while no call log is on;
// before the layer exists it takes the hold, which builds the layer and so
// reads the environment's switches.
// The call line comes before the call's own guard against running out of
// memory: a line that finds none is left out, and the call answers for it.
void DDrLogApi(int32_t number, const char* format, ...)
{
    if (!DDrLogFile::IsAnyApiCallLogOn() && DDrIOInterface::GetButDontAllocate() != nullptr) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    try {
        const DDrIOInterface::Hold layer;
        DDrLogFile& log = layer->GetLogFile();
        if (log.IsApiCallLogEnabled()) {
            log.AddAPI(number, format, arguments);
        }
    } catch (const std::bad_alloc&) {
    }
    va_end(arguments);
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
    return DDrIOInterface::Hold()->GetLogFile().IsApiCallLogEnabled();
}
bool DDrLog::IsIOCtrlLogEnabled()
{
    return DDrIOInterface::Hold()->GetLogFile().IsIOCtrlLogEnabled();
}
bool DDrLog::IsRegistersLogEnabled()
{
    return DDrIOInterface::Hold()->GetLogFile().IsRegistersLogEnabled();
}
bool DDrLog::IsCalibrationLogEnabled()
{
    return DDrIOInterface::Hold()->GetLogFile().IsCalibrationLogEnabled();
}
bool DDrLog::IsTorLogEnabled()
{
    return DDrIOInterface::Hold()->GetLogFile().IsTorLogEnabled();
}
bool DDrLog::IsErrLogEnabled()
{
    return DDrIOInterface::Hold()->GetLogFile().IsErrLogEnabled();
}
bool DDrLog::IsTRcInstrLogEnabled()
{
    return DDrIOInterface::Hold()->GetLogFile().IsTRcInstrLogEnabled();
}
bool DDrLog::IsDDrManagerLogEnabled()
{
    return DDrIOInterface::Hold()->GetLogFile().IsDDrManagerLogEnabled();
}
bool DDrLog::IsVmeLogEnabled()
{
    return DDrIOInterface::Hold()->GetLogFile().IsVmeLogEnabled();
}
bool DDrLog::IsUserLogEnabled()
{
    return DDrIOInterface::Hold()->GetLogFile().IsUserLogEnabled();
}
void DDrLog::SetIsRegLogEnabled(bool enabled)
{
    DDrIOInterface::Hold()->GetLogFile().SetIsRegLogEnabled(enabled);
}
