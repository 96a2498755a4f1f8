#include "SC_SystemConfiguration.h"

#include "DDrStatus.h"
#include "IC_ServerList.h"
#include "MV_PropertyText.h"
#include "MVP_AttributeRange.h"
#include "MV_StatusEmitter.h"
#include "SC_Attribute.h"
#include "SC_ChannelSetup.h"
#include "SC_Collector.h"
#include "SC_FileHeader.h"
#include "SC_IInstrument.h"
#include "SC_IServer.h"
#include "SC_InstrumentConfiguration.h"
#include "SC_Identity.h"
#include "SC_InstrumentSetup.h"
#include "SC_LoadConfigurationList.h"
#include "SC_Options.h"
#include "SC_ReadOnlyCuids.h"
#include "SC_ResourceNames.h"
#include "SC_SetupManager.h"
#include "SC_Status.h"
#include "SC_Text.h"
#include "SC_TimebaseSetup.h"
#include "SC_TriggerSetup.h"
#include "SC_TriggerSourceSetup.h"
#include "SC_TreeText.h"
#include "UTlAtomicFile.h"
#include "Z_Exception.h"
#include "Z_NumberText.h"
#include "Z_Property.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QErrorMessage>
#include <QPointer>
#include <QScopeGuard>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <new>
#include <optional>
#include <utility>

namespace {

SC_SystemConfiguration* theConfiguration = nullptr;

constexpr int pollInterval = 1000;
// The time from a write of the "input" attribute to its news.
constexpr int inputNewsDelay = 100;

// The walks over the instruments under way: a setup applied, a
// configuration saved, read from its file or sent, a snapshot, ranges
// collected. A walk tells the host of its progress at each step, and a host
// that shows it in a modal dialog runs the event loop there; the walk goes
// on with this object, its instruments and setups once the host returns.
// Counted for the process: a walk that a host ended with the library still
// leaves.
int32_t walksUnderWay = 0;

class WalkUnderWay
{
public:
    WalkUnderWay() { ++walksUnderWay; }
    ~WalkUnderWay() { --walksUnderWay; }
    WalkUnderWay(const WalkUnderWay&) = delete;
    WalkUnderWay& operator=(const WalkUnderWay&) = delete;
};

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

// What the user holds selected and what the calibrations hold back, taken
// before a server is built anew: its drop forgets them for the instruments
// it takes, also for those that come back.
struct HeldSelection
{
    QStringList selected = Options().SelectedResources(true);
    QStringList calibrating = Options().CalibratingInstruments();
    QStringList deselected = Options().CalibrationDeselected();

    // Gives back to the instruments that exist again what they held; the
    // resources that did not come back stay out.
    void Restore(const QStringList& resources) const
    {
        Options().AddSelectedResources(selected);
        QStringList heldNames = Options().CalibratingInstruments();
        QStringList heldResources = Options().CalibrationDeselected();
        for (const QString& resource : deselected) {
            if (resources.contains(resource) && !heldResources.contains(resource)) {
                heldResources.append(resource);
            }
        }
        for (const QString& name : calibrating) {
            const bool back = std::ranges::any_of(
                resources, [&](const QString& resource) { return SC_InstrumentNameOf(resource) == name; });
            if (back && !heldNames.contains(name)) {
                heldNames.append(name);
            }
        }
        Options().SetCalibratingInstruments(heldNames);
        Options().SetCalibrationDeselected(heldResources);
    }
};

// Runs the part of a walk after its announced progress: an exception that
// cuts it short (memory running out, a configuration the setup classes
// refuse) ends the progress too, as every failure of the walk does, unless
// the library ended within it.
template <typename Walk> auto EndingProgressOnThrow(SC_SystemConfiguration& system, Walk walk)
{
    const QPointer<SC_SystemConfiguration> alive(&system);
    try {
        return walk();
    } catch (...) {
        if (!alive.isNull()) {
            emit system.StatusEmitter()->sig_resetProgress();
        }
        throw;
    }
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
    m_pollTimer = new QTimer(this);
    m_pollTimer->setSingleShot(true);
    // From the event loop no exception may leave the poll: one that ran out
    // of memory is followed by the next, as one that met any other failure.
    connect(m_pollTimer, &QTimer::timeout, this, [this] {
        const QPointer<SC_SystemConfiguration> alive(this);
        try {
            slot_instrumentsStateUpdate();
        } catch (const std::bad_alloc&) {
            if (!alive.isNull()) {
                m_pollTimer->start(pollInterval);
            }
        }
    });
    m_inputTimer = new QTimer(this);
    m_inputTimer->setSingleShot(true);
    m_inputTimer->setInterval(inputNewsDelay);
    connect(m_inputTimer, &QTimer::timeout, this, &SC_SystemConfiguration::sig_inputAttributeValueChanged);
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
    // A load under way when a listener of one of its requests ended the
    // library goes on without its targets.
    for (SC_LoadConfigurationList* load : m_loads) {
        for (const auto& entry : m_configurations) {
            load->ForgetTarget(entry.second.get());
        }
    }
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

SC_InstrumentConfiguration* SC_SystemConfiguration::InstrumentById(int32_t id, const SC_IServer* server) const
{
    for (const auto& entry : m_configurations) {
        if (entry.second->Index() == id && (server == nullptr || entry.second->Server() == server)) {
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
    // Only enabled ones are asked of the instruments: a listener of a
    // request's busy mark may end the library.
    const QPointer<const SC_SystemConfiguration> alive(this);
    for (const QString& name : InstrumentNames()) {
        const QStringList names = ChannelNames(name, channels, externals, onlyEnabled);
        if (alive.isNull()) {
            return {};
        }
        resources.append(names);
    }
    return resources;
}

QStringList SC_SystemConfiguration::DisabledChannelNames() const
{
    QStringList resources;
    // A listener of a request's busy mark may end the library, or drop a
    // server and the instruments still to be asked.
    const QPointer<const SC_SystemConfiguration> alive(this);
    for (const QString& name : InstrumentNames()) {
        SC_InstrumentConfiguration* configuration = InstrumentConfiguration(name);
        if (configuration == nullptr) {
            continue;
        }
        const QStringList names = configuration->DisabledChannelNames();
        if (alive.isNull()) {
            return {};
        }
        resources.append(names);
    }
    return resources;
}

QStringList SC_SystemConfiguration::DisplayNames(const QStringList& resources, bool withResource) const
{
    const bool showServer =
        Options().Value(QStringLiteral("General/ResourceFormat/DisplayServersNames")).toInt() != 0;
    QStringList names;
    // The labels are read from the instruments: a listener of a request's
    // busy mark may end the library, or drop a server and its instruments.
    const QPointer<const SC_SystemConfiguration> alive(this);
    for (const QString& resource : resources) {
        SC_InstrumentConfiguration* configuration = InstrumentConfiguration(resource);
        if (configuration == nullptr) {
            continue;
        }
        const std::weak_ptr<const bool> life = configuration->Life();
        const QString text = configuration->ChannelResourceName(resource, showServer);
        if (alive.isNull()) {
            return {};
        }
        if (life.expired()) {
            continue;
        }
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
    // A host's box over the log may end the library at any line of the
    // report, which goes no further then.
    const QPointer<SC_SystemConfiguration> alive(this);
    const auto log = [this, &alive](const QString& line) {
        m_emitter->Log(line);
        return !alive.isNull();
    };
    if ((mask & 0x01) != 0 && SC_SetupManager::Exists()) {
        const SC_SetupManager& manager = *SC_SetupManager::instance();
        if (!log(QStringLiteral("*** Setup Manager status ***"))) {
            return;
        }
        static const char* const lines[][2] = {
            {"   Instrument setup count = %1", "SC_InstrumentSetup"},
            {"   Channel setup count = %1", "SC_ChannelSetup"},
            {"   Timebase setup count = %1", "SC_TimebaseSetup"},
            {"   Trigger setup count = %1", "SC_TriggerSetup"},
            {"   Trigger source setup count = %1", "SC_TriggerSourceSetup"},
        };
        for (const auto& line : lines) {
            if (!log(QString::fromLatin1(line[0]).arg(manager.Count(QLatin1String(line[1]))))) {
                return;
            }
        }
    }
    if ((mask & 0x10) != 0) {
        log(QStringLiteral("Selected uids count = %1").arg(Options().SelectedResources(true).size()));
    }
}

bool SC_SystemConfiguration::CurrentAttributeList(QStringList& names) const
{
    names.clear();
    // A listener of a request's busy mark may end the library, or drop a
    // server and its instruments from the list walked here: the walk takes
    // each instrument afresh by its place.
    const QPointer<const SC_SystemConfiguration> alive(this);
    for (size_t place = 0; !alive.isNull() && place < m_configurations.size(); ++place) {
        QStringList attributes;
        if (!m_configurations[place].second->AttributesList(attributes)) {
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
    // A listener of a list request's busy mark may end the library.
    const QPointer<SC_SystemConfiguration> alive(this);
    CurrentAttributeList(names);
    if (!alive.isNull() && !names.isEmpty()) {
        emit sig_currentAttributeList(names);
    }
}

void SC_SystemConfiguration::slot_serverListChanged()
{
    m_serversChanged = true;
}

void SC_SystemConfiguration::ReportException(const char* what, uint32_t code)
{
    // The library throws its messages in its trees' coding.
    m_emitter->Error(
        QStringLiteral("%1: code=%2").arg(SC_TreeString(what), QString::asprintf("0x%08X", code)));
}

void SC_SystemConfiguration::slot_instrumentsStateUpdate()
{
    // A poll runs from the event loop: nothing may leave it, and the next
    // one is always armed, unless a listener of the poll ended the library.
    const QPointer<SC_SystemConfiguration> alive(this);
    // A poll that comes while a request is being announced runs inside that
    // request, whose server, probe and instrument it would delete under it:
    // it leaves every change, the servers' too, to the next poll.
    if (SC_IServer::Announcing()) {
        m_pollTimer->start(pollInterval);
        return;
    }
    try {
        // The flag is taken before the update: a listener of the update may
        // change the list again, and that change is for the next poll.
        if (std::exchange(m_serversChanged, false)) {
            try {
                UpdateServers();
            } catch (...) {
                m_serversChanged = true;
                throw;
            }
        } else {
            UpdateInstrumentStates();
        }
    } catch (const Z_Exception& error) {
        ReportException(error.ErrorMessage().Data(), error.ErrorCode());
    }
    if (!alive.isNull()) {
        m_pollTimer->start(pollInterval);
    }
}

void SC_SystemConfiguration::StartPolling()
{
    if (!m_pollingStarted) {
        // Set first: a listener of the first poll may start a server again,
        // and that start must not run a second chain of polls. A poll that
        // did not arm its timer leaves polling to the next start.
        m_pollingStarted = true;
        try {
            slot_instrumentsStateUpdate();
        } catch (...) {
            m_pollingStarted = false;
            throw;
        }
    }
}

// A connection told while a request announces itself comes inside that
// request (a host's box shows the busy mark and runs the event loop): a
// listener of the connection may end the library or drop the server, whose
// wrapper, probe and instruments the request goes on with. It is told once
// no request announces, as a poll that comes then waits for the next. A
// walk's progress shown in a modal dialog runs the event loop too, where
// the connection the instrument before told of comes: it is told once the
// walk is over.
bool SC_SystemConfiguration::ConnectionToldLater(const IC_ServerIdentity& identity, bool error)
{
    if (!SC_IServer::Announcing() && walksUnderWay == 0) {
        return false;
    }
    // The timer is this object's own: one of QTimer::singleShot would outlive
    // a configuration the host ended before it fired, one per end of the
    // library in a host that runs no event loop after the request.
    auto* later = new QTimer(this);
    try {
        connect(later, &QTimer::timeout, this, [this, later, identity, error] {
            later->deleteLater();
            error ? slot_ServerConnectionError(identity) : slot_ServerConnectionWarning(identity);
        });
    } catch (...) {
        delete later;
        throw;
    }
    later->setSingleShot(true);
    later->start(pollInterval);
    return true;
}

// Queued from the server's wrapper, the connection is told from the host's
// event loop, where an exception let out ends the program: a telling that
// runs out of memory is dropped, as the server's next failed request tells
// again.
void SC_SystemConfiguration::slot_ServerConnectionWarning(const IC_ServerIdentity& identity)
{
    try {
        if (ConnectionToldLater(identity, false)) {
            return;
        }
        emit sig_ServerConnectionWarning(identity);
    } catch (const std::exception&) {
    }
}

void SC_SystemConfiguration::slot_ServerConnectionError(const IC_ServerIdentity& identity)
{
    try {
        if (ConnectionToldLater(identity, true)) {
            return;
        }
        emit sig_ServerConnectionError(identity);
        IC_ServerList* list = IC_ServerList::TheServerList();
        list->Remove(identity);
        list->Update();
    } catch (const std::exception&) {
    }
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
    // A listener of the connection's reports (a host's box over the log),
    // of its busy mark or of the instantiation's progress may end the
    // library, whose deletion of this object takes the server, its child,
    // with it.
    const QPointer<SC_SystemConfiguration> alive(this);
    const auto ended = [&alive, &server] {
        if (alive.isNull()) {
            server.release();
            return true;
        }
        return false;
    };
    m_connecting.append(identity);
    const auto connectionOver = qScopeGuard([this, &alive, &identity] {
        if (!alive.isNull()) {
            m_connecting.removeOne(identity);
        }
    });
    m_emitter->Info(SystemTr("Connecting to %1 ...").arg(identity.Name()));
    if (ended()) {
        return;
    }
    const int32_t connection = server->ConnectServer();
    if (ended() || connection != SC_Status::Success) {
        return;
    }
    m_emitter->Info(SystemTr("Connected to %1").arg(identity.Name()));
    if (ended()) {
        return;
    }
    auto probe = std::make_unique<SC_IInstrument>(server.get());
    QString text;
    try {
        text = RequestConfiguration(server.get(), probe.get());
    } catch (const Z_Exception& error) {
        // The end of the instantiation's progress may have ended the
        // library, and this object with the server.
        if (ended()) {
            return;
        }
        // A description that cannot be read fails this server's request
        // alone: left to the poll, it would end the update before the
        // servers listed after it are connected and those that have gone
        // are dropped, and every poll would ask the server again.
        ReportException(error.ErrorMessage().Data(), error.ErrorCode());
        return;
    }
    if (ended()) {
        return;
    }
    if (text.contains(QStringLiteral("error"))) {
        probe.reset();
        server.reset();
        if (std::unique_ptr<Z_Property> tree = SC_TreeOrNull(text); tree != nullptr) {
            SC_LogReply(*m_emitter, *tree);
        }
        return;
    }
    m_probes.push_back(std::move(probe));
    SC_IServer* connected = server.release();
    m_servers.append(connected);
    // A listener of the attribute list may end the library.
    slot_emitCurrentAttributeList();
    if (!alive.isNull()) {
        emit sig_addedInstruments(InstrumentNames(connected));
    }
}

void SC_SystemConfiguration::DropServer(SC_IServer* server, QStringList& disconnected)
{
    // A listener of the removal may end the library, which deletes the
    // server and its instruments itself.
    const QPointer<SC_SystemConfiguration> alive(this);
    emit sig_removedInstruments(InstrumentNames(server));
    if (alive.isNull()) {
        return;
    }
    // A listener of the removal or of the cleanup's progress may run the
    // event loop, whose poll drops this server itself: it is gone then.
    if (!m_servers.contains(server) || !RemoveInstrumentsOfServer(server) || !m_servers.contains(server)) {
        return;
    }
    ForAllSetupClasses(true);
    const QString name = server->identity().Name();
    disconnected.append(name);
    std::erase_if(m_probes, [&](const auto& probe) { return probe->Server() == server; });
    m_servers.removeOne(server);
    m_detectedAgain.removeAll(server);
    m_statesTaken.remove(server);
    delete server;
}

void SC_SystemConfiguration::UpdateServers()
{
    // A listener of the announcements may end the library, which deletes
    // this object: the update ends there.
    const QPointer<SC_SystemConfiguration> alive(this);
    // A server that detected other instruments at the places its
    // configurations address goes with them and is connected again below:
    // kept, their commands would reach the instruments now at those places.
    // Its drop may leave the system without instruments for a moment, which
    // forgets the held selection, and forgets what the calibrations of its
    // instruments hold back: the instruments that come back keep theirs, as
    // the resources that did not come back leave it below.
    std::optional<HeldSelection> heldBeforeRebuild;
    for (SC_IServer* server : QList<SC_IServer*>(m_servers)) {
        if (m_detectedAgain.contains(server) && m_servers.contains(server)) {
            if (!heldBeforeRebuild) {
                heldBeforeRebuild.emplace();
            }
            QStringList rebuilt;
            DropServer(server, rebuilt);
            if (alive.isNull()) {
                return;
            }
            for (const QString& name : rebuilt) {
                m_emitter->Info(SystemTr("Disconnected from %1").arg(name));
                if (alive.isNull()) {
                    return;
                }
            }
        }
    }
    m_detectedAgain.clear();
    const QList<IC_ServerIdentity> listed =
        m_serverList != nullptr ? m_serverList->List() : QList<IC_ServerIdentity>();
    for (const IC_ServerIdentity& identity : listed) {
        if (!HasServer(identity) && !m_connecting.contains(identity)) {
            ConnectServer(identity);
            if (alive.isNull()) {
                return;
            }
        }
    }
    const QList<IC_ServerIdentity> still =
        m_serverList != nullptr ? m_serverList->List() : QList<IC_ServerIdentity>();
    QStringList disconnected;
    const QList<SC_IServer*> servers = m_servers;
    for (SC_IServer* server : servers) {
        // A server dropped by a poll inside an earlier drop is gone.
        if (m_servers.contains(server) && !still.contains(server->identity())) {
            const IC_ServerIdentity identity = server->identity();
            DropServer(server, disconnected);
            if (alive.isNull()) {
                return;
            }
            // A listener of the drop may have run the event loop, where the
            // server was listed again and a poll found it still connected:
            // the next poll connects it.
            if (m_serverList != nullptr && m_serverList->List().contains(identity)) {
                m_serversChanged = true;
            }
        }
    }
    for (const QString& name : disconnected) {
        m_emitter->Info(SystemTr("Disconnected from %1").arg(name));
        if (alive.isNull()) {
            return;
        }
    }
    const QStringList resources = ResourceNames(true, true, false);
    if (heldBeforeRebuild) {
        heldBeforeRebuild->Restore(resources);
    }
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
    // A listener of the announcement may end the library.
    const QPointer<SC_SystemConfiguration> alive(this);
    m_emitter->Info(SystemTr("Request configuration from %1...").arg(name));
    if (alive.isNull()) {
        return QString();
    }
    QString text;
    if (SC_IServer::Ended(server->SystemConfiguration(text))) {
        return QString();
    }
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
    const size_t before = m_configurations.size();
    int32_t count = 0;
    int32_t step = 0;
    // A listener of a new instrument's first requests may end the library.
    const QPointer<SC_SystemConfiguration> alive(this);
    try {
        for (const Z_Property* node : nodes) {
            ++step;
            if (node->Type() == Z_Property::Z_PropertyType::Meta) {
                auto configuration = std::make_unique<SC_InstrumentConfiguration>(probe, *node);
                if (alive.isNull()) {
                    return 0;
                }
                const QString name = configuration->Name();
                m_configurations.emplace_back(name, std::move(configuration));
                ++count;
            }
            if (!TellStep(step)) {
                return 0;
            }
        }
    } catch (...) {
        // A description that cannot be read ends the server's connection,
        // and its caller deletes the probe: none of the server's instruments
        // may stay behind on it.
        m_configurations.erase(m_configurations.begin() + static_cast<std::ptrdiff_t>(before),
                               m_configurations.end());
        ResetProgress();
        throw;
    }
    return ResetProgress() ? count : 0;
}

bool SC_SystemConfiguration::RemoveInstrumentsOfServer(const SC_IServer* server)
{
    if (!AnnounceSteps(InstrumentCount(), SystemTr("Instruments cleanup . . ."))) {
        return false;
    }
    for (int step = 0; step < InstrumentCount(); ++step) {
        if (!TellStep(step)) {
            return false;
        }
    }
    if (!ResetProgress()) {
        return false;
    }
    for (const auto& entry : m_configurations) {
        if (entry.second->Server() == server) {
            for (SC_LoadConfigurationList* load : m_loads) {
                load->ForgetTarget(entry.second.get());
            }
            for (SC_InstrumentConfiguration** target : m_walkTargets) {
                if (*target == entry.second.get()) {
                    *target = nullptr;
                }
            }
            m_readOnly->Forget(entry.second->ChannelNames(true, true, false));
        }
    }
    std::erase_if(m_configurations, [&](const auto& entry) { return entry.second->Server() == server; });
    // The resources held for a calibration go with their instrument: the
    // one built anew when the server comes back never had them taken out
    // of the selection, so the end of its calibration must not give them
    // back. An instrument of the same name on another server keeps them.
    QStringList calibrating = Options().CalibratingInstruments();
    QStringList deselected = Options().CalibrationDeselected();
    for (const QString& name : QStringList(calibrating)) {
        if (InstrumentConfiguration(name) == nullptr) {
            calibrating.removeAll(name);
            deselected.removeIf(
                [&](const QString& resource) { return SC_InstrumentNameOf(resource) == name; });
        }
    }
    Options().SetCalibratingInstruments(calibrating);
    Options().SetCalibrationDeselected(deselected);
    return true;
}

void SC_SystemConfiguration::UpdateInstrumentStates()
{
    if (m_servers.isEmpty()) {
        return;
    }
    QStringList updated;
    // A listener of the states may end the library, which deletes this
    // object and the servers still to be asked.
    const QPointer<SC_SystemConfiguration> alive(this);
    for (SC_IServer* server : QList<SC_IServer*>(m_servers)) {
        // A listener of an earlier server's states may run the event loop,
        // whose poll drops a server still to be asked: it is gone then.
        if (!m_servers.contains(server)) {
            continue;
        }
        UpdateStatesOf(server, updated);
        if (alive.isNull()) {
            return;
        }
    }
    if (!updated.isEmpty()) {
        emit sig_updateInstruments(updated);
        if (alive.isNull()) {
            return;
        }
    }
    m_readOnly->Flush();
}

void SC_SystemConfiguration::UpdateStatesOf(SC_IServer* server, QStringList& updated)
{
    Z_Property* states = nullptr;
    if (server->InstrumentsState(QStringList(), &states) != SC_Status::Success) {
        return;
    }
    std::unique_ptr<Z_Property> keep(states);
    // None are states taken too: the server had no instrument left then.
    const uint64_t taken = ++m_statesTaken[server];
    if (keep == nullptr) {
        NoteDetectedAgain(server, QStringList());
        return;
    }
    QStringList serials;
    // A listener of the states or of a calibration's end may end the
    // library, which deletes the configurations still to be given theirs.
    const QPointer<SC_SystemConfiguration> alive(this);
    emit sig_instrumentsState(keep.get());
    if (alive.isNull()) {
        return;
    }
    // A listener that ran the event loop may have let a poll drop this
    // server: its states have no instrument left to go to, and noted as
    // detected again it would stay listed there, deleted. A poll there that
    // gave out the server's newer states leaves these unused: they would
    // take the instruments back to what they were (a calibration that poll
    // ended shown again, and ended once more).
    const auto overtaken = [&] {
        return !m_servers.contains(server) || m_statesTaken.value(server) != taken;
    };
    if (overtaken()) {
        return;
    }
    // The states not yet given out stay owned as each is taken off: a step
    // cut short by an exception (out of memory, a bad state) frees them.
    while (keep != nullptr) {
        Z_Property* head = keep.release();
        Z_Property* node = head;
        Z_Property::ExtractProperty(&head, &node);
        keep.reset(head);
        std::unique_ptr<Z_Property> owned(node);
        const QString serial = SC_PropertyString(*owned, QStringLiteral("sn"));
        serials.append(serial);
        // The server gives the states in the order of its instruments.
        const auto place = static_cast<int32_t>(serials.size() - 1);
        // The server's own instrument of that name: another server may
        // report an instrument of the same serial number, which a look-up
        // by the name alone would give this server's state. Of two of one
        // serial number on the server, the one at the state's place takes
        // it: the other's state would be shown as its own, and the first
        // one would keep its first state for good.
        SC_InstrumentConfiguration* configuration = nullptr;
        if (!serial.isEmpty() && serial != QStringLiteral("not found")) {
            for (auto it = m_configurations.crbegin(); it != m_configurations.crend(); ++it) {
                if (it->first != serial || it->second->Server() != server) {
                    continue;
                }
                if (configuration == nullptr || it->second->Index() == place) {
                    configuration = it->second.get();
                }
                if (it->second->Index() == place) {
                    break;
                }
            }
        }
        if (configuration == nullptr || configuration->State().IsHardwareFailure()) {
            continue;
        }
        configuration->SetStateProperty(std::move(owned));
        const SC_InstrumentState state = configuration->State();
        if (state.IsHardwareFailure()) {
            continue;
        }
        if (Options().CalibratingInstruments().contains(configuration->Name()) &&
            state.RunMode() != QStringLiteral("Calibration")) {
            EndCalibration(*configuration);
            if (alive.isNull()) {
                // The states not yet given out go with the ended library.
                return;
            }
            // A listener of the read's busy mark or of the end may have
            // dropped the server, and with it this configuration and the
            // states' other instruments, or given out its newer states.
            if (overtaken()) {
                return;
            }
        }
        // The client right cannot tell whose change it was: this library
        // calls its server in process, a caller that is never an
        // instrument's master, so the "READ_WRITE" it is shown is the right
        // of the network client that holds the instrument and made the
        // change the windows have not seen.
        if (configuration->IsConfigChangedSincePoll() && state.RunMode() != QStringLiteral("AutoSetup") &&
            state.RunMode() != QStringLiteral("Calibration")) {
            updated.append(configuration->Name());
        }
        m_readOnly->Update(*configuration);
    }
    NoteDetectedAgain(server, serials);
    emit sig_instrumentsState();
}

void SC_SystemConfiguration::NoteDetectedAgain(SC_IServer* server, const QStringList& serials)
{
    const auto note = [&] {
        if (!m_detectedAgain.contains(server)) {
            m_detectedAgain.append(server);
        }
        m_serversChanged = true;
    };
    qsizetype held = 0;
    for (const auto& [name, configuration] : m_configurations) {
        if (configuration->Server() != server) {
            continue;
        }
        ++held;
        const int32_t place = configuration->Index();
        // A configuration without place addresses no instrument; a state
        // without serial number tells nothing of its place.
        if (place < 0) {
            continue;
        }
        const bool gone = place >= serials.size();
        const QString& serial = gone ? name : serials.at(place);
        if (gone || (!serial.isEmpty() && serial != QStringLiteral("not found") && serial != name)) {
            note();
            return;
        }
    }
    // The server gives one state per instrument: more states than the
    // configurations built for it tell of instruments that came behind
    // those that stayed, which only a new build makes known.
    if (serials.size() > held) {
        note();
    }
}

void SC_SystemConfiguration::EndCalibration(SC_InstrumentConfiguration& configuration)
{
    // What is held is read as the end comes: a listener of the states or of
    // an earlier end may have run the event loop, whose poll ended this
    // calibration already, or held another one.
    QStringList calibrating = Options().CalibratingInstruments();
    QStringList deselected = Options().CalibrationDeselected();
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
    // A listener of the read's busy mark, of its report or of the first
    // announcement may end the library.
    const QPointer<SC_SystemConfiguration> alive(this);
    // A configuration the setup classes refuse must not end the poll.
    try {
        configuration.ReadConfiguration();
    } catch (const Z_Exception& error) {
        ReportException(error.ErrorMessage().Data(), error.ErrorCode());
    }
    if (alive.isNull()) {
        return;
    }
    emit sig_uidsChecked(taken);
    if (!alive.isNull()) {
        emit sig_F5();
    }
}

QString SC_SystemConfiguration::InstrumentUsingSetup(const QString& name) const
{
    // Every instrument is asked, not the one a look-up by its name finds: of
    // two instruments of one serial number that finds only the second, and
    // the first one's setup would be removed as unused while it uses it.
    // The names are still taken: in an empty system that forgets the held
    // selection.
    if (InstrumentNames().isEmpty()) {
        return QString();
    }
    for (const auto& entry : m_configurations) {
        const SC_InstrumentConfiguration& configuration = *entry.second;
        if (configuration.Setup() != nullptr && configuration.Setup()->Name() == name) {
            // An instrument without identity has a null identity name,
            // which would read as no owner at all.
            const QString owner = configuration.IdentityName();
            return owner.isNull() ? QString(QLatin1String("")) : owner;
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
    // A load whose dialog runs the event loop holds the setups it read for
    // its couples, and a setup walk the setup it applies: no instrument may
    // use them until they are applied.
    const auto held = [this](const SC_SetupA* setup) {
        if (std::ranges::find(m_walkSetups, setup) != m_walkSetups.end()) {
            return true;
        }
        for (const SC_LoadConfigurationList* load : m_loads) {
            for (int32_t index = 0; index < load->Count(); ++index) {
                if (load->At(index)->Setup() == setup) {
                    return true;
                }
            }
        }
        return false;
    };
    for (const QString& name : manager->Names(className)) {
        if (!SetupOwner(className, name).isNull()) {
            continue;
        }
        const SC_SetupA* setup = manager->Find(className, name);
        if (setup != nullptr && (!keepMarked || setup->Origin() == 0) && !held(setup)) {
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

// ---------------------------------------------------------------------------
// Setups applied to instruments and resources.

namespace {

QList<QString> SameInstrument(const QStringList& resources, const QString& instrument, bool withSubResource)
{
    // The instrument's name is the whole text before "<": a bare substring
    // test would give "23" the resources of "123".
    QStringList group;
    for (const QString& resource : resources) {
        if (SC_InstrumentNameOf(resource) == instrument &&
            (!withSubResource || resource.contains(QLatin1Char('<')))) {
            group.append(resource);
        }
    }
    return group;
}

const char* const noValidSetup = "Can't found valid instrument setup.";

} // namespace

bool SC_SystemConfiguration::BeginSetupWalk(int32_t count, const char* text)
{
    return AnnounceSteps(count, SystemTr(text));
}

void SC_SystemConfiguration::EndSetupWalk(const QStringList& handled)
{
    if (ResetProgress()) {
        emit sig_updateInstruments(handled);
    }
}

auto SC_SystemConfiguration::HoldForWalk(std::vector<const SC_SetupA*> setups)
{
    m_walkSetups.insert(m_walkSetups.end(), setups.begin(), setups.end());
    return qScopeGuard([this, setups = std::move(setups), alive = QPointer<SC_SystemConfiguration>(this)] {
        if (!alive.isNull()) {
            for (const SC_SetupA* setup : setups) {
                m_walkSetups.erase(std::ranges::find(m_walkSetups, setup));
            }
        }
    });
}

auto SC_SystemConfiguration::WatchForWalk(SC_InstrumentConfiguration*& configuration)
{
    m_walkTargets.push_back(&configuration);
    return qScopeGuard([this, watched = &configuration, alive = QPointer<SC_SystemConfiguration>(this)] {
        if (!alive.isNull()) {
            m_walkTargets.erase(std::ranges::find(m_walkTargets, watched));
        }
    });
}

bool SC_SystemConfiguration::AnnounceSteps(int32_t count, const QString& text)
{
    const QPointer<SC_SystemConfiguration> alive(this);
    emit m_emitter->sig_setProgress(count, text);
    return !alive.isNull();
}

bool SC_SystemConfiguration::ResetProgress()
{
    const QPointer<SC_SystemConfiguration> alive(this);
    emit m_emitter->sig_resetProgress();
    return !alive.isNull();
}

bool SC_SystemConfiguration::TellStep(int step)
{
    // A host that shows the progress in a modal dialog runs the event loop
    // here, where the user may close the application and so end the library.
    const QPointer<SC_SystemConfiguration> alive(this);
    emit m_emitter->sig_progress(step, QString());
    return !alive.isNull();
}

template <typename PutPart>
bool SC_SystemConfiguration::ApplyPartCopy(SC_InstrumentConfiguration& instrument, const char* successLine,
                                           const QString& partName, PutPart putPart)
{
    // A listener of a report may run the event loop (a host that shows the
    // log in a modal box), whose poll can drop the instrument's server, or
    // end the library there: the step goes on only with an instrument that
    // is still there, and the setup the copy takes its parts from stays
    // until the copy is handed on.
    const QPointer<SC_SystemConfiguration> alive(this);
    SC_InstrumentConfiguration* configuration = &instrument;
    const auto watch = WatchForWalk(configuration);
    // The whole copy is sent: it must start from what the instrument holds
    // now, not from the setup last read or sent, or the attributes written
    // since (here or by another client) would be put back with the part.
    // An instrument that cannot answer keeps the setup it has.
    try {
        configuration->ReadConfiguration();
    } catch (const Z_Exception& error) {
        ReportException(error.ErrorMessage().Data(), error.ErrorCode());
    }
    // A listener of the read's busy mark or of the report may end the
    // library or drop the server.
    if (alive.isNull() || configuration == nullptr) {
        return !alive.isNull();
    }
    SC_InstrumentSetup* current = configuration->Setup();
    // An instrument whose configuration was never read has no setup to copy.
    if (current == nullptr) {
        m_emitter->Error(SystemTr(noValidSetup));
        return !alive.isNull();
    }
    const auto hold = HoldForWalk({current});
    auto copy = std::make_unique<SC_InstrumentSetup>();
    *copy = *current;
    putPart(*copy);
    if (alive.isNull() || configuration == nullptr) {
        return !alive.isNull();
    }
    auto* held = static_cast<SC_InstrumentSetup*>(SC_SetupManager::instance()->Keep(std::move(copy)));
    if (held == nullptr || held == current) {
        return true;
    }
    if (configuration->SetSetup(held) == SC_Status::Success) {
        m_emitter->Info(SystemTr(successLine).arg(partName, configuration->IdentityName(), held->Name()));
    }
    return !alive.isNull();
}

void SC_SystemConfiguration::SetSetup(const QString& className, const QString& name, const QStringList& names)
{
    if (className == QLatin1String("SC_InstrumentSetup")) {
        ApplyInstrumentSetup(name, names);
    } else if (className == QLatin1String("SC_ChannelSetup")) {
        ApplyChannelSetup(name, names);
    } else if (className == QLatin1String("SC_TimebaseSetup")) {
        ApplyTimebaseSetup(name, names);
    } else if (className == QLatin1String("SC_TriggerSetup")) {
        ApplyTriggerSetup(name, names);
    } else if (className == QLatin1String("SC_TriggerSourceSetup")) {
        ApplyTriggerSourceSetup(name, names);
    }
}

void SC_SystemConfiguration::ApplyInstrumentSetup(const QString& name, const QStringList& instruments)
{
    const WalkUnderWay walk;
    auto* setup = static_cast<SC_InstrumentSetup*>(
        SC_SetupManager::instance()->Find(QStringLiteral("SC_InstrumentSetup"), name));
    if (setup == nullptr) {
        return;
    }
    const auto hold = HoldForWalk({setup});
    if (!BeginSetupWalk(static_cast<int32_t>(instruments.size()),
                        "Apply instrument setup to instruments configurations...")) {
        return;
    }
    QStringList handled;
    QStringList mismatches;
    // A listener of a report may run the event loop, whose poll can drop
    // the instrument's server, or end the library there: what the walk
    // needs of the instrument is taken before the report.
    const QPointer<SC_SystemConfiguration> alive(this);
    const bool walked = EndingProgressOnThrow(*this, [&]() -> bool {
        for (int32_t entry = 0; entry < instruments.size(); ++entry) {
            if (!TellStep(entry + 1)) {
                return false;
            }
            SC_InstrumentConfiguration* configuration = InstrumentConfiguration(instruments.at(entry));
            if (configuration == nullptr) {
                continue;
            }
            const int32_t sent = configuration->SetSetup(setup);
            // A listener of the request's busy mark may end the library or drop
            // the server, deleting the configuration.
            if (SC_IServer::Ended(sent)) {
                if (alive.isNull()) {
                    return false;
                }
                continue;
            }
            const bool set = sent == SC_Status::Success;
            const QString identityName = configuration->IdentityName();
            if (!set) {
                m_emitter->Error(
                    SystemTr("Set instrument setup (%1) to instrument %2 failed").arg(name, identityName));
                if (alive.isNull()) {
                    return false;
                }
                continue;
            }
            handled.append(configuration->Name());
            const SC_Identity* identity = configuration->Identity(-1);
            const QString model = identity != nullptr ? identity->Model() : QString();
            if (setup->Model() != model) {
                mismatches.append(QStringLiteral("%1 (%2)").arg(identityName, model));
            }
            m_emitter->Info(SystemTr("Set instrument setup (%1) to instrument %2").arg(name, identityName));
            if (alive.isNull()) {
                return false;
            }
        }
        return true;
    });
    if (!walked) {
        return;
    }
    // A listener of the announcement may end the library: the box is the
    // ended object's.
    EndSetupWalk(handled);
    if (mismatches.isEmpty() || alive.isNull()) {
        return;
    }
    if (m_modelCheckBox == nullptr) {
        m_modelCheckBox = std::make_unique<QErrorMessage>();
        m_modelCheckBox->setWindowTitle(SystemTr("Instrument model check"));
    }
    const QString text = SystemTr("Applied setup is from a different instrument model! Coercions are likely "
                                  "in the following instrument") +
                         (mismatches.size() > 1 ? QStringLiteral("s:\n") : QStringLiteral(":\n")) +
                         mismatches.join(QLatin1Char('\n'));
    m_emitter->Warning(text);
    if (alive.isNull()) {
        return;
    }
    // The box takes rich text: the plain text keeps its lines.
    m_modelCheckBox->showMessage(Qt::convertFromPlainText(text));
}

template <typename Part>
void SC_SystemConfiguration::ApplyPartToInstruments(const char* className, const QString& name,
                                                    const QStringList& instruments, const char* progressText,
                                                    const char* successLine,
                                                    void (SC_InstrumentSetup::*put)(Part*))
{
    const WalkUnderWay walk;
    auto* part = static_cast<Part*>(SC_SetupManager::instance()->Find(QLatin1String(className), name));
    if (part == nullptr) {
        return;
    }
    const auto hold = HoldForWalk({part});
    if (!BeginSetupWalk(static_cast<int32_t>(instruments.size()), progressText)) {
        return;
    }
    QStringList handled;
    const bool walked = EndingProgressOnThrow(*this, [&]() -> bool {
        for (int32_t entry = 0; entry < instruments.size(); ++entry) {
            if (!TellStep(entry + 1)) {
                return false;
            }
            if (SC_InstrumentConfiguration* configuration = InstrumentConfiguration(instruments.at(entry));
                configuration != nullptr) {
                handled.append(configuration->Name());
                if (!ApplyPartCopy(*configuration, successLine, name,
                                   [part, put](SC_InstrumentSetup& copy) { (copy.*put)(part); })) {
                    return false;
                }
            }
        }
        return true;
    });
    if (!walked) {
        return;
    }
    EndSetupWalk(handled);
}

void SC_SystemConfiguration::ApplyTimebaseSetup(const QString& name, const QStringList& instruments)
{
    ApplyPartToInstruments("SC_TimebaseSetup", name, instruments,
                           "Apply timebase setup to instruments setup...",
                           "Set timebase setup (%1) done, instrument %2 use instrument setup %3",
                           &SC_InstrumentSetup::SetTimebaseSetup);
}

void SC_SystemConfiguration::ApplyTriggerSetup(const QString& name, const QStringList& instruments)
{
    ApplyPartToInstruments("SC_TriggerSetup", name, instruments,
                           "Apply trigger setup to instruments setup...",
                           "Set trigger setup (%1) done, instrument %2 use instrument setup %3",
                           &SC_InstrumentSetup::SetTriggerSetup);
}

void SC_SystemConfiguration::ApplyChannelSetup(const QString& name, const QStringList& resources)
{
    const WalkUnderWay walk;
    auto* channel = static_cast<SC_ChannelSetup*>(
        SC_SetupManager::instance()->Find(QStringLiteral("SC_ChannelSetup"), name));
    if (channel == nullptr) {
        return;
    }
    const auto hold = HoldForWalk({channel});
    if (!BeginSetupWalk(static_cast<int32_t>(resources.size()),
                        "Apply channels setup to instruments setup...")) {
        return;
    }
    QStringList handled;
    QStringList pending = resources;
    const bool walked = EndingProgressOnThrow(*this, [&]() -> bool {
        while (!pending.isEmpty()) {
            if (!TellStep(static_cast<int>(resources.size() - pending.size()) + 1)) {
                return false;
            }
            const QString instrument = SC_InstrumentNameOf(pending.first());
            const QStringList group = SameInstrument(resources, instrument, false);
            for (const QString& resource : group) {
                pending.removeAll(resource);
            }
            SC_InstrumentConfiguration* configuration = InstrumentConfiguration(instrument);
            if (configuration == nullptr) {
                continue;
            }
            handled.append(configuration->Name());
            const QPointer<SC_SystemConfiguration> alive(this);
            if (!ApplyPartCopy(
                    *configuration, "Set channel setup (%1) done, instrument %2 use instrument setup %3",
                    name, [&](SC_InstrumentSetup& copy) {
                        for (const QString& resource : group) {
                            if (!copy.InsertChannelSetup(SC_ChannelNumberOf(resource), channel)) {
                                m_emitter->Error(SystemTr("Setup affectation failed, bad channel id."));
                                if (alive.isNull()) {
                                    return;
                                }
                            }
                        }
                    })) {
                return false;
            }
        }
        return true;
    });
    if (!walked) {
        return;
    }
    EndSetupWalk(handled);
}

void SC_SystemConfiguration::ApplyTriggerSourceSetup(const QString& name, const QStringList& resources)
{
    const WalkUnderWay walk;
    SC_SetupManager* manager = SC_SetupManager::instance();
    auto* source =
        static_cast<SC_TriggerSourceSetup*>(manager->Find(QStringLiteral("SC_TriggerSourceSetup"), name));
    if (source == nullptr) {
        return;
    }
    const auto hold = HoldForWalk({source});
    if (!BeginSetupWalk(static_cast<int32_t>(resources.size()),
                        "Apply trigger source setup to instruments setup...")) {
        return;
    }
    QStringList handled;
    QStringList pending = resources;
    const bool walked = EndingProgressOnThrow(*this, [&]() -> bool {
        while (!pending.isEmpty()) {
            if (!TellStep(static_cast<int>(resources.size() - pending.size()) + 1)) {
                return false;
            }
            const QString instrument = SC_InstrumentNameOf(pending.first());
            SC_InstrumentConfiguration* configuration = InstrumentConfiguration(instrument);
            if (configuration == nullptr) {
                // An unknown instrument ends the walk where it is. The progress
                // shown goes, and the instruments given the setup before it are
                // announced, or their windows would keep showing the old one.
                if (handled.isEmpty()) {
                    emit m_emitter->sig_resetProgress();
                } else {
                    EndSetupWalk(handled);
                }
                return false;
            }
            handled.append(configuration->Name());
            const QStringList group = SameInstrument(resources, instrument, true);
            // The first resource always leaves, so that a bare instrument name
            // cannot hold the walk.
            pending.removeFirst();
            for (const QString& resource : group) {
                pending.removeAll(resource);
            }
            const SC_Identity* identity = configuration->Identity(-1);
            const bool digitizer = identity != nullptr && identity->Class() == 1;
            const bool goOn = ApplyPartCopy(
                *configuration, "Set trigger source setup (%1) done, instrument %2 use instrument setup %3",
                name, [&](SC_InstrumentSetup& copy) {
                    if (copy.TriggerSetup() == nullptr) {
                        return;
                    }
                    auto trigger = std::make_unique<SC_TriggerSetup>();
                    *trigger = *copy.TriggerSetup();
                    if (digitizer && source->IsEnabled()) {
                        const QList<SC_TriggerSetup::Entry> entries = trigger->Sources();
                        for (const SC_TriggerSetup::Entry& entry : entries) {
                            if (entry.second != source) {
                                continue;
                            }
                            auto off = std::make_unique<SC_TriggerSourceSetup>(
                                source->Configuration(), source->Name() + QLatin1Char('$'));
                            off->Disable();
                            trigger->SetTriggerSourceSetup(
                                static_cast<SC_TriggerSourceSetup*>(manager->Keep(std::move(off))),
                                entry.first);
                        }
                    }
                    for (const QString& resource : group) {
                        trigger->SetTriggerSourceSetup(source, SC_SubResourceOf(resource));
                    }
                    copy.SetTriggerSetup(static_cast<SC_TriggerSetup*>(manager->Keep(std::move(trigger))));
                });
            if (!goOn) {
                return false;
            }
        }
        return true;
    });
    if (!walked) {
        return;
    }
    EndSetupWalk(handled);
}

// ---------------------------------------------------------------------------
// Commands and attributes over instruments.

bool SC_SystemConfiguration::Calibrate(const QStringList& resources, bool fast)
{
    bool result = true;
    // A listener of a request's busy mark may end the library.
    const QPointer<SC_SystemConfiguration> alive(this);
    for (const QString& resource : resources) {
        if (alive.isNull()) {
            return false;
        }
        SC_InstrumentConfiguration* configuration = InstrumentConfiguration(resource);
        if (configuration == nullptr) {
            m_emitter->Error(fast ? SystemTr("Cannot execute FastCal command.")
                                  : SystemTr("Cannot execute Calibrate command."));
            result = false;
        } else if (configuration->Calibrate(fast) != SC_Status::Success) {
            result = false;
        }
    }
    return result;
}

bool SC_SystemConfiguration::InstrumentFinder(const QString& resource)
{
    SC_InstrumentConfiguration* configuration = InstrumentConfiguration(resource);
    if (configuration == nullptr) {
        m_emitter->Error(SystemTr("Cannot execute InstrumentFinder command."));
        return false;
    }
    const int32_t channel = SC_ChannelNumberOf(resource);
    return configuration->InstrumentFinder(channel < 0 ? 1 : channel) == SC_Status::Success;
}

bool SC_SystemConfiguration::VerticalAutoSetup(const QStringList& resources)
{
    bool result = true;
    // A listener of a request's busy mark may end the library.
    const QPointer<SC_SystemConfiguration> alive(this);
    QStringList pending = resources;
    while (!pending.isEmpty()) {
        if (alive.isNull()) {
            return false;
        }
        SC_InstrumentConfiguration* configuration = InstrumentConfiguration(pending.first());
        if (configuration == nullptr) {
            m_emitter->Error(SystemTr("Cannot execute Vertical Autosetup command."));
            pending.removeFirst();
            continue;
        }
        const QStringList group = SameInstrument(resources, configuration->Name(), false);
        if (configuration->AutoSetup(group) != SC_Status::Success) {
            result = false;
        }
        for (const QString& resource : group) {
            pending.removeAll(resource);
        }
    }
    return result;
}

bool SC_SystemConfiguration::LockFrontPanel(const QString& instrument, bool lock)
{
    SC_InstrumentConfiguration* configuration = InstrumentConfiguration(instrument);
    if (configuration == nullptr) {
        m_emitter->Error(SystemTr("Cannot lock/unlock the Front Panel for '%1'").arg(instrument));
        return false;
    }
    // A listener of the request's busy mark may end the library or drop the
    // server, which deletes the configuration.
    if (SC_IServer::Ended(configuration->LockFrontPanel(lock))) {
        return false;
    }
    // A listener of the first announcement may end the library, which
    // deletes the configuration: the second one goes with it.
    const QPointer<SC_SystemConfiguration> alive(this);
    const QString name = configuration->Name();
    emit sig_enableConfigurables(configuration->ChannelNames(true, true, false), lock);
    if (lock && !alive.isNull()) {
        emit sig_updateInstruments(QStringList{name});
    }
    return true;
}

bool SC_SystemConfiguration::AttributeValue(const QString& resource, const QString& attribute, QString& value)
{
    SC_InstrumentConfiguration* configuration = InstrumentConfiguration(resource);
    if (configuration == nullptr) {
        m_emitter->Error(SystemTr("Cannot retrieve attribute value."));
        return false;
    }
    return configuration->GetAttrValue(attribute, value);
}

bool SC_SystemConfiguration::AttributeValues(const QString& resource, const QStringList& attributes,
                                             QStringList& values)
{
    values.clear();
    SC_InstrumentConfiguration* configuration = InstrumentConfiguration(resource);
    if (configuration == nullptr) {
        m_emitter->Error(SystemTr("Cannot retrieve attributes values."));
        return false;
    }
    const QString suffix = SC_ResourceSuffix(resource);
    QStringList names;
    for (const QString& attribute : attributes) {
        names.append(suffix + attribute);
    }
    return configuration->GetAttrValues(names, values);
}

bool SC_SystemConfiguration::SetAttributeValues(const QStringList& resources, const QString& attribute,
                                                const QString& value)
{
    QStringList pending = resources;
    QList<const SC_IServer*> failedServers;
    QStringList updated;
    bool result = true;
    // A listener of a request's busy mark may end the library, or drop the
    // server and the configuration the request was made for.
    const QPointer<SC_SystemConfiguration> alive(this);
    while (!pending.isEmpty()) {
        if (alive.isNull()) {
            return false;
        }
        SC_InstrumentConfiguration* configuration = InstrumentConfiguration(pending.first());
        if (configuration == nullptr) {
            pending.removeFirst();
            continue;
        }
        const QStringList group = SameInstrument(pending, configuration->Name(), true);
        if (group.isEmpty()) {
            m_emitter->Error(SystemTr("Attribute can't be set, some cuids are invalid."));
            return false;
        }
        for (const QString& resource : group) {
            pending.removeOne(resource);
        }
        const SC_IServer* server = configuration->Server();
        if (failedServers.contains(server)) {
            continue;
        }
        const QString name = configuration->Name();
        if (configuration->SetAttrValueOn(group, attribute, value)) {
            updated.append(name);
        } else {
            result = false;
            failedServers.append(server);
        }
    }
    if (alive.isNull()) {
        return false;
    }
    if (!updated.isEmpty()) {
        // A listener of the update may end the library: the announcements
        // after it are the ended object's.
        emit sig_updateInstruments(updated);
        if (alive.isNull()) {
            return result;
        }
        if (attribute == QLatin1String("chUnits")) {
            emit sig_channelUnitsChanged(resources, value);
        } else if (attribute == QLatin1String("input")) {
            m_inputTimer->start();
        }
    }
    return result;
}

bool SC_SystemConfiguration::SetAttributeValue(const SC_Attribute& attribute)
{
    return SetAttributeValues(attribute.Cuids(), attribute.Name(), attribute.Value());
}

QStringList SC_SystemConfiguration::TakeInstrumentGroup(QStringList& pending, const QString& instrument)
{
    QStringList prefixes{SC_ResourceSuffix(pending.takeFirst())};
    for (const QString& resource : SameInstrument(pending, instrument, true)) {
        pending.removeOne(resource);
        prefixes.append(SC_ResourceSuffix(resource));
    }
    return prefixes;
}

bool SC_SystemConfiguration::CollectAttributeRange(const QStringList& resources, const QString& attribute,
                                                   MVP_AttributeRange& range)
{
    const WalkUnderWay walk;
    const bool announced = resources.size() > 1;
    if (announced &&
        !AnnounceSteps(static_cast<int32_t>(resources.size()), SystemTr("Getting attributes ranges . . ."))) {
        return false;
    }
    const auto collect = [&]() -> bool {
        // A listener of a request's busy mark may end the library.
        const QPointer<SC_SystemConfiguration> alive(this);
        QStringList pending = resources;
        while (!pending.isEmpty()) {
            SC_InstrumentConfiguration* configuration = InstrumentConfiguration(pending.first());
            if (configuration == nullptr) {
                return true;
            }
            const QStringList prefixes = TakeInstrumentGroup(pending, configuration->Name());
            if (!configuration->ReadAttrRange(prefixes, attribute, range)) {
                if (!alive.isNull()) {
                    emit m_emitter->sig_resetProgress();
                }
                return false;
            }
            if (!range.IsValid()) {
                if (ResetProgress() && range.AttrType() != QLatin1String("not found")) {
                    m_emitter->Error(SystemTr("The range of attribute '%1' is invalid").arg(attribute));
                }
                return false;
            }
            if (announced) {
                if (!TellStep(static_cast<int>(resources.size() - pending.size()))) {
                    return false;
                }
            }
        }
        return true;
    };
    // Memory running out at a request of the walk ends the progress it
    // announced, as every other failure of it does.
    if (!(announced ? EndingProgressOnThrow(*this, collect) : collect())) {
        return false;
    }
    // The caller goes on with this object: none when a listener of the end
    // of the progress ended the library.
    return !announced || ResetProgress();
}

bool SC_SystemConfiguration::AttributeRange(const QStringList& resources, const QString& attribute,
                                            MVP_AttributeRange& range)
{
    if (!CollectAttributeRange(resources, attribute, range)) {
        return false;
    }
    if (!range.IsValid() && range.RangeType() != QLatin1String("not found") && resources.size() > 1) {
        range.Clear();
        return CollectAttributeRange(QStringList{resources.first()}, attribute, range);
    }
    return true;
}

bool SC_SystemConfiguration::RefreshAttributeRange(SC_Attribute& attribute)
{
    MVP_AttributeRange fresh;
    if (!AttributeRange(attribute.Cuids(), attribute.Name(), fresh)) {
        return false;
    }
    attribute.SetRange(fresh);
    return true;
}

bool SC_SystemConfiguration::RefreshAttributeValue(SC_Attribute& attribute)
{
    if (attribute.Cuids().isEmpty()) {
        return false;
    }
    QString value;
    if (!AttributeValue(attribute.Cuids().first(), attribute.ResourceAttributeName(0), value)) {
        return false;
    }
    attribute.SetValue(value);
    return true;
}

void SC_SystemConfiguration::RefreshAttribute(SC_Attribute& attribute)
{
    if (RefreshAttributeRange(attribute)) {
        RefreshAttributeValue(attribute);
    }
}

namespace {

// Writes the text whole or not at all: a failed write leaves the former
// file as it was.
bool SaveWhole(const QString& path, const QByteArray& content)
{
    const QByteArray native = QFile::encodeName(QDir::toNativeSeparators(path));
    return UTlAtomicFile::Save(std::string(native.constData(), static_cast<size_t>(native.size())),
                               content.constData(), static_cast<uint64_t>(content.size()), false, false)
               .GetCode() == 0;
}

} // namespace

bool SC_SystemConfiguration::Snapshot(const QString& path, QStringList attributes)
{
    const WalkUnderWay walk;
    if (path.isEmpty()) {
        m_emitter->Error(SystemTr("Invalid path, Snapshot aborted."));
        return false;
    }
    if (m_configurations.empty()) {
        m_emitter->Error(SystemTr("No instrument, Snapshot aborted."));
        return false;
    }
    QString title = QStringLiteral("TABLE SNAPSHOT");
    if (attributes.isEmpty()) {
        // A listener of a list request's busy mark may end the library.
        const QPointer<SC_SystemConfiguration> alive(this);
        CurrentAttributeList(attributes);
        if (alive.isNull()) {
            return false;
        }
        title = QStringLiteral("SYSTEM SNAPSHOT");
    }
    const QChar tab = QLatin1Char('\t');
    QString text;
    for (const char* column :
         {"Instrument", "Model", "SN", "Crate", "Pos. in crate", "Bus", "LogicalDevice", "Channels"}) {
        text += QLatin1String(column) + tab;
    }
    for (const QString& attribute : attributes) {
        text += attribute + tab;
    }
    text += QLatin1Char('\n');
    const QStringList names = InstrumentNames();
    const QStringList selectedInstruments = Options().SelectedInstruments();
    const QStringList selectedResources = Options().SelectedResources(true);
    if (!AnnounceSteps(static_cast<int32_t>(names.size()), SystemTr("Building Snapshot..."))) {
        return false;
    }
    const bool built = EndingProgressOnThrow(*this, [&]() -> bool {
        for (int32_t index = 0; index < names.size(); ++index) {
            if (!TellStep(index + 1)) {
                return false;
            }
            SC_InstrumentConfiguration* configuration = InstrumentConfiguration(names.at(index));
            if (!selectedInstruments.contains(names.at(index)) || configuration == nullptr ||
                configuration->Identity(-1) == nullptr) {
                continue;
            }
            // A host that shows the status may run the event loop, whose poll
            // can drop the instrument's server and delete its configuration:
            // it is looked up again once the status is out. The host may end
            // the library there too, as in the progress.
            const QPointer<SC_SystemConfiguration> alive(this);
            emit m_emitter->sig_status(configuration->InstrumentResourceName(-1, true));
            if (alive.isNull()) {
                return false;
            }
            configuration = InstrumentConfiguration(names.at(index));
            const SC_Identity* identity = configuration != nullptr ? configuration->Identity(-1) : nullptr;
            if (identity == nullptr) {
                continue;
            }
            for (const QString& cell :
                 {configuration->IdentityName(), identity->Model(), QString::number(identity->SerialNumber()),
                  QString::number(identity->CrateNumber()), QString::number(identity->PosInCrate()),
                  QString::number(identity->Bus()), QString::number(identity->LogicalDevice())}) {
                text += cell + tab;
            }
            bool first = true;
            for (const QString& resource : configuration->ChannelNames(true, true, false)) {
                if (!selectedResources.contains(resource)) {
                    continue;
                }
                // A listener of the request's busy mark may end the library.
                QStringList values;
                const bool read = AttributeValues(resource, attributes, values);
                if (alive.isNull()) {
                    return false;
                }
                if (!read) {
                    continue;
                }
                if (!first) {
                    text += QString(7, tab);
                }
                first = false;
                text += SC_SubResourceOf(resource) + tab;
                for (const QString& value : values) {
                    text += value + tab;
                }
                text += QLatin1Char('\n');
            }
            // An instrument without a readable resource still ends its line.
            if (first) {
                text += QLatin1Char('\n');
            }
        }
        return ResetProgress();
    });
    if (!built) {
        return false;
    }
    // Written as the configuration files are: a name beyond Latin-1 in a
    // cell would otherwise be question marks.
    if (!SaveWhole(path, SC_TreeBytes(text))) {
        m_emitter->Error(SystemTr("%1 open failed.").arg(path));
        return false;
    }
    m_emitter->Info(SystemTr("%1 %2 saved.").arg(title, path));
    return true;
}

// ---------------------------------------------------------------------------
// Configuration files.

namespace {

SC_SystemConfiguration::LoadDialogHook& TheLoadDialogHook()
{
    static SC_SystemConfiguration::LoadDialogHook hook;
    return hook;
}

void NoteOnce(QStringList& names, const QString& name)
{
    if (!name.isNull() && !names.contains(name)) {
        names.append(name);
    }
}

const Z_Property* DirectChildOf(const Z_Property& parent, const char* name)
{
    for (const Z_Property* child = parent.Children(); child != nullptr; child = child->Next()) {
        if (child->Name() == Z_String(name)) {
            return child;
        }
    }
    return nullptr;
}

// The last node of the parent's children (the parent has one at least).
const Z_Property* LastNode(const Z_Property& parent)
{
    const Z_Property* last = parent.Children();
    while (last->Next() != nullptr) {
        last = last->Next();
    }
    return last;
}

bool ChildText(const Z_Property& parent, const char* name, QString& text)
{
    const Z_Property* child = DirectChildOf(parent, name);
    if (child == nullptr || child->StringValue() == nullptr) {
        return false;
    }
    text = SC_QText(*child->StringValue());
    return true;
}

bool ChildNumber(const Z_Property& parent, const char* name, int32_t& number)
{
    const Z_Property* child = DirectChildOf(parent, name);
    if (child == nullptr || child->IntegerValue() == nullptr) {
        return false;
    }
    number = *child->IntegerValue();
    return true;
}

// Whether the reader takes the whole text: it ends at a closing bracket
// between two top-level nodes and at a zero byte, and the nodes after
// either would be dropped while the rest loaded. Blanks may follow, and
// zero bytes: editors and tools leave them at the end of a text, where
// they cut nothing off.
bool ReadToItsEnd(const QByteArray& content)
{
    const char* end = nullptr;
    (void)Z_Property::FromCStringPrivate(content.constData(), &end);
    for (qsizetype at = end - content.constData(); at < content.size(); ++at) {
        if (content.at(at) != '\0' && !Z_NumberText::IsSpace(content.at(at))) {
            return false;
        }
    }
    return true;
}

} // namespace

void SC_SystemConfiguration::SetLoadDialogHook(LoadDialogHook hook)
{
    TheLoadDialogHook() = std::move(hook);
}

int32_t SC_SystemConfiguration::SaveConfiguration(const QString& path)
{
    const WalkUnderWay walk;
    const QStringList selected = Options().SelectedInstruments();
    if (selected.isEmpty()) {
        m_emitter->Warning(
            SystemTr("At least one instrument must be selected before saving a configuration."));
        return SC_Status::NothingSelectedToSave;
    }
    const int32_t count = static_cast<int32_t>(selected.size());
    if (!AnnounceSteps(count + 5, SystemTr("Save instrument configurations . . ."))) {
        return static_cast<int32_t>(SC_Status::NotInitialised);
    }
    return EndingProgressOnThrow(*this, [&]() -> int32_t {
        Z_Property top("TOP");
        SC_WriteFileHeader(top, QStringLiteral("config"));
        QStringList channelNames;
        QStringList timebaseNames;
        QStringList sourceNames;
        QStringList triggerNames;
        QStringList instrumentNames;
        QStringList lines;
        // A listener of a request's busy mark may end the library.
        const QPointer<SC_SystemConfiguration> saving(this);
        for (int32_t index = 0; index < count; ++index) {
            if (!TellStep(index + 1)) {
                return static_cast<int32_t>(SC_Status::NotInitialised);
            }
            // Instruments are named by their serial number, which two of them
            // may share: each of them is saved, where a look-up by the name
            // would give only one.
            const QString selectedName = SC_InstrumentNameOf(selected.at(index));
            std::vector<SC_InstrumentConfiguration*> named;
            for (const auto& [configurationName, configuration] : m_configurations) {
                if (configurationName == selectedName) {
                    named.push_back(configuration.get());
                }
            }
            if (named.empty()) {
                emit m_emitter->sig_resetProgress();
                return SC_Status::NoSuchInstrument;
            }
            for (SC_InstrumentConfiguration* listed : named) {
                // A listener of a request's busy mark may drop the instrument's
                // server: the pointer is null then.
                SC_InstrumentConfiguration* configuration = listed;
                const auto watch = WatchForWalk(configuration);
                const bool read = configuration->ReadConfiguration();
                if (saving.isNull()) {
                    return static_cast<int32_t>(SC_Status::NotInitialised);
                }
                if (!read) {
                    emit m_emitter->sig_resetProgress();
                    return static_cast<int32_t>(SC_Status::ConfigurationReadFailed);
                }
                const SC_InstrumentSetup* setup = configuration->Setup();
                if (setup == nullptr) {
                    m_emitter->Error(SystemTr(noValidSetup));
                    emit m_emitter->sig_resetProgress();
                    return static_cast<int32_t>(SC_Status::NullArgument);
                }
                configuration->WriteDescription(top);
                if (saving.isNull()) {
                    return static_cast<int32_t>(SC_Status::NotInitialised);
                }
                // The instrument went with its server: it cannot be saved. A
                // destination the server could not read (out of memory there)
                // is missing from the node the description added last, and the
                // load refuses such a file whole: written, it would replace a
                // good one with one that no longer loads.
                if (configuration == nullptr || DirectChildOf(*LastNode(top), "rnDestination") == nullptr) {
                    emit m_emitter->sig_resetProgress();
                    return static_cast<int32_t>(SC_Status::ConfigurationReadFailed);
                }
                NoteOnce(instrumentNames, setup->Name());
                for (int32_t position = 1; position <= setup->ChannelCount(); ++position) {
                    if (const SC_ChannelSetup* channel = setup->ChannelSetup(position); channel != nullptr) {
                        NoteOnce(channelNames, channel->Name());
                    }
                }
                if (setup->TimebaseSetup() != nullptr) {
                    NoteOnce(timebaseNames, setup->TimebaseSetup()->Name());
                }
                if (const SC_TriggerSetup* trigger = setup->TriggerSetup(); trigger != nullptr) {
                    for (const QString& name : trigger->TriggerSourceNames()) {
                        NoteOnce(sourceNames, name);
                    }
                    NoteOnce(triggerNames, trigger->Name());
                }
                lines.append(
                    QStringLiteral("* [%1] %2").arg(configuration->Name(), configuration->IdentityName()));
            }
        }
        SC_SetupManager* manager = SC_SetupManager::instance();
        const std::pair<const char*, const QStringList*> classes[] = {
            {"SC_ChannelSetup", &channelNames},
            {"SC_TimebaseSetup", &timebaseNames},
            {"SC_TriggerSourceSetup", &sourceNames},
            {"SC_TriggerSetup", &triggerNames},
            {"SC_InstrumentSetup", &instrumentNames}};
        QList<SC_SetupA*> savedInstrumentSetups;
        int32_t step = count;
        for (const auto& [className, names] : classes) {
            if (!TellStep(++step)) {
                return static_cast<int32_t>(SC_Status::NotInitialised);
            }
            for (const QString& name : *names) {
                if (SC_SetupA* found = manager->Find(QLatin1String(className), name); found != nullptr) {
                    found->WriteInto(top, top);
                    if (names == &instrumentNames) {
                        savedInstrumentSetups.append(found);
                    }
                }
            }
        }
        Z_String text;
        top.Children()->AsString(text);
        if (!SaveWhole(path, QByteArray(text.Data()))) {
            m_emitter->Error(SystemTr("Open file failed: ") + QDir::toNativeSeparators(path));
            emit m_emitter->sig_resetProgress();
            return static_cast<int32_t>(SC_Status::FileOpenFailed);
        }
        Options().SetValue(QStringLiteral("LastLoadedConfigurationFilepath"), path);
        // Marked before the report: a listener of it may run the event loop,
        // whose poll can drop the instruments' server and with it every setup
        // no instrument uses that is not marked, or end the library there.
        for (SC_SetupA* setup : savedInstrumentSetups) {
            setup->SetOrigin(2);
        }
        lines.prepend(SystemTr("Saved configuration(s) in %1").arg(path));
        const QPointer<SC_SystemConfiguration> alive(this);
        m_emitter->Info(lines.join(QLatin1Char('\n')));
        if (!alive.isNull()) {
            emit m_emitter->sig_resetProgress();
        }
        return SC_Status::Success;
    });
}

int32_t SC_SystemConfiguration::FailLoad(const QString& path, uint32_t code)
{
    if (!ResetProgress()) {
        return static_cast<int32_t>(SC_Status::NotInitialised);
    }
    // The path is text of the message: its brackets go in escaped, or one
    // would end the message and the reply would not parse.
    const QString reply =
        QStringLiteral("[error=[status=%1][msg=\"%2\"]]")
            .arg(QString::number(static_cast<int32_t>(code)),
                 MV_EscapedPropertyText(SystemTr("%1 is not a configuration file.").arg(path)));
    if (std::unique_ptr<Z_Property> tree = SC_TreeOrNull(reply); tree != nullptr) {
        SC_LogReply(*m_emitter, *tree);
    } else {
        m_emitter->Error(SystemTr("%1 is not a configuration file.").arg(path));
    }
    return static_cast<int32_t>(code);
}

int32_t SC_SystemConfiguration::LoadConfiguration(const QString& path, QStringList* names)
{
    if (Options().SelectedInstruments().isEmpty()) {
        m_emitter->Warning(SystemTr("You must select at least one instrument"));
        return SC_Status::NoSelectionToLoad;
    }
    QFile file(path);
    // Only a regular file holds a configuration: a pipe would hold the load
    // in its open until a writer came, and a device such as /dev/zero would
    // be read without end.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        m_emitter->Error(SystemTr("Open file failed: ") + path);
        return static_cast<int32_t>(SC_Status::FileOpenFailed);
    }
    const QByteArray content = file.readAll();
    file.close();
    // A file cut short would otherwise load its last setup without the
    // fields after the cut and apply it, the instrument keeping its former
    // values for them: it raises the reader's error, as any other syntax
    // error of the file does.
    std::unique_ptr<Z_Property> tree = Z_Property::FromWholeText(content.constData());
    if (tree == nullptr || !ReadToItsEnd(content)) {
        return FailLoad(path, SC_Status::NotConfigurationFile);
    }
    QStringList messages;
    // A setup that does not read leaves the load with the reader's error:
    // the setups read before it stay, as every setup held before the load,
    // those the user read from other files or marked among them.
    const int32_t count = SC_ReadFileHeader(*tree, messages);
    // The reading of the file is a walk; the dialog after it is not: a
    // connection told in the dialog's event loop, and the poll that drops
    // the server then, take the instruments that leave out of the couples.
    std::optional<WalkUnderWay> reading(std::in_place);
    SC_SetupManager* manager = SC_SetupManager::instance();
    // The instrument setups the file names, looked up before the reading:
    // a load that ends unapplied in its progress lets go of the setups no
    // instrument uses, as these are until they are applied.
    std::vector<SC_SetupA*> named;
    for (const Z_Property* node = tree.get(); node != nullptr; node = node->Next()) {
        if (node->Name() != Z_String("instrumentConfig") ||
            node->Type() != Z_Property::Z_PropertyType::Meta) {
            continue;
        }
        QString setupName;
        named.push_back(ChildText(*node, "instrSetupName", setupName)
                            ? manager->FindByName(QStringLiteral("SC_InstrumentSetup"), setupName)
                            : nullptr);
    }
    std::optional<decltype(HoldForWalk({}))> namedHeld(HoldForWalk({named.begin(), named.end()}));
    SC_LoadConfigurationList couples;
    // Listed until the load ends, unless the library ended within it.
    m_loads.push_back(&couples);
    const QPointer<SC_SystemConfiguration> loading(this);
    const auto unlist = qScopeGuard([this, &couples, &loading] {
        if (!loading.isNull()) {
            std::erase(m_loads, &couples);
        }
    });
    if (!AnnounceSteps(count, SystemTr("Load instruments configurations . . ."))) {
        return static_cast<int32_t>(SC_Status::NotInitialised);
    }
    const int32_t read = EndingProgressOnThrow(*this, [&]() -> int32_t {
        int32_t step = 0;
        for (const Z_Property* node = tree.get(); node != nullptr; node = node->Next()) {
            if (node->Name() != Z_String("instrumentConfig") ||
                node->Type() != Z_Property::Z_PropertyType::Meta) {
                continue;
            }
            if (!TellStep(++step)) {
                return static_cast<int32_t>(SC_Status::NotInitialised);
            }
            const Z_Property* identity = DirectChildOf(*node, "identity");
            int32_t serial = 0;
            int32_t bus = 0;
            int32_t device = 0;
            int32_t slot = 0;
            int32_t crate = 0;
            QString model;
            QString name;
            QString destination;
            QString setupName;
            QString host = QStringLiteral("Unknown");
            const bool complete =
                identity != nullptr && ChildNumber(*identity, "sn", serial) &&
                ChildNumber(*identity, "bus", bus) && ChildNumber(*identity, "logicalDevice", device) &&
                ChildNumber(*identity, "posInCrate", slot) && ChildNumber(*identity, "crateNumber", crate) &&
                ChildText(*identity, "model", model) && ChildText(*node, "name", name) &&
                ChildText(*node, "rnDestination", destination) &&
                ChildText(*node, "instrSetupName", setupName);
            ChildText(*node, "Hostname", host);
            SC_SetupA* setup = complete ? named.at(static_cast<size_t>(step - 1)) : nullptr;
            if (setup == nullptr) {
                return FailLoad(path, SC_Status::NotConfigurationFile);
            }
            const QString serialText = QString::number(serial);
            // Instruments are named by their serial number, which two of them
            // may share (on two servers, or in two places of one): the saved
            // configuration goes to the one that stands where it was saved,
            // whichever of them a look-up by the name finds.
            SC_InstrumentConfiguration* target = nullptr;
            for (const auto& [configurationName, configuration] : m_configurations) {
                const SC_Identity* own = configuration->Identity(-1);
                if (configurationName == serialText && own != nullptr && configuration->Server() != nullptr &&
                    configuration->Server()->identity().Name() == host && own->Bus() == bus &&
                    own->LogicalDevice() == device && own->CrateNumber() == crate &&
                    own->PosInCrate() == slot) {
                    target = configuration.get();
                    break;
                }
            }
            const SC_LoadConfigurationCouple::Info info(name, destination, model, serialText, host,
                                                        QString::number(slot), QString::number(bus),
                                                        QString::number(device), QString::number(crate));
            couples.Append(std::make_unique<SC_LoadConfigurationCouple>(info, setup, target));
        }
        if (couples.IsEmpty()) {
            return FailLoad(path, SC_Status::NotConfigurationFile);
        }
        return ResetProgress() ? SC_Status::Success : static_cast<int32_t>(SC_Status::NotInitialised);
    });
    if (read != SC_Status::Success) {
        // A refused file applies nothing: as a load that ends unapplied, it
        // lets go of the setups no instrument uses, the ones just read from
        // it among them, which each refused load would otherwise leave held.
        // A listener of the refusal's report may have ended the library.
        if (read == static_cast<int32_t>(SC_Status::NotConfigurationFile) && !loading.isNull()) {
            namedHeld.reset();
            std::erase(m_loads, &couples);
            ForAllSetupClasses(false);
        }
        return read;
    }
    reading.reset();
    // The couples hold them from here.
    namedHeld.reset();
    // A copy is called: the dialog may take its hook away while it runs (it
    // goes with its window), which would destroy the one called, and all
    // it holds, under it.
    const LoadDialogHook dialog = TheLoadDialogHook();
    const bool displayDialog =
        dialog && Options().Value(QStringLiteral("General/SystemConfiguration/DisplayDialog")).toInt() != 0;
    const bool matches = couples.AllComplete();
    if (displayDialog) {
        const bool hideOnMatch =
            Options().Value(QStringLiteral("General/SystemConfiguration/HideDialogIfExactMatch")).toInt() !=
            0;
        if (!matches || !hideOnMatch) {
            // The dialog runs the event loop, in which the host may end the
            // library: this object, the instruments and the setups of the
            // couples are gone then, and so is the option store.
            const QPointer<SC_SystemConfiguration> alive(this);
            const int answer = dialog(couples, path, QApplication::activeWindow());
            if (alive.isNull()) {
                return static_cast<int32_t>(SC_Status::NotInitialised);
            }
            if (answer != 1) {
                // The setups of this load's own couples go too.
                std::erase(m_loads, &couples);
                ForAllSetupClasses(false);
                return answer == 0 ? SC_Status::NoFileToLoad : SC_Status::Success;
            }
        }
    } else if (!matches) {
        std::erase(m_loads, &couples);
        ForAllSetupClasses(false);
        m_emitter->Error(
            SystemTr("Cannot apply configuration(s) from %1.\nRetry after checking the 'Display Status "
                     "Dialog' option in the Preferences/General dialog.")
                .arg(path));
        return SC_Status::Success;
    }
    QStringList lines;
    if (const int32_t status = couples.ApplyAll(lines); status != SC_Status::Success) {
        if (loading.isNull()) {
            return static_cast<int32_t>(SC_Status::NotInitialised);
        }
        lines.prepend(SystemTr("Failure on load configuration(s) from %1").arg(path));
        m_emitter->Error(lines.join(QLatin1Char('\n')));
        return status;
    }
    lines.prepend(SystemTr("Loaded configuration(s) from %1").arg(path));
    // A listener of the report may end the library: the load is over then.
    m_emitter->Info(lines.join(QLatin1Char('\n')));
    if (loading.isNull()) {
        return SC_Status::Success;
    }
    Options().SetValue(QStringLiteral("LastLoadedConfigurationFilepath"), path);
    QStringList configured;
    couples.InstrumentNames(configured, true);
    emit sig_updateInstruments(configured);
    if (names != nullptr) {
        names->append(configured);
    }
    return SC_Status::Success;
}

int32_t SC_SystemConfiguration::SendConfigurations(const QStringList& names, bool refreshStates)
{
    const WalkUnderWay walk;
    if (!AnnounceSteps(static_cast<int32_t>(names.size()),
                       SystemTr("Sending instruments configurations . . ."))) {
        return static_cast<int32_t>(SC_Status::NotInitialised);
    }
    // A listener of a request's busy mark may end the library.
    const QPointer<SC_SystemConfiguration> sending(this);
    const int32_t status = EndingProgressOnThrow(*this, [&]() -> int32_t {
        int32_t sent = SC_Status::Success;
        for (int32_t index = 0; index < names.size(); ++index) {
            if (!TellStep(index + 1)) {
                return static_cast<int32_t>(SC_Status::NotInitialised);
            }
            SC_InstrumentConfiguration* configuration = InstrumentConfiguration(names.at(index));
            if (configuration == nullptr) {
                continue;
            }
            sent = configuration->SendSetup();
            if (sent != SC_Status::Success) {
                break;
            }
        }
        return sent;
    });
    if (sending.isNull()) {
        return static_cast<int32_t>(SC_Status::NotInitialised);
    }
    // Every setup went out: a listener of the progress's end that ended the
    // library leaves no state to refresh.
    if (ResetProgress() && refreshStates) {
        UpdateInstrumentStates();
    }
    return status;
}
