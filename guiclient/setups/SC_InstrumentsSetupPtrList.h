#pragma once

#include "SC_InstrumentSetup.h"
#include "SC_SetupPtrList.h"

// The instrument setups, with the look-ups of the instrument setup that
// uses a part setup.
template <typename T> class SC_InstrumentsSetupPtrList : public SC_SetupPtrList<T>
{
public:
    QString ChannelSetupOwner(const QString& name) const { return Owner(&T::UsesChannelSetup, name); }
    QString TimebaseSetupOwner(const QString& name) const { return Owner(&T::UsesTimebaseSetup, name); }
    QString TriggerSetupOwner(const QString& name) const { return Owner(&T::UsesTriggerSetup, name); }

private:
    // A null text when no instrument setup uses the part.
    QString Owner(bool (T::*uses)(const QString&) const, const QString& name) const
    {
        for (const auto& setup : this->Setups()) {
            if (((*setup).*uses)(name)) {
                return setup->Name();
            }
        }
        return QString();
    }
};
