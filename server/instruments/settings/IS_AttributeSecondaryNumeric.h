#pragma once

#include "IS_AttributeBase.h"

// A number the instrument derives from driver attributes and converts back
// into them when written (sampling interval, time window, software
// thresholds). A client's text that is no number is refused.
class IS_AttributeSecondaryNumeric : public IS_AttributeBase
{
public:
    IS_AttributeSecondaryNumeric(const Z_String& name, Accessor setter, Accessor getter, const char* range,
                                 RangeBuilder rangeBuilder);
    Z_Property& PropertyOf(Z_Property& out, IS_InstrumentBase* instrument, uint32_t handle,
                           int32_t channel) override;
};
