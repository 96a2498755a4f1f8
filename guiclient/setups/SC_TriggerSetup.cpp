#include "SC_TriggerSetup.h"

#include "SC_SetupManager.h"
#include "SC_Status.h"
#include "SC_Text.h"
#include "SC_TriggerSourceSetup.h"
#include "Z_Exception.h"
#include "Z_Property.h"

namespace {

const char* const sourceNode = "trSourceConfig";

// The "trSourceConfig" nodes at the top of the list, checked against the
// count the list announces.
QList<const Z_Property*> SourceNodes(const Z_Property* list, int32_t count, const QString& name)
{
    QList<const Z_Property*> nodes;
    for (const Z_Property* node = list; node != nullptr; node = node->Next()) {
        if (node->Name() != Z_String(sourceNode)) {
            continue;
        }
        if (nodes.size() >= count) {
            SC_Throw(QStringLiteral(
                         "SC_TriggerSetup::instantiate\nToo many sources configuration detected in [%1].")
                         .arg(name),
                     SC_Status::TooManySourceConfigs);
        }
        if (node->Type() != Z_Property::Z_PropertyType::Meta || node->Children() == nullptr) {
            SC_Throw(QStringLiteral(
                         "SC_TriggerSetup::instantiate\nTrigger source configuration property not found in "
                         "[%1].")
                         .arg(name),
                     SC_Status::SourceConfigNotFound);
        }
        nodes.append(node);
    }
    if (nodes.size() != count) {
        SC_Throw(QStringLiteral(
                     "SC_Trigger::instantiate\nNumber of sources configuration detected not match in [%1].")
                     .arg(name),
                 SC_Status::SourceConfigCountMismatch);
    }
    return nodes;
}

} // namespace

SC_TriggerSetup::SC_TriggerSetup() : SC_SetupA(QStringLiteral("SC_TriggerSetup")) {}

SC_TriggerSetup::SC_TriggerSetup(const Z_Property& configuration, const QString& name,
                                 const QList<Entry>& sources)
    : SC_SetupA(QStringLiteral("SC_TriggerSetup"), name, configuration), m_sources(sources)
{}

SC_TriggerSetup& SC_TriggerSetup::operator=(const SC_TriggerSetup& other)
{
    if (this != &other) {
        Copy(other);
        m_sources = other.m_sources;
    }
    return *this;
}

SC_TriggerSetup* SC_TriggerSetup::instantiate(const Z_Property& root, const Z_Property& definition,
                                              const QString& name, int32_t origin)
{
    const Z_Property* list =
        definition.Type() == Z_Property::Z_PropertyType::Meta ? definition.Children() : nullptr;
    const int32_t* count = list != nullptr ? list->FindInteger("trSources") : nullptr;
    if (count == nullptr) {
        SC_Throw(QStringLiteral("SC_TriggerSetup::instantiate\nMissing property : %1")
                     .arg(QLatin1String("trSources")),
                 SC_Status::MissingProperty);
    }
    if (*count < 1) {
        SC_Throw(QStringLiteral("SC_TriggerSetup::instantiate\nTrigger source config not found. : %1")
                     .arg(QLatin1String("trSources")),
                 SC_Status::NoSourceConfig);
    }
    QList<Entry> sources;
    for (const Z_Property* node : SourceNodes(list, *count, name)) {
        SC_SetupA* source = SC_SetupA::instantiate(root, node->Children(), QStringLiteral("trSrcSetupName"),
                                                   QStringLiteral("trSourceSetup"), origin);
        const Z_String* key = node->Children()->FindString("trSource");
        sources.append({key != nullptr ? SC_QText(*key) : QStringLiteral("not found"),
                        static_cast<SC_TriggerSourceSetup*>(source)});
    }
    Z_Property configuration(*list);
    for (Z_Property* node = &configuration; node != nullptr; node = node->Next()) {
        if (node->Name() == Z_String(sourceNode) && node->Type() == Z_Property::Z_PropertyType::Meta) {
            node->DeleteProperty("trSourceSetup");
            node->DeleteProperty("trSrcSetupName");
        }
    }
    auto setup = std::make_unique<SC_TriggerSetup>(configuration, name, sources);
    setup->SetOrigin(origin);
    return static_cast<SC_TriggerSetup*>(SC_SetupManager::instance()->Keep(std::move(setup)));
}

SC_TriggerSourceSetup* SC_TriggerSetup::TriggerSourceSetup(const QString& key) const
{
    for (auto it = m_sources.crbegin(); it != m_sources.crend(); ++it) {
        if (it->first == key) {
            return it->second;
        }
    }
    return nullptr;
}

void SC_TriggerSetup::SetTriggerSourceSetup(SC_TriggerSourceSetup* setup, const QString& key)
{
    for (auto it = m_sources.rbegin(); it != m_sources.rend(); ++it) {
        if (it->first == key) {
            it->second = setup;
            return;
        }
    }
    m_sources.append({key, setup});
}

bool SC_TriggerSetup::UsesTriggerSourceSetup(const QString& name) const
{
    return TriggerSourceNames().contains(name);
}

QStringList SC_TriggerSetup::TriggerSourceNames() const
{
    QStringList names;
    for (const Entry& entry : m_sources) {
        names.append(entry.second->Name());
    }
    return names;
}

QStringList SC_TriggerSetup::TriggerSourceKeys() const
{
    QStringList keys;
    for (const Entry& entry : m_sources) {
        keys.append(entry.first);
    }
    return keys;
}

bool SC_TriggerSetup::IsEqualDeep(const SC_TriggerSetup& other) const
{
    if (!IsEqual(other) || m_sources.size() != other.m_sources.size()) {
        return false;
    }
    for (const Entry& entry : m_sources) {
        const SC_TriggerSourceSetup* theirs = other.TriggerSourceSetup(entry.first);
        if (theirs == nullptr || !entry.second->IsEqual(*theirs)) {
            return false;
        }
    }
    return true;
}

void SC_TriggerSetup::SetOrigin(int32_t origin)
{
    SC_SetupA::SetOrigin(origin);
    for (const Entry& entry : m_sources) {
        entry.second->SetOrigin(origin);
    }
}

QString SC_TriggerSetup::Description() const
{
    QString text = SC_SetupA::Description();
    for (const Entry& entry : m_sources) {
        text += QStringLiteral("<br><b>Trigger Source [%1] setup</b> = %2")
                    .arg(entry.first, entry.second->Name());
    }
    return text;
}

Z_Property& SC_TriggerSetup::WriteInto(Z_Property& target, Z_Property& lookup) const
{
    Z_Property* written = WriteDefinition(target, lookup);
    if (written == nullptr) {
        return target;
    }
    for (Z_Property* node = written->Children(); node != nullptr; node = node->Next()) {
        if (node->Name() != Z_String(sourceNode) || node->Type() != Z_Property::Z_PropertyType::Meta) {
            continue;
        }
        const Z_String* key =
            node->Children() != nullptr ? node->Children()->FindString("trSource") : nullptr;
        if (key == nullptr) {
            continue;
        }
        if (const SC_TriggerSourceSetup* source = TriggerSourceSetup(SC_QText(*key)); source != nullptr) {
            source->WriteInto(*node, lookup);
        }
    }
    return target;
}
