#include "SC_TriggerSourceSetup.h"

#include "SC_SetupManager.h"
#include "Z_Property.h"

SC_TriggerSourceSetup::SC_TriggerSourceSetup() : SC_SetupA(QStringLiteral("SC_TriggerSourceSetup")) {}

SC_TriggerSourceSetup::SC_TriggerSourceSetup(const Z_Property& configuration, const QString& name)
    : SC_SetupA(QStringLiteral("SC_TriggerSourceSetup"), name, configuration)
{}

SC_TriggerSourceSetup* SC_TriggerSourceSetup::Create(const Z_Property& definition, const QString& name,
                                                     int32_t origin)
{
    return SC_SetupManager::KeepNew<SC_TriggerSourceSetup>(definition, name, origin);
}

bool SC_TriggerSourceSetup::IsEnabled() const
{
    const Z_String* value = Configuration().FindString("trSrcEnabled");
    return value != nullptr && *value == Z_String("On");
}

void SC_TriggerSourceSetup::Disable()
{
    if (Z_Property* node = EditConfiguration().Property("trSrcEnabled", -1); node != nullptr) {
        node->ReplaceValue(Z_String("Off"));
    }
}
