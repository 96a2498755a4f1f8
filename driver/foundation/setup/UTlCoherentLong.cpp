#include "UTlCoherentLong.h"

#include "DDrStatus.h"
#include "UTlFunc.h"

UTlCoherentLong::UTlCoherentLong(int32_t value, int32_t minimum, int32_t maximum, int32_t modulo)
{
    Init(value, minimum, maximum, modulo);
}

void UTlCoherentLong::Init(int32_t value, int32_t minimum, int32_t maximum, int32_t modulo)
{
    UTlVarLong::Init(value, minimum, maximum, modulo);
    ResetToCoherent();
}

DDrStatus UTlCoherentLong::Mod(int32_t step)
{
    // Saturates instead of wrapping at the ends of the 32-bit range.
    m_requested = UTlFunc::Clip_s64Tos32(int64_t{m_value} + step);
    return DDrStatus();
}
