#include "TRcInstrAcqStdSim.h"

#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcBoard.h"
#include "TRcInstrSetup.h"
#include "TRcInstrStateMachine.h"
#include "UTlTimer.h"

TRcInstrAcqStdSim::TRcInstrAcqStdSim(UTlAttrList& list, const UTlIniFile& iniFile,
                                     TRcInstrStateMachine& stateMachine, const DDrBoards& boards,
                                     DDrBoard* master, TRcBoardConfA* boardConf,
                                     const DDrBoard::Visibility& visibility, UTlAttrDouble& simTrigRate)
    : TRcInstrAcqStd(list, iniFile, stateMachine, boards, master, boardConf, visibility), m_clock(simTrigRate)
{}

TRcInstrAcqStdSim::~TRcInstrAcqStdSim() = default;

void TRcInstrAcqStdSim::SetTimer(std::unique_ptr<UTlTimer> timer)
{
    m_clock.SetTimer(std::move(timer));
}

DDrStatus TRcInstrAcqStdSim::AfterStart(TRcInstrSetup*, TRcInstrSetup*, const StartType&,
                                        const AfterStartType&, bool)
{
    return DDrStatus();
}

DDrStatus TRcInstrAcqStdSim::Start(TRcInstrSetup* setup, const StartType& start, int32_t processingType,
                                   int32_t processingFlags, bool measuresEnabled, AfterStartType* afterStart)
{
    const DDrStatus status =
        TRcInstrAcqStd::Start(setup, start, processingType, processingFlags, measuresEnabled, afterStart);
    if (start != StartLoadOnly && status.GetSeverity() < 2) {
        // The standard start forced the trigger of a "FreeRun" acquisition
        // on the board: the simulated acquisition has had its trigger too,
        // as a forced trigger gives it one.
        if (setup->GetAcqSetup().GetAcqModeFlags(UTlVar::Status::Coherent) == TRcDescBoardA::FlagFreeRun) {
            m_clock.Stop();
        } else {
            m_clock.Restart();
        }
    }
    return status;
}

// The simulated acquisition runs until its trigger, whatever the board
// says: a stop before then stops the board and leaves the acquisition
// stopped, not ended.
DDrStatus TRcInstrAcqStdSim::Stop(const TRcInstrSetup& setup)
{
    if (!m_clock.StopBeforeTrigger(GetStateMachine().IsRunning())) {
        return TRcInstrAcqStd::Stop(setup);
    }
    DDrStatus status = GetMasterP()->AcqStop();
    status.KeepWorse(BoardsStopped(setup));
    return status;
}

DDrStatus TRcInstrAcqStdSim::RestoreRegisters(TRcInstrSetup* setup, const TRcBoardDelay& delay)
{
    m_clock.Stop();
    return TRcInstrAcqStd::RestoreRegisters(setup, delay);
}

DDrStatus TRcInstrAcqStdSim::DataReady(const TRcAcqSetup& acq, bool* ready)
{
    m_clock.StopUnlessRunning(GetStateMachine().IsRunning());
    if (m_clock.Elapsed()) {
        return TRcInstrAcqStd::DataReady(acq, ready);
    }
    *ready = false;
    return DDrStatus();
}

DDrStatus TRcInstrAcqStdSim::Running(const TRcAcqSetup& acq, bool readHardware, bool* running)
{
    m_clock.StopUnlessRunning(GetStateMachine().IsRunning());
    if (m_clock.Elapsed()) {
        return TRcInstrAcqStd::Running(acq, readHardware, running);
    }
    *running = true;
    return DDrStatus();
}

DDrStatus TRcInstrAcqStdSim::ReadState()
{
    m_clock.StopUnlessRunning(GetStateMachine().IsRunning());
    if (m_clock.Elapsed()) {
        if (GetStateMachine().IsRunning()) {
            GetStateMachine().Done();
        }
        return TRcInstrAcqStd::ReadState();
    }
    GetStateMachine().AcqStart();
    return DDrStatus();
}

DDrStatus TRcInstrAcqStdSim::ForceTrigger(const TRcAcqSetup& acq, int32_t type, int32_t modifier,
                                          int32_t flags)
{
    m_clock.StopUnlessRunning(GetStateMachine().IsRunning());
    if (m_clock.TriggerNow()) {
        GetStateMachine().Done();
        return DDrStatus();
    }
    return TRcInstrAcqStd::ForceTrigger(acq, type, modifier, flags);
}

// A stop or a forced trigger from another thread during the sleep ends
// the wait as it ends the acquisition, and the answer is then the stopped
// acquisition's, as on a board.
DDrStatus TRcInstrAcqStdSim::WaitForEnd(DDrInstrMutex* mutex, const TRcAcqSetup& acq, int32_t timeoutMs)
{
    m_clock.StopUnlessRunning(GetStateMachine().IsRunning());
    const uint64_t starts = GetStateMachine().GetStartNumber();
    const DDrStatus status = m_clock.WaitForTrigger(mutex, *GetMasterP(), timeoutMs);
    if (status.GetSeverity() >= 2) {
        return status;
    }
    // The sleep ended by a stop, and another thread started the next
    // acquisition before the waiter came back: that one waits for a trigger
    // of its own, and the board's wait would end it at once.
    if (GetStateMachine().GetStartNumber() != starts) {
        return MORVANE_ERROR_INSTRUMENT_STOPPED;
    }
    if (GetStateMachine().IsRunning()) {
        return TRcInstrAcqStd::WaitForEnd(mutex, acq, timeoutMs);
    }
    return DDrStatus();
}
