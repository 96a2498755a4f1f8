// The digitizer functions of family features, reached through the entries
// the families enter.
#include "DDrInstr.h"
#include "DDrLog.h"
#include "MvDrvCounterSettings.h"
#include "MvDrvD1Processing.h"
#include "MvDrvDigitizing.h"
#include "MvDrvFamilyHooks.h"
#include "MvDrvFrame.h"
#include "UTlFunc.h"

ViStatus MorvnD1_processData(ViSession handle, ViInt32 processType, ViInt32 flags)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_processData(0x%x, %d, %d)\n", handle, processType, flags);
    return MvDrvFrame::RunFamily(handle, MvDrvFrame::TestSuspension, &MvDrvFamilyHooks::Averager,
                                 [&](const MvDrvAveragerHooks& averager, DDrInstr& instrument) {
                                     if (!averager.hasAveragerSetup(instrument)) {
                                         return DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
                                     }
                                     return averager.processingStart(instrument, processType, flags);
                                 });
}

ViStatus MorvnD1_procDone(ViSession handle, ViBoolean* done)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_procDone(0x%x, %p)\n", handle, static_cast<void*>(done));
    return MvDrvFrame::RunFamily(handle, MvDrvFrame::TestSuspension, &MvDrvFamilyHooks::Averager,
                                 [&](const MvDrvAveragerHooks& averager, DDrInstr& instrument) {
                                     if (done == nullptr) {
                                         return DDrStatus(VI_ERROR_PARAMETER2);
                                     }
                                     if (!averager.hasAveragerSetup(instrument)) {
                                         return DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
                                     }
                                     bool running = false;
                                     const DDrStatus status =
                                         averager.processingRunning(instrument, &running);
                                     *done = running ? 0 : 1;
                                     return status;
                                 });
}

ViStatus MorvnD1_stopProcessing(ViSession handle)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_stopProcessing(0x%x)\n", handle);
    return MvDrvFrame::RunFamily(handle, MvDrvFrame::TestSuspension, &MvDrvFamilyHooks::Averager,
                                 [](const MvDrvAveragerHooks& averager, DDrInstr& instrument) {
                                     if (!averager.hasAveragerSetup(instrument)) {
                                         return DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
                                     }
                                     return averager.processingStop(instrument);
                                 });
}

// An averager waits for its processing, any other digitizer for the
// processing-end interrupt of its board.
ViStatus MorvnD1_waitForEndOfProcessing(ViSession handle, ViInt32 timeoutMs)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_waitForEndOfProcessing(0x%x, %d)\n", handle, timeoutMs);
    return MvDrvDigitizing::Run(handle, [&](TRcInstr& digitizer, DDrInstr& instrument) {
        if (const MvDrvAveragerHooks* const averager = MvDrvFamilyHooks::Averager(instrument)) {
            return averager->waitForProcessingEnd(instrument, timeoutMs);
        }
        return digitizer.WaitForProcInterrupt(timeoutMs);
    });
}

// The counter functions run on a suspended instrument too.
ViStatus MorvnD1_configFCounter(ViSession handle, ViInt32 signalChannel, ViInt32 measureType,
                                ViReal64 targetValue, ViReal64 apertureTime, ViReal64 reserved, ViInt32 flags)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_configFCounter(0x%x, %d, %d, %f, %f, %f, %d)\n", handle,
              signalChannel, measureType, targetValue, apertureTime, reserved, flags);
    return MvDrvFrame::RunFamily(
        handle, MvDrvFrame::NoSuspensionTest, &MvDrvFamilyHooks::Counter,
        [&](const MvDrvCounterHooks& counter, DDrInstr& instrument) {
            const double reals[] = {targetValue, apertureTime, reserved};
            for (int32_t index = 0; index < 3; ++index) {
                if (UTlFunc::IsNan(reals[index])) {
                    return DDrStatus(MvDrvFrame::ParameterError(4 + index));
                }
            }
            if (!counter.hasCounterSetup(instrument)) {
                return DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
            }
            return MvDrvCounterSettings::Configure(
                instrument, {signalChannel, measureType, targetValue, apertureTime, reserved, flags});
        });
}

ViStatus MorvnD1_getFCounter(ViSession handle, ViInt32* signalChannel, ViInt32* measureType,
                             ViReal64* targetValue, ViReal64* apertureTime, ViReal64* reserved,
                             ViInt32* flags)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_getFCounter(0x%x, %p, %p, %p, %p, %p, %p)\n", handle,
              static_cast<void*>(signalChannel), static_cast<void*>(measureType),
              static_cast<void*>(targetValue), static_cast<void*>(apertureTime), static_cast<void*>(reserved),
              static_cast<void*>(flags));
    return MvDrvFrame::RunFamily(handle, MvDrvFrame::NoSuspensionTest, &MvDrvFamilyHooks::Counter,
                                 [&](const MvDrvCounterHooks& counter, DDrInstr& instrument) {
                                     if (!counter.hasCounterSetup(instrument)) {
                                         return DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
                                     }
                                     const void* const outputs[] = {signalChannel, measureType, targetValue,
                                                                    apertureTime,  reserved,    flags};
                                     if (const DDrStatus missing = MvDrvFrame::FirstNull(outputs, 2);
                                         missing.GetCode() != VI_SUCCESS) {
                                         return missing;
                                     }
                                     MvDrvCounterSettings::Values values;
                                     const DDrStatus status = MvDrvCounterSettings::Read(instrument, values);
                                     if (status.GetCode() == VI_SUCCESS) {
                                         *signalChannel = values.signalChannel;
                                         *measureType = values.measure;
                                         *targetValue = values.targetValue;
                                         *apertureTime = values.apertureTime;
                                         *reserved = values.reserved;
                                         *flags = values.flags;
                                     }
                                     return status;
                                 });
}

ViStatus MorvnD1_readFCounter(ViSession handle, ViReal64* result)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_readFCounter(0x%x, %p)\n", handle,
              static_cast<void*>(result));
    return MvDrvFrame::RunFamily(handle, MvDrvFrame::NoSuspensionTest, &MvDrvFamilyHooks::Counter,
                                 [&](const MvDrvCounterHooks& counter, DDrInstr& instrument) {
                                     if (!counter.hasCounterSetup(instrument)) {
                                         return DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
                                     }
                                     if (result == nullptr) {
                                         return DDrStatus(VI_ERROR_PARAMETER2);
                                     }
                                     return counter.readFCounter(instrument, result);
                                 });
}

ViStatus MorvnD1_writeLookUpTable(ViSession handle, ViInt32 adcIndex, ViReal64 value, ViInt32 target,
                                  ViInt32 nbrEntries, ViInt32* table)
{
    DDrLogApi(-1, "MorvnD1_writeLookUpTable(0x%x, %d, %f, %d, %d, %p)\n", handle, adcIndex, value, target,
              nbrEntries, static_cast<void*>(table));
    return MvDrvFrame::RunFamily(handle, MvDrvFrame::NoSuspensionTest, &MvDrvFamilyHooks::LookUpTable,
                                 [&](const MvDrvLookUpTableHooks& lookUp, DDrInstr& instrument) {
                                     if (UTlFunc::IsNan(value)) {
                                         return DDrStatus(VI_ERROR_PARAMETER3);
                                     }
                                     return lookUp.writeLookUpTable(instrument, adcIndex, value, target,
                                                                    nbrEntries, table);
                                 });
}
