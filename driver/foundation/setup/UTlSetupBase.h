#pragma once

#include <cstdint>

class DDrStatus;

// The base of every setup object: callers write requested values, Update
// makes all coherent values legal together, the hardware is programmed from
// them and SaveSetup records what it now holds.
class UTlSetupBase
{
public:
    // Whether a setup publishes its attributes in the instrument's list.
    class Visibility
    {
    public:
        enum Level : int32_t
        {
            Publish = 0,
            Private = 1,
            Calibration = 2
        };

        constexpr Visibility(Level level) : m_level(level) {}
        constexpr int32_t GetLevel() const { return m_level; }

    private:
        int32_t m_level;
    };

    virtual ~UTlSetupBase();

    // Coherent values become the requested values.
    virtual void BackAnnotate() = 0;
    // Coherent values become the saved values.
    virtual void SaveSetup() = 0;
    // Recomputes every coherent value from the requested values and from
    // each other.
    virtual DDrStatus Update() = 0;
};
