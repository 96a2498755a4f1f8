#pragma once

#include "IS_InstrumentSettingsMv.h"

// The settings of a digitizer or averager: the driver's attributes, the
// module serial number and converter bits of each channel or source, and
// the digitizers' software attributes whose names the driver does not use.
class IS_InstrumentSettingsMvD1 : public IS_InstrumentSettingsMv
{
public:
    explicit IS_InstrumentSettingsMvD1(uint32_t handle);
};
