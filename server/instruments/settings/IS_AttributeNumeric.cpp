#include "IS_AttributeNumeric.h"

IS_AttributeNumeric::IS_AttributeNumeric(const Z_String& name, Function setFunction, Function getFunction)
    : IS_AttributeBase(name, nullptr, nullptr, nullptr, nullptr)
{
    SetFunctions(setFunction, getFunction);
}

IS_AttributeNumeric::IS_AttributeNumeric(const Z_String& name, Accessor setter, Accessor getter,
                                         const char* range, RangeBuilder rangeBuilder)
    : IS_AttributeBase(name, setter, getter, range, rangeBuilder)
{}

Z_Property& IS_AttributeNumeric::PropertyOf(Z_Property& out, IS_InstrumentBase* instrument, uint32_t handle,
                                            int32_t channel)
{
    return AppendNumber(out, instrument, handle, channel, false);
}
