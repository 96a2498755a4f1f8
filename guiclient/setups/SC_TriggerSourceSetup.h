#pragma once

#include "MvExport.h"
#include "SC_SetupA.h"

// The settings of one trigger source.
class MV_EXPORT SC_TriggerSourceSetup : public SC_SetupA
{
public:
    SC_TriggerSourceSetup();
    SC_TriggerSourceSetup(const Z_Property& configuration, const QString& name);

    static SC_TriggerSourceSetup* Create(const Z_Property& definition, const QString& name, int32_t origin);

    // "trSrcEnabled" is "On"; absent counts as "Off".
    bool IsEnabled() const;
    // Sets "trSrcEnabled" to "Off" when the key is there.
    void Disable();
};
