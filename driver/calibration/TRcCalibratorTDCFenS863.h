#pragma once

#include <cstdint>

// The calibrator of the TDC of the FEN863 clock chip. So far it answers as
// before any calibration: from its constant set alone.
class TRcCalibratorTDCFenS863
{
public:
    // The index of a constant set; past the last set, the last one.
    using CalConstants = int32_t;

    explicit TRcCalibratorTDCFenS863(const CalConstants& constants);

    // The delay of the TDC range in use at the converter rate, seconds.
    double GetRangeDelay(double adcRate) const;

private:
    // Nanoseconds: the delay of the set's default range.
    double m_defaultRangeDelay;
};
