// The digitizer twins of the generic functions that tell about, calibrate,
// reset and reach the logic devices and registers of an instrument. None
// down-casts the instrument.
#include "DDrIOInterface.h"
#include "DDrLog.h"
#include "DDrManagerHolder.h"
#include "MvDrvCalls.h"
#include "MvDrvD1Service.h"
#include "MvDrvFrame.h"
#include "MvDrvLayer.h"
#include "MvDrvSafetyKey.h"

// The safety-lock key flips the lock and answers at once, logging nothing.
// Looking for the key may be the first call of a process, which builds the
// manager.
ViStatus MorvnD1_getVersion(ViSession handle, ViInt32 versionItem, ViInt32* version)
{
    return MvDrvFrame::Guarded([&]() -> ViStatus {
        {
            const DDrManagerHolder manager;
            if (MvDrvSafetyKey::Matches(manager->GetIniFile(), handle, versionItem)) {
                DDrIOInterface::Hold()->ToggleSafetyLock();
                return VI_SUCCESS;
            }
        }
        DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_getVersion(0x%x, %d, %p)\n", handle, versionItem,
                  static_cast<void*>(version));
        return MvDrvCalls::GetVersion(handle, versionItem, version);
    });
}

ViStatus MorvnD1_getNbrChannels(ViSession handle, ViInt32* count)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_getNbrChannels(0x%x, %p)\n", handle,
              static_cast<void*>(count));
    return MvDrvCalls::GetNbrChannels(handle, count);
}

ViStatus MorvnD1_getInstrumentInfo(ViSession handle, ViConstString query, ViAddr value)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_getInstrumentInfo(0x%x, '%s', %p)\n", handle,
              MvDrvFrame::Text(query), value);
    return MvDrvCalls::GetInstrumentInfo(handle, query, value);
}

ViStatus MorvnD1_getInstrumentData(ViSession handle, ViChar* modelName, ViInt32* serialNbr, ViInt32* busNbr,
                                   ViInt32* slotNbr)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_getInstrumentData(0x%x, %p, %p, %p, %p)\n", handle,
              static_cast<void*>(modelName), static_cast<void*>(serialNbr), static_cast<void*>(busNbr),
              static_cast<void*>(slotNbr));
    return MvDrvCalls::GetInstrumentData(handle, modelName, serialNbr, busNbr, slotNbr);
}

ViStatus MorvnD1_calibrate(ViSession handle)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_calibrate(0x%x)\n", handle);
    return MvDrvCalls::Calibrate(handle, 0, 0, 0);
}

ViStatus MorvnD1_calibrateEx(ViSession handle, ViInt32 calType, ViInt32 modifier, ViInt32 flags)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_calibrateEx(0x%x, %d, %d, %d)\n", handle, calType,
              modifier, flags);
    return MvDrvCalls::Calibrate(handle, calType, modifier, flags);
}

ViStatus MorvnD1_setLEDColor(ViSession handle, ViInt32 colour)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_setLEDColor(0x%x, %d)\n", handle, colour);
    return MvDrvCalls::SetLEDColor(handle, colour);
}

// Unlike the generic twin, the name and path tests follow the suspension
// test.
ViStatus MorvnD1_configLogicDevice(ViSession handle, ViChar* deviceName, ViChar* filePath, ViInt32 modifier)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_configLogicDevice(0x%x, '%s', '%s', %d)\n", handle,
              MvDrvFrame::Text(deviceName), MvDrvFrame::Text(filePath), modifier);
    return MvDrvFrame::Run(handle, [&](const MvDrvInstrument& instrument) {
        if (deviceName == nullptr && modifier != 2) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        if (filePath == nullptr && modifier != 0 && modifier != 1) {
            return DDrStatus(VI_ERROR_PARAMETER3);
        }
        return MvDrv_ConfigLogicDevice(instrument, deviceName, filePath, modifier);
    });
}

ViStatus MorvnD1_logicDeviceIO(ViSession handle, ViChar* deviceName, ViInt32 registerId, ViInt32 count,
                               ViInt32* values, ViInt32 readWrite, ViInt32 modifier)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_logicDeviceIO(0x%x, '%s', %d, %d, %p, %d, %d)\n", handle,
              MvDrvFrame::Text(deviceName), registerId, count, static_cast<void*>(values), readWrite,
              modifier);
    return MvDrvCalls::LogicDeviceIO(handle, deviceName, registerId, count, values, readWrite, modifier,
                                     false);
}

ViStatus MorvnD1_internalDeviceIO(ViSession handle, ViChar* deviceName, ViInt32 registerId, ViInt32 count,
                                  ViInt32* values, ViInt32 readWrite, ViInt32 modifier)
{
    DDrLogApi(MvDrvFrame::Device(handle),
              "(OBSOLETE) MorvnD1_internalDeviceIO(0x%x, '%s', %d, %d, %p, %d, %d)\n", handle,
              MvDrvFrame::Text(deviceName), registerId, count, static_cast<void*>(values), readWrite,
              modifier);
    return MvDrvCalls::LogicDeviceIO(handle, deviceName, registerId, count, values, readWrite, modifier,
                                     true);
}

ViStatus MorvnD1_hardwareRegister(ViSession handle, ViInt32 registerIndex, ViInt32 query, ViAddr data)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_hardwareRegister(0x%x, %d, %d, %p)\n", handle,
              registerIndex, query, data);
    return MvDrvCalls::HardwareRegister(handle, registerIndex, query, data);
}

ViStatus MorvnD1_resetDigitizerMemory(ViSession handle)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_resetDigitizerMemory(0x%x)\n", handle);
    return MvDrvCalls::ResetMemory(handle);
}

ViStatus MorvnD1_reset(ViSession handle)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_reset(0x%x)\n", handle);
    return MvDrvCalls::Reset(handle);
}

ViStatus MorvnD1_restoreAfterPowerOff(ViSession handle, ViBoolean powerOn)
{
    DDrLogApi(MvDrvFrame::Device(handle), "(OBSOLETE) MorvnD1_restoreAfterPowerOff(0x%x, %d)\n", handle,
              powerOn);
    return MvDrvCalls::PowerDevice(handle, powerOn == 1);
}
