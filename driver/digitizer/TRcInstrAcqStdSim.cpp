#include "TRcInstrAcqStdSim.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "DDrInstrMutex.h"
#include "DDrSettlingTime.h"
#include "MvStatusCodes.h"
#include "TRcBoard.h"
#include "TRcInstrStateMachine.h"
#include "UTlAttrDouble.h"
#include "UTlTimer.h"

namespace {

// A waiter looks this often whether another thread ended the simulated
// acquisition (microseconds).
constexpr double SimWaitSlice = 20000.0;

} // namespace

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

void TRcInstrAcqStdSim::StopTimer()
{
    if (m_timer->IsStarted()) {
        m_timer->Stop();
        m_endsBeforeTrigger.fetch_add(1);
    }
}

// The simulated acquisition runs until its trigger, whatever the board
// says: a stop before then stops the board and leaves the acquisition
// stopped, not ended.
DDrStatus TRcInstrAcqStdSim::Stop(const TRcInstrSetup& setup)
{
    const bool beforeTrigger = GetStateMachine().IsRunning() && !TimerElapsed();
    StopTimer();
    if (!beforeTrigger) {
        return TRcInstrAcqStd::Stop(setup);
    }
    DDrStatus status = GetMasterP()->AcqStop();
    status.KeepWorse(BoardsStopped(setup));
    return status;
}

DDrStatus TRcInstrAcqStdSim::RestoreRegisters(TRcInstrSetup* setup, const TRcBoardDelay& delay)
{
    StopTimer();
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
        StopTimer();
        GetStateMachine().Done();
        return DDrStatus();
    }
    return TRcInstrAcqStd::ForceTrigger(acq, type, modifier, flags);
}

bool TRcInstrAcqStdSim::SleepUnlessEnded(DDrInstrMutex* mutex, double microseconds)
{
    const uint32_t ends = m_endsBeforeTrigger.load();
    mutex->UnlockBeforeInterrupt();
    for (double left = microseconds; left > 0.0 && m_endsBeforeTrigger.load() == ends; left -= SimWaitSlice) {
        GetMasterP()->SleepAWhile(
            DDrSettlingTime(static_cast<uint32_t>(std::lround(std::min(left, SimWaitSlice)))));
    }
    mutex->LockAfterInterrupt();
    return m_endsBeforeTrigger.load() != ends;
}

// While the simulated acquisition waits for its trigger, the waiter sleeps
// in its place; a stop or a forced trigger from another thread meanwhile
// ends the wait as it ends the acquisition, and the answer is then the
// stopped acquisition's, as on a board.
DDrStatus TRcInstrAcqStdSim::WaitForEnd(DDrInstrMutex* mutex, const TRcAcqSetup& acq, int32_t timeoutMs)
{
    if (m_timer->IsStarted()) {
        m_timer->Stop();
        const double remaining = TriggerPeriod() - static_cast<double>(m_timer->GetTotalTime());
        const double budget = static_cast<double>(timeoutMs) * 1000.0;
        if (remaining > 0.0) {
            m_timer->Start();
            const bool timeOut = remaining > budget;
            if (!SleepUnlessEnded(mutex, timeOut ? budget : remaining)) {
                if (timeOut) {
                    return MORVANE_ERROR_ACQ_TIMEOUT;
                }
                m_timer->Stop();
            }
        }
    }
    if (GetStateMachine().IsRunning()) {
        return TRcInstrAcqStd::WaitForEnd(mutex, acq, timeoutMs);
    }
    return DDrStatus();
}
