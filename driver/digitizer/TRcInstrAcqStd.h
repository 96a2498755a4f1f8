#pragma once

#include "TRcInstrAcq.h"

// The standard digitizer acquisition on TRcBoard modules. A start after a
// change of the setup, or the first after initialisation, reset or
// restore, loads the whole setup (stopping first when a full load is
// pending) and waits the settling time the trigger delay does not cover;
// otherwise it loads partially and starts.
class TRcInstrAcqStd : public TRcInstrAcq
{
public:
    // Boards that are not TRcBoard are left out; the instrument never
    // passes more than 20.
    TRcInstrAcqStd(UTlAttrList& list, const UTlIniFile& iniFile, TRcInstrStateMachine& stateMachine,
                   const DDrBoards& boards, DDrBoard* master, TRcBoardConfA* boardConf,
                   const DDrBoard::Visibility& visibility);

    DDrStatus AfterStart(TRcInstrSetup* setup, TRcInstrSetup* second, const StartType& start,
                         const AfterStartType& afterStart, bool measuresEnabled) override;
    DDrStatus Start(TRcInstrSetup* setup, const StartType& start, int32_t processingType,
                    int32_t processingFlags, bool measuresEnabled, AfterStartType* afterStart) override;
    DDrStatus ForceTrigger(const TRcAcqSetup& acq, int32_t type, int32_t modifier, int32_t flags) override;
    DDrStatus Running(const TRcAcqSetup& acq, bool readHardware, bool* running) override;
    DDrStatus DataReady(const TRcAcqSetup& acq, bool* ready) override;
    DDrStatus Stop(const TRcInstrSetup& setup) override;
    DDrStatus RestoreRegisters(TRcInstrSetup* setup, const TRcBoardDelay& delay) override;
    DDrStatus WaitForEnd(DDrInstrMutex* mutex, const TRcAcqSetup& acq, int32_t timeoutMs) override;
    TRcBoard* GetSlaveP(int32_t index) const override;
    TRcBoard* GetMasterP() const override;

    virtual DDrStatus LoadPartialAndStart(const TRcAcqSetup& acq);
    virtual DDrStatus LoadFullStart();

    DDrStatus LoadFull(TRcInstrSetup* setup, AfterStartType* afterStart);

private:
    TRcBoard* m_master = nullptr;
    std::array<TRcBoard*, MaxSlaves> m_slaves{};
};
