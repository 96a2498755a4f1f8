#pragma once

// The board-level delay that the instrument hands to the acquisition-memory
// controllers: the trigger delay of the board and the time of one bin of its
// time-to-digital converter, both in seconds. A default record is invalid
// and holds zeros.
class TRcBoardDelay
{
public:
    TRcBoardDelay() = default;
    TRcBoardDelay(double delay, double tdcTimePerBin)
        : m_valid(true), m_delay(delay), m_tdcTimePerBin(tdcTimePerBin)
    {}

    bool IsValid() const { return m_valid; }
    double GetDelay() const { return m_delay; }
    double GetTDCTimePerBin() const { return m_tdcTimePerBin; }

private:
    bool m_valid = false;
    double m_delay = 0.0;
    double m_tdcTimePerBin = 0.0;
};
