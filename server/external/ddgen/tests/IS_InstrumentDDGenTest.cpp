#include "DDGenFixture.h"
#include "FailingAllocations.h"
#include "GftSimulatedDevice.h"
#include "IS_ChannelInfo.h"
#include "IS_Definitions.h"
#include "IS_IdentityDDGen.h"
#include "IS_InstrumentBase.h"
#include "IS_InstrumentDDGen.h"
#include "IS_InstrumentFactoryDDGen.h"
#include "IS_InstrumentList.h"
#include "IS_InstrumentSimulatedList.h"
#include "IS_InstrumentServer.h"
#include "IS_InstrumentStateDDGen.h"
#include "IS_Options.h"
#include "IS_StateMachineBase.h"
#include "IS_Status.h"
#include "Z_Property.h"

#include <QDir>
#include <QFile>

#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace {

class IS_InstrumentDDGenTest : public DDGenFixture
{
protected:
    IS_InstrumentDDGen& DDGen() const { return dynamic_cast<IS_InstrumentDDGen&>(*Instrument()); }

    static QString Child(const QString& text, const QString& key)
    {
        const std::unique_ptr<Z_Property> tree = Z_Property::FromText(text.toLatin1().constData());
        const Z_String* value = tree ? tree->StringChild(Z_String(key.toLatin1().constData()), -1) : nullptr;
        if (value != nullptr) {
            return QString::fromLatin1(value->Data());
        }
        const int32_t* number = tree ? tree->FindInteger(key.toLatin1().constData()) : nullptr;
        return number != nullptr ? QString::number(*number) : QStringLiteral("not found");
    }
};

TEST_F(IS_InstrumentDDGenTest, DetectionNamesSkipsAndReports)
{
    IS_InstrumentServer* server = Detect({{21, GFT_BOARD_GFT1208, 1, 2, ""},
                                          {GFT_SERIAL_SKIPPED, GFT_BOARD_GFT1208, 1, 3, ""},
                                          {22, GFT_BOARD_GFT1208, 1, 4, ""},
                                          {23, 1002, 1, 5, ""}});
    ASSERT_EQ(server->NbrInstruments(IS_Definitions::DDGenClass), 3);
    EXPECT_STREQ(server->InstrumentAt(0)->Identity().Name().Data(), "GFT1208");
    EXPECT_STREQ(server->InstrumentAt(1)->Identity().Name().Data(), "GFT1208_1");
    EXPECT_STREQ(server->InstrumentAt(2)->Identity().Model().Data(), "Unknown");
    EXPECT_EQ(GftSimulation::OpenHandles(), 3) << "the skipped entry is not opened";
    const QStringList lines = TakeLines();
    EXPECT_EQ(Messages(lines, QStringLiteral("GftAPI version: 2, revision: 0")).size(), 1);
    EXPECT_EQ(Messages(lines, QStringLiteral("Instrument[1] model: GFT1208, s/n: 22, options: None")).size(),
              1);
    server->ClearInstruments();
    EXPECT_EQ(GftSimulation::OpenHandles(), 0) << "instruments close their devices";
}

TEST_F(IS_InstrumentDDGenTest, ADeviceThatDoesNotOpenIsLeftOut)
{
    GftSimulation::SetFailure(31, "Gft1208DeviceOpen", 1007);
    IS_InstrumentServer* server =
        Detect({{31, GFT_BOARD_GFT1208, 1, 2, ""}, {32, GFT_BOARD_GFT1208, 1, 3, ""}});
    ASSERT_EQ(server->NbrInstruments(IS_Definitions::DDGenClass), 1);
    EXPECT_EQ(server->InstrumentAt(0)->Identity().SerialNumber(), 32);
    EXPECT_EQ(Messages(TakeLines(), QStringLiteral("Device already open")).size(), 1);
}

// A detection whose allocation fails once it opened a device (its identity,
// its instrument being made) closes the device before the exception goes
// on: left open, the device answered every later open that it is open
// already, and no detection made it again.
TEST_F(IS_InstrumentDDGenTest, ADetectionThatRunsOutOfMemoryLeavesNoDeviceOpen)
{
    Detect();
    IS_InstrumentServer::instance()->ClearInstruments();
    ASSERT_EQ(GftSimulation::OpenHandles(), 0);
    IS_InstrumentFactoryDDGen factory;
    // The first allocations of a detection: the device's record, its open
    // and the identity read from it.
    for (long number = 1; number <= 8; ++number) {
        IS_InstrumentList list;
        {
            const failing_allocations::FailingAllocations failing(number, true);
            EXPECT_THROW(factory.Detect(list), std::bad_alloc) << "allocation " << number;
        }
        EXPECT_EQ(GftSimulation::OpenHandles(), 0) << "allocation " << number;
        IS_InstrumentList again;
        factory.Detect(again);
        EXPECT_EQ(again.Size(), 1) << "allocation " << number;
        again.TakeAll();
    }
}

// An instrument whose machines run out of memory as they are made leaves
// its device to the detection, which closes it once: a second close of the
// number may end another session the library opened under it meanwhile.
TEST_F(IS_InstrumentDDGenTest, AnInstrumentWhoseMachinesCannotBeMadeHasItsDeviceClosedOnce)
{
    Detect();
    IS_InstrumentServer::instance()->ClearInstruments();
    IS_InstrumentFactoryDDGen factory;
    // The first allocations of the machines' making: the single-shot
    // machine itself, then its first member's.
    for (const long number : {1, 2}) {
        SCOPED_TRACE(number);
        const std::thread::id detecting = std::this_thread::get_id();
        int selections = 0;
        int closes = 0;
        GftSimulation::SetCallHook([&, number](const char* function) {
            if (std::this_thread::get_id() != detecting) {
                return;
            }
            if (std::strcmp(function, "Gft1208DeviceClose") == 0) {
                ++closes;
            }
            // The outputs' trigger selection is the last call before the
            // machines are made; the library's own allocations are left out.
            if (std::strcmp(function, "Gft1208TrigWrite") == 0 && ++selections == GFT_CHANNELS) {
                failing_allocations::uncountedObject = "libGftApi";
                failing_allocations::failsAlone = true;
                failing_allocations::allocationsUntilFailure = number;
            }
        });
        IS_InstrumentList list;
        EXPECT_THROW(factory.Detect(list), std::bad_alloc);
        failing_allocations::allocationsUntilFailure = 0;
        failing_allocations::failsAlone = false;
        failing_allocations::uncountedObject = nullptr;
        GftSimulation::SetCallHook(nullptr);
        EXPECT_EQ(list.Size(), 0);
        EXPECT_EQ(closes, 1);
        EXPECT_EQ(GftSimulation::OpenHandles(), 0);
        IS_InstrumentList again;
        factory.Detect(again);
        EXPECT_EQ(again.Size(), 1);
        again.TakeAll();
    }
}

// A generator made whole whose detection runs out of memory after its last
// call on the device is either listed with its name or ends closing its
// device. Listed before it was named, a naming cut short left a listed
// generator with no name.
TEST_F(IS_InstrumentDDGenTest, AGeneratorMadeWholeIsListedNamedOrClosed)
{
    Detect();
    IS_InstrumentServer::instance()->ClearInstruments();
    ASSERT_EQ(GftSimulation::OpenHandles(), 0);
    IS_InstrumentFactoryDDGen factory;
    const std::thread::id detecting = std::this_thread::get_id();
    int calls = 0;
    GftSimulation::SetCallHook(
        [&calls, detecting](const char*) { calls += std::this_thread::get_id() == detecting ? 1 : 0; });
    {
        IS_InstrumentList list;
        factory.Detect(list);
        GftSimulation::SetCallHook(nullptr);
        ASSERT_EQ(list.Size(), 1);
        list.TakeAll();
    }
    long thrown = 0;
    for (long number = 1;; ++number) {
        SCOPED_TRACE(number);
        std::optional<failing_allocations::FailingAllocations> failing;
        // The hook runs as a copy: the count lives outside it.
        int seen = 0;
        GftSimulation::SetCallHook([&failing, &seen, number, calls, detecting](const char*) {
            if (std::this_thread::get_id() == detecting && ++seen == calls) {
                failing.emplace(number, true);
            }
        });
        IS_InstrumentList list;
        try {
            factory.Detect(list);
        } catch (const std::bad_alloc&) {
            ++thrown;
        }
        GftSimulation::SetCallHook(nullptr);
        const bool failed = failing && failing_allocations::failed;
        failing.reset();
        if (list.Size() == 1) {
            EXPECT_NE(list.At(0)->Identity().Name().Length(), 0u);
        }
        list.TakeAll();
        EXPECT_EQ(GftSimulation::OpenHandles(), 0);
        if (!failed) {
            break;
        }
    }
    EXPECT_GT(thrown, 0);
}

TEST_F(IS_InstrumentDDGenTest, SimulatedDelayGeneratorsAreRefusedWithAWarning)
{
    GftSimulation::SetDevices({{41, GFT_BOARD_GFT1208, 0, 0, ""}});
    IS_InstrumentFactoryDDGen factory;
    IS_InstrumentList list;
    const IS_InstrumentSimulatedList simulated(PathOf(QStringLiteral("none.MvConfig")));
    TakeLines();
    EXPECT_EQ(factory.DetectSimulated(list, simulated), 0);
    EXPECT_EQ(list.Size(), 0);
    EXPECT_EQ(Messages(TakeLines(),
                       QStringLiteral("Simulated Digital Delay Generator instruments are not supported"))
                  .size(),
              1);
}

TEST_F(IS_InstrumentDDGenTest, IdentityWithItsGftKeysAndTheGeoMapPlaces)
{
    IS_InstrumentServer* server = Detect();
    EXPECT_EQ(Messages(TakeLines(), QStringLiteral("GeoMap: Load failed!")).size(), 1);
    const QString identity = server->Identity(0);
    for (const auto& [key, value] : std::vector<std::pair<QString, QString>>{{"gft_boardType", "1003"},
                                                                             {"gft_hostname", "rack-a"},
                                                                             {"gft_version", "2"},
                                                                             {"gft_revision", "1"},
                                                                             {"crateNumber", "2"},
                                                                             {"posInCrate", "7"},
                                                                             {"class", "7"},
                                                                             {"channels", "9"}}) {
        EXPECT_EQ(Child(identity, key), value) << key.toStdString();
    }
    EXPECT_FALSE(identity.contains(QStringLiteral("EEPROM")));
    server->ClearInstruments();

    // With a map file beside the driver's ini file, the map places it.
    const QString driver = PathOf(QStringLiteral("driver"));
    QFile ini(driver + QStringLiteral("/MvDrv4.ini"));
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write(QStringLiteral("GEOMAPPATH=%1\n").arg(driver).toLocal8Bit());
    ini.close();
    QFile map(driver + QStringLiteral("/MvGeo.map"));
    ASSERT_TRUE(map.open(QIODevice::WriteOnly));
    map.write("[nbrOfCrates=1]\n[crate1=[nbrModules=1]\n  [module1=[bus=2][logicalDevice=7][geoPosition=9]"
              "[serNbr=5150]]]\n");
    map.close();
    server->DetectInstruments();
    EXPECT_TRUE(Messages(TakeLines(), QStringLiteral("GeoMap")).isEmpty());
    EXPECT_EQ(Instrument()->Identity().CrateNumber(), 1);
    EXPECT_EQ(Instrument()->Identity().PositionInCrate(), 9);
}

TEST_F(IS_InstrumentDDGenTest, IdentityPropertyOfTheInstrument)
{
    Detect();
    Z_Property property(Z_String("top"));
    Instrument()->IdentityAsProperty(property);
    Z_String text;
    property.AsString(text);
    const QString written = QString::fromLatin1(text.Data());
    EXPECT_EQ(Child(written, QStringLiteral("class")), QStringLiteral("DDGenClass"));
    EXPECT_EQ(Child(written, QStringLiteral("index")), QStringLiteral("0"));
    EXPECT_EQ(Child(written, QStringLiteral("id")), QString::number(Handle()));
}

TEST_F(IS_InstrumentDDGenTest, ChannelActivityFollowsTheSelectionAndTheInput)
{
    Detect();
    struct Case
    {
        int32_t input;
        int32_t selection;
        const char* use;
    };
    for (const Case& item : {Case{0, 1, "on"}, Case{0, 4, "off"}, Case{0, 0, "off"}, Case{1, 4, "on"},
                             Case{1, 1, "on"}, Case{1, 0, "off"}}) {
        OnDevice([&](GftSimulatedDevice& device) {
            device.triggerInput = item.input;
            device.selections[2] = item.selection;
        });
        double value = 0.0;
        Z_String text;
        EXPECT_EQ(Instrument()->ChannelUseText(3, &value, &text), 0);
        EXPECT_STREQ(text.Data(), item.use) << item.input << " " << item.selection;
    }
    double value = 0.0;
    Z_String text;
    Instrument()->ChannelUseText(0, &value, &text);
    EXPECT_STREQ(text.Data(), "n/a");
    GftSimulation::SetFailure(Serial, "Gft1208TrigRead", 1005);
    EXPECT_FALSE(Instrument()->IsChannelValid(1));
}

TEST_F(IS_InstrumentDDGenTest, ConstructionSetsTheDeviceUpAndSelectsTheLiveMachine)
{
    Detect();
    OnDevice([](GftSimulatedDevice& device) {
        EXPECT_EQ(device.mode, 1);
        EXPECT_EQ(device.triggerInput, 0);
        for (const int32_t selection : device.selections) {
            EXPECT_EQ(selection, 1);
        }
    });
    EXPECT_TRUE(Instrument()->IsStateMachineActive(IS_Definitions::LiveStateMachine));
    EXPECT_EQ(Instrument()->ActivateStateMachine(IS_Definitions::LiveStateMachine),
              QStringLiteral("[info=[status=%1][msg=\"No need to change the State Machine\"]]")
                  .arg(IS_Status::Information));
    EXPECT_EQ(
        Instrument()->InstrumentFinder(1),
        QStringLiteral("[warning=[status=%1][msg=\"Instrument Finder command not supported for DDGen\"]]")
            .arg(IS_Status::FinderRefused));
    EXPECT_EQ(Instrument()->AutoSetup(0, 0), QStringLiteral("Not supported"));
    double value = 0.0;
    Z_String text;
    EXPECT_EQ(Instrument()->ModuleSerialNumber(-1, &value, &text), 0);
    EXPECT_DOUBLE_EQ(value, 9.0);
    EXPECT_STREQ(Instrument()->ChannelInfo(9)->Name().Data(), "TrOut");
    EXPECT_STREQ(Instrument()->ChannelInfo(4)->Unit().Data(), "s");
}

TEST_F(IS_InstrumentDDGenTest, StateRecordReportsTheDeviceUnderGft1208)
{
    IS_InstrumentServer* server = Detect();
    OnDevice([](GftSimulatedDevice& device) {
        device.statusWord = 0x100 | 0x200 | 0x1000 | 0x2000 | 0x4000;
        device.statusBlock[0] = 1;
        device.statusBlock[3] = 2;
        device.statusBlock[12] = 0x10;
        device.statusBlock[18] = 0xF0;
        device.statusBlock[19] = 0xFF;
    });
    EXPECT_EQ(Instrument()->ReadTemperature(), 0);
    const QString state = server->State(0);
    for (const auto& [key, value] : std::vector<std::pair<QString, QString>>{{"ps", "256"},
                                                                             {"opt_rcv", "1"},
                                                                             {"opt_sync", "0"},
                                                                             {"opt_los", "1"},
                                                                             {"brd_armed", "1"},
                                                                             {"defaut_alim", "1"},
                                                                             {"defaut_inhibition", "2"},
                                                                             {"p2v", "16"},
                                                                             {"m6v", "-16"},
                                                                             {"temp", "251"}}) {
        EXPECT_EQ(Child(state, key), value) << key.toStdString();
    }
}

TEST_F(IS_InstrumentDDGenTest, StateReadsReadOnlyWhileAnyCommandRuns)
{
    // The device is unlocked while it generates, so only the command tells
    // clients that its attributes are not to be changed now.
    IS_InstrumentServer* server = Detect();
    EXPECT_EQ(Child(server->State(0), QStringLiteral("ReadOnlyAttrs")), QStringLiteral("0"));
    server->Run(0, IS_Definitions::RunNormal);
    ASSERT_TRUE(Eventually([this] { return Instrument()->CommandName() == QLatin1String("Normal Mode"); }));
    const QString running = server->State(0);
    EXPECT_EQ(Child(running, QStringLiteral("Locked")), QStringLiteral("0"));
    EXPECT_EQ(Child(running, QStringLiteral("ReadOnlyAttrs")), QStringLiteral("1"));
    server->Stop(0);
    ASSERT_TRUE(Eventually([this] { return Instrument()->CommandName() == QLatin1String("Stop"); }));
    EXPECT_EQ(Child(server->State(0), QStringLiteral("ReadOnlyAttrs")), QStringLiteral("0"));
}

TEST_F(IS_InstrumentDDGenTest, TemperatureWhileRunningChangesNothing)
{
    Detect();
    OnDevice([](GftSimulatedDevice& device) {
        device.statusBlock[10] = 100;
        device.Start(GftSimulatedDevice::Clock::now());
    });
    TakeLines();
    EXPECT_EQ(Instrument()->ReadTemperature(), 0);
    EXPECT_EQ(DDGen().StatusBlock()[10], 251 & 0xFF);
    OnDevice([](GftSimulatedDevice& device) { device.Stop(); });
    GftSimulation::SetFailure(Serial, "Gft1208StatRead", GFT_ERROR_STATUS_NOT_AVAILABLE);
    EXPECT_EQ(Instrument()->ReadTemperature(), GFT_ERROR_STATUS_NOT_AVAILABLE);
    EXPECT_EQ(Messages(TakeLines(), QStringLiteral("ReadTemperature: Mode = 1")).size(), 1);
}

TEST_F(IS_InstrumentDDGenTest, ConfigureOfTheReadTreeWithOneDelayChanged)
{
    IS_InstrumentServer* server = Detect();
    QString configuration = server->Configuration(0);
    const QString channel3 = QStringLiteral("[channel=3]");
    const int at = configuration.indexOf(channel3);
    ASSERT_GE(at, 0);
    const int delay = configuration.indexOf(QStringLiteral("[gft_delay=0.]"), at);
    configuration.replace(delay, 14, QStringLiteral("[gft_delay=0.125]"));
    const QString reply = server->Configure(0, configuration);
    EXPECT_TRUE(reply.isEmpty() || reply.contains(QStringLiteral("info"))) << reply.toStdString();
    EXPECT_EQ(server->GetAttribute(0, QStringLiteral("<ch3>gft_delay")), QStringLiteral("0.125"));
    EXPECT_EQ(server->GetAttribute(0, QStringLiteral("<ch2>gft_delay")), QStringLiteral("0"));
}

} // namespace
