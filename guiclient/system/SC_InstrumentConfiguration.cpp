#include "SC_InstrumentConfiguration.h"

#include "IC_ServerIdentity.h"
#include "MVP_AttributeRange.h"
#include "SC_IInstrument.h"
#include "SC_IServer.h"
#include "SC_Identity.h"
#include "SC_InstrumentSetup.h"
#include "SC_Options.h"
#include "SC_ResourceNames.h"
#include "SC_Status.h"
#include "SC_Text.h"
#include "Z_Exception.h"
#include "Z_Property.h"

#include <QCoreApplication>

#include <algorithm>
#include <sstream>

namespace {

constexpr int32_t tdcClass = 3;

// The most channels, and the most external inputs, the client lists for one
// instrument: far above the 20 modules of 8 channels and 8 external inputs
// an instrument has. A corrupted identity's count would otherwise make the
// client loop for ever, or ask its server once per input billions of times.
constexpr int32_t maxInputs = 1024;

int32_t ChannelCount(const SC_Identity& identity)
{
    return std::clamp(identity.Channels(), 0, maxInputs);
}

uint32_t ExternalCount(const SC_Identity& identity)
{
    return std::min<uint32_t>(identity.TotExtTr(), maxInputs);
}

QString ConfigurationTr(const char* text)
{
    return QCoreApplication::translate("SC_InstrumentConfiguration", text);
}

[[noreturn]] void ThrowAt(int32_t line, const QString& message, uint32_t code)
{
    throw Z_Exception(SC_ZText(message), code, "SC_InstrumentConfiguration", line);
}

int32_t OptionValue(const char* key)
{
    return SC_Options::instance()->Value(QLatin1String(key)).toInt();
}

} // namespace

SC_InstrumentConfiguration::SC_InstrumentConfiguration(SC_IInstrument* instrument,
                                                       const Z_Property& description)
    : m_instrument(instrument)
{
    const Z_Property* list = description.Children();
    if (list != nullptr) {
        if (const Z_Property* identity = list->MetaProperty("identity", -1); identity != nullptr) {
            m_identity = std::make_unique<SC_Identity>(SC_LoneCopy(*identity));
            m_identityName = SC_QText(m_identity->ValueAsString(Z_String(""), "name"));
            m_name = QString::number(m_identity->SerialNumber());
        }
        for (const Z_Property* slave = list->MetaProperty("slave", -1); slave != nullptr;
             slave = slave->Next() != nullptr ? slave->Next()->MetaProperty("slave", 0) : nullptr) {
            auto module = std::make_unique<SC_Identity>(SC_LoneCopy(*slave));
            const int32_t number = module->ModuleNumber();
            m_modules.emplace_back(number, std::move(module));
        }
        m_index = list->ValueAsInteger(m_index, "index", -1);
        m_classText = SC_QText(list->ValueAsString(SC_ZText(m_classText), "class", -1));
        m_busText = SC_QText(list->ValueAsString(SC_ZText(m_busText), "ZKBus", -1));
        m_id = list->ValueAsInteger(m_id, "id", -1);
        m_slaves = list->ValueAsInteger(m_slaves, "slaves", -1);
    }
    ReadState();
    m_polledCounter = m_state.ConfigChangedEventCounter();
    ReadConnectorNames();
}

SC_InstrumentConfiguration::~SC_InstrumentConfiguration() = default;

void SC_InstrumentConfiguration::ReadConnectorNames()
{
    for (const QString& resource : ChannelNames(true, true, false)) {
        const QString subResource = SC_SubResourceOf(resource);
        QString connector;
        // A failed read files nothing: the input then shows "?".
        if (GetAttrValue(QStringLiteral("<%1>%2").arg(subResource, QLatin1String("chConnectorName")),
                         connector)) {
            m_connectorNames.emplace_back(subResource, connector);
        }
    }
}

SC_IServer* SC_InstrumentConfiguration::Server() const
{
    return m_instrument->Server();
}

QString SC_InstrumentConfiguration::ServerName() const
{
    return Server() != nullptr ? Server()->identity().Name() : QString();
}

void SC_InstrumentConfiguration::SetStateProperty(std::unique_ptr<Z_Property> tree)
{
    m_state.SetProperty(std::move(tree));
    // Against the counter of the last poll, not of the tree before: a state
    // read in between (a run's lock check) took the change into the record,
    // and the record alone would show none.
    const QString counter = m_state.ConfigChangedEventCounter();
    m_configChangedSincePoll = !m_polledCounter.isNull() && counter != m_polledCounter;
    m_polledCounter = counter;
}

const SC_Identity* SC_InstrumentConfiguration::Identity(int32_t module) const
{
    if (module == -1) {
        return m_identity.get();
    }
    for (auto it = m_modules.crbegin(); it != m_modules.crend(); ++it) {
        if (it->first == module) {
            return it->second.get();
        }
    }
    return nullptr;
}

const SC_Identity& SC_InstrumentConfiguration::IdentityOrEmpty() const
{
    static const SC_Identity empty(Z_Property("identity"));
    return m_identity != nullptr ? *m_identity : empty;
}

bool SC_InstrumentConfiguration::IsSingleShotCapable() const
{
    const int32_t instrumentClass = IdentityOrEmpty().Class();
    return instrumentClass != 5 && instrumentClass != 7;
}

QString SC_InstrumentConfiguration::ConnectorName(const QString& subResource) const
{
    for (const auto& [name, connector] : m_connectorNames) {
        if (name == subResource) {
            return connector;
        }
    }
    return QStringLiteral("?");
}

QString SC_InstrumentConfiguration::ChannelName(int32_t channel) const
{
    if (channel == -1) {
        return SubResourceName(QStringLiteral("common"));
    }
    if (channel == -2) {
        return SubResourceName(QStringLiteral("veto"));
    }
    return QStringLiteral("%1<ch%2>").arg(m_name).arg(channel);
}

QString SC_InstrumentConfiguration::ExternalName(int32_t input) const
{
    return QStringLiteral("%1<ext%2>").arg(m_name).arg(input);
}

QString SC_InstrumentConfiguration::SubResourceName(const QString& subResource) const
{
    return QStringLiteral("%1<%2>").arg(m_name, subResource);
}

QString SC_InstrumentConfiguration::InstrumentResourceName(int32_t module, bool showServer) const
{
    const SC_Identity* identity = Identity(module);
    if (identity == nullptr) {
        return QString();
    }
    QString text;
    switch (OptionValue("General/ResourceFormat/InstrumentFormat")) {
    case 0:
        // One substitution: a model read from the instrument may hold "%1",
        // which a second substitution would fill with the serial number.
        text = QStringLiteral("%1 %2").arg(IdentityOrEmpty().Model(),
                                           QString::number(IdentityOrEmpty().SerialNumber()));
        break;
    case 1:
        text = QString::number(identity->SerialNumber());
        break;
    case 2:
        text = m_identityName;
        break;
    case 3:
        text = QStringLiteral("%1%2%3 %4")
                   .arg(identity->Bus())
                   .arg(QLatin1String("::"))
                   .arg(identity->PosInCrate())
                   .arg(m_identityName);
        break;
    default:
        break;
    }
    return showServer ? QStringLiteral("%1::%2").arg(ServerName(), text) : text;
}

QString SC_InstrumentConfiguration::ChannelResourceName(const QString& resource, bool showServer)
{
    const QString subResource = SC_SubResourceOf(resource);
    const std::weak_ptr<const bool> life = m_life;
    QString input;
    switch (OptionValue("General/ResourceFormat/ChannelFormat")) {
    case 0:
        input = ChannelLabel(subResource);
        break;
    case 1:
        input = subResource;
        break;
    case 2:
        input = ChannelLabel(subResource);
        if (!resource.contains(QStringLiteral("common")) && !resource.contains(QStringLiteral("veto")) &&
            input != subResource) {
            input += QStringLiteral(" %1").arg(subResource);
        }
        break;
    default:
        break;
    }
    if (life.expired()) {
        return QString();
    }
    return QStringLiteral("%1::%2").arg(InstrumentResourceName(-1, showServer), input);
}

QString SC_InstrumentConfiguration::ChannelLabel(const QString& subResource)
{
    QString label;
    if (!GetAttrValue(QStringLiteral("<%1>channelName").arg(subResource), label)) {
        return QString();
    }
    return label;
}

QString SC_InstrumentConfiguration::ChannelLabel(int32_t channel)
{
    return ChannelLabel(QStringLiteral("ch%1").arg(channel));
}

QStringList SC_InstrumentConfiguration::ChannelLabels()
{
    QStringList labels;
    const std::weak_ptr<const bool> life = m_life;
    const int32_t count = ChannelCount(IdentityOrEmpty());
    for (int32_t channel = 1; channel <= count; ++channel) {
        labels.append(ChannelLabel(channel));
        if (life.expired()) {
            return {};
        }
    }
    return labels;
}

QStringList SC_InstrumentConfiguration::ChannelNames(bool channels, bool externals, bool onlyEnabled)
{
    const SC_Identity& identity = IdentityOrEmpty();
    const std::weak_ptr<const bool> life = m_life;
    QStringList names;
    if (channels) {
        const int32_t count = ChannelCount(identity);
        for (int32_t channel = 1; channel <= count; ++channel) {
            const QString name = ChannelName(channel);
            const bool listed = !onlyEnabled || IsChannelEnabled(name);
            if (life.expired()) {
                return {};
            }
            if (listed) {
                names.append(name);
            }
        }
    }
    if (!externals) {
        return names;
    }
    const uint32_t total = ExternalCount(identity);
    const auto modules = static_cast<uint32_t>(identity.Modules());
    const auto configured = static_cast<uint32_t>(identity.ConfExtTr());
    // No module or no input per module: no external input, as the server
    // lists none either.
    const uint32_t perModule = modules != 0 ? total / modules : 0;
    if (perModule != 0) {
        const uint32_t configuredPerModule = configured / modules;
        for (uint32_t input = 1; input <= total; ++input) {
            if ((input - 1) % perModule < configuredPerModule) {
                names.append(ExternalName(static_cast<int32_t>(input)));
            }
        }
    }
    if (identity.Class() == tdcClass) {
        names.append(ChannelName(-1));
        names.append(ChannelName(-2));
    }
    return names;
}

QStringList SC_InstrumentConfiguration::DisabledChannelNames()
{
    QStringList names;
    const std::weak_ptr<const bool> life = m_life;
    const int32_t count = ChannelCount(IdentityOrEmpty());
    for (int32_t channel = 1; channel <= count; ++channel) {
        const QString name = ChannelName(channel);
        const bool enabled = IsChannelEnabled(name);
        if (life.expired()) {
            return {};
        }
        if (!enabled) {
            names.append(name);
        }
    }
    return names;
}

bool SC_InstrumentConfiguration::HasEnabledChannels()
{
    return !ChannelNames(true, false, true).isEmpty();
}

bool SC_InstrumentConfiguration::IsChannelEnabled(const QString& resource)
{
    if (resource.contains(QStringLiteral("common")) || resource.contains(QStringLiteral("veto"))) {
        return true;
    }
    const QString suffix = SC_ResourceSuffix(resource);
    const std::weak_ptr<const bool> life = m_life;
    QString use;
    if (!GetAttrValue(suffix + QStringLiteral("channelUse"), use) || use != QStringLiteral("on") ||
        life.expired()) {
        return false;
    }
    QString enable;
    return GetAttrValue(suffix + QStringLiteral("channelEnable"), enable) &&
           enable == QStringLiteral("enabled");
}

Z_Property& SC_InstrumentConfiguration::WriteDescription(Z_Property& tree)
{
    Z_Property* node = tree.AddProperty("instrumentConfig");
    node->AddProperty("name", SC_ZText(m_identityName));
    IdentityOrEmpty().WriteTo(*node, false);
    node->AddProperty("index", m_index);
    node->AddProperty("class", SC_ZText(m_classText));
    node->AddProperty("ZKBus", SC_ZText(m_busText));
    node->AddProperty("id", m_id);
    node->AddProperty("slaves", m_slaves);
    for (const auto& module : m_modules) {
        module.second->WriteTo(*node, true);
    }
    node->AddProperty("instrSetupName",
                      SC_ZText(m_setup != nullptr ? m_setup->Name() : QStringLiteral("Unknown")));
    // Taken before the request: a listener of its busy mark may end the
    // library or drop the server, deleting this configuration.
    const QString hostName = ServerName();
    if (QString destination; GetAttrValue(QStringLiteral("rnDestination"), destination)) {
        node->AddProperty("rnDestination", SC_ZText(destination));
    }
    node->AddProperty("Hostname", SC_ZText(hostName));
    return tree;
}

int32_t SC_InstrumentConfiguration::Stop()
{
    return m_instrument->Stop(m_index);
}

int32_t SC_InstrumentConfiguration::Continue()
{
    return m_instrument->Continue(m_index);
}

int32_t SC_InstrumentConfiguration::Calibrate(bool fast)
{
    return m_instrument->Calibrate(m_index, fast);
}

int32_t SC_InstrumentConfiguration::Unlock()
{
    return m_instrument->Unlock(m_index);
}

int32_t SC_InstrumentConfiguration::LockFrontPanel(bool lock)
{
    return m_instrument->LockFrontPanel(m_index, lock);
}

int32_t SC_InstrumentConfiguration::InstrumentFinder(int32_t value)
{
    return m_instrument->InstrumentFinder(m_index, value);
}

int32_t SC_InstrumentConfiguration::GetRecoveryInfo(QString& information)
{
    return m_instrument->GetRecoveryInfo(m_index, information);
}

int32_t SC_InstrumentConfiguration::SetRecoveryInfo(const QString& information)
{
    return m_instrument->SetRecoveryInfo(m_index, information);
}

int32_t SC_InstrumentConfiguration::Run(IS_Definitions::RunMode mode)
{
    // Mode 4 belongs to the single-shot machine, which runs under the lock.
    if (mode != static_cast<IS_Definitions::RunMode>(4) && m_state.IsLocked()) {
        return SC_Status::InstrumentLocked;
    }
    return m_instrument->Run(m_index, mode);
}

int32_t SC_InstrumentConfiguration::SetActiveStateMachine(IS_Definitions::StateMachine machine)
{
    if (m_state.IsLocked()) {
        return SC_Status::InstrumentLocked;
    }
    return m_instrument->SetActiveStateMachine(m_index, machine);
}

bool SC_InstrumentConfiguration::AttributesList(QStringList& names)
{
    return m_instrument->AttributesList(m_index, names) == SC_Status::Success;
}

bool SC_InstrumentConfiguration::GetAttrValues(const QStringList& names, QStringList& values)
{
    return m_instrument->GetAttrValues(m_index, names, values) == SC_Status::Success;
}

bool SC_InstrumentConfiguration::GetAttrRanges(const QStringList& names, QStringList& ranges)
{
    return m_instrument->GetAttrRanges(m_index, names, ranges) == SC_Status::Success;
}

bool SC_InstrumentConfiguration::GetAttrValue(const QString& name, QString& value)
{
    QStringList values{QString()};
    if (!GetAttrValues(QStringList{name}, values) || values.isEmpty()) {
        return false;
    }
    value = values.first();
    return true;
}

bool SC_InstrumentConfiguration::SetAttrValue(const QString& name, const QString& value)
{
    return SetAttrValues(QStringList{name}, QStringList{value});
}

bool SC_InstrumentConfiguration::SetAttrValueOn(const QStringList& resources, const QString& name,
                                                const QString& value)
{
    QStringList names;
    QStringList values;
    for (const QString& resource : resources) {
        names.append(SC_ResourceSuffix(resource) + name);
        values.append(value);
    }
    return SetAttrValues(names, values);
}

bool SC_InstrumentConfiguration::SetAttrValues(const QStringList& names, const QStringList& values)
{
    const int32_t status = m_instrument->SetAttrValues(m_index, names, values);
    if (SC_IServer::Ended(status)) {
        return false;
    }
    // The instrument is shown and reported by its name: a name written is
    // read back as the instrument holds it, or the one shown stays the
    // former until the configuration is read again.
    if (names.contains(QStringLiteral("name"))) {
        ReadName();
    }
    return status == SC_Status::Success;
}

int32_t SC_InstrumentConfiguration::ReadName()
{
    QStringList values{QString()};
    const int32_t status = m_instrument->GetAttrValues(m_index, QStringList{QStringLiteral("name")}, values);
    if (status == SC_Status::Success && !values.isEmpty()) {
        m_identityName = values.first();
    }
    return status;
}

bool SC_InstrumentConfiguration::ReadAttrRange(const QStringList& prefixes, const QString& name,
                                               MVP_AttributeRange& range)
{
    QStringList names;
    for (const QString& prefix : prefixes) {
        names.append(prefix + name);
    }
    QStringList ranges;
    if (!GetAttrRanges(names, ranges)) {
        return false;
    }
    for (const QString& text : ranges) {
        if (const std::unique_ptr<Z_Property> tree = SC_TreeOrNull(text); tree != nullptr) {
            range.Combine(tree.get());
        }
    }
    return true;
}

bool SC_InstrumentConfiguration::ReadConfiguration()
{
    QString text;
    if (m_instrument->Configuration(m_index, m_identityName, text) != SC_Status::Success) {
        return false;
    }
    if (SC_IServer::Ended(ReadName())) {
        return false;
    }
    if (text.isEmpty()) {
        return false;
    }
    std::unique_ptr<Z_Property> tree = SC_TreeOrNull(text);
    if (tree == nullptr) {
        ThrowAt(__LINE__, ConfigurationTr("Invalid property string representation: %1").arg(text),
                SC_Status::NotPropertyTree);
    }
    if (tree->Type() == Z_Property::Z_PropertyType::Invalid) {
        ThrowAt(__LINE__, ConfigurationTr("Invalid property: %1").arg(text), SC_Status::InvalidProperty);
    }
    const Z_Property* node = tree->MetaProperty("instrumentSetup", -1);
    if (node == nullptr) {
        ThrowAt(__LINE__, ConfigurationTr("No instrument setup in the received config."),
                SC_Status::NoInstrumentSetup);
    }
    const Z_Property* definition = node->Children();
    m_setup =
        definition == nullptr
            ? nullptr
            : SC_InstrumentSetup::instantiate(*tree, *definition, SC_QText(definition->Name()), 0, m_setup);
    if (m_setup == nullptr) {
        ThrowAt(__LINE__, ConfigurationTr("Instantiate instrument setup failed."),
                SC_Status::InstantiateSetupFailed);
    }
    return true;
}

int32_t SC_InstrumentConfiguration::ReadState()
{
    QString text;
    const int32_t status = m_instrument->State(m_index, text);
    if (status != SC_Status::Success) {
        return status;
    }
    std::unique_ptr<Z_Property> tree = SC_TreeOrNull(text);
    if (tree == nullptr) {
        return static_cast<int32_t>(SC_Status::InvalidProperty);
    }
    // The server names the instrument by its place: once it detected its
    // instruments again, another one may stand there, whose state is not
    // this instrument's.
    const QString serial = SC_PropertyString(*tree, QStringLiteral("sn"));
    if (!m_name.isEmpty() && !serial.isEmpty() && serial != QStringLiteral("not found") && serial != m_name) {
        return SC_Status::NoSuchInstrument;
    }
    m_state.SetProperty(std::move(tree));
    return SC_Status::Success;
}

int32_t SC_InstrumentConfiguration::RefreshState(SC_InstrumentState& state)
{
    const int32_t status =
        m_state.IsHardwareFailure() ? static_cast<int32_t>(SC_Status::HardwareFailure) : ReadState();
    if (SC_IServer::Ended(status)) {
        return status;
    }
    state = m_state;
    return status;
}

int32_t SC_InstrumentConfiguration::AutoSetup(const QStringList& resources)
{
    if (resources == ChannelNames(true, false, false)) {
        return m_instrument->AutoSetup(m_index, 0);
    }
    for (const QString& resource : resources) {
        if (const int32_t status = m_instrument->AutoSetup(m_index, SC_ChannelNumberOf(resource));
            status != SC_Status::Success) {
            return status;
        }
    }
    return SC_Status::Success;
}

int32_t SC_InstrumentConfiguration::SendSetup()
{
    if (m_setup == nullptr) {
        return SC_Status::Success;
    }
    Z_Property top("top");
    m_setup->WriteInto(top, top);
    std::ostringstream text;
    if (top.Children() != nullptr) {
        text << *top.Children();
    }
    return m_instrument->Configure(m_index, m_identityName, SC_TreeString(text.str().c_str()));
}

int32_t SC_InstrumentConfiguration::SetSetup(SC_InstrumentSetup* setup)
{
    SC_InstrumentSetup* const former = m_setup;
    m_setup = setup;
    int32_t status = SC_Status::Success;
    try {
        status = SendSetup();
    } catch (...) {
        // Cut short before the instrument took it (memory running out while
        // the text was written): the setup is not the instrument's.
        m_setup = former;
        throw;
    }
    if (status != SC_Status::Success && !SC_IServer::Ended(status)) {
        // A refused setup is not the instrument's: it keeps the former one,
        // or what it holds now when it took part of the setup before it
        // failed (an instrument that cannot even be read refused it whole).
        m_setup = former;
        // A listener of the read's busy mark may end the library or drop
        // the server, which deletes this configuration.
        const std::weak_ptr<const bool> life = m_life;
        try {
            ReadConfiguration();
        } catch (const Z_Exception&) {
            m_setup = former;
        }
        if (life.expired()) {
            return static_cast<int32_t>(SC_Status::NotInitialised);
        }
    }
    return status;
}
