#pragma once

#include "DDrStatus.h"

// The board-level delay that the instrument hands to the acquisition-memory
// controllers: the trigger delay of the board and the time of one bin of its
// time-to-digital converter, both in seconds. A default record is invalid
// and holds zeros.
class TRcBoardDelay
{
public:
    TRcBoardDelay() = default;
    TRcBoardDelay(double delay, double tdcTimePerBin, const DDrStatus& moduleRead = DDrStatus())
        : m_valid(true), m_delay(delay), m_tdcTimePerBin(tdcTimePerBin), m_moduleRead(moduleRead)
    {}

    bool IsValid() const { return m_valid; }
    double GetDelay() const { return m_delay; }
    double GetTDCTimePerBin() const { return m_tdcTimePerBin; }
    // The status of the module's answers the delay was computed from, where
    // the family reads the module for it.
    const DDrStatus& GetModuleRead() const { return m_moduleRead; }

private:
    bool m_valid = false;
    double m_delay = 0.0;
    double m_tdcTimePerBin = 0.0;
    DDrStatus m_moduleRead;
};
