#include "IS_InstrumentServer.h"
#include "DDrGeoMapHook.h"
#include "IS_ScanPciBridges.h"

#include "IS_Collector.h"
#include "IS_CommunicationServer.h"
#include "IS_Definitions.h"
#include "IS_HostLookup.h"
#include "IS_InstrumentBase.h"
#include "IS_InstrumentFactoryBase.h"
#include "IS_InstrumentSettingsBase.h"
#include "IS_InstrumentSimulatedList.h"
#include "IS_KeepServerBinaryLoaded.h"
#include "IS_MemoryManager.h"
#include "IS_Waveform.h"
#include "IS_Options.h"
#include "IS_ReportError.h"
#include "IS_ServerHooks.h"
#include "IS_ServerIdentity.h"
#include "IS_ServiceReply.h"
#include "IS_StateMachineBase.h"
#include "IS_Status.h"
#include "MV_StatusEmitter.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"
#include "Win32Api.h"
#include "Z_Exception.h"
#include "Z_Property.h"
#include "UTlPipeSignalHeld.h"
#include "Z_String.h"
#include "IS_Stopwatch.h"

#include <QDebug>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QThread>

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <limits>
#include <vector>

namespace {

// Qt's default message handler writes the report to standard error, which
// the host may have left as a pipe nobody reads any more: the report is
// lost, the host serving a client's read must not be ended by SIGPIPE.
void ReportFailedRead(const QString& name)
{
    const UTlPipeSignalHeld held(UTlPipeSignalHeld::IsNeededFor(stderr));
    qDebug("GetAttribute of %s failed!", qUtf8Printable(name));
}

IS_InstrumentServer* theServer = nullptr;

// The factories of the detection, in its order; the delay generator's only
// while its library is loaded.
std::vector<std::unique_ptr<IS_InstrumentFactoryBase>> DetectionFactories()
{
    std::vector<int> classes = {IS_Definitions::D1Class, IS_Definitions::T3Class,
                                IS_Definitions::IviScopeClass};
    if (IS_ServerHooks::IsDelayGeneratorLoaded()) {
        classes.push_back(IS_Definitions::DDGenClass);
    }
    std::vector<std::unique_ptr<IS_InstrumentFactoryBase>> factories;
    for (const int instrumentClass : classes) {
        if (auto factory = IS_ServerHooks::MakeFactory(instrumentClass)) {
            factories.push_back(std::move(factory));
        }
    }
    return factories;
}

bool IsDriverClass(int32_t instrumentClass)
{
    return instrumentClass == IS_Definitions::D1Class || instrumentClass == IS_Definitions::T3Class ||
           instrumentClass == IS_Definitions::G4Class;
}

// The class of the driver's module open under the handle, by the device type
// the driver gives it: the named class when the driver tells none, 0 for a
// device type that no factory of the server takes (a digitizer that is a
// generator as well).
int32_t DriverClassOf(uint32_t handle, int32_t named)
{
    ViInt32 deviceType = 0;
    if (Morvn_getDevType(handle, &deviceType) != VI_SUCCESS) {
        return named;
    }
    switch (deviceType) {
    case 1:
        return IS_Definitions::D1Class;
    case 4:
        return IS_Definitions::T3Class;
    case 5:
        return IS_Definitions::G4Class;
    default:
        return 0;
    }
}

// A part of a generated file name keeps letters and digits (of any script,
// with their accents), ".", "-" and "_"; a part that would name the folder
// itself or its parent is made harmless.
QString FileNamePart(const QString& text)
{
    // Never destroyed: a store that goes on while exit() runs the destructors
    // of statics still names its files.
    static const QRegularExpression& unsafe =
        *new QRegularExpression(QStringLiteral("[^\\p{L}\\p{M}\\p{N}._-]"));
    QString part = text;
    part.replace(unsafe, QStringLiteral("_"));
    if (part == QLatin1String(".") || part == QLatin1String("..")) {
        part.fill(QLatin1Char('_'));
    }
    return part;
}

} // namespace

IS_InstrumentServer::IS_InstrumentServer()
    : m_emitter(std::make_unique<MV_StatusEmitter>(QStringLiteral("Instrument Server"))),
      m_rights(IS_RightsManager::Instruments{[this] { return m_instruments.Size(); },
                                             [this](int32_t id) -> const IS_IdentityBase* {
                                                 const IS_InstrumentBase* instrument = m_instruments.At(id);
                                                 return instrument != nullptr ? &instrument->Identity()
                                                                              : nullptr;
                                             }}),
      m_hostName(IS_HostLookup::LocalHostName())
{
    // The geographic maps the server builds place the crates whose bridges
    // the registry lists.
    DDrGeoMapHook::Install(&IS_FlagPciBridgeBuses);
    qRegisterMetaType<IS_IdentityBase>();
    qRegisterMetaType<IS_InstrumentDefinition>();
    qRegisterMetaType<int32_t>("int32_t");
    m_hostAddress = IS_HostLookup::FirstAddress(m_hostName.toLocal8Bit());
    IS_Collector::instance()->AddSource(m_emitter.get(), MV_StatusCollector::Everything);
    connect(&m_rights, &IS_RightsManager::sig_SetInstrumentMaster, this,
            &IS_InstrumentServer::sig_SetInstrumentMaster);
    m_calibrationTimer.setParent(this);
    m_calibrationTimer.setObjectName(QStringLiteral("CalibrationProcessingTimer"));
    m_calibrationTimer.setSingleShot(true);
    connect(&m_calibrationTimer, &QTimer::timeout, this,
            &IS_InstrumentServer::slot_CalibrationProcessingTimer);
    // Loaded last: no destructor runs for a server whose making throws (runs
    // out of memory), and the library would stay loaded.
    IS_ServerHooks::CreateDelayGeneratorLoader();
}

IS_InstrumentServer::~IS_InstrumentServer()
{
    // The network side goes first: closing its clients unregisters them
    // here.
    m_communicationServer.reset();
    // The instruments go while everything their machines use still stands:
    // the delay generator's library the loader unloads, this server (a shot
    // being saved asks for its file name and disk space) and its members.
    ClearInstruments();
    if (theServer == this) {
        theServer = nullptr;
    }
    IS_ServerHooks::DestroyDelayGeneratorLoader();
}

bool IS_InstrumentServer::exists()
{
    return theServer != nullptr;
}

IS_InstrumentServer* IS_InstrumentServer::instance()
{
    if (theServer == nullptr) {
        // The server lives until the process ends, and so must its code.
        IS_KeepServerBinaryLoaded();
        theServer = new IS_InstrumentServer();
    }
    return theServer;
}

void IS_InstrumentServer::Start(bool restart)
{
    const QString what = restart ? tr("Restarting") : tr("Starting");
    emit sig_ServerTask(tr("%1 Instrument Server ...").arg(what));
    {
        const QScopedValueRollback<bool> starting(m_starting, true);
        DetectInstruments();
    }
    emit sig_ServerTask(tr("%1 Communication Server ...").arg(what));
    // A restart asked by a host told of a client's command runs inside that
    // command: the network it came on goes at once, its objects once the
    // command is served.
    if (m_communicationServer && m_communicationServer->IsServing()) {
        m_retiredNetworks.emplace_back(m_communicationServer.get());
        m_communicationServer.release()->Retire();
    }
    std::erase_if(m_retiredNetworks,
                  [](const QPointer<IS_CommunicationServer>& network) { return network.isNull(); });
    m_communicationServer.reset();
    m_communicationServer = std::make_unique<IS_CommunicationServer>(DriverVersion(), IODriverVersion());
    const QString failure = m_communicationServer->Start();
    if (!failure.isEmpty()) {
        m_emitter->Error(failure);
    }
    emit sig_ServerTask(tr("%1 Autostore thread ...").arg(what));
    m_autoStoreThread = IS_ServerHooks::TakeAutoStoreThread();
    // The calibration on start is the first start's: a host that starts a
    // started server again, restart or not, would have every instrument
    // calibrated a second time, by a timer that no calibration cancels.
    if (!restart && !m_started &&
        IS_Options::instance()->Value(QStringLiteral("StartUp/CalOnStart")).toInt() != 0) {
        ScheduleCalibrationOnStart();
    }
    m_started = true;
    emit sig_ServerTask(ReadyLine());
    emit sig_started();
}

QString IS_InstrumentServer::ReadyLine() const
{
    if (!m_communicationServer) {
        return tr("Server ready on %1 (%2)").arg(m_hostName, m_hostAddress);
    }
    const IS_ServerIdentity& identity = m_communicationServer->Identity();
    return tr("Server ready on %1 (%2)").arg(identity.HostName(), identity.Address());
}

void IS_InstrumentServer::DetectInstruments()
{
    ClearInstruments();
    // The queued calibrations name their instruments by place in the list:
    // the instruments a restart detects into those places are others, which
    // nobody asked to calibrate or to run again. A count-down shown ends as
    // the calibration's own end ends it: the host would go on showing a
    // calibration that no longer runs. A start tells the ready line itself,
    // after the lines of its other steps. The calibration has gone before
    // they are told: a receiver that detects again finds none to end, and
    // has detected and announced in this detection's place.
    const bool counting = m_calibrationRunning;
    m_calibrationTimer.stop();
    m_calibrationQueue.clear();
    m_calibrationRunning = false;
    m_calibrationRemainingMs = 0;
    if (counting) {
        const uint64_t clearings = m_clearings;
        emit m_emitter->sig_resetProgress();
        if (!m_starting) {
            emit sig_ServerTask(ReadyLine());
        }
        if (m_clearings != clearings) {
            return;
        }
    }
    const auto factories = DetectionFactories();
    m_emitter->Info(QStringLiteral("---- Instruments detection -----"));
    for (const auto& factory : factories) {
        factory->Detect(m_instruments);
    }
    // Simulated chains an earlier detection declared are found here too (the
    // driver keeps their modules): they are no hardware, whether simulation
    // is asked for when none is found or not.
    int32_t physical = 0;
    m_instruments.ForEach([&](IS_InstrumentBase& instrument) {
        physical += instrument.Identity().IsSimulated() ? 0 : 1;
        return true;
    });
    m_emitter->Info(tr("%1 physical instrument(s) found").arg(physical));

    IS_Options* options = IS_Options::instance();
    const bool simulation =
        options->Value(QStringLiteral("StartUp/SimulationMode")).toInt() != 0 ||
        (physical == 0 && options->Value(QStringLiteral("StartUp/SimulationIfNoInstr")).toInt() != 0);
    if (simulation) {
        const IS_InstrumentSimulatedList simulated(
            options->Value(QStringLiteral("SimulationFilePath")).toString());
        for (const auto& factory : factories) {
            factory->DetectSimulated(m_instruments, simulated);
        }
    }
    m_emitter->Info(tr("%1 simulated instrument(s) found").arg(m_instruments.Size() - physical));

    // A receiver of the announcements that detects again ends this
    // detection: the one it made has announced and arranged its own.
    const uint64_t clearings = m_clearings;
    AnnounceFrom(0);
    if (m_clearings == clearings) {
        emit sig_ArrangeInstrumentInCrates(true);
    }
}

void IS_InstrumentServer::AnnounceFrom(int32_t first)
{
    // The receivers of the announcements ask the server about the
    // instruments at once: the list must not be held while they run.
    std::vector<const IS_InstrumentBase*> appended;
    for (int32_t index = first; index < m_instruments.Size(); ++index) {
        appended.push_back(m_instruments.At(index));
    }
    for (const IS_InstrumentBase* instrument : appended) {
        if (!Announce(*instrument)) {
            return;
        }
    }
}

// A receiver may clear the instruments (it detects them again, or restarts
// the server) and so delete the one announced and those still to come: the
// announcement ends there, the detection that cleared them tells of its own.
bool IS_InstrumentServer::Announce(const IS_InstrumentBase& instrument)
{
    const uint64_t clearings = m_clearings;
    const auto cleared = [&] { return m_clearings != clearings; };
    const IS_IdentityBase& identity = instrument.Identity();
    emit sig_AddInstrument(identity);
    if (cleared()) {
        return false;
    }
    emit sig_SetInstrumentCalibState(identity, tr("Not calibrated !"), true);
    if (cleared()) {
        return false;
    }
    emit sig_SetInstrumentMaster(identity, 0, false);
    if (cleared()) {
        return false;
    }
    const int32_t instrumentClass = identity.Class();
    if (identity.NbrModules() <= 1 || instrumentClass < IS_Definitions::D1Class ||
        instrumentClass > IS_Definitions::G4Class) {
        return true;
    }
    for (int32_t slave = 0; slave < instrument.NbrSlaveModules(); ++slave) {
        if (const IS_IdentityBase* slaveIdentity = instrument.SlaveIdentity(slave)) {
            emit sig_AddSlaveInstrument(*slaveIdentity, identity);
            if (cleared()) {
                return false;
            }
        }
    }
    return true;
}

void IS_InstrumentServer::ClearInstruments()
{
    ++m_clearings;
    // A host's call in its own thread may still hold one of them: it ends
    // before they go.
    std::vector<std::unique_ptr<IS_InstrumentBase>> taken = m_instruments.TakeAll();
    m_instrumentUsers.WaitForEarlierUses();
    // An auto-store run writes from the instruments in its own thread: it
    // ends before they go. Left only now, when no host's call can hand it
    // one of them any more: a call that had found them may have activated
    // the store after an earlier leave.
    if (const auto& leave = IS_ServerHooks::AutoStore().leave) {
        leave();
    }
    // Each machine's worker ends its step before anything of the
    // instrument goes: the step calls into the instrument, into its other
    // machines and into what a subclass adds, which its destructor lets go
    // before the machines' owner stops them.
    for (auto& instrument : taken) {
        instrument->Stop();
        instrument->StopMachineThreads();
        instrument.reset();
    }
    // The rights name the instruments by place: kept, a client would master
    // the instrument detected next at the place of one it mastered, and no
    // other client could take it.
    m_rights.ForgetInstruments();
}

void IS_InstrumentServer::AppendInstrument(std::unique_ptr<IS_InstrumentBase> instrument)
{
    m_instruments.Append(std::move(instrument));
}

IS_InstrumentUsers* IS_InstrumentServer::OtherThreadUsers() const
{
    return QThread::currentThread() != thread() ? &m_instrumentUsers : nullptr;
}

IS_InstrumentBase* IS_InstrumentServer::InstrumentAt(int32_t id) const
{
    return m_instruments.At(id);
}

int32_t IS_InstrumentServer::NbrInstruments(int32_t instrumentClass) const
{
    if (instrumentClass == IS_Definitions::AllClasses) {
        return m_instruments.Size();
    }
    int32_t count = 0;
    m_instruments.ForEach([&](IS_InstrumentBase& instrument) {
        count += instrument.Identity().Class() == instrumentClass ? 1 : 0;
        return true;
    });
    return count;
}

IS_InstrumentBase* IS_InstrumentServer::FindDataSource(const QString& name, int32_t& channel) const
{
    IS_InstrumentBase* found = nullptr;
    m_instruments.ForEach([&](IS_InstrumentBase& instrument) {
        const IS_IdentityBase& identity = instrument.Identity();
        for (int32_t k = 1; k <= identity.NbrChannels(); ++k) {
            if (QStringLiteral("CHS::%1::ch%2").arg(identity.SerialNumber()).arg(k) == name) {
                found = &instrument;
                channel = k;
                return false;
            }
        }
        return true;
    });
    return found;
}

int32_t IS_InstrumentServer::NewClient(const QString& address)
{
    const int32_t id = m_rights.RegisterClient();
    bool announcing = false;
    try {
        {
            const std::lock_guard lock(m_sharedMutex);
            m_clientAddresses[id] = address;
        }
        announcing = true;
        emit sig_NewClientConnected(id, address);
    } catch (const std::exception&) {
        // A registration that runs out of memory gives no socket the id, so
        // no leave would ever undo it: it is undone here, and a host that
        // may have been told of the newcomer is told it left.
        if (announcing) {
            try {
                emit sig_ClientDisconnected(id);
            } catch (const std::exception&) {
            }
        }
        ForgetClient(id);
        throw;
    }
    return id;
}

void IS_InstrumentServer::ClientDisconnected(int32_t client)
{
    emit sig_ClientDisconnected(client);
    ForgetClient(client);
}

void IS_InstrumentServer::ForgetClient(int32_t client)
{
    {
        const std::lock_guard lock(m_sharedMutex);
        m_clientAddresses.erase(client);
    }
    m_rights.UnregisterClient(client);
}

int32_t IS_InstrumentServer::ClientCount() const
{
    return m_communicationServer ? m_communicationServer->ClientCount() : 0;
}

int32_t IS_InstrumentServer::CallingClient() const
{
    // Another thread must not even look at the network side, which only
    // the server's thread changes.
    if (QThread::currentThread() != thread() || !m_communicationServer) {
        return 0;
    }
    // A command that a restart retired goes on under the commands of the
    // network that replaced it, which come from an event loop inside it: it
    // is the caller while none of them is served. Its client went with that
    // network, so it is no caller that may change anything, never the
    // in-process one.
    int32_t caller = m_communicationServer->CurrentClientId();
    for (auto retired = m_retiredNetworks.rbegin(); caller == 0 && retired != m_retiredNetworks.rend();
         ++retired) {
        if (*retired) {
            caller = (*retired)->CurrentClientId();
        }
    }
    return caller;
}

bool IS_InstrumentServer::HasMaster(int32_t id) const
{
    return m_rights.MasterOf(id) != 0;
}

QString IS_InstrumentServer::MasterClientName(int32_t id) const
{
    const int32_t master = m_rights.MasterOf(id);
    if (master == 0) {
        return QString();
    }
    // The sockets are the server's thread's alone: that thread adds and
    // frees them as clients come and go.
    if (QThread::currentThread() != thread()) {
        const std::lock_guard lock(m_sharedMutex);
        const auto found = m_clientAddresses.find(master);
        return found != m_clientAddresses.end() ? found->second : QStringLiteral("Unknown");
    }
    return m_communicationServer ? m_communicationServer->ClientAddress(master) : QStringLiteral("Unknown");
}

bool IS_InstrumentServer::IsInstrumentBusy(int32_t id) const
{
    const IS_InstrumentUsers::Use use(OtherThreadUsers());
    const IS_InstrumentBase* instrument = InstrumentAt(id);
    return instrument != nullptr && instrument->IsMachineBusy();
}

QString IS_InstrumentServer::CommandNameOf(int32_t id) const
{
    const IS_InstrumentUsers::Use use(OtherThreadUsers());
    const IS_InstrumentBase* instrument = InstrumentAt(id);
    return instrument != nullptr ? instrument->CommandName() : QString();
}

int64_t IS_InstrumentServer::CheckDiskSpace(const QString& folder, uint64_t bytes)
{
    uint64_t reserved = 0;
    {
        const std::lock_guard lock(m_sharedMutex);
        reserved = (m_reservedBytes[folder] += bytes);
    }
    ULARGE_INTEGER available = {};
    if (GetDiskFreeSpaceExA(folder.toLocal8Bit().constData(), &available, nullptr, nullptr) == FALSE) {
        available.QuadPart = 0;
    }
    return static_cast<int64_t>(available.QuadPart - reserved);
}

void IS_InstrumentServer::ClearReservedBytes()
{
    const std::lock_guard lock(m_sharedMutex);
    m_reservedBytes.clear();
}

QString IS_InstrumentServer::GeneratedFileName(const IS_IdentityBase& identity) const
{
    QString format;
    {
        const std::lock_guard lock(m_sharedMutex);
        format = IS_Options::instance()->Value(QStringLiteral("GeneratedFiles/FilenameFormat")).toString();
    }
    QString name;
    if (format.contains(QLatin1String("srv"))) {
        name += FileNamePart(m_hostName) + QLatin1Char('_');
    }
    if (format.contains(QLatin1String("slot"))) {
        name += QString::number(identity.PositionInCrate()) + QLatin1Char('_');
    }
    if (format.contains(QLatin1String("instrName"))) {
        // The name is held as a client set it, in UTF-8.
        name += FileNamePart(QString::fromUtf8(identity.Name().Data())) + QLatin1Char('_');
    }
    if (format.contains(QLatin1String("sn"))) {
        name += QString::number(identity.SerialNumber());
    }
    if (name.endsWith(QLatin1Char('_'))) {
        name.chop(1);
    }
    return name;
}

const IS_InstrumentBase* IS_InstrumentServer::FirstDriverInstrument() const
{
    const IS_InstrumentBase* found = nullptr;
    m_instruments.ForEach([&](IS_InstrumentBase& instrument) {
        if (IsDriverClass(instrument.Identity().Class())) {
            found = &instrument;
        }
        return found == nullptr;
    });
    return found;
}

QString IS_InstrumentServer::IODriverVersion() const
{
    const IS_InstrumentBase* instrument = FirstDriverInstrument();
    if (instrument == nullptr) {
        return QStringLiteral("?.?");
    }
    ViInt32 version = 0;
    IS_ReportError(QStringLiteral("Morvn_getVersion"), Morvn_getVersion(instrument->Handle(), 1, &version),
                   __FILE__, __LINE__);
    const auto word = static_cast<uint32_t>(version);
    return QStringLiteral("%1.%2")
        .arg(static_cast<int16_t>(word >> 16))
        .arg(static_cast<int16_t>(word & 0xFFFFu));
}

QString IS_InstrumentServer::DriverVersion() const
{
    const IS_InstrumentBase* instrument = FirstDriverInstrument();
    if (instrument == nullptr) {
        return QStringLiteral("x.x.x.x");
    }
    std::array<char, 256> text = {};
    IS_ReportError(QStringLiteral("Morvn_getInstrumentInfo"),
                   Morvn_getInstrumentInfo(instrument->Handle(), "VERSIONUSERDRIVER", text.data()), __FILE__,
                   __LINE__);
    text.back() = '\0';
    return QString::fromLatin1(text.data()).replace(QStringLiteral(", "), QStringLiteral("."));
}

void IS_InstrumentServer::slot_AddSimulatedInstrument(IS_InstrumentDefinition definition)
{
    // The host calls the slot from its event loop, where an exception let
    // out ends the program: memory running out while the instrument is made
    // ends the add alone. A module the driver opened meanwhile stays open,
    // and the next add or detection of its class lists it.
    try {
        AddSimulatedInstrument(definition);
    } catch (const std::exception&) {
        try {
            m_emitter->Error(tr("Unable to add the simulated instrument %1").arg(definition.Name()));
        } catch (const std::exception&) {
        }
    }
}

void IS_InstrumentServer::AddSimulatedInstrument(const IS_InstrumentDefinition& definition)
{
    const int32_t instrumentClass = definition.Class();
    if (instrumentClass != IS_Definitions::D1Class && instrumentClass != IS_Definitions::T3Class &&
        instrumentClass != IS_Definitions::G4Class) {
        return;
    }
    std::unique_ptr<IS_InstrumentFactoryBase> factory = IS_ServerHooks::MakeFactory(instrumentClass);
    if (!factory) {
        return;
    }
    uint32_t handle = 0;
    // A single module's refusal that is not critical still writes its
    // handle, and the driver keeps the module open: its initialisation
    // failed (a bit file missing), or the refusal told of something else
    // (the first search of physical modules) and the module works. The
    // detection tells them apart as it does at start: it lists the module
    // that opens again and closes the one refused again, which would else
    // hold its place among the driver's modules for good.
    const int32_t status = factory->CreateSimulatedModule(definition, &handle);
    if (status < 0 && (definition.NbrModules() > 1 || handle == 0)) {
        return;
    }
    if (definition.NbrModules() < 2) {
        const int32_t moduleClass = DriverClassOf(handle, instrumentClass);
        if (moduleClass == 0) {
            // No detection lists a module of its device type: left open, it
            // would hold its place among the driver's modules for good.
            Morvn_close(handle);
        } else if (status < 0 && moduleClass != instrumentClass) {
            // A model's name does not always tell its class (the generator
            // QNT9066 is named as digitizers are): the detection of the
            // named class passes the module by, and only that of the class
            // the driver gives it judges it.
            factory = IS_ServerHooks::MakeFactory(moduleClass);
            if (!factory) {
                return;
            }
        }
    }
    // The factory appends every module of its class it finds open: one an
    // earlier add opened and another factory left (its model's name did not
    // tell its class) comes in with this one, and is announced as well.
    const int32_t before = m_instruments.Size();
    if (factory->Detect(m_instruments) == 0) {
        AnnounceFrom(before);
    }
}

namespace {

int32_t Signed(uint32_t status)
{
    return static_cast<int32_t>(status);
}

QString InvalidId()
{
    return IS_ServiceReply::Error(Signed(IS_Status::InvalidInstrumentId),
                                  IS_InstrumentServer::tr("Invalid instrument ID"));
}

QString ReadOnlyText()
{
    return QStringLiteral("Instrument is read-only, another client is the master.");
}

QString ReadOnlyError()
{
    return IS_ServiceReply::Error(Signed(IS_Status::ReadOnly), ReadOnlyText());
}

// A single shot armed for its one event: its configuration and recovery
// files are written and its data will be read with the settings of the
// moment, so nothing may change them until it ends, is stopped or unlocked.
QString ProtectedError()
{
    return IS_ServiceReply::Error(Signed(IS_Status::InstrumentBusy),
                                  IS_InstrumentServer::tr("Instrument is protected."));
}

// The refusal of a change while the armed shot protects the instrument,
// empty when the change may go on.
QString ProtectedRefusal(const IS_InstrumentBase& instrument)
{
    return instrument.IsProtected() ? ProtectedError() : QString();
}

QString Utf8(const Z_String& text)
{
    return QString::fromUtf8(text.Data());
}

Z_String ZText(const QString& text)
{
    return Z_String(text.toUtf8().constData());
}

// The text of all children of a meta property.
QString ChildrenText(const Z_Property& top)
{
    const Z_Property* first = top.Children();
    if (first == nullptr) {
        return QString();
    }
    Z_String text;
    first->AsString(text);
    return Utf8(text);
}

QString AutoStoreNotReady()
{
    return IS_ServiceReply::Warning(Signed(IS_Status::StorageNotReady),
                                    IS_InstrumentServer::tr("Storage State Machine is not ready."));
}

// The kind and status of a reply form's head "[kind=[status=N]"; false for
// another text. Read in place, without taking memory: the services read it
// once the instrument took the request, and a machine out of memory there
// must not turn a run that goes on into a failure.
bool ReplyHead(const QString& reply, QStringView& kind, int32_t& status)
{
    const QStringView text(reply);
    qsizetype at = 1;
    while (at < text.size() && (text[at].isLetterOrNumber() || text[at] == QLatin1Char('_'))) {
        ++at;
    }
    constexpr QLatin1StringView statusKey("=[status=");
    if (!text.startsWith(QLatin1Char('[')) || at == 1 || !text.sliced(at).startsWith(statusKey)) {
        return false;
    }
    kind = text.sliced(1, at - 1);
    at += statusKey.size();
    const bool negative = at < text.size() && text[at] == QLatin1Char('-');
    at += negative ? 1 : 0;
    int64_t value = 0;
    const qsizetype digits = at;
    for (; at < text.size() && text[at] >= QLatin1Char('0') && text[at] <= QLatin1Char('9') &&
           value <= std::numeric_limits<uint32_t>::max();
         ++at) {
        value = value * 10 + text[at].digitValue();
    }
    value = negative ? -value : value;
    if (at == digits || at >= text.size() || text[at] != QLatin1Char(']') ||
        value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
        return false;
    }
    status = static_cast<int32_t>(value);
    return true;
}

// Whether an operation's reply refuses it: an error reply, or any reply
// form whose status has the error bit. The machines refuse a run they are
// not ready for, or a mode they lack, with a warning of such a status.
bool Refused(const QString& reply)
{
    if (reply.contains(QLatin1String("error"))) {
        return true;
    }
    QStringView kind;
    int32_t status = 0;
    return ReplyHead(reply, kind, status) && status < 0;
}

// A finder or an auto-setup the instrument took: one not refused, and not
// the plain text of a family or a machine that has none ("Not supported",
// "Not implemented") nor the single-shot machine's refusal of the finder,
// whose status is no error.
bool Taken(const QString& reply)
{
    if (Refused(reply) || (!reply.isEmpty() && !reply.startsWith(QLatin1Char('[')))) {
        return false;
    }
    QStringView kind;
    int32_t status = 0;
    return !(ReplyHead(reply, kind, status) && kind == QLatin1String("warning") &&
             status == IS_Status::FinderRefused);
}

// A decimal id text; anything else names no instrument.
int32_t DecimalId(const QString& text)
{
    bool ok = false;
    const int32_t id = text.toInt(&ok, 10);
    return ok ? id : -1;
}

} // namespace

IS_InstrumentBase* IS_InstrumentServer::CheckId(int32_t id, QString& reply) const
{
    IS_InstrumentBase* instrument = InstrumentAt(id);
    if (instrument == nullptr) {
        reply = InvalidId();
    }
    return instrument;
}

IS_InstrumentBase* IS_InstrumentServer::CheckInstrument(int32_t id, QString& reply) const
{
    IS_InstrumentBase* instrument = CheckId(id, reply);
    if (instrument != nullptr && instrument->IsMachineBusy()) {
        reply =
            IS_ServiceReply::Error(Signed(IS_Status::InstrumentBusy),
                                   tr("Cannot access instrument while busy. ") + instrument->CommandName());
        return nullptr;
    }
    return instrument;
}

bool IS_InstrumentServer::WriteCheck(int32_t id)
{
    return m_rights.RequestControl(CallingClient(), id);
}

QString IS_InstrumentServer::ReadInstrument(int32_t id,
                                            const std::function<QString(IS_InstrumentBase&)>& operation,
                                            Check check)
{
    const IS_InstrumentUsers::Use use(OtherThreadUsers());
    QString reply;
    IS_InstrumentBase* instrument = check == Check::Lookup ? CheckInstrument(id, reply) : CheckId(id, reply);
    if (instrument == nullptr) {
        return reply;
    }
    // Under the mutex the writes hold: a host reads from its own thread,
    // and a write (a new limit replacing the range table a range read
    // copies, a configuration replacing a channel's name) must not land in
    // the middle of its read.
    const std::lock_guard lock(instrument->Mutex());
    return operation(*instrument);
}

QString IS_InstrumentServer::ChangeInstrument(int32_t id,
                                              const std::function<QString(IS_InstrumentBase&)>& operation,
                                              Check check)
{
    return ChangeInstrumentUnless(
        id, ReadOnlyError(), [](IS_InstrumentBase&) { return QString(); }, operation, check);
}

QString IS_InstrumentServer::ChangeInstrumentUnless(
    int32_t id, const QString& readOnly, const std::function<QString(IS_InstrumentBase&)>& refusal,
    const std::function<QString(IS_InstrumentBase&)>& operation, Check check)
{
    const IS_InstrumentUsers::Use use(OtherThreadUsers());
    QString reply;
    const auto lookUp = [&] {
        return check == Check::Lookup ? CheckInstrument(id, reply) : CheckId(id, reply);
    };
    const auto judge = [&](IS_InstrumentBase& instrument) {
        return m_rights.MayControl(CallingClient(), id) ? refusal(instrument) : readOnly;
    };
    IS_InstrumentBase* instrument = lookUp();
    if (instrument == nullptr) {
        return reply;
    }
    if (const QString refused = judge(*instrument); !refused.isEmpty()) {
        return refused;
    }
    // A host told of the client becoming the master may detect the
    // instruments again (or restart the server) there: the one looked up
    // has gone, and the change goes to the instrument now at the place it
    // named, judged again, as it would be a moment later.
    const uint64_t clearings = m_clearings;
    if (!WriteCheck(id)) {
        return readOnly;
    }
    if (m_clearings != clearings) {
        instrument = lookUp();
        if (instrument == nullptr) {
            return reply;
        }
        if (const QString refused = judge(*instrument); !refused.isEmpty()) {
            return refused;
        }
    }
    return operation(*instrument);
}

namespace {

// How long the server waits for a machine to stop: 2 s, the interrupt
// time-out and, with sleeping enabled, the sleep before each wait, which a
// machine waiting for the end of an acquisition may need before it sees
// the request. The driver waits a negative time-out as 0 ms, and a negative
// sleep is none: they take nothing from the 2 s. The wait never passes
// 2000 s: the server's thread serves every client meanwhile, and options
// of weeks (the largest the options hold, which an infinity in the host's
// options text becomes) would hold it for good.
double StopWaitSeconds()
{
    constexpr double baseSeconds = 2.0;
    constexpr double longestSeconds = 2000.0;
    IS_Options* const options = IS_Options::instance();
    const double irqTimeoutMs = options->Value(QStringLiteral("Performance/IRQTimeout")).toDouble();
    const double sleepMs = options->Value(QStringLiteral("Performance/EnableSleep")).toInt() != 0
                               ? options->Value(QStringLiteral("Performance/SleepValue")).toDouble()
                               : 0.0;
    return std::min(longestSeconds,
                    baseSeconds + (std::max(0.0, irqTimeoutMs) + std::max(0.0, sleepMs)) / 1000.0);
}

// Polls, one sleep apart, until the condition holds (true) or the seconds
// have passed (false).
bool PollUntil(const std::function<bool()>& done, double seconds, unsigned long pollMs)
{
    IS_Stopwatch stopwatch;
    while (!done()) {
        if (stopwatch.Elapsed() >= seconds) {
            return false;
        }
        QThread::msleep(pollMs);
    }
    return true;
}

// The run mode of a machine's command name; 0 for a command that is no run.
int32_t RunModeOf(const QString& command)
{
    if (command == QLatin1String("Single Mode")) {
        return IS_Definitions::RunSingle;
    }
    if (command == QLatin1String("Normal Mode")) {
        return IS_Definitions::RunNormal;
    }
    return command == QLatin1String("Auto Mode") ? IS_Definitions::RunAuto : 0;
}

} // namespace

bool IS_InstrumentServer::StopAndWait(IS_InstrumentBase& instrument)
{
    instrument.Stop();
    return PollUntil([&] { return instrument.CommandName() == QLatin1String("Stop"); }, StopWaitSeconds(),
                     100);
}

void IS_InstrumentServer::WaitForIdle(IS_InstrumentBase& instrument)
{
    // A machine in a hardware failure rests there: nothing to wait for.
    PollUntil(
        [&] {
            const IS_StateMachineBase* machine = instrument.ActiveStateMachine();
            if (machine == nullptr) {
                return true;
            }
            const QString state = machine->StateName(IS_StateMachineBase::CurrentState);
            return state == QLatin1String("idle") || state == QLatin1String("hardware failure");
        },
        StopWaitSeconds(), 10);
}

QString IS_InstrumentServer::Identity(int32_t id)
{
    return ReadInstrument(id, [](IS_InstrumentBase& instrument) {
        Z_Property top("top");
        instrument.Identity().ToProperty(top);
        return ChildrenText(top);
    });
}

QString IS_InstrumentServer::Configuration(int32_t id)
{
    return ReadInstrument(id, [](IS_InstrumentBase& instrument) { return instrument.SettingsText(); });
}

QString IS_InstrumentServer::Configure(int32_t id, const QString& configuration)
{
    return ChangeInstrumentUnless(id, ReadOnlyError(), ProtectedRefusal, [&](IS_InstrumentBase& instrument) {
        // Whether this configuration was refused: a host configures from its
        // own thread while a client does in the server's.
        bool refusedByARun = false;
        const QString reply = instrument.Configure(configuration, refusedByARun);
        return refusedByARun ? ConfigureStopped(instrument, configuration, reply) : reply;
    });
}

QString IS_InstrumentServer::ConfigureStopped(IS_InstrumentBase& instrument, const QString& configuration,
                                              const QString& reply)
{
    // The configuration holds the instrument for all its writes, so a live
    // run cannot stop its acquisition for them, and the driver keeps the
    // acquisition mode while one runs: the run is stopped, the
    // configuration given again, and the run goes on with it. An armed shot
    // is the client's to end, and an auto-store run the auto-store's.
    const int32_t mode = RunModeOf(instrument.CommandName());
    const auto& store = IS_ServerHooks::AutoStore();
    const bool autoStored = store.held && store.held().contains(&instrument);
    if (mode == 0 || instrument.IsAcquisitionArmed() || autoStored) {
        return reply;
    }
    if (!StopAndWait(instrument)) {
        // Still inside a driver call: the run, asked for again, withdraws
        // the stop.
        instrument.Run(mode);
        return reply;
    }
    WaitForIdle(instrument);
    QString again;
    try {
        again = instrument.Configure(configuration);
    } catch (...) {
        // An exception (out of memory) ends the request, not the run it
        // stopped.
        instrument.Run(mode);
        throw;
    }
    instrument.Run(mode);
    return again;
}

QString IS_InstrumentServer::SystemConfiguration()
{
    Z_Property top("top");
    m_instruments.ForEach([&](IS_InstrumentBase& instrument) {
        // Each instrument under its own mutex, as a read of its configuration.
        const std::lock_guard lock(instrument.Mutex());
        Z_Property* config = top.AddProperty("instrumentConfig");
        instrument.IdentityAsProperty(*config);
        if (IS_InstrumentSettingsBase* settings = instrument.Settings()) {
            settings->AppendSettings(*config, &instrument);
        }
        return true;
    });
    return ChildrenText(top);
}

int32_t IS_InstrumentServer::AttributesList(int32_t id, QStringList& names)
{
    const IS_InstrumentUsers::Use use(OtherThreadUsers());
    names.clear();
    IS_InstrumentBase* instrument = InstrumentAt(id);
    if (instrument == nullptr) {
        return Signed(IS_Status::InvalidInstrumentId);
    }
    // The instrument answers the number of names, never a failure.
    instrument->AttributeNames(names);
    return 0;
}

QString IS_InstrumentServer::GetAttrRanges(int32_t id, const QStringList& names, QStringList& ranges)
{
    return ReadInstrument(id, [&](IS_InstrumentBase& instrument) {
        ranges.clear();
        for (const QString& name : names) {
            ranges.append(instrument.AttributeRangeText(name));
        }
        return IS_ServiceReply::Info(0, QStringLiteral("%1 ranges read").arg(names.size()));
    });
}

QString IS_InstrumentServer::GetAttrValues(int32_t id, const QStringList& names, QStringList& values)
{
    return ReadInstrument(id, [&](IS_InstrumentBase& instrument) {
        values.clear();
        for (const QString& name : names) {
            try {
                values.append(instrument.AttributeValueText(name));
            } catch (const Z_Exception&) {
                ReportFailedRead(name);
                values.append(QStringLiteral("n/a"));
            }
        }
        return QString();
    });
}

QString IS_InstrumentServer::SetAttrValues(int32_t id, const QStringList& names, const QStringList& values)
{
    const auto refusal = [&](const IS_InstrumentBase& instrument) {
        if (values.size() < names.size()) {
            return IS_ServiceReply::Error(
                Signed(IS_Status::InvalidRequest),
                tr("The request '%1' is invalid.").arg(QStringLiteral("SetAttrValues")));
        }
        return ProtectedRefusal(instrument);
    };
    return ChangeInstrumentUnless(id, ReadOnlyError(), refusal, [&](IS_InstrumentBase& instrument) {
        // Every position is written; the first write the instrument refused
        // is the answer, as for a single attribute: an empty reply told the
        // client that a refused value was in force. An adapted value is a
        // write that took place and stays a success here.
        QString failure;
        for (qsizetype index = 0; index < names.size(); ++index) {
            const int32_t status = instrument.SetAttributeValueText(names[index], values[index]);
            const bool refused = status < 0 || (status > 0 && !instrument.IsWarningStatus(status));
            if (refused && failure.isEmpty()) {
                failure =
                    IS_ServiceReply::Error(status, QStringLiteral("Failed to set value %1 to attribute %2")
                                                       .arg(values[index], names[index]));
            }
        }
        return failure;
    });
}

QString IS_InstrumentServer::GetAttribute(int32_t id, const QString& name)
{
    const IS_InstrumentUsers::Use use(OtherThreadUsers());
    QString reply;
    IS_InstrumentBase* instrument = CheckId(id, reply);
    if (instrument == nullptr) {
        return reply;
    }
    if (instrument->IsMachineBusy()) {
        // A failed read answers the whole text "error" or "n/a" (or the
        // look-up's error form): a value whose text only holds those words
        // is the value.
        const QString stored = StoredAttributeValue(id, name);
        if (stored == QLatin1String("error") || stored == QLatin1String("n/a") ||
            stored.startsWith(QLatin1String("[error="))) {
            return IS_ServiceReply::Error(Signed(IS_Status::InstrumentBusy),
                                          tr("Cannot access instrument while busy."));
        }
        return stored;
    }
    try {
        const std::lock_guard lock(instrument->Mutex());
        return instrument->AttributeValueText(name);
    } catch (const Z_Exception&) {
        ReportFailedRead(name);
        return QStringLiteral("n/a");
    }
}

QString IS_InstrumentServer::SetAttribute(int32_t id, const QString& name, const QString& value)
{
    const QString readOnly = IS_ServiceReply::Warning(Signed(IS_Status::ReadOnly), ReadOnlyText());
    return ChangeInstrumentUnless(id, readOnly, ProtectedRefusal, [&](IS_InstrumentBase& instrument) {
        const int32_t status = instrument.SetAttributeValueText(name, value);
        const QString message = QStringLiteral("Failed to set value %1 to attribute %2").arg(value, name);
        // The instrument tells its warnings: the delay generator's library
        // refuses a value with a positive code, and nothing was written.
        if (status < 0 || (status > 0 && !instrument.IsWarningStatus(status))) {
            return IS_ServiceReply::Error(status, message);
        }
        return status > 0 ? IS_ServiceReply::Warning(status, message) : QString();
    });
}

QString IS_InstrumentServer::StoredAttributeValue(int32_t id, const QString& name)
{
    const IS_InstrumentUsers::Use use(OtherThreadUsers());
    QString reply;
    IS_InstrumentBase* instrument = CheckId(id, reply);
    return instrument != nullptr ? instrument->SoftwareAttributeValueText(name) : reply;
}

QString IS_InstrumentServer::SetActiveStateMachine(int32_t id, int32_t kind)
{
    return ChangeInstrument(id, [&](IS_InstrumentBase& instrument) {
        // A swap is the client's later request: a pending calibration's end
        // must not run the mode it found, which swaps back. Another thread's
        // swap beside this one is that thread's to tell.
        bool changed = false;
        const QString reply = instrument.ActivateStateMachineNoting(kind, changed);
        if (changed) {
            KeepClientCommand(id);
        }
        return reply;
    });
}

QString IS_InstrumentServer::Run(int32_t id, int32_t mode)
{
    return ChangeInstrument(id, [&](IS_InstrumentBase& instrument) {
        if (instrument.CommandName() == QLatin1String("Finder") && !StopAndWait(instrument)) {
            return IS_ServiceReply::Error(Signed(IS_Status::CannotExitMode),
                                          tr("Cannot exit from Instrument Finder mode."));
        }
        // A refused run leaves a pending calibration to put back the mode
        // it found.
        const QString reply = instrument.Run(mode);
        if (!Refused(reply)) {
            KeepClientCommand(id);
        }
        return reply;
    });
}

QString IS_InstrumentServer::Stop(int32_t id)
{
    return ChangeInstrument(id, [&](IS_InstrumentBase& instrument) {
        KeepClientCommand(id);
        return instrument.Stop();
    });
}

QString IS_InstrumentServer::Continue(int32_t id)
{
    return ChangeInstrument(id, [&](IS_InstrumentBase& instrument) { return instrument.Continue(); });
}

QString IS_InstrumentServer::InstrumentFinder(int32_t id, int32_t value)
{
    return ChangeInstrument(id, [&](IS_InstrumentBase& instrument) {
        // A finder taken before a calibration's end is seen is the client's
        // later request: the end must not run or stop over it.
        const QString reply = instrument.InstrumentFinder(value);
        if (Taken(reply)) {
            KeepClientCommand(id);
        }
        return reply;
    });
}

QString IS_InstrumentServer::Unlock(int32_t id)
{
    return ChangeInstrument(id, [&](IS_InstrumentBase& instrument) {
        // An unlock taken before a calibration's end is seen makes the
        // single-shot machine the active one: the end must not run the live
        // mode it found over it.
        const QString answer = instrument.Unlock();
        if (!Refused(answer)) {
            KeepClientCommand(id);
        }
        const IS_IdentityBase& identity = instrument.Identity();
        const QString prefix =
            QStringLiteral("%1 %2: ").arg(Utf8(identity.Name()), QString::number(identity.SerialNumber()));
        // Inside the message's quotes when the reply is a reply form, with
        // its brackets escaped there, else in front of the plain text as the
        // user wrote the name: a plain text is read by no property reader,
        // and escapes would stay in it.
        const qsizetype message = answer.indexOf(QLatin1String("msg=\""));
        if (message < 0) {
            return prefix + answer;
        }
        QString decorated = answer;
        decorated.insert(message + 5, IS_ServiceReply::Escaped(prefix));
        return decorated;
    });
}

QString IS_InstrumentServer::LockFrontPanel(int32_t id, bool lock)
{
    return ChangeInstrument(id, [&](IS_InstrumentBase& instrument) {
        instrument.LockFrontPanel(lock);
        return QString();
    });
}

QString IS_InstrumentServer::AutoSetup(int32_t id, int32_t mode, int32_t channel)
{
    // An armed acquisition locks the instrument for every caller, whatever
    // its right.
    const auto locked = [](const IS_InstrumentBase& instrument) {
        return instrument.IsAcquisitionArmed() ? tr("Instrument locked") : QString();
    };
    if (const QString refused = ReadInstrument(id, locked); !refused.isEmpty()) {
        return refused;
    }
    return ChangeInstrumentUnless(id, ReadOnlyError(), locked, [&](IS_InstrumentBase& instrument) {
        // As a finder: the auto mode the auto-setup goes on in stands.
        const QString reply = instrument.AutoSetup(mode, channel);
        if (Taken(reply)) {
            KeepClientCommand(id);
        }
        return reply;
    });
}

QString IS_InstrumentServer::Calibrate(int32_t id, bool fast)
{
    // An instrument that cannot calibrate tells every caller so, whatever
    // its right.
    const auto unsupported = [](const IS_InstrumentBase& instrument) {
        return instrument.SupportsCalibration()
                   ? QString()
                   : IS_ServiceReply::Warning(IS_Status::CalibrationNotSupported,
                                              tr("Calibration not supported on instrument s/n %1")
                                                  .arg(instrument.Identity().SerialNumber()));
    };
    if (const QString refused = ReadInstrument(id, unsupported); !refused.isEmpty()) {
        return refused;
    }
    // The calibration on start is every instrument's: only a caller that
    // may calibrate this one gives it up, and not for an instrument that
    // refuses to be calibrated.
    const auto refusal = [&](const IS_InstrumentBase& instrument) {
        const QString refused = unsupported(instrument);
        return refused.isEmpty() ? ProtectedRefusal(instrument) : refused;
    };
    return ChangeInstrumentUnless(id, ReadOnlyError(), refusal, [&](IS_InstrumentBase& instrument) {
        OnServerThread([this] { CancelCalibrationOnStart(); });
        const QString previous = instrument.CommandName();
        const auto runAgain = [&] {
            if (const int32_t mode = RunModeOf(previous); mode != 0) {
                instrument.Run(mode);
            }
        };
        try {
            if (previous != QLatin1String("Stop") && !StopAndWait(instrument)) {
                // Still inside a driver call: no calibration is queued to
                // put the run back, so the run, asked for again, withdraws
                // the stop.
                runAgain();
                return IS_ServiceReply::Error(Signed(IS_Status::CannotExitMode),
                                              tr("Cannot exit from Calibration mode."));
            }
            // A live machine names its command "Stop" as it takes the
            // request, before its device stop returns; the calibration's
            // start, a moment later, would find it still busy and never run.
            // A machine that rests elsewhere (a hardware failure) is queued
            // all the same.
            WaitForIdle(instrument);
            const CalibrationRequest request{id, instrument.CalibrationTime(), instrument.StateTime(), fast,
                                             previous};
            OnServerThread([this, request] { QueueCalibration(request); });
        } catch (...) {
            // An exception (out of memory) ends the request, not the run it
            // stopped: no calibration was queued to put the run back.
            runAgain();
            throw;
        }
        return QString();
    });
}

void IS_InstrumentServer::QueueCalibration(CalibrationRequest request)
{
    // An earlier request of the instrument still queued found the mode
    // to put back; its end resuming it would leave this one's start
    // finding the instrument busy. The last end resumes it instead.
    for (const CalibrationRequest& earlier : m_calibrationQueue) {
        if (earlier.id == request.id && earlier.resume) {
            request.previousCommand = earlier.previousCommand;
        }
    }
    // The queue changes only once the request is in and the timer runs: a
    // request that cannot be queued (out of memory) leaves the queue as it
    // was, and its caller puts back the run it stopped. A shot that finds
    // no request does nothing.
    if (!m_calibrationTimer.isActive()) {
        StartCalibrationTimer(50);
    }
    m_calibrationQueue.push_back(request);
    for (auto earlier = m_calibrationQueue.begin(); earlier + 1 != m_calibrationQueue.end(); ++earlier) {
        if (earlier->id == request.id) {
            earlier->resume = false;
        }
    }
}

void IS_InstrumentServer::OnServerThread(std::function<void()> step)
{
    if (QThread::currentThread() == thread()) {
        step();
        return;
    }
    // A timer started from another thread never fires, and the server's
    // thread runs the queue meanwhile: the step waits for its event loop,
    // and is dropped when the instruments went before it came, as the ids
    // it names went with them.
    const uint64_t clearings = m_clearings;
    QMetaObject::invokeMethod(
        this,
        [this, clearings, step = std::move(step)] {
            if (m_clearings == clearings) {
                step();
            }
        },
        Qt::QueuedConnection);
}

QString IS_InstrumentServer::State(int32_t id)
{
    const IS_InstrumentUsers::Use use(OtherThreadUsers());
    QString reply;
    IS_InstrumentBase* instrument = CheckId(id, reply);
    if (instrument == nullptr) {
        return reply;
    }
    Z_Property top("top");
    FillInstrumentState(*instrument, CallingClient(), *top.AddProperty("instrumentState"));
    return ChildrenText(top);
}

QString IS_InstrumentServer::InstrumentsState(int32_t client, const QStringList& ids, Z_Property& property)
{
    const IS_InstrumentUsers::Use use(OtherThreadUsers());
    Z_Property* states = property.AddProperty("instrumentsState");
    // A request may name an instrument hundreds of thousands of times: each
    // record goes behind the last one.
    Z_Property* last = nullptr;
    auto fill = [&](IS_InstrumentBase& instrument) {
        last = states->AddPropertyAfter(last, Z_String("instrumentState"));
        FillInstrumentState(instrument, client, *last);
    };
    if (ids.isEmpty()) {
        m_instruments.ForEach([&](IS_InstrumentBase& instrument) {
            fill(instrument);
            return true;
        });
        return QString();
    }
    for (const QString& text : ids) {
        if (IS_InstrumentBase* instrument = InstrumentAt(DecimalId(text))) {
            fill(*instrument);
        }
    }
    return QString();
}

void IS_InstrumentServer::FillInstrumentState(IS_InstrumentBase& instrument, int32_t client,
                                              Z_Property& property)
{
    const int32_t id = instrument.InstrumentId();
    instrument.UpdateState(true);
    instrument.CalibrationInfoAsProperty(property);
    const QString right = m_rights.AccessMode(client, id);
    QString shown = QStringLiteral("NO_RW_CLIENT");
    if (HasMaster(id)) {
        property.AddProperty("clientMasterName", ZText(MasterClientName(id)));
        shown = right;
    }
    property.AddProperty("clientRightState", ZText(shown));
    if (shown == QLatin1String("READ_ONLY")) {
        // The state record writes its keys as texts: the integer takes the
        // key's place rather than its value.
        if (property.Property("ReadOnlyAttrs", 1) != nullptr) {
            property.DeleteProperty("ReadOnlyAttrs");
        }
        property.AddProperty("ReadOnlyAttrs", int32_t{1});
    }
    const IS_IdentityBase& identity = instrument.Identity();
    Z_Property* channels = property.AddProperty("channelsState");
    channels->AddProperty("nbChannels", identity.NbrChannels());
    std::shared_ptr<IS_Waveform> last;
    for (int32_t channel = 1; channel <= identity.NbrChannels(); ++channel) {
        const auto waveform =
            std::dynamic_pointer_cast<IS_Waveform>(IS_MemoryManager::instance()->FindDataArray(
                QStringLiteral("CHS::%1::ch%2").arg(identity.SerialNumber()).arg(channel)));
        channels->AddProperty(ZText(QStringLiteral("channel%1").arg(channel)),
                              waveform ? waveform->RangeStatus() : int32_t{-4});
        if (waveform) {
            last = waveform;
        }
    }
    if (last && (last->MaxRawValueOfConverter() != 0 || last->MinRawValueOfConverter() != 0)) {
        channels->AddProperty("maxADCValue", last->MaxRawValueOfConverter());
        channels->AddProperty("minADCValue", last->MinRawValueOfConverter());
    }
}

QString IS_InstrumentServer::GetRecoveryInfo(int32_t id)
{
    return ChangeInstrument(
        id,
        [](IS_InstrumentBase& instrument) {
            Z_String text;
            instrument.RecoveryInfo().AsString(text);
            return Utf8(text);
        },
        Check::IdOnly);
}

QString IS_InstrumentServer::SetRecoveryInfo(int32_t id, const QString& text)
{
    std::unique_ptr<Z_Property> tree;
    const auto refusal = [&](const IS_InstrumentBase& instrument) {
        try {
            // The text is that of the recovery file, written whole: one cut
            // short with lists left open would replace the information kept
            // with the entries before the cut.
            tree = Z_Property::FromWholeText(text.toUtf8().constData());
        } catch (const Z_Exception&) {
            tree.reset();
        }
        return tree ? QString()
                    : IS_ServiceReply::Error(Signed(IS_Status::RecoveryInfoRefused),
                                             tr("Unable to load recovery info for instrument %1.")
                                                 .arg(instrument.Identity().SerialNumber()));
    };
    return ChangeInstrumentUnless(
        id, ReadOnlyError(), refusal,
        [&](IS_InstrumentBase& instrument) {
            instrument.SetRecoveryInfo(*tree);
            return QString();
        },
        Check::IdOnly);
}

QString IS_InstrumentServer::SetAccessMode(int32_t client, int32_t id, int32_t mode, bool force)
{
    return IS_ServiceReply::Value(m_rights.SetAccessMode(client, id, mode, force)
                                      ? tr("Access mode changed")
                                      : tr("Unable to change your Access Mode"));
}

QString IS_InstrumentServer::GetAccessMode(int32_t client, int32_t id)
{
    return m_rights.AccessMode(client, id);
}

QString IS_InstrumentServer::AutoStoreActivate(const QStringList& ids)
{
    const IS_InstrumentUsers::Use use(OtherThreadUsers());
    QList<int32_t> listed;
    for (const QString& text : ids) {
        listed.append(DecimalId(text));
    }
    if (!WriteCheckAll(listed)) {
        return IS_ServiceReply::Error(Signed(IS_Status::AlreadyMastered),
                                      tr("At least one instrument has already a master"));
    }
    for (const QString& text : ids) {
        if (IsInstrumentBusy(DecimalId(text))) {
            return IS_ServiceReply::Error(
                Signed(IS_Status::InstrumentBusy),
                tr("At least one instrument is currently busy (e.g. calibrating, etc.)"));
        }
    }
    const auto& store = IS_ServerHooks::AutoStore();
    if (m_autoStoreThread == nullptr || !store.activate) {
        return AutoStoreNotReady();
    }
    QList<IS_InstrumentBase*> instruments;
    for (const QString& text : ids) {
        if (IS_InstrumentBase* instrument = InstrumentAt(DecimalId(text))) {
            instruments.append(instrument);
        }
    }
    return store.activate(instruments);
}

bool IS_InstrumentServer::MayChangeAutoStoredInstruments()
{
    const auto& store = IS_ServerHooks::AutoStore();
    if (!store.held) {
        return true;
    }
    const QList<IS_InstrumentBase*> held = store.held();
    QList<int32_t> ids;
    for (int32_t id = 0; id < m_instruments.Size(); ++id) {
        if (held.contains(m_instruments.At(id))) {
            ids.append(id);
        }
    }
    return WriteCheckAll(ids);
}

bool IS_InstrumentServer::WriteCheckAll(const QList<int32_t>& ids)
{
    // A caller another client's instrument refuses takes none of the free
    // ones beside it, which that client may then still take; only a caller
    // that may change them all becomes their master.
    for (const int32_t id : ids) {
        if (!m_rights.MayControl(CallingClient(), id)) {
            return false;
        }
    }
    bool refused = false;
    for (const int32_t id : ids) {
        refused = !WriteCheck(id) || refused;
    }
    return !refused;
}

QString IS_InstrumentServer::AutoStoreDesactivate()
{
    const auto& store = IS_ServerHooks::AutoStore();
    if (m_autoStoreThread == nullptr || !store.deactivate) {
        return AutoStoreNotReady();
    }
    if (!MayChangeAutoStoredInstruments()) {
        return ReadOnlyError();
    }
    return store.deactivate();
}

QString IS_InstrumentServer::AutoStoreState()
{
    const auto& store = IS_ServerHooks::AutoStore();
    return m_autoStoreThread != nullptr && store.state ? store.state() : AutoStoreNotReady();
}

QString IS_InstrumentServer::AutoStoreSetParameters(int32_t count, int32_t mode)
{
    const auto& store = IS_ServerHooks::AutoStore();
    if (m_autoStoreThread == nullptr || !store.setParameters) {
        return AutoStoreNotReady();
    }
    if (!MayChangeAutoStoredInstruments()) {
        return ReadOnlyError();
    }
    return store.setParameters(count, mode);
}

void IS_InstrumentServer::StartCalibrationTimer(int milliseconds)
{
    m_calibrationTimer.start(milliseconds);
}

void IS_InstrumentServer::ScheduleCalibrationOnStart()
{
    m_calibrationOnStartTimer = new QTimer(this);
    m_calibrationOnStartTimer->setObjectName(QStringLiteral("CalibrationOnStartTimer"));
    m_calibrationOnStartTimer->setSingleShot(true);
    connect(m_calibrationOnStartTimer, &QTimer::timeout, this,
            &IS_InstrumentServer::slot_delayedCalibrationOnStart);
    const int delay = IS_Options::instance()->Value(QStringLiteral("StartUp/CalOnStartDelay")).toInt();
    int interval = 3000;
    if (delay > 0) {
        m_emitter->Info(tr("Calibration on start will be started in %1 minutes").arg(delay));
        // A timer counts its interval in int milliseconds: a delay past
        // that range waits the longest interval there is.
        interval =
            static_cast<int>(std::min<int64_t>(int64_t{delay} * 60000, std::numeric_limits<int>::max()));
    }
    m_calibrationOnStartTimer->start(interval);
}

void IS_InstrumentServer::CancelCalibrationOnStart()
{
    if (m_calibrationOnStartTimer == nullptr || !m_calibrationOnStartTimer->isActive()) {
        return;
    }
    m_calibrationOnStartTimer->stop();
    delete m_calibrationOnStartTimer;
    m_calibrationOnStartTimer = nullptr;
    m_emitter->Warning(tr("Calibration on start has been cancelled by Calibrate/FastCal"));
}

void IS_InstrumentServer::slot_delayedCalibrationOnStart()
{
    delete m_calibrationOnStartTimer;
    m_calibrationOnStartTimer = nullptr;
    // The timer fires from the host's event loop, where an exception let out
    // ends the program: a request that runs out of memory ends that
    // instrument's request alone (the run it stopped goes on), and the
    // instruments after it are still asked.
    for (int32_t id = 0; id < m_instruments.Size(); ++id) {
        try {
            Calibrate(id, false);
        } catch (const std::exception&) {
            try {
                if (const IS_InstrumentBase* instrument = InstrumentAt(id); instrument != nullptr) {
                    m_emitter->Error(tr("Unable to calibrate instrument s/n: %1")
                                         .arg(instrument->Identity().SerialNumber()));
                }
            } catch (const std::exception&) {
            }
        }
    }
}

void IS_InstrumentServer::slot_CalibrationProcessingTimer()
{
    // The timer fires from the host's event loop, where an exception let out
    // ends the program: a shot that runs out of memory is followed by the
    // next, which starts or counts down the front request again.
    try {
        CalibrationShot();
    } catch (const std::exception&) {
        if (!m_calibrationQueue.empty()) {
            StartCalibrationTimer(m_calibrationRunning ? 1000 : 20);
        }
    }
}

void IS_InstrumentServer::CalibrationShot()
{
    // A listener of the shot's signals may run an event loop (a box telling
    // of the end), in which a request queued meanwhile fires the timer: that
    // shot would take the front request the running one still works on. It
    // waits for the running shot, which arms the timer again as it ends.
    if (m_inCalibrationShot) {
        return;
    }
    const QScopedValueRollback<bool> inShot(m_inCalibrationShot, true);
    // A request whose instrument has gone is dropped, so it cannot stall
    // the ones behind it. One that was counting down ends its count-down
    // and task line as its own end would: the host would go on showing a
    // calibration that no longer runs.
    while (!m_calibrationQueue.empty() && InstrumentAt(m_calibrationQueue.front().id) == nullptr) {
        const bool counting = m_calibrationRunning;
        m_calibrationQueue.pop_front();
        m_calibrationRunning = false;
        m_calibrationRemainingMs = 0;
        if (counting) {
            emit m_emitter->sig_resetProgress();
            emit sig_ServerTask(ReadyLine());
        }
    }
    if (m_calibrationQueue.empty()) {
        return;
    }
    const CalibrationRequest request = m_calibrationQueue.front();
    IS_InstrumentBase& instrument = *InstrumentAt(request.id);
    const IS_IdentityBase& identity = instrument.Identity();
    // A receiver of what the shot tells may clear the instruments (it
    // detects them again, or restarts the server): the instrument has gone,
    // and a detection has emptied the queue too, so the shot ends there. A
    // request whose instrument went with a clearing alone is dropped by the
    // next shot.
    const uint64_t clearings = m_clearings;
    const auto cleared = [&] { return m_clearings != clearings; };
    if (!m_calibrationRunning) {
        // The end is judged by a calibration time this start brings: one an
        // earlier request of the instrument brought since this one was
        // queued is not this calibration's.
        m_calibrationQueue.front().lastCalibration = instrument.StateTime();
        const QString answer = instrument.StartCalibration(request.fast);
        if (answer.contains(QLatin1String("error"))) {
            const int32_t serial = identity.SerialNumber();
            emit sig_SetInstrumentCalibState(identity, tr("Calibration failed!"), true);
            m_emitter->Error(tr("Unable to calibrate instrument s/n: %1").arg(serial));
            // The run was stopped for a calibration that never began: it goes
            // on, unless a client gave a run or stop of its own meanwhile.
            const int32_t mode = RunModeOf(request.previousCommand);
            if (!cleared()) {
                if (m_calibrationQueue.front().resume && mode != 0) {
                    instrument.Run(mode);
                }
                m_calibrationQueue.pop_front();
            }
        } else {
            m_calibrationRemainingMs = request.expectedMs;
            m_calibrationRunning = true;
        }
    } else {
        m_calibrationRemainingMs -= 1000;
        const int64_t elapsedMs = int64_t{request.expectedMs} - m_calibrationRemainingMs;
        // One substitution: the instrument's name is the user's text. The
        // line is made before the progress is told, whose receivers may
        // clear the instrument.
        const QString task = tr("Calibrating instrument %1 [%2]: %3 s remaining ...")
                                 .arg(Utf8(identity.Name()), QString::number(identity.SerialNumber()),
                                      QString::number(std::max<int64_t>(m_calibrationRemainingMs / 1000, 1)));
        emit m_emitter->sig_progress(
            static_cast<int>(std::min<int64_t>(elapsedMs, std::numeric_limits<int>::max())), QString());
        // Told after a receiver of the progress took the instrument, the
        // line would stand for a calibration that no longer runs.
        if (!cleared()) {
            emit sig_ServerTask(task);
        }
        if (!cleared() && !instrument.IsMachineBusy()) {
            EndCalibration(instrument, request);
        }
    }
    if (!m_calibrationQueue.empty()) {
        StartCalibrationTimer(m_calibrationRunning ? 1000 : 20);
    }
}

void IS_InstrumentServer::KeepClientCommand(int32_t id)
{
    // The auto-store's stops and a host's own thread come from beside the
    // server's thread, which runs the queue.
    OnServerThread([this, id] {
        for (CalibrationRequest& request : m_calibrationQueue) {
            if (request.id == id) {
                request.resume = false;
            }
        }
    });
}

void IS_InstrumentServer::EndCalibration(IS_InstrumentBase& instrument, const CalibrationRequest& request)
{
    // As in the shot: a receiver that cleared the instruments took this one
    // and, detecting them again, the queue.
    const uint64_t clearings = m_clearings;
    const IS_IdentityBase& identity = instrument.Identity();
    const QDateTime calibrated = instrument.StateTime();
    if (calibrated.isValid() && calibrated != request.lastCalibration) {
        emit sig_SetInstrumentCalibState(identity, tr("Calibrated"), false);
    } else {
        emit sig_SetInstrumentCalibState(identity, tr("Calibration failed!"), true);
    }
    emit m_emitter->sig_resetProgress();
    emit sig_ServerTask(ReadyLine());
    if (m_clearings != clearings) {
        return;
    }
    instrument.IsCalibrationFresh(true, true);
    // The end is seen up to a second late, while a client already sees the
    // new calibration: a run or stop it gave since stands. The shot works
    // on a copy of the request, and a listener of the signals above may have
    // given one too: the queued request says whether one came.
    const bool resume = !m_calibrationQueue.empty() && m_calibrationQueue.front().id == request.id
                            ? m_calibrationQueue.front().resume
                            : request.resume;
    if (resume) {
        if (const int32_t mode = RunModeOf(request.previousCommand); mode != 0) {
            instrument.Run(mode);
        } else {
            instrument.Stop();
        }
    }
    m_calibrationQueue.pop_front();
    m_calibrationRunning = false;
    m_calibrationRemainingMs = 0;
}
