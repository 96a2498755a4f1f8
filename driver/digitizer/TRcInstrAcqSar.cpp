#include "TRcInstrAcqSar.h"

#include "DDrDevice.h"
#include "DDrInstrMutex.h"
#include "DDrLog.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcBoardZkbus2.h"
#include "TRcInstrSetup.h"
#include "TRcInstrStateMachine.h"

TRcInstrAcqSar::TRcInstrAcqSar(UTlAttrList& list, const UTlIniFile& iniFile,
                               TRcInstrStateMachine& stateMachine, const DDrBoards& boards, DDrBoard* master,
                               TRcBoardConfA* boardConf, const DDrBoard::Visibility&)
    : TRcInstrAcq(list, iniFile, stateMachine, boards, boardConf),
      m_master(dynamic_cast<TRcBoardZkbus2*>(master))
{
    size_t slave = 0;
    for (DDrBoard* board : boards) {
        if (board != master && slave < m_slaves.size()) {
            m_slaves[slave++] = dynamic_cast<TRcBoardZkbus2*>(board);
        }
    }
}

TRcBoard* TRcInstrAcqSar::GetMasterP() const
{
    return m_master;
}

TRcBoard* TRcInstrAcqSar::GetSlaveP(int32_t index) const
{
    return index >= 0 && index < GetNbrSlaves() && index < MaxSlaves ? m_slaves[index] : nullptr;
}

DDrStatus TRcInstrAcqSar::AfterStart(TRcInstrSetup*, TRcInstrSetup*, const StartType&, const AfterStartType&,
                                     bool)
{
    return DDrStatus();
}

DDrStatus TRcInstrAcqSar::Start(TRcInstrSetup* setup, const StartType& start, int32_t, int32_t,
                                bool measuresEnabled, AfterStartType* afterStart)
{
    if (afterStart != nullptr) {
        *afterStart = AfterStartNothing;
    }
    TRcInstrStateMachine& stateMachine = GetStateMachine();
    stateMachine.SetMeasuresEnabled(measuresEnabled);
    const bool nextBank = (!setup->IsDirty() && stateMachine.IsRunning()) || start == StartFreeBank;
    if (nextBank && !stateMachine.IsFullLoadPending()) {
        return LoadFreeBank(setup->GetAcqSetup());
    }
    DDrStatus status;
    if (start != StartLoadOnly) {
        status.KeepWorse(Stop(*setup));
    }
    const DDrStatus loaded = LoadFull(setup);
    status.KeepWorse(loaded);
    m_keepsState = SimulatedContinuous(setup->GetAcqSetup());
    if (loaded.GetSeverity() > 1) {
        // Modules that hold part of the setup at most are not started on
        // it, and the banks they acquired before belong to the setup
        // replaced.
        stateMachine.SetDataInvalid();
    } else if (start != StartLoadOnly) {
        status.KeepWorse(LoadFullStart());
    }
    return status;
}

DDrStatus TRcInstrAcqSar::LoadFull(TRcInstrSetup* setup)
{
    return LoadFullAndSleep(setup, nullptr, nullptr);
}

DDrStatus TRcInstrAcqSar::LoadPartialAndStart(const TRcAcqSetup& acq)
{
    return LoadPartialAndStartBoards(acq);
}

DDrStatus TRcInstrAcqSar::LoadFullStart()
{
    return LoadFullStartBoards();
}

DDrStatus TRcInstrAcqSar::LoadFreeBank(const TRcAcqSetup&)
{
    DDrTRcInstr(m_master->GetDevice(), "LoadFreeBank()\n");
    DDrStatus status;
    for (int32_t index = 0; index < GetNbrSlaves() && index < MaxSlaves; ++index) {
        if (m_slaves[index] != nullptr) {
            status.KeepWorse(m_slaves[index]->LoadFreeBank());
        }
    }
    status.KeepWorse(m_master->LoadFreeBank());
    ++m_banksFreed;
    GetStateMachine().SetDataReady(false);
    return status;
}

DDrStatus TRcInstrAcqSar::Stop(const TRcInstrSetup& setup)
{
    // A simulated module's board never runs a continuous acquisition, whose
    // state the running test leaves as it is: asking the board would find
    // nothing to stop, and the acquisition would go on after the stop.
    if (GetStateMachine().IsRunning() && SimulatedContinuous(setup.GetAcqSetup())) {
        DDrStatus status = m_master->AcqStop();
        status.KeepWorse(BoardsStopped(setup));
        return status;
    }
    return StopBoards(setup, false);
}

bool TRcInstrAcqSar::SimulatedContinuous(const TRcAcqSetup& acq) const
{
    return m_master->GetIsSimulated() && acq.GetIsContinuous(UTlVar::Status::Saved);
}

DDrStatus TRcInstrAcqSar::RestoreRegisters(TRcInstrSetup* setup, const TRcBoardDelay& delay)
{
    const DDrStatus status = LoadFullAndSleep(setup, &delay, nullptr);
    GetStateMachine().RestoreRegisters();
    return status;
}

DDrStatus TRcInstrAcqSar::Running(const TRcAcqSetup& acq, bool readHardware, bool* running)
{
    // A simulated module plays no banks: its continuous acquisition keeps
    // the state it has.
    const bool followState = !SimulatedContinuous(acq);
    return RunningOfMaster(readHardware, followState, running);
}

DDrStatus TRcInstrAcqSar::DataReady(const TRcAcqSetup& acq, bool* ready)
{
    TRcInstrStateMachine& stateMachine = GetStateMachine();
    if (stateMachine.IsRunning() && acq.GetIsContinuous(UTlVar::Status::Saved)) {
        bool answer = true;
        DDrStatus status;
        if (!stateMachine.IsDataReady()) {
            status.KeepWorse(m_master->AcqSARDataReady(&answer));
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

DDrStatus TRcInstrAcqSar::WaitForEnd(DDrInstrMutex* mutex, const TRcAcqSetup& acq, int32_t timeoutMs)
{
    bool ready = false;
    DDrStatus status = DataReady(acq, &ready);
    if (ready) {
        uint32_t interrupts = 0;
        const DDrStatus interrupt = m_master->GetDevice().InterruptStatus(&interrupts);
        if (static_cast<uint32_t>(interrupt.GetCode()) > static_cast<uint32_t>(status.GetCode())) {
            status = interrupt;
        }
        return status;
    }
    const uint32_t freed = m_banksFreed;
    const uint64_t starts = GetStateMachine().GetStartNumber();
    status.KeepWorse(
        mutex->DuringInterruptWait([&] { return m_master->WaitForAcquisitionEnd(acq, timeoutMs); }));
    // Another thread may have stopped the acquisition meanwhile, or found
    // the bank the wait saw end, read it and freed it: then its state
    // stands, and the next bank is not ready till it fills.
    if (!GetStateMachine().IsRunning() || freed != m_banksFreed) {
        return status;
    }
    // Another thread stopped it and started the next one meanwhile: the end
    // the wait saw is not that one's, whose first bank is still filling.
    if (GetStateMachine().GetStartNumber() != starts) {
        return MORVANE_ERROR_INSTRUMENT_STOPPED;
    }
    if (status.GetCode() == MORVANE_ERROR_IO_READ) {
        GetStateMachine().SetIOError();
    } else if (WaitAnsweredEnd(status)) {
        // The acquisition goes on into the next bank.
        GetStateMachine().SetDataReady(true);
    }
    return status;
}

// The state of a simulated module's continuous acquisition is the state
// machine's, as its running test has it: the board, which never runs it,
// would mark it done, and the banks could no longer be waited for, handed
// back or stopped.
DDrStatus TRcInstrAcqSar::ReadState()
{
    if (m_keepsState && GetStateMachine().IsRunning()) {
        return DDrStatus();
    }
    return TRcInstrAcq::ReadState();
}

DDrStatus TRcInstrAcqSar::ForceTrigger(const TRcAcqSetup& acq, int32_t type, int32_t modifier, int32_t flags)
{
    return ForceTriggerOfMaster(acq, type, modifier, flags);
}
