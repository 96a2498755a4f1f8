#pragma once

// Rounds to nearest for the scope of one computation, whatever rounding
// mode the caller's program chose (interval arithmetic, numerical
// libraries), and puts the caller's mode back on every way out, an
// exception too. The build lets the compiler move floating-point operations
// across the calls that change the mode, so every operand of the
// computation passes through Pass once the guard is made, and its result
// through Pass before the guard goes.
class UTlNearestRounding
{
public:
    UTlNearestRounding();
    ~UTlNearestRounding();
    UTlNearestRounding(const UTlNearestRounding&) = delete;
    UTlNearestRounding& operator=(const UTlNearestRounding&) = delete;

    // The value as it is, through a volatile access the compiler keeps
    // between the two mode changes.
    template <typename Value> Value Pass(Value value) const
    {
        const volatile Value passed = value;
        return passed;
    }

private:
    int m_mode;
};
