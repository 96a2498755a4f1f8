#include "SC_ChannelSetup.h"

#include "SC_SetupManager.h"

SC_ChannelSetup::SC_ChannelSetup(const Z_Property& configuration, const QString& name)
    : SC_SetupA(QStringLiteral("SC_ChannelSetup"), name, configuration)
{}

SC_ChannelSetup* SC_ChannelSetup::Create(const Z_Property& definition, const QString& name, int32_t origin)
{
    return SC_SetupManager::KeepNew<SC_ChannelSetup>(definition, name, origin);
}
