#include "SC_SystemConfiguration.h"

#include "IC_ServerList.h"
#include "MV_StatusEmitter.h"
#include "SC_Collector.h"
#include "SC_IInstrument.h"
#include "SC_IServer.h"
#include "SC_InstrumentConfiguration.h"
#include "SC_InstrumentSetup.h"
#include "SC_Options.h"
#include "SC_ReadOnlyCuids.h"
#include "SC_ResourceNames.h"
#include "SC_SetupManager.h"
#include "SC_Status.h"
#include "SC_Text.h"
#include "Z_Exception.h"
#include "Z_Property.h"

#include <QCoreApplication>
#include <QErrorMessage>
#include <QTimer>

#include <algorithm>
#include <new>

namespace {

SC_SystemConfiguration* theConfiguration = nullptr;

constexpr int pollInterval = 1000;

QString SystemTr(const char* text)
{
    return QCoreApplication::translate("SC_SystemConfiguration", text);
}

// The error text of a failed configuration request.
QString RequestError(const QString& message)
{
    return QStringLiteral("[error=[status=%1][msg=\"%2\"]]")
        .arg(static_cast<int32_t>(SC_Status::NullPointer))
        .arg(message);
}

SC_Options& Options()
{
    return *SC_Options::instance();
}

} // namespace

void SC_SystemConfiguration::Create(QObject* parent)
{
    if (theConfiguration != nullptr) {
        return;
    }
    theConfiguration = new (std::nothrow) SC_SystemConfiguration(parent);
    if (theConfiguration == nullptr) {
        throw Z_Exception("SC_SystemConfiguration instantiation failed.", SC_Status::NotInitialised);
    }
}

SC_SystemConfiguration* SC_SystemConfiguration::instance()
{
    if (theConfiguration == nullptr) {
        throw Z_Exception("The System Configuration isn't initialised.", SC_Status::NotInitialised);
    }
    return theConfiguration;
}

bool SC_SystemConfiguration::Exists()
{
    return theConfiguration != nullptr;
}

void SC_SystemConfiguration::Destroy()
{
    SC_SystemConfiguration* doomed = theConfiguration;
    theConfiguration = nullptr;
    delete doomed;
}

SC_SystemConfiguration::SC_SystemConfiguration(QObject* parent)
    : QObject(parent), m_emitter(std::make_unique<MV_StatusEmitter>(QStringLiteral("SC_SystemConfiguration")))
{
    qRegisterMetaType<IC_ServerIdentity>("IC_ServerIdentity");
    SC_Collector::instance()->AddSource(m_emitter.get(), MV_StatusCollector::Everything);
    m_readOnly = new SC_ReadOnlyCuids(this);
    connect(m_readOnly, &SC_ReadOnlyCuids::sig_enableCuids, this,
            &SC_SystemConfiguration::sig_enableConfigurables);
    m_runControl = std::make_unique<QObject>();
    m_emitter->Info(SystemTr("Run Control started."));
    m_setupManager = SC_SetupManager::instance();
    m_emitter->Info(SystemTr("Setup Manager started."));
    connect(SC_Options::instance(), &SC_Options::sig_resourceFormatChanged, this,
            &SC_SystemConfiguration::sig_resourceFormatChanged);
}

SC_SystemConfiguration::~SC_SystemConfiguration()
{
    // A host that deletes its application object first deletes this child.
    if (theConfiguration == this) {
        theConfiguration = nullptr;
    }
    m_runControl.reset();
    m_emitter.reset();
    m_modelCheckBox.reset();
    m_probes.clear();
    SC_SetupManager::Destroy();
    m_configurations.clear();
    qDeleteAll(m_servers);
    m_servers.clear();
}

void SC_SystemConfiguration::SetServerList(IC_ServerList* list)
{
    m_serverList = list;
    connect(list, &IC_ServerList::sig_Refresh, this, &SC_SystemConfiguration::slot_serverListChanged);
}

SC_InstrumentConfiguration* SC_SystemConfiguration::InstrumentConfiguration(const QString& resource) const
{
    const QString name = SC_InstrumentNameOf(resource);
    for (auto it = m_configurations.crbegin(); it != m_configurations.crend(); ++it) {
        if (it->first == name) {
            return it->second.get();
        }
    }
    return nullptr;
}

SC_InstrumentConfiguration* SC_SystemConfiguration::InstrumentById(int32_t id) const
{
    for (const auto& entry : m_configurations) {
        if (entry.second->Index() == id) {
            return entry.second.get();
        }
    }
    return nullptr;
}

bool SC_SystemConfiguration::HasInstrumentOfClass(int32_t instrumentClass) const
{
    for (const auto& entry : m_configurations) {
        const SC_Identity* identity = entry.second->Identity(-1);
        if (identity != nullptr && identity->Class() == instrumentClass) {
            return true;
        }
    }
    return false;
}

QStringList SC_SystemConfiguration::InstrumentNames(const SC_IServer* server) const
{
    if (m_configurations.empty()) {
        Options().ForgetSelection();
        return {};
    }
    QStringList names;
    for (const auto& entry : m_configurations) {
        if (server == nullptr || entry.second->Server() == server) {
            names.append(entry.first);
        }
    }
    return names;
}

QStringList SC_SystemConfiguration::ChannelNames(const QString& instrument, bool channels, bool externals,
                                                 bool onlyEnabled) const
{
    SC_InstrumentConfiguration* configuration = InstrumentConfiguration(instrument);
    return configuration != nullptr ? configuration->ChannelNames(channels, externals, onlyEnabled)
                                    : QStringList();
}

QStringList SC_SystemConfiguration::ResourceNames(bool channels, bool externals, bool onlyEnabled) const
{
    QStringList resources;
    for (const QString& name : InstrumentNames()) {
        resources.append(ChannelNames(name, channels, externals, onlyEnabled));
    }
    return resources;
}

QStringList SC_SystemConfiguration::DisabledChannelNames() const
{
    QStringList resources;
    for (const QString& name : InstrumentNames()) {
        resources.append(InstrumentConfiguration(name)->DisabledChannelNames());
    }
    return resources;
}

QStringList SC_SystemConfiguration::DisplayNames(const QStringList& resources, bool withResource) const
{
    const bool showServer =
        Options().Value(QStringLiteral("General/ResourceFormat/DisplayServersNames")).toInt() != 0;
    QStringList names;
    for (const QString& resource : resources) {
        SC_InstrumentConfiguration* configuration = InstrumentConfiguration(resource);
        if (configuration == nullptr) {
            continue;
        }
        const QString text = configuration->ChannelResourceName(resource, showServer);
        names.append(withResource ? QStringLiteral("%1::%2").arg(resource, text) : text);
    }
    return names;
}

QStringList SC_SystemConfiguration::ServerNames() const
{
    QStringList names;
    for (const SC_IServer* server : m_servers) {
        names.append(server->identity().Name());
    }
    return names;
}

QStringList SC_SystemConfiguration::ResourceNamesOfServer(const SC_IServer* server) const
{
    QStringList names;
    for (const auto& entry : m_configurations) {
        if (entry.second->Server() == server) {
            names.append(entry.second->InstrumentResourceName(-1, true));
        }
    }
    return names;
}

QStringList SC_SystemConfiguration::ReadOnlyCuids() const
{
    return m_readOnly->ReadOnly();
}

void SC_SystemConfiguration::slot_uidsChecked(const QStringList& resources)
{
    emit sig_uidsChecked(Options().AddSelectedResources(resources));
}

void SC_SystemConfiguration::slot_uidsUnchecked(const QStringList& resources)
{
    emit sig_uidsUnchecked(Options().RemoveSelectedResources(resources));
}

void SC_SystemConfiguration::slot_status(int mask)
{
    if ((mask & 0x01) != 0 && SC_SetupManager::Exists()) {
        const SC_SetupManager& manager = *SC_SetupManager::instance();
        m_emitter->Log(QStringLiteral("*** Setup Manager status ***"));
        static const char* const lines[][2] = {
            {"   Instrument setup count = %1", "SC_InstrumentSetup"},
            {"   Channel setup count = %1", "SC_ChannelSetup"},
            {"   Timebase setup count = %1", "SC_TimebaseSetup"},
            {"   Trigger setup count = %1", "SC_TriggerSetup"},
            {"   Trigger source setup count = %1", "SC_TriggerSourceSetup"},
        };
        for (const auto& line : lines) {
            m_emitter->Log(QString::fromLatin1(line[0]).arg(manager.Count(QLatin1String(line[1]))));
        }
    }
    if ((mask & 0x10) != 0) {
        m_emitter->Log(
            QStringLiteral("Selected uids count = %1").arg(Options().SelectedResources(true).size()));
    }
}

bool SC_SystemConfiguration::CurrentAttributeList(QStringList& names) const
{
    names.clear();
    for (const auto& entry : m_configurations) {
        QStringList attributes;
        if (!entry.second->AttributesList(attributes)) {
            continue;
        }
        for (const QString& attribute : attributes) {
            if (!names.contains(attribute)) {
                names.append(attribute);
            }
        }
    }
    return true;
}

void SC_SystemConfiguration::slot_emitCurrentAttributeList()
{
    QStringList names;
    CurrentAttributeList(names);
    if (!names.isEmpty()) {
        emit sig_currentAttributeList(names);
    }
}

void SC_SystemConfiguration::slot_serverListChanged()
{
    m_serversChanged = true;
}

void SC_SystemConfiguration::ReportException(const char* what, uint32_t code)
{
    m_emitter->Error(
        QStringLiteral("%1: code=%2").arg(QString::fromLatin1(what), QString::asprintf("0x%08X", code)));
}

void SC_SystemConfiguration::slot_instrumentsStateUpdate()
{
    // A poll runs from the event loop: nothing may leave it, and the next
    // one is always armed.
    try {
        if (m_serversChanged) {
            UpdateServers();
            m_serversChanged = false;
        } else {
            UpdateInstrumentStates();
        }
    } catch (const Z_Exception& error) {
        ReportException(error.ErrorMessage().Data(), error.ErrorCode());
    }
    QTimer::singleShot(pollInterval, this, &SC_SystemConfiguration::slot_instrumentsStateUpdate);
}

void SC_SystemConfiguration::StartPolling()
{
    if (!m_pollingStarted) {
        slot_instrumentsStateUpdate();
        m_pollingStarted = true;
    }
}

void SC_SystemConfiguration::slot_ServerConnectionWarning(const IC_ServerIdentity& identity)
{
    emit sig_ServerConnectionWarning(identity);
}

void SC_SystemConfiguration::slot_ServerConnectionError(const IC_ServerIdentity& identity)
{
    emit sig_ServerConnectionError(identity);
    IC_ServerList* list = IC_ServerList::TheServerList();
    list->Remove(identity);
    list->Update();
}

bool SC_SystemConfiguration::HasServer(const IC_ServerIdentity& identity) const
{
    for (const SC_IServer* server : m_servers) {
        if (server->identity() == identity) {
            return true;
        }
    }
    return false;
}

void SC_SystemConfiguration::ConnectServer(const IC_ServerIdentity& identity)
{
    auto server = std::make_unique<SC_IServer>(identity, this);
    m_emitter->Info(SystemTr("Connecting to %1 ...").arg(identity.Name()));
    if (server->ConnectServer() != SC_Status::Success) {
        return;
    }
    m_emitter->Info(SystemTr("Connected to %1").arg(identity.Name()));
    auto probe = std::make_unique<SC_IInstrument>(server.get());
    const QString text = RequestConfiguration(server.get(), probe.get());
    if (text.contains(QStringLiteral("error"))) {
        probe.reset();
        server.reset();
        if (std::unique_ptr<Z_Property> tree = SC_TreeOrNull(text); tree != nullptr) {
            m_emitter->Message(*tree);
        }
        return;
    }
    auto entry = std::find_if(m_probes.begin(), m_probes.end(),
                              [&](const auto& probeEntry) { return probeEntry.first == identity.Name(); });
    if (entry != m_probes.end()) {
        entry->second = std::move(probe);
    } else {
        m_probes.emplace_back(identity.Name(), std::move(probe));
    }
    SC_IServer* connected = server.release();
    m_servers.append(connected);
    slot_emitCurrentAttributeList();
    emit sig_addedInstruments(InstrumentNames(connected));
}

void SC_SystemConfiguration::DropServer(SC_IServer* server, QStringList& disconnected)
{
    emit sig_removedInstruments(InstrumentNames(server));
    RemoveInstrumentsOfServer(server);
    ForAllSetupClasses(true);
    const QString name = server->identity().Name();
    disconnected.append(name);
    std::erase_if(m_probes, [&](const auto& probeEntry) { return probeEntry.first == name; });
    m_servers.removeOne(server);
    delete server;
}

void SC_SystemConfiguration::UpdateServers()
{
    const QList<IC_ServerIdentity> listed =
        m_serverList != nullptr ? m_serverList->List() : QList<IC_ServerIdentity>();
    for (const IC_ServerIdentity& identity : listed) {
        if (!HasServer(identity)) {
            ConnectServer(identity);
        }
    }
    const QList<IC_ServerIdentity> still =
        m_serverList != nullptr ? m_serverList->List() : QList<IC_ServerIdentity>();
    QStringList disconnected;
    const QList<SC_IServer*> servers = m_servers;
    for (SC_IServer* server : servers) {
        if (!still.contains(server->identity())) {
            DropServer(server, disconnected);
        }
    }
    for (const QString& name : disconnected) {
        m_emitter->Info(SystemTr("Disconnected from %1").arg(name));
    }
    const QStringList resources = ResourceNames(true, true, false);
    Options().KeepSelectedResources(resources);
    if (Options().Value(QStringLiteral("AutoSelectNewConfigurables")).toInt() != 0) {
        Options().SetSelectedResources(resources);
    }
    DeselectCalibrating();
    StoreServerNames();
    emit sig_initWidgets();
}

void SC_SystemConfiguration::DeselectCalibrating()
{
    QStringList calibrating;
    for (const auto& entry : m_configurations) {
        if (entry.second->State().RunMode() == QStringLiteral("Calibration") &&
            !calibrating.contains(entry.first)) {
            calibrating.append(entry.first);
        }
    }
    if (calibrating.isEmpty()) {
        return;
    }
    QStringList remaining = Options().SelectedResources(true);
    QStringList deselected;
    for (const QString& name : calibrating) {
        // Only this instrument's resources: another name may contain it.
        for (const QString& resource : QStringList(remaining)) {
            if (SC_InstrumentNameOf(resource) == name) {
                remaining.removeOne(resource);
                deselected.append(resource);
            }
        }
    }
    // A later server update during the calibration adds to what is held;
    // replacing it would lose the resources to give back.
    QStringList heldNames = Options().CalibratingInstruments();
    for (const QString& name : calibrating) {
        if (!heldNames.contains(name)) {
            heldNames.append(name);
        }
    }
    QStringList heldResources = Options().CalibrationDeselected();
    for (const QString& resource : deselected) {
        if (!heldResources.contains(resource)) {
            heldResources.append(resource);
        }
    }
    Options().SetCalibratingInstruments(heldNames);
    Options().SetCalibrationDeselected(heldResources);
    Options().SetSelectedResources(remaining);
}

void SC_SystemConfiguration::StoreServerNames()
{
    QStringList names;
    for (const QString& name : ServerNames()) {
        names.append(name.contains(QStringLiteral("localhost"), Qt::CaseInsensitive)
                         ? QStringLiteral("localhost")
                         : name);
    }
    Options().SetValue(QStringLiteral("Servers"), names);
}

QString SC_SystemConfiguration::RequestConfiguration(SC_IServer* server, SC_IInstrument* probe)
{
    if (server == nullptr) {
        return RequestError(SystemTr("Null pointer."));
    }
    const QString name = server->identity().Name();
    m_emitter->Info(SystemTr("Request configuration from %1...").arg(name));
    QString text;
    server->SystemConfiguration(text);
    std::unique_ptr<Z_Property> tree = SC_TreeOrNull(text);
    if (tree == nullptr) {
        return RequestError(SystemTr("No instruments on server %1").arg(name));
    }
    const int32_t count = InstantiateConfigurations(probe, *tree);
    if (count <= 0) {
        return RequestError(SystemTr("No instrument instantiated."));
    }
    m_emitter->Info(SystemTr("%1 instruments instantiated").arg(count));
    return QString::number(count);
}

int32_t SC_SystemConfiguration::InstantiateConfigurations(SC_IInstrument* probe, const Z_Property& tree)
{
    QList<const Z_Property*> nodes;
    for (const Z_Property* node = &tree; node != nullptr; node = node->Next()) {
        if (node->Name() == Z_String("instrumentConfig")) {
            nodes.append(node);
        }
    }
    if (nodes.isEmpty()) {
        m_emitter->Error(SystemTr("No instruments configuration found."));
        return 0;
    }
    int32_t count = 0;
    int32_t step = 0;
    for (const Z_Property* node : nodes) {
        ++step;
        if (node->Type() == Z_Property::Z_PropertyType::Meta) {
            auto configuration = std::make_unique<SC_InstrumentConfiguration>(probe, *node);
            const QString name = configuration->Name();
            m_configurations.emplace_back(name, std::move(configuration));
            ++count;
        }
        emit m_emitter->sig_progress(step, QString());
    }
    emit m_emitter->sig_resetProgress();
    return count;
}

void SC_SystemConfiguration::RemoveInstrumentsOfServer(const SC_IServer* server)
{
    emit m_emitter->sig_setProgress(InstrumentCount(), SystemTr("Instruments cleanup . . ."));
    for (int step = 0; step < InstrumentCount(); ++step) {
        emit m_emitter->sig_progress(step, QString());
    }
    emit m_emitter->sig_resetProgress();
    std::erase_if(m_configurations, [&](const auto& entry) { return entry.second->Server() == server; });
}

void SC_SystemConfiguration::UpdateInstrumentStates()
{
    if (m_servers.isEmpty()) {
        return;
    }
    QStringList calibrating = Options().CalibratingInstruments();
    QStringList deselected = Options().CalibrationDeselected();
    QStringList updated;
    for (SC_IServer* server : QList<SC_IServer*>(m_servers)) {
        UpdateStatesOf(server, calibrating, deselected, updated);
    }
    if (!updated.isEmpty()) {
        emit sig_updateInstruments(updated);
    }
    m_readOnly->Flush();
}

void SC_SystemConfiguration::UpdateStatesOf(SC_IServer* server, QStringList& calibrating,
                                            QStringList& deselected, QStringList& updated)
{
    Z_Property* states = nullptr;
    if (server->InstrumentsState(QStringList(), &states) != SC_Status::Success || states == nullptr) {
        return;
    }
    std::unique_ptr<Z_Property> keep(states);
    emit sig_instrumentsState(keep.get());
    Z_Property* head = keep.release();
    while (head != nullptr) {
        Z_Property* node = head;
        Z_Property::ExtractProperty(&head, &node);
        std::unique_ptr<Z_Property> owned(node);
        const QString serial = SC_PropertyString(*owned, QStringLiteral("sn"));
        SC_InstrumentConfiguration* configuration = serial.isEmpty() || serial == QStringLiteral("not found")
                                                        ? nullptr
                                                        : InstrumentConfiguration(serial);
        if (configuration == nullptr || configuration->State().IsHardwareFailure()) {
            continue;
        }
        configuration->SetStateProperty(std::move(owned));
        const SC_InstrumentState state = configuration->State();
        if (state.IsHardwareFailure()) {
            continue;
        }
        if (calibrating.contains(configuration->Name()) && state.RunMode() != QStringLiteral("Calibration")) {
            EndCalibration(*configuration, calibrating, deselected);
        }
        if (state.IsConfigChanged() && state.ClientRightState() != QStringLiteral("READ_WRITE") &&
            state.RunMode() != QStringLiteral("AutoSetup") &&
            state.RunMode() != QStringLiteral("Calibration")) {
            updated.append(configuration->Name());
        }
        m_readOnly->Update(*configuration);
    }
    emit sig_instrumentsState();
}

void SC_SystemConfiguration::EndCalibration(SC_InstrumentConfiguration& configuration,
                                            QStringList& calibrating, QStringList& deselected)
{
    const QString name = configuration.Name();
    QStringList taken;
    for (const QString& resource : QStringList(deselected)) {
        if (SC_InstrumentNameOf(resource) == name) {
            deselected.removeOne(resource);
            taken.append(resource);
        }
    }
    calibrating.removeAll(name);
    Options().SetCalibratingInstruments(calibrating);
    Options().SetCalibrationDeselected(deselected);
    Options().AddSelectedResources(taken);
    // A configuration the setup classes refuse must not end the poll.
    try {
        configuration.ReadConfiguration();
    } catch (const Z_Exception& error) {
        ReportException(error.ErrorMessage().Data(), error.ErrorCode());
    }
    emit sig_uidsChecked(taken);
    emit sig_F5();
}

QString SC_SystemConfiguration::InstrumentUsingSetup(const QString& name) const
{
    for (const QString& instrument : InstrumentNames()) {
        const SC_InstrumentConfiguration* configuration = InstrumentConfiguration(instrument);
        if (configuration->Setup() != nullptr && configuration->Setup()->Name() == name) {
            return configuration->IdentityName();
        }
    }
    return QString();
}

QString SC_SystemConfiguration::SetupOwner(const QString& className, const QString& name) const
{
    if (className == QLatin1String("SC_InstrumentSetup")) {
        return InstrumentUsingSetup(name);
    }
    return SC_SetupManager::instance()->OwnerOf(className, name);
}

void SC_SystemConfiguration::RemoveUnusedSetups(const QString& className, bool keepMarked)
{
    SC_SetupManager* manager = SC_SetupManager::instance();
    for (const QString& name : manager->Names(className)) {
        if (!SetupOwner(className, name).isNull()) {
            continue;
        }
        const SC_SetupA* setup = manager->Find(className, name);
        if (setup != nullptr && (!keepMarked || setup->Origin() == 0)) {
            manager->Remove(className, name);
        }
    }
}

void SC_SystemConfiguration::ForAllSetupClasses(bool keepMarked)
{
    for (const char* className : {"SC_InstrumentSetup", "SC_ChannelSetup", "SC_TimebaseSetup",
                                  "SC_TriggerSetup", "SC_TriggerSourceSetup"}) {
        RemoveUnusedSetups(QLatin1String(className), keepMarked);
    }
}
