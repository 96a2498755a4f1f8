#include "SC_SetupManager.h"

#include "SC_Status.h"
#include "Z_Exception.h"

#include <new>

namespace {

SC_SetupManager* theManager = nullptr;

} // namespace

SC_SetupManager* SC_SetupManager::instance()
{
    if (theManager == nullptr) {
        theManager = new (std::nothrow) SC_SetupManager();
        if (theManager == nullptr) {
            throw Z_Exception("SC_SetupManager instantiation failed.", SC_Status::SetupManagerFailed);
        }
    }
    return theManager;
}

bool SC_SetupManager::Exists()
{
    return theManager != nullptr;
}

void SC_SetupManager::Destroy()
{
    delete theManager;
    theManager = nullptr;
}

template <typename Action> bool SC_SetupManager::WithList(const QString& className, Action action) const
{
    return const_cast<SC_SetupManager*>(this)->WithList(className, action);
}

template <typename Action> bool SC_SetupManager::WithList(const QString& className, Action action)
{
    if (className == QLatin1String("SC_InstrumentSetup")) {
        action(m_instrumentSetups);
    } else if (className == QLatin1String("SC_ChannelSetup")) {
        action(m_channelSetups);
    } else if (className == QLatin1String("SC_TimebaseSetup")) {
        action(m_timebaseSetups);
    } else if (className == QLatin1String("SC_TriggerSetup")) {
        action(m_triggerSetups);
    } else if (className == QLatin1String("SC_TriggerSourceSetup")) {
        action(m_triggerSourceSetups);
    } else {
        return false;
    }
    return true;
}

SC_SetupA* SC_SetupManager::Find(const QString& className, const QString& name) const
{
    SC_SetupA* found = nullptr;
    WithList(className, [&](auto& list) { found = list.FindByName(name); });
    return found;
}

SC_SetupA* SC_SetupManager::Add(SC_SetupA* setup)
{
    SC_SetupA* held = nullptr;
    WithList(setup->ClassName(), [&](auto& list) {
        using Setup = typename std::remove_reference_t<decltype(list)>::SetupType;
        held = list.Add(static_cast<Setup*>(setup));
    });
    return held;
}

SC_SetupA* SC_SetupManager::Keep(std::unique_ptr<SC_SetupA> setup)
{
    SC_SetupA* held = Add(setup.get());
    if (held == setup.get()) {
        setup.release();
    }
    return held;
}

void SC_SetupManager::Rename(const QString& className, const QString& oldName, const QString& newName)
{
    WithList(className, [&](auto& list) { list.Rename(oldName, newName); });
}

bool SC_SetupManager::Remove(const QString& className, const QString& name)
{
    SC_SetupA* setup = Find(className, name);
    if (setup == nullptr || !OwnerOf(className, name).isNull()) {
        return false;
    }
    bool removed = false;
    WithList(className, [&](auto& list) {
        using Setup = typename std::remove_reference_t<decltype(list)>::SetupType;
        removed = list.Remove(static_cast<const Setup*>(setup));
    });
    return removed;
}

QString SC_SetupManager::OwnerOf(const QString& className, const QString& name) const
{
    if (className == QLatin1String("SC_ChannelSetup")) {
        return m_instrumentSetups.ChannelSetupOwner(name);
    }
    if (className == QLatin1String("SC_TimebaseSetup")) {
        return m_instrumentSetups.TimebaseSetupOwner(name);
    }
    if (className == QLatin1String("SC_TriggerSetup")) {
        return m_instrumentSetups.TriggerSetupOwner(name);
    }
    if (className == QLatin1String("SC_TriggerSourceSetup")) {
        for (const auto& trigger : m_triggerSetups.Setups()) {
            if (trigger->UsesTriggerSourceSetup(name)) {
                return trigger->Name();
            }
        }
    }
    return QString();
}

int32_t SC_SetupManager::Count(const QString& className) const
{
    int32_t count = 0;
    WithList(className, [&](const auto& list) { count = list.Count(); });
    return count;
}

QStringList SC_SetupManager::Names(const QString& className, bool withOrigin) const
{
    QStringList names;
    WithList(className,
             [&](const auto& list) { names = withOrigin ? list.NamesWithOrigin() : list.Names(); });
    return names;
}
