#include "DDrLog.h"

#include <cstdarg>
#include <new>

#include "DDrDevice.h"
#include "DDrIOInterface.h"
#include "DDrLogFile.h"
#include "MvVmeBoards.h"

namespace {

int32_t NumberOf(const DDrDevice* device)
{
    return device != nullptr ? device->GetDeviceNb() : DDrLogFile::NoDevice;
}

// A line of a category that no live log has on passes over the device
// layer's hold; before the layer exists it takes the hold, which builds the
// layer and so reads the environment's switches.
bool PassesOver(DDrLogFile::Category category)
{
    return !DDrLogFile::IsAnyOn(category) && DDrIOInterface::GetButDontAllocate() != nullptr;
}

// A category's switch of the process's log, asked under the hold only while
// some live log has the category on.
bool IsEnabled(DDrLogFile::Category category, bool (DDrLogFile::*isOn)() const)
{
    return !PassesOver(category) && (DDrIOInterface::Hold()->GetLogFile().*isOn)();
}

} // namespace

// Every writer checks its switch before it touches the arguments.
#define MV_LOG_CATEGORY(CATEGORY, IS_ON, WRITE, LAST_FIXED)                                                  \
    if (PassesOver(DDrLogFile::Category::CATEGORY)) {                                                        \
        return;                                                                                              \
    }                                                                                                        \
    const DDrIOInterface::Hold layer;                                                                        \
    DDrLogFile& log = layer->GetLogFile();                                                                   \
    if (!log.IS_ON()) {                                                                                      \
        return;                                                                                              \
    }                                                                                                        \
    va_list arguments;                                                                                       \
    va_start(arguments, LAST_FIXED);                                                                         \
    log.WRITE;                                                                                               \
    va_end(arguments)

// A line that finds no memory is left out: `write` hands the line to the
// log while `isOn` says its category is on.
template <typename Write>
void LeftOutWithoutMemory(DDrLogFile::Category category, bool (DDrLogFile::*isOn)() const, Write write)
{
    if (PassesOver(category)) {
        return;
    }
    try {
        const DDrIOInterface::Hold layer;
        DDrLogFile& log = layer->GetLogFile();
        if ((log.*isOn)()) {
            write(log);
        }
    } catch (const std::bad_alloc&) {
    }
}

// The call line comes before the call's own guard against running out of
// memory: a line that finds none is left out, and the call answers for it.
void DDrLogApi(int32_t number, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    LeftOutWithoutMemory(DDrLogFile::Category::ApiCall, &DDrLogFile::IsApiCallLogEnabled,
                         [&](DDrLogFile& log) { log.AddAPI(number, format, arguments); });
    va_end(arguments);
}

void DDrLogIOCtrl(int32_t number, const char* format, ...)
{
    MV_LOG_CATEGORY(IOCtrl, IsIOCtrlLogEnabled, AddIOCtrl(number, format, arguments), format);
}

void DDrLogReg(const DDrDevice* device, const char* format, ...)
{
    MV_LOG_CATEGORY(Registers, IsRegistersLogEnabled, AddReg(NumberOf(device), format, arguments), format);
}

void rw_log(const char* format, ...)
{
    MV_LOG_CATEGORY(Registers, IsRegistersLogEnabled, AddReg(DDrLogFile::NoDevice, format, arguments),
                    format);
}

void DDrLogCal(const DDrDevice* device, const char* format, ...)
{
    MV_LOG_CATEGORY(Calibration, IsCalibrationLogEnabled, AddCal(NumberOf(device), format, arguments),
                    format);
}

void DDrLogTOR(const DDrDevice* device, const char* format, ...)
{
    MV_LOG_CATEGORY(Tor, IsTorLogEnabled, AddTOR(NumberOf(device), format, arguments), format);
}

void DDrLogErr(const DDrDevice* device, const char* format, ...)
{
    MV_LOG_CATEGORY(Err, IsErrLogEnabled, AddErr(NumberOf(device), format, arguments), format);
}

void DDrTRcInstr(const DDrDevice& device, const char* format, ...)
{
    MV_LOG_CATEGORY(Instr, IsTRcInstrLogEnabled, AddTRcInstr(device.GetDeviceNb(), format, arguments),
                    format);
}

void DDrLogDDrManager(const char* format, ...)
{
    MV_LOG_CATEGORY(Manager, IsDDrManagerLogEnabled, AddDDrManager(format, arguments), format);
}

// Destructions are made by the cleanups after a failure, out of memory too,
// and by destructors: their line that finds no memory is left out, and the
// destruction goes on.
void DDrLogDDrManagerDestroyed(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    LeftOutWithoutMemory(DDrLogFile::Category::Manager, &DDrLogFile::IsDDrManagerLogEnabled,
                         [&](DDrLogFile& log) { log.AddDDrManager(format, arguments); });
    va_end(arguments);
}

void DDrLogVme(const char* format, ...)
{
    MV_LOG_CATEGORY(Vme, IsVmeLogEnabled, AddVme(format, arguments), format);
}

void DDrLogUser(const char* format, ...)
{
    MV_LOG_CATEGORY(User, IsUserLogEnabled, AddUser(format, arguments), format);
}

#undef MV_LOG_CATEGORY

bool DDrLog::IsApiCallLogEnabled()
{
    return IsEnabled(DDrLogFile::Category::ApiCall, &DDrLogFile::IsApiCallLogEnabled);
}
bool DDrLog::IsIOCtrlLogEnabled()
{
    return IsEnabled(DDrLogFile::Category::IOCtrl, &DDrLogFile::IsIOCtrlLogEnabled);
}
bool DDrLog::IsRegistersLogEnabled()
{
    return IsEnabled(DDrLogFile::Category::Registers, &DDrLogFile::IsRegistersLogEnabled);
}
bool DDrLog::IsCalibrationLogEnabled()
{
    return IsEnabled(DDrLogFile::Category::Calibration, &DDrLogFile::IsCalibrationLogEnabled);
}
bool DDrLog::IsTorLogEnabled()
{
    return IsEnabled(DDrLogFile::Category::Tor, &DDrLogFile::IsTorLogEnabled);
}
bool DDrLog::IsErrLogEnabled()
{
    return IsEnabled(DDrLogFile::Category::Err, &DDrLogFile::IsErrLogEnabled);
}
bool DDrLog::IsTRcInstrLogEnabled()
{
    return IsEnabled(DDrLogFile::Category::Instr, &DDrLogFile::IsTRcInstrLogEnabled);
}
bool DDrLog::IsDDrManagerLogEnabled()
{
    return IsEnabled(DDrLogFile::Category::Manager, &DDrLogFile::IsDDrManagerLogEnabled);
}
bool DDrLog::IsVmeLogEnabled()
{
    return IsEnabled(DDrLogFile::Category::Vme, &DDrLogFile::IsVmeLogEnabled);
}
bool DDrLog::IsUserLogEnabled()
{
    return IsEnabled(DDrLogFile::Category::User, &DDrLogFile::IsUserLogEnabled);
}
void DDrLog::SetIsRegLogEnabled(bool enabled)
{
    DDrIOInterface::Hold()->GetLogFile().SetIsRegLogEnabled(enabled);
}
