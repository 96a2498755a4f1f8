#include "UTlCoherentScale.h"

#include "DDrStatus.h"
#include "MvStatusCodes.h"

#include <cmath>

UTlCoherentScale::UTlCoherentScale(double value, int32_t nbrScales, const UTlScale* scales)
{
    Init(value, nbrScales, scales);
}

void UTlCoherentScale::Init(double value, int32_t nbrScales, const UTlScale* scales)
{
    UTlVarScale::Init(value, nbrScales, scales);
    ResetToCoherent();
}

DDrStatus UTlCoherentScale::Set(double value)
{
    if (std::isnan(value)) {
        return MORVANE_ERROR_ATTR_INVALID_VALUE;
    }
    m_requested = value;
    return DDrStatus();
}

DDrStatus UTlCoherentScale::Mod(int32_t points)
{
    return Set(Move(m_value, points));
}
