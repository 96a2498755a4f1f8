#include "MvDriverDouble.h"

#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Service.h"
#include "MvDrvGeneric.h"
#include "MvDrvT3.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

namespace {

struct CallTable
{
    int32_t count = 0;
    std::map<int32_t, ViStatus> statuses;
    std::map<int32_t, std::shared_ptr<void>> answers;
};

std::mutex& Lock()
{
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, CallTable>& Table()
{
    static std::map<std::string, CallTable> table;
    return table;
}

} // namespace

void MvDriverDouble::Reset()
{
    const std::lock_guard lock(Lock());
    Table().clear();
}

int32_t MvDriverDouble::Calls(const std::string& function)
{
    const std::lock_guard lock(Lock());
    const auto found = Table().find(function);
    return found == Table().end() ? 0 : found->second.count;
}

void MvDriverDouble::ReplaceStatus(const std::string& function, int32_t call, ViStatus status)
{
    const std::lock_guard lock(Lock());
    Table()[function].statuses[call] = status;
}

void MvDriverDouble::Store(const std::string& function, int32_t call, std::shared_ptr<void> answer)
{
    const std::lock_guard lock(Lock());
    Table()[function].answers[call] = std::move(answer);
}

MvDriverDouble::Replacement MvDriverDouble::Count(const std::string& function)
{
    const std::lock_guard lock(Lock());
    CallTable& calls = Table()[function];
    const int32_t call = ++calls.count;
    Replacement replacement;
    const auto answer = calls.answers.find(call);
    const auto status = calls.statuses.find(call);
    if (answer != calls.answers.end()) {
        replacement.answer = answer->second;
    } else if (status != calls.statuses.end()) {
        replacement.replaced = true;
        replacement.status = status->second;
    } else if (const auto every = calls.answers.find(0); every != calls.answers.end()) {
        replacement.answer = every->second;
    } else if (const auto everyStatus = calls.statuses.find(0); everyStatus != calls.statuses.end()) {
        replacement.replaced = true;
        replacement.status = everyStatus->second;
    }
    return replacement;
}

void* MvDriverDouble::Next(const char* function)
{
    return dlsym(RTLD_NEXT, function);
}

extern "C" {

ViStatus MorvnD1_readData(ViSession handle, ViInt32 channel, MvReadParameters* parameters, ViAddr data,
                          MvDataDescriptor* descriptor, ViAddr segDescs)
{
    return MvDriverDouble::Answer<decltype(MorvnD1_readData)>("MorvnD1_readData", handle, channel, parameters,
                                                              data, descriptor, segDescs);
}

ViStatus Morvn_getAttributeLong(ViSession handle, ViInt32 channel, ViConstString name, ViInt32* value)
{
    return MvDriverDouble::Answer<decltype(Morvn_getAttributeLong)>("Morvn_getAttributeLong", handle, channel,
                                                                    name, value);
}

ViStatus Morvn_getAttributeDouble(ViSession handle, ViInt32 channel, ViConstString name, ViReal64* value)
{
    return MvDriverDouble::Answer<decltype(Morvn_getAttributeDouble)>("Morvn_getAttributeDouble", handle,
                                                                      channel, name, value);
}

ViStatus Morvn_setAttributeLong(ViSession handle, ViInt32 channel, ViConstString name, ViInt32 value)
{
    return MvDriverDouble::Answer<decltype(Morvn_setAttributeLong)>("Morvn_setAttributeLong", handle, channel,
                                                                    name, value);
}

ViStatus Morvn_setAttributeDouble(ViSession handle, ViInt32 channel, ViConstString name, ViReal64 value)
{
    return MvDriverDouble::Answer<decltype(Morvn_setAttributeDouble)>("Morvn_setAttributeDouble", handle,
                                                                      channel, name, value);
}

ViStatus Morvn_setAttributeString(ViSession handle, ViInt32 channel, ViConstString name, ViConstString value)
{
    return MvDriverDouble::Answer<decltype(Morvn_setAttributeString)>("Morvn_setAttributeString", handle,
                                                                      channel, name, value);
}

ViStatus Morvn_calibrateEx(ViSession handle, ViInt32 calType, ViInt32 modifier, ViInt32 flags)
{
    return MvDriverDouble::Answer<decltype(Morvn_calibrateEx)>("Morvn_calibrateEx", handle, calType, modifier,
                                                               flags);
}

ViStatus Morvn_setLEDColor(ViSession handle, ViInt32 colour)
{
    return MvDriverDouble::Answer<decltype(Morvn_setLEDColor)>("Morvn_setLEDColor", handle, colour);
}

ViStatus MorvnD1_acquire(ViSession handle)
{
    return MvDriverDouble::Answer<decltype(MorvnD1_acquire)>("MorvnD1_acquire", handle);
}

ViStatus MorvnD1_waitForEndOfAcquisition(ViSession handle, ViInt32 timeoutMs)
{
    return MvDriverDouble::Answer<decltype(MorvnD1_waitForEndOfAcquisition)>(
        "MorvnD1_waitForEndOfAcquisition", handle, timeoutMs);
}

ViStatus MorvnD1_acqDone(ViSession handle, ViBoolean* done)
{
    return MvDriverDouble::Answer<decltype(MorvnD1_acqDone)>("MorvnD1_acqDone", handle, done);
}

ViStatus MorvnD1_forceTrig(ViSession handle)
{
    return MvDriverDouble::Answer<decltype(MorvnD1_forceTrig)>("MorvnD1_forceTrig", handle);
}

ViStatus MorvnD1_getAcqStatus(ViSession handle, ViInt32* state, ViBoolean* locked, ViInt32* third)
{
    return MvDriverDouble::Answer<decltype(MorvnD1_getAcqStatus)>("MorvnD1_getAcqStatus", handle, state,
                                                                  locked, third);
}

ViStatus MorvnD1_stopAcquisition(ViSession handle)
{
    return MvDriverDouble::Answer<decltype(MorvnD1_stopAcquisition)>("MorvnD1_stopAcquisition", handle);
}

ViStatus MorvnD1_acquireEx(ViSession handle, ViInt32 mode, ViInt32 flags, ViInt32 parameters,
                           ViInt32 reserved)
{
    return MvDriverDouble::Answer<decltype(MorvnD1_acquireEx)>("MorvnD1_acquireEx", handle, mode, flags,
                                                               parameters, reserved);
}

ViStatus MorvnD1_acquireExUnlock(ViSession handle)
{
    return MvDriverDouble::Answer<decltype(MorvnD1_acquireExUnlock)>("MorvnD1_acquireExUnlock", handle);
}

ViStatus MorvnD1_restoreInternalRegisters(ViSession handle, ViReal64 delayOffset, ViReal64 delayScale)
{
    return MvDriverDouble::Answer<decltype(MorvnD1_restoreInternalRegisters)>(
        "MorvnD1_restoreInternalRegisters", handle, delayOffset, delayScale);
}

ViStatus Morvn_getInstrumentInfo(ViSession handle, ViConstString query, ViAddr value)
{
    return MvDriverDouble::Answer<decltype(Morvn_getInstrumentInfo)>("Morvn_getInstrumentInfo", handle, query,
                                                                     value);
}

ViStatus MorvnT3_acquire(ViSession handle)
{
    return MvDriverDouble::Answer<decltype(MorvnT3_acquire)>("MorvnT3_acquire", handle);
}

ViStatus MorvnT3_acquireEx(ViSession handle, ViInt32 mode, ViInt32 flags, ViInt32 parameters,
                           ViInt32 reserved)
{
    return MvDriverDouble::Answer<decltype(MorvnT3_acquireEx)>("MorvnT3_acquireEx", handle, mode, flags,
                                                               parameters, reserved);
}

ViStatus MorvnT3_acquireExUnlock(ViSession handle)
{
    return MvDriverDouble::Answer<decltype(MorvnT3_acquireExUnlock)>("MorvnT3_acquireExUnlock", handle);
}

ViStatus MorvnT3_acqDone(ViSession handle, ViBoolean* done)
{
    return MvDriverDouble::Answer<decltype(MorvnT3_acqDone)>("MorvnT3_acqDone", handle, done);
}

ViStatus MorvnT3_getAcqStatus(ViSession handle, ViInt32* state, ViBoolean* locked, ViInt32* reserved)
{
    return MvDriverDouble::Answer<decltype(MorvnT3_getAcqStatus)>("MorvnT3_getAcqStatus", handle, state,
                                                                  locked, reserved);
}

ViStatus MorvnT3_waitForEndOfAcquisition(ViSession handle, ViInt32 timeout)
{
    return MvDriverDouble::Answer<decltype(MorvnT3_waitForEndOfAcquisition)>(
        "MorvnT3_waitForEndOfAcquisition", handle, timeout);
}

ViStatus MorvnT3_stopAcquisition(ViSession handle)
{
    return MvDriverDouble::Answer<decltype(MorvnT3_stopAcquisition)>("MorvnT3_stopAcquisition", handle);
}

ViStatus MorvnT3_readDataReal64(ViSession handle, ViInt32 channel, const MvT3ReadParameters* parameters,
                                ViReal64* data, MvT3DataDescriptor* descriptor)
{
    return MvDriverDouble::Answer<decltype(MorvnT3_readDataReal64)>("MorvnT3_readDataReal64", handle, channel,
                                                                    parameters, data, descriptor);
}

} // extern "C"
