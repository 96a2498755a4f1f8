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
    ResetToCoherent();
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
