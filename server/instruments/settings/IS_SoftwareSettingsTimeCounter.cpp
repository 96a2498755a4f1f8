#include "IS_SoftwareSettingsTimeCounter.h"

#include "IS_InstrumentBase.h"

IS_SoftwareSettingsTimeCounter::IS_SoftwareSettingsTimeCounter()
{
    using B = IS_InstrumentBase;
    AddInfoString("chUnits", &B::ChUnits);
    AddSoftwareString("channelUse", &B::SetChannelUse, &B::ChannelUseText, ChannelText, nullptr);
    AddTimeOffsets();
}

IS_SoftwareSettingsTimeCounter::~IS_SoftwareSettingsTimeCounter() = default;
