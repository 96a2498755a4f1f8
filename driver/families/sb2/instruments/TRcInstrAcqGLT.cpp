#include "TRcInstrAcqGLT.h"

#include "DDrInstrMutex.h"
#include "DDrLog.h"
#include "DDrSettlingTime.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcBoardGLT9066.h"
#include "TRcInstrSetup.h"
#include "TRcInstrStateMachine.h"
#include "UTlFunc.h"

TRcInstrAcqGLT::TRcInstrAcqGLT(UTlAttrList& list, const UTlIniFile& iniFile,
                               TRcInstrStateMachine& stateMachine, const DDrBoards& boards, DDrBoard* master,
                               TRcBoardConfA* boardConf, const DDrBoard::Visibility&)
    : TRcInstrAcq(list, iniFile, stateMachine, boards, boardConf),
      m_master(dynamic_cast<TRcBoardGLT9066*>(master))
{
    size_t slave = 0;
    for (DDrBoard* board : boards) {
        if (board != master && slave < m_slaves.size()) {
            m_slaves[slave++] = dynamic_cast<TRcBoardGLT9066*>(board);
        }
    }
}

TRcInstrAcqGLT::~TRcInstrAcqGLT() = default;

TRcBoard* TRcInstrAcqGLT::GetMasterP() const
{
    return m_master;
}

TRcBoard* TRcInstrAcqGLT::GetSlaveP(int32_t index) const
{
    return GetGltSlave(index);
}

TRcBoardGLT9066* TRcInstrAcqGLT::GetGltSlave(int32_t index) const
{
    return index >= 0 && index < GetNbrSlaves() && index < MaxSlaves ? m_slaves[static_cast<size_t>(index)]
                                                                     : nullptr;
}

DDrStatus TRcInstrAcqGLT::AfterStart(TRcInstrSetup*, TRcInstrSetup*, const StartType&, const AfterStartType&,
                                     bool)
{
    return DDrStatus();
}

DDrStatus TRcInstrAcqGLT::BoardLoadFull(TRcBoardGLT9066& board, TRcInstrSetup* setup,
                                        DDrSettlingTime* settling, const TRcBoardDelay* delay)
{
    return board.FpgaIntLoadFull(setup, GetBoardConf(), settling, delay);
}

DDrStatus TRcInstrAcqGLT::BoardLoadPartialAndStart(TRcBoardGLT9066& board, const TRcAcqSetup& acq,
                                                   bool* recordsLost)
{
    return board.FpgaIntLoadPartialAndStart(acq, recordsLost);
}

DDrStatus TRcInstrAcqGLT::BoardForceTrigger(const TRcAcqSetup& acq, int32_t type, int32_t modifier,
                                            int32_t flags)
{
    return m_master->FpgaIntForceTrig(acq, type, modifier, flags);
}

DDrStatus TRcInstrAcqGLT::AskRunning(bool* running)
{
    return m_master->AcqRunning(running);
}

DDrStatus TRcInstrAcqGLT::StopCommands()
{
    DDrStatus status = m_master->FpgaIntStop();
    status.KeepWorse(m_master->AcqStop());
    return status;
}

DDrStatus TRcInstrAcqGLT::StopRunning(const TRcAcqSetup& acq, bool* running)
{
    return Running(acq, false, running);
}

DDrStatus TRcInstrAcqGLT::Stopped(const TRcInstrSetup& setup)
{
    return BoardsStopped(setup);
}

DDrStatus TRcInstrAcqGLT::AfterBoardsStarted(const TRcAcqSetup&)
{
    return DDrStatus();
}

DDrStatus TRcInstrAcqGLT::LoadFullAndSleep(TRcInstrSetup* setup, const TRcBoardDelay* delay)
{
    return TRcInstrAcq::LoadFullAndSleep(setup, [&](TRcBoard& board, DDrSettlingTime* settling) {
        auto* glt = dynamic_cast<TRcBoardGLT9066*>(&board);
        return glt != nullptr ? BoardLoadFull(*glt, setup, settling, delay)
                              : DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
    });
}

DDrStatus TRcInstrAcqGLT::LoadFull(TRcInstrSetup* setup)
{
    return LoadFullAndSleep(setup, nullptr);
}

DDrStatus TRcInstrAcqGLT::RestoreRegisters(TRcInstrSetup* setup, const TRcBoardDelay& delay)
{
    const DDrStatus status = LoadFullAndSleep(setup, &delay);
    GetStateMachine().RestoreRegisters();
    return status;
}

DDrStatus TRcInstrAcqGLT::LoadFullStart()
{
    // The shared order of the starts, which also leaves no records to read
    // after a start the modules refused: the load before it replaced the
    // setup they were acquired with (and flushed the FIFOs).
    return LoadFullStartBoards([](TRcBoard& board) {
        auto* glt = dynamic_cast<TRcBoardGLT9066*>(&board);
        return glt != nullptr ? glt->FpgaLoadFullStart() : DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
    });
}

DDrStatus TRcInstrAcqGLT::LoadPartialAndStart(const TRcAcqSetup& acq)
{
    // The shared order of the starts, which also leaves no records to read
    // after a start refused once a memory was flushed or beside a module
    // that started anew; what follows the starts follows only one the
    // master took.
    const uint64_t starts = GetStateMachine().GetStartNumber();
    DDrStatus status = LoadPartialAndStartBoards([&](TRcBoard& board, bool& recordsLost) {
        auto* glt = dynamic_cast<TRcBoardGLT9066*>(&board);
        return glt != nullptr ? BoardLoadPartialAndStart(*glt, acq, &recordsLost)
                              : DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
    });
    if (GetStateMachine().GetStartNumber() != starts) {
        status.KeepWorse(AfterBoardsStarted(acq));
    }
    return status;
}

void TRcInstrAcqGLT::MarkDoneWhenLeftRunning(const StartType& start)
{
    if (start == StartCalibrationLeftRunning) {
        GetStateMachine().Done();
    }
}

DDrStatus TRcInstrAcqGLT::StartFull(TRcInstrSetup* setup, const StartType& start, bool stopFirst)
{
    DDrStatus status;
    if (stopFirst) {
        status.KeepWorse(Stop(*setup));
    }
    const DDrStatus loaded = LoadFull(setup);
    status.KeepWorse(loaded);
    if (loaded.GetSeverity() > 1) {
        // The modules hold part of the setup at most: started, they would
        // acquire under settings nobody asked for, and what their memory
        // held belongs to the setup replaced.
        GetStateMachine().SetDataInvalid();
    } else if (start != StartLoadOnly) {
        // A start the master refused began nothing that a trigger would
        // follow; only its start counts one.
        const uint64_t starts = GetStateMachine().GetStartNumber();
        status.KeepWorse(LoadFullStart());
        if (GetStateMachine().GetStartNumber() != starts) {
            status.KeepWorse(AfterBoardsStarted(setup->GetAcqSetup()));
        }
    }
    MarkDoneWhenLeftRunning(start);
    return status;
}

DDrStatus TRcInstrAcqGLT::Start(TRcInstrSetup* setup, const StartType& start, int32_t, int32_t,
                                bool measuresEnabled, AfterStartType* afterStart)
{
    if (afterStart != nullptr) {
        *afterStart = AfterStartNothing;
    }
    TRcInstrStateMachine& stateMachine = GetStateMachine();
    stateMachine.SetMeasuresEnabled(measuresEnabled);
    const bool restore = stateMachine.IsFullLoadPending();
    const bool full = start == StartCalibrationWaited || start == StartCalibrationLeftRunning ||
                      start == StartLoadOnly || setup->IsDirty() || restore;
    if (!full) {
        const DDrStatus status = LoadPartialAndStart(setup->GetAcqSetup());
        MarkDoneWhenLeftRunning(start);
        return status;
    }
    return StartFull(setup, start, restore);
}

DDrStatus TRcInstrAcqGLT::ForceTrigger(const TRcAcqSetup& acq, int32_t type, int32_t modifier, int32_t flags)
{
    return BoardForceTrigger(acq, type, modifier, flags);
}

DDrStatus TRcInstrAcqGLT::Running(const TRcAcqSetup&, bool force, bool* running)
{
    TRcInstrStateMachine& stateMachine = GetStateMachine();
    bool answer = stateMachine.IsRunning();
    DDrStatus status;
    if (answer || force) {
        status = AskRunning(&answer);
        if (status.GetCode() == MORVANE_ERROR_IO_READ) {
            stateMachine.SetIOError();
        } else if (!force && status.GetSeverity() >= 2) {
            // A request that failed tells nothing of the acquisition, which
            // keeps its state and runs on.
            answer = stateMachine.IsRunning();
        } else if (!force) {
            if (answer) {
                stateMachine.Arm();
            } else {
                stateMachine.Done();
            }
            stateMachine.SetDataReady(!answer);
        }
    }
    if (running != nullptr) {
        *running = answer;
    }
    return status;
}

DDrStatus TRcInstrAcqGLT::DataReady(const TRcAcqSetup& acq, bool* ready)
{
    bool running = false;
    const DDrStatus status = Running(acq, false, &running);
    if (ready != nullptr) {
        *ready = !running;
    }
    return status;
}

DDrStatus TRcInstrAcqGLT::Stop(const TRcInstrSetup& setup)
{
    const TRcAcqSetup& acq = setup.GetAcqSetup();
    bool running = false;
    DDrStatus status = StopRunning(acq, &running);
    if (!running) {
        return status;
    }
    status.KeepWorse(StopCommands());
    status.KeepWorse(StopRunning(acq, &running));
    for (int32_t poll = 0; running && poll < StopPolls; ++poll) {
        m_master->SleepAWhile(DDrSettlingTime(StopPollMicroseconds));
        status.KeepWorse(StopRunning(acq, &running));
    }
    if (running) {
        UTlFunc::_assert_HW(
            "acqDoneAfterStopSuccedded", __FILE__, __LINE__,
            "This error indicates that the device didn't return to the 'idle' state after a 'Stop' command.\n"
            "It is usually caused by a device which doesn't respond anymore (e.g. no clocks).\n"
            "The driver will now send a 'hardware reset', which may permit to recover the situation.",
            m_reportStop);
        status.KeepWorse(Reset(setup));
        return status;
    }
    status.KeepWorse(Stopped(setup));
    return status;
}

DDrStatus TRcInstrAcqGLT::WaitForEnd(DDrInstrMutex* mutex, const TRcAcqSetup& acq, int32_t timeoutMs)
{
    // Nothing runs (never started, ended, stopped, or reset by a stop that
    // could not end it before the wait began): the state stands, and a
    // reset's acquisition is not done.
    if (!GetStateMachine().IsRunning()) {
        return DDrStatus();
    }
    bool running = false;
    DDrStatus status = Running(acq, false, &running);
    int32_t left = timeoutMs;
    while (running && left > 0) {
        const auto sleep = [&] { m_master->SleepAWhile(DDrSettlingTime(WaitPollMicroseconds)); };
        if (mutex != nullptr) {
            mutex->DuringInterruptWait(sleep);
        } else {
            sleep();
        }
        // Another thread may have stopped the acquisition between two polls,
        // or reset the instrument when the stop did not end it: then its
        // state stands, and a reset's acquisition is not done.
        if (!GetStateMachine().IsRunning()) {
            return status;
        }
        status.KeepWorse(Running(acq, false, &running));
        left -= WaitPollMilliseconds;
    }
    // An acquisition that a poll found ended came in time, the last poll's
    // too: only one still running once the time is spent timed out.
    if (running && left <= 0) {
        status.KeepWorse(MORVANE_ERROR_ACQ_TIMEOUT);
    }
    TRcInstrStateMachine& stateMachine = GetStateMachine();
    // Another thread may have stopped the acquisition between two polls:
    // then its state stands.
    if (stateMachine.IsStoppedByUser()) {
        return status;
    }
    if (status.GetCode() == MORVANE_ERROR_IO_READ) {
        stateMachine.SetIOError();
    } else if (status.GetCode() != MORVANE_ERROR_ACQ_TIMEOUT && !running) {
        stateMachine.Done();
        stateMachine.SetDataReady(true);
    }
    return status;
}
