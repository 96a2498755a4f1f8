#pragma once

#include <cstdint>
#include <memory>

#include "TRcInstrAcqBrisa.h"
#include "TRcSimTriggerClock.h"

class UTlAttrDouble;
class UTlTimer;

// The Brisa engine on simulated boards: an acquisition ends when the
// simulated trigger clock says so, and the trigger-delay measurement after
// a capture re-adjustment runs with acquisitions that end at once.
class TRcInstrAcqBrisaSim : public TRcInstrAcqBrisa
{
public:
    TRcInstrAcqBrisaSim(UTlAttrList& list, const UTlIniFile& iniFile, TRcInstrStateMachine& stateMachine,
                        UTlAttrDouble& simTrigRate, const DDrBoards& boards, DDrBoard* master,
                        TRcBoardConfA* boardConf, const DDrBoard::Visibility& visibility);
    ~TRcInstrAcqBrisaSim() override;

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

    // Tests put a clock of their own.
    void SetTimer(std::unique_ptr<UTlTimer> timer);
    bool TimerElapsed();

private:
    TRcSimTriggerClock m_clock;
    // The setup last started is continuous, as loaded.
    bool m_continuous = false;
    // Whether the last start restarted the clock: the user's start that
    // ends the delay measurement waits for its own trigger.
    bool m_lastStartRestarted = false;
};
