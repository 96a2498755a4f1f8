#include "SC_SystemFixture.h"

#include "GftSimulation.h"
#include "IC_Library.h"
#include "IC_ServerIdentity.h"
#include "IC_ServerList.h"
#include "IS_Definitions.h"
#include "IS_InstrumentServer.h"
#include "IS_IviLibraries.h"
#include "IviBenchStore.h"
#include "IviSimulation.h"
#include "IviStandInLibraries.h"
#include "MV_StatusEmitter.h"
#include "MvISl5.h"
#include "QuickFactory.h"
#include "SC_Collector.h"
#include "SC_Options.h"
#include "SC_SystemConfiguration.h"
#include "ScriptedIdentity.h"
#include "ScriptedInstrument.h"

#include "Z_Property.h"

#include <QEventLoop>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const char* const serverOptions = "[o=[simulation=1]]";

// A scripted instrument described as the driver library's instruments are:
// its identity in a node of its own, beside its index on the server.
class DescribedInstrument : public ScriptedInstrument
{
public:
    using ScriptedInstrument::ScriptedInstrument;

    Z_Property& IdentityAsProperty(Z_Property& property) const override
    {
        Z_Property flat("flat");
        ScriptedInstrument::IdentityAsProperty(flat);
        Z_Property* identity = property.AddProperty("identity");
        if (flat.Children() != nullptr) {
            identity->AddProperty(*flat.Children());
        }
        property.AddProperty("index", InstrumentId());
        return property;
    }
};

} // namespace

void SC_SystemFixture::SetUp()
{
    ServerFixture::SetUp();
    IC_Library::Register();
    InstallQuickFactories();
    ASSERT_TRUE(WriteSimulationFile(SimulationText()));
    m_home = HomePath().toLatin1();
    ASSERT_EQ(MvIC_SetStringOptions(0, "MvServer"), 0);
    ASSERT_EQ(MvIC_Initialize(m_home.constData()), 0);
    static int run = 0;
    SC_Options::s_appName = QStringLiteral("SystemTest%1").arg(++run);
    SC_Options::s_baseFolder = PathOf(QStringLiteral("base"));
    QDir().mkpath(SC_Options::s_baseFolder);
    // The server reads the option text when it starts.
    IC_ServerList::SetServerOptions(serverOptions);
    if (WithScopesAndDelayGenerator()) {
        LoadScopesAndDelayGenerator();
    }
    StartServerOnLoopback();
    SC_SystemConfiguration::Create(nullptr);
    System().SetServerList(IC_ServerList::TheServerList());
}

QByteArray SC_SystemFixture::SimulationText() const
{
    return QByteArrayLiteral("[IS_Simulation=[n=2][instr1=\"KX823\"][instr2=\"JR596\"]]");
}

void SC_SystemFixture::LoadScopesAndDelayGenerator()
{
    // The scopes' single shots keep their local copies in the folder TEMP
    // names; their addresses are known to the host lookup only.
    const QString temp = PathOf(QStringLiteral("temp"));
    QDir().mkpath(temp);
    m_keptTemp = qEnvironmentVariableIsSet("TEMP") ? std::optional(qgetenv("TEMP")) : std::nullopt;
    qputenv("TEMP", QFile::encodeName(temp));
    m_scopeHosts.emplace("bench-host", std::map<std::string, std::vector<std::string>>{
                                           {"bench-host", {"10.1.2.3", "127.0.0.1"}},
                                           {"192.168.5.17", {"192.168.5.17"}},
                                           {"192.168.5.18", {"192.168.5.18"}},
                                           {"192.168.5.19", {"192.168.5.19"}}});
    IviSimulation::Reset();
    IviSimulation::SetStoreText(IviBenchStore);
    IviStandInLibraries::Install();
    StoreOption(QStringLiteral("IviScope/LogicalNames"),
                QStringList{QStringLiteral("Scope__0101,2"), QStringLiteral("Vornell__0202,2"),
                            QStringLiteral("Tek__0303,2")});
    GftSimulation::Reset();
    GftSimulation::DeviceSpec device;
    device.serialNumber = 5150;
    device.bus = 2;
    device.logicalDevice = 7;
    device.hostName = "rack-a";
    GftSimulation::SetDevices({device});
    // The delay generator's loops sleep 1 ms between polls.
    StoreOption(QStringLiteral("Performance/EnableSleep"), 1);
    StoreOption(QStringLiteral("Performance/SleepValue"), 1);
}

void SC_SystemFixture::TearDown()
{
    SC_SystemConfiguration::Destroy();
    SC_Options::Destroy();
    SC_Collector::Destroy();
    MvIC_Exit();
    SC_Options::s_appName = QStringLiteral("MorvaneStelvo");
    ServerFixture::TearDown();
    if (WithScopesAndDelayGenerator()) {
        IS_IviLibraries::ResetSeam();
        IviSimulation::Reset();
        GftSimulation::Reset();
        m_scopeHosts.reset();
        if (m_keptTemp) {
            qputenv("TEMP", *m_keptTemp);
        } else {
            qunsetenv("TEMP");
        }
    }
}

SC_SystemConfiguration& SC_SystemFixture::System()
{
    return *SC_SystemConfiguration::instance();
}

void SC_SystemFixture::StartLocal()
{
    ASSERT_EQ(MvIC_StartLocalServer(serverOptions), 0);
    System().slot_instrumentsStateUpdate();
}

ScriptedInstrument& SC_SystemFixture::AddScripted(int32_t serial, int32_t positionInCrate,
                                                  ScriptedInstrument::SettingsMaker settings)
{
    ScriptedIdentity::Record record;
    record.handle = static_cast<uint32_t>(serial);
    record.serialNumber = serial;
    record.model = "KX996";
    record.channels = 2;
    record.positionInCrate = positionInCrate;
    auto owned = std::make_unique<DescribedInstrument>(std::make_unique<ScriptedIdentity>(record), nullptr,
                                                       std::move(settings));
    ScriptedInstrument& instrument = *owned;
    IS_InstrumentServer::instance()->AppendInstrument(std::move(owned));
    return instrument;
}

void SC_SystemFixture::DropTheLocalServerInANestedPoll()
{
    IC_ServerList* list = IC_ServerList::TheServerList();
    list->Remove(IC_ServerIdentity());
    list->Update();
    PollInANestedLoop();
}

void SC_SystemFixture::PollInANestedLoop()
{
    QEventLoop loop;
    QTimer::singleShot(0, &System(), &SC_SystemConfiguration::slot_instrumentsStateUpdate);
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
}

QMetaObject::Connection SC_SystemFixture::OnFirstLogLine(const QString& text, bool endsLibrary, int& shown)
{
    MV_StatusEmitter* log = System().StatusEmitter();
    return QObject::connect(log, &MV_StatusEmitter::sig_log, log,
                            [text, endsLibrary, &shown](const QString& line) {
                                if (!line.contains(text) || shown++ > 0) {
                                    return;
                                }
                                if (endsLibrary) {
                                    SC_SystemConfiguration::Destroy();
                                } else {
                                    DropTheLocalServerInANestedPoll();
                                }
                            });
}

QMetaObject::Connection SC_SystemFixture::RunTheLoopAtEachBusyMark()
{
    return QObject::connect(SC_Collector::instance(), &MV_StatusEmitter::sig_animate,
                            SC_Collector::instance(), [](int busy) {
                                if (busy != 0) {
                                    QEventLoop loop;
                                    QTimer::singleShot(0, &loop, &QEventLoop::quit);
                                    loop.exec();
                                }
                            });
}

void SC_SystemFixture::UpdateServers()
{
    System().slot_serverListChanged();
    System().slot_instrumentsStateUpdate();
}

QStringList SC_SystemFixture::CollectedLines()
{
    QStringList lines;
    SC_Collector::instance()->TakeMessages(lines);
    return lines;
}
