#pragma once

#include "IS_AttributeBase.h"
#include "IS_InstrumentSettingsBase.h"

struct MvAttrDescStruct;

// The attribute set of one delay generator: "SERIALNBSTR", the GFT1208's
// attributes made from descriptors (frequency, trigger command, amplitude,
// trigger input and output, the per-channel selection, delay and width,
// the read-only channel units and connector names) and the generators'
// software attributes, and the configuration tree of the instrument. The
// driver library's instrument information ("<0>", "<info>") does not exist
// here: those reads answer 0x800A2301 without a call.
class IS_InstrumentSettingsDDGen : public IS_InstrumentSettingsBase
{
public:
    // The accessor of the instrument that gives its serial number as text.
    IS_InstrumentSettingsDDGen(uint32_t handle, IS_AttributeBase::Accessor serialNumberText);

    Z_Property& AppendSettings(Z_Property& out, IS_InstrumentBase* instrument) override;
    double NextAllowedValue(IS_InstrumentBase* instrument, int32_t channel, const Z_String& name,
                            double value) override;
    bool IsAllowedValue(IS_InstrumentBase* instrument, int32_t channel, const Z_String& name,
                        double value) override;
    int32_t GetValueByName(IS_InstrumentBase* instrument, uint32_t handle, const Z_String& qualifiedName,
                           double* value, Z_String* text) override;

    // Turns a public descriptor into an attribute (a name already held, or
    // a pattern, is skipped).
    void RegisterDescriptor(const MvAttrDescStruct& descriptor);
    // Whether clients are kept from seeing an attribute of the name.
    static bool IsHiddenName(const char* name);

private:
    class TreeWriter;
};
