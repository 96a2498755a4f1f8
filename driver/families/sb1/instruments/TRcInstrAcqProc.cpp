#include "TRcInstrAcqProc.h"

#include <algorithm>

#include "DDrDevice.h"
#include "DDrInstrMutex.h"
#include "HW_Control.h"
#include "MvStatusCodes.h"
#include "TRcAveragerCntrlA.h"
#include "TRcAveragerSetupHQxxx.h"
#include "TRcBoardHQxxx.h"
#include "TRcInstrSetup.h"
#include "TRcInstrStateMachine.h"
#include "TRcTimebaseCntrlA.h"

TRcInstrAcqProc::TRcInstrAcqProc(UTlAttrList& list, const UTlIniFile& iniFile,
                                 TRcInstrStateMachine& stateMachine, const DDrBoards& boards,
                                 DDrBoard* master, TRcBoardConfA* boardConf, const DDrBoard::Visibility&)
    : TRcInstrAcq(list, iniFile, stateMachine, boards, boardConf),
      m_master(dynamic_cast<TRcBoardHQxxx*>(master))
{
    size_t slave = 0;
    for (DDrBoard* board : boards) {
        if (board != master && slave < m_slaves.size()) {
            m_slaves[slave++] = dynamic_cast<TRcBoardHQxxx*>(board);
        }
    }
}

TRcBoard* TRcInstrAcqProc::GetMasterP() const
{
    return m_master;
}

TRcBoard* TRcInstrAcqProc::GetSlaveP(int32_t index) const
{
    return index >= 0 && index < GetNbrSlaves() && index < MaxSlaves ? m_slaves[index] : nullptr;
}

TRcTimebaseCntrlA* TRcInstrAcqProc::Timebase() const
{
    return m_master != nullptr ? m_master->GetTimebaseCntrl() : nullptr;
}

// Processing works on the data acquired: their control is that of the mode
// the acquisition was loaded for, as for the reads, whatever mode was
// written since.
TRcAveragerCntrlA* TRcInstrAcqProc::AvgCntrl(const TRcAcqSetup& acq) const
{
    return m_master != nullptr ? m_master->GetAvgCntrlP(acq, UTlVar::Status::Saved) : nullptr;
}

void TRcInstrAcqProc::ResetProcessTypeOf(const TRcAcqSetup& acq) const
{
    if (TRcAveragerCntrlA* const control = AvgCntrl(acq); control != nullptr) {
        control->ResetProcessType();
    }
}

DDrStatus TRcInstrAcqProc::AfterStart(TRcInstrSetup*, TRcInstrSetup*, const StartType&, const AfterStartType&,
                                      bool)
{
    return DDrStatus();
}

DDrStatus TRcInstrAcqProc::Start(TRcInstrSetup* setup, const StartType&, int32_t processingType,
                                 int32_t processingFlags, bool measuresEnabled, AfterStartType* afterStart)
{
    if (afterStart != nullptr) {
        *afterStart = AfterStartNothing;
    }
    TRcInstrStateMachine& stateMachine = GetStateMachine();
    stateMachine.SetMeasuresEnabled(measuresEnabled);
    const TRcAcqSetup& acq = setup->GetAcqSetup();
    bool running = false;
    const DDrStatus polled = Running(acq, m_master != nullptr, &running);
    // A status the module never answered reads as a running pass: left
    // alone, the start would answer success for a processing it never
    // started.
    if (polled.GetSeverity() > 1) {
        return polled;
    }
    if (running) {
        return DDrStatus();
    }
    TRcAveragerSetupHQxxx* const avg = setup->GetSetupOfAveragerHQxxx();
    TRcAveragerCntrlA* const control = AvgCntrl(acq);
    TRcTimebaseCntrlA* const timebase = Timebase();
    if (avg == nullptr || control == nullptr || timebase == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    avg->SaveSetupOnSwitch();
    if (const DDrStatus typed = control->SetProcessType(*avg, processingType, processingFlags);
        typed.GetSeverity() >= 2) {
        return typed;
    }
    if (processingFlags > 0) {
        timebase->SetAutoSwitchBit();
    } else {
        timebase->SetProcStartBit();
    }
    stateMachine.AcqStart();
    return DDrStatus(m_master->GetHW_Control()->Load("Start"));
}

DDrStatus TRcInstrAcqProc::Stop(const TRcInstrSetup& setup)
{
    bool running = false;
    Running(setup.GetAcqSetup(), m_master != nullptr, &running);
    TRcTimebaseCntrlA* const timebase = Timebase();
    if (!running || timebase == nullptr) {
        return DDrStatus();
    }
    timebase->SetProcStopBit();
    const DDrStatus status(m_master->GetHW_Control()->Load("Stop"));
    if (status.GetSeverity() <= 1) {
        GetStateMachine().AcqStop();
    }
    return status;
}

DDrStatus TRcInstrAcqProc::Running(const TRcAcqSetup& acq, bool readHardware, bool* running)
{
    TRcInstrStateMachine& stateMachine = GetStateMachine();
    bool answer = stateMachine.IsRunning();
    TRcTimebaseCntrlA* const timebase = Timebase();
    DDrStatus status;
    if ((answer || readHardware) && timebase != nullptr) {
        status.KeepWorse(timebase->ReadAcqStatus());
        status.KeepWorse(timebase->IsProcessingRunning(&answer));
        if (status.GetCode() == MORVANE_ERROR_IO_READ) {
            stateMachine.SetIOError();
        } else if (!readHardware) {
            if (answer) {
                stateMachine.Arm();
            } else {
                stateMachine.Done();
            }
            stateMachine.SetDataReady(!answer);
        }
        if (!answer) {
            ResetProcessTypeOf(acq);
        }
    }
    if (running != nullptr) {
        *running = answer;
    }
    return status;
}

DDrStatus TRcInstrAcqProc::DataReady(const TRcAcqSetup& acq, bool* ready)
{
    bool running = false;
    const DDrStatus status = Running(acq, false, &running);
    if (ready != nullptr) {
        *ready = !running;
    }
    return status;
}

DDrStatus TRcInstrAcqProc::WaitForEnd(DDrInstrMutex* mutex, const TRcAcqSetup& acq, int32_t timeoutMs)
{
    if (m_master == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const auto timeout = static_cast<uint32_t>(std::clamp(timeoutMs, 0, MaxWaitMs));
    uint32_t value = 0;
    const DDrStatus status = mutex->DuringInterruptWait(
        [&] { return m_master->GetDevice().WaitForProcessingEnd(timeout, &value); });
    if (status.GetSeverity() >= 2) {
        return status;
    }
    TRcInstrStateMachine& stateMachine = GetStateMachine();
    if (value == UINT32_MAX) {
        stateMachine.SetIOError();
        return MORVANE_ERROR_IO_READ;
    }
    if ((value & WaitTimedOutBit) != 0) {
        return MORVANE_ERROR_PROC_TIMEOUT;
    }
    stateMachine.Done();
    ResetProcessTypeOf(acq);
    return DDrStatus();
}

DDrStatus TRcInstrAcqProc::RestoreRegisters(TRcInstrSetup*, const TRcBoardDelay&)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcInstrAcqProc::ForceTrigger(const TRcAcqSetup&, int32_t, int32_t, int32_t)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}
