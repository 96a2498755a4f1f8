#pragma once

#include <cstdint>
#include <functional>

// A trigger comparator with hysteresis on a simulated input, for the trigger
// calibrations. The input, in raw level codes, is origin - offset / full
// scale x 100 x codesPerPercent (rounded), plus acShift while the source is
// AC coupled. The comparator's state turns 1 once a level at or below the
// lower toggle, input - hysteresis / 2, is written, and 0 once a level at or
// above the upper toggle, the lower one + hysteresis; between them it keeps
// its state. While deafReads is above 0, a status read counts it down and
// answers state 0 (a comparator that does not answer).
// JIB368 front end: the main status word carries the state in bit 26 after
// each write of the comparator levels, inverted for comparator 1, whose
// writes set bits 16..23 and put the level in bits 24..31.
// Standard trigger: an armed acquisition stops once the threshold loaded
// reaches the slope's toggle (the lower one on the positive slope, the upper
// one on the negative slope).
class TestTriggerPlant
{
public:
    // What the instrument's calibration setup holds now.
    struct Setting
    {
        double offsetVolts = 0.0;
        double fullScaleVolts = 1.0;
        bool ac = false;
        bool negativeSlope = false;
        // The source's slope selects the second comparator.
        bool secondComparator = false;
    };

    static constexpr uint32_t StatusAddress = 0x300;
    static constexpr uint32_t ComparatorBit = 0x4000000;

    int32_t InputCode() const;
    int32_t LowerToggle() const;
    int32_t UpperToggle() const;

    // A register write of the board: the JIB368 levels or the standard
    // threshold (bits 20..27) at their addresses; others are ignored. The
    // standard threshold has no comparator field: it is read by the
    // comparator the setting's slope selects.
    void Write(uint32_t address, uint32_t value);
    // The status word with the comparator state in place of bit 26.
    uint32_t Status(uint32_t word);
    // Whether an armed acquisition still waits for its trigger.
    bool Running() const;

    std::function<Setting()> setting = [] { return Setting(); };
    int32_t origin = 128;
    double codesPerPercent = 2.0;
    int32_t hysteresis = 10;
    int32_t acShift = 0;
    uint32_t jibLevelsAddress = 0;
    uint32_t thresholdAddress = 0;
    int32_t deafReads = 0;
    int32_t levelWrites = 0;
    int32_t statusReads = 0;
    // Called after each level write with the number of writes so far.
    std::function<void(int32_t writes)> afterWrite;

private:
    void Level(int32_t level);

    int32_t m_threshold = 255;
    bool m_state = false;
    int32_t m_comparator = 0;
};
