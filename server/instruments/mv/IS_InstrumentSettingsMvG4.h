#pragma once

#include "IS_InstrumentSettingsMv.h"

// The settings of a second-generation generator: the driver's attributes
// and the generators' software attributes whose names the driver does not
// use.
class IS_InstrumentSettingsMvG4 : public IS_InstrumentSettingsMv
{
public:
    explicit IS_InstrumentSettingsMvG4(uint32_t handle);
};
