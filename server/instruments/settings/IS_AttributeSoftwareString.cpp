#include "IS_AttributeSoftwareString.h"

IS_AttributeSoftwareString::IS_AttributeSoftwareString(const Z_String& name, Accessor setter, Accessor getter,
                                                       const char* range, RangeBuilder rangeBuilder)
    : IS_AttributeBase(name, setter, getter, range, rangeBuilder)
{}

Z_Property& IS_AttributeSoftwareString::PropertyOf(Z_Property& out, IS_InstrumentBase* instrument,
                                                   uint32_t handle, int32_t channel)
{
    return AppendText(out, instrument, handle, channel, true);
}
