// The time-to-digital functions that start, watch, wait for, force and stop
// an acquisition.
#include "DDrLog.h"
#include "DTmInstrA.h"
#include "MvDrvFrame.h"
#include "MvDrvT3.h"

namespace {

using Converter = LockedInstrumentPtrT<DTmInstrA>;

} // namespace

ViStatus MorvnT3_acquire(ViSession instrumentID)
{
    DDrLogApi(MvDrvFrame::Device(instrumentID), "MorvnT3_acquire(%d)\n", MvDrvFrame::Device(instrumentID));
    return MvDrvFrame::Run<DTmInstrA>(instrumentID, [](const Converter& instrument) {
        return instrument->OperationStart(0, 0, 0, 0, false);
    });
}

ViStatus MorvnT3_acquireEx(ViSession instrumentID, ViInt32 acquireMode, ViInt32 acquireFlags,
                           ViInt32 acquireParams, ViInt32 reserved)
{
    DDrLogApi(MvDrvFrame::Device(instrumentID), "MorvnT3_acquireEx(0x%x, %d, %d, %d, %d)\n", instrumentID,
              acquireMode, acquireFlags, acquireParams, reserved);
    return MvDrvFrame::Run<DTmInstrA>(instrumentID, [&](const Converter& instrument) {
        if (reserved != 0) {
            return DDrStatus(VI_ERROR_PARAMETER5);
        }
        return instrument->OperationStart(acquireMode, acquireFlags, acquireParams, 0, false);
    });
}

ViStatus MorvnT3_acquireExUnlock(ViSession instrumentID)
{
    DDrLogApi(MvDrvFrame::Device(instrumentID), "MorvnT3_acquireExUnlock(0x%x)\n", instrumentID);
    return MvDrvFrame::Run<DTmInstrA>(instrumentID,
                                      [](const Converter& instrument) { return instrument->AcqUnlock(); });
}

ViStatus MorvnT3_acqDone(ViSession instrumentID, ViBoolean* done)
{
    DDrLogApi(MvDrvFrame::Device(instrumentID), "MorvnT3_acqDone(%d)\n", MvDrvFrame::Device(instrumentID));
    return MvDrvFrame::Run<DTmInstrA>(instrumentID, [&](const Converter& instrument) {
        if (done == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        bool running = false;
        const DDrStatus status = instrument->OperationRunning(&running);
        // Written whatever the status: the caller sees what the operation left.
        *done = running ? 0 : 1;
        return status;
    });
}

ViStatus MorvnT3_getAcqStatus(ViSession instrumentID, ViInt32* acqStatus, ViBoolean* isLocked,
                              ViInt32* reserved)
{
    DDrLogApi(MvDrvFrame::Device(instrumentID), "MorvnT3_getAcqStatus(0x%x, %p, %p, %p)\n", instrumentID,
              static_cast<void*>(acqStatus), static_cast<void*>(isLocked), static_cast<void*>(reserved));
    return MvDrvFrame::Run<DTmInstrA>(instrumentID, [&](const Converter& instrument) {
        const void* const outputs[] = {acqStatus, isLocked, reserved};
        if (const DDrStatus missing = MvDrvFrame::FirstNull(outputs, 2); missing.GetCode() != VI_SUCCESS) {
            return missing;
        }
        return instrument->MvDrv_getState(acqStatus, isLocked, nullptr);
    });
}

ViStatus MorvnT3_waitForEndOfAcquisition(ViSession instrumentID, ViInt32 timeout)
{
    DDrLogApi(MvDrvFrame::Device(instrumentID), "MorvnT3_waitForEndOfAcquisition(%d, %d)\n",
              MvDrvFrame::Device(instrumentID), timeout);
    return MvDrvFrame::Run<DTmInstrA>(
        instrumentID, [&](const Converter& instrument) { return instrument->WaitForOperationEnd(timeout); });
}

ViStatus MorvnT3_stopAcquisition(ViSession instrumentID)
{
    DDrLogApi(MvDrvFrame::Device(instrumentID), "MorvnT3_stopAcquisition(%d)\n",
              MvDrvFrame::Device(instrumentID));
    return MvDrvFrame::Run<DTmInstrA>(
        instrumentID, [](const Converter& instrument) { return instrument->OperationStop(); });
}

ViStatus MorvnT3_forceTrig(ViSession instrumentID, ViInt32 forceTrigType, ViInt32 modifier, ViInt32 flags)
{
    DDrLogApi(MvDrvFrame::Device(instrumentID), "MorvnT3_forceTrig(%d, %d, %d, %d)\n",
              MvDrvFrame::Device(instrumentID), forceTrigType, modifier, flags);
    return MvDrvFrame::Run<DTmInstrA>(instrumentID, [&](const Converter& instrument) {
        const ViInt32 arguments[] = {forceTrigType, modifier, flags};
        for (int32_t index = 0; index < 3; ++index) {
            if (arguments[index] != 0) {
                return DDrStatus(MvDrvFrame::ParameterError(2 + index));
            }
        }
        return instrument->AcqForceTrigger();
    });
}
