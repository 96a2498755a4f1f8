#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "TRcInstrAcqStd.h"

class UTlAttrDouble;
class UTlTimer;

// The standard acquisition of a simulated instrument: a timer plays the
// trigger rate, so an acquisition ends 1 / "simTrigRate" seconds after its
// start. A rate of 0 or below never triggers.
class TRcInstrAcqStdSim : public TRcInstrAcqStd
{
public:
    TRcInstrAcqStdSim(UTlAttrList& list, const UTlIniFile& iniFile, TRcInstrStateMachine& stateMachine,
                      const DDrBoards& boards, DDrBoard* master, TRcBoardConfA* boardConf,
                      const DDrBoard::Visibility& visibility, const UTlAttrDouble& simTrigRate);
    ~TRcInstrAcqStdSim() override;

    DDrStatus AfterStart(TRcInstrSetup* setup, TRcInstrSetup* second, const StartType& start,
                         const AfterStartType& afterStart, bool measuresEnabled) override;
    DDrStatus Start(TRcInstrSetup* setup, const StartType& start, int32_t processingType,
                    int32_t processingFlags, bool measuresEnabled, AfterStartType* afterStart) override;
    DDrStatus ForceTrigger(const TRcAcqSetup& acq, int32_t type, int32_t modifier, int32_t flags) override;
    DDrStatus Running(const TRcAcqSetup& acq, bool readHardware, bool* running) override;
    DDrStatus DataReady(const TRcAcqSetup& acq, bool* ready) override;
    DDrStatus Stop(const TRcInstrSetup& setup) override;
    DDrStatus RestoreRegisters(TRcInstrSetup* setup, const TRcBoardDelay& delay) override;
    DDrStatus ReadState() override;
    DDrStatus WaitForEnd(DDrInstrMutex* mutex, const TRcAcqSetup& acq, int32_t timeoutMs) override;

    // The clock of the simulated triggers; tests put one of their own.
    void SetTimer(std::unique_ptr<UTlTimer> timer);

private:
    // Microseconds between two simulated triggers.
    double TriggerPeriod() const;
    bool TimerElapsed();
    // Ends the simulated acquisition before its trigger, for a waiter too.
    void StopTimer();
    // Sleeps that long with the API lock given up, unless another thread
    // ends the simulated acquisition meanwhile; tells whether one did.
    bool SleepUnlessEnded(DDrInstrMutex* mutex, double microseconds);

    const UTlAttrDouble& m_simTrigRate;
    std::unique_ptr<UTlTimer> m_timer;
    // Counts the simulated acquisitions ended before their trigger; read by
    // a waiter that has given up the API lock.
    std::atomic<uint32_t> m_endsBeforeTrigger{0};
};
