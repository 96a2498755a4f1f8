#include "DescriptorTemplate.h"
#include "IS_CommunicationServer.h"
#include "IS_Definitions.h"
#include "IS_FrameHeader.h"
#include "IS_InstrumentServer.h"
#include "IS_MemoryManager.h"
#include "IS_Options.h"
#include "IS_RightsManager.h"
#include "IS_ServerHooks.h"
#include "IS_SocketServer.h"
#include "IS_Waveform.h"
#include "IS_WaveformProducerConsumerBase.h"
#include "MVP_LittleEndian.h"
#include "MVP_TraceDataReply.h"
#include "MVP_TraceDataRequest.h"
#include "MVP_TraceDataRequestBuilder.h"
#include "ScriptedIdentity.h"
#include "ScriptedInstrument.h"
#include "ServerFixture.h"
#include "ServerTestClient.h"
#include "FailingAllocationsScope.h"
#include "Z_Exception.h"
#include "Z_Property.h"
#include "Z_String.h"

#include <QPointer>
#include <QSet>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A started server on loopback with two scripted instruments (serial
// numbers 11 and 12, attributes "a" and "b") and its clients.
class CommunicationServerTest : public ServerFixture
{
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        EnterTables();
        port = StartServerOnLoopback();
        server = IS_InstrumentServer::instance();
        ASSERT_NE(nullptr, server->CommunicationServer());
        ASSERT_EQ(port, server->CommunicationServer()->ListeningPort());
        first = &Add(11);
        second = &Add(12);
    }

    // What a test enters into the server's tables before the start.
    virtual void EnterTables() {}

    ScriptedInstrument& Add(int32_t serial)
    {
        ScriptedInstrument& instrument = ScriptedInstrument::AppendTo(*server, serial);
        instrument.Scripted().attributes = {{QStringLiteral("a"), QStringLiteral("1")},
                                            {QStringLiteral("b"), QStringLiteral("two")}};
        return instrument;
    }

    std::unique_ptr<ServerTestClient> Client()
    {
        auto client = std::make_unique<ServerTestClient>(port);
        EXPECT_TRUE(client->IsConnected());
        return client;
    }

    // A client that registered with "GetID", and the id it was given.
    std::unique_ptr<ServerTestClient> Registered(int32_t& id)
    {
        auto client = Client();
        id = client->Register();
        EXPECT_GT(id, 0);
        return client;
    }

    static QString Text(const std::unique_ptr<Z_Property>& reply)
    {
        if (!reply) {
            return QStringLiteral("<no reply>");
        }
        const Z_Property* first = reply->Children();
        if (first == nullptr) {
            return QString();
        }
        Z_String text;
        first->AsString(text);
        return QString::fromUtf8(text.Data()).simplified();
    }

    static QString Message(const std::unique_ptr<Z_Property>& reply)
    {
        const Z_String* message = reply ? reply->StringChild("msg", -1) : nullptr;
        return message != nullptr ? QString::fromUtf8(message->Data()) : QStringLiteral("<none>");
    }

    static int32_t Status(const std::unique_ptr<Z_Property>& reply)
    {
        const int32_t* status = reply ? reply->FindInteger("status") : nullptr;
        return status != nullptr ? *status : 0;
    }

    bool WaitForSockets(int count) const
    {
        return QTest::qWaitFor([&] { return server->CommunicationServer()->SocketCount() == count; }, 5000);
    }

    quint16 port = 0;
    IS_InstrumentServer* server = nullptr;
    ScriptedInstrument* first = nullptr;
    ScriptedInstrument* second = nullptr;
};

TEST_F(CommunicationServerTest, UnknownCommandsAndMissingParametersGetTheInvalidRequestError)
{
    auto client = Client();
    struct Case
    {
        QString function;
        QString message;
    };
    for (const Case& c :
         {Case{QStringLiteral("stop"), QStringLiteral("The service requested is invalid.")},
          Case{QStringLiteral("Nothing"), QStringLiteral("The service requested is invalid.")},
          Case{QStringLiteral("Stop"), QStringLiteral("The request 'Stop' is invalid.")},
          Case{QStringLiteral("DataSourceExists"), QStringLiteral("The request 'Waveform ' is invalid.")},
          Case{QStringLiteral("AutoSetupInstrument"), QStringLiteral("The request 'AutoSetup' is invalid.")},
          Case{QStringLiteral("NbrInstruments"), QStringLiteral("The request 'NbrInstruments' is invalid.")},
          Case{QStringLiteral("AttributesList"), QStringLiteral("The request 'AttributesList ' is invalid.")},
          Case{QStringLiteral("SetOption"), QStringLiteral("The request 'SetOption' is invalid.")}}) {
        SCOPED_TRACE(c.function.toStdString());
        const auto reply = client->Command(c.function);
        EXPECT_EQ(c.message, Message(reply));
        EXPECT_EQ(-2146819582, Status(reply));
    }
    const auto noFunction = Z_Property::FromCStringPrivate(
        [&] {
            client->SendFrame(IS_FrameHeader::CommandKind, 0, 0, "[request=[Param1=\"0\"]]");
            return client->NextReply()->second;
        }()
            .constData(),
        nullptr);
    EXPECT_EQ(QStringLiteral("The service requested is invalid."), Message(noFunction));
}

// A frame that names its command but lacks its last required parameter is
// refused by the command's name and reaches neither the instrument nor the
// server's services.
TEST_F(CommunicationServerTest, ARequestWithoutItsLastParameterIsRefusedAndChangesNothing)
{
    auto client = Client();
    ASSERT_EQ(1, client->Register());
    struct Case
    {
        QString function;
        int parameters;
        QString name;
    };
    const std::optional<QString> instrument = QStringLiteral("0");
    const std::optional<QString> given = QStringLiteral("1");
    for (const Case& c :
         {Case{QStringLiteral("SetAccessMode"), 3, QStringLiteral("SetAccessMode")},
          Case{QStringLiteral("GetAccessMode"), 1, QStringLiteral("GetAccessMode")},
          Case{QStringLiteral("GetAttrRanges"), 2, QStringLiteral("GetAttrRanges")},
          Case{QStringLiteral("GetAttributeValue"), 2, QStringLiteral("GetAttributeValue")},
          Case{QStringLiteral("SetAttributeValue"), 3, QStringLiteral("SetAttributeValue")},
          Case{QStringLiteral("InstrumentConfiguration"), 1, QStringLiteral("InstrumentConfiguration")},
          Case{QStringLiteral("GetAttrValues"), 2, QStringLiteral("GetAttrValues")},
          Case{QStringLiteral("SetAttrValues"), 3, QStringLiteral("SetAttrValues")},
          Case{QStringLiteral("Run"), 2, QStringLiteral("Run")},
          Case{QStringLiteral("CalibrateInstrument"), 2, QStringLiteral("CalibrateInstrument")},
          Case{QStringLiteral("InstrumentFinder"), 2, QStringLiteral("InstrumentFinder")},
          Case{QStringLiteral("InstrumentState"), 1, QStringLiteral("InstrumentState")},
          Case{QStringLiteral("InstrumentIdentity"), 1, QStringLiteral("InstrumentIdentity")},
          Case{QStringLiteral("UnlockInstrument"), 1, QStringLiteral("UnlockInstrument")},
          Case{QStringLiteral("AutoStoreActivate"), 1, QStringLiteral("AutoStoreActivate")},
          Case{QStringLiteral("AutoStoreSetParameters"), 2, QStringLiteral("AutoStoreSetParameters")},
          Case{QStringLiteral("InstrumentsState"), 1, QStringLiteral("InstrumentsState")},
          Case{QStringLiteral("AutoSetupInstrument"), 3, QStringLiteral("AutoSetup")},
          Case{QStringLiteral("InstrumentSaveRecoveryInfo"), 1, QStringLiteral("InstrumentSaveRecoveryInfo")},
          Case{QStringLiteral("InstrumentLoadRecoveryInfo"), 2, QStringLiteral("InstrumentLoadRecoveryInfo")},
          Case{QStringLiteral("SetActiveStateMachine"), 2, QStringLiteral("SetActiveStateMachine")},
          Case{QStringLiteral("Continue"), 1, QStringLiteral("Continue")},
          Case{QStringLiteral("SetOption"), 2, QStringLiteral("SetOption")},
          Case{QStringLiteral("LockFrontPanel"), 2, QStringLiteral("LockFrontPanel")}}) {
        SCOPED_TRACE(c.function.toStdString());
        // The first parameter names the first instrument; the last one is
        // left out.
        std::vector<std::optional<QString>> params(static_cast<size_t>(c.parameters), given);
        params.front() = instrument;
        params.back() = std::nullopt;
        const ScriptedInstrument::Record before = first->Recorded();
        const auto reply = client->Command(c.function, params);
        EXPECT_EQ(QStringLiteral("The request '%1' is invalid.").arg(c.name), Message(reply));
        EXPECT_EQ(-2146819582, Status(reply));
        EXPECT_EQ(before.calls, first->Recorded().calls);
        EXPECT_EQ(before.writes, first->Recorded().writes);
    }
}

TEST_F(CommunicationServerTest, IntegerParametersAreReadWithBaseDetectionAndNeverDefaultToZero)
{
    auto client = Client();
    struct Case
    {
        QString id;
        QString serial;
    };
    for (const Case& c :
         {Case{QStringLiteral("1"), QStringLiteral("12")}, Case{QStringLiteral("0x1"), QStringLiteral("12")},
          Case{QStringLiteral("01"), QStringLiteral("12")}, Case{QStringLiteral("0"), QStringLiteral("11")},
          Case{QStringLiteral("4294967296"), QString()}, Case{QStringLiteral("0x100000000"), QString()},
          Case{QStringLiteral("abc"), QString()}, Case{QStringLiteral("-1"), QString()}}) {
        SCOPED_TRACE(c.id.toStdString());
        const auto reply = client->Command(QStringLiteral("InstrumentIdentity"), {c.id});
        if (c.serial.isEmpty()) {
            EXPECT_EQ(QStringLiteral("Invalid instrument ID"), Message(reply));
        } else {
            EXPECT_TRUE(Text(reply).contains(QStringLiteral("sn=") + c.serial) ||
                        Text(reply).contains(QStringLiteral("serialNumber=") + c.serial))
                << Text(reply).toStdString();
        }
    }
}

// A flag is set only by a number other than 0: a text that is no number
// ("false", "", "abc") clears it, so it neither locks the front panel nor
// forces a take-over of another client's instrument.
TEST_F(CommunicationServerTest, FlagParametersAreSetOnlyByANumberOtherThanZero)
{
    auto master = Client();
    auto other = Client();
    ASSERT_EQ(1, master->Register());
    ASSERT_EQ(2, other->Register());
    struct Case
    {
        QString flag;
        bool set;
    };
    for (const Case& c :
         {Case{QStringLiteral("1"), true}, Case{QStringLiteral("0x10"), true},
          Case{QStringLiteral("-1"), true}, Case{QStringLiteral("0"), false},
          Case{QStringLiteral("false"), false}, Case{QString(), false}, Case{QStringLiteral("abc"), false}}) {
        SCOPED_TRACE(c.flag.toStdString());
        ASSERT_EQ(QStringLiteral("Access mode changed"),
                  Message(master->Command(QStringLiteral("SetAccessMode"),
                                          {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0")})));
        const qsizetype calls = first->Recorded().calls.size();
        master->Command(QStringLiteral("LockFrontPanel"), {QStringLiteral("0"), c.flag});
        ASSERT_EQ(calls + 1, first->Recorded().calls.size());
        EXPECT_EQ(QStringLiteral("LockFrontPanel %1").arg(c.set ? 1 : 0), first->Recorded().calls.last());
        const auto forced = other->Command(QStringLiteral("SetAccessMode"),
                                           {QStringLiteral("0"), QStringLiteral("1"), c.flag});
        EXPECT_EQ(c.set ? QStringLiteral("Access mode changed")
                        : QStringLiteral("Unable to change your Access Mode"),
                  Message(forced));
        EXPECT_EQ(c.set ? 2 : 1, server->RightsManager().MasterOf(0));
        // The other client gives the instrument back for the next case.
        other->Command(QStringLiteral("SetAccessMode"),
                       {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")});
    }
}

// The option takes a decimal integer only: a word or a real read as 0
// ("true", "on", "1.0") would switch the check of a calibration's
// temperature off where the client asked for it on.
TEST_F(CommunicationServerTest, SetOptionStoresADecimalIntegerAndLeavesTheOptionForAnyOtherText)
{
    auto client = Client();
    ASSERT_EQ(1, client->Register());
    const QString key = QStringLiteral("hasFreshCalibTempCheck");
    struct Case
    {
        QString text;
        int32_t stored;
    };
    for (const Case& c :
         {Case{QStringLiteral("true"), 7}, Case{QStringLiteral("on"), 7}, Case{QStringLiteral("1.0"), 7},
          Case{QStringLiteral("1e0"), 7}, Case{QStringLiteral("0x1"), 7}, Case{QStringLiteral("1abc"), 7},
          Case{QStringLiteral("4294967296"), 7}, Case{QStringLiteral("0"), 0}, Case{QStringLiteral("+3"), 3},
          Case{QStringLiteral("-1"), -1}}) {
        SCOPED_TRACE(c.text.toStdString());
        IS_Options::instance()->SetValue(key, 7);
        EXPECT_EQ(QString(), Text(client->Command(QStringLiteral("SetOption"), {key, c.text})));
        EXPECT_EQ(c.stored, IS_Options::instance()->Value(key).toInt());
    }
    IS_Options::instance()->SetValue(key, 1);
}

TEST_F(CommunicationServerTest, GetIdRegistersOnceAndAnsweredIdsCountClients)
{
    auto a = Client();
    auto b = Client();
    EXPECT_EQ(1, a->Register());
    EXPECT_EQ(1, a->Register());
    EXPECT_EQ(2, b->Register());
    EXPECT_EQ(2, server->RightsManager().RegisteredCount());
    EXPECT_EQ(QStringLiteral("2"),
              Message(a->Command(QStringLiteral("NbrInstruments"), {QStringLiteral("x")})));
}

TEST_F(CommunicationServerTest, RegisterSocketBindsOnlyASecondSocketOfARegisteredClient)
{
    auto synchronous = Client();
    auto asynchronous = Client();
    auto intruder = Client();
    ASSERT_EQ(1, synchronous->Register());
    // Unregistered ids and a client that has its second socket are refused.
    intruder->SendFrame(
        0, 0, 0, ServerTestClient::CommandText(QStringLiteral("RegisterSocket"), {QStringLiteral("5")}));
    asynchronous->SendFrame(
        0, 0, 0, ServerTestClient::CommandText(QStringLiteral("RegisterSocket"), {QStringLiteral("0x1")}));
    ASSERT_TRUE(intruder->NextReply());
    ASSERT_TRUE(asynchronous->NextReply());
    intruder->SendFrame(
        0, 0, 0, ServerTestClient::CommandText(QStringLiteral("RegisterSocket"), {QStringLiteral("01")}));
    ASSERT_TRUE(intruder->NextReply());
    IS_CommunicationServer& network = *server->CommunicationServer();
    EXPECT_EQ(3, network.SocketCount());
    EXPECT_EQ(1, network.ClientCount());
    int bound = 0;
    for (IS_SocketServer* socket : server->CommunicationServer()->findChildren<IS_SocketServer*>()) {
        bound += socket->ClientId() == 1 ? 1 : 0;
    }
    EXPECT_EQ(2, bound);
    // The bound asynchronous socket may read but never changes anything.
    EXPECT_EQ(QStringLiteral("Instrument is read-only, another client is the master."),
              Message(asynchronous->Command(QStringLiteral("Stop"), {QStringLiteral("0")})));
}

TEST_F(CommunicationServerTest, TheFirstWriterBecomesMasterAndTheOtherReadsOnly)
{
    auto a = Client();
    auto b = Client();
    ASSERT_EQ(1, a->Register());
    ASSERT_EQ(2, b->Register());
    EXPECT_TRUE(Message(a->Command(QStringLiteral("Stop"), {QStringLiteral("0")}))
                    .contains(QLatin1String("Stopped")));
    EXPECT_EQ(1, server->RightsManager().MasterOf(0));
    const auto refused = b->Command(QStringLiteral("Stop"), {QStringLiteral("0")});
    EXPECT_EQ(-2146819580, Status(refused));
    const QString state = Text(b->Command(QStringLiteral("InstrumentState"), {QStringLiteral("0")}));
    EXPECT_TRUE(state.contains(QLatin1String("[clientRightState=\"READ_ONLY\"]"))) << state.toStdString();
    EXPECT_TRUE(state.contains(QLatin1String("[ReadOnlyAttrs=1]")));
    EXPECT_TRUE(state.contains(QLatin1String("[clientMasterName=\"127.0.0.1\"]")));
    EXPECT_EQ(QStringLiteral("READ_ONLY"),
              Message(b->Command(QStringLiteral("GetAccessMode"), {QStringLiteral("0")})));
    EXPECT_EQ(QStringLiteral("Unable to change your Access Mode"),
              Message(b->Command(QStringLiteral("SetAccessMode"),
                                 {QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("0")})));
    EXPECT_EQ(QStringLiteral("Access mode changed"),
              Message(b->Command(QStringLiteral("SetAccessMode"),
                                 {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("1")})));
    EXPECT_EQ(2, server->RightsManager().MasterOf(0));
}

// A protected master stays protected while it uses its instrument: after
// each change it gives, another client's forced take-over is refused and
// its changes are read-only, until the master gives the right up.
TEST_F(CommunicationServerTest, AProtectedMasterKeepsItsProtectionThroughItsOwnChanges)
{
    auto master = Client();
    auto other = Client();
    ASSERT_EQ(1, master->Register());
    ASSERT_EQ(2, other->Register());
    const QString changed = QStringLiteral("Access mode changed");
    const QString unable = QStringLiteral("Unable to change your Access Mode");
    const auto setAccess = [](std::unique_ptr<ServerTestClient>& client, const char* mode,
                              const char* force) {
        return Message(client->Command(QStringLiteral("SetAccessMode"),
                                       {QStringLiteral("0"), QLatin1String(mode), QLatin1String(force)}));
    };
    ASSERT_EQ(changed, setAccess(master, "2", "0"));
    struct Case
    {
        QString function;
        QStringList params;
    };
    for (const Case& c : {
             Case{"Stop", {"0"}},
             Case{"Run", {"0", "1"}},
             Case{"Continue", {"0"}},
             Case{"SetAttributeValue", {"0", "a", "5"}},
             Case{"SetAttrValues", {"0", "b", "three"}},
             Case{"InstrumentFinder", {"0", "0"}},
             Case{"LockFrontPanel", {"0", "0"}},
             Case{"InstrumentSaveRecoveryInfo", {"0"}},
             Case{"AutoStoreActivate", {"0"}},
         }) {
        SCOPED_TRACE(c.function.toStdString());
        const auto reply = master->Command(
            c.function, std::vector<std::optional<QString>>(c.params.begin(), c.params.end()));
        EXPECT_NE(-2146819580, Status(reply)) << Text(reply).toStdString();
        EXPECT_EQ(QStringLiteral("PROTECTED"),
                  Message(master->Command(QStringLiteral("GetAccessMode"), {QStringLiteral("0")})));
        EXPECT_EQ(unable, setAccess(other, "1", "1"));
        EXPECT_EQ(-2146819580, Status(other->Command(QStringLiteral("Stop"), {QStringLiteral("0")})));
        EXPECT_EQ(1, server->RightsManager().MasterOf(0));
    }
    EXPECT_EQ(changed, setAccess(master, "0", "0"));
    EXPECT_EQ(changed, setAccess(other, "1", "1"));
    EXPECT_EQ(2, server->RightsManager().MasterOf(0));
}

// Every service that changes an instrument refuses a client that is not its
// master with the read-only status, as an error (a warning for a single
// attribute), and never reaches the instrument.
TEST_F(CommunicationServerTest, EveryChangingServiceRefusesAClientThatIsNotTheMaster)
{
    auto a = Client();
    auto b = Client();
    ASSERT_EQ(1, a->Register());
    ASSERT_EQ(2, b->Register());
    ASSERT_TRUE(Message(a->Command(QStringLiteral("Stop"), {QStringLiteral("0")}))
                    .contains(QLatin1String("Stopped")));
    first->Scripted().supportsCalibration = true;
    const QStringList callsBefore = first->Recorded().calls;
    const QStringList writesBefore = first->Recorded().writes;
    const QString readOnly = QStringLiteral("Instrument is read-only, another client is the master.");
    struct Case
    {
        QString function;
        QStringList params;
        const char* kind;
        int32_t status;
        QString message;
    };
    for (const Case& c : {
             Case{"SetAttributeValue", {"0", "a", "5"}, "warning", -2146819580, readOnly},
             Case{"SetAttrValues", {"0", "a", "5"}, "error", -2146819580, readOnly},
             Case{"Run", {"0", "1"}, "error", -2146819580, readOnly},
             Case{"Continue", {"0"}, "error", -2146819580, readOnly},
             Case{"InstrumentFinder", {"0", "1"}, "error", -2146819580, readOnly},
             Case{"UnlockInstrument", {"0"}, "error", -2146819580, readOnly},
             Case{"LockFrontPanel", {"0", "1"}, "error", -2146819580, readOnly},
             Case{"SetActiveStateMachine", {"0", "1"}, "error", -2146819580, readOnly},
             Case{"AutoSetupInstrument", {"0", "0", "0"}, "error", -2146819580, readOnly},
             Case{"CalibrateInstrument", {"0", "0"}, "error", -2146819580, readOnly},
             Case{"InstrumentSaveRecoveryInfo", {"0"}, "error", -2146819580, readOnly},
             Case{"InstrumentLoadRecoveryInfo", {"0", "[x=1]"}, "error", -2146819580, readOnly},
             Case{"AutoStoreActivate",
                  {"0"},
                  "error",
                  -2146817535,
                  QStringLiteral("At least one instrument has already a master")},
         }) {
        SCOPED_TRACE(c.function.toStdString());
        std::vector<std::optional<QString>> params;
        for (const QString& param : c.params)
            params.emplace_back(param);
        const auto reply = b->Command(c.function, params);
        ASSERT_TRUE(reply);
        const Z_Property* answer = reply->Children();
        ASSERT_NE(answer, nullptr);
        EXPECT_STREQ(c.kind, answer->Name().Data()) << Text(reply).toStdString();
        EXPECT_EQ(c.status, Status(reply));
        EXPECT_EQ(c.message, Message(reply));
    }
    EXPECT_EQ(callsBefore, first->Recorded().calls);
    EXPECT_EQ(writesBefore, first->Recorded().writes);
    EXPECT_EQ(QStringLiteral("1"), first->Scripted().attributes[QStringLiteral("a")]);
    EXPECT_EQ(1, server->RightsManager().MasterOf(0));
}

TEST_F(CommunicationServerTest, ASocketWithoutClientIdMayReadButNeverBecomesMaster)
{
    auto anonymous = Client();
    EXPECT_EQ(QStringLiteral("Instrument is read-only, another client is the master."),
              Message(anonymous->Command(QStringLiteral("Stop"), {QStringLiteral("0")})));
    EXPECT_EQ(0, server->RightsManager().MasterOf(0));
    EXPECT_EQ(0, first->Machine().StopCount());
    const auto value =
        anonymous->Command(QStringLiteral("GetAttributeValue"), {QStringLiteral("0"), QStringLiteral("b")});
    EXPECT_EQ(QStringLiteral("[value=\"two\"]"), Text(value));
}

namespace {
// The command frame's text of a function with its parameters.
QByteArray CommandOf(const char* function, const QStringList& params)
{
    return ServerTestClient::CommandText(QLatin1String(function),
                                         std::vector<std::optional<QString>>(params.begin(), params.end()));
}
} // namespace

// A change refused for its own arguments, or because the armed shot
// protects the instrument, changes nothing: its caller does not become the
// master of the free instrument either, so another client may still take
// it once the shot has ended. The calibration and the recovery information
// are changes too.
TEST_F(CommunicationServerTest, AChangeRefusedAfterTheRightsCheckLeavesTheInstrumentFree)
{
    auto refused = Client();
    auto other = Client();
    ASSERT_EQ(1, refused->Register());
    ASSERT_EQ(2, other->Register());
    const int32_t invalid = -2146819582;
    const int32_t isProtected = -2146817783;
    const int32_t recoveryRefused = -2146819067;
    first->Scripted().supportsCalibration = true;
    struct Case
    {
        const char* what;
        bool shotArmed;
        QByteArray request;
        int32_t status;
    };
    for (const Case& c : {
             Case{"fewer values than names", false, CommandOf("SetAttrValues", {"0", "a@@b", "5"}), invalid},
             Case{"one attribute", true, CommandOf("SetAttributeValue", {"0", "a", "5"}), isProtected},
             Case{"attributes", true, CommandOf("SetAttrValues", {"0", "a", "5"}), isProtected},
             Case{"configuration", true, "[request=[Function=\"Configure\"][Param1=\"0\"][Param2=[a=5]]]",
                  isProtected},
             Case{"calibration", true, CommandOf("CalibrateInstrument", {"0", "0"}), isProtected},
             Case{"recovery information that is no tree", false,
                  CommandOf("InstrumentLoadRecoveryInfo", {"0", "no tree"}), recoveryRefused},
         }) {
        SCOPED_TRACE(c.what);
        first->Scripted().isProtected = c.shotArmed;
        refused->SendFrame(IS_FrameHeader::CommandKind, 0, 0, c.request);
        const auto frame = refused->NextReply();
        ASSERT_TRUE(frame);
        EXPECT_EQ(c.status, Status(Z_Property::FromCStringPrivate(frame->second.constData(), nullptr)))
            << frame->second.toStdString();
        EXPECT_EQ(0, server->RightsManager().MasterOf(0));
    }
    first->Scripted().isProtected = false;
    EXPECT_EQ(QStringLiteral("1"), first->Scripted().attributes[QStringLiteral("a")]);
    EXPECT_TRUE(Message(other->Command(QStringLiteral("Stop"), {QStringLiteral("0")}))
                    .contains(QLatin1String("Stopped")));
    EXPECT_EQ(2, server->RightsManager().MasterOf(0));
}

// The rights of a change its own checks may still refuse are judged first:
// a client another client masters is told so whatever else the change
// lacks, and a change that goes on makes its caller the master.
TEST_F(CommunicationServerTest, AChangeJudgesTheRightFirstAndTakesItWhenItGoesOn)
{
    auto caller = Client();
    auto other = Client();
    ASSERT_EQ(1, caller->Register());
    ASSERT_EQ(2, other->Register());
    const int32_t readOnly = -2146819580;
    first->Scripted().supportsCalibration = true;
    struct Case
    {
        const char* what;
        // Refused for itself too: protected, its list too short, its text no tree.
        QByteArray refused;
        QByteArray goesOn;
    };
    const std::vector<Case> cases = {
        {"one attribute", CommandOf("SetAttributeValue", {"0", "a", "5"}),
         CommandOf("SetAttributeValue", {"0", "a", "5"})},
        {"fewer values than names", CommandOf("SetAttrValues", {"0", "a@@b", "5"}),
         CommandOf("SetAttrValues", {"0", "a", "5"})},
        {"configuration", "[request=[Function=\"Configure\"][Param1=\"0\"][Param2=[a=5]]]",
         "[request=[Function=\"Configure\"][Param1=\"0\"][Param2=[a=5]]]"},
        {"recovery information", CommandOf("InstrumentLoadRecoveryInfo", {"0", "no tree"}),
         CommandOf("InstrumentLoadRecoveryInfo", {"0", "[x=1]"})},
        {"calibration", CommandOf("CalibrateInstrument", {"0", "0"}),
         CommandOf("CalibrateInstrument", {"0", "0"})},
    };
    const auto status = [](std::unique_ptr<ServerTestClient>& client, const QByteArray& request) {
        client->SendFrame(IS_FrameHeader::CommandKind, 0, 0, request);
        const auto frame = client->NextReply();
        return frame ? Status(Z_Property::FromCStringPrivate(frame->second.constData(), nullptr)) : 1;
    };
    ASSERT_TRUE(Message(other->Command(QStringLiteral("Stop"), {QStringLiteral("0")}))
                    .contains(QLatin1String("Stopped")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        first->Scripted().isProtected = true;
        EXPECT_EQ(readOnly, status(caller, c.refused));
        first->Scripted().isProtected = false;
        EXPECT_EQ(2, server->RightsManager().MasterOf(0));
    }
    ASSERT_TRUE(server->RightsManager().SetAccessMode(2, 0, IS_Definitions::AccessReadOnly, false));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(0, server->RightsManager().MasterOf(0));
        EXPECT_GE(status(caller, c.goesOn), 0);
        EXPECT_EQ(1, server->RightsManager().MasterOf(0));
        ASSERT_TRUE(server->RightsManager().SetAccessMode(1, 0, IS_Definitions::AccessReadOnly, false));
    }
}

// The server's auto-store table filled by a stand-in that holds the
// instruments the test names and records what it is asked.
class AutoStoreRightsTest : public CommunicationServerTest
{
protected:
    void EnterTables() override
    {
        IS_ServerHooks::SetAutoStoreThread([this] { return &storeThread; });
        IS_ServerHooks::SetAutoStoreOperations(
            {{},
             [this] {
                 asked.append(QStringLiteral("leave"));
                 return QStringLiteral("[info=[status=663554][msg=\"Exiting Autostore mode\"]]");
             },
             [this](int32_t count, int32_t mode) {
                 asked.append(QStringLiteral("parameters %1 %2").arg(count).arg(mode));
                 return QStringLiteral("[info=[status=663554][msg=\"AutoStorage parameters changed.\"]]");
             },
             {},
             {},
             [this] { return held; }});
    }

    QTimer* CalibrationOnStart() const
    {
        return server->findChild<QTimer*>(QStringLiteral("CalibrationOnStartTimer"));
    }

    // The services that change the store, each with its parameters.
    struct StoreChange
    {
        QString function;
        std::vector<std::optional<QString>> params;
    };
    static std::vector<StoreChange> StoreChanges()
    {
        return {{QStringLiteral("AutoStoreSetParameters"), {QStringLiteral("2"), QStringLiteral("2")}},
                {QStringLiteral("AutoStoreDesactivate"), {}}};
    }

    // Never started: the server only asks whether there is one.
    QThread storeThread;
    QList<IS_InstrumentBase*> held;
    QStringList asked;
};

// Leaving the auto-store or giving it parameters changes every instrument
// it holds, and a calibration gives up the calibration on start of all:
// a caller without the write right is refused before anything changes,
// with the read-only error every changing service answers. A store that
// holds nothing has nothing to refuse.
TEST_F(AutoStoreRightsTest, OnlyACallerThatMayChangeTheInstrumentsChangesTheAutoStoreOrTheCalibrationOnStart)
{
    enum Caller
    {
        Master,
        Watcher,
        Anonymous,
        InProcess
    };
    static const std::array<const char*, 4> names = {"master", "watcher", "anonymous socket",
                                                     "in-process caller"};
    // The in-process caller has no socket.
    const std::array<std::unique_ptr<ServerTestClient>, 3> clients = {Client(), Client(), Client()};
    ASSERT_EQ(1, clients[Master]->Register());
    ASSERT_EQ(2, clients[Watcher]->Register());
    ASSERT_TRUE(Message(clients[Master]->Command(QStringLiteral("Stop"), {QStringLiteral("0")}))
                    .contains(QLatin1String("Stopped")));
    first->Scripted().supportsCalibration = true;
    // The queued calibration does not start: the instrument stays free.
    first->Scripted().calibrationReply = QStringLiteral("[error=[status=-1][msg=\"no\"]]");
    IS_Options::instance()->SetValue(QStringLiteral("StartUp/CalOnStartDelay"), 2);
    struct Case
    {
        QString function;
        QStringList params;
        std::function<QString()> inProcess;
        // What the store is asked; none for the calibration.
        QString asked;
    };
    const QString readOnly = QStringLiteral("Instrument is read-only, another client is the master.");
    const QList<QList<IS_InstrumentBase*>> holdings = {{first, second}, {}};
    for (const QList<IS_InstrumentBase*>& holding : holdings) {
        held = holding;
        for (const Case& c : {
                 Case{"AutoStoreSetParameters",
                      {"2", "2"},
                      [&] { return server->AutoStoreSetParameters(2, 2); },
                      "parameters 2 2"},
                 Case{"AutoStoreDesactivate", {}, [&] { return server->AutoStoreDesactivate(); }, "leave"},
                 Case{"CalibrateInstrument", {"0", "0"}, [&] { return server->Calibrate(0, false); }, {}},
             }) {
            for (const Caller caller : {Master, Watcher, Anonymous, InProcess}) {
                SCOPED_TRACE(QStringLiteral("%1 by the %2, %3 held")
                                 .arg(c.function, QLatin1String(names.at(caller)))
                                 .arg(held.size())
                                 .toStdString());
                if (CalibrationOnStart() == nullptr) {
                    server->ScheduleCalibrationOnStart();
                }
                asked.clear();
                std::unique_ptr<Z_Property> reply;
                if (caller == InProcess) {
                    reply = Z_Property::FromCStringPrivate(
                        QStringLiteral("[Param1=%1]").arg(c.inProcess()).toUtf8().constData(), nullptr);
                } else {
                    reply = clients.at(caller)->Command(
                        c.function, std::vector<std::optional<QString>>(c.params.begin(), c.params.end()));
                }
                const bool calibrates = c.asked.isEmpty();
                const bool refused =
                    (caller == Watcher || caller == Anonymous) && (calibrates || !held.isEmpty());
                if (refused) {
                    ASSERT_TRUE(reply);
                    ASSERT_NE(nullptr, reply->Children());
                    EXPECT_STREQ("error", reply->Children()->Name().Data());
                    EXPECT_EQ(-2146819580, Status(reply));
                    EXPECT_EQ(readOnly, Message(reply));
                } else {
                    EXPECT_NE(-2146819580, Status(reply)) << Text(reply).toStdString();
                }
                EXPECT_EQ(refused || calibrates ? QStringList() : QStringList{c.asked}, asked);
                EXPECT_EQ(refused || !calibrates, CalibrationOnStart() != nullptr);
            }
        }
    }
    // The master's write checks took the free instrument the store held.
    EXPECT_EQ(1, server->RightsManager().MasterOf(0));
    EXPECT_EQ(1, server->RightsManager().MasterOf(1));
}

// A refused caller takes nothing: the free instrument the store holds, or
// an activation lists, beside one another client masters stays free, so
// that client may still take it.
TEST_F(AutoStoreRightsTest, ARefusedCallerBecomesMasterOfNoneOfTheHeldOrListedInstruments)
{
    auto master = Client();
    auto other = Client();
    ASSERT_EQ(1, master->Register());
    ASSERT_EQ(2, other->Register());
    ASSERT_TRUE(Message(master->Command(QStringLiteral("Stop"), {QStringLiteral("0")}))
                    .contains(QLatin1String("Stopped")));
    held = {first, second};
    struct Refusal
    {
        StoreChange change;
        int32_t status;
    };
    std::vector<Refusal> refusals;
    for (const StoreChange& change : StoreChanges()) {
        refusals.push_back({change, -2146819580});
    }
    // An activation that lists the mastered instrument first or last.
    for (const char* ids : {"0@@1", "1@@0"}) {
        refusals.push_back({{QStringLiteral("AutoStoreActivate"), {QString::fromLatin1(ids)}}, -2146817535});
    }
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.change.function.toStdString());
        EXPECT_EQ(refusal.status, Status(other->Command(refusal.change.function, refusal.change.params)));
        EXPECT_EQ(0, server->RightsManager().MasterOf(1));
    }
    EXPECT_EQ(QStringList(), asked);
    EXPECT_TRUE(Message(master->Command(QStringLiteral("Stop"), {QStringLiteral("1")}))
                    .contains(QLatin1String("Stopped")));
    EXPECT_EQ(1, server->RightsManager().MasterOf(1));
    // The master's activation of both passes the rights: the stand-in has
    // no store to take it.
    EXPECT_EQ(-2146818045,
              Status(master->Command(QStringLiteral("AutoStoreActivate"), {QStringLiteral("0@@1")})));
}

// A store of instruments nobody masters (an activation in process takes
// none) is changed by no socket that never registered: the write check of
// a free instrument refuses it too.
TEST_F(AutoStoreRightsTest, ASocketThatNeverRegisteredChangesNoStoreOfFreeInstruments)
{
    auto anonymous = Client();
    held = {first, second};
    for (const StoreChange& change : StoreChanges()) {
        SCOPED_TRACE(change.function.toStdString());
        EXPECT_EQ(-2146819580, Status(anonymous->Command(change.function, change.params)));
    }
    EXPECT_EQ(QStringList(), asked);
    EXPECT_EQ(0, server->RightsManager().MasterOf(0));
    EXPECT_EQ(0, server->RightsManager().MasterOf(1));
}

// The auto-store thread calls the services while a command of a remote
// client may be dispatched: it stays the in-process caller.
TEST_F(CommunicationServerTest, AnotherThreadsCallDuringADispatchIsNotTheRemoteClients)
{
    auto client = Client();
    ASSERT_EQ(1, client->Register());
    QString written;
    first->Scripted().during = [&] {
        // Joined as ThreadSanitizer sees it, which a QThread's wait is not.
        std::thread autoStore(
            [&] { written = server->SetAttribute(1, QStringLiteral("a"), QStringLiteral("9")); });
        autoStore.join();
    };
    client->Command(QStringLiteral("Continue"), {QStringLiteral("0")});
    EXPECT_EQ(QString(), written);
    EXPECT_EQ((QStringList{"a=9"}), second->Recorded().writes);
    EXPECT_EQ(1, server->RightsManager().MasterOf(0));
    EXPECT_EQ(0, server->RightsManager().MasterOf(1));
}

// A command whose failure cannot even be answered (the machine out of
// memory) gives the dispatch's caller back as it leaves: the in-process
// callers after it are not taken for the remote client.
TEST_F(CommunicationServerTest, ACommandWhoseErrorReplyRunsOutOfMemoryGivesTheCallerBack)
{
    auto client = Client();
    ASSERT_EQ(1, client->Register());
    first->Scripted().during = [] {
        failing_allocations::failsAlone = false;
        failing_allocations::allocationsUntilFailure = 1;
        throw std::bad_alloc();
    };
    bool thrown = false;
    try {
        client->Command(QStringLiteral("Continue"), {QStringLiteral("0")});
    } catch (const std::bad_alloc&) {
        thrown = true;
    }
    failing_allocations::allocationsUntilFailure = 0;
    first->Scripted().during = nullptr;
    EXPECT_TRUE(thrown);
    EXPECT_EQ(0, server->CallingClient());
    // The host's own change leaves the instrument free, as a client's
    // takes it.
    server->Stop(1);
    EXPECT_EQ(0, server->RightsManager().MasterOf(1));
}

TEST_F(CommunicationServerTest, AServiceTextThatDoesNotParseGetsTheParsersErrorAndEndsTheDispatch)
{
    auto client = Client();
    ASSERT_EQ(1, client->Register());
    first->Scripted().reply = QStringLiteral("[[x=1]");
    const auto reply = client->Command(QStringLiteral("Continue"), {QStringLiteral("0")});
    EXPECT_EQ(static_cast<int32_t>(0x800A1201u), Status(reply)) << Text(reply).toStdString();
    EXPECT_EQ(0, server->CallingClient());
    EXPECT_EQ(QStringLiteral("2"),
              Message(client->Command(QStringLiteral("NbrInstruments"), {QStringLiteral("1")})));
}

TEST_F(CommunicationServerTest, ADisconnectedClientFreesItsInstrumentsAndSockets)
{
    auto a = Client();
    auto second = Client();
    ASSERT_EQ(1, a->Register());
    second->SendFrame(0, 0, 0,
                      ServerTestClient::CommandText(QStringLiteral("RegisterSocket"), {QStringLiteral("1")}));
    ASSERT_TRUE(second->NextReply());
    a->Command(QStringLiteral("Stop"), {QStringLiteral("1")});
    ASSERT_EQ(1, server->RightsManager().MasterOf(1));
    ASSERT_EQ(1, server->ClientCount());
    a->Socket().disconnectFromHost();
    ASSERT_TRUE(WaitForSockets(0));
    EXPECT_EQ(0, server->RightsManager().MasterOf(1));
    EXPECT_EQ(0, server->RightsManager().RegisteredCount());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !second->IsConnected(); }, 5000));
    const QStringList removed = Messages(TakeLines(), QStringLiteral("has been removed"));
    EXPECT_EQ(2, removed.size());
    auto third = Client();
    EXPECT_EQ(1, third->Register());
}

// A client's leave comes from the host's event loop (its peer's close),
// where an exception let out ends the program: a leave that runs out of
// memory, at any allocation, still frees the
// client's instruments and sockets, and the next client is served. A
// socket that never registered goes alone.
TEST_F(CommunicationServerTest, ALeaveThatRunsOutOfMemoryLetsNoExceptionOutAndFreesTheClient)
{
    IS_CommunicationServer& network = *server->CommunicationServer();
    for (const bool registered : {true, false}) {
        for (long number = 1;; ++number) {
            SCOPED_TRACE((registered ? "registered, allocation " : "unregistered, allocation ") +
                         std::to_string(number));
            auto client = Client();
            if (registered) {
                ASSERT_EQ(1, client->Register());
                client->Command(QStringLiteral("Stop"), {QStringLiteral("1")});
                ASSERT_EQ(1, server->RightsManager().MasterOf(1));
            }
            ASSERT_TRUE(WaitForSockets(1));
            IS_SocketServer* socket = network.SocketOfClient(registered ? 1 : 0);
            ASSERT_NE(nullptr, socket);
            bool thrown = false;
            bool reached = false;
            {
                const failing_allocations::FailingAllocations failure(number, true);
                try {
                    emit socket->sig_ConnectionClosed(socket);
                } catch (...) {
                    thrown = true;
                }
                reached = failing_allocations::failed;
            }
            EXPECT_FALSE(thrown);
            EXPECT_FALSE(network.IsServing());
            EXPECT_EQ(0, network.SocketCount());
            EXPECT_EQ(0, server->RightsManager().MasterOf(1));
            EXPECT_EQ(0, server->RightsManager().RegisteredCount());
            EXPECT_TRUE(QTest::qWaitFor([&] { return !client->IsConnected(); }, 5000));
            if (!reached) {
                break;
            }
        }
    }
    auto next = Client();
    EXPECT_EQ(1, next->Register());
}

// A registration that runs out of memory, at any allocation, leaves no
// client registered that no socket names, and a host told of the new client
// is told of its leave: the next client gets the first id again.
TEST_F(CommunicationServerTest, AGetIdThatRunsOutOfMemoryLeavesNoClientRegisteredForGood)
{
    IS_CommunicationServer& network = *server->CommunicationServer();
    QList<int32_t> arrived;
    QList<int32_t> left;
    const QObject listener;
    QObject::connect(server, &IS_InstrumentServer::sig_NewClientConnected, &listener,
                     [&](int32_t id, const QString&) {
                         arrived.append(id);
                         // A host's own bookkeeping of the newcomer.
                         (void)std::make_unique<int32_t>(id);
                     });
    QObject::connect(server, &IS_InstrumentServer::sig_ClientDisconnected, &listener,
                     [&](int32_t id) { left.append(id); });
    const std::unique_ptr<Z_Property> request =
        Z_Property::FromWholeText(ServerTestClient::CommandText(QStringLiteral("GetID"), {}).constData());
    for (long number = 1;; ++number) {
        SCOPED_TRACE("allocation " + std::to_string(number));
        auto client = Client();
        ASSERT_TRUE(WaitForSockets(1));
        IS_SocketServer* socket = network.SocketOfClient(0);
        ASSERT_NE(nullptr, socket);
        Z_Property response("response");
        bool reached = false;
        {
            const failing_allocations::FailingAllocations failure(number);
            try {
                emit network.Manager().sig_ProcessControlRequest(*request, response, *socket);
            } catch (const std::bad_alloc&) {
            }
            reached = failing_allocations::failed;
        }
        EXPECT_EQ(socket->ClientId() != 0 ? 1 : 0, server->RightsManager().RegisteredCount());
        client.reset();
        ASSERT_TRUE(WaitForSockets(0));
        EXPECT_EQ(0, server->RightsManager().RegisteredCount());
        EXPECT_EQ(arrived, left);
        arrived.clear();
        left.clear();
        if (!reached) {
            break;
        }
    }
    auto next = Client();
    EXPECT_EQ(1, next->Register());
}

// A host may show a message when a client goes: the box's event loop
// serves the other sockets meanwhile, and one listed before the leaving
// client's may go too. The leaving socket is still the one taken out of the
// list, and a later client keeps its place.
TEST_F(CommunicationServerTest, AClientThatGoesWhileTheHostIsToldOfAnotherLeavingLeavesTheOthersListed)
{
    auto a = Client();
    ASSERT_EQ(1, a->Register());
    auto b = Client();
    ASSERT_EQ(2, b->Register());
    auto c = Client();
    ASSERT_EQ(3, c->Register());
    ASSERT_EQ(3, server->CommunicationServer()->SocketCount());
    bool told = false;
    const QMetaObject::Connection box =
        QObject::connect(server, &IS_InstrumentServer::sig_ClientDisconnected, [&](int32_t client) {
            if (client != 2 || told) {
                return;
            }
            told = true;
            a->Socket().disconnectFromHost();
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return server->RightsManager().RegisteredCount() == 2; }, 5000));
        });
    b->Socket().disconnectFromHost();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return told && server->RightsManager().RegisteredCount() == 1; }, 5000));
    QObject::disconnect(box);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(WaitForSockets(1));
    IS_CommunicationServer& network = *server->CommunicationServer();
    EXPECT_EQ(nullptr, network.SocketOfClient(1));
    EXPECT_EQ(nullptr, network.SocketOfClient(2));
    ASSERT_NE(nullptr, network.SocketOfClient(3));
    EXPECT_NE(QStringLiteral("Unknown"), network.ClientAddress(3));
    EXPECT_EQ(QStringLiteral("2"),
              Message(c->Command(QStringLiteral("NbrInstruments"), {QStringLiteral("1")})));
}

// A client's leave frees its id before the host is told that it masters
// its instruments no more: a newcomer that comes in that box's event loop
// is given the same id, while the leaving socket is still listed. The
// newcomer is a client of its own: when it goes too, its leave is told and
// its registration undone.
TEST_F(CommunicationServerTest, ANewcomerGivenTheIdOfALeavingClientIsUnregisteredWhenItGoes)
{
    int32_t leaving = 0;
    auto a = Registered(leaving);
    ASSERT_TRUE(a->Command(QStringLiteral("Stop"), {QStringLiteral("0")}));
    ASSERT_EQ(leaving, server->RightsManager().MasterOf(0));
    std::unique_ptr<ServerTestClient> newcomer;
    int32_t newcomerId = 0;
    std::vector<int32_t> told;
    const QMetaObject::Connection leaves =
        QObject::connect(server, &IS_InstrumentServer::sig_ClientDisconnected,
                         [&](int32_t client) { told.push_back(client); });
    const QMetaObject::Connection box =
        QObject::connect(server, &IS_InstrumentServer::sig_SetInstrumentMaster,
                         [&](const IS_IdentityBase&, int32_t, bool master) {
                             if (master || newcomer) {
                                 return;
                             }
                             newcomer = Client();
                             newcomerId = newcomer->Register();
                             newcomer->Socket().disconnectFromHost();
                             EXPECT_TRUE(QTest::qWaitFor([&] { return told.size() == 2; }, 5000));
                         });
    a->Socket().disconnectFromHost();
    EXPECT_TRUE(QTest::qWaitFor([&] { return newcomer && WaitForSockets(0); }, 5000));
    QObject::disconnect(box);
    QObject::disconnect(leaves);
    EXPECT_EQ(leaving, newcomerId);
    EXPECT_EQ((std::vector<int32_t>{leaving, newcomerId}), told);
    EXPECT_EQ(0, server->RightsManager().RegisteredCount());
}

// A host may greet a new client with a box: its event loop serves the
// other clients meanwhile. The registration that announced the client goes
// on as its own caller, on its own socket.
TEST_F(CommunicationServerTest, ACommandServedWhileTheHostIsToldOfANewClientLeavesThatRegistrationItsCaller)
{
    auto b = Client();
    ASSERT_EQ(1, b->Register());
    auto a = Client();
    QString servedMeanwhile;
    int32_t callerMeanwhile = -2;
    const QMetaObject::Connection box =
        QObject::connect(server, &IS_InstrumentServer::sig_NewClientConnected, [&](int32_t, const QString&) {
            if (!servedMeanwhile.isEmpty()) {
                return;
            }
            servedMeanwhile = Message(b->Command(QStringLiteral("NbrInstruments"), {QStringLiteral("1")}));
            callerMeanwhile = server->CallingClient();
        });
    const int32_t id = a->Register();
    QObject::disconnect(box);
    EXPECT_EQ(QStringLiteral("2"), servedMeanwhile);
    EXPECT_EQ(2, id);
    // The socket that asked had no id yet: its caller may read only.
    EXPECT_EQ(IS_CommunicationServer::UnknownCaller, callerMeanwhile);
    // The new client's socket is its synchronous one: it may take an
    // instrument.
    a->Command(QStringLiteral("Stop"), {QStringLiteral("1")});
    EXPECT_EQ(2, server->RightsManager().MasterOf(1));
    EXPECT_EQ(0, server->CallingClient());
}

// A client may send its frames without waiting for the replies. While the
// host's box for one of them runs the event loop, the reply before it goes
// out: the frames behind are read and served after that command, whole, and
// each reply carries its own frame's words.
TEST_F(CommunicationServerTest, FramesBehindOneWhoseHostBoxRunsTheEventLoopAreServedAfterItWhole)
{
    auto a = Client();
    int flushed = 0;
    bool told = false;
    QMetaObject::Connection watch;
    const QMetaObject::Connection box =
        QObject::connect(server, &IS_InstrumentServer::sig_NewClientConnected, [&](int32_t, const QString&) {
            if (told) {
                return;
            }
            told = true;
            IS_SocketServer* socket = server->CommunicationServer()->SocketOfClient(0);
            ASSERT_NE(nullptr, socket);
            watch = QObject::connect(socket, &QIODevice::bytesWritten, [&flushed] { ++flushed; });
            EXPECT_TRUE(QTest::qWaitFor([&flushed] { return flushed > 0; }, 5000));
        });
    const QByteArray count =
        ServerTestClient::CommandText(QStringLiteral("NbrInstruments"), {QStringLiteral("1")});
    a->SendFrame(IS_FrameHeader::CommandKind, 0, 1, count);
    a->SendFrame(IS_FrameHeader::CommandKind, 0, 2,
                 ServerTestClient::CommandText(QStringLiteral("GetID"), {}));
    a->SendFrame(IS_FrameHeader::CommandKind, 0, 3, count);
    std::vector<ServerTestClient::Frame> replies;
    for (int k = 0; k < 3; ++k) {
        if (const std::optional<ServerTestClient::Frame> reply = a->NextReply()) {
            replies.push_back(*reply);
        }
    }
    QObject::disconnect(box);
    QObject::disconnect(watch);
    ASSERT_TRUE(told);
    ASSERT_EQ(3u, replies.size());
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(k + 1, replies[static_cast<size_t>(k)].first.word2);
        const std::unique_ptr<Z_Property> reply =
            Z_Property::FromCStringPrivate(replies[static_cast<size_t>(k)].second.constData(), nullptr);
        const Z_String* text = reply ? reply->StringChild(k == 1 ? "value.msg" : "msg", -1) : nullptr;
        ASSERT_NE(nullptr, text) << replies[static_cast<size_t>(k)].second.toStdString();
        EXPECT_EQ(k == 1 ? QStringLiteral("1") : QStringLiteral("2"), QString::fromUtf8(text->Data()));
    }
    EXPECT_EQ(1, server->RightsManager().RegisteredCount());
}

// A client may go while the host's box for its own command runs the event
// loop: its socket is taken out of the list there, and the command it sent
// ends on it all the same; the socket goes once that command is over.
TEST_F(CommunicationServerTest, AClientThatGoesWhileTheHostIsToldOfItsOwnCommandLetsTheCommandEnd)
{
    auto a = Client();
    auto b = Client();
    ASSERT_EQ(1, b->Register());
    QPointer<IS_SocketServer> served;
    bool told = false;
    const QMetaObject::Connection box =
        QObject::connect(server, &IS_InstrumentServer::sig_NewClientConnected, [&](int32_t, const QString&) {
            if (told) {
                return;
            }
            told = true;
            served = server->CommunicationServer()->SocketOfClient(0);
            ASSERT_FALSE(served.isNull());
            a->Socket().disconnectFromHost();
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return server->CommunicationServer()->SocketCount() == 1; }, 5000));
            // The box's event loop goes on with the deletions asked in it.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        });
    a->SendFrame(IS_FrameHeader::CommandKind, 0, 1,
                 ServerTestClient::CommandText(QStringLiteral("GetID"), {}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return told && served.isNull(); }, 5000));
    QObject::disconnect(box);
    ASSERT_TRUE(told);
    EXPECT_EQ(1, server->CommunicationServer()->SocketCount());
    // The client that went is told gone and registered no longer.
    EXPECT_EQ(1, server->RightsManager().RegisteredCount());
    EXPECT_EQ(QStringLiteral("2"),
              Message(b->Command(QStringLiteral("NbrInstruments"), {QStringLiteral("1")})));
}

TEST_F(CommunicationServerTest, CommandsShapeTheirRepliesAsTheTableSays)
{
    auto client = Client();
    ASSERT_EQ(1, client->Register());
    const auto ranges =
        client->Command(QStringLiteral("GetAttrRanges"), {QStringLiteral("0"), QStringLiteral("a@@b@@@@c")});
    ASSERT_TRUE(ranges);
    EXPECT_EQ(3, ranges->ValueAsInteger(0, "List.listCount", -1));
    EXPECT_NE(nullptr, ranges->MetaProperty("List.1", -1));
    EXPECT_EQ(nullptr, ranges->MetaProperty("List.2", -1));
    EXPECT_EQ(QStringLiteral("The request 'GetAttrRanges' is invalid."), Message(ranges));

    EXPECT_EQ(QStringLiteral("[value=\"1@@two@@n/a\"]"),
              Text(client->Command(QStringLiteral("GetAttrValues"),
                                   {QStringLiteral("0"), QStringLiteral("a@@b@@z")})));
    // An attribute whose text is empty reads as the empty text.
    first->Scripted().attributes[QStringLiteral("empty")] = QString();
    EXPECT_EQ(QStringLiteral("[value=\"\"]"),
              Text(client->Command(QStringLiteral("GetAttrValues"),
                                   {QStringLiteral("0"), QStringLiteral("empty")})));
    first->Scripted().attributes.erase(QStringLiteral("empty"));
    EXPECT_EQ(QStringLiteral("[value=\"a@@b\"]"),
              Text(client->Command(QStringLiteral("AttributesList"), {QStringLiteral("0")})));
    EXPECT_EQ(QString(),
              Text(client->Command(QStringLiteral("SetAttrValues"),
                                   {QStringLiteral("0"), QStringLiteral("a@@b"), QStringLiteral("5@@6")})));
    EXPECT_EQ((QStringList{"a=5", "b=6"}), first->Recorded().writes);
    EXPECT_EQ(QStringLiteral("Continue"), [&] {
        first->Scripted().reply = QString();
        const QString text = Text(client->Command(QStringLiteral("Continue"), {QStringLiteral("0")}));
        return text == QStringLiteral("[value= [msg=\"\"]]") ? first->Recorded().calls.last() : text;
    }());
    first->Scripted().reply = QStringLiteral("Run refused");
    const auto run = client->Command(QStringLiteral("Run"), {QStringLiteral("0"), QStringLiteral("2")});
    EXPECT_EQ(-2146819581, Status(run));
    EXPECT_EQ(QStringLiteral("Run refused"), Message(run));
    EXPECT_EQ(QStringLiteral("0"),
              Message(client->Command(QStringLiteral("DataSourceExists"), {QStringLiteral("CHS::11::ch3")})));
    EXPECT_EQ(QStringLiteral("1"),
              Message(client->Command(QStringLiteral("DataSourceExists"), {QStringLiteral("CHS::11::ch2")})));
    EXPECT_EQ(QString(), Text(client->Command(QStringLiteral("SetOption"),
                                              {QStringLiteral("other"), QStringLiteral("0")})));
    EXPECT_EQ(QString(),
              Text(client->Command(QStringLiteral("SetOption"),
                                   {QStringLiteral("hasFreshCalibTempCheck"), QStringLiteral("0")})));
    EXPECT_EQ(0, IS_Options::instance()->Value(QStringLiteral("hasFreshCalibTempCheck")).toInt());
    const QString configuration = Text(client->Command(QStringLiteral("SystemConfiguration")));
    EXPECT_EQ(2, configuration.count(QLatin1String("[instrumentConfig="))) << configuration.toStdString();
}

TEST_F(CommunicationServerTest, EveryCommandOfTheTableIsAnswered)
{
    auto client = Client();
    ASSERT_EQ(1, client->Register());
    EXPECT_STREQ("GetID", IS_CommunicationServer::CommandName(0));
    EXPECT_STREQ("RegisterSocket", IS_CommunicationServer::CommandName(20));
    EXPECT_STREQ("LockFrontPanel", IS_CommunicationServer::CommandName(33));
    EXPECT_EQ(nullptr, IS_CommunicationServer::CommandName(34));
    QStringList functions;
    for (int index = 0; index < IS_CommunicationServer::CommandCount; ++index) {
        functions.append(QString::fromLatin1(IS_CommunicationServer::CommandName(index)));
    }
    EXPECT_EQ(34, QSet<QString>(functions.begin(), functions.end()).size());
    for (const QString& function : functions) {
        SCOPED_TRACE(function.toStdString());
        const QString reply = client->CommandReplyText(
            function, {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1")});
        EXPECT_TRUE(reply.startsWith(QLatin1String("[Param1="))) << reply.toStdString();
        EXPECT_FALSE(reply.contains(QLatin1String("The service requested is invalid.")))
            << reply.toStdString();
    }
    const QString configure = client->CommandReplyText(QStringLiteral("Configure"), {QStringLiteral("1")});
    EXPECT_TRUE(configure.contains(QLatin1String("The request 'Configure' is invalid.")));
    client->SendFrame(0, 0, 0, "[request=[Function=\"Configure\"][Param1=\"0\"][Param2=[x=1]]]");
    ASSERT_TRUE(client->NextReply());
    EXPECT_TRUE(first->Recorded().calls.last().startsWith(QLatin1String("Configure [Param2=")));
}

TEST_F(CommunicationServerTest, BadAndCutFramesAreAnsweredWithoutHarm)
{
    auto client = Client();
    struct Case
    {
        int32_t kind;
        QByteArray body;
        int32_t status;
    };
    for (const Case& c :
         {Case{7, "[request=[Function=\"GetID\"]]", -2146819582}, Case{0, "no property here", -2146819582},
          Case{0, "[[Function=\"GetID\"]", static_cast<int32_t>(0x800A1201u)},
          Case{0, QByteArray(), -2146819582}}) {
        SCOPED_TRACE(c.body.toStdString());
        client->SendFrame(c.kind, 0, 9, c.body);
        const auto reply = client->NextReply();
        ASSERT_TRUE(reply);
        EXPECT_EQ(c.kind, reply->first.word0);
        EXPECT_EQ(9, reply->first.word2);
        EXPECT_EQ(0, reply->first.packetCode);
        const auto tree = Z_Property::FromCStringPrivate(reply->second.constData(), nullptr);
        EXPECT_EQ(c.status, Status(tree)) << reply->second.toStdString();
    }
    // A header and body in pieces with the event loop running between them.
    QByteArray frame;
    {
        const QByteArray body =
            ServerTestClient::CommandText(QStringLiteral("NbrInstruments"), {QStringLiteral("1")});
        IS_FrameHeader::Image image{};
        IS_FrameHeader{0, 0, 3, static_cast<uint32_t>(body.size())}.ToImage(image);
        frame = QByteArray(reinterpret_cast<const char*>(image.data()), 16) + body;
    }
    for (qsizetype offset = 0; offset < frame.size(); offset += 7) {
        client->Socket().write(frame.mid(offset, 7));
        QTest::qWait(1);
    }
    const auto reply = client->NextReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(3, reply->first.word2);
    EXPECT_TRUE(reply->second.contains("msg=\"2\""));
    // A body over 1 MiB closes the connection.
    client->SendFrame(0, 0, 0, QByteArray(IS_SocketServer::MaxBodyLength + 1, 'x'));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !client->IsConnected(); }, 5000));
    EXPECT_TRUE(WaitForSockets(0));
}

TEST_F(CommunicationServerTest, AClientThatNeverReadsOrTricklesHoldsNoOneElse)
{
    auto silent = Client();
    auto trickling = Client();
    auto busy = Client();
    const QByteArray request = ServerTestClient::CommandText(QStringLiteral("SystemConfiguration"), {});
    for (int k = 0; k < 2000; ++k) {
        silent->SendFrame(0, 0, k, request);
    }
    const QByteArray half =
        ServerTestClient::CommandText(QStringLiteral("NbrInstruments"), {QStringLiteral("1")});
    IS_FrameHeader::Image image{};
    IS_FrameHeader{0, 0, 0, static_cast<uint32_t>(half.size())}.ToImage(image);
    trickling->Socket().write(reinterpret_cast<const char*>(image.data()), 16);
    trickling->Socket().write(half.left(5));
    for (int k = 0; k < 50; ++k) {
        busy->SendFrame(
            0, 0, k, ServerTestClient::CommandText(QStringLiteral("NbrInstruments"), {QStringLiteral("1")}));
        const auto reply = busy->NextReply();
        ASSERT_TRUE(reply) << k;
        EXPECT_EQ(k, reply->first.word2);
    }
    trickling->Socket().write(half.mid(5));
    const auto late = trickling->NextReply();
    ASSERT_TRUE(late);
    EXPECT_TRUE(late->second.contains("msg=\"2\""));
}

TEST_F(CommunicationServerTest, TraceRequestsForUnknownNamesGetAnEmptyReply)
{
    auto client = Client();
    const auto unknown = client->TraceRequest(QStringLiteral("CHS::99::ch1"), QByteArray(56, '\0'));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(IS_FrameHeader::TraceRequestKind, unknown->first.word0);
    EXPECT_TRUE(unknown->second.isEmpty());
    client->SendFrame(IS_FrameHeader::TraceRequestKind, 0, 0, "no zero byte");
    const auto cut = client->NextReply();
    ASSERT_TRUE(cut);
    EXPECT_TRUE(cut->second.isEmpty());
}

TEST_F(CommunicationServerTest, StoppingTheNetworkRemovesAsynchronousSocketsFirst)
{
    auto a = Client();
    auto b = Client();
    auto stranger = Client();
    ASSERT_EQ(1, a->Register());
    b->SendFrame(0, 0, 0,
                 ServerTestClient::CommandText(QStringLiteral("RegisterSocket"), {QStringLiteral("1")}));
    ASSERT_TRUE(b->NextReply());
    TakeLines();
    server->Start(true);
    const QStringList lines = TakeLines();
    const QStringList removed = Messages(lines, QStringLiteral("has been removed"));
    ASSERT_EQ(3, removed.size()) << removed.join('|').toStdString();
    EXPECT_TRUE(removed[0].startsWith(QLatin1String("The asynchronous socket of client id '1'")))
        << removed.join('|').toStdString();
    EXPECT_TRUE(removed[1].startsWith(QLatin1String("The synchronous socket of client id '1'")));
    EXPECT_TRUE(removed[2].startsWith(QLatin1String("The asynchronous socket of an unknown client")));
    EXPECT_EQ(0, server->RightsManager().RegisteredCount());
    EXPECT_EQ(0, server->CommunicationServer()->SocketCount());
}

// A restart deletes the network it replaces, whose end closes every
// client's sockets: an exception let out there ends the program. An
// allocation that fails there, whichever it is, still leaves every socket
// taken out and their clients forgotten (only untold), and the new network
// serves the next client.
TEST_F(CommunicationServerTest, ANetworkThatRunsOutOfMemoryAsItGoesTakesEverySocketOut)
{
    for (long number = 1;; ++number) {
        SCOPED_TRACE("allocation " + std::to_string(number));
        auto registered = Client();
        auto stranger = Client();
        ASSERT_EQ(1, registered->Register());
        ASSERT_TRUE(WaitForSockets(2));
        bool reached = false;
        QPointer<IS_CommunicationServer> network = server->CommunicationServer();
        // Armed as the old network goes, given up once it has gone.
        const QMetaObject::Connection arm =
            QObject::connect(server, &IS_InstrumentServer::sig_ServerTask, [&](const QString& task) {
                if (task.contains(QLatin1String("Communication Server"))) {
                    failing_allocations::failed = false;
                    failing_allocations::failsAlone = true;
                    failing_allocations::allocationsUntilFailure = number;
                }
            });
        QObject::connect(network, &QObject::destroyed, [&] {
            failing_allocations::allocationsUntilFailure = 0;
            failing_allocations::failsAlone = false;
            reached = failing_allocations::failed;
        });
        server->Start(true);
        QObject::disconnect(arm);
        ASSERT_NE(nullptr, server->CommunicationServer());
        port = server->CommunicationServer()->ListeningPort();
        EXPECT_TRUE(network.isNull());
        EXPECT_EQ(0, server->RightsManager().RegisteredCount());
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return !registered->IsConnected() && !stranger->IsConnected(); }, 5000));
        if (!reached) {
            break;
        }
    }
    auto next = Client();
    EXPECT_EQ(1, next->Register());
}

// The server's log shows a reply's message as the client reads it: the
// replies are UTF-8, letters beyond ASCII included.
TEST_F(CommunicationServerTest, TheLogShowsARepliesMessageAsSent)
{
    auto client = Client();
    ASSERT_EQ(1, client->Register());
    for (const QString& message : {QStringLiteral("Run refused: /tmp/plain"),
                                   QStringLiteral("Run refused: /tmp/r\u00e9glages \u00b5V")}) {
        SCOPED_TRACE(message.toStdString());
        first->Scripted().reply = message;
        TakeLines();
        const auto run = client->Command(QStringLiteral("Run"), {QStringLiteral("0"), QStringLiteral("2")});
        ASSERT_EQ(message, Message(run));
        const QStringList lines = TakeLines();
        EXPECT_EQ(1, Messages(lines, message).size()) << lines.join(QLatin1Char('\n')).toStdString();
    }
}

// Letters that Latin-1 has no place for are logged as sent too, not as
// question marks.
TEST_F(CommunicationServerTest, TheLogShowsARepliesLettersBeyondLatin1AsSent)
{
    auto client = Client();
    ASSERT_EQ(1, client->Register());
    for (const QString& message : {QStringLiteral("Run refused: /tmp/\u6570\u636e"),
                                   QStringLiteral("Run refused: 50 \u03a9, r\u00e9glages \u2264 3"),
                                   QStringLiteral("Run refused: \U0001F4C1 /tmp")}) {
        SCOPED_TRACE(message.toStdString());
        first->Scripted().reply = message;
        TakeLines();
        const auto run = client->Command(QStringLiteral("Run"), {QStringLiteral("0"), QStringLiteral("2")});
        ASSERT_EQ(message, Message(run));
        const QStringList lines = TakeLines();
        EXPECT_EQ(1, Messages(lines, message).size()) << lines.join(QLatin1Char('\n')).toStdString();
    }
}

namespace {

// A command frame whose header may announce another length than the body's.
QByteArray RawFrame(int32_t kind, int32_t word2, const QByteArray& body, uint32_t declared)
{
    IS_FrameHeader::Image image{};
    IS_FrameHeader{kind, 0, word2, declared}.ToImage(image);
    return QByteArray(reinterpret_cast<const char*>(image.data()), static_cast<qsizetype>(image.size())) +
           body;
}

QByteArray RawFrame(int32_t kind, int32_t word2, const QByteArray& body)
{
    return RawFrame(kind, word2, body, static_cast<uint32_t>(body.size()));
}

// Whether a reply body is empty or a property text the parser takes.
bool Parses(const QByteArray& body)
{
    if (body.isEmpty()) {
        return true;
    }
    try {
        return Z_Property::FromCStringPrivate(body.constData(), nullptr) != nullptr;
    } catch (const Z_Exception&) {
        return false;
    }
}

} // namespace

// Every command with parameter texts at the limits gets exactly one reply,
// in order, that the client can parse; texts beyond Latin-1, brackets,
// quotes and long texts written to an attribute read back as they were
// sent; the server goes on serving.
TEST_F(CommunicationServerTest, EveryCommandAnswersParametersAtTheLimits)
{
    auto client = Client();
    ASSERT_EQ(1, client->Register());
    const std::vector<QString> values = {QString(),
                                         QStringLiteral("nan"),
                                         QStringLiteral("-inf"),
                                         QStringLiteral("-1"),
                                         QStringLiteral("2147483648"),
                                         QStringLiteral("-2147483649"),
                                         QStringLiteral("1e308"),
                                         QStringLiteral("r\u00e9glage \u00b5V \u20ac \U0001F600"),
                                         QStringLiteral("a@@b@@"),
                                         QStringLiteral("@@@@"),
                                         QStringLiteral("]]\"[[\\"),
                                         QString(200000, QLatin1Char('z'))};
    int32_t word2 = 100;
    for (int index = 0; index < IS_CommunicationServer::CommandCount; ++index) {
        const QString function = QString::fromLatin1(IS_CommunicationServer::CommandName(index));
        if (function == QLatin1String("GetID") || function == QLatin1String("RegisterSocket")) {
            continue;
        }
        SCOPED_TRACE(function.toStdString());
        const int32_t firstWord2 = word2 + 1;
        for (const QString& value : values) {
            client->SendFrame(IS_FrameHeader::CommandKind, 0, ++word2,
                              ServerTestClient::CommandText(function, {QStringLiteral("0"), value, value}));
        }
        for (int32_t expected = firstWord2; expected <= word2; ++expected) {
            const auto reply = client->NextReply();
            ASSERT_TRUE(reply);
            EXPECT_EQ(expected, reply->first.word2);
            EXPECT_TRUE(Parses(reply->second)) << reply->second.left(200).toStdString();
        }
    }
    for (const QString& value : values) {
        SCOPED_TRACE(value.left(20).toStdString());
        client->Command(QStringLiteral("SetAttributeValue"),
                        {QStringLiteral("0"), QStringLiteral("b"), value});
        const auto read =
            client->Command(QStringLiteral("GetAttributeValue"), {QStringLiteral("0"), QStringLiteral("b")});
        const Z_String* text = read ? read->StringChild("value", -1) : nullptr;
        ASSERT_NE(nullptr, text);
        EXPECT_EQ(value, QString::fromUtf8(text->Data()));
    }
    EXPECT_EQ(QStringLiteral("2"),
              Message(client->Command(QStringLiteral("NbrInstruments"), {QStringLiteral("1")})));
}

// A body cut anywhere, or with a zero byte, bytes that are no UTF-8 or an
// open quote after the cut, sets both attributes of the request or
// neither, and is answered once.
TEST_F(CommunicationServerTest, ACutOrSpoiledBodyWritesTheWholeRequestOrNothing)
{
    auto client = Client();
    ASSERT_EQ(1, client->Register());
    const QByteArray whole =
        ServerTestClient::CommandText(QStringLiteral("SetAttrValues"),
                                      {QStringLiteral("0"), QStringLiteral("a@@b"), QStringLiteral("7@@8")});
    int32_t word2 = 0;
    for (qsizetype cut = 0; cut <= whole.size(); ++cut) {
        SCOPED_TRACE(whole.left(cut).toStdString());
        const qsizetype before = first->Recorded().writes.size();
        const int32_t firstWord2 = word2 + 1;
        for (const QByteArray& body :
             {whole.left(cut), whole.left(cut) + QByteArray(1, '\0') + whole.mid(cut),
              whole.left(cut) + "\xff\xfe\xc0", whole.left(cut) + "\"", whole.left(cut) + "\\"}) {
            client->SendFrame(IS_FrameHeader::CommandKind, 0, ++word2, body);
        }
        for (int32_t expected = firstWord2; expected <= word2; ++expected) {
            const auto reply = client->NextReply();
            ASSERT_TRUE(reply);
            EXPECT_EQ(expected, reply->first.word2);
            EXPECT_TRUE(Parses(reply->second)) << reply->second.toStdString();
        }
        // Each request served wrote both attributes, in order.
        const QStringList added = first->Recorded().writes.mid(before);
        ASSERT_EQ(0, added.size() % 2) << added.join(',').toStdString();
        for (qsizetype k = 0; k < added.size(); k += 2) {
            EXPECT_EQ((QStringList{"a=7", "b=8"}), added.mid(k, 2));
        }
    }
    // A configuration cut anywhere, after one of its items too, reaches no
    // instrument: the request is refused as the parser refuses a text that
    // ends too soon. Whole, it reaches the instrument once.
    const QByteArray configure =
        "[request=[Function=\"Configure\"][Param1=\"0\"][Param2=[x=1][y=[z=\"2\"]]]]";
    for (qsizetype cut = 0; cut <= configure.size(); ++cut) {
        SCOPED_TRACE(configure.left(cut).toStdString());
        const qsizetype before = first->Recorded().calls.size();
        client->SendFrame(IS_FrameHeader::CommandKind, 0, ++word2, configure.left(cut));
        const auto reply = client->NextReply();
        ASSERT_TRUE(reply);
        const QStringList calls = first->Recorded().calls.mid(before);
        if (cut < configure.size()) {
            EXPECT_TRUE(calls.isEmpty()) << calls.join(',').toStdString();
            const auto tree = Z_Property::FromCStringPrivate(reply->second.constData(), nullptr);
            EXPECT_NE(0, Status(tree)) << reply->second.toStdString();
        } else {
            ASSERT_EQ(1, calls.size());
            EXPECT_EQ(QStringLiteral("Configure [Param2= [x=1] [y= [z=\"2\"]]]"), calls[0].simplified());
        }
    }
    // A cut after a whole item is refused as a text that ends too soon.
    client->SendFrame(IS_FrameHeader::CommandKind, 0, ++word2, configure.left(configure.indexOf("[y=")));
    const auto cut = client->NextReply();
    ASSERT_TRUE(cut);
    const auto tree = Z_Property::FromCStringPrivate(cut->second.constData(), nullptr);
    EXPECT_EQ(static_cast<int32_t>(0x800A1201u), Status(tree)) << cut->second.toStdString();
    EXPECT_EQ(QStringLiteral("Bad Property syntax: unexpected EOS"), Message(tree));
    // Text behind a whole request, and a second request behind it, change
    // nothing of what is served.
    for (const QByteArray& tail : {QByteArray("\n"), QByteArray(" trailing"), QByteArray("[other=1]")}) {
        SCOPED_TRACE(tail.toStdString());
        const qsizetype before = first->Recorded().calls.size();
        client->SendFrame(IS_FrameHeader::CommandKind, 0, ++word2, configure + tail);
        ASSERT_TRUE(client->NextReply());
        EXPECT_EQ(before + 1, first->Recorded().calls.size());
    }
}

// A frame cut at every byte boundary over two writes, and fifty frames in
// one write, are each answered once and in order.
TEST_F(CommunicationServerTest, FramesCutAtEveryByteOrJoinedAreAnsweredOnceInOrder)
{
    auto client = Client();
    const QByteArray body =
        ServerTestClient::CommandText(QStringLiteral("NbrInstruments"), {QStringLiteral("1")});
    const QByteArray frame = RawFrame(IS_FrameHeader::CommandKind, 5, body);
    for (qsizetype split = 1; split < frame.size(); ++split) {
        client->Socket().write(frame.left(split));
        client->Socket().flush();
        QTest::qWait(1);
        client->Socket().write(frame.mid(split));
        const auto reply = client->NextReply();
        ASSERT_TRUE(reply) << split;
        EXPECT_EQ(5, reply->first.word2);
        EXPECT_TRUE(reply->second.contains("msg=\"2\"")) << split;
    }
    QByteArray joined;
    for (int32_t k = 0; k < 50; ++k) {
        joined += RawFrame(IS_FrameHeader::CommandKind, k, body);
    }
    // Sent in pieces that cut the frames at other places each time.
    for (qsizetype offset = 0, piece = 1; offset < joined.size(); offset += piece, piece = piece % 37 + 1) {
        client->Socket().write(joined.mid(offset, piece));
    }
    for (int32_t k = 0; k < 50; ++k) {
        const auto reply = client->NextReply();
        ASSERT_TRUE(reply) << k;
        EXPECT_EQ(k, reply->first.word2);
    }
    EXPECT_FALSE(client->NextReply(100));
}

// Two clients that send their writes to one instrument byte by byte, each
// byte of one between two of the other, get their own replies; only the
// master's write is applied.
TEST_F(CommunicationServerTest, FramesInterleavedFromTwoClientsOnOneInstrumentStayApart)
{
    auto a = Client();
    auto b = Client();
    ASSERT_EQ(1, a->Register());
    ASSERT_EQ(2, b->Register());
    const QByteArray fromA = RawFrame(
        IS_FrameHeader::CommandKind, 1,
        ServerTestClient::CommandText(QStringLiteral("SetAttributeValue"),
                                      {QStringLiteral("0"), QStringLiteral("a"), QStringLiteral("from-a")}));
    const QByteArray fromB = RawFrame(
        IS_FrameHeader::CommandKind, 2,
        ServerTestClient::CommandText(QStringLiteral("SetAttributeValue"),
                                      {QStringLiteral("0"), QStringLiteral("a"), QStringLiteral("from-b")}));
    ASSERT_TRUE(a->Command(QStringLiteral("Stop"), {QStringLiteral("0")}));
    ASSERT_EQ(1, server->RightsManager().MasterOf(0));
    for (qsizetype k = 0; k < std::max(fromA.size(), fromB.size()); ++k) {
        for (const auto& [client, frame] : {std::pair{a.get(), &fromA}, std::pair{b.get(), &fromB}}) {
            if (k < frame->size()) {
                client->Socket().write(frame->mid(k, 1));
                client->Socket().flush();
            }
        }
        QTest::qWait(0);
    }
    const auto replyA = a->NextReply();
    const auto replyB = b->NextReply();
    ASSERT_TRUE(replyA);
    ASSERT_TRUE(replyB);
    EXPECT_EQ(1, replyA->first.word2);
    EXPECT_EQ(2, replyB->first.word2);
    EXPECT_TRUE(replyA->second.isEmpty() || !replyA->second.contains("error"))
        << replyA->second.toStdString();
    EXPECT_TRUE(replyB->second.contains("another client is the master")) << replyB->second.toStdString();
    EXPECT_EQ((QStringList{"a=from-a"}), first->Recorded().writes);
}

// Connections that close in the middle of a frame or while their replies
// are being written, or that announce a body of 2 GiB or more and send a
// few bytes, go without holding the others.
TEST_F(CommunicationServerTest, ConnectionsClosedMidFrameOrMidReplyHoldNoOne)
{
    auto staying = Client();
    ASSERT_TRUE(WaitForSockets(1));
    const QByteArray frame =
        RawFrame(IS_FrameHeader::CommandKind, 1,
                 ServerTestClient::CommandText(QStringLiteral("NbrInstruments"), {QStringLiteral("1")}));
    const auto served = [&] {
        return Message(staying->Command(QStringLiteral("NbrInstruments"), {QStringLiteral("1")})) ==
               QStringLiteral("2");
    };
    for (const qsizetype cut : {qsizetype{3}, qsizetype{16}, qsizetype{20}, frame.size() - 1}) {
        SCOPED_TRACE(cut);
        auto leaving = Client();
        leaving->Socket().write(frame.left(cut));
        leaving->Socket().flush();
        QTest::qWait(10);
        leaving->Socket().abort();
        EXPECT_TRUE(WaitForSockets(1));
        EXPECT_TRUE(served());
    }
    {
        auto leaving = Client();
        for (int32_t k = 0; k < 200; ++k) {
            leaving->SendFrame(IS_FrameHeader::CommandKind, 0, k,
                               ServerTestClient::CommandText(QStringLiteral("SystemConfiguration"), {}));
        }
        leaving->Socket().flush();
        // Some replies are on their way when the connection goes.
        ASSERT_TRUE(QTest::qWaitFor([&] { return leaving->Socket().bytesAvailable() > 0; }, 5000));
        leaving->Socket().abort();
    }
    EXPECT_TRUE(WaitForSockets(1));
    EXPECT_TRUE(served());
    for (const uint32_t declared : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, IS_SocketServer::MaxBodyLength}) {
        SCOPED_TRACE(declared);
        auto leaving = Client();
        leaving->Socket().write(
            RawFrame(IS_FrameHeader::CommandKind, 1, "[request=[Function=\"GetID\"]]", declared));
        leaving->Socket().flush();
        EXPECT_TRUE(served());
        leaving->Socket().abort();
        EXPECT_TRUE(WaitForSockets(1));
    }
    EXPECT_EQ(0, server->RightsManager().RegisteredCount());
}

// The trace service answers a request that comes as a frame as it answers
// the in-process client: random requests for a trace of 3 segments of 500
// two-byte samples, inside and outside its slot, whole or spoiled, get the
// same reply block on both paths, and an empty frame body where the
// in-process reply is refused or absent.
TEST_F(CommunicationServerTest, TraceFramesAreAnsweredAsTheInProcessServiceAnswers)
{
    constexpr int32_t segments = 3;
    constexpr int32_t samples = 500;
    const QString serial = QStringLiteral("NET77");
    const QString name = QStringLiteral("CHS::%1::ch1").arg(serial);
    // The arrays go from the memory manager however the test ends.
    struct Registered
    {
        QString name;
        QString serial;
        ~Registered()
        {
            IS_MemoryManager::instance()->Release(name);
            IS_MemoryManager::instance()->Release(serial);
        }
    } const registered{name, serial};
    const auto image = DescriptorTemplate(2, segments, samples);
    const std::shared_ptr<IS_Waveform> waveform = IS_MemoryManager::instance()->WaveformArray(
        name, uint64_t{samples} * segments, segments, 2, 16, image.data(), 14, 2, 0);
    ASSERT_TRUE(waveform);
    const auto pool = IS_MemoryManager::instance()->ProducerConsumer(serial, false, 2);
    ASSERT_TRUE(pool);
    // The manager keeps a pool for the rest of the process: a repeat of this
    // test finds the last run's indexes, and its write would go to block 1.
    ASSERT_TRUE(pool->Reset());
    pool->Enable();
    ASSERT_TRUE(waveform->Allocate(samples, 2, segments, 16, 0));
    MVP_LittleEndian::PutInt32(waveform->SlotDescriptor(0), 1);
    MVP_LittleEndian::PutInt32(waveform->SlotDescriptor(0) + 4, 10);
    for (int32_t segment = 0; segment < segments; ++segment) {
        for (int32_t k = 0; k < samples; ++k) {
            const auto value = static_cast<int16_t>(segment * 1000 + k);
            std::memcpy(waveform->Data(segment, 0) + 2 * k, &value, 2);
        }
    }
    const int32_t block = pool->AcquireForWrite();
    ASSERT_EQ(0, block);
    pool->Publish(block);
    MVP_TraceDataReply::TraceMetaData::Image cached{};
    std::memcpy(cached.data(), waveform->SlotDescriptor(0), cached.size());
    const auto meta = MVP_TraceDataReply::TraceMetaData::FromImage(cached);

    auto client = Client();
    IS_CommunicationServer* service = server->CommunicationServer();
    std::mt19937 random(18);
    const auto pick = [&](int32_t low, int32_t high) {
        return std::uniform_int_distribution<int32_t>(low, high)(random);
    };
    std::vector<std::pair<QByteArray, QByteArray>> asked;
    for (int round = 0; round < 300; ++round) {
        MVP_TraceDataRequestBuilder builder;
        const int32_t kind =
            pick(0, 4) == 0 ? MVP_TraceDataRequest::Metadata : MVP_TraceDataRequest::TraceData;
        builder.Begin(kind);
        builder.SetHeaderParameters({round, 2, 3, 4, 5, 6, 7, 8, 0, pick(0, 3) == 0 ? 11 : 0});
        if (kind == MVP_TraceDataRequest::TraceData) {
            builder.AddTraceGroup(pick(0, 5) == 0 ? segments + 1 : meta.nbrSegments, meta.samplingFrequency,
                                  meta.delay, meta.timeOffset, meta.time2ndOffset, meta.time3rdOffset,
                                  meta.nbrSamples);
            const int32_t segment = pick(-1, segments);
            if (pick(0, 3) == 0) {
                std::vector<int32_t> indexes(static_cast<size_t>(pick(0, 6)));
                for (int32_t& index : indexes) {
                    index = pick(-2, samples + 2);
                }
                builder.AddEnvelope(segment, indexes.data(), static_cast<int32_t>(indexes.size()));
            } else {
                const int32_t first =
                    pick(0, 9) == 0 ? std::numeric_limits<int32_t>::max() - pick(0, 3) : pick(-3, samples);
                builder.AddDataRange(segment, first, pick(-2, samples + 3));
            }
        }
        QByteArray request(reinterpret_cast<const char*>(builder.Data()),
                           static_cast<qsizetype>(builder.Size()));
        // Some requests are spoiled: a byte changed, the end cut, or bytes
        // added behind the size word.
        switch (pick(0, 7)) {
        case 0:
            request[pick(0, static_cast<int32_t>(request.size()) - 1)] = static_cast<char>(pick(0, 255));
            break;
        case 1:
            request.truncate(pick(0, static_cast<int32_t>(request.size()) - 1));
            break;
        case 2:
            request += QByteArray(pick(1, 40), static_cast<char>(pick(0, 255)));
            break;
        default:
            break;
        }
        QByteArray inProcess;
        service->SendTraceRequest(inProcess, request, name, false);
        asked.emplace_back(request, inProcess);
    }
    // The frames go out together and are answered in order.
    for (const auto& [request, inProcess] : asked) {
        client->SendFrame(IS_FrameHeader::TraceRequestKind, 0, 0,
                          name.toUtf8() + QByteArray(1, '\0') + request);
    }
    int sent = 0;
    for (size_t round = 0; round < asked.size(); ++round) {
        SCOPED_TRACE(round);
        const QByteArray& inProcess = asked[round].second;
        const auto frame = client->NextReply();
        ASSERT_TRUE(frame);
        EXPECT_EQ(IS_FrameHeader::TraceRequestKind, frame->first.word0);
        const MVP_TraceDataReply view(reinterpret_cast<const uint8_t*>(inProcess.constData()),
                                      static_cast<size_t>(inProcess.size()));
        if (!view.IsWellFormed() || view.ReplyKind() == 0) {
            EXPECT_TRUE(frame->second.isEmpty()) << frame->second.size();
            continue;
        }
        ++sent;
        EXPECT_EQ(inProcess.left(static_cast<qsizetype>(view.Size())), frame->second);
    }
    EXPECT_LT(50, sent);
}

// A host told of a new client may restart the server there, inside the
// client's command: the network that command came on goes, yet the command
// ends on what it still uses, and the restarted server serves the next
// client.
TEST_F(CommunicationServerTest, ARestartByAHostToldOfAClientEndsItsCommandSafely)
{
    auto a = Client();
    bool restarted = false;
    const QMetaObject::Connection host =
        QObject::connect(server, &IS_InstrumentServer::sig_NewClientConnected, [&](int32_t, const QString&) {
            if (!restarted) {
                restarted = true;
                server->Start(true);
            }
        });
    a->SendFrame(IS_FrameHeader::CommandKind, 0, 0,
                 ServerTestClient::CommandText(QStringLiteral("GetID"), {}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return restarted; }, 5000));
    QObject::disconnect(host);
    // The retired network's objects go with the deferred deletions.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_EQ(0, server->CommunicationServer()->SocketCount());
    auto b = Client();
    EXPECT_GT(b->Register(), 0);
    EXPECT_EQ(1, server->CommunicationServer()->SocketCount());
}

// A host told of a client's leave may restart the server there, while the
// network still takes that client's sockets out: the leave ends on what it
// still uses, and the restarted server serves the next client.
TEST_F(CommunicationServerTest, ARestartByAHostToldOfAClientLeavingEndsTheLeaveSafely)
{
    auto a = Client();
    ASSERT_EQ(1, a->Register());
    auto b = Client();
    ASSERT_EQ(2, b->Register());
    bool restarted = false;
    const QMetaObject::Connection host =
        QObject::connect(server, &IS_InstrumentServer::sig_ClientDisconnected, [&](int32_t client) {
            if (client == 1 && !restarted) {
                restarted = true;
                server->Start(true);
            }
        });
    a->Socket().disconnectFromHost();
    EXPECT_TRUE(QTest::qWaitFor([&] { return restarted; }, 5000));
    QObject::disconnect(host);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_EQ(0, server->CommunicationServer()->SocketCount());
    auto c = Client();
    EXPECT_GT(c->Register(), 0);
    EXPECT_EQ(1, server->CommunicationServer()->SocketCount());
}

// The restart's end of the network closes every client's sockets, the
// leaving client's too, whose leave is still being told: the host hears of
// each client's leave once.
TEST_F(CommunicationServerTest, ARestartByAHostToldOfAClientLeavingTellsEachLeaveOnce)
{
    int32_t leaving = 0;
    auto a = Registered(leaving);
    int32_t staying = 0;
    auto b = Registered(staying);
    std::vector<int32_t> told;
    const QMetaObject::Connection host =
        QObject::connect(server, &IS_InstrumentServer::sig_ClientDisconnected, [&](int32_t client) {
            told.push_back(client);
            if (told.size() == 1) {
                server->Start(true);
            }
        });
    a->Socket().disconnectFromHost();
    EXPECT_TRUE(QTest::qWaitFor([&] { return told.size() >= 2; }, 5000));
    QObject::disconnect(host);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_EQ((std::vector<int32_t>{leaving, staying}), told);
    EXPECT_EQ(0, server->RightsManager().RegisteredCount());
}

// The restart's end of the network takes the leaving client's socket out
// while that socket still announces its loss, and then tells the host of
// the other clients' leaves, whose box runs the deletions asked meanwhile:
// the leaving socket outlives that box, since the system's socket code goes
// on with it once the announcement returns. Its peer may end its connection
// or reset it.
TEST_F(CommunicationServerTest, ARestartInALeaveWhoseNextBoxRunsTheDeletionsEndsTheLeaveSafely)
{
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "ended");
        int32_t leaving = 0;
        auto a = Registered(leaving);
        int32_t staying = 0;
        auto b = Registered(staying);
        bool restarted = false;
        bool boxed = false;
        const QMetaObject::Connection host =
            QObject::connect(server, &IS_InstrumentServer::sig_ClientDisconnected, [&](int32_t client) {
                if (client == leaving && !restarted) {
                    restarted = true;
                    server->Start(true);
                } else if (client == staying) {
                    boxed = true;
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                }
            });
        if (reset) {
            a->Socket().abort();
        } else {
            a->Socket().disconnectFromHost();
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return restarted; }, 5000));
        QObject::disconnect(host);
        EXPECT_TRUE(boxed);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        port = server->CommunicationServer()->ListeningPort();
        EXPECT_EQ(0, server->CommunicationServer()->SocketCount());
        EXPECT_EQ(0, server->RightsManager().RegisteredCount());
        auto c = Client();
        EXPECT_GT(c->Register(), 0);
    }
}

// A host told that a client became the master of the first instrument a
// store change holds may restart the server there: the client goes with
// the network it came on, and the rest of its command, which still checks
// the second instrument, is no caller's any more. It changes nothing, not
// even as the in-process caller while a client of the new network masters
// that instrument.
TEST_F(AutoStoreRightsTest, ARestartByAHostToldOfANewMasterLeavesTheRestOfTheCommandNoCaller)
{
    auto leaving = Client();
    ASSERT_EQ(1, leaving->Register());
    held = {first, second};
    std::unique_ptr<ServerTestClient> newcomer;
    const QMetaObject::Connection host = QObject::connect(
        server, &IS_InstrumentServer::sig_SetInstrumentMaster,
        [&](const IS_IdentityBase&, int32_t, bool master) {
            if (!master || newcomer) {
                return;
            }
            server->Start(true);
            ScriptedInstrument& again = Add(21);
            held = {&again, &Add(22)};
            port = server->CommunicationServer()->ListeningPort();
            newcomer = Client();
            ASSERT_GT(newcomer->Register(), 0);
            EXPECT_TRUE(Message(newcomer->Command(QStringLiteral("Stop"), {QStringLiteral("1")}))
                            .contains(QLatin1String("Stopped")));
        });
    leaving->SendFrame(IS_FrameHeader::CommandKind, 0, 0, CommandOf("AutoStoreSetParameters", {"2", "2"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return newcomer && !leaving->IsConnected(); }, 5000));
    QObject::disconnect(host);
    ASSERT_TRUE(newcomer);
    EXPECT_EQ(QStringList(), asked);
    EXPECT_EQ(0, server->CallingClient());
}

// A client may leave while a box greeting it as a new master runs an event
// loop inside its command: the rest of the command is no master's, and the
// store it would change is left as it is.
TEST_F(AutoStoreRightsTest, AClientThatLeavesWhileToldItIsMasterChangesNothing)
{
    auto leaving = Client();
    ASSERT_EQ(1, leaving->Register());
    held = {first};
    bool told = false;
    const QMetaObject::Connection host =
        QObject::connect(server, &IS_InstrumentServer::sig_SetInstrumentMaster,
                         [&](const IS_IdentityBase&, int32_t, bool master) {
                             if (!master || told) {
                                 return;
                             }
                             told = true;
                             leaving->Socket().disconnectFromHost();
                             EXPECT_TRUE(QTest::qWaitFor(
                                 [&] { return server->RightsManager().RegisteredCount() == 0; }, 5000));
                         });
    leaving->SendFrame(IS_FrameHeader::CommandKind, 0, 0, CommandOf("AutoStoreSetParameters", {"2", "2"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return told && !server->CommunicationServer()->IsServing(); }, 5000));
    QObject::disconnect(host);
    EXPECT_EQ(QStringList(), asked);
    EXPECT_EQ(0, server->RightsManager().MasterOf(0));
}

// A host told that a client became an instrument's master may detect the
// instruments again there, inside the client's command: the command goes on
// with the instrument now at the place it named, not with the one that has
// gone.
TEST_F(CommunicationServerTest, ADetectionByAHostToldOfANewMasterLeavesTheCommandTheInstrumentAtItsPlace)
{
    auto a = Client();
    ASSERT_EQ(1, a->Register());
    ScriptedInstrument* again = nullptr;
    const QMetaObject::Connection host =
        QObject::connect(server, &IS_InstrumentServer::sig_SetInstrumentMaster,
                         [&](const IS_IdentityBase&, int32_t, bool master) {
                             if (master && again == nullptr) {
                                 server->DetectInstruments();
                                 again = &Add(21);
                             }
                         });
    const auto reply = a->Command(QStringLiteral("Stop"), {QStringLiteral("0")});
    QObject::disconnect(host);
    ASSERT_NE(nullptr, again);
    EXPECT_FALSE(Message(reply).contains(QLatin1String("rror"))) << Message(reply).toStdString();
    EXPECT_EQ(again, server->InstrumentAt(0));
    EXPECT_EQ(QStringLiteral("Stop"), again->CommandName());
}

// The changes that judge their own refusals beside the rights (a protected
// shot, a short list, a text that is no tree, an armed acquisition, a
// calibration not supported) go on, as the others do, with the instrument
// now at the place they named when a host told of the new master detects
// the instruments again there.
TEST_F(CommunicationServerTest,
       ADetectionByAHostToldOfANewMasterLeavesEveryCheckedChangeTheInstrumentAtItsPlace)
{
    auto a = Client();
    ASSERT_EQ(1, a->Register());
    first->Scripted().supportsCalibration = true;
    ScriptedInstrument* again = nullptr;
    int32_t serial = 20;
    const QMetaObject::Connection host =
        QObject::connect(server, &IS_InstrumentServer::sig_SetInstrumentMaster,
                         [&](const IS_IdentityBase&, int32_t, bool master) {
                             if (master && again == nullptr) {
                                 server->DetectInstruments();
                                 again = &Add(++serial);
                                 again->Scripted().supportsCalibration = true;
                             }
                         });
    struct Case
    {
        const char* what;
        QByteArray request;
        std::function<bool(ScriptedInstrument&)> done;
    };
    const auto called = [](const char* call) {
        return [call](ScriptedInstrument& instrument) {
            return instrument.Recorded().calls.filter(QLatin1String(call)).size() == 1;
        };
    };
    const auto wrote = [](ScriptedInstrument& instrument) {
        return instrument.Recorded().writes == QStringList{QStringLiteral("a=5")};
    };
    const std::vector<Case> cases = {
        {"configuration", "[request=[Function=\"Configure\"][Param1=\"0\"][Param2=[a=5]]]",
         called("Configure")},
        {"one attribute", CommandOf("SetAttributeValue", {"0", "a", "5"}), wrote},
        {"attributes", CommandOf("SetAttrValues", {"0", "a", "5"}), wrote},
        {"recovery information", CommandOf("InstrumentLoadRecoveryInfo", {"0", "[x=1]"}),
         [](ScriptedInstrument& instrument) {
             Z_String text;
             instrument.RecoveryInfo().AsString(text);
             return QString::fromUtf8(text.Data()).contains(QLatin1String("x=1"));
         }},
        {"auto-setup", CommandOf("AutoSetupInstrument", {"0", "0", "0"}), called("AutoSetup 0 0")},
        {"calibration", CommandOf("CalibrateInstrument", {"0", "0"}), called("Calibrate 0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        again = nullptr;
        ASSERT_EQ(0, server->RightsManager().MasterOf(0));
        a->SendFrame(IS_FrameHeader::CommandKind, 0, 0, c.request);
        const auto frame = a->NextReply();
        ASSERT_TRUE(frame);
        ASSERT_NE(nullptr, again);
        EXPECT_GE(Status(Z_Property::FromCStringPrivate(frame->second.constData(), nullptr)), 0)
            << frame->second.toStdString();
        EXPECT_EQ(again, server->InstrumentAt(0));
        EXPECT_TRUE(QTest::qWaitFor([&] { return c.done(*again); }, 5000));
        EXPECT_EQ(1, server->RightsManager().MasterOf(0));
        ASSERT_TRUE(server->RightsManager().SetAccessMode(1, 0, IS_Definitions::AccessReadOnly, false));
    }
    QObject::disconnect(host);
}

// A host may show a box when a client becomes an instrument's master: in
// its event loop the client goes and another one comes, given the id set
// free. The rest of the command that went on names no caller any more: the
// newcomer, which asked for nothing, becomes the master of none of the
// instruments the command still changes, and another client may take them.
TEST_F(CommunicationServerTest, AClientThatGoesAndComesBackDuringItsCommandLeavesTheNewcomerNoRight)
{
    auto leaving = Client();
    ASSERT_EQ(1, leaving->Register());
    std::unique_ptr<ServerTestClient> newcomer;
    int32_t newcomerId = 0;
    const QMetaObject::Connection box =
        QObject::connect(server, &IS_InstrumentServer::sig_SetInstrumentMaster,
                         [&](const IS_IdentityBase&, int32_t, bool master) {
                             if (!master || newcomer) {
                                 return;
                             }
                             leaving->Socket().disconnectFromHost();
                             EXPECT_TRUE(QTest::qWaitFor(
                                 [&] { return server->RightsManager().RegisteredCount() == 0; }, 5000));
                             newcomer = Client();
                             newcomerId = newcomer->Register();
                         });
    // Two instruments: the first write check tells the host, the second
    // comes after the box.
    leaving->SendFrame(IS_FrameHeader::CommandKind, 0, 0, CommandOf("AutoStoreActivate", {"0@@1"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return newcomer && !leaving->IsConnected(); }, 5000));
    QObject::disconnect(box);
    ASSERT_TRUE(newcomer);
    EXPECT_EQ(1, newcomerId);
    EXPECT_EQ(0, server->RightsManager().MasterOf(0));
    EXPECT_EQ(0, server->RightsManager().MasterOf(1));
    EXPECT_EQ(QStringLiteral("READ_ONLY"),
              Message(newcomer->Command(QStringLiteral("GetAccessMode"), {QStringLiteral("1")})));
    auto other = Client();
    EXPECT_EQ(2, other->Register());
    EXPECT_TRUE(Message(other->Command(QStringLiteral("Stop"), {QStringLiteral("1")}))
                    .contains(QLatin1String("Stopped")));
    EXPECT_EQ(2, server->RightsManager().MasterOf(1));
}
