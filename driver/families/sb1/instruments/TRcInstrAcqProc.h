#pragma once

#include "TRcInstrAcq.h"

class TRcAveragerCntrlA;
class TRcBoardHQxxx;
class TRcTimebaseCntrlA;

// The engine of the averagers' on-board processing: it runs a processing
// pass over data already in the averager memory of the master. The slaves
// are kept but never driven; the state machine it keeps is the instrument's
// processing state machine, apart from the acquisition's.
//
// A master that is not an HQxxx board, lacks a timebase control or has no
// averager control for the acquisition mode starts nothing and answers
// MORVANE_ERROR_NOT_SUPPORTED.
class TRcInstrAcqProc : public TRcInstrAcq
{
public:
    // The processing wait never waits longer than this.
    static constexpr int32_t MaxWaitMs = 10000;
    // Bit of the device's processing-wait answer for a wait that timed out.
    static constexpr uint32_t WaitTimedOutBit = 0x8000;

    TRcInstrAcqProc(UTlAttrList& list, const UTlIniFile& iniFile, TRcInstrStateMachine& stateMachine,
                    const DDrBoards& boards, DDrBoard* master, TRcBoardConfA* boardConf,
                    const DDrBoard::Visibility& visibility);

    DDrStatus AfterStart(TRcInstrSetup* setup, TRcInstrSetup* second, const StartType& start,
                         const AfterStartType& afterStart, bool measuresEnabled) override;
    // Sets the processing type and flags on the averager control of the
    // mode and starts; a running pass is left alone.
    DDrStatus Start(TRcInstrSetup* setup, const StartType& start, int32_t processingType,
                    int32_t processingFlags, bool measuresEnabled, AfterStartType* afterStart) override;
    DDrStatus ForceTrigger(const TRcAcqSetup& acq, int32_t type, int32_t modifier, int32_t flags) override;
    DDrStatus Running(const TRcAcqSetup& acq, bool readHardware, bool* running) override;
    DDrStatus DataReady(const TRcAcqSetup& acq, bool* ready) override;
    DDrStatus Stop(const TRcInstrSetup& setup) override;
    DDrStatus RestoreRegisters(TRcInstrSetup* setup, const TRcBoardDelay& delay) override;
    // Waits for the processing-end interrupt with the API lock released.
    DDrStatus WaitForEnd(DDrInstrMutex* mutex, const TRcAcqSetup& acq, int32_t timeoutMs) override;
    TRcBoard* GetSlaveP(int32_t index) const override;
    TRcBoard* GetMasterP() const override;

    TRcBoardHQxxx* GetMasterHQxxx() const { return m_master; }

private:
    TRcTimebaseCntrlA* Timebase() const;
    TRcAveragerCntrlA* AvgCntrl(const TRcAcqSetup& acq) const;
    // A pass found ended forgets its processing type.
    void ResetProcessTypeOf(const TRcAcqSetup& acq) const;

    TRcBoardHQxxx* m_master = nullptr;
    std::array<TRcBoardHQxxx*, MaxSlaves> m_slaves{};
};
