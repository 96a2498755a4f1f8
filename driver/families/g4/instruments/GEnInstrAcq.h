#pragma once

#include "TRcInstrAcq.h"

#include <cstdint>

class GEnBoard;

// The generation engine of a third-generation generator instrument: starts,
// stops, polls and re-arms the generator board and keeps the state
// machine's generation flag. The flag alone tells whether a simulated
// board runs, since the simulation never stops by itself. Without a
// generator board every operation answers MORVANE_ERROR_NOT_SUPPORTED and
// generation never runs.
class GEnInstrAcq : public TRcInstrAcq
{
public:
    // Re-checks after a stop before the boards are reset.
    static constexpr int32_t StopRechecks = 25;
    static constexpr uint32_t StopRecheckMicroseconds = 20000;
    static constexpr int32_t StopAssertLine = 141;
    static constexpr const char* StopAssertCondition = "stopSuccedded";
    static constexpr const char* StopAssertSource = "GEnInstrAcq";
    static constexpr const char* StopAssertMessage =
        "This error indicates that the device didn't return to the 'idle' state after a 'Stop' "
        "command.\nIt is usually caused by a device which doesn't respond anymore (e.g. no clocks).\nThe "
        "driver will now send a 'hardware reset', which may permit to recover the situation.";

    GEnInstrAcq(UTlAttrList& list, const UTlIniFile& iniFile, TRcInstrStateMachine& stateMachine,
                const DDrBoards& boards, DDrBoard* board, TRcBoardConfA* boardConf);
    ~GEnInstrAcq() override;

    DDrStatus AfterStart(TRcInstrSetup* setup, TRcInstrSetup* second, const StartType& start,
                         const AfterStartType& afterStart, bool measuresEnabled) override;
    // The start type and counts are not read: the board always starts a
    // generation (its type 0).
    DDrStatus Start(TRcInstrSetup* setup, const StartType& start, int32_t processingType,
                    int32_t processingFlags, bool measuresEnabled, AfterStartType* afterStart) override;
    DDrStatus ForceTrigger(const TRcAcqSetup& acq, int32_t type, int32_t modifier, int32_t flags) override;
    DDrStatus Running(const TRcAcqSetup& acq, bool force, bool* running) override;
    DDrStatus DataReady(const TRcAcqSetup& acq, bool* ready) override;
    // Holds the caller's API lock through up to 25 re-checks 20 ms apart.
    DDrStatus Stop(const TRcInstrSetup& setup) override;
    DDrStatus RestoreRegisters(TRcInstrSetup* setup, const TRcBoardDelay& delay) override;
    DDrStatus WaitForEnd(DDrInstrMutex* mutex, const TRcAcqSetup& acq, int32_t timeoutMs) override;
    TRcBoard* GetSlaveP(int32_t index) const override;
    TRcBoard* GetMasterP() const override;

    GEnBoard* GetBoard() const { return m_board; }

    // Takes the code when it is larger as an unsigned number: any error
    // outranks any warning, any warning outranks success.
    static void RaiseTo(DDrStatus& result, int32_t code);

private:
    bool BoardIsSimulated() const;

    GEnBoard* m_board;
};
