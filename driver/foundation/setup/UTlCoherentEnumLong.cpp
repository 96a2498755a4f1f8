#include "UTlCoherentEnumLong.h"

UTlCoherentEnumLong::UTlCoherentEnumLong(int32_t value) : UTlCoherentT(value)
{
    ResetToCoherent();
}

void UTlCoherentEnumLong::Init(int32_t value, int32_t number, const int32_t* values, const char* const* names)
{
    UTlVarEnumLong::Init(value, number, values, names);
    ResetToCoherent();
}
