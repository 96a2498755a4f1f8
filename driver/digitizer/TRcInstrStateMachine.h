#pragma once

#include "MvAcqStatus.h"
#include "UTlTimer.h"

#include <cstdint>

class UTlAttrList;

// The single record of where an instrument's acquisition stands: the state
// the queries report, whether the memory holds valid data, the lock, whether
// the next start must load the whole setup, how the last acquisition ended,
// and the acquisition timer. Each transition sets only the fields it names;
// the engines drive it, the readers and the memory controllers read it.
class TRcInstrStateMachine
{
public:
    enum DataValid : int32_t
    {
        DataInvalid = 0,
        DataAcquired = 1,
        DataRegistersRestored = 2,
    };

    TRcInstrStateMachine();
    TRcInstrStateMachine(const TRcInstrStateMachine&) = delete;
    TRcInstrStateMachine& operator=(const TRcInstrStateMachine&) = delete;

    void Init();
    void Reset();
    void RestoreRegisters();
    void AcqStart();
    void Arm();
    void Trig();
    void Done();
    void AcqStop();
    // While an acquisition runs, ready stops the acquisition timer and not
    // ready starts it again.
    void SetDataReady(bool ready);
    void Read();
    void SetDataInvalid();
    void SetIOError();
    void SetClocksUsed(bool used);
    void Lock() { m_locked = true; }
    void Unlock() { m_locked = false; }
    void GenStart() { m_generating = true; }
    void GenStop() { m_generating = false; }
    void SetMeasuresEnabled(bool enabled) { m_measuresEnabled = enabled; }

    MvAcqStatus GetState() const { return m_state; }
    DataValid GetDataValid() const { return m_dataValid; }
    bool IsLocked() const { return m_locked; }
    bool IsFullLoadPending() const { return m_fullLoadPending; }
    bool IsStoppedByUser() const { return m_stoppedByUser; }
    bool IsRunning() const { return m_running; }
    bool IsDataReady() const { return m_dataReady; }
    bool IsDataRead() const { return m_dataRead; }
    // Counts the times the read mark was cleared: the mark is the
    // instrument's, so a reader that serves its module's reads from one
    // transfer keeps the number it transferred at, and transfers again when
    // it changed, though another module's read set the mark since.
    uint64_t GetReadMarkNumber() const { return m_readMarkNumber; }
    // Counts the starts of an acquisition that load and start the boards
    // (`TRcInstrAcq::LoadPartialAndStartBoards`, `LoadFullStartBoards`; not
    // the restated start of a running one): a waiter of the engines that
    // start so tells by it whether another thread started a new acquisition
    // meanwhile, whose end its wait cannot have seen. Engines that start
    // their boards otherwise neither count nor read it.
    void CountStart() { ++m_startNumber; }
    uint64_t GetStartNumber() const { return m_startNumber; }
    bool AreClocksUsed() const { return m_clocksUsed; }
    bool IsGenerating() const { return m_generating; }
    bool AreMeasuresEnabled() const { return m_measuresEnabled; }
    const UTlTimer& GetAcqTimer() const { return m_acqTimer; }

    // The acquisition timer's attributes.
    void AddAttributes(UTlAttrList& list);
    void RemoveAttributes(UTlAttrList& list);

private:
    void ClearReadMark();

    MvAcqStatus m_state = MvAcqIdle;
    DataValid m_dataValid = DataInvalid;
    bool m_locked = false;
    bool m_fullLoadPending = true;
    bool m_stoppedByUser = true;
    bool m_running = false;
    bool m_dataReady = false;
    bool m_dataRead = false;
    uint64_t m_readMarkNumber = 0;
    uint64_t m_startNumber = 0;
    bool m_clocksUsed = false;
    bool m_generating = false;
    UTlTimer m_acqTimer{"acqTiming"};
    bool m_measuresEnabled = false;
};
