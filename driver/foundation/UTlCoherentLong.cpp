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
    m_requested = m_value;
    m_saved = m_value;
}

int32_t UTlCoherentLong::Get(const Status& status) const
{
    switch (status.GetLevel()) {
    case Status::Coherent:
        return m_value;
    case Status::Saved:
        return m_saved;
    default:
        return m_requested;
    }
}

DDrStatus UTlCoherentLong::Mod(int32_t step)
{
    // Saturates instead of wrapping at the ends of the 32-bit range.
    m_requested = UTlFunc::Clip_s64Tos32(int64_t{m_value} + step);
    return DDrStatus();
}
