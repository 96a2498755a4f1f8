#pragma once

#include "IS_SoftwareSettingsBase.h"

// The software attributes of generators: the common ones, with the channel
// units and use read-only.
class IS_SoftwareSettingsGenerator : public IS_SoftwareSettingsBase
{
public:
    IS_SoftwareSettingsGenerator();
    ~IS_SoftwareSettingsGenerator() override;
};
