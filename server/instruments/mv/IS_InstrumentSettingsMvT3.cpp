#include "IS_InstrumentSettingsMvT3.h"

#include "IS_AttributeBase.h"
#include "IS_InstrumentBase.h"
#include "IS_SoftwareSettingsTimeCounter.h"
#include "MV_StatusEmitter.h"
#include "Z_Property.h"

#include <array>

namespace {

constexpr std::array<const char*, 12> TimeToDigitalItems = {
    "tcAux1Signal", "tcAux1Impedance", "tcAux2Signal",       "tcAux2Impedance",
    "tcStartCount", "tcTestTrigger",   "tcTimeout",          "tcTimeoutMode",
    "tcVetoSignal", "tcSwitchEnable",  "tcSizeMemorySwitch", "tcCountEventSwitch"};

} // namespace

IS_InstrumentSettingsMvT3::IS_InstrumentSettingsMvT3(uint32_t handle) : IS_InstrumentSettingsMv(handle)
{
    StatusEmitter()->setObjectName(QStringLiteral("Morvane Instrument Settings MvT3"));
    IS_SoftwareSettingsTimeCounter software;
    TakeOverSoftwareAttributes(software);
}

Z_Property& IS_InstrumentSettingsMvT3::AppendSettings(Z_Property& out, IS_InstrumentBase* instrument)
{
    IS_InstrumentSettingsMv::AppendSettings(out, instrument);
    Z_Property* found = out.MetaProperty(Z_String("instrumentSetup"), -1);
    Z_Property* setup = found != nullptr ? found->Children() : nullptr;
    if (setup == nullptr) {
        return out;
    }
    for (const char* name : TimeToDigitalItems) {
        IS_AttributeBase* attribute = FindAttribute(name);
        if (attribute != nullptr) {
            attribute->PropertyOf(*setup, instrument, instrument->Handle(), 0);
        }
    }
    return out;
}
