#include "UTlCoherentDouble.h"

#include "DDrStatus.h"
#include "MvStatusCodes.h"

#include <cmath>

UTlCoherentDouble::UTlCoherentDouble(double value, double minimum, double maximum)
{
    Init(value, minimum, maximum);
}

void UTlCoherentDouble::Init(double value, double minimum, double maximum)
{
    UTlVarDouble::Init(value, minimum, maximum);
    m_requested = m_value;
    m_saved = m_value;
}

double UTlCoherentDouble::Get(const Status& status) const
{
    switch (status.GetLevel()) {
    case Status::Saved:
        return m_saved;
    case Status::Coherent:
        return m_value;
    default:
        return m_requested;
    }
}

DDrStatus UTlCoherentDouble::Set(double value)
{
    if (std::isnan(value)) {
        return MORVANE_ERROR_ATTR_INVALID_VALUE;
    }
    m_requested = value;
    return DDrStatus();
}

DDrStatus UTlCoherentDouble::Mod(double step)
{
    return Set(m_value + step);
}
