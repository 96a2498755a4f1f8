// The second-generation generator functions that write waveforms and run,
// poll, wait for and stop a generation, reset and calibrate.
#include "AWgInstr.h"
#include "AWgTimebaseSetupStd.h"
#include "DDrManager.h"
#include "DDrLog.h"
#include "MvDrvFrame.h"
#include "MvDrvG2.h"
#include "MvDrvLayer.h"
#include "MvReadTypes.h"

namespace {

using Generator = LockedInstrumentPtrT<AWgInstr>;

constexpr int32_t G2ReadTypeChar = 0;

} // namespace

ViStatus MorvnG2_genDone(ViSession handle, ViBoolean* done)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnG2_genDone(0x%x, %p)\n", handle, static_cast<void*>(done));
    return MvDrvFrame::Run<AWgInstr>(handle, [&](const Generator& instrument) {
        if (done == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        bool running = false;
        instrument->GenerationRunning(&running);
        *done = running ? 0 : 1;
        return DDrStatus();
    });
}

// More samples than the segment holds would run into the next segment or
// past the memory.
ViStatus MorvnG2_writeCharWform(ViSession handle, ViInt32 channel, ViInt32 segment, ViInt32 nbrSamples,
                                const ViChar* waveform)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnG2_writeCharWform(0x%x, %d, %d, %d, %p)\n", handle, channel,
              segment, nbrSamples, static_cast<const void*>(waveform));
    return MvDrvFrame::Run<AWgInstr>(handle, [&](const Generator& instrument) {
        if (channel < 1 || channel > instrument->MvDrv_getNumberOfChannels()) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        if (segment < 0 || segment >= instrument->GetSetupOfTimebase()->GetNomSegments()) {
            return DDrStatus(VI_ERROR_PARAMETER3);
        }
        if (nbrSamples < 0 || nbrSamples > instrument->GetSegmentCapacity()) {
            return DDrStatus(VI_ERROR_PARAMETER4);
        }
        if (waveform == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER5);
        }
        DDrStatus status = instrument->WriteWform(channel, segment, nbrSamples, G2ReadTypeChar, waveform);
        if (status.GetCode() != VI_SUCCESS && status.GetCode() != MORVANE_WARN_SETUP_ADAPTED) {
            return status;
        }
        MvDrv_UpdateKeepingErrors(*instrument.Get(), status);
        return status;
    });
}

ViStatus MorvnG2_startGeneration(ViSession handle)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnG2_startGeneration(0x%x)\n", handle);
    return MvDrvFrame::Run<AWgInstr>(
        handle, [&](const Generator& instrument) { return instrument->GenerationStart(); });
}

ViStatus MorvnG2_stopGeneration(ViSession handle)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnG2_stopGeneration(0x%x)\n", handle);
    return MvDrvFrame::Run<AWgInstr>(
        handle, [&](const Generator& instrument) { return instrument->GenerationStop(); });
}

ViStatus MorvnG2_waitForEndOfGeneration(ViSession handle, ViInt32 timeoutMs)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnG2_waitForEndOfGeneration(0x%x, %d)\n", handle, timeoutMs);
    return MvDrvFrame::Run<AWgInstr>(
        handle, [&](const Generator& instrument) { return instrument->WaitForGenerationEnd(timeoutMs); });
}

ViStatus MorvnG2_calibrate(ViSession handle)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnG2_calibrate(0x%x)\n", handle);
    return MvDrvFrame::Run<AWgInstr>(
        handle, [&](const Generator& instrument) { return instrument->MvDrv_calibrate(0, 0, 0); });
}

ViStatus MorvnG2_reset(ViSession handle)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnG2_reset(0x%x)\n", handle);
    return MvDrvFrame::Run<AWgInstr>(handle,
                                     [&](const Generator& instrument) { return instrument->Reset(); });
}

ViStatus MorvnG2_restoreAfterPowerOff(ViSession handle, ViBoolean powerOn)
{
    DDrLogApi(MvDrvFrame::Device(handle), "(OBSOLETE) MorvnG2_restoreAfterPowerOff(0x%x, %d)\n", handle,
              powerOn);
    // The module switched on again is initialised again, and what it
    // acquired before is gone, as through the generic function: powering
    // the board alone left it uninitialised and its last acquisition
    // readable.
    return MvDrvFrame::Run<AWgInstr>(handle, [&](const Generator& instrument) {
        return DDrMgr()->PowerDevice(instrument.Get(), powerOn == 1);
    });
}
