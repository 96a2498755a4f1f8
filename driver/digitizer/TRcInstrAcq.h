#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "DDrBoard.h"
#include "DDrStatus.h"

class DDrInstrMutex;
class DDrSettlingTime;
class TRcAcqSetup;
class TRcBoard;
class TRcBoardConfA;
class TRcBoardDelay;
class TRcInstrSetup;
class TRcInstrStateMachine;
class UTlAttrList;
class UTlIniFile;

// An acquisition engine: loads a setup into the boards (slaves first, the
// master last), starts them, polls whether they run, waits for the end with
// the instrument's API lock released, forces triggers, stops and, when a
// board does not stop, resets them. It keeps the instrument's state machine
// current; all engines of an instrument share it.
class TRcInstrAcq
{
public:
    static constexpr int32_t MaxSlaves = 20;

    // Why an engine starts.
    enum StartType : int32_t
    {
        StartNormal = 0,
        StartContinuous = 1,
        StartFreeBank = 2,
        StartCalibrationWaited = 3,
        StartCalibrationLeftRunning = 4,
        StartLoadOnly = 5,
        StartProcessing = 6,
    };
    // What the instrument does after Start: 1 nothing, otherwise the
    // master's after-load answer of a full load.
    using AfterStartType = int32_t;
    static constexpr AfterStartType AfterStartNothing = 1;

    TRcInstrAcq(UTlAttrList& list, const UTlIniFile& iniFile, TRcInstrStateMachine& stateMachine,
                const DDrBoards& boards, TRcBoardConfA* boardConf);
    TRcInstrAcq(const TRcInstrAcq&) = delete;
    TRcInstrAcq& operator=(const TRcInstrAcq&) = delete;
    virtual ~TRcInstrAcq();

    virtual DDrStatus AfterStart(TRcInstrSetup* setup, TRcInstrSetup* second, const StartType& start,
                                 const AfterStartType& afterStart, bool measuresEnabled) = 0;
    virtual DDrStatus Start(TRcInstrSetup* setup, const StartType& start, int32_t processingType,
                            int32_t processingFlags, bool measuresEnabled, AfterStartType* afterStart) = 0;
    virtual DDrStatus ForceTrigger(const TRcAcqSetup& acq, int32_t type, int32_t modifier, int32_t flags) = 0;
    virtual DDrStatus Running(const TRcAcqSetup& acq, bool readHardware, bool* running) = 0;
    virtual DDrStatus DataReady(const TRcAcqSetup& acq, bool* ready) = 0;
    virtual DDrStatus Stop(const TRcInstrSetup& setup) = 0;
    virtual int32_t GetAcqState();
    virtual DDrStatus RestoreRegisters(TRcInstrSetup* setup, const TRcBoardDelay& delay) = 0;
    // Refreshes the state from the master.
    virtual DDrStatus ReadState();
    // The time-out is already limited to 0-10000 ms.
    virtual DDrStatus WaitForEnd(DDrInstrMutex* mutex, const TRcAcqSetup& acq, int32_t timeoutMs) = 0;
    virtual TRcBoard* GetSlaveP(int32_t index) const = 0;
    virtual TRcBoard* GetMasterP() const = 0;

    // Hardware reset of every board, master first; the state machine goes
    // idle with a full load pending.
    DDrStatus Reset(const TRcInstrSetup& setup);
    DDrStatus AcqLock();
    DDrStatus AcqUnlock();
    bool AcqIsLocked();

    TRcInstrStateMachine& GetStateMachine() const { return m_stateMachine; }
    int32_t GetNbrSlaves() const { return m_nbrSlaves; }

    // Polls after a stop: 100 of 20 ms.
    static constexpr int32_t StopPolls = 100;
    static constexpr uint32_t StopPollMicroseconds = 20000;
    // What a pending full load waits at least, less the trigger delay.
    static constexpr uint32_t FullLoadSettlingMicroseconds = 100000;

protected:
    // What the standard and bank engines share. Every board loads, the
    // master last, and the settling time the trigger delay does not cover
    // is slept.
    DDrStatus LoadFullAndSleep(TRcInstrSetup* setup, const TRcBoardDelay* delay, AfterStartType* afterStart);
    // The same with an engine's own full load of each board, which may
    // raise the settling time.
    using BoardLoad = std::function<DDrStatus(TRcBoard& board, DDrSettlingTime* settling)>;
    DDrStatus LoadFullAndSleep(TRcInstrSetup* setup, const BoardLoad& load);
    // Slaves first, the master last, then the state machine starts.
    DDrStatus LoadPartialAndStartBoards(const TRcAcqSetup& acq);
    // The same with an engine's own partial start of each board, which sets
    // recordsLost when the board's memory no longer holds the records of the
    // acquisition before (its start or the preparation of its memory taken).
    using PartialStart = std::function<DDrStatus(TRcBoard& board, bool& recordsLost)>;
    DDrStatus LoadPartialAndStartBoards(const PartialStart& start);
    DDrStatus LoadFullStartBoards();
    // The same with an engine's own start of each board after its full load.
    using BoardStart = std::function<DDrStatus(TRcBoard& board)>;
    DDrStatus LoadFullStartBoards(const BoardStart& start);
    // Stops the master and polls until the boards stop; boards that never
    // stop are reset. The standard engine keeps the status of its first
    // running test and turns a reset into at least a hardware-timeout
    // warning; the bank engine does neither. The polls after the stop ask
    // the master itself when pollHardware is set, so that an engine whose
    // running test answers a continuous acquisition from the state machine
    // sees it stop.
    DDrStatus StopBoards(const TRcInstrSetup& setup, bool standard, bool pollHardware = false);
    // Called by StopBoards when the boards still run after the last poll,
    // before they are reset.
    virtual void StopTimedOut() {}
    // What follows once the boards have stopped: the state machine stops, and
    // the master of a continuous acquisition gives up its banks.
    DDrStatus BoardsStopped(const TRcInstrSetup& setup);
    // The running flag, from the master when the state machine runs or
    // the hardware is asked. A poll follows the answer into the state
    // machine (armed or done, data ready) unless followState is false; a
    // read failure marks an I/O error.
    DDrStatus RunningOfMaster(bool readHardware, bool followState, bool* running);
    // Triggers the master unless the acquisition stopped or, without start
    // on trigger, still fills its pre-trigger.
    DDrStatus ForceTriggerOfMaster(const TRcAcqSetup& acq, int32_t type, int32_t modifier, int32_t flags);
    // Whether a wait's answer tells that the acquisition ended: success, a
    // warning, or the overload the master found in the end's word. A wait
    // whose request failed (a signal, a device put off or gone) tells
    // nothing of the acquisition, which is left as it was.
    static bool WaitAnsweredEnd(const DDrStatus& status);
    // Counts the acquisition as started unless the master, which starts
    // last, refused its start.
    void MasterStarted(const DDrStatus& master);
    TRcBoardConfA* GetBoardConf() const { return m_boardConf; }
    UTlAttrList& GetAttrList() const { return m_attrList; }
    const UTlIniFile& GetIniFile() const { return m_iniFile; }

private:
    TRcInstrStateMachine& m_stateMachine;
    TRcBoardConfA* m_boardConf;
    UTlAttrList& m_attrList;
    const UTlIniFile& m_iniFile;
    int32_t m_nbrSlaves;
};
