#pragma once

#include "IS_SoftwareSettingsBase.h"

// The software attributes of time-to-digital converters: the common ones,
// the channel use, read-only units and the channel time offsets.
class IS_SoftwareSettingsTimeCounter : public IS_SoftwareSettingsBase
{
public:
    IS_SoftwareSettingsTimeCounter();
    ~IS_SoftwareSettingsTimeCounter() override;
};
