#include "DictionarySettings.h"

int32_t DictionarySettings::SetValueByName(IS_InstrumentBase* instrument, uint32_t handle,
                                           const Z_String& qualifiedName, double* value, Z_String* text)
{
    return IS_InstrumentSettingsBase::SetValueByName(instrument, handle, qualifiedName, value, text);
}

int32_t DictionarySettings::GetValueByName(IS_InstrumentBase* instrument, uint32_t handle,
                                           const Z_String& qualifiedName, double* value, Z_String* text)
{
    return IS_InstrumentSettingsBase::GetValueByName(instrument, handle, qualifiedName, value, text);
}

int32_t DictionarySettings::GetValue(IS_InstrumentBase* instrument, uint32_t handle, int32_t channel,
                                     const Z_String& name, double* value, Z_String* text)
{
    return IS_InstrumentSettingsBase::GetValue(instrument, handle, channel, name, value, text);
}
