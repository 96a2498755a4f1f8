#pragma once

#include <cfenv>
#include <cstdint>

// A host program may run the library in another rounding mode than the one
// to nearest (interval arithmetic, numerical libraries). Sets the mode of the
// calling thread for the scope and puts the previous one back.
class TestRoundingMode
{
public:
    explicit TestRoundingMode(int mode) : m_saved(std::fegetround()) { std::fesetround(mode); }
    ~TestRoundingMode() { std::fesetround(m_saved); }
    TestRoundingMode(const TestRoundingMode&) = delete;
    TestRoundingMode& operator=(const TestRoundingMode&) = delete;

    // The directed modes and the one to nearest, for tables of cases.
    static constexpr int Modes[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};

    // Time-stamp periods of whole clock cycles and their whole picoseconds.
    struct Period
    {
        double cycles;
        double frequency;
        int64_t picoseconds;
    };
    static constexpr Period Periods[] = {{64.0, 5e8, 128000}, {32.0, 2e9, 16000}};
    // The period in seconds, divided in the mode in force (not folded when
    // compiled).
    static double Seconds(const Period& period)
    {
        const volatile double cycles = period.cycles;
        return cycles / period.frequency;
    }

    static const char* Name(int mode)
    {
        switch (mode) {
        case FE_UPWARD:
            return "upward";
        case FE_DOWNWARD:
            return "downward";
        case FE_TOWARDZERO:
            return "toward zero";
        default:
            return "to nearest";
        }
    }

private:
    int m_saved;
};
