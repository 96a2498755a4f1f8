#pragma once

#include <array>
#include <cstdint>
#include <memory>

class UTlAttrList;
class UTlLogFile;
class UTlTimer;

// The timing statistics of a board's calibrations: one timer per kind of
// calibrator, handed to each calibrator a map creates, so that the time each
// kind took over a run reaches the calibration log.
class TRcCalTimers
{
public:
    enum Timer : int32_t
    {
        TimerDelay = 0,
        TimerGain = 1,
        TimerIBias = 2,
        TimerOffset = 3,
        TimerOffsetRelAndGain = 4,
        TimerOffsetRelative = 5,
        TimerSampEffDtCycle = 6,
        TimerSampEffFir = 7,
        TimerTDC = 8,
        TimerTDCFenS863 = 9,
        TimerTDCBrisa = 10,
        TimerTDCResynch = 11,
        TimerTrigger = 12,
    };
    static constexpr int32_t NbrTimers = 13;
    static const char* const s_timerNames[NbrTimers];

    // The timers publish no attributes in the board's list.
    explicit TRcCalTimers(UTlAttrList& attrList);
    TRcCalTimers(const TRcCalTimers&) = delete;
    TRcCalTimers& operator=(const TRcCalTimers&) = delete;
    ~TRcCalTimers();

    // Null for a kind out of the table.
    UTlTimer* Get(const Timer& timer) const;
    void Reset();
    // One summary line per timer that ran, in table order.
    void Output(UTlLogFile& logFile) const;

private:
    std::array<std::unique_ptr<UTlTimer>, NbrTimers> m_timers;
};
