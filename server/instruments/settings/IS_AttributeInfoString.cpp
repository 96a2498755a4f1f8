#include "IS_AttributeInfoString.h"

IS_AttributeInfoString::IS_AttributeInfoString(const Z_String& name, Accessor getter)
    : IS_AttributeBase(name, nullptr, getter, nullptr, nullptr)
{
    SetReadOnly(true);
}

IS_AttributeInfoString::IS_AttributeInfoString(const Z_String& name, Function getFunction)
    : IS_AttributeBase(name, nullptr, nullptr, nullptr, nullptr)
{
    SetFunctions(nullptr, getFunction);
    SetReadOnly(true);
}

Z_Property& IS_AttributeInfoString::PropertyOf(Z_Property& out, IS_InstrumentBase* instrument,
                                               uint32_t handle, int32_t channel)
{
    return AppendText(out, instrument, handle, channel, true);
}
