#pragma once

#include "IS_AttributeBase.h"

// A general numeric attribute reached through plain functions or operations of
// the instrument (the scope settings). A client's text is taken as it is.
class IS_AttributeNumeric : public IS_AttributeBase
{
public:
    IS_AttributeNumeric(const Z_String& name, Function setFunction, Function getFunction);
    IS_AttributeNumeric(const Z_String& name, Accessor setter, Accessor getter, const char* range,
                        RangeBuilder rangeBuilder);
    Z_Property& PropertyOf(Z_Property& out, IS_InstrumentBase* instrument, uint32_t handle,
                           int32_t channel) override;
};
