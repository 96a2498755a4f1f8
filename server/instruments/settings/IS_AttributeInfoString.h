#pragma once

#include "IS_AttributeBase.h"

// A read-only information text (setup names, channel enable state): writes
// are refused with 0x800A2304.
class IS_AttributeInfoString : public IS_AttributeBase
{
public:
    IS_AttributeInfoString(const Z_String& name, Accessor getter);
    IS_AttributeInfoString(const Z_String& name, Function getFunction);
    Z_Property& PropertyOf(Z_Property& out, IS_InstrumentBase* instrument, uint32_t handle,
                           int32_t channel) override;
};
