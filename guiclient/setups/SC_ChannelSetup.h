#pragma once

#include "MvExport.h"
#include "SC_SetupA.h"

// The settings of one channel.
class MV_EXPORT SC_ChannelSetup : public SC_SetupA
{
public:
    SC_ChannelSetup(const Z_Property& configuration, const QString& name);

    // A setup made from a definition node's children, kept by the manager
    // (which may give back an equal setup it already holds).
    static SC_ChannelSetup* Create(const Z_Property& definition, const QString& name, int32_t origin);
};
