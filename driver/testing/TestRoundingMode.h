#pragma once

#include <cfenv>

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
