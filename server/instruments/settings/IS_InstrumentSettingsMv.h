#pragma once

#include "IS_InstrumentSettingsBase.h"

struct MvAttrDescStruct;

// The settings of an instrument on the driver library: one driver attribute
// per public descriptor the driver lists for the opened instrument (a few
// names left out, a fixed list hidden from clients), ranges from the
// driver's range tables, and the configuration tree in its fixed layout
// ("instrumentSetup" with channel, timebase and trigger sections).
class IS_InstrumentSettingsMv : public IS_InstrumentSettingsBase
{
public:
    explicit IS_InstrumentSettingsMv(uint32_t handle);

    Z_Property& AppendSettings(Z_Property& out, IS_InstrumentBase* instrument) override;
    double NextAllowedValue(IS_InstrumentBase* instrument, int32_t channel, const Z_String& name,
                            double value) override;
    bool IsAllowedValue(IS_InstrumentBase* instrument, int32_t channel, const Z_String& name,
                        double value) override;

    void AddDriverAttribute(const MvAttrDescStruct& descriptor);
    // Whether clients are kept from seeing a driver attribute of the name.
    static bool IsHiddenName(const char* name);

private:
    class TreeWriter;
};
