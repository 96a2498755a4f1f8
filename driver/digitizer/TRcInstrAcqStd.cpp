#include "TRcInstrAcqStd.h"

#include "DDrInstrMutex.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcBoard.h"
#include "TRcInstrSetup.h"
#include "TRcInstrStateMachine.h"

TRcInstrAcqStd::TRcInstrAcqStd(UTlAttrList& list, const UTlIniFile& iniFile,
                               TRcInstrStateMachine& stateMachine, const DDrBoards& boards, DDrBoard* master,
                               TRcBoardConfA* boardConf, const DDrBoard::Visibility&)
    : TRcInstrAcq(list, iniFile, stateMachine, boards, boardConf), m_master(dynamic_cast<TRcBoard*>(master))
{
    size_t slave = 0;
    for (DDrBoard* board : boards) {
        if (board != master && slave < m_slaves.size()) {
            m_slaves[slave++] = dynamic_cast<TRcBoard*>(board);
        }
    }
}

TRcBoard* TRcInstrAcqStd::GetMasterP() const
{
    return m_master;
}

TRcBoard* TRcInstrAcqStd::GetSlaveP(int32_t index) const
{
    return index >= 0 && index < GetNbrSlaves() && index < MaxSlaves ? m_slaves[index] : nullptr;
}

DDrStatus TRcInstrAcqStd::AfterStart(TRcInstrSetup*, TRcInstrSetup*, const StartType&, const AfterStartType&,
                                     bool)
{
    return DDrStatus();
}

DDrStatus TRcInstrAcqStd::Start(TRcInstrSetup* setup, const StartType& start, int32_t, int32_t,
                                bool measuresEnabled, AfterStartType* afterStart)
{
    TRcInstrStateMachine& stateMachine = GetStateMachine();
    stateMachine.SetMeasuresEnabled(measuresEnabled);
    const TRcAcqSetup& acq = setup->GetAcqSetup();
    const bool fullLoad = start == StartCalibrationWaited || start == StartCalibrationLeftRunning ||
                          start == StartLoadOnly || setup->IsDirty();
    DDrStatus status;
    if (!fullLoad && !stateMachine.IsFullLoadPending()) {
        status.KeepWorse(LoadPartialAndStart(acq));
        if (afterStart != nullptr) {
            *afterStart = AfterStartNothing;
        }
    } else {
        if (stateMachine.IsFullLoadPending()) {
            status.KeepWorse(Stop(*setup));
        }
        const DDrStatus loaded = LoadFullAndSleep(setup, nullptr, afterStart);
        status.KeepWorse(loaded);
        if (loaded.GetSeverity() > 1) {
            // The modules hold part of the setup at most: started, they would
            // acquire under settings nobody asked for, and what their memory
            // held belongs to the setup replaced.
            stateMachine.SetDataInvalid();
        } else if (start != StartLoadOnly) {
            status.KeepWorse(LoadFullStart());
        }
    }
    if (acq.GetAcqModeFlags(UTlVar::Status::Coherent) == TRcDescBoardA::FlagFreeRun) {
        status.KeepWorse(m_master->AcqForceTrigger(acq, 0, 0, 0));
    }
    if (start == StartCalibrationLeftRunning) {
        stateMachine.Done();
    }
    return status;
}

DDrStatus TRcInstrAcqStd::LoadFull(TRcInstrSetup* setup, AfterStartType* afterStart)
{
    return LoadFullAndSleep(setup, nullptr, afterStart);
}

DDrStatus TRcInstrAcqStd::LoadPartialAndStart(const TRcAcqSetup& acq)
{
    return LoadPartialAndStartBoards(acq);
}

DDrStatus TRcInstrAcqStd::LoadFullStart()
{
    return LoadFullStartBoards();
}

DDrStatus TRcInstrAcqStd::Stop(const TRcInstrSetup& setup)
{
    return StopBoards(setup, true);
}

DDrStatus TRcInstrAcqStd::RestoreRegisters(TRcInstrSetup* setup, const TRcBoardDelay& delay)
{
    const DDrStatus status = LoadFullAndSleep(setup, &delay, nullptr);
    GetStateMachine().RestoreRegisters();
    return status;
}

DDrStatus TRcInstrAcqStd::Running(const TRcAcqSetup&, bool readHardware, bool* running)
{
    return RunningOfMaster(readHardware, true, running);
}

DDrStatus TRcInstrAcqStd::DataReady(const TRcAcqSetup& acq, bool* ready)
{
    bool running = false;
    const DDrStatus status = Running(acq, false, &running);
    if (ready != nullptr) {
        *ready = !running;
    }
    return status;
}

DDrStatus TRcInstrAcqStd::WaitForEnd(DDrInstrMutex* mutex, const TRcAcqSetup& acq, int32_t timeoutMs)
{
    TRcInstrStateMachine& stateMachine = GetStateMachine();
    const uint64_t starts = stateMachine.GetStartNumber();
    const DDrStatus status =
        mutex->DuringInterruptWait([&] { return m_master->WaitForAcquisitionEnd(acq, timeoutMs); });
    // Another thread may have stopped the acquisition meanwhile: then its
    // state stands.
    if (!stateMachine.IsRunning()) {
        return status;
    }
    // Another thread stopped it and started the next one meanwhile: the end
    // the wait saw is not that one's, which runs on.
    if (stateMachine.GetStartNumber() != starts) {
        return MORVANE_ERROR_INSTRUMENT_STOPPED;
    }
    if (status.GetCode() == MORVANE_ERROR_IO_READ) {
        stateMachine.SetIOError();
    } else if (WaitAnsweredEnd(status)) {
        stateMachine.Done();
        stateMachine.SetDataReady(true);
    }
    return status;
}

DDrStatus TRcInstrAcqStd::ForceTrigger(const TRcAcqSetup& acq, int32_t type, int32_t modifier, int32_t flags)
{
    return ForceTriggerOfMaster(acq, type, modifier, flags);
}
