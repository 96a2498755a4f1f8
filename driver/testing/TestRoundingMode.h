#pragma once

#include <algorithm>
#include <cfenv>
#include <cstdint>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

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

    // The readings of a function in every mode against those to nearest:
    // the first mode whose readings differ and where; empty where every mode
    // reads the same.
    template <typename Read> static std::string FirstDifferenceInAnyMode(const Read& read)
    {
        const std::vector<double> nearest = read();
        for (const int mode : Modes) {
            std::vector<double> readings;
            {
                const TestRoundingMode rounding(mode);
                readings = read();
            }
            const std::string difference = FirstDifference(nearest, readings);
            if (!difference.empty()) {
                return std::string(Name(mode)) + ", " + difference;
            }
        }
        return {};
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
    // Where readings taken in another mode first differ from those taken to
    // nearest: the reading's place and both values to their last digit;
    // empty where they are the same.
    static std::string FirstDifference(const std::vector<double>& nearest, const std::vector<double>& read)
    {
        if (nearest.size() != read.size()) {
            return std::to_string(read.size()) + " readings for " + std::to_string(nearest.size());
        }
        const auto [wanted, got] = std::mismatch(nearest.begin(), nearest.end(), read.begin());
        if (wanted == nearest.end()) {
            return {};
        }
        std::ostringstream text;
        text << std::setprecision(17) << "reading " << wanted - nearest.begin() << ": " << *got << " for "
             << *wanted;
        return text.str();
    }

    int m_saved;
};
