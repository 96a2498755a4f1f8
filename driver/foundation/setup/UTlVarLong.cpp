#include "UTlVarLong.h"

#include "DDrStatus.h"
#include "MvStatusCodes.h"

#include <algorithm>

UTlVarLong::UTlVarLong(int32_t value, int32_t minimum, int32_t maximum, int32_t modulo)
{
    Init(value, minimum, maximum, modulo);
}

void UTlVarLong::Init(int32_t value, int32_t minimum, int32_t maximum, int32_t modulo)
{
    m_minimum = minimum;
    m_maximum = maximum;
    SetModulo(modulo);
    if (value < minimum) {
        m_value = minimum;
    } else if (value >= maximum) {
        m_value = maximum;
    } else {
        m_value = value;
    }
}

DDrStatus UTlVarLong::SetLimits(int32_t minimum, int32_t maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
    return Adapt(m_value);
}

void UTlVarLong::SetModulo(int32_t modulo)
{
    // A modulo below 1 would divide by zero or flip the rounding.
    m_modulo = std::max(modulo, 1);
}

DDrStatus UTlVarLong::Adapt(int32_t wanted)
{
    const int32_t rounded = wanted - wanted % m_modulo;
    m_value = rounded < m_minimum ? m_minimum : std::min(rounded, m_maximum);
    return m_value == wanted ? DDrStatus() : DDrStatus(MORVANE_WARN_SETUP_ADAPTED);
}
