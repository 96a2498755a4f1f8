#pragma once

class Z_Property;

// The attribute dictionary of an instrument class. Declared here with what
// the server core calls; the settings classes complete it.
class IS_InstrumentSettingsBase
{
public:
    virtual ~IS_InstrumentSettingsBase() = default;
    // Appends every attribute's value to the meta property.
    virtual void AppendSettings(Z_Property& property) const = 0;
};
