#include "TRcInstrAcqQW1066Cont.h"

#include "TRcBoardGLT9066.h"
#include "TRcInstrSetup.h"
#include "TRcInstrStateMachine.h"

TRcInstrAcqQW1066Cont::~TRcInstrAcqQW1066Cont() = default;

DDrStatus TRcInstrAcqQW1066Cont::Start(TRcInstrSetup* setup, const StartType& start, int32_t, int32_t,
                                       bool measuresEnabled, AfterStartType* afterStart)
{
    if (afterStart != nullptr) {
        *afterStart = AfterStartNothing;
    }
    TRcInstrStateMachine& stateMachine = GetStateMachine();
    stateMachine.SetMeasuresEnabled(measuresEnabled);
    const bool full = start == StartCalibrationWaited || start == StartCalibrationLeftRunning ||
                      start == StartLoadOnly || setup->IsDirty();
    const bool restore = stateMachine.IsFullLoadPending();
    bool running = false;
    DDrStatus status = GetGltMaster()->AcqRunning(&running);
    // A question the module refused tells neither a running acquisition,
    // which its flags read as, nor a stopped one: the FIFO handed to a
    // module that does not acquire would count as an acquisition, and a
    // full load could cut one that runs.
    if (status.GetSeverity() > 1) {
        return status;
    }
    if (running && !full && !restore) {
        status.KeepWorse(LoadPartialAndStart(setup->GetAcqSetup()));
        MarkDoneWhenLeftRunning(start);
        return status;
    }
    status.KeepWorse(StartFull(setup, start, restore || running));
    return status;
}

DDrStatus TRcInstrAcqQW1066Cont::DataReady(const TRcAcqSetup& acq, bool* ready)
{
    TRcInstrStateMachine& stateMachine = GetStateMachine();
    if (!stateMachine.IsRunning()) {
        return TRcInstrAcqQW1066::DataReady(acq, ready);
    }
    if (stateMachine.IsDataReady()) {
        if (ready != nullptr) {
            *ready = true;
        }
        return DDrStatus();
    }
    bool running = false;
    const DDrStatus status = GetGltMaster()->QW1066Running(&running);
    // The data are ready when the FIFO has stopped filling: a FIFO still
    // running marked ready would answer every later poll done before its
    // data were there. A poll that failed saw no stop, neither for the
    // caller nor for the next poll, which asks the FIFO again.
    const bool polled = status.GetSeverity() < 2;
    if (polled) {
        stateMachine.SetDataReady(!running);
    }
    if (ready != nullptr) {
        *ready = polled && !running;
    }
    return status;
}

DDrStatus TRcInstrAcqQW1066Cont::AskRunning(bool* running)
{
    const DDrStatus status = GetGltMaster()->QW1066Running(running);
    // The FIFO's status words stay at zero when the module refuses their
    // read, and zeros read as a stopped FIFO: the refused read tells
    // nothing, and the FIFO may still fill.
    if (status.GetSeverity() >= 2 && running != nullptr) {
        *running = true;
    }
    return status;
}

DDrStatus TRcInstrAcqQW1066Cont::StopRunning(const TRcAcqSetup&, bool* running)
{
    return GetGltMaster()->AcqRunning(running);
}

DDrStatus TRcInstrAcqQW1066Cont::Stopped(const TRcInstrSetup&)
{
    GetStateMachine().AcqStop();
    return DDrStatus();
}
