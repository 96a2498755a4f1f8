#include "MvDrvLayer.h"

#include "DDrIOInterface.h"
#include "DDrInstr.h"
#include "DDrLog.h"
#include "DDrManagerHolder.h"
#include "MvDrvFrame.h"
#include "MvDrvInitLock.h"
#include "MvStatusCodes.h"
#include "UTlAttrList.h"

#include <new>

namespace {

// The register and attribute functions log a failure here as well, so a
// failing call through them leaves two status lines.
DDrStatus Logged(const DDrStatus& status)
{
    status.DDrLogApi_status();
    return status;
}

// A C caller cannot catch an exception: an open or a close that runs out of
// memory answers so.
template <typename Work> DDrStatus OutOfMemoryAnswered(Work work)
{
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return DDrStatus(MORVANE_ERROR_OUT_OF_MEMORY);
    }
}

} // namespace

DDrStatus MvDrv_InitWithOptions(DDrInterfaceType type, const char* resource, uint16_t /*idQuery*/,
                                uint16_t reset, const char* options, uint32_t* handle)
{
    return OutOfMemoryAnswered([&] {
        const DDrManagerHolder manager;
        return manager->InitDDr(type, resource, reset, options, handle);
    });
}

DDrStatus MvDrv_Close(uint32_t handle)
{
    return OutOfMemoryAnswered([&] {
        const DDrManagerHolder manager;
        return manager->Close(static_cast<int32_t>(handle));
    });
}

DDrStatus MvDrv_GetNbrInstruments(DDrInterfaceType type, int32_t* count)
{
    const DDrManagerHolder manager;
    return manager->GetNbrOf(type, count);
}

int32_t MvDrv_CloseAll(DDrInterfaceType type, const char* callLine)
{
    return MvDrvFrame::Guarded([&] {
        DDrStatus status;
        {
            const MvDrvInitLock lock;
            if (!lock.Owns()) {
                return lock.GetStatus();
            }
            if (!DDrMgrExist()) {
                return int32_t{VI_SUCCESS};
            }
            DDrLogApi(-1, "%s", callLine);
            // A manager call of this thread (an open, a close, a count, a
            // close-all) is still at work on its instruments, boards and
            // devices: a close-all from a callback of its log lines closes
            // nothing.
            if (DDrMgrBusyOnThisThread()) {
                return DDrStatus(MORVANE_WARN_INSTRUMENT_IN_USE).DDrLogApi_status();
            }
            DDrManager* const manager = DDrMgr();
            status.KeepWorse(manager->CloseAll(type));
            if (manager->GetNbrUsedDevices() == 0) {
                DDrMgrDelete();
            }
        }
        return status.DDrLogApi_status();
    });
}

DDrStatus MvDrv_SetSimulationOptions(const char* options)
{
    const DDrManagerHolder manager;
    return manager->SetSimulationOptionString(options);
}

DDrStatus MvDrv_PowerSystem(int32_t state, int32_t reserved)
{
    if (static_cast<uint32_t>(state) > 1) {
        return VI_ERROR_PARAMETER1;
    }
    if (reserved != 0) {
        return VI_ERROR_PARAMETER2;
    }
    const DDrManagerHolder manager;
    return manager->MvDrv_PowerSystem(state, 0);
}

DDrStatus MvDrv_GetErrorMessage(int32_t status, char* buffer, uint32_t size)
{
    return DDrStatus::GetStatusDescription(status, buffer, size);
}

DDrStatus MvDrv_Calibrate(const MvDrvInstrument& instrument, int32_t type, int32_t modifier, int32_t flags)
{
    return MvDrv_Calibrate(*instrument.Get(), type, modifier, flags);
}

DDrStatus MvDrv_Calibrate(DDrInstr& locked, int32_t type, int32_t modifier, int32_t flags)
{
    return locked.MvDrv_calibrate(type, modifier, flags);
}

DDrStatus MvDrv_CalLoad(const MvDrvInstrument& instrument, const char* path, int32_t flags)
{
    return instrument->MvDrv_calLoad(path, flags);
}

DDrStatus MvDrv_CalSave(const MvDrvInstrument& instrument, const char* path, int32_t flags)
{
    return instrument->MvDrv_calSave(path, flags);
}

DDrStatus MvDrv_CalRequired(const MvDrvInstrument& instrument, int32_t channel, uint16_t* required)
{
    return instrument->MvDrv_calRequired(channel, required);
}

DDrStatus MvDrv_ConfigLogicDevice(const MvDrvInstrument& instrument, char* device, char* path,
                                  int32_t modifier)
{
    return instrument->MvDrv_configLogicDevice(device, path, modifier);
}

DDrStatus MvDrv_LogicDeviceIO(const MvDrvInstrument& instrument, char* device, int32_t registerId,
                              int32_t count, int32_t* values, int32_t readWrite, int32_t modifier)
{
    return instrument->MvDrv_logicDeviceIO(device, registerId, count, values, readWrite, modifier, false);
}

DDrStatus MvDrv_GetInstrumentData(const MvDrvInstrument& instrument, char* name, int32_t* serial,
                                  int32_t* bus, int32_t* slot)
{
    return instrument->MvDrv_getInstrumentData(name, serial, bus, slot);
}

DDrStatus MvDrv_GetInstrumentInfo(const MvDrvInstrument& instrument, const char* query, void* value)
{
    return instrument->MvDrv_getInstrumentInfo(query, value);
}

DDrStatus MvDrv_GetNbrChannels(const MvDrvInstrument& instrument, int32_t* count)
{
    *count = instrument->MvDrv_getNumberOfChannels();
    return DDrStatus();
}

DDrStatus MvDrv_GetVersion(const MvDrvInstrument& instrument, int32_t item, int32_t* version)
{
    if (static_cast<uint32_t>(item) > 5) {
        return VI_ERROR_PARAMETER2;
    }
    if (version == nullptr) {
        return VI_ERROR_PARAMETER3;
    }
    return instrument->MvDrv_getVersion(item, version);
}

DDrStatus MvDrv_SetLEDColor(const MvDrvInstrument& instrument, int32_t colour)
{
    if (static_cast<uint32_t>(colour) > 3) {
        return VI_ERROR_PARAMETER2;
    }
    return instrument->MvDrv_setLEDColor(colour);
}

DDrStatus MvDrv_Reset(const MvDrvInstrument& instrument)
{
    return MvDrv_Reset(*instrument.Get());
}

DDrStatus MvDrv_Reset(DDrInstr& locked)
{
    return locked.ResetAndReinit(false);
}

DDrStatus MvDrv_ResetMemory(const MvDrvInstrument& instrument)
{
    return instrument->MvDrv_resetMemory();
}

DDrStatus MvDrv_ResumeControl(const MvDrvInstrument& instrument)
{
    return instrument->MvDrv_resumeControl();
}

DDrStatus MvDrv_SuspendControl(const MvDrvInstrument& instrument)
{
    // Another call on the instrument in progress on this thread (a client's
    // progress callback inside a calibration) goes on with the modules'
    // devices once this one returns: they stay open under it, as they do
    // under a reset.
    if (instrument->GetMutex().IsAPIInUse(0, DDrInstrMutex::HeldTwice)) {
        return MORVANE_ERROR_INSTRUMENT_IN_USE;
    }
    return instrument->MvDrv_suspendControl(false);
}

DDrStatus MvDrv_GetRegister(const MvDrvInstrument& instrument, int32_t module, const char* name,
                            uint32_t* value, uint16_t* flags)
{
    return Logged(instrument->MvDrv_GetRegister(module, name, 0, value, flags));
}

DDrStatus MvDrv_SetRegister(const MvDrvInstrument& instrument, int32_t module, const char* name,
                            uint32_t value, uint16_t flags)
{
    return Logged(instrument->MvDrv_SetRegister(module, name, 0, value, flags));
}

DDrStatus MvDrv_GetRegisterByAddr(const MvDrvInstrument& instrument, int32_t module, uint32_t zone,
                                  uint32_t address, uint32_t* value, uint16_t* flags)
{
    return Logged(instrument->MvDrv_GetRegisterByAddr(module, zone, address, 0, value, flags));
}

DDrStatus MvDrv_GetRegisterByAddrMulti(const MvDrvInstrument& instrument, int32_t module, uint32_t zone,
                                       uint32_t address, uint32_t count, uint32_t* values, uint16_t* flags)
{
    return Logged(instrument->MvDrv_GetRegisterByAddrMulti(module, zone, address, 0, count, values, flags));
}

DDrStatus MvDrv_SetRegisterByAddr(const MvDrvInstrument& instrument, int32_t module, uint32_t zone,
                                  uint32_t address, uint32_t value, uint16_t flags)
{
    return Logged(instrument->MvDrv_SetRegisterByAddr(module, zone, address, 0, value, flags));
}

UTlAttrList& MvDrv_AttrList(DDrInstr* instrument)
{
    if (instrument != nullptr) {
        return instrument->GetAttrList();
    }
    return *DDrIOInterface::Get();
}

DDrStatus MvDrv_GetAttribute(DDrInstr* instrument, int32_t channel, const char* name, int32_t* value)
{
    return Logged(MvDrv_AttrList(instrument).GetAttrLong(channel, name, value));
}

DDrStatus MvDrv_GetAttribute(DDrInstr* instrument, int32_t channel, const char* name, double* value)
{
    return Logged(MvDrv_AttrList(instrument).GetAttrDouble(channel, name, value));
}

DDrStatus MvDrv_GetAttribute(DDrInstr* instrument, int32_t channel, const char* name, char* buffer,
                             int32_t bufferSize)
{
    return Logged(MvDrv_AttrList(instrument).GetAttrString(channel, name, buffer, bufferSize));
}

DDrStatus MvDrv_GetAttrDescriptor(DDrInstr* instrument, int32_t channel, const char* name,
                                  MvAttrDescStruct* descriptor)
{
    return Logged(MvDrv_AttrList(instrument).GetAttrDescriptor(channel, name, descriptor));
}

DDrStatus MvDrv_SetAttribute(DDrInstr* instrument, int32_t channel, const char* name, int32_t value,
                             uint16_t lock)
{
    DDrStatus status = Logged(MvDrv_AttrList(instrument).SetAttrLong(channel, name, value, lock == 1));
    if (instrument != nullptr) {
        MvDrv_UpdateKeepingErrors(*instrument, status);
    }
    return status;
}

DDrStatus MvDrv_SetAttribute(DDrInstr* instrument, int32_t channel, const char* name, double value,
                             uint16_t lock)
{
    return Logged(MvDrv_AttrList(instrument).SetAttrDouble(channel, name, value, lock == 1));
}

DDrStatus MvDrv_SetAttribute(DDrInstr* instrument, int32_t channel, const char* name, const char* value,
                             uint16_t lock)
{
    return Logged(MvDrv_AttrList(instrument).SetAttrString(channel, name, value, lock == 1));
}

DDrStatus MvDrv_GetAllAttrDescriptors(DDrInstr* instrument, const MvAttrDescStruct** descriptors)
{
    *descriptors = MvDrv_AttrList(instrument).GetAllDescriptors();
    return DDrStatus();
}

DDrStatus MvDrv_SetAttrOption(DDrInstr& instrument, const char* option, int32_t value)
{
    bool updateNeeded = false;
    DDrStatus status = instrument.GetAttrList().SetAttrOption(option, value, &updateNeeded);
    if (updateNeeded) {
        status.KeepWorse(instrument.Update());
    }
    return status;
}

void MvDrv_UpdateKeepingErrors(DDrInstr& instrument, DDrStatus& status)
{
    const DDrStatus update = instrument.Update();
    if (update.GetSeverity() >= 2) {
        status.KeepWorse(update);
    }
}
