#include "IS_SoftwareSettingsGenerator.h"

#include "IS_InstrumentBase.h"

IS_SoftwareSettingsGenerator::IS_SoftwareSettingsGenerator()
{
    AddInfoString("chUnits", &IS_InstrumentBase::ChUnits);
    AddInfoString("channelUse", &IS_InstrumentBase::ChannelUseText);
}

IS_SoftwareSettingsGenerator::~IS_SoftwareSettingsGenerator() = default;
