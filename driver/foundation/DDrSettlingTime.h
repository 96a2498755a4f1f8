#ifndef DDR_SETTLING_TIME_H
#define DDR_SETTLING_TIME_H

#include <cstdint>

// A delay in microseconds that configuration steps accumulate and that the
// hardware layer waits out once after sending them. Steps that each need the
// hardware to settle overlap in time, so accumulating keeps the longest delay
// instead of adding them up.
class DDrSettlingTime
{
public:
    DDrSettlingTime() = default;
    // Not explicit: a number of microseconds is a settling time.
    DDrSettlingTime(uint32_t microseconds) : m_delay(microseconds) {}

    uint32_t Get() const { return m_delay; }
    void Set(uint32_t microseconds) { m_delay = microseconds; }

    // A signed value is taken as its unsigned 32-bit pattern.
    DDrSettlingTime& operator|=(int32_t microseconds);
    DDrSettlingTime& operator|=(uint32_t microseconds);
    DDrSettlingTime& operator|=(const DDrSettlingTime& other);
    DDrSettlingTime& operator-=(uint32_t microseconds);

private:
    uint32_t m_delay = 0;
};

#endif
