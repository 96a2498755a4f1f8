// The digitizer functions that start, wait for, force and watch an
// acquisition.
#include "DDrInstrD1.h"
#include "DDrLog.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvCalls.h"
#include "MvDrvDigitizing.h"
#include "MvDrvFrame.h"
#include "MvDrvLayer.h"
#include "TRcInstr.h"

namespace {

using Digitizer = LockedInstrumentPtrT<DDrInstrD1>;

} // namespace

ViStatus MorvnD1_acquire(ViSession handle)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_acquire(0x%x)\n", handle);
    return MvDrvFrame::Run<DDrInstrD1>(
        handle, [](const Digitizer& instrument) { return instrument->MvDrvD1_acquireEx(0, 0, 0, 0); });
}

ViStatus MorvnD1_acquireEx(ViSession handle, ViInt32 acquireMode, ViInt32 acquireFlags,
                           ViInt32 acquireParameters, ViInt32 reserved)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_acquireEx(0x%x, %d, %d, %d, %d)\n", handle, acquireMode,
              acquireFlags, acquireParameters, reserved);
    return MvDrvFrame::Run<DDrInstrD1>(handle, [&](const Digitizer& instrument) {
        if (reserved != 0) {
            return DDrStatus(VI_ERROR_PARAMETER5);
        }
        return instrument->MvDrvD1_acquireEx(acquireMode, acquireFlags, acquireParameters, 0);
    });
}

ViStatus MorvnD1_acqDone(ViSession handle, ViBoolean* done)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_acqDone(0x%x, %p)\n", handle, static_cast<void*>(done));
    return MvDrvFrame::Run<DDrInstrD1>(handle, [&](const Digitizer& instrument) {
        if (done == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        return instrument->MvDrvD1_acqDone(done);
    });
}

ViStatus MorvnD1_waitForEndOfAcquisition(ViSession handle, ViInt32 timeoutMs)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_waitForEndOfAcquisition(0x%x, %d)\n", handle, timeoutMs);
    return MvDrvFrame::Run<DDrInstrD1>(handle, [&](const Digitizer& instrument) {
        return instrument->MvDrvD1_waitForEndOfAcquisition(timeoutMs);
    });
}

ViStatus MorvnD1_forceTrigEx(ViSession handle, ViInt32 triggerType, ViInt32 modifier, ViInt32 flags)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_forceTrigEx(0x%x, %d, %d, %d)\n", handle, triggerType,
              modifier, flags);
    return MvDrvFrame::Run<DDrInstrD1>(handle, [&](const Digitizer& instrument) {
        if (static_cast<uint32_t>(triggerType) > 1) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        if (modifier != 0) {
            return DDrStatus(VI_ERROR_PARAMETER3);
        }
        if (flags != 0) {
            return DDrStatus(VI_ERROR_PARAMETER4);
        }
        return instrument->MvDrvD1_forceTrigEx(triggerType, 0, 0);
    });
}

ViStatus MorvnD1_forceTrig(ViSession handle)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_forceTrig(0x%x)\n", handle);
    return MvDrvFrame::Refuse(MorvnD1_forceTrigEx(handle, 0, 0, 0));
}

ViStatus MorvnD1_getAcqStatus(ViSession handle, ViInt32* state, ViBoolean* locked, ViInt32* third)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_getAcqStatus(0x%x, %p, %p, %p)\n", handle,
              static_cast<void*>(state), static_cast<void*>(locked), static_cast<void*>(third));
    return MvDrvCalls::GetState(handle, state, locked, third);
}

ViStatus MorvnD1_stopAcquisition(ViSession handle)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_stopAcquisition(0x%x)\n", handle);
    return MvDrvDigitizing::Run(
        handle, [](TRcInstr& digitizer, DDrInstr&) { return digitizer.AcqStop(TRcInstr::SetupUser); });
}

ViStatus MorvnD1_acquireExUnlock(ViSession handle)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_acquireExUnlock(0x%x)\n", handle);
    return MvDrvDigitizing::Run(handle, [](TRcInstr& digitizer, DDrInstr&) { return digitizer.AcqUnlock(); });
}

ViStatus MorvnD1_freeBank(ViSession handle, ViInt32 reserved)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_freeBank(0x%x, %d)\n", handle, reserved);
    return MvDrvDigitizing::Run(handle, [&](TRcInstr& digitizer, DDrInstr&) {
        if (reserved != 0) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        return digitizer.FreeBank(reserved);
    });
}

ViStatus MorvnD1_reportNbrAcquiredSegments(ViSession handle, ViInt32* nbrSegments)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_reportNbrAcquiredSegments(0x%x, %p)\n", handle,
              static_cast<void*>(nbrSegments));
    return MvDrvDigitizing::Run(handle, [&](TRcInstr& digitizer, DDrInstr&) {
        if (nbrSegments == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        *nbrSegments = digitizer.GetNbrAcquiredSegments();
        return DDrStatus();
    });
}
