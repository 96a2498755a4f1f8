#pragma once

#include <cstdint>
#include <memory>

#include "TRcInstrAcqStd.h"
#include "TRcSimTriggerClock.h"

class UTlAttrDouble;
class UTlTimer;

// The standard acquisition of a simulated instrument: it ends when the
// simulated trigger clock says so.
class TRcInstrAcqStdSim : public TRcInstrAcqStd
{
public:
    TRcInstrAcqStdSim(UTlAttrList& list, const UTlIniFile& iniFile, TRcInstrStateMachine& stateMachine,
                      const DDrBoards& boards, DDrBoard* master, TRcBoardConfA* boardConf,
                      const DDrBoard::Visibility& visibility, UTlAttrDouble& simTrigRate);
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
    TRcSimTriggerClock m_clock;
};
