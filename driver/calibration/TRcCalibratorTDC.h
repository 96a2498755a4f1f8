#pragma once

#include <array>
#include <cstdint>

// The calibrator of a board's time-to-digital converter, which measures
// where the trigger falls between two sampling clocks. So far it answers as
// before any calibration: from its constant set alone.
class TRcCalibratorTDC
{
public:
    // The index of a constant set; past the last set, the last one.
    using CalConstants = int32_t;

    // The parts of a constant set the answers read.
    struct CalConstantsValue
    {
        bool resyncOn;
        int32_t defaultRange;
        // Nanoseconds.
        double defaultDelay;
        std::array<int32_t, 4> nbResynch;
    };

    explicit TRcCalibratorTDC(const CalConstants& constants);

    static const CalConstantsValue& GetCalConstantsValue(const CalConstants& constants);

    // The TDC range delay at the converter rate, seconds, sign inverted.
    double GetRangeDelay(double adcRate) const;
    // The resynchronisation stages of the memory controller at the rate.
    int32_t GetNBResynchInTor366(double adcRate) const;
    // The sparser count mask for n interleaved converters.
    int32_t GetSparserCountMaskTDC(int32_t interleave) const;

private:
    const CalConstantsValue& m_set;
};
