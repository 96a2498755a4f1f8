// The generic functions that calibrate, power and control one instrument.
#include <cstdint>

#include "DDrLog.h"
#include "DDrManager.h"
#include "MvDrvCalls.h"
#include "MvDrvFrame.h"
#include "MvDrvGeneric.h"
#include "MvDrvInitLock.h"
#include "MvDrvLayer.h"

ViStatus Morvn_calibrate(ViSession handle)
{
    DDrLogApi(MvDrvFrame::Device(handle), "Morvn_calibrate(0x%x)\n", handle);
    return MvDrvCalls::Calibrate(handle, 0, 0, 0);
}

ViStatus Morvn_calibrateEx(ViSession handle, ViInt32 calType, ViInt32 modifier, ViInt32 flags)
{
    DDrLogApi(MvDrvFrame::Device(handle), "Morvn_calibrateEx(0x%x, %d, %d, %d)\n", handle, calType, modifier,
              flags);
    return MvDrvCalls::Calibrate(handle, calType, modifier, flags);
}

// Reaches an instrument whose calibration runs in another thread under its
// API lock: only the init mutex is taken.
ViStatus Morvn_calibrateCancel(ViSession handle)
{
    DDrLogApi(MvDrvFrame::Device(handle), "Morvn_calibrateCancel(0x%x)\n", handle);
    return MvDrvFrame::Guarded([&]() -> ViStatus {
        DDrStatus status;
        {
            const MvDrvInitLock lock;
            if (!lock.Owns()) {
                status = lock.GetStatus();
            } else if (DDrInstr* const instrument = DDrMgr()->GetUnlockedDDrP(MvDrvFrame::Device(handle));
                       instrument == nullptr) {
                status = VI_ERROR_PARAMETER1;
            } else if (instrument->IsSuspended()) {
                status = MORVANE_ERROR_INVALID_HANDLE;
            } else {
                status = instrument->MvDrv_calibrateCancel();
            }
        }
        return status.DDrLogApi_status();
    });
}

ViStatus Morvn_calLoad(ViSession handle, ViConstString filePath, ViInt32 flags)
{
    DDrLogApi(-1, "Morvn_calLoad(0x%x, '%s', %d)\n", handle, MvDrvFrame::Text(filePath), flags);
    return MvDrvFrame::Run(handle, [&](const MvDrvInstrument& instrument) {
        return MvDrv_CalLoad(instrument, filePath, flags);
    });
}

ViStatus Morvn_calSave(ViSession handle, ViConstString filePath, ViInt32 flags)
{
    DDrLogApi(-1, "Morvn_calSave(0x%x, '%s', %d)\n", handle, MvDrvFrame::Text(filePath), flags);
    return MvDrvFrame::Run(handle, [&](const MvDrvInstrument& instrument) {
        return MvDrv_CalSave(instrument, filePath, flags);
    });
}

ViStatus Morvn_calRequired(ViSession handle, ViInt32 channel, ViBoolean* required)
{
    DDrLogApi(-1, "Morvn_calRequired(0x%x, %d, %d)\n", handle, channel,
              MvDrvFrame::PointerAsNumber(required));
    return MvDrvFrame::Run(handle, [&](const MvDrvInstrument& instrument) {
        if (required == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER3);
        }
        return MvDrv_CalRequired(instrument, channel, required);
    });
}

ViStatus Morvn_reset(ViSession handle)
{
    DDrLogApi(MvDrvFrame::Device(handle), "Morvn_reset(0x%x)\n", handle);
    return MvDrvCalls::Reset(handle);
}

ViStatus Morvn_resetMemory(ViSession handle)
{
    DDrLogApi(MvDrvFrame::Device(handle), "Morvn_resetMemory(0x%x)\n", handle);
    return MvDrvCalls::ResetMemory(handle);
}

ViStatus Morvn_suspendControl(ViSession handle)
{
    DDrLogApi(-1, "Morvn_suspendControl(0x%x)\n", handle);
    return MvDrvFrame::Run(
        handle, [](const MvDrvInstrument& instrument) { return MvDrv_SuspendControl(instrument); });
}

ViStatus Morvn_resumeControl(ViSession handle)
{
    DDrLogApi(-1, "Morvn_resumeControl(0x%x)\n", handle);
    return MvDrvFrame::Run(handle, MvDrvFrame::NoSuspensionTest,
                           [](const MvDrvInstrument& instrument) { return MvDrv_ResumeControl(instrument); });
}

ViStatus Morvn_powerInstr(ViSession handle, ViUInt32 powerState, ViInt32 reserved)
{
    DDrLogApi(MvDrvFrame::Device(handle), "Morvn_powerInstr(0x%x, %d, %d)\n", handle, powerState, reserved);
    return MvDrvFrame::Run(handle, [&](const MvDrvInstrument& instrument) {
        if (powerState >= 2) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        if (reserved != 0) {
            return DDrStatus(VI_ERROR_PARAMETER3);
        }
        return DDrMgr()->PowerDevice(instrument.Get(), powerState == 1);
    });
}

ViStatus Morvn_restoreAfterPowerOff(ViSession handle, ViBoolean powerOn)
{
    DDrLogApi(MvDrvFrame::Device(handle), "(OBSOLETE) Morvn_restoreAfterPowerOff(0x%x, %d)\n", handle,
              powerOn);
    return MvDrvCalls::PowerDevice(handle, powerOn == 1);
}

ViStatus Morvn_setLEDColor(ViSession handle, ViInt32 colour)
{
    DDrLogApi(MvDrvFrame::Device(handle), "Morvn_setLEDColor(0x%x, %d)\n", handle, colour);
    return MvDrvCalls::SetLEDColor(handle, colour);
}

ViStatus Morvn_getState(ViSession handle, ViInt32* state, ViBoolean* locked, ViInt32* third)
{
    DDrLogApi(MvDrvFrame::Device(handle), "Morvn_getState(0x%x, %p, %p, %p)\n", handle,
              static_cast<void*>(state), static_cast<void*>(locked), static_cast<void*>(third));
    return MvDrvCalls::GetState(handle, state, locked, third);
}
