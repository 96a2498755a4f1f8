#pragma once

#include "MvExport.h"
#include "SC_ChannelSetup.h"
#include "SC_InstrumentSetup.h"
#include "SC_InstrumentsSetupPtrList.h"
#include "SC_SetupPtrList.h"
#include "SC_TimebaseSetup.h"
#include "SC_TriggerSetup.h"
#include "SC_TriggerSourceSetup.h"

#include "Z_Property.h"

#include <QString>
#include <QStringList>

#include <memory>

// The one place where the setups of the system live: one list per class.
// Every operation that takes a class name answers empty for a name outside
// the five classes.
class MV_EXPORT SC_SetupManager
{
public:
    // Throws Z_Exception "SC_SetupManager instantiation failed."
    // (0x800A3005) when no manager can be made.
    static SC_SetupManager* instance();
    static bool Exists();
    // Deletes the manager with every setup; the next instance is empty.
    static void Destroy();

    SC_SetupA* Find(const QString& className, const QString& name) const;
    SC_SetupA* FindByName(const QString& className, const QString& name) const
    {
        return Find(className, name);
    }
    // Null for a setup of an unknown class (the caller deletes it then).
    SC_SetupA* Add(SC_SetupA* setup);
    // Add, deleting the given setup when another one is held for it.
    SC_SetupA* Keep(std::unique_ptr<SC_SetupA> setup);
    // A setup of the class made from a definition node's children (an
    // empty configuration when it has none), with the origin, kept.
    template <typename T> static T* KeepNew(const Z_Property& definition, const QString& name, int32_t origin)
    {
        const bool filled =
            definition.Type() == Z_Property::Z_PropertyType::Meta && definition.Children() != nullptr;
        auto setup = std::make_unique<T>(filled ? *definition.Children() : Z_Property(""), name);
        setup->SetOrigin(origin);
        return static_cast<T*>(instance()->Keep(std::move(setup)));
    }
    void Rename(const QString& className, const QString& oldName, const QString& newName);
    // Refuses a part setup that another setup uses.
    bool Remove(const QString& className, const QString& name);
    // The setup that uses the part, a null text when none does (and for
    // instrument setups, whose owners are instruments).
    QString OwnerOf(const QString& className, const QString& name) const;
    int32_t Count(const QString& className) const;

    // Takes every setup section of a file's top-level nodes, with the
    // origin, appending "... setup [name] loaded." per setup held
    // afterwards; returns the number of "instrumentConfig" nodes. Throws
    // Z_Exception (0x800A3002) on a section that is no meta node with a
    // child.
    int32_t loadSetupsFromProperty(const Z_Property& root, QStringList& messages, int32_t origin);
    // Rewrites the keys of a first-version tree in place. Throws
    // Z_Exception (0x800A3002) on a malformed section.
    static void makePropertyCompatible(Z_Property& root);
    QStringList Names(const QString& className, bool withOrigin = false) const;

    const SC_InstrumentsSetupPtrList<SC_InstrumentSetup>& InstrumentSetups() const
    {
        return m_instrumentSetups;
    }
    const SC_SetupPtrList<SC_TriggerSetup>& TriggerSetups() const { return m_triggerSetups; }

private:
    SC_SetupManager() = default;

    // Calls the action with the list of the class; false for an unknown one.
    template <typename Action> bool WithList(const QString& className, Action action) const;
    template <typename Action> bool WithList(const QString& className, Action action);

    SC_InstrumentsSetupPtrList<SC_InstrumentSetup> m_instrumentSetups;
    SC_SetupPtrList<SC_ChannelSetup> m_channelSetups;
    SC_SetupPtrList<SC_TimebaseSetup> m_timebaseSetups;
    SC_SetupPtrList<SC_TriggerSetup> m_triggerSetups;
    SC_SetupPtrList<SC_TriggerSourceSetup> m_triggerSourceSetups;
};
