#pragma once

#include <memory>

#include "TRcInstrKX823.h"
#include "TRcInstrStateMachine.h"

class TRcAveragerSetupHQxxx;
class TRcInstrAcqProc;
class TRcInstrReadHQxxx;

// The instrument of the HQxxx averagers (board type -5): a KX823 digitizer
// whose boards average in their FPGAs. It keeps the averager setup by name
// and by gate arrays, reads averaged, gated and TDC data through its own
// reader in every mode but the digitizer's, and runs the on-board
// processing of data already acquired with an engine and a state machine
// of its own; the acquisition's state machine is marked done only where
// the processing flags ask it.
class TRcInstrHQxxx : public TRcInstrKX823
{
public:
    explicit TRcInstrHQxxx(const DDrInstrId& identifier);
    ~TRcInstrHQxxx() override;

    static DDrInstr* Make(const DDrInstrId& identifier, DDrDevice* masterDevice);

    DDrStatus Clean_Child() override;
    DDrStatus Create_Child(const DDrBoards& boards, DDrBoard* master, const DDrBoard::Visibility& visibility,
                           bool skipChecks) override;
    DDrStatus Init_Child(const DDrInstrOptions& options, bool flag) override;
    DDrStatus MvDrvD1_configAvgConfig(int32_t channel, const char* name, void* value,
                                      DDrAvgValueType type) override;
    DDrStatus MvDrvD1_configSetupArray(int32_t channel, int32_t type, int32_t count, void* data) override;
    DDrStatus MvDrvD1_getAvgConfig(int32_t channel, const char* name, void* value,
                                   DDrAvgValueType type) override;
    DDrStatus MvDrvD1_getSetupArray(int32_t channel, int32_t type, int32_t count, void* data,
                                    int32_t* outCount) override;
    // Mode 2 keeps accumulating onto the sums in memory.
    DDrStatus AcquisitionStart(int32_t mode, int32_t flags, int32_t parameters, int32_t reserved,
                               bool internalStart) override;
    TRcInstrAcq* GetInstrAcqPForReadout(const TRcInstrSetup* setup,
                                        const MvReadParameters* parameters) const override;
    TRcInstrRead* GetInstrReadP(const TRcInstrSetup& setup, const TRcChanDesc& channel,
                                const MvReadDataMode& readMode) const override;

    // The averager setup of the user setup; null when it has none.
    TRcAveragerSetupHQxxx* GetSetupOfAverager() const;
    DDrStatus ProcessingStart(int32_t processType, int32_t flags);
    DDrStatus ProcessingStop();
    DDrStatus ProcessingRunning(bool* running);
    // Waits with the API lock released, at most 10 s.
    DDrStatus WaitForProcessingEnd(int32_t timeoutMs);

    const TRcInstrStateMachine& GetProcStateMachine() const { return m_procStateMachine; }
    int32_t GetLastProcFlags() const { return m_lastProcFlags; }

    // The processing entries of the C interface.
    static bool IsInstrHQxxx(const DDrInstr& instrument);
    static bool HasAveragerSetup(const DDrInstr& instrument);
    static DDrStatus StartProcessing(DDrInstr& instrument, int32_t type, int32_t flags);
    static DDrStatus IsProcessing(DDrInstr& instrument, bool* running);
    static DDrStatus StopProcessing(DDrInstr& instrument);
    static DDrStatus WaitForProcessing(DDrInstr& instrument, int32_t timeoutMs);

private:
    // Recomputes and loads the setup after a change the averager setup took,
    // or one that failed (short of a critical failure) once it had changed
    // the value.
    DDrStatus UpdateAfter(const DDrStatus& change, bool changed = false);
    // Sets the instrument-wide "ContinuousAccu"; `changed`, when given,
    // tells whether the value moved.
    DDrStatus SetContinuousAccu(int32_t value, bool* changed = nullptr);

    // Outlives the engine that keeps it.
    TRcInstrStateMachine m_procStateMachine;
    std::unique_ptr<TRcInstrAcqProc> m_procEngine;
    std::unique_ptr<TRcInstrReadHQxxx> m_avgReader;
    int32_t m_lastProcFlags = 0;
};
