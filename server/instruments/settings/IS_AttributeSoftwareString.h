#pragma once

#include "IS_AttributeBase.h"

// A text that belongs to the server alone (names, comments, run
// destination); writing it changes nothing on the hardware.
class IS_AttributeSoftwareString : public IS_AttributeBase
{
public:
    IS_AttributeSoftwareString(const Z_String& name, Accessor setter, Accessor getter, const char* range,
                               RangeBuilder rangeBuilder);
    Z_Property& PropertyOf(Z_Property& out, IS_InstrumentBase* instrument, uint32_t handle,
                           int32_t channel) override;
};
