#include "DDrSettlingTime.h"

#include <algorithm>

DDrSettlingTime& DDrSettlingTime::operator|=(int32_t microseconds)
{
    return *this |= static_cast<uint32_t>(microseconds);
}

DDrSettlingTime& DDrSettlingTime::operator|=(uint32_t microseconds)
{
    m_delay = std::max(m_delay, microseconds);
    return *this;
}

DDrSettlingTime& DDrSettlingTime::operator|=(const DDrSettlingTime& other)
{
    return *this |= other.m_delay;
}

DDrSettlingTime& DDrSettlingTime::operator-=(uint32_t microseconds)
{
    m_delay = microseconds > m_delay ? 0 : m_delay - microseconds;
    return *this;
}
