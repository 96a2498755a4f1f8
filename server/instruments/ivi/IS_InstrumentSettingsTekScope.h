#pragma once

#include "IS_InstrumentSettingsIviScope.h"

// "TekScope Settings": the IviScope set with the horizontal and vertical
// settings on the Tektronix scope's SCPI accessors; "timeWindow" is the
// read-only acquisition duration, and the trigger-source attributes serve
// the external input too.
class IS_InstrumentSettingsTekScope : public IS_InstrumentSettingsIviScope
{
public:
    IS_InstrumentSettingsTekScope(uint32_t session, const Z_Property* ranges);
};
