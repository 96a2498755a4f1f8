#pragma once

#include "IS_InstrumentSettingsIviScope.h"

// "VornellScope Settings": the IviScope set whose "trSrcEnabled" takes the
// maker's scope's trigger-source accessors (channel names from the engine's
// channel table).
class IS_InstrumentSettingsVornellScope : public IS_InstrumentSettingsIviScope
{
public:
    IS_InstrumentSettingsVornellScope(uint32_t session, const Z_Property* ranges);
};
