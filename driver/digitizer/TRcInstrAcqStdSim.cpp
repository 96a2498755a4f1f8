#include "TRcInstrAcqStdSim.h"

#include <cmath>
#include <limits>

#include "DDrInstrMutex.h"
#include "DDrSettlingTime.h"
#include "MvStatusCodes.h"
#include "TRcBoard.h"
#include "TRcInstrStateMachine.h"
#include "UTlAttrDouble.h"
#include "UTlTimer.h"

TRcInstrAcqStdSim::TRcInstrAcqStdSim(UTlAttrList& list, const UTlIniFile& iniFile,
                                     TRcInstrStateMachine& stateMachine, const DDrBoards& boards,
                                     DDrBoard* master, TRcBoardConfA* boardConf,
                                     const DDrBoard::Visibility& visibility, const UTlAttrDouble& simTrigRate)
    : TRcInstrAcqStd(list, iniFile, stateMachine, boards, master, boardConf, visibility),
      m_simTrigRate(simTrigRate), m_timer(std::make_unique<UTlTimer>())
{}

TRcInstrAcqStdSim::~TRcInstrAcqStdSim() = default;

void TRcInstrAcqStdSim::SetTimer(std::unique_ptr<UTlTimer> timer)
{
    m_timer = std::move(timer);
}

double TRcInstrAcqStdSim::TriggerPeriod() const
{
    // The rate is the client's to write.
    const double rate = m_simTrigRate.Get();
    return rate > 0.0 ? 1e6 / rate : std::numeric_limits<double>::infinity();
}

bool TRcInstrAcqStdSim::TimerElapsed()
{
    if (!m_timer->IsStarted()) {
        return true;
    }
    m_timer->Stop();
    if (static_cast<double>(m_timer->GetTotalTime()) < TriggerPeriod()) {
        m_timer->Start();
        return false;
    }
    return true;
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
        m_timer->Reset();
        m_timer->Start();
    }
    return status;
}

DDrStatus TRcInstrAcqStdSim::Stop(const TRcInstrSetup& setup)
{
    if (m_timer->IsStarted()) {
        m_timer->Stop();
    }
    return TRcInstrAcqStd::Stop(setup);
}

DDrStatus TRcInstrAcqStdSim::RestoreRegisters(TRcInstrSetup* setup, const TRcBoardDelay& delay)
{
    if (m_timer->IsStarted()) {
        m_timer->Stop();
    }
    return TRcInstrAcqStd::RestoreRegisters(setup, delay);
}

DDrStatus TRcInstrAcqStdSim::DataReady(const TRcAcqSetup& acq, bool* ready)
{
    if (TimerElapsed()) {
        return TRcInstrAcqStd::DataReady(acq, ready);
    }
    *ready = false;
    return DDrStatus();
}

DDrStatus TRcInstrAcqStdSim::Running(const TRcAcqSetup& acq, bool readHardware, bool* running)
{
    if (TimerElapsed()) {
        return TRcInstrAcqStd::Running(acq, readHardware, running);
    }
    *running = true;
    return DDrStatus();
}

DDrStatus TRcInstrAcqStdSim::ReadState()
{
    if (TimerElapsed()) {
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
    if (m_timer->IsStarted()) {
        m_timer->Stop();
        GetStateMachine().Done();
        return DDrStatus();
    }
    return TRcInstrAcqStd::ForceTrigger(acq, type, modifier, flags);
}

DDrStatus TRcInstrAcqStdSim::WaitForEnd(DDrInstrMutex* mutex, const TRcAcqSetup& acq, int32_t timeoutMs)
{
    if (m_timer->IsStarted()) {
        m_timer->Stop();
        const double remaining = TriggerPeriod() - static_cast<double>(m_timer->GetTotalTime());
        const double budget = static_cast<double>(timeoutMs) * 1000.0;
        if (remaining > budget) {
            m_timer->Start();
            mutex->UnlockBeforeInterrupt();
            GetMasterP()->SleepAWhile(DDrSettlingTime(static_cast<uint32_t>(budget)));
            mutex->LockAfterInterrupt();
            return MORVANE_ERROR_ACQ_TIMEOUT;
        }
        if (remaining > 0.0) {
            mutex->UnlockBeforeInterrupt();
            GetMasterP()->SleepAWhile(DDrSettlingTime(static_cast<uint32_t>(std::lround(remaining))));
            mutex->LockAfterInterrupt();
        }
    }
    if (GetStateMachine().IsRunning()) {
        return TRcInstrAcqStd::WaitForEnd(mutex, acq, timeoutMs);
    }
    return DDrStatus();
}
