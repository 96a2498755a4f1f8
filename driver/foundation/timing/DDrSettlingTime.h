#pragma once

#include <cstdint>

// The time in microseconds that the hardware needs after a configuration
// step before it is usable. Steps that run together share one wait, so
// combining settling times keeps the longest instead of adding them.
class DDrSettlingTime
{
public:
    DDrSettlingTime() = default;
    explicit DDrSettlingTime(uint32_t microseconds) : m_microseconds(microseconds) {}
    DDrSettlingTime(const DDrSettlingTime&) = default;
    DDrSettlingTime& operator=(const DDrSettlingTime&) = default;

    uint32_t Get() const { return m_microseconds; }
    void Set(uint32_t microseconds) { m_microseconds = microseconds; }

    // A signed delay is taken as the unsigned number of the same bits.
    DDrSettlingTime& operator|=(int32_t microseconds);
    DDrSettlingTime& operator|=(uint32_t microseconds);
    DDrSettlingTime& operator|=(const DDrSettlingTime& other);
    // Stops at 0 rather than wrapping to a huge delay.
    DDrSettlingTime& operator-=(uint32_t microseconds);

private:
    uint32_t m_microseconds = 0;
};
