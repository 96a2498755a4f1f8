#include "SC_TimebaseSetup.h"

#include "SC_SetupManager.h"

SC_TimebaseSetup::SC_TimebaseSetup(const Z_Property& configuration, const QString& name)
    : SC_SetupA(QStringLiteral("SC_TimebaseSetup"), name, configuration)
{}

SC_TimebaseSetup* SC_TimebaseSetup::Create(const Z_Property& definition, const QString& name, int32_t origin)
{
    return SC_SetupManager::KeepNew<SC_TimebaseSetup>(definition, name, origin);
}
