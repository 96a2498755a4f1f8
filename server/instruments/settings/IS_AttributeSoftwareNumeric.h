#pragma once

#include "IS_AttributeBase.h"

// A number that belongs to the server alone (kept by the instrument object);
// writing it changes nothing on the hardware. A client's text that is no
// number is refused.
class IS_AttributeSoftwareNumeric : public IS_AttributeBase
{
public:
    IS_AttributeSoftwareNumeric(const Z_String& name, Accessor setter, Accessor getter, const char* range,
                                RangeBuilder rangeBuilder);
    Z_Property& PropertyOf(Z_Property& out, IS_InstrumentBase* instrument, uint32_t handle,
                           int32_t channel) override;
};
