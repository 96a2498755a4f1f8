#include "IS_InstrumentServer.h"

#include "IS_Collector.h"
#include "IS_Definitions.h"
#include "IS_HostLookup.h"
#include "IS_InstrumentBase.h"
#include "IS_InstrumentFactoryBase.h"
#include "IS_InstrumentSimulatedList.h"
#include "IS_Options.h"
#include "IS_ReportError.h"
#include "IS_ServerHooks.h"
#include "MV_StatusEmitter.h"
#include "MvDrvGeneric.h"
#include "Win32Api.h"

#include <QRegularExpression>

#include <array>
#include <vector>

namespace {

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

// A part of a generated file name keeps letters, digits, ".", "-" and "_";
// a part that would name the folder itself or its parent is made harmless.
QString FileNamePart(const QString& text)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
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
    qRegisterMetaType<IS_IdentityBase>();
    qRegisterMetaType<IS_InstrumentDefinition>();
    qRegisterMetaType<int32_t>("int32_t");
    m_hostAddress = IS_HostLookup::FirstAddress(m_hostName);
    IS_Collector::instance()->AddSource(m_emitter.get(), MV_StatusCollector::Everything);
    connect(&m_rights, &IS_RightsManager::sig_SetInstrumentMaster, this,
            &IS_InstrumentServer::sig_SetInstrumentMaster);
    IS_ServerHooks::CreateDelayGeneratorLoader();
}

IS_InstrumentServer::~IS_InstrumentServer()
{
    if (theServer == this) {
        theServer = nullptr;
    }
    IS_ServerHooks::DestroyDelayGeneratorLoader();
}

IS_InstrumentServer* IS_InstrumentServer::instance()
{
    if (theServer == nullptr) {
        theServer = new IS_InstrumentServer();
    }
    return theServer;
}

void IS_InstrumentServer::Start(bool restart)
{
    const QString what = restart ? tr("Restarting") : tr("Starting");
    emit sig_ServerTask(tr("%1 Instrument Server ...").arg(what));
    DetectInstruments();
    emit sig_ServerTask(tr("%1 Communication Server ...").arg(what));
    emit sig_ServerTask(tr("%1 Autostore thread ...").arg(what));
    m_autoStoreThread = IS_ServerHooks::TakeAutoStoreThread();
    m_started = true;
    emit sig_ServerTask(tr("Server ready on %1 (%2)").arg(m_hostName, m_hostAddress));
    emit sig_started();
}

void IS_InstrumentServer::DetectInstruments()
{
    ClearInstruments();
    const auto factories = DetectionFactories();
    m_emitter->Info(QStringLiteral("---- Instruments detection -----"));
    for (const auto& factory : factories) {
        factory->Detect(m_instruments);
    }
    const int32_t physical = m_instruments.Size();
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

    m_instruments.ForEach([this](IS_InstrumentBase& instrument) {
        Announce(instrument);
        return true;
    });
    emit sig_ArrangeInstrumentInCrates(true);
}

void IS_InstrumentServer::Announce(const IS_InstrumentBase& instrument)
{
    const IS_IdentityBase& identity = instrument.Identity();
    emit sig_AddInstrument(identity);
    emit sig_SetInstrumentCalibState(identity, tr("Not calibrated !"), true);
    emit sig_SetInstrumentMaster(identity, 0, false);
    const int32_t instrumentClass = identity.Class();
    if (identity.NbrModules() <= 1 || instrumentClass < IS_Definitions::D1Class ||
        instrumentClass > IS_Definitions::G4Class) {
        return;
    }
    for (int32_t slave = 0; slave < instrument.NbrSlaveModules(); ++slave) {
        if (const IS_IdentityBase* slaveIdentity = instrument.SlaveIdentity(slave)) {
            emit sig_AddSlaveInstrument(*slaveIdentity, identity);
        }
    }
}

void IS_InstrumentServer::ClearInstruments()
{
    for (auto& instrument : m_instruments.TakeAll()) {
        instrument->Stop();
        instrument.reset();
    }
}

void IS_InstrumentServer::AppendInstrument(std::unique_ptr<IS_InstrumentBase> instrument)
{
    m_instruments.Append(std::move(instrument));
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
    emit sig_NewClientConnected(id, address);
    return id;
}

void IS_InstrumentServer::ClientDisconnected(int32_t client)
{
    emit sig_ClientDisconnected(client);
    m_rights.UnregisterClient(client);
}

int32_t IS_InstrumentServer::ClientCount() const
{
    return 0;
}

bool IS_InstrumentServer::HasMaster(int32_t id) const
{
    return m_rights.MasterOf(id) != 0;
}

QString IS_InstrumentServer::MasterClientName(int32_t id) const
{
    return HasMaster(id) ? QStringLiteral("Unknown") : QString();
}

bool IS_InstrumentServer::IsInstrumentBusy(int32_t id) const
{
    const IS_InstrumentBase* instrument = InstrumentAt(id);
    return instrument != nullptr && instrument->IsMachineBusy();
}

QString IS_InstrumentServer::CommandNameOf(int32_t id) const
{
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
        name += FileNamePart(QString::fromLatin1(identity.Name().Data())) + QLatin1Char('_');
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
    const int32_t instrumentClass = definition.Class();
    if (instrumentClass != IS_Definitions::D1Class && instrumentClass != IS_Definitions::T3Class &&
        instrumentClass != IS_Definitions::G4Class) {
        return;
    }
    const std::unique_ptr<IS_InstrumentFactoryBase> factory = IS_ServerHooks::MakeFactory(instrumentClass);
    if (!factory) {
        return;
    }
    uint32_t handle = 0;
    if (factory->CreateSimulatedModule(definition, &handle) < 0) {
        return;
    }
    const int32_t before = m_instruments.Size();
    if (factory->Detect(m_instruments) == 0 && m_instruments.Size() > before) {
        Announce(*m_instruments.At(m_instruments.Size() - 1));
    }
}
