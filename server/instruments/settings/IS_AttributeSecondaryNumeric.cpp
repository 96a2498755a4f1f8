#include "IS_AttributeSecondaryNumeric.h"

IS_AttributeSecondaryNumeric::IS_AttributeSecondaryNumeric(const Z_String& name, Accessor setter,
                                                           Accessor getter, const char* range,
                                                           RangeBuilder rangeBuilder)
    : IS_AttributeBase(name, setter, getter, range, rangeBuilder)
{
    SetNumberFromText(true);
}

Z_Property& IS_AttributeSecondaryNumeric::PropertyOf(Z_Property& out, IS_InstrumentBase* instrument,
                                                     uint32_t handle, int32_t channel)
{
    return AppendNumber(out, instrument, handle, channel, true);
}
