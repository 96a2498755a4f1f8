#pragma once

#include "TRcInstrAcq.h"

#include <array>
#include <cstdint>

class TRcBoardGLT9066;

// The acquisition engine of the "FpgaInternal" mode of the GLT9066
// instruments (memory inside the processing FPGA), and what the other GLT
// engines share with it: the boards' loads and starts, slaves first, the
// polls of the running state, the stop that polls until the boards stop
// (resetting them when they never do) and the wait for the end that polls
// every 100 ms with the instrument's lock released. A derived engine gives
// its mode's board operations.
class TRcInstrAcqGLT : public TRcInstrAcq
{
public:
    // Polls of the wait for the end.
    static constexpr uint32_t WaitPollMicroseconds = 100000;
    static constexpr int32_t WaitPollMilliseconds = 100;

    // Boards that are not GLT9066 boards leave a null entry.
    TRcInstrAcqGLT(UTlAttrList& list, const UTlIniFile& iniFile, TRcInstrStateMachine& stateMachine,
                   const DDrBoards& boards, DDrBoard* master, TRcBoardConfA* boardConf,
                   const DDrBoard::Visibility& visibility);
    ~TRcInstrAcqGLT() override;

    DDrStatus AfterStart(TRcInstrSetup* setup, TRcInstrSetup* second, const StartType& start,
                         const AfterStartType& afterStart, bool measuresEnabled) override;
    DDrStatus Start(TRcInstrSetup* setup, const StartType& start, int32_t processingType,
                    int32_t processingFlags, bool measuresEnabled, AfterStartType* afterStart) override;
    DDrStatus ForceTrigger(const TRcAcqSetup& acq, int32_t type, int32_t modifier, int32_t flags) override;
    DDrStatus Running(const TRcAcqSetup& acq, bool force, bool* running) override;
    DDrStatus DataReady(const TRcAcqSetup& acq, bool* ready) override;
    DDrStatus Stop(const TRcInstrSetup& setup) override;
    DDrStatus RestoreRegisters(TRcInstrSetup* setup, const TRcBoardDelay& delay) override;
    DDrStatus WaitForEnd(DDrInstrMutex* mutex, const TRcAcqSetup& acq, int32_t timeoutMs) override;
    TRcBoard* GetSlaveP(int32_t index) const override;
    TRcBoard* GetMasterP() const override;

    virtual DDrStatus LoadPartialAndStart(const TRcAcqSetup& acq);
    virtual DDrStatus LoadFullStart();

    DDrStatus LoadFull(TRcInstrSetup* setup);
    // Every board's full load of the mode, slaves first; then the settling
    // time the trigger delay does not cover is slept.
    DDrStatus LoadFullAndSleep(TRcInstrSetup* setup, const TRcBoardDelay* delay);

    TRcBoardGLT9066* GetGltMaster() const { return m_master; }
    TRcBoardGLT9066* GetGltSlave(int32_t index) const;

protected:
    // The mode's board operations.
    virtual DDrStatus BoardLoadFull(TRcBoardGLT9066& board, TRcInstrSetup* setup, DDrSettlingTime* settling,
                                    const TRcBoardDelay* delay);
    // Sets recordsLost when the board's memory no longer holds the records
    // of the acquisition before, whatever the status.
    virtual DDrStatus BoardLoadPartialAndStart(TRcBoardGLT9066& board, const TRcAcqSetup& acq,
                                               bool* recordsLost);
    virtual DDrStatus BoardForceTrigger(const TRcAcqSetup& acq, int32_t type, int32_t modifier,
                                        int32_t flags);
    // Whether the master's acquisition runs, asked of the hardware.
    virtual DDrStatus AskRunning(bool* running);
    // The stop commands of the mode.
    virtual DDrStatus StopCommands();
    // The question that decides whether a stop is needed and when it is done.
    virtual DDrStatus StopRunning(const TRcAcqSetup& acq, bool* running);
    // What follows once the boards have stopped.
    virtual DDrStatus Stopped(const TRcInstrSetup& setup);

    // What follows every start of the boards the master took; the FIFO
    // engines force a trigger.
    virtual DDrStatus AfterBoardsStarted(const TRcAcqSetup& acq);

    // The full path of a start: a stop first when asked, the full load and,
    // unless the start only loads, the start.
    DDrStatus StartFull(TRcInstrSetup* setup, const StartType& start, bool stopFirst);
    // Start type 4 leaves the acquisition running and marks it done.
    void MarkDoneWhenLeftRunning(const StartType& start);

private:
    TRcBoardGLT9066* m_master = nullptr;
    std::array<TRcBoardGLT9066*, MaxSlaves> m_slaves{};
    bool m_reportStop = true;
};
