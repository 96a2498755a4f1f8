#include "SC_InstrumentSetup.h"

#include "SC_ChannelSetup.h"
#include "SC_SetupManager.h"
#include "SC_Status.h"
#include "SC_Text.h"
#include "SC_TimebaseSetup.h"
#include "SC_TriggerSetup.h"
#include "SC_TriggerSourceSetup.h"
#include "Z_Exception.h"
#include "Z_Property.h"

namespace {

const char* const channelNode = "channelConfig";

QString Message(const char* text, const QString& name)
{
    return QStringLiteral("SC_InstrumentSetup::instantiate\n%1 [%2].").arg(QLatin1String(text), name);
}

// The "channelConfig" nodes at the top of the list, checked against the
// announced count.
QList<const Z_Property*> ChannelNodes(const Z_Property* list, int32_t count, const QString& name)
{
    QList<const Z_Property*> nodes;
    for (const Z_Property* node = list; node != nullptr; node = node->Next()) {
        if (node->Name() != Z_String(channelNode)) {
            continue;
        }
        if (nodes.size() >= count) {
            SC_Throw(Message("Too many channels configuration detected in", name),
                     SC_Status::TooManyChannelConfigs);
        }
        if (node->Type() != Z_Property::Z_PropertyType::Meta || node->Children() == nullptr) {
            SC_Throw(Message("Channel configuration property not found in", name),
                     SC_Status::ChannelConfigNotFound);
        }
        nodes.append(node);
    }
    if (nodes.size() != count) {
        SC_Throw(Message("Number of channels configuration detected not match", name),
                 SC_Status::ChannelConfigCountMismatch);
    }
    return nodes;
}

const Z_Property& RequiredMeta(const Z_Property* list, const char* key, const char* missing,
                               const QString& name, uint32_t code)
{
    const Z_Property* node = list->MetaProperty(key, -1);
    if (node == nullptr) {
        SC_Throw(Message(missing, name), code);
    }
    return *node;
}

// Strips the part's definition or reference from the aggregate's copy.
void StripPart(Z_Property& node, const char* section, const char* reference)
{
    if (node.Type() == Z_Property::Z_PropertyType::Meta) {
        node.DeleteProperty(section);
        node.DeleteProperty(reference);
    }
}

// The part node is looked up at any depth: it may stand inside a part
// definition that an earlier strip has already taken out of the copy.
void StripPartNode(Z_Property& configuration, const char* node, const char* section, const char* reference)
{
    if (Z_Property* part = configuration.MetaProperty(node, -1); part != nullptr) {
        StripPart(*part, section, reference);
    }
}

template <typename Part> QString NameOf(const Part* part)
{
    return part != nullptr ? part->Name() : QString();
}

} // namespace

SC_InstrumentSetup::SC_InstrumentSetup() : SC_SetupA(QStringLiteral("SC_InstrumentSetup")) {}

SC_InstrumentSetup::SC_InstrumentSetup(const Z_Property& configuration, const QString& name,
                                       const QList<SC_ChannelSetup*>& channels, SC_TimebaseSetup* timebase,
                                       SC_TriggerSetup* trigger)
    : SC_SetupA(QStringLiteral("SC_InstrumentSetup"), name, configuration), m_channels(channels),
      m_timebase(timebase), m_trigger(trigger)
{}

SC_InstrumentSetup& SC_InstrumentSetup::operator=(const SC_InstrumentSetup& other)
{
    if (this != &other) {
        Copy(other);
        m_channels = other.m_channels;
        m_timebase = other.m_timebase;
        m_trigger = other.m_trigger;
    }
    return *this;
}

SC_InstrumentSetup* SC_InstrumentSetup::instantiate(const Z_Property& root, const Z_Property& definition,
                                                    const QString& name, int32_t origin,
                                                    SC_InstrumentSetup* current)
{
    if (definition.Type() != Z_Property::Z_PropertyType::Meta || definition.Children() == nullptr) {
        return nullptr;
    }
    const Z_Property* list = definition.Children();
    const int32_t* count = list->FindInteger("channels");
    if (count == nullptr || *count < 1) {
        SC_Throw(QStringLiteral("SC_InstrumentSetup::instantiate\nMissing property or channels < 1: %1")
                     .arg(QLatin1String("channels")),
                 SC_Status::MissingProperty);
    }
    const QList<const Z_Property*> channelNodes = ChannelNodes(list, *count, name);
    const Z_Property& timebaseNode =
        RequiredMeta(list, "timebaseConfig", "Timebase configuration property not found in", name,
                     SC_Status::TimebaseConfigNotFound);
    const Z_Property& triggerNode =
        RequiredMeta(list, "triggerConfig", "Trigger configuration property not found in", name,
                     SC_Status::TriggerConfigNotFound);

    QList<SC_ChannelSetup*> channels(*count, nullptr);
    for (const Z_Property* node : channelNodes) {
        SC_SetupA* channel = SC_SetupA::instantiate(root, node->Children(), QStringLiteral("chSetupName"),
                                                    QStringLiteral("channelSetup"), origin);
        const int32_t* position = node->Children()->FindInteger("channel");
        if (position == nullptr) {
            SC_Throw(QStringLiteral("SC_InstrumentSetup::instantiate\nMissing property : %1")
                         .arg(QLatin1String("channel")),
                     SC_Status::MissingProperty);
        }
        // A position outside the vector or given twice would leave a hole.
        if (*position < 1 || *position > *count || channels[*position - 1] != nullptr) {
            SC_Throw(Message("Channel configuration property not found in", name),
                     SC_Status::ChannelConfigNotFound);
        }
        channels[*position - 1] = static_cast<SC_ChannelSetup*>(channel);
    }
    auto* timebase = static_cast<SC_TimebaseSetup*>(
        SC_SetupA::instantiate(root, timebaseNode.Children(), QStringLiteral("tbSetupName"),
                               QStringLiteral("timebaseSetup"), origin));
    auto* trigger = static_cast<SC_TriggerSetup*>(SC_SetupA::instantiate(
        root, triggerNode.Children(), QStringLiteral("trSetupName"), QStringLiteral("triggerSetup"), origin));

    Z_Property configuration(*list);
    for (Z_Property* node = &configuration; node != nullptr; node = node->Next()) {
        if (node->Name() == Z_String(channelNode)) {
            StripPart(*node, "channelSetup", "chSetupName");
        }
    }
    StripPartNode(configuration, "timebaseConfig", "timebaseSetup", "tbSetupName");
    StripPartNode(configuration, "triggerConfig", "triggerSetup", "trSetupName");

    auto setup = std::make_unique<SC_InstrumentSetup>(configuration, name, channels, timebase, trigger);
    setup->SetOrigin(origin);
    if (current != nullptr && current->IsEqualDeep(*setup)) {
        return current;
    }
    return static_cast<SC_InstrumentSetup*>(SC_SetupManager::instance()->Keep(std::move(setup)));
}

SC_ChannelSetup* SC_InstrumentSetup::ChannelSetup(int32_t position) const
{
    return position >= 1 && position <= ChannelCount() ? m_channels[position - 1] : nullptr;
}

bool SC_InstrumentSetup::InsertChannelSetup(int32_t position, SC_ChannelSetup* setup)
{
    if (position < 1 || position > ChannelCount()) {
        return false;
    }
    m_channels[position - 1] = setup;
    return true;
}

QString SC_InstrumentSetup::ChannelSetupName(int32_t position) const
{
    return NameOf(ChannelSetup(position));
}

SC_TriggerSourceSetup* SC_InstrumentSetup::TriggerSourceSetup(const QString& key) const
{
    return m_trigger != nullptr ? m_trigger->TriggerSourceSetup(key) : nullptr;
}

bool SC_InstrumentSetup::UsesChannelSetup(const QString& name) const
{
    for (const SC_ChannelSetup* channel : m_channels) {
        if (channel != nullptr && channel->Name() == name) {
            return true;
        }
    }
    return false;
}

bool SC_InstrumentSetup::UsesTimebaseSetup(const QString& name) const
{
    return m_timebase != nullptr && m_timebase->Name() == name;
}

bool SC_InstrumentSetup::UsesTriggerSetup(const QString& name) const
{
    return m_trigger != nullptr && m_trigger->Name() == name;
}

bool SC_InstrumentSetup::UsesTriggerSourceSetup(const QString& name) const
{
    return m_trigger != nullptr && m_trigger->UsesTriggerSourceSetup(name);
}

bool SC_InstrumentSetup::References(const QString& className, const QString& name) const
{
    if (className == QLatin1String("SC_ChannelSetup")) {
        return UsesChannelSetup(name);
    }
    if (className == QLatin1String("SC_TimebaseSetup")) {
        return UsesTimebaseSetup(name);
    }
    if (className == QLatin1String("SC_TriggerSetup")) {
        return UsesTriggerSetup(name);
    }
    if (className == QLatin1String("SC_TriggerSourceSetup")) {
        return UsesTriggerSourceSetup(name);
    }
    return false;
}

bool SC_InstrumentSetup::IsEqualDeep(const SC_InstrumentSetup& other) const
{
    if (!IsEqual(other) || m_channels.size() != other.m_channels.size()) {
        return false;
    }
    const auto partsEqual = [](const SC_SetupA* a, const SC_SetupA* b) {
        return a == b || (a != nullptr && b != nullptr && a->IsEqual(*b));
    };
    for (qsizetype index = 0; index < m_channels.size(); ++index) {
        if (!partsEqual(m_channels[index], other.m_channels[index])) {
            return false;
        }
    }
    if (!partsEqual(m_timebase, other.m_timebase)) {
        return false;
    }
    if (m_trigger == nullptr || other.m_trigger == nullptr) {
        return m_trigger == other.m_trigger;
    }
    return m_trigger->IsEqualDeep(*other.m_trigger);
}

void SC_InstrumentSetup::SetOrigin(int32_t origin)
{
    SC_SetupA::SetOrigin(origin);
    for (SC_ChannelSetup* channel : m_channels) {
        if (channel != nullptr) {
            channel->SetOrigin(origin);
        }
    }
    if (m_timebase != nullptr) {
        m_timebase->SetOrigin(origin);
    }
    if (m_trigger != nullptr) {
        m_trigger->SetOrigin(origin);
    }
}

QString SC_InstrumentSetup::Description() const
{
    QString text = SC_SetupA::Description();
    for (int32_t position = 1; position <= ChannelCount(); ++position) {
        text +=
            QStringLiteral("<br><b>Channel %1 setup</b> = %2").arg(position).arg(ChannelSetupName(position));
    }
    text += QStringLiteral("<br><b>Timebase setup</b> = %1").arg(NameOf(m_timebase));
    text += QStringLiteral("<br><b>Trigger setup</b> = %1").arg(NameOf(m_trigger));
    return text;
}

Z_Property& SC_InstrumentSetup::WriteInto(Z_Property& target, Z_Property& lookup) const
{
    Z_Property* written = WriteDefinition(target, lookup);
    if (written == nullptr) {
        return target;
    }
    for (Z_Property* node = written->Children(); node != nullptr; node = node->Next()) {
        if (node->Type() != Z_Property::Z_PropertyType::Meta) {
            continue;
        }
        if (node->Name() == Z_String(channelNode) && node->Children() != nullptr) {
            const int32_t* position = node->Children()->FindInteger("channel");
            if (const SC_ChannelSetup* channel = position != nullptr ? ChannelSetup(*position) : nullptr;
                channel != nullptr) {
                channel->WriteInto(*node, lookup);
            }
        } else if (node->Name() == Z_String("timebaseConfig") && m_timebase != nullptr) {
            m_timebase->WriteInto(*node, lookup);
        } else if (node->Name() == Z_String("triggerConfig") && m_trigger != nullptr) {
            m_trigger->WriteInto(*node, lookup);
        }
    }
    return target;
}
