#pragma once

#include "IS_AttributeBase.h"
#include "IS_InstrumentSettingsBase.h"

#include <memory>

// The attribute set of an IviScope scope, "IviScope Settings": information
// texts, the sample rate and data format, the IVI attributes (straight to
// the class driver or through the scope's accessors) and the digitizer's
// software attributes but those the scope serves itself or lacks. Ranges
// come from the range property (copies are taken; the caller keeps it),
// else a default text, else the IVI engine. The scopes keep no coercion
// tables: every value is allowed. The setup tree they write holds the
// scope's own choice of leaves in the driver-library instruments' layout.
class IS_InstrumentSettingsIviScope : public IS_InstrumentSettingsBase
{
public:
    IS_InstrumentSettingsIviScope(uint32_t session, const Z_Property* ranges);
    ~IS_InstrumentSettingsIviScope() override;

    Z_Property& AppendSettings(Z_Property& out, IS_InstrumentBase* instrument) override;
    double NextAllowedValue(IS_InstrumentBase* instrument, int32_t channel, const Z_String& name,
                            double value) override;
    bool IsAllowedValue(IS_InstrumentBase* instrument, int32_t channel, const Z_String& name,
                        double value) override;

protected:
    // An IVI attribute on the session, its range looked up by name.
    void InsertIvi(uint32_t iviId, const char* name, IS_AttributeBase::Accessor setter,
                   IS_AttributeBase::Accessor getter, const char* defaultRange, bool lookUpRange,
                   bool negativeChannelsAllowed);
    // The range description of a name: the range property's, else the
    // default text.
    std::unique_ptr<Z_Property> RangeOf(const char* name, const char* defaultText) const;
    // A range text of the range property's entry (for the attribute classes
    // that take their range as text), else the default text.
    std::string RangeTextOf(const char* name, const char* defaultText) const;
    uint32_t Session() const { return m_session; }

private:
    uint32_t m_session;
    std::unique_ptr<Z_Property> m_ranges;
};
