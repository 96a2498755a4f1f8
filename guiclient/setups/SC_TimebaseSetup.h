#pragma once

#include "MvExport.h"
#include "SC_SetupA.h"

// The settings of a timebase.
class MV_EXPORT SC_TimebaseSetup : public SC_SetupA
{
public:
    SC_TimebaseSetup(const Z_Property& configuration, const QString& name);

    static SC_TimebaseSetup* Create(const Z_Property& definition, const QString& name, int32_t origin);
};
