#pragma once

#include "RecordingSettings.h"

// Recording settings whose dictionary a test fills: writes and reads by
// name, and reads by channel, go to the dictionary's attributes as in the
// settings of an instrument family.
class DictionarySettings : public RecordingSettings
{
public:
    using IS_InstrumentSettingsBase::Insert;
    int32_t SetValueByName(IS_InstrumentBase* instrument, uint32_t handle, const Z_String& qualifiedName,
                           double* value, Z_String* text) override;
    int32_t GetValueByName(IS_InstrumentBase* instrument, uint32_t handle, const Z_String& qualifiedName,
                           double* value, Z_String* text) override;
    int32_t GetValue(IS_InstrumentBase* instrument, uint32_t handle, int32_t channel, const Z_String& name,
                     double* value, Z_String* text) override;
};
