#include "DiskSpaceHold.h"
#include "DriverTestFactory.h"
#include "FailingAllocationsScope.h"
#include "HostLookupHold.h"
#include "IS_Collector.h"
#include "IS_CommunicationServer.h"
#include "IS_Definitions.h"
#include "IS_IdentityMv.h"
#include "IS_InstrumentServer.h"
#include "IS_InstrumentSimulatedList.h"
#include "IS_Options.h"
#include "IS_ServerHooks.h"
#include "IS_ServerIdentity.h"
#include "MV_StatusEmitter.h"
#include "MvDrvGeneric.h"
#include "ProgressRecorder.h"
#include "ScriptedFactory.h"
#include "ScriptedIdentity.h"
#include "ScriptedInstrument.h"
#include "ServerFixture.h"
#include "ServerSignalRecorder.h"
#include "Z_Property.h"

#include <QFile>
#include <QMetaObject>
#include <QTimer>

#include <array>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

class IS_InstrumentServerTest : public ServerFixture
{
protected:
    static ScriptedIdentity::Record Record(uint32_t handle, int32_t serial, int32_t instrumentClass,
                                           const char* model = "KX996", int32_t channels = 2)
    {
        ScriptedIdentity::Record record;
        record.handle = handle;
        record.serialNumber = serial;
        record.model = model;
        record.instrumentClass = instrumentClass;
        record.channels = channels;
        return record;
    }

    static void ScriptedClass(int32_t instrumentClass, std::vector<ScriptedIdentity::Record> hardware)
    {
        IS_ServerHooks::SetFactoryMaker(instrumentClass, [instrumentClass, hardware] {
            return std::make_unique<ScriptedFactory>(instrumentClass, hardware);
        });
    }

    static void DriverDigitizers()
    {
        IS_ServerHooks::SetFactoryMaker(IS_Definitions::D1Class, [] {
            return std::make_unique<DriverTestFactory>(IS_Definitions::D1Class);
        });
    }

    static void SetOption(const char* key, const QVariant& value)
    {
        IS_Options::instance()->SetValue(QString::fromLatin1(key), value);
    }

    QString SimulationFile() const { return HomePath() + QStringLiteral("/MvServer/IS_simulation.MvConfig"); }

    void WriteSimulationFile(const QByteArray& text) const
    {
        QDir().mkpath(QFileInfo(SimulationFile()).absolutePath());
        QFile file(SimulationFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    static int32_t DriverSerial(uint32_t handle)
    {
        std::array<ViChar, 256> model = {};
        ViInt32 serial = -1;
        ViInt32 bus = 0;
        ViInt32 slot = 0;
        Morvn_getInstrumentData(handle, model.data(), &serial, &bus, &slot);
        return serial;
    }
};

TEST_F(IS_InstrumentServerTest, WithoutHardwareTheDefaultSimulatedKX823IsAnnouncedAsIdZero)
{
    DriverDigitizers();
    SetOption("StartUp/SimulationIfNoInstr", 1);
    IS_InstrumentServer& server = *IS_InstrumentServer::instance();
    ServerSignalRecorder recorder(server);
    TakeLines();
    server.Start(false);

    EXPECT_TRUE(QFile::exists(SimulationFile()));
    ASSERT_EQ(1, server.NbrInstruments(IS_Definitions::AllClasses));
    const IS_InstrumentBase* instrument = server.InstrumentAt(0);
    ASSERT_NE(nullptr, instrument);
    EXPECT_EQ(0, instrument->InstrumentId());
    EXPECT_STREQ("KX823", instrument->Identity().Model().Data());
    EXPECT_STREQ("KX823", instrument->Identity().Name().Data());
    const int32_t serial = DriverSerial(instrument->Handle());
    EXPECT_EQ(serial, instrument->Identity().SerialNumber());

    const QStringList lines = Messages(TakeLines(), QStringLiteral("\tInstrument Server"));
    EXPECT_EQ((QStringList{"---- Instruments detection -----", "0 physical instrument(s) found",
                           "1 simulated instrument(s) found"}),
              lines);
    const QString sn = QString::number(serial);
    EXPECT_EQ((QStringList{"sig_ServerTask(Starting Instrument Server ...)", "sig_AddInstrument(" + sn + ")",
                           "sig_SetInstrumentCalibState(" + sn + ",Not calibrated !,1)",
                           "sig_SetInstrumentMaster(" + sn + ",0,0)", "sig_ArrangeInstrumentInCrates(1)",
                           "sig_ServerTask(Starting Communication Server ...)",
                           "sig_ServerTask(Starting Autostore thread ...)",
                           "sig_ServerTask(Server ready on bench-host (127.0.0.1))", "sig_started()"}),
              recorder.Take());
    EXPECT_TRUE(server.IsStarted());
}

TEST_F(IS_InstrumentServerTest, ASimulationFileOfAKX823AndAKX996GivesIdsZeroAndOne)
{
    DriverDigitizers();
    WriteSimulationFile("[IS_Simulation=[n=2][instr1=\"KX823\"][instr2=[model=\"KX996\"][nbModules=1]]]");
    SetOption("StartUp/SimulationMode", 1);
    IS_InstrumentServer& server = *IS_InstrumentServer::instance();
    server.Start(false);
    ASSERT_EQ(2, server.NbrInstruments(IS_Definitions::AllClasses));
    const char* const models[] = {"KX823", "KX996"};
    for (int32_t id = 0; id < 2; ++id) {
        const IS_InstrumentBase& instrument = *server.InstrumentAt(id);
        EXPECT_EQ(id, instrument.InstrumentId());
        EXPECT_STREQ(models[id], instrument.Identity().Model().Data());
        EXPECT_EQ(DriverSerial(instrument.Handle()), instrument.Identity().SerialNumber());
        EXPECT_LT(0, instrument.Identity().NbrChannels());
        // The identity read again through the driver is the same.
        const IS_IdentityMv again(instrument.Handle(), IS_Definitions::D1Class);
        EXPECT_EQ(again.Eeprom(), instrument.Identity().Eeprom());
    }
    EXPECT_EQ(2, server.NbrInstruments(IS_Definitions::D1Class));
    EXPECT_EQ(0, server.NbrInstruments(IS_Definitions::G2Class));
}

TEST_F(IS_InstrumentServerTest, PhysicalInstrumentsComeFirstAndSimulatedOnesFollow)
{
    ScriptedClass(IS_Definitions::D1Class, {Record(11, 101, 1), Record(12, 102, 1)});
    SetOption("StartUp/SimulationMode", 1);
    IS_InstrumentServer& server = *IS_InstrumentServer::instance();
    server.Start(false);
    ASSERT_EQ(3, server.NbrInstruments(IS_Definitions::AllClasses));
    EXPECT_EQ(101, server.InstrumentAt(0)->Identity().SerialNumber());
    EXPECT_EQ(102, server.InstrumentAt(1)->Identity().SerialNumber());
    EXPECT_EQ(2, server.InstrumentAt(2)->InstrumentId());
    EXPECT_STREQ("KX996", server.InstrumentAt(0)->Identity().Name().Data());
    EXPECT_STREQ("KX996_1", server.InstrumentAt(1)->Identity().Name().Data());
    EXPECT_EQ((QStringList{"2 physical instrument(s) found", "1 simulated instrument(s) found"}),
              Messages(TakeLines(), QStringLiteral("instrument(s) found")));
    // Without the simulation mode, hardware leaves the simulation out.
    SetOption("StartUp/SimulationMode", 0);
    SetOption("StartUp/SimulationIfNoInstr", 1);
    server.DetectInstruments();
    EXPECT_EQ(2, server.NbrInstruments(IS_Definitions::AllClasses));
}

// A host that hears of an instrument asks the server about it at once, in
// the server's thread, or from a thread of its own: neither waits for the
// rest of the announcements.
TEST_F(IS_InstrumentServerTest, ReceiversOfTheAnnouncementsMayAskTheServerAtOnce)
{
    ScriptedClass(IS_Definitions::D1Class, {Record(11, 101, 1), Record(12, 102, 1)});
    IS_InstrumentServer& server = *IS_InstrumentServer::instance();
    std::vector<std::future<int32_t>> blocked;
    QStringList heard;
    const QMetaObject::Connection connection = QObject::connect(
        &server, &IS_InstrumentServer::sig_AddInstrument, [&](const IS_IdentityBase& identity) {
            auto counted = std::async(std::launch::async,
                                      [&] { return server.NbrInstruments(IS_Definitions::AllClasses); });
            if (counted.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
                // Asked here as well, the server's thread would wait for
                // itself.
                blocked.push_back(std::move(counted));
                return;
            }
            heard.append(QStringLiteral("%1 of %2: %3")
                             .arg(identity.SerialNumber())
                             .arg(server.NbrInstruments(IS_Definitions::AllClasses))
                             .arg(QString::fromLatin1(server.InstrumentAt(0)->Identity().Model().Data())));
        });
    server.DetectInstruments();
    QObject::disconnect(connection);
    EXPECT_TRUE(blocked.empty());
    for (auto& counted : blocked) {
        counted.wait();
    }
    EXPECT_EQ((QStringList{"101 of 2: KX996", "102 of 2: KX996"}), heard);
}

TEST_F(IS_InstrumentServerTest, FactoriesDetectInTheirOrderAndTheDelayGeneratorOnlyWhenLoaded)
{
    for (const int32_t instrumentClass : {7, 5, 4, 3, 1}) {
        ScriptedClass(instrumentClass, {Record(static_cast<uint32_t>(instrumentClass), 200 + instrumentClass,
                                               instrumentClass)});
    }
    bool loaded = false;
    int created = 0;
    int destroyed = 0;
    IS_ServerHooks::SetDelayGeneratorLoader(
        {[&] { ++created; }, [&] { return loaded; }, [&] { ++destroyed; }});
    IS_InstrumentServer& server = *IS_InstrumentServer::instance();
    EXPECT_EQ(1, created);
    const auto classes = [&server] {
        std::vector<int32_t> found;
        for (int32_t id = 0; id < server.NbrInstruments(IS_Definitions::AllClasses); ++id) {
            found.push_back(server.InstrumentAt(id)->Identity().Class());
        }
        return found;
    };
    server.DetectInstruments();
    EXPECT_EQ((std::vector<int32_t>{1, 3, 5}), classes());
    loaded = true;
    server.DetectInstruments();
    EXPECT_EQ((std::vector<int32_t>{1, 3, 5, 7}), classes());
    EXPECT_EQ(1, server.NbrInstruments(IS_Definitions::DDGenClass));
    delete &server;
    EXPECT_EQ(1, destroyed);
    // The hooks count into this test's locals: the fixture's tear-down makes
    // and deletes a server of its own after they are gone.
    IS_ServerHooks::SetDelayGeneratorLoader({});
}

// A server whose making runs out of memory once it loaded the delay
// generator's library, whichever allocation fails, leaves the library
// unloaded: no destructor runs for it, and the library stayed loaded with
// the devices it listed then. (Qt ends the process on a failure in the
// steps before.)
TEST_F(IS_InstrumentServerTest, AServerMadeInPartOutOfMemoryUnloadsTheDelayGeneratorsLibrary)
{
    int created = 0;
    int destroyed = 0;
    long number = 0;
    std::optional<failing_allocations::FailingAllocations> failing;
    IS_ServerHooks::SetDelayGeneratorLoader({[&] {
                                                 ++created;
                                                 failing.emplace(number);
                                             },
                                             [] { return true; }, [&] { ++destroyed; }});
    for (number = 1;; ++number) {
        IS_InstrumentServer* made = nullptr;
        try {
            made = IS_InstrumentServer::instance();
        } catch (const std::bad_alloc&) {
        }
        failing.reset();
        if (made != nullptr) {
            EXPECT_EQ(created, destroyed + 1);
            delete made;
            break;
        }
        EXPECT_EQ(created, destroyed) << "allocation " << number;
    }
    IS_ServerHooks::SetDelayGeneratorLoader({});
}

// A server deleted with instruments still listed ends them first: their
// machines' workers call the delay generator's library (unloaded with the
// loader) and this server (a shot being saved asks it for its file name and
// disk space) until they stop.
TEST_F(IS_InstrumentServerTest, ADeletedServerEndsItsInstrumentsBeforeTheDelayGeneratorsLibrary)
{
    int deletions = 0;
    int deletedAtUnload = -1;
    IS_ServerHooks::SetDelayGeneratorLoader(
        {[] {}, [] { return true; }, [&] { deletedAtUnload = deletions; }});
    IS_InstrumentServer& server = *IS_InstrumentServer::instance();
    for (const int32_t serial : {41, 42}) {
        server.AppendInstrument(std::make_unique<ScriptedInstrument>(
            std::make_unique<ScriptedIdentity>(Record(static_cast<uint32_t>(serial), serial, 7)),
            &deletions));
    }
    delete &server;
    EXPECT_EQ(2, deletions);
    EXPECT_EQ(2, deletedAtUnload);
    IS_ServerHooks::SetDelayGeneratorLoader({});
}

TEST_F(IS_InstrumentServerTest, MultiModuleDriverInstrumentsAnnounceTheirSlaves)
{
    for (const int32_t instrumentClass : {1, 5}) {
        ScriptedIdentity::Record record =
            Record(static_cast<uint32_t>(instrumentClass), 10 * instrumentClass, instrumentClass);
        record.modules = 3;
        ScriptedClass(instrumentClass, {record});
    }
    IS_InstrumentServer& server = *IS_InstrumentServer::instance();
    ServerSignalRecorder recorder(server);
    server.DetectInstruments();
    EXPECT_EQ((QStringList{"sig_AddInstrument(10)", "sig_SetInstrumentCalibState(10,Not calibrated !,1)",
                           "sig_SetInstrumentMaster(10,0,0)", "sig_AddSlaveInstrument(101,10)",
                           "sig_AddSlaveInstrument(102,10)", "sig_AddInstrument(50)",
                           "sig_SetInstrumentCalibState(50,Not calibrated !,1)",
                           "sig_SetInstrumentMaster(50,0,0)", "sig_ArrangeInstrumentInCrates(1)"}),
              recorder.Take());
}

// A receiver of an announcement may detect the instruments again (as a
// restart does), which deletes the instrument announced and those still to
// be: the first detection's announcements end at that signal, and the
// second detection's come whole, once.
TEST_F(IS_InstrumentServerTest, ADetectionFromAReceiverOfAnAnnouncementEndsTheAnnouncementsItReplaced)
{
    ScriptedIdentity::Record multi = Record(11, 101, 1);
    multi.modules = 2;
    ScriptedClass(IS_Definitions::D1Class, {multi, Record(12, 102, 1)});
    IS_InstrumentServer& server = *IS_InstrumentServer::instance();
    QStringList whole;
    {
        ServerSignalRecorder recorder(server);
        server.DetectInstruments();
        whole = recorder.Take();
    }
    ASSERT_EQ((QStringList{"sig_AddInstrument(101)", "sig_SetInstrumentCalibState(101,Not calibrated !,1)",
                           "sig_SetInstrumentMaster(101,0,0)", "sig_AddSlaveInstrument(1011,101)",
                           "sig_AddInstrument(102)", "sig_SetInstrumentCalibState(102,Not calibrated !,1)",
                           "sig_SetInstrumentMaster(102,0,0)", "sig_ArrangeInstrumentInCrates(1)"}),
              whole);
    // The line of each receiver's signal, for the first instrument.
    for (qsizetype line = 0; line < 4; ++line) {
        SCOPED_TRACE(whole.at(line).toStdString());
        ServerSignalRecorder recorder(server);
        bool detected = false;
        const auto detectOnce = [&, line](qsizetype heard) {
            if (heard == line && !detected) {
                detected = true;
                server.DetectInstruments();
            }
        };
        const QList<QMetaObject::Connection> receivers{
            QObject::connect(&server, &IS_InstrumentServer::sig_AddInstrument,
                             [&](const IS_IdentityBase& identity) {
                                 if (identity.SerialNumber() == 101) {
                                     detectOnce(0);
                                 }
                             }),
            QObject::connect(&server, &IS_InstrumentServer::sig_SetInstrumentCalibState,
                             [&](const IS_IdentityBase& identity, const QString&, bool) {
                                 if (identity.SerialNumber() == 101) {
                                     detectOnce(1);
                                 }
                             }),
            QObject::connect(&server, &IS_InstrumentServer::sig_SetInstrumentMaster,
                             [&](const IS_IdentityBase& identity, int32_t, bool) {
                                 if (identity.SerialNumber() == 101) {
                                     detectOnce(2);
                                 }
                             }),
            QObject::connect(&server, &IS_InstrumentServer::sig_AddSlaveInstrument,
                             [&](const IS_IdentityBase&, const IS_IdentityBase&) { detectOnce(3); }),
        };
        server.DetectInstruments();
        for (const QMetaObject::Connection& receiver : receivers) {
            QObject::disconnect(receiver);
        }
        EXPECT_TRUE(detected);
        EXPECT_EQ(whole.mid(0, line + 1) + whole, recorder.Take());
        ASSERT_EQ(2, server.NbrInstruments(IS_Definitions::AllClasses));
        EXPECT_EQ(102, server.InstrumentAt(1)->Identity().SerialNumber());
    }
}

TEST_F(IS_InstrumentServerTest, AnAddedSimulatedInstrumentIsAppendedAndAnnounced)
{
    DriverDigitizers();
    ScriptedClass(IS_Definitions::G4Class, {});
    IS_InstrumentServer& server = *IS_InstrumentServer::instance();
    server.AppendInstrument(
        std::make_unique<ScriptedInstrument>(std::make_unique<ScriptedIdentity>(Record(1, 5, 5))));
    ServerSignalRecorder recorder(server);
    server.slot_AddSimulatedInstrument(IS_InstrumentDefinition(QStringLiteral("KX823"), {}, 1));
    ASSERT_EQ(2, server.NbrInstruments(IS_Definitions::AllClasses));
    const IS_InstrumentBase& added = *server.InstrumentAt(1);
    EXPECT_STREQ("KX823", added.Identity().Model().Data());
    const QString sn = QString::number(added.Identity().SerialNumber());
    EXPECT_EQ((QStringList{"sig_AddInstrument(" + sn + ")",
                           "sig_SetInstrumentCalibState(" + sn + ",Not calibrated !,1)",
                           "sig_SetInstrumentMaster(" + sn + ",0,0)"}),
              recorder.Take());
    // A generator goes to the generator factory, which the detection never asks.
    server.slot_AddSimulatedInstrument(IS_InstrumentDefinition(QStringLiteral("ZNT8966"), {}, 1));
    EXPECT_EQ(3, server.NbrInstruments(IS_Definitions::AllClasses));
    EXPECT_EQ(IS_Definitions::G4Class, server.InstrumentAt(2)->Identity().Class());
    // A definition the driver cannot open adds nothing.
    server.slot_AddSimulatedInstrument(IS_InstrumentDefinition(QStringLiteral("NOSUCHMODEL"), {}, 1));
    EXPECT_EQ(3, server.NbrInstruments(IS_Definitions::AllClasses));
    EXPECT_EQ(3, recorder.Take().size());
}

TEST_F(IS_InstrumentServerTest, GeneratedFileNamesTakeTheirPartsInOneOrderAndOnlySafeCharacters)
{
    IS_InstrumentServer& server = *IS_InstrumentServer::instance();
    ScriptedIdentity::Record record = Record(1, 4321, 1, "KX996");
    record.positionInCrate = 7;
    ScriptedIdentity identity(record);
    identity.SetName(2);
    const std::pair<const char*, const char*> cases[] = {
        {"instrName_sn_chx", "KX996_2_4321"},
        {"sn_srv", "bench-host_4321"},
        {"chx_slot_instrName", "7_KX996_2"},
        {"srv_slot_instrName_sn", "bench-host_7_KX996_2_4321"},
        {"SN_SRV", ""},
        {"", ""},
    };
    for (const auto& [format, expected] : cases) {
        SetOption("GeneratedFiles/FilenameFormat", QString::fromLatin1(format));
        EXPECT_EQ(expected, server.GeneratedFileName(identity)) << format;
    }
    SetOption("GeneratedFiles/FilenameFormat", QStringLiteral("instrName"));
    const std::pair<const char*, const char*> names[] = {{"../../etc/x y", ".._.._etc_x_y"},
                                                         {"..", "__"},
                                                         {".", "_"},
                                                         {"a\\\\b:c*d", "a__b_c_d"},
                                                         {"ok-1.2_3", "ok-1.2_3"}};
    for (const auto& [name, expected] : names) {
        identity.SetNameText(name);
        EXPECT_EQ(expected, server.GeneratedFileName(identity)) << name;
    }
}

// The server holds a name in UTF-8, as a client set it: its letters and
// digits of any script stay in the file name, each one letter.
TEST_F(IS_InstrumentServerTest, GeneratedFileNamesKeepTheLettersOfANameInAnyScript)
{
    IS_InstrumentServer& server = *IS_InstrumentServer::instance();
    ScriptedIdentity identity(Record(1, 4321, 1, "KX996"));
    SetOption("GeneratedFiles/FilenameFormat", QStringLiteral("instrName_sn"));
    const std::pair<const char*, const char*> names[] = {
        {"D\xC3\xA9tecteur", "D\xC3\xA9tecteur_4321"},
        {"\xE6\x8E\xA2\xE6\xB5\x8B\xE5\x99\xA8 2", "\xE6\x8E\xA2\xE6\xB5\x8B\xE5\x99\xA8_2_4321"},
        {"\xC2\xB5scope \xD9\xA3", "\xC2\xB5scope_\xD9\xA3_4321"},
        {"Ofen 20\xC2\xB0"
         "C/..",
         "Ofen_20_C_.._4321"},
    };
    for (const auto& [name, expected] : names) {
        identity.SetNameText(name);
        EXPECT_EQ(QString::fromUtf8(expected), server.GeneratedFileName(identity)) << name;
    }
}

TEST_F(IS_InstrumentServerTest, AnUnsafeHostNameIsMadeSafeToo)
{
    const HostLookupHold hosts("lab/host one", {});
    IS_InstrumentServer& server = *IS_InstrumentServer::instance();
    SetOption("GeneratedFiles/FilenameFormat", QStringLiteral("srv_sn"));
    EXPECT_EQ("lab_host_one_5", server.GeneratedFileName(ScriptedIdentity(Record(1, 5, 1))));
    EXPECT_EQ("", server.HostAddress());
}

// The host name is read as the system spells it, as the clients read their
// own machine's name to know a server is theirs; its address is still that
// of the name the system knows.
TEST_F(IS_InstrumentServerTest, TheHostNameKeepsItsLettersBeyondAscii)
{
    const std::pair<const char*, const char*> hostNames[] = {
        {"bench-7", "bench-7_5"},
        {"labor-m\xC3\xBCller", "labor-m\xC3\xBCller_5"},
        {"\xE5\xAE\x9F\xE9\xA8\x93\xE5\xAE\xA4", "\xE5\xAE\x9F\xE9\xA8\x93\xE5\xAE\xA4_5"},
    };
    for (const auto& [hostName, fileName] : hostNames) {
        SCOPED_TRACE(hostName);
        if (IS_InstrumentServer::exists()) {
            delete IS_InstrumentServer::instance();
        }
        const HostLookupHold hosts(hostName, {{hostName, {"10.1.2.3"}}});
        IS_InstrumentServer& server = *IS_InstrumentServer::instance();
        SetOption("GeneratedFiles/FilenameFormat", QStringLiteral("srv_sn"));
        EXPECT_EQ(QString::fromUtf8(hostName), server.HostName());
        EXPECT_EQ(QStringLiteral("10.1.2.3"), server.HostAddress());
        EXPECT_EQ(QString::fromUtf8(fileName), server.GeneratedFileName(ScriptedIdentity(Record(1, 5, 1))));

        const IS_ServerIdentity identity(QStringLiteral("4.17"), QStringLiteral("1.2"));
        Z_Property tree("identity");
        identity.AddTo(tree);
        const Z_String* written = tree.FindString("Hostname");
        ASSERT_NE(nullptr, written);
        EXPECT_STREQ(hostName, written->Data());
    }
}

TEST_F(IS_InstrumentServerTest, ReservationsAddUpPerFolderTextUntilARunClearsThem)
{
    IS_InstrumentServer& server = *IS_InstrumentServer::instance();
    {
        const DiskSpaceHold disk(uint64_t{20000});
        EXPECT_EQ(19000, server.CheckDiskSpace(QStringLiteral("/data"), 1000));
        EXPECT_EQ(18000, server.CheckDiskSpace(QStringLiteral("/data"), 1000));
        EXPECT_EQ(19500, server.CheckDiskSpace(QStringLiteral("/data/"), 500));
        server.ClearReservedBytes();
        EXPECT_EQ(19000, server.CheckDiskSpace(QStringLiteral("/data"), 1000));
    }
    {
        // An unreadable free space counts as none, so the callers refuse.
        const DiskSpaceHold disk(std::nullopt);
        EXPECT_EQ(-2000, server.CheckDiskSpace(QStringLiteral("/data"), 1000));
    }
    EXPECT_LT(0, server.CheckDiskSpace(PathOf(QStringLiteral("")), 0));
}

TEST_F(IS_InstrumentServerTest, InstrumentsAreFoundByIdByClassAndByDataSource)
{
    IS_InstrumentServer& server = *IS_InstrumentServer::instance();
    server.AppendInstrument(
        std::make_unique<ScriptedInstrument>(std::make_unique<ScriptedIdentity>(Record(1, 11, 1))));
    server.AppendInstrument(std::make_unique<ScriptedInstrument>(
        std::make_unique<ScriptedIdentity>(Record(2, 22, 3, "JR596", 4))));
    EXPECT_EQ(nullptr, server.InstrumentAt(-1));
    EXPECT_EQ(nullptr, server.InstrumentAt(2));
    EXPECT_EQ(1, server.InstrumentAt(1)->InstrumentId());
    EXPECT_EQ(2, server.NbrInstruments(IS_Definitions::AllClasses));
    EXPECT_EQ(1, server.NbrInstruments(IS_Definitions::T3Class));
    EXPECT_EQ(0, server.NbrInstruments(IS_Definitions::G2Class));
    int32_t channel = 0;
    EXPECT_EQ(server.InstrumentAt(1), server.FindDataSource(QStringLiteral("CHS::22::ch4"), channel));
    EXPECT_EQ(4, channel);
    EXPECT_EQ(server.InstrumentAt(0), server.FindDataSource(QStringLiteral("CHS::11::ch1"), channel));
    EXPECT_EQ(1, channel);
    for (const char* name : {"CHS::22::ch5", "CHS::22::ch0", "CHS::1::ch1", "CHS::11::ch1 "}) {
        channel = -7;
        EXPECT_EQ(nullptr, server.FindDataSource(QString::fromLatin1(name), channel)) << name;
        EXPECT_EQ(-7, channel);
    }
    EXPECT_EQ(server.InstrumentAt(1), IS_FindById(server.Instruments(), 2));
    EXPECT_EQ(nullptr, IS_FindById(server.Instruments(), 3));
}

TEST_F(IS_InstrumentServerTest, ClientsAreRegisteredAndTheirMasteryIsForwarded)
{
    IS_InstrumentServer& server = *IS_InstrumentServer::instance();
    server.AppendInstrument(
        std::make_unique<ScriptedInstrument>(std::make_unique<ScriptedIdentity>(Record(1, 11, 1))));
    ServerSignalRecorder recorder(server);
    EXPECT_EQ(1, server.NewClient(QStringLiteral("10.0.0.9")));
    EXPECT_EQ(0, server.ClientCount());
    EXPECT_FALSE(server.HasMaster(0));
    EXPECT_EQ("", server.MasterClientName(0));
    EXPECT_TRUE(server.RightsManager().RequestControl(1, 0));
    EXPECT_TRUE(server.HasMaster(0));
    EXPECT_EQ("Unknown", server.MasterClientName(0));
    server.ClientDisconnected(1);
    EXPECT_FALSE(server.HasMaster(0));
    EXPECT_EQ((QStringList{"sig_NewClientConnected(1,10.0.0.9)", "sig_SetInstrumentMaster(11,1,1)",
                           "sig_ClientDisconnected(1)", "sig_SetInstrumentMaster(11,1,0)"}),
              recorder.Take());
}

// The rights name their instruments by place in the list: the instruments
// a detection finds again are announced without master, and no client is
// master of the one now at the place of an instrument it mastered, whether
// another instrument or the same one found again.
TEST_F(IS_InstrumentServerTest, ADetectionLeavesNoClientMasterOfTheInstrumentsItFound)
{
    struct Case
    {
        const char* name;
        std::vector<ScriptedIdentity::Record> after;
    };
    const std::vector<ScriptedIdentity::Record> before = {Record(1, 11, IS_Definitions::D1Class),
                                                          Record(2, 12, IS_Definitions::D1Class)};
    const std::vector<Case> cases = {
        {"other instruments at the places",
         {Record(3, 77, IS_Definitions::D1Class), Record(4, 78, IS_Definitions::D1Class)}},
        {"the same instruments", before},
        {"the instruments in the other order", {before[1], before[0]}},
        {"one instrument less", {before[1]}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ScriptedClass(IS_Definitions::D1Class, before);
        IS_InstrumentServer& server = *IS_InstrumentServer::instance();
        server.DetectInstruments();
        const int32_t first = server.NewClient(QStringLiteral("10.0.0.9"));
        const int32_t second = server.NewClient(QStringLiteral("10.0.0.10"));
        ASSERT_TRUE(server.RightsManager().RequestControl(first, 0));
        ASSERT_TRUE(server.RightsManager().SetAccessMode(second, 1, IS_Definitions::AccessProtected, false));

        ScriptedClass(IS_Definitions::D1Class, test.after);
        QStringList heard;
        const QMetaObject::Connection connection = QObject::connect(
            &server, &IS_InstrumentServer::sig_AddInstrument, [&](const IS_IdentityBase& identity) {
                // A receiver asks at once who masters what it heard of.
                int32_t id = 0;
                while (server.InstrumentAt(id) != nullptr &&
                       &server.InstrumentAt(id)->Identity() != &identity) {
                    ++id;
                }
                heard.append(QStringLiteral("%1 %2").arg(identity.SerialNumber()).arg(server.HasMaster(id)));
            });
        ServerSignalRecorder recorder(server);
        server.DetectInstruments();
        QObject::disconnect(connection);

        const int32_t count = server.NbrInstruments(IS_Definitions::AllClasses);
        ASSERT_EQ(static_cast<int32_t>(test.after.size()), count);
        for (int32_t id = 0; id < count; ++id) {
            SCOPED_TRACE(id);
            EXPECT_FALSE(server.HasMaster(id));
            EXPECT_EQ("", server.MasterClientName(id));
            EXPECT_EQ("READ_ONLY", server.GetAccessMode(first, id));
            EXPECT_EQ("READ_ONLY", server.GetAccessMode(second, id));
        }
        for (const QString& line : heard) {
            EXPECT_TRUE(line.endsWith(QStringLiteral(" 0"))) << line.toStdString();
        }
        for (const QString& line : recorder.Take()) {
            EXPECT_FALSE(line.startsWith(QStringLiteral("sig_SetInstrumentMaster")) &&
                         !line.endsWith(QStringLiteral(",0,0)")))
                << line.toStdString();
        }
        // Each client may take the instrument the other one mastered at its
        // place, as on a fresh server.
        if (count > 1) {
            EXPECT_TRUE(server.RightsManager().RequestControl(first, 1));
        }
        EXPECT_TRUE(server.RightsManager().RequestControl(second, 0));
        EXPECT_EQ("READ_WRITE", server.GetAccessMode(second, 0));

        server.ClientDisconnected(first);
        server.ClientDisconnected(second);
        server.ClearInstruments();
    }
}

// A host told of a new master may detect the instruments again inside the
// command that made it, and serve another client's command meanwhile (the
// event loop of a box): that client then takes the instrument now at the
// place, which has no master after the detection. The first command goes on
// with that instrument afterwards, but the instrument keeps one master, the
// one every client was told of.
TEST_F(IS_InstrumentServerTest, AClientThatTookTheInstrumentDuringADetectionInsideAMasterNoticeKeepsIt)
{
    struct Case
    {
        const char* name;
        std::function<bool(IS_RightsManager&, int32_t client)> take;
    };
    const std::vector<Case> cases = {
        {"control requested",
         [](IS_RightsManager& rights, int32_t client) { return rights.RequestControl(client, 0); }},
        {"read and write set",
         [](IS_RightsManager& rights, int32_t client) {
             return rights.SetAccessMode(client, 0, IS_Definitions::AccessReadWrite, false);
         }},
        {"protected set",
         [](IS_RightsManager& rights, int32_t client) {
             return rights.SetAccessMode(client, 0, IS_Definitions::AccessProtected, false);
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ScriptedClass(IS_Definitions::D1Class, {Record(1, 11, IS_Definitions::D1Class)});
        IS_InstrumentServer& server = *IS_InstrumentServer::instance();
        server.DetectInstruments();
        const int32_t first = server.NewClient(QStringLiteral("10.0.0.9"));
        const int32_t second = server.NewClient(QStringLiteral("10.0.0.10"));
        bool detected = false;
        bool secondTook = false;
        QList<std::pair<int32_t, bool>> told;
        const QMetaObject::Connection host =
            QObject::connect(&server, &IS_InstrumentServer::sig_SetInstrumentMaster,
                             [&](const IS_IdentityBase&, int32_t client, bool master) {
                                 told.append({client, master});
                                 if (master && client == first && !detected) {
                                     detected = true;
                                     server.DetectInstruments();
                                     secondTook = server.RightsManager().RequestControl(second, 0);
                                 }
                             });
        EXPECT_FALSE(test.take(server.RightsManager(), first)) << "the first client holds no right";
        QObject::disconnect(host);
        ASSERT_TRUE(detected);
        ASSERT_TRUE(secondTook);
        EXPECT_EQ(second, server.RightsManager().MasterOf(0));
        EXPECT_EQ("READ_ONLY", server.GetAccessMode(first, 0));
        EXPECT_EQ("READ_WRITE", server.GetAccessMode(second, 0));
        EXPECT_FALSE(server.RightsManager().MayControl(first, 0));
        ASSERT_FALSE(told.isEmpty());
        EXPECT_EQ((std::pair<int32_t, bool>{second, true}), told.last());

        server.ClientDisconnected(first);
        server.ClientDisconnected(second);
        server.ClearInstruments();
    }
}

TEST_F(IS_InstrumentServerTest, TheActiveMachineAnswersForItsInstrument)
{
    IS_InstrumentServer& server = *IS_InstrumentServer::instance();
    int deletions = 0;
    auto owned = std::make_unique<ScriptedInstrument>(std::make_unique<ScriptedIdentity>(Record(1, 11, 1)),
                                                      &deletions);
    ScriptedInstrument& instrument = *owned;
    server.AppendInstrument(std::move(owned));
    server.AppendInstrument(std::make_unique<ScriptedInstrument>(
        std::make_unique<ScriptedIdentity>(Record(2, 12, 1)), &deletions));
    instrument.Machine().SetBusy(true);
    instrument.Machine().SetCommandName(QStringLiteral("Calibration"));
    EXPECT_TRUE(server.IsInstrumentBusy(0));
    EXPECT_FALSE(server.IsInstrumentBusy(1));
    EXPECT_FALSE(server.IsInstrumentBusy(2));
    EXPECT_EQ("Calibration", server.CommandNameOf(0));
    EXPECT_EQ("Stop", server.CommandNameOf(1));
    EXPECT_EQ("", server.CommandNameOf(-1));
    EXPECT_EQ(0, instrument.Machine().StopCount());
    server.ClearInstruments();
    EXPECT_EQ(2, deletions);
    EXPECT_EQ(0, server.NbrInstruments(IS_Definitions::AllClasses));
}

TEST_F(IS_InstrumentServerTest, VersionsComeFromTheFirstDriverInstrument)
{
    IS_InstrumentServer& server = *IS_InstrumentServer::instance();
    EXPECT_EQ("?.?", server.IODriverVersion());
    EXPECT_EQ("x.x.x.x", server.DriverVersion());
    server.AppendInstrument(
        std::make_unique<ScriptedInstrument>(std::make_unique<ScriptedIdentity>(Record(1, 5, 5))));
    EXPECT_EQ("?.?", server.IODriverVersion());

    DriverDigitizers();
    server.slot_AddSimulatedInstrument(IS_InstrumentDefinition(QStringLiteral("KX823"), {}, 1));
    const uint32_t handle = server.InstrumentAt(1)->Handle();
    ViInt32 word = 0;
    ASSERT_EQ(0, Morvn_getVersion(handle, 1, &word));
    const auto bits = static_cast<uint32_t>(word);
    EXPECT_EQ(QStringLiteral("%1.%2")
                  .arg(static_cast<int16_t>(bits >> 16))
                  .arg(static_cast<int16_t>(bits & 0xFFFF)),
              server.IODriverVersion());
    std::array<ViChar, 256> text = {};
    ASSERT_EQ(0, Morvn_getInstrumentInfo(handle, "VERSIONUSERDRIVER", text.data()));
    EXPECT_EQ(QString::fromLatin1(text.data()).replace(QStringLiteral(", "), QStringLiteral(".")),
              server.DriverVersion());
    EXPECT_FALSE(server.DriverVersion().contains(QLatin1Char(' ')));
}

TEST_F(IS_InstrumentServerTest, TheStartTakesTheAutoStoreThreadAndStopsAtAFailure)
{
    int taken = 0;
    IS_ServerHooks::SetAutoStoreThread([&]() -> decltype(IS_ServerHooks::TakeAutoStoreThread()) {
        if (++taken == 1) {
            throw std::runtime_error("Instrument State Machine start failed");
        }
        return nullptr;
    });
    IS_InstrumentServer& server = *IS_InstrumentServer::instance();
    ServerSignalRecorder recorder(server);
    EXPECT_THROW(server.Start(false), std::runtime_error);
    EXPECT_FALSE(server.IsStarted());
    EXPECT_FALSE(recorder.Take().contains(QStringLiteral("sig_started()")));
    server.Start(true);
    EXPECT_TRUE(server.IsStarted());
    EXPECT_EQ(2, taken);
    const QStringList seen = recorder.Take();
    EXPECT_EQ("sig_ServerTask(Restarting Instrument Server ...)", seen.front());
    EXPECT_EQ("sig_started()", seen.back());
}

// The calibration queue names its instruments by their place in the list:
// a restart that detects new ones in the same places must not calibrate
// them, nor run them in the mode their forerunners were in. A calibration
// asked of a new one starts as on a fresh server.
TEST_F(IS_InstrumentServerTest, ARestartDropsTheCalibrationsQueuedForTheInstrumentsItReplaced)
{
    ScriptedClass(IS_Definitions::D1Class,
                  {Record(1, 11, IS_Definitions::D1Class), Record(2, 12, IS_Definitions::D1Class)});
    IS_InstrumentServer& server = *IS_InstrumentServer::instance();
    server.Start(false);
    ASSERT_EQ(2, server.NbrInstruments(IS_Definitions::AllClasses));
    for (int32_t id = 0; id < 2; ++id) {
        auto& instrument = dynamic_cast<ScriptedInstrument&>(*server.InstrumentAt(id));
        instrument.Scripted().supportsCalibration = true;
        instrument.Scripted().calibrationTime = 5000;
        instrument.Machine().SetCommandName(QStringLiteral("Normal Mode"));
        ASSERT_EQ(QString(), server.Calibrate(id, true));
    }
    const auto shot = [&] {
        QMetaObject::invokeMethod(&server, "slot_CalibrationProcessingTimer", Qt::DirectConnection);
    };
    shot();
    ASSERT_TRUE(server.IsInstrumentBusy(0));
    server.Start(true);
    ASSERT_EQ(2, server.NbrInstruments(IS_Definitions::AllClasses));
    EXPECT_EQ(0, server.PendingCalibrations());
    for (int shots = 0; shots < 3; ++shots) {
        shot();
    }
    for (int32_t id = 0; id < 2; ++id) {
        EXPECT_EQ(QStringList(), dynamic_cast<ScriptedInstrument&>(*server.InstrumentAt(id)).Recorded().calls)
            << id;
    }
    auto& next = dynamic_cast<ScriptedInstrument&>(*server.InstrumentAt(0));
    next.Scripted().supportsCalibration = true;
    ASSERT_EQ(QString(), server.Calibrate(0, true));
    shot();
    EXPECT_EQ(QStringList{QStringLiteral("Calibrate 1")}, next.Recorded().calls);
}

// A restart that drops a calibration whose count-down was shown ends the
// count-down as the calibration's own end would: the progress shown would
// otherwise stay at the step it had reached. It tells the lines of its steps
// alone, in their order, the ready line last and once.
TEST_F(IS_InstrumentServerTest, ARestartDuringACalibrationEndsItsProgress)
{
    ScriptedClass(IS_Definitions::D1Class, {Record(1, 11, IS_Definitions::D1Class)});
    IS_InstrumentServer& server = *IS_InstrumentServer::instance();
    server.Start(false);
    ASSERT_EQ(1, server.NbrInstruments(IS_Definitions::AllClasses));
    auto& instrument = dynamic_cast<ScriptedInstrument&>(*server.InstrumentAt(0));
    instrument.Scripted().supportsCalibration = true;
    instrument.Scripted().calibrationTime = 5000;
    ASSERT_EQ(QString(), server.Calibrate(0, true));
    ProgressRecorder progress;
    for (int shots = 0; shots < 2; ++shots) {
        QMetaObject::invokeMethod(&server, "slot_CalibrationProcessingTimer", Qt::DirectConnection);
    }
    ASSERT_EQ(QStringList{QStringLiteral("1000")}, progress.Seen());
    ASSERT_TRUE(server.IsInstrumentBusy(0));
    ServerSignalRecorder recorder(server);
    server.Start(true);
    EXPECT_EQ(QStringList({QStringLiteral("1000"), QStringLiteral("reset")}), progress.Seen());
    QStringList tasks = recorder.Take();
    tasks.removeIf([](const QString& signal) { return !signal.startsWith(QLatin1String("sig_ServerTask")); });
    EXPECT_EQ((QStringList{"sig_ServerTask(Restarting Instrument Server ...)",
                           "sig_ServerTask(Restarting Communication Server ...)",
                           "sig_ServerTask(Restarting Autostore thread ...)",
                           "sig_ServerTask(Server ready on bench-host (127.0.0.1))"}),
              tasks);
    // A restart with no count-down shown has none to end.
    progress.Clear();
    server.Start(true);
    EXPECT_EQ(QStringList(), progress.Seen());
}

// A receiver of what a detection tells of the count-down it drops (the
// progress reset, the ready line) may detect again, once or at every line:
// that detection takes this one's place, and each instrument is announced
// once, the ready line told once.
TEST_F(IS_InstrumentServerTest, ADetectionFromAReceiverOfTheDroppedCountdownReplacesTheDetection)
{
    ScriptedClass(IS_Definitions::D1Class,
                  {Record(1, 11, IS_Definitions::D1Class), Record(2, 12, IS_Definitions::D1Class)});
    IS_InstrumentServer& server = *IS_InstrumentServer::instance();
    QStringList whole;
    {
        ServerSignalRecorder recorder(server);
        server.DetectInstruments();
        whole = recorder.Take();
    }
    struct Case
    {
        const char* name;
        bool atTheReadyLine;
        bool everyTime;
    };
    const Case cases[] = {{"reset, once", false, false},
                          {"ready line, once", true, false},
                          {"ready line, every time", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& instrument = dynamic_cast<ScriptedInstrument&>(*server.InstrumentAt(0));
        instrument.Scripted().supportsCalibration = true;
        instrument.Scripted().calibrationTime = 5000;
        ASSERT_EQ(QString(), server.Calibrate(0, false));
        for (int shots = 0; shots < 2; ++shots) {
            QMetaObject::invokeMethod(&server, "slot_CalibrationProcessingTimer", Qt::DirectConnection);
        }
        ASSERT_TRUE(server.IsInstrumentBusy(0));
        ServerSignalRecorder recorder(server);
        int detections = 0;
        const auto detect = [&] {
            if (detections == 0 || c.everyTime) {
                ++detections;
                server.DetectInstruments();
            }
        };
        QObject context;
        if (c.atTheReadyLine) {
            QObject::connect(&server, &IS_InstrumentServer::sig_ServerTask, &context,
                             [&](const QString& line) {
                                 if (line.startsWith(QLatin1String("Server ready on "))) {
                                     detect();
                                 }
                             });
        } else {
            QObject::connect(IS_Collector::instance(), &MV_StatusEmitter::sig_resetProgress, &context,
                             detect);
        }
        server.DetectInstruments();
        EXPECT_EQ(1, detections);
        QStringList told = recorder.Take();
        const qsizetype readyLines = told.removeIf([](const QString& signal) {
            return signal.startsWith(QLatin1String("sig_ServerTask(Server ready on "));
        });
        EXPECT_EQ(1, readyLines);
        EXPECT_EQ(whole, told);
        EXPECT_EQ(0, server.PendingCalibrations());
        ASSERT_EQ(2, server.NbrInstruments(IS_Definitions::AllClasses));
    }
}

// A host may start a started server again without asking a restart: the
// calibration on start stays the first start's one, which a calibration
// asked meanwhile gives up.
TEST_F(IS_InstrumentServerTest, AStartWithoutRestartOfAStartedServerKeepsOneCalibrationOnStart)
{
    ScriptedClass(IS_Definitions::D1Class, {Record(1, 11, IS_Definitions::D1Class)});
    SetOption("StartUp/CalOnStart", 1);
    SetOption("StartUp/CalOnStartDelay", 2);
    IS_InstrumentServer& server = *IS_InstrumentServer::instance();
    server.Start(false);
    SetOption("StartUp/CalOnStartDelay", 0);
    server.Start(false);
    const auto pending = [&server] {
        int32_t active = 0;
        for (const QTimer* timer : server.findChildren<QTimer*>(QStringLiteral("CalibrationOnStartTimer"))) {
            active += timer->isActive() ? 1 : 0;
        }
        return active;
    };
    EXPECT_EQ(1, pending());
    auto& instrument = dynamic_cast<ScriptedInstrument&>(*server.InstrumentAt(0));
    instrument.Scripted().supportsCalibration = true;
    ASSERT_EQ(QString(), server.Calibrate(0, true));
    EXPECT_EQ(0, pending());
    SetOption("StartUp/CalOnStart", 0);
}

TEST_F(IS_InstrumentServerTest, TheReadyLineNamesTheAddressTheServerAnswersOn)
{
    // The task display names the address that the communication server
    // listens and answers discovery on (the fixture binds 127.0.0.1), not
    // the host name's first address.
    SetOption("Network/BindAddress", QStringLiteral("127.0.0.1"));
    IS_InstrumentServer& server = *IS_InstrumentServer::instance();
    ServerSignalRecorder recorder(server);
    server.Start(false);
    ASSERT_NE(nullptr, server.CommunicationServer());
    EXPECT_EQ("127.0.0.1", server.CommunicationServer()->Identity().Address());
    const QStringList seen = recorder.Take();
    EXPECT_TRUE(seen.contains(QStringLiteral("sig_ServerTask(Server ready on bench-host (127.0.0.1))")))
        << seen.join(QLatin1Char('\n')).toStdString();
}
