#include "UTlVarDouble.h"

#include "DDrStatus.h"
#include "MvStatusCodes.h"

#include <cmath>

UTlVarDouble::UTlVarDouble(double value, double minimum, double maximum)
{
    Init(value, minimum, maximum);
}

void UTlVarDouble::Init(double value, double minimum, double maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
    if (value < minimum || std::isnan(value)) {
        m_value = minimum;
    } else if (value > maximum) {
        m_value = maximum;
    } else {
        m_value = value;
    }
}

DDrStatus UTlVarDouble::Adapt(double wanted)
{
    if (std::isnan(wanted)) {
        return MORVANE_ERROR_ATTR_INVALID_VALUE;
    }
    bool adapted = false;
    double candidate = wanted;
    if (wanted < m_minimum) {
        candidate = m_minimum;
        adapted = true;
    }
    if (candidate > m_maximum) {
        candidate = m_maximum;
        adapted = true;
    }
    m_value = candidate;
    return adapted ? DDrStatus(MORVANE_WARN_SETUP_ADAPTED) : DDrStatus();
}

DDrStatus UTlVarDouble::SetLimits(double minimum, double maximum)
{
    if (std::isnan(minimum) || std::isnan(maximum)) {
        return MORVANE_ERROR_ATTR_INVALID_VALUE;
    }
    m_minimum = minimum;
    m_maximum = maximum;
    return Adapt(m_value);
}
