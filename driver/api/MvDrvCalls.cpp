#include "MvDrvCalls.h"

#include "DDrManager.h"
#include "DDrManagerHolder.h"
#include "MvDrvFrame.h"
#include "MvDrvLayer.h"

int32_t MvDrvCalls::Calibrate(uint32_t handle, int32_t type, int32_t modifier, int32_t flags)
{
    return MvDrvFrame::Run(handle, [&](const MvDrvInstrument& instrument) {
        return MvDrv_Calibrate(instrument, type, modifier, flags);
    });
}

int32_t MvDrvCalls::Reset(uint32_t handle)
{
    return MvDrvFrame::Run(handle, [](const MvDrvInstrument& instrument) { return MvDrv_Reset(instrument); });
}

int32_t MvDrvCalls::ResetMemory(uint32_t handle)
{
    return MvDrvFrame::Run(handle,
                           [](const MvDrvInstrument& instrument) { return MvDrv_ResetMemory(instrument); });
}

int32_t MvDrvCalls::PowerDevice(uint32_t handle, bool on)
{
    return MvDrvFrame::Run(handle, [&](const MvDrvInstrument& instrument) {
        return DDrMgr()->PowerDevice(instrument.Get(), on);
    });
}

int32_t MvDrvCalls::SetLEDColor(uint32_t handle, int32_t colour)
{
    return MvDrvFrame::Run(
        handle, [&](const MvDrvInstrument& instrument) { return MvDrv_SetLEDColor(instrument, colour); });
}

int32_t MvDrvCalls::GetState(uint32_t handle, int32_t* state, uint16_t* locked, int32_t* third)
{
    return MvDrvFrame::Run(handle, [&](const MvDrvInstrument& instrument) {
        const void* const outputs[] = {state, locked, third};
        if (const DDrStatus missing = MvDrvFrame::FirstNull(outputs, 2); missing.GetCode() != VI_SUCCESS) {
            return missing;
        }
        return instrument->MvDrv_getState(state, locked, third);
    });
}

int32_t MvDrvCalls::GetNbrChannels(uint32_t handle, int32_t* count)
{
    return MvDrvFrame::Run(handle, [&](const MvDrvInstrument& instrument) {
        if (count == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        return MvDrv_GetNbrChannels(instrument, count);
    });
}

int32_t MvDrvCalls::GetVersion(uint32_t handle, int32_t item, int32_t* version)
{
    return MvDrvFrame::Run(handle, [&](const MvDrvInstrument& instrument) {
        return MvDrv_GetVersion(instrument, item, version);
    });
}

// A query beginning with "#" goes to the manager, without any instrument; it
// may be the first call of a process, which builds the manager.
int32_t MvDrvCalls::GetInstrumentInfo(uint32_t handle, const char* query, void* value)
{
    if (query == nullptr) {
        return MvDrvFrame::Refuse(VI_ERROR_PARAMETER2);
    }
    if (query[0] == '#') {
        return MvDrvFrame::Guarded([&] {
            const DDrManagerHolder manager;
            return MvDrvFrame::Refuse(manager->GetInfo(query, value));
        });
    }
    return MvDrvFrame::Run(handle, [&](const MvDrvInstrument& instrument) {
        if (value == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER3);
        }
        return MvDrv_GetInstrumentInfo(instrument, query, value);
    });
}

int32_t MvDrvCalls::GetInstrumentData(uint32_t handle, char* name, int32_t* serial, int32_t* bus,
                                      int32_t* slot)
{
    return MvDrvFrame::Run(handle, [&](const MvDrvInstrument& instrument) {
        const void* const outputs[] = {name, serial, bus, slot};
        if (const DDrStatus missing = MvDrvFrame::FirstNull(outputs, 2); missing.GetCode() != VI_SUCCESS) {
            return missing;
        }
        return MvDrv_GetInstrumentData(instrument, name, serial, bus, slot);
    });
}

int32_t MvDrvCalls::LogicDeviceIO(uint32_t handle, char* device, int32_t registerId, int32_t count,
                                  int32_t* values, int32_t readWrite, int32_t modifier, bool internal)
{
    return MvDrvFrame::Run(handle, [&](const MvDrvInstrument& instrument) {
        if (device == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        if (!internal) {
            return MvDrv_LogicDeviceIO(instrument, device, registerId, count, values, readWrite, modifier);
        }
        return instrument->MvDrv_logicDeviceIO(device, registerId, count, values, readWrite, modifier, true);
    });
}

int32_t MvDrvCalls::HardwareRegister(uint32_t handle, int32_t index, int32_t query, void* data)
{
    return MvDrvFrame::Run(handle, [&](const MvDrvInstrument& instrument) {
        return instrument->MvDrv_hardwareRegister(index, query, data);
    });
}
