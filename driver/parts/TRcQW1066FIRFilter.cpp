#include "TRcQW1066FIRFilter.h"

#include "MvStatusCodes.h"
#include "TRcQW1066Values.h"

DDrStatus TRcQW1066FIRFilter::LoadFromValues32(const int32_t* values, int32_t count, bool encrypted)
{
    m_encrypted = encrypted;
    TRcQW1066LoadValues(m_values, values, count, 1);
    return DDrStatus();
}

DDrStatus TRcQW1066FIRFilter::LoadFromValues16(const int16_t* values, int32_t count, bool encrypted)
{
    m_encrypted = encrypted;
    TRcQW1066LoadValues(m_values, values, count, 65536);
    return DDrStatus();
}

DDrStatus TRcQW1066FIRFilter::LoadFromFile(const char*)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}
