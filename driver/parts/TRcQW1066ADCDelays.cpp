#include "TRcQW1066ADCDelays.h"

#include "MvStatusCodes.h"
#include "TRcQW1066Values.h"

DDrStatus TRcQW1066ADCDelays::LoadFromValues32(const int32_t* values, int32_t count)
{
    TRcQW1066LoadValues(m_values, values, count, 1);
    return DDrStatus();
}

DDrStatus TRcQW1066ADCDelays::LoadFromValues16(const int16_t* values, int32_t count)
{
    TRcQW1066LoadValues(m_values, values, count, 65536);
    return DDrStatus();
}

DDrStatus TRcQW1066ADCDelays::LoadFromFile(const char*)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}
