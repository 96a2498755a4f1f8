#include "TRcInstrAcqBrisa.h"

#include "DDrInstrMutex.h"
#include "DDrLog.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcBoardBrisa.h"
#include "TRcBoardConfA.h"
#include "TRcInstrSetup.h"
#include "TRcInstrStateMachine.h"

TRcInstrAcqBrisa::TRcInstrAcqBrisa(UTlAttrList& list, const UTlIniFile& iniFile,
                                   TRcInstrStateMachine& stateMachine, const DDrBoards& boards,
                                   DDrBoard* master, TRcBoardConfA* boardConf, const DDrBoard::Visibility&)
    : TRcInstrAcq(list, iniFile, stateMachine, boards, boardConf),
      m_master(dynamic_cast<TRcBoardBrisa*>(master))
{
    size_t slave = 0;
    for (DDrBoard* board : boards) {
        if (board != master && slave < m_slaves.size()) {
            m_slaves[slave++] = dynamic_cast<TRcBoardBrisa*>(board);
        }
    }
}

TRcInstrAcqBrisa::~TRcInstrAcqBrisa() = default;

TRcBoard* TRcInstrAcqBrisa::GetMasterP() const
{
    return m_master;
}

TRcBoard* TRcInstrAcqBrisa::GetSlaveP(int32_t index) const
{
    return index >= 0 && index < GetNbrSlaves() && index < MaxSlaves ? m_slaves[index] : nullptr;
}

DDrStatus TRcInstrAcqBrisa::LoadPartialAndStart(const TRcAcqSetup& acq)
{
    return LoadPartialAndStartBoards(acq);
}

DDrStatus TRcInstrAcqBrisa::LoadFullStart()
{
    return LoadFullStartBoards();
}

DDrStatus TRcInstrAcqBrisa::LoadFull(TRcInstrSetup* setup, AfterStartType* afterStart)
{
    return LoadFullAndSleep(setup, nullptr, afterStart);
}

DDrStatus TRcInstrAcqBrisa::LoadFreeBank(const TRcInstrSetup& setup)
{
    DDrTRcInstr(m_master->GetDevice(), "LoadFreeBank()\n");
    DDrStatus status;
    for (int32_t i = 0; i < GetNbrSlaves(); ++i) {
        status.KeepWorse(m_slaves[i]->LoadFreeBank(setup));
    }
    status.KeepWorse(m_master->LoadFreeBank(setup));
    GetStateMachine().SetDataReady(false);
    return status;
}

DDrStatus TRcInstrAcqBrisa::Start(TRcInstrSetup* setup, const StartType& start, int32_t, int32_t,
                                  bool measuresEnabled, AfterStartType* afterStart)
{
    TRcInstrStateMachine& stateMachine = GetStateMachine();
    stateMachine.SetMeasuresEnabled(measuresEnabled);
    const TRcAcqSetup& acq = setup->GetAcqSetup();
    const bool calibration = start == StartCalibrationWaited || start == StartCalibrationLeftRunning;
    const bool fullCandidate = calibration || start == StartLoadOnly || setup->IsDirty();
    AfterStartType after = AfterStartNothing;
    DDrStatus status;
    bool fullLoad = false;
    if (fullCandidate && start != StartFreeBank) {
        if (stateMachine.IsFullLoadPending() || start == StartContinuous) {
            status.KeepWorse(Stop(*setup));
        }
        fullLoad = true;
    } else if (stateMachine.IsFullLoadPending()) {
        status.KeepWorse(Stop(*setup));
        fullLoad = true;
    } else if (start == StartFreeBank || (start == StartContinuous && stateMachine.IsRunning())) {
        status.KeepWorse(LoadFreeBank(*setup));
    } else {
        status.KeepWorse(LoadPartialAndStart(acq));
        if (start == StartContinuous) {
            status.KeepWorse(LoadFreeBank(*setup));
        }
    }
    if (fullLoad) {
        if (calibration) {
            GetBoardConf()->SetMeasuredDeltaDelay(0.0);
        } else if (start != StartLoadOnly) {
            status.KeepWorse(m_master->CalibrateMini());
        }
        status.KeepWorse(LoadFull(setup, &after));
        if (start != StartLoadOnly && (after != TRcBoard::AfterLoadCaptureAdjusted || calibration)) {
            status.KeepWorse(LoadFullStart());
            if (start == StartContinuous || start == StartFreeBank) {
                status.KeepWorse(LoadFreeBank(*setup));
            }
        }
    }
    if (afterStart != nullptr) {
        *afterStart = after;
    }
    if (acq.GetAcqModeFlags(UTlVar::Status::Coherent) == TRcDescBoardA::FlagFreeRun) {
        status.KeepWorse(m_master->AcqForceTrigger(acq, 0, 0, 0));
    }
    if (start == StartCalibrationLeftRunning) {
        stateMachine.Done();
    }
    return status;
}

// The full load left the user's acquisition unstarted: it starts now, with
// no trigger delay measured, so the adjustment is reported as failed on
// real hardware and the configuration keeps no measured delay.
DDrStatus TRcInstrAcqBrisa::AfterStart(TRcInstrSetup* setup, TRcInstrSetup*, const StartType& start,
                                       const AfterStartType&, bool measuresEnabled)
{
    DDrStatus status;
    if (start == StartLoadOnly) {
        return status;
    }
    if (!m_master->GetIsSimulated()) {
        status = MORVANE_ERROR_TOR_T0_ADJUSTMENT;
    }
    status.KeepWorse(LoadFullStart());
    if (start == StartContinuous || start == StartFreeBank) {
        status.KeepWorse(LoadFreeBank(*setup));
    }
    GetStateMachine().SetMeasuresEnabled(measuresEnabled);
    return status;
}

DDrStatus TRcInstrAcqBrisa::Stop(const TRcInstrSetup& setup)
{
    return StopBoards(setup, true);
}

DDrStatus TRcInstrAcqBrisa::RestoreRegisters(TRcInstrSetup*, const TRcBoardDelay&)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

// A continuous acquisition answers from the state machine alone.
DDrStatus TRcInstrAcqBrisa::Running(const TRcAcqSetup& acq, bool readHardware, bool* running)
{
    const bool continuous = acq.GetIsContinuous(UTlVar::Status::Saved);
    if (!readHardware && continuous) {
        if (running != nullptr) {
            *running = GetStateMachine().IsRunning();
        }
        return DDrStatus();
    }
    return RunningOfMaster(readHardware, true, running);
}

DDrStatus TRcInstrAcqBrisa::DataReady(const TRcAcqSetup& acq, bool* ready)
{
    TRcInstrStateMachine& stateMachine = GetStateMachine();
    if (stateMachine.IsRunning() && acq.GetIsContinuous(UTlVar::Status::Saved)) {
        bool answer = stateMachine.IsDataReady();
        DDrStatus status;
        if (!answer) {
            status = m_master->AcqSARDataReady(acq, &answer);
            stateMachine.SetDataReady(answer);
        }
        if (ready != nullptr) {
            *ready = answer;
        }
        return status;
    }
    bool running = false;
    const DDrStatus status = Running(acq, false, &running);
    if (ready != nullptr) {
        *ready = !running;
    }
    return status;
}

DDrStatus TRcInstrAcqBrisa::WaitForEnd(DDrInstrMutex* mutex, const TRcAcqSetup& acq, int32_t timeoutMs)
{
    mutex->UnlockBeforeInterrupt();
    const DDrStatus status = m_master->WaitForAcquisitionEnd(acq, timeoutMs);
    mutex->LockAfterInterrupt();
    TRcInstrStateMachine& stateMachine = GetStateMachine();
    if (!stateMachine.IsRunning()) {
        return status;
    }
    if (status.GetCode() == MORVANE_ERROR_IO_READ) {
        stateMachine.SetIOError();
    } else if (status.GetCode() != MORVANE_ERROR_ACQ_TIMEOUT) {
        if (!acq.GetIsContinuous(UTlVar::Status::Saved)) {
            stateMachine.Done();
        }
        stateMachine.SetDataReady(true);
    }
    return status;
}

DDrStatus TRcInstrAcqBrisa::ForceTrigger(const TRcAcqSetup& acq, int32_t type, int32_t modifier,
                                         int32_t flags)
{
    return ForceTriggerOfMaster(acq, type, modifier, flags);
}
