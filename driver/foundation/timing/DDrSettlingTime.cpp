#include "DDrSettlingTime.h"

#include <algorithm>

DDrSettlingTime& DDrSettlingTime::operator|=(int32_t microseconds)
{
    return *this |= static_cast<uint32_t>(microseconds);
}

DDrSettlingTime& DDrSettlingTime::operator|=(uint32_t microseconds)
{
    m_microseconds = std::max(m_microseconds, microseconds);
    return *this;
}

DDrSettlingTime& DDrSettlingTime::operator|=(const DDrSettlingTime& other)
{
    return *this |= other.m_microseconds;
}

DDrSettlingTime& DDrSettlingTime::operator-=(uint32_t microseconds)
{
    m_microseconds = microseconds > m_microseconds ? 0 : m_microseconds - microseconds;
    return *this;
}
