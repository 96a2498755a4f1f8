#include "SC_SetupA.h"

#include "SC_SetupManager.h"
#include "SC_Status.h"
#include "SC_Text.h"
#include "Z_Exception.h"
#include "Z_Property.h"

#include <QStringList>

namespace {

// Nodes of an aggregate's configuration that hold its parts: the
// description leaves them out.
bool HoldsPart(const Z_String& name)
{
    static const char* const partNodes[] = {"channelConfig", "timebaseConfig", "triggerConfig",
                                            "trSourceConfig"};
    for (const char* part : partNodes) {
        if (name == Z_String(part)) {
            return true;
        }
    }
    return false;
}

QString ValueText(const Z_Property& node)
{
    if (node.Type() == Z_Property::Z_PropertyType::Real) {
        return QString::asprintf("%g", node.ValueAsReal());
    }
    if (node.Type() == Z_Property::Z_PropertyType::Meta) {
        if (node.Children() == nullptr) {
            return QStringLiteral("empty");
        }
        Z_String text;
        return SC_QText(node.Children()->AsString(text));
    }
    return SC_QText(node.ValueAsString());
}

[[noreturn]] void ThrowNotFound(const QString& sectionKey)
{
    struct Missing
    {
        const char* section;
        const char* message;
        uint32_t code;
    };
    static const Missing missing[] = {
        {"channelSetup", "SC_SetupA::instantiate\nChannel setup not found.", SC_Status::ChannelSetupNotFound},
        {"timebaseSetup", "SC_SetupA::instantiate\nTimebase setup not found.",
         SC_Status::TimebaseSetupNotFound},
        {"triggerSetup", "SC_SetupA::instantiate\nTrigger setup not found.", SC_Status::TriggerSetupNotFound},
    };
    for (const Missing& entry : missing) {
        if (sectionKey == QLatin1String(entry.section)) {
            throw Z_Exception(entry.message, entry.code);
        }
    }
    throw Z_Exception("SC_SetupA::instantiate\nTrigger source setup not found.",
                      SC_Status::SourceConfigNotFound);
}

SC_SetupA* CreateFromDefinition(const Z_Property& root, const QString& sectionKey,
                                const Z_Property& definition, const QString& name, int32_t origin)
{
    if (sectionKey == QLatin1String("channelSetup")) {
        return SC_ChannelSetup::Create(definition, name, origin);
    }
    if (sectionKey == QLatin1String("timebaseSetup")) {
        return SC_TimebaseSetup::Create(definition, name, origin);
    }
    if (sectionKey == QLatin1String("triggerSetup")) {
        return SC_TriggerSetup::instantiate(root, definition, name, origin);
    }
    return SC_TriggerSourceSetup::Create(definition, name, origin);
}

QString ClassOfSection(const QString& sectionKey)
{
    static const char* const classes[] = {"SC_ChannelSetup", "SC_TimebaseSetup", "SC_TriggerSetup",
                                          "SC_TriggerSourceSetup"};
    for (const char* className : classes) {
        if (SC_SetupA::KeysOf(QLatin1String(className)).section == sectionKey) {
            return QLatin1String(className);
        }
    }
    return QString();
}

} // namespace

SC_SetupA::Keys SC_SetupA::KeysOf(const QString& className)
{
    static const char* const table[][4] = {
        {"SC_InstrumentSetup", "instrumentSetup", "instrSetupName", "instrComment"},
        {"SC_ChannelSetup", "channelSetup", "chSetupName", "chComment"},
        {"SC_TimebaseSetup", "timebaseSetup", "tbSetupName", "tbComment"},
        {"SC_TriggerSetup", "triggerSetup", "trSetupName", "trComment"},
        {"SC_TriggerSourceSetup", "trSourceSetup", "trSrcSetupName", "trSrcComment"},
    };
    for (const auto& row : table) {
        if (className == QLatin1String(row[0])) {
            return {QLatin1String(row[1]), QLatin1String(row[2]), QLatin1String(row[3])};
        }
    }
    return {};
}

SC_SetupA::SC_SetupA() : SC_SetupA(QStringLiteral("SC_SetupA")) {}

SC_SetupA::SC_SetupA(const QString& className)
    : m_className(className), m_name(QStringLiteral("unnamed")),
      m_configuration(std::make_unique<Z_Property>(""))
{}

SC_SetupA::SC_SetupA(const QString& className, const QString& name, const Z_Property& configuration)
    : m_className(className), m_name(name), m_configuration(std::make_unique<Z_Property>(configuration))
{}

SC_SetupA::~SC_SetupA() = default;

void SC_SetupA::SetOrigin(int32_t origin)
{
    if (origin != 0) {
        m_origin = origin;
    }
}

QString SC_SetupA::Comment() const
{
    const QString key = KeysOf(m_className).comment;
    if (key.isEmpty()) {
        return QString();
    }
    const Z_String* text = m_configuration->FindString(SC_ZText(key));
    return text != nullptr ? SC_QText(*text) : QString();
}

void SC_SetupA::SetComment(const QString& text)
{
    SetOrigin(1);
    const QString key = KeysOf(m_className).comment;
    if (key.isEmpty()) {
        return;
    }
    if (Z_Property* node = m_configuration->Property(SC_ZText(key), -1); node != nullptr) {
        node->ReplaceValue(SC_ZText(text));
    }
}

QString SC_SetupA::Model() const
{
    const Z_String* text = m_configuration->FindString("model");
    return text != nullptr ? SC_QText(*text) : QString();
}

bool SC_SetupA::IsEqual(const SC_SetupA& other) const
{
    return m_className == other.m_className && (*m_configuration && *other.m_configuration);
}

void SC_SetupA::Copy(const SC_SetupA& other)
{
    m_className = other.m_className;
    m_name = other.m_name + QLatin1Char('*');
    m_origin = 0;
    m_configuration = std::make_unique<Z_Property>(*other.m_configuration);
}

QString SC_SetupA::Description() const
{
    QString text;
    for (const Z_Property* node = m_configuration.get(); node != nullptr; node = node->Next()) {
        if (!HoldsPart(node->Name())) {
            text += QStringLiteral("<b>%1 =</b> %2<br>").arg(SC_QText(node->Name()), ValueText(*node));
        }
    }
    return text;
}

Z_Property* SC_SetupA::WriteDefinition(Z_Property& target, const Z_Property& lookup) const
{
    const Keys keys = KeysOf(m_className);
    if (keys.section.isEmpty()) {
        return nullptr;
    }
    const Z_String path = SC_ZText(keys.section + QLatin1Char('.') + m_name);
    if (target.MetaProperty(path, -1) != nullptr || lookup.MetaProperty(path, -1) != nullptr) {
        target.AddProperty(SC_ZText(keys.reference), SC_ZText(m_name));
        return nullptr;
    }
    Z_Property* named = target.AddProperty(SC_ZText(keys.section))->AddProperty(SC_ZText(m_name));
    named->AddProperty(*m_configuration);
    return named;
}

Z_Property& SC_SetupA::WriteInto(Z_Property& target, Z_Property& lookup) const
{
    WriteDefinition(target, lookup);
    return target;
}

SC_SetupA* SC_SetupA::instantiate(const Z_Property& root, const Z_Property* list, const QString& referenceKey,
                                  const QString& sectionKey, int32_t origin)
{
    if (list == nullptr) {
        ThrowNotFound(sectionKey);
    }
    const Z_Property* definition = nullptr;
    QString name;
    const Z_String* reference = list->FindString(SC_ZText(referenceKey));
    if (reference != nullptr) {
        name = SC_QText(*reference);
        definition = root.MetaProperty(SC_ZText(sectionKey + QLatin1Char('.') + name), -1);
    } else if (const Z_Property* section = list->MetaProperty(SC_ZText(sectionKey), -1);
               section != nullptr && section->Children() != nullptr) {
        definition = section->Children();
        name = SC_QText(definition->Name());
    }
    if (definition != nullptr) {
        return CreateFromDefinition(root, sectionKey, *definition, name, origin);
    }
    if (reference != nullptr) {
        if (SC_SetupA* held = SC_SetupManager::instance()->Find(ClassOfSection(sectionKey), name);
            held != nullptr) {
            return held;
        }
    }
    ThrowNotFound(sectionKey);
}
