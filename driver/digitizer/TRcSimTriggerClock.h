#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "DDrStatus.h"

class DDrInstrMutex;
class TRcBoard;
class UTlAttrDouble;
class UTlTimer;

// The trigger of a simulated acquisition: a timer plays the instrument's
// trigger rate, so an acquisition ends 1 / "simTrigRate" seconds after its
// start. A rate of 0 or below never triggers. The simulated engines of
// every family run on it.
class TRcSimTriggerClock
{
public:
    explicit TRcSimTriggerClock(UTlAttrDouble& simTrigRate);
    TRcSimTriggerClock(const TRcSimTriggerClock&) = delete;
    TRcSimTriggerClock& operator=(const TRcSimTriggerClock&) = delete;
    ~TRcSimTriggerClock();

    // Tests put a clock of their own.
    void SetTimer(std::unique_ptr<UTlTimer> timer);
    UTlAttrDouble& GetRate() const { return m_simTrigRate; }

    // A new acquisition waits for its trigger from now; one still waiting
    // ends before its trigger, and a waiter's sleep ends either way.
    void Restart();
    // True when no acquisition waits or its trigger time has come.
    bool Elapsed();
    // Ends the waiting acquisition before its trigger, for a waiter too.
    void Stop();
    // A forced trigger: ends the waiting acquisition as Stop does; false
    // when none waits.
    bool TriggerNow();
    // A stop: ends the waiting acquisition as Stop does, and tells whether
    // a running one had not triggered yet (it is then stopped, not ended,
    // whatever the board says).
    bool StopBeforeTrigger(bool running);
    // An initialisation (an open, a resume) or a reset ends the acquisition
    // in the state machine alone: the trigger the simulation waited for goes
    // with it when the state machine no longer runs, or the idle instrument
    // would read as started again until then, refuse new starts as running
    // and end with data when a force came.
    void StopUnlessRunning(bool running);
    // While an acquisition waits for its trigger, the waiter sleeps in its
    // place with the API lock given up, at most the time-out; a stop or a
    // forced trigger or a new start from another thread meanwhile ends the
    // sleep.
    // MORVANE_ERROR_ACQ_TIMEOUT when the time-out ran out first.
    DDrStatus WaitForTrigger(DDrInstrMutex* mutex, TRcBoard& master, int32_t timeoutMs);

private:
    // Microseconds between two simulated triggers.
    double TriggerPeriod() const;
    // Sleeps that long with the API lock given up, unless another thread
    // ends the simulated acquisition meanwhile; tells whether one did.
    bool SleepUnlessEnded(DDrInstrMutex* mutex, TRcBoard& master, double microseconds);

    UTlAttrDouble& m_simTrigRate;
    std::unique_ptr<UTlTimer> m_timer;
    // Counts the simulated acquisitions ended before their trigger and the
    // starts, each of which ends a waiter's sleep; read by a waiter that has
    // given up the API lock.
    std::atomic<uint32_t> m_sleepEnds{0};
};
