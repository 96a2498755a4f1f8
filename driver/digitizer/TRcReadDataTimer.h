#pragma once

#include "DDrStatus.h"
#include "UTlAttrDouble.h"
#include "UTlAttrLong.h"
#include "UTlAttrStringFunction.h"
#include "UTlTimer.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class UTlAttrList;

// The timing of an instrument's readouts, on request: while
// "readDataTimingEnabled" is not 0, each phase of a read (checking the data,
// the descriptors, the request, preparing the transfer, the transfer, what
// follows it) runs its own timer, a read as a whole and the time between
// reads run two more, and the bytes of the last transfer are kept. Disabled,
// nothing is timed and every read's end resets the timers. The phase timers
// exist from AddAttributes to RemoveAttributes.
class TRcReadDataTimer
{
public:
    enum Phase : int32_t
    {
        PhaseNone = 0,
        PhaseBetween = 1,
        PhaseOverall = 2,
        PhaseReadStatus = 3,
        PhaseReadDescriptor = 4,
        PhaseChecks = 5,
        PhaseReadingPreparation = 6,
        PhaseRead = 7,
        PhaseAfterReading = 8,
    };
    static constexpr int32_t NbrTimers = 8;

    TRcReadDataTimer();
    TRcReadDataTimer(const TRcReadDataTimer&) = delete;
    TRcReadDataTimer& operator=(const TRcReadDataTimer&) = delete;
    virtual ~TRcReadDataTimer();

    void StartOverall();
    void StartReadStatus();
    void StopReadStatus_StartReadDescriptors();
    void StopReadDescriptors_StartChecks();
    void StopChecks_StartPrepareRead();
    void StopPrepareRead_StartRead(double bytes);
    void StopRead_StartAfterReading();
    void StopAfterReading();
    // Closes the phase under way; the argument passes through.
    int32_t ExitReadData(int32_t code);
    const DDrStatus& ExitReadData(const DDrStatus& status);
    void StopOverall();
    void Reset();

    void AddAttributes(UTlAttrList& list);
    void RemoveAttributes(UTlAttrList& list);
    // "ReadDataTimings, Overall: " and the totals of the phases.
    const char* GetString() const;

    bool IsEnabled() const { return m_enabled.Get() != 0; }
    Phase GetPhase() const { return m_phase; }
    double GetNbrBytes() const { return m_nbrBytes.Get(); }
    // Null outside AddAttributes and RemoveAttributes.
    const UTlTimer* GetTimer(Phase phase) const;

private:
    UTlTimer* Timer(Phase phase) const;
    void NextPhase(Phase phase);
    void ClosePhase();

    UTlAttrLong m_enabled;
    UTlAttrDouble m_nbrBytes;
    UTlAttrStringFunction<TRcReadDataTimer> m_timerString;
    Phase m_phase = PhaseNone;
    // Whether a timer was started since the last reset.
    bool m_timed = false;
    std::array<std::unique_ptr<UTlTimer>, NbrTimers> m_timers;
    mutable std::string m_summary;
};
