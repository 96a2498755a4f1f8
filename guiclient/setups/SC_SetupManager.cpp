#include "SC_SetupManager.h"

#include "SC_Status.h"
#include "SC_Text.h"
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

namespace {

bool IsFilledMeta(const Z_Property* node)
{
    return node != nullptr && node->Type() == Z_Property::Z_PropertyType::Meta && node->Children() != nullptr;
}

// The direct child of that name, null when there is none.
Z_Property* DirectChild(Z_Property& parent, const char* name)
{
    for (Z_Property* child = parent.Children(); child != nullptr; child = child->Next()) {
        if (child->Name() == Z_String(name)) {
            return child;
        }
    }
    return nullptr;
}

// The string value of the old key ("not found" when absent) moves to a new
// key at the end of the same parent.
void MoveKey(Z_Property& parent, const char* from, const char* to)
{
    Z_String value("not found");
    if (const Z_Property* old = DirectChild(parent, from); old != nullptr) {
        value = old->ValueAsString();
        parent.DeleteProperty(Z_String(from));
    }
    parent.AddProperty(Z_String(to), value);
}

void UpgradeSection(const QString& section, Z_Property& setup)
{
    if (section == QLatin1String("instrumentSetup")) {
        for (Z_Property* child = setup.Children(); child != nullptr; child = child->Next()) {
            const QString name = SC_QText(child->Name());
            if (child->Type() != Z_Property::Z_PropertyType::Meta) {
                continue;
            }
            if (name == QLatin1String("channelConfig")) {
                MoveKey(*child, "setupName", "chSetupName");
            } else if (name == QLatin1String("timebaseConfig")) {
                MoveKey(*child, "setupName", "tbSetupName");
            } else if (name == QLatin1String("triggerConfig")) {
                MoveKey(*child, "setupName", "trSetupName");
            }
        }
        MoveKey(setup, "comment", "instrComment");
    } else if (section == QLatin1String("channelSetup")) {
        double limit = 0.0;
        if (const Z_Property* old = DirectChild(setup, "chBandwidthLimit"); old != nullptr) {
            limit = old->ValueAsReal();
            setup.DeleteProperty(Z_String("chBandwidthLimit"));
        }
        setup.AddProperty(Z_String("chBandwidthLimit"), limit * 1e6);
        MoveKey(setup, "comment", "chComment");
    } else if (section == QLatin1String("timebaseSetup")) {
        MoveKey(setup, "comment", "tbComment");
    } else if (section == QLatin1String("triggerSetup")) {
        MoveKey(setup, "class", "trClass");
        setup.AddProperty(Z_String("trSources"), int32_t{1});
        MoveKey(setup, "comment", "trComment");
        if (Z_Property* source = setup.MetaProperty("trSourceSetup", -1);
            source != nullptr && IsFilledMeta(source->Children()) && source->Children() != nullptr) {
            MoveKey(*source->Children(), "comment", "trSrcComment");
        }
    } else if (section == QLatin1String("trSourceSetup")) {
        MoveKey(setup, "comment", "trSrcComment");
    }
}

} // namespace

void SC_SetupManager::makePropertyCompatible(Z_Property& root)
{
    for (Z_Property* node = &root; node != nullptr; node = node->Next()) {
        const QString name = SC_QText(node->Name());
        if (!name.contains(QLatin1String("Setup"))) {
            if (name.contains(QLatin1String("instrumentConfig")) &&
                node->Type() == Z_Property::Z_PropertyType::Meta) {
                MoveKey(*node, "setupName", "instrSetupName");
            }
            continue;
        }
        if (!IsFilledMeta(node) || !IsFilledMeta(node->Children())) {
            throw Z_Exception(
                "SC_SetupManager::makePropertyCompatible\nInvalid or corrupted file, bad property.",
                SC_Status::BadFileProperty);
        }
        UpgradeSection(name, *node->Children());
    }
}

int32_t SC_SetupManager::loadSetupsFromProperty(const Z_Property& root, QStringList& messages, int32_t origin)
{
    int32_t count = 0;
    for (const Z_Property* node = &root; node != nullptr; node = node->Next()) {
        const QString section = SC_QText(node->Name());
        if (!section.contains(QLatin1String("Setup"))) {
            if (section == QLatin1String("instrumentConfig")) {
                ++count;
            }
            continue;
        }
        if (!IsFilledMeta(node)) {
            throw Z_Exception(
                "SC_SetupManager::loadSetupsFromProperty\nInvalid or corrupted file, bad property.",
                SC_Status::BadFileProperty);
        }
        const Z_Property& named = *node->Children();
        const QString name = SC_QText(named.Name());
        SC_SetupA* held = nullptr;
        const char* line = nullptr;
        if (section == QLatin1String("instrumentSetup")) {
            held = SC_InstrumentSetup::instantiate(root, named, name, origin, nullptr);
            line = "Instrument setup [%1] loaded.";
        } else if (section == QLatin1String("channelSetup")) {
            held = SC_ChannelSetup::Create(named, name, origin);
            line = "Channel setup [%1] loaded.";
        } else if (section == QLatin1String("timebaseSetup")) {
            held = SC_TimebaseSetup::Create(named, name, origin);
            line = "Timebase setup [%1] loaded.";
        } else if (section == QLatin1String("triggerSetup")) {
            held = SC_TriggerSetup::instantiate(root, named, name, origin);
            line = "Trigger setup [%1] loaded.";
        } else if (section == QLatin1String("trSourceSetup")) {
            held = SC_TriggerSourceSetup::Create(named, name, origin);
            line = "Trigger source setup [%1] loaded.";
        }
        if (held != nullptr) {
            messages.append(QString::fromLatin1(line).arg(held->Name()));
        }
    }
    return count;
}
