#include "IC_ServerIdentity.h"
#include "MV_StatusEmitter.h"
#include "SC_IServer.h"
#include "SC_Status.h"
#include "SC_SystemFixture.h"
#include "Z_Property.h"

#include <QSignalSpy>

#include <memory>

namespace {

using SC_IServerTest = SC_SystemFixture;

struct ReplyCase
{
    const char* name;
    const char* reply;
    int32_t status;
    // Text the one log line holds; null: nothing is logged.
    const char* logged;
    int errors;
    int warnings;
};

TEST_F(SC_IServerTest, ParseReplyGivesTheStatusLogsAndSignalsTheConnection)
{
    const ReplyCase cases[] = {
        {"empty", "", 0, nullptr, 0, 0},
        {"info", "[info=[status=5][msg=\"hi\"]]", 0, nullptr, 0, 0},
        {"warningOverInfo", "[info=[status=4][msg=\"i\"]][warning=[status=-2146815948][msg=\"w\"]]",
         static_cast<int32_t>(0x800A3034u), "local: w: code=0x800A3034", 0, 0},
        {"connectionError", "[error=[status=-2146807795][msg=\"gone\"]]", static_cast<int32_t>(0x800A500Du),
         "local: gone", 1, 0},
        {"otherError", "[error=[status=1][msg=\"x\"]]", 1, "local: x", 0, 0},
        {"connectionWarning", "[warning=[status=675843][msg=\"w\"]]", 0x000A5003, "local: w", 0, 1},
        {"errorWithoutStatus", "[error=[msg=\"no status\"]]",
         static_cast<int32_t>(SC_Status::InvalidProperty), "local: no status", 0, 0},
        // An error or warning holding a bare value is no success.
        {"errorText", "[error=\"Instrument busy\"]", static_cast<int32_t>(SC_Status::InvalidProperty),
         "local: Instrument busy: code=0x800A3018", 0, 0},
        {"errorNumber", "[error=5]", static_cast<int32_t>(SC_Status::InvalidProperty),
         "local: 5: code=0x800A3018", 0, 0},
        {"warningText", "[warning=\"late\"]", static_cast<int32_t>(SC_Status::InvalidProperty),
         "local: late: code=0x800A3018", 0, 0},
        {"errorTextBeforeWarning", "[error=\"x\"][warning=[status=675843][msg=\"w\"]]",
         static_cast<int32_t>(SC_Status::InvalidProperty), "local: x", 0, 0},
        // A text of data may hold a list a user named "error" or "warning"
        // (a setup in a configuration): with neither status nor message it
        // is no report, and a report behind it still decides.
        {"setupNamedError", "[instrumentSetup=[s=[channelConfig=[channelSetup=[error=[chFullScale=5.]]]]]]",
         0, nullptr, 0, 0},
        {"setupNamedWarning", "[instrumentSetup=[s=[channelSetup=[warning=[chOffset=0.]]]]]", 0, nullptr, 0,
         0},
        {"errorBehindASetupNamedError",
         "[x=[s=[error=[chOffset=0.]]]][y=[error=[status=-2146807795][msg=\"gone\"]]]",
         static_cast<int32_t>(0x800A500Du), "local: gone", 1, 0},
        {"plainText", "Instrument locked", static_cast<int32_t>(SC_Status::NotPropertyText),
         "Invalid property: Instrument locked", 0, 0},
        {"proxyException", "IC_IServer.cpp\n12\n[error=[status=-1][msg=\"Not connected\"]]", -1,
         "local: Not connected", 0, 0},
        // The server quotes the client's value in its message: a "%" in it
        // stays text and the code goes behind it.
        {"percentInMessage", "[error=[status=1][msg=\"Failed to set value 5%1 to attribute a%2\"]]", 1,
         "local: Failed to set value 5%1 to attribute a%2: code=0x00000001", 0, 0},
    };
    for (const ReplyCase& entry : cases) {
        SC_IServer server(IC_ServerIdentity(), nullptr);
        QStringList lines;
        QObject::connect(server.StatusEmitter(), &MV_StatusEmitter::sig_log,
                         [&lines](const QString& line) { lines.append(line); });
        QSignalSpy errors(&server, &SC_IServer::sig_ServerConnectionError);
        QSignalSpy warnings(&server, &SC_IServer::sig_ServerConnectionWarning);
        QSignalSpy busy(server.StatusEmitter(), &MV_StatusEmitter::sig_animate);
        EXPECT_EQ(server.ParseReply(QString::fromLatin1(entry.reply), QString(), true), entry.status)
            << entry.name;
        if (entry.logged == nullptr) {
            EXPECT_TRUE(lines.isEmpty()) << entry.name << lines.join(QLatin1Char('|')).toStdString();
        } else {
            ASSERT_EQ(lines.size(), 1) << entry.name;
            EXPECT_TRUE(lines.first().contains(QLatin1String(entry.logged)))
                << entry.name << lines.first().toStdString();
        }
        EXPECT_EQ(errors.size(), entry.errors) << entry.name;
        EXPECT_EQ(warnings.size(), entry.warnings) << entry.name;
        ASSERT_EQ(busy.size(), 1) << entry.name;
        EXPECT_EQ(busy.first().first().toInt(), 0);
    }
}

// A host that shows the log in a box may end the library from the line of
// an error or warning, which deletes the server wrapper: the reply's
// connection signal then goes with it, and the request answers as a
// library that is not started.
TEST_F(SC_IServerTest, AReplyWhoseLogLineListenerDeletedTheServerEndsThere)
{
    const char* const replies[] = {
        "[error=[status=-2146807795][msg=\"gone\"]]",
        "[warning=[status=675843][msg=\"w\"]]",
        // The line that tells a reply is no property text.
        "Instrument locked",
    };
    for (const char* reply : replies) {
        SCOPED_TRACE(reply);
        auto* server = new SC_IServer(IC_ServerIdentity(), nullptr);
        int told = 0;
        QObject::connect(server, &SC_IServer::sig_ServerConnectionError, [&told] { ++told; });
        QObject::connect(server, &SC_IServer::sig_ServerConnectionWarning, [&told] { ++told; });
        QObject::connect(server->StatusEmitter(), &MV_StatusEmitter::sig_log, [&server](const QString&) {
            delete server;
            server = nullptr;
        });
        EXPECT_EQ(server->ParseReply(QString::fromLatin1(reply), QString(), true),
                  static_cast<int32_t>(SC_Status::NotInitialised));
        EXPECT_EQ(server, nullptr);
        EXPECT_EQ(told, 0);
    }
}

TEST_F(SC_IServerTest, AGivenSourceReplacesTheServerName)
{
    SC_IServer server(IC_ServerIdentity(), nullptr);
    QStringList lines;
    QObject::connect(server.StatusEmitter(), &MV_StatusEmitter::sig_log,
                     [&lines](const QString& line) { lines.append(line); });
    server.ParseReply(QStringLiteral("[error=[status=1][msg=\"m\"]]"), QStringLiteral("local::KX: "), true);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().contains(QStringLiteral("local::KX: m")));
}

TEST_F(SC_IServerTest, RequestsReachTheLocalServerAndStatesComeWithoutTheOuterNode)
{
    SC_IServer server(IC_ServerIdentity(), nullptr);
    QSignalSpy busy(server.StatusEmitter(), &MV_StatusEmitter::sig_animate);
    ASSERT_EQ(server.ConnectServer(), 0);
    EXPECT_EQ(busy.size(), 2);
    Z_Property* states = nullptr;
    ASSERT_EQ(server.InstrumentsState(QStringList(), &states), 0);
    ASSERT_NE(states, nullptr);
    std::unique_ptr<Z_Property> owned(states);
    EXPECT_EQ(std::string(states->Name().Data()), "instrumentState");
    ASSERT_NE(states->Next(), nullptr);
    EXPECT_EQ(states->Next()->Next(), nullptr);
    QString reply;
    EXPECT_EQ(server.SystemConfiguration(reply), 0);
    EXPECT_TRUE(reply.contains(QStringLiteral("instrumentConfig")));
    EXPECT_EQ(server.AutoStoreState(reply), 0);
    EXPECT_EQ(server.AutoStoreSetParameters(4, static_cast<IS_Definitions::StorageMode>(0)), 0);
    EXPECT_EQ(server.AutoStoreActivate(QStringList()), 0);
    EXPECT_EQ(server.AutoStoreDesactivate(QStringList()), 0);
}

TEST_F(SC_IServerTest, AServerTheClientLibraryCannotReachAnswersItsErrorStatus)
{
    Z_Property tree(Z_String("Identity"));
    tree.AddProperty(Z_String("Hostname"), Z_String("elsewhere"));
    SC_IServer server(IC_ServerIdentity(&tree), nullptr);
    EXPECT_EQ(server.ConnectServer(), -1);
    Z_Property* states = nullptr;
    EXPECT_EQ(server.InstrumentsState(QStringList(), &states), -1);
    EXPECT_EQ(states, nullptr);
}

} // namespace
