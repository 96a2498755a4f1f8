#include "TRcSimTriggerClock.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "DDrInstrMutex.h"
#include "DDrSettlingTime.h"
#include "MvStatusCodes.h"
#include "TRcBoard.h"
#include "UTlAttrDouble.h"
#include "UTlTimer.h"

namespace {

// A waiter looks this often whether another thread ended the simulated
// acquisition (microseconds).
constexpr double SimWaitSlice = 20000.0;

} // namespace

TRcSimTriggerClock::TRcSimTriggerClock(UTlAttrDouble& simTrigRate)
    : m_simTrigRate(simTrigRate), m_timer(std::make_unique<UTlTimer>())
{}

TRcSimTriggerClock::~TRcSimTriggerClock() = default;

void TRcSimTriggerClock::SetTimer(std::unique_ptr<UTlTimer> timer)
{
    m_timer = std::move(timer);
}

void TRcSimTriggerClock::Restart()
{
    // A start ends the sleep of a waiter, whether the acquisition it waits
    // for still waited (a continuous one started again, which then ends
    // before its trigger) or a poll saw its trigger and a bank freed since
    // starts this one: a waiter sleeping out the former period would
    // otherwise end the new acquisition when it woke, long before the new
    // one's own period had passed.
    m_sleepEnds.fetch_add(1);
    m_timer->Reset();
    m_timer->Start();
}

double TRcSimTriggerClock::TriggerPeriod() const
{
    // The rate is the client's to write.
    const double rate = m_simTrigRate.Get();
    return rate > 0.0 ? 1e6 / rate : std::numeric_limits<double>::infinity();
}

// The timer runs from the start on and is read as it runs: stopped and
// started again at each poll, it would count a run too short for its clock
// as 30 microseconds, so a host polling in a tight loop would see the
// trigger long before its period.
bool TRcSimTriggerClock::Elapsed()
{
    if (!m_timer->IsStarted()) {
        return true;
    }
    if (static_cast<double>(m_timer->GetRunningTime()) < TriggerPeriod()) {
        return false;
    }
    m_timer->Stop();
    return true;
}

void TRcSimTriggerClock::Stop()
{
    if (m_timer->IsStarted()) {
        m_timer->Stop();
        m_sleepEnds.fetch_add(1);
    }
}

bool TRcSimTriggerClock::TriggerNow()
{
    const bool waiting = m_timer->IsStarted();
    Stop();
    return waiting;
}

bool TRcSimTriggerClock::StopBeforeTrigger(bool running)
{
    const bool beforeTrigger = running && !Elapsed();
    Stop();
    return beforeTrigger;
}

void TRcSimTriggerClock::StopUnlessRunning(bool running)
{
    if (!running) {
        Stop();
    }
}

bool TRcSimTriggerClock::SleepUnlessEnded(DDrInstrMutex* mutex, TRcBoard& master, double microseconds)
{
    const uint32_t ends = m_sleepEnds.load();
    mutex->DuringInterruptWait([&] {
        for (double left = microseconds; left > 0.0 && m_sleepEnds.load() == ends; left -= SimWaitSlice) {
            master.SleepAWhile(
                DDrSettlingTime(static_cast<uint32_t>(std::lround(std::min(left, SimWaitSlice)))));
        }
    });
    return m_sleepEnds.load() != ends;
}

DDrStatus TRcSimTriggerClock::WaitForTrigger(DDrInstrMutex* mutex, TRcBoard& master, int32_t timeoutMs)
{
    if (!m_timer->IsStarted()) {
        return DDrStatus();
    }
    const double remaining = TriggerPeriod() - static_cast<double>(m_timer->GetRunningTime());
    if (remaining <= 0.0) {
        m_timer->Stop();
        return DDrStatus();
    }
    const double budget = static_cast<double>(timeoutMs) * 1000.0;
    const bool timeOut = remaining > budget;
    if (SleepUnlessEnded(mutex, master, timeOut ? budget : remaining)) {
        return DDrStatus();
    }
    if (timeOut) {
        return MORVANE_ERROR_ACQ_TIMEOUT;
    }
    m_timer->Stop();
    return DDrStatus();
}
