#pragma once

#include "IS_InstrumentSettingsMv.h"

// The settings of a time-to-digital converter: the driver's attributes, the
// time counters' software attributes whose names the driver does not use,
// and a settings tree that ends with the converter's own items.
class IS_InstrumentSettingsMvT3 : public IS_InstrumentSettingsMv
{
public:
    explicit IS_InstrumentSettingsMvT3(uint32_t handle);

    // The driver-library tree, then the twelve time-to-digital items after
    // "triggerConfig" in the instrument setup node.
    Z_Property& AppendSettings(Z_Property& out, IS_InstrumentBase* instrument) override;
};
