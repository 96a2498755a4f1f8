#pragma once

#include "TRcInstrAcq.h"

class TRcBoardZkbus2;

// Acquisition into memory banks on sync-bus-2 modules: while the boards
// keep acquiring, every start after the first hands the bank just read
// back and moves on to the next one. A start after a change of the setup,
// or with a full load pending, stops, loads the whole setup and starts
// again.
class TRcInstrAcqSar : public TRcInstrAcq
{
public:
    // Boards that are not TRcBoardZkbus2 are left out; the instrument never
    // passes more than 20.
    TRcInstrAcqSar(UTlAttrList& list, const UTlIniFile& iniFile, TRcInstrStateMachine& stateMachine,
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
    DDrStatus ReadState() override;
    DDrStatus WaitForEnd(DDrInstrMutex* mutex, const TRcAcqSetup& acq, int32_t timeoutMs) override;
    TRcBoard* GetSlaveP(int32_t index) const override;
    TRcBoard* GetMasterP() const override;

    virtual DDrStatus LoadPartialAndStart(const TRcAcqSetup& acq);
    // Every slave, then the master, hands its bank back; no data is ready
    // until the next bank fills.
    virtual DDrStatus LoadFreeBank(const TRcAcqSetup& acq);
    virtual DDrStatus LoadFullStart();

    DDrStatus LoadFull(TRcInstrSetup* setup);

private:
    // A simulated master with the acquisition continuous as loaded.
    bool SimulatedContinuous(const TRcAcqSetup& acq) const;

    TRcBoardZkbus2* m_master = nullptr;
    std::array<TRcBoardZkbus2*, MaxSlaves> m_slaves{};
    // Counts the banks handed back, so that a wait tells the end of the
    // bank it waited for from one freed while it waited.
    uint32_t m_banksFreed = 0;
    // The setup last loaded is continuous and the master simulated: the
    // state machine alone tells the state.
    bool m_keepsState = false;
};
