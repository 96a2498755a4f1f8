#include "UTlCoherentEnumLong.h"

UTlCoherentEnumLong::UTlCoherentEnumLong(int32_t value)
    : UTlVarEnumLong(value), m_requested(value), m_saved(value)
{}

void UTlCoherentEnumLong::Init(int32_t value, int32_t number, const int32_t* values, const char* const* names)
{
    UTlVarEnumLong::Init(value, number, values, names);
    m_requested = m_value;
    m_saved = m_value;
}

int32_t UTlCoherentEnumLong::Get(const Status& status) const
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
