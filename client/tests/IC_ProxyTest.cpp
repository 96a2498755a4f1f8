#include "IC_IInstrument.h"
#include "IC_IServer.h"
#include "IC_Library.h"
#include "IC_ServerIdentity.h"
#include "IS_InstrumentServer.h"
#include "IS_ServerHooks.h"
#include "MvISl5.h"
#include "QuickFactory.h"
#include "ScriptedIdentity.h"
#include "ScriptedInstrument.h"
#include "ServerFixture.h"
#include "Z_Exception.h"
#include "Z_Property.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <memory>
#include <vector>

namespace {
const QString invalidId = QStringLiteral("[status=-2146819583]"); // 0x800A2201
const QString notConnected = QStringLiteral("[error=[status=-1][msg=\"Not connected\"]]");

IC_ServerIdentity HostNamed(const char* name)
{
    Z_Property tree(Z_String("Identity"));
    tree.AddProperty(Z_String("Hostname"), Z_String(name));
    return IC_ServerIdentity(&tree);
}
} // namespace

// The client library over the in-process server with a simulated KX823
// and JR596 that run without the simulated hardware's waits.
class IC_ProxyTest : public ServerFixture
{
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        IC_Library::Register();
        InstallQuickFactories();
        ASSERT_TRUE(WriteSimulationFile("[IS_Simulation=[n=2][instr1=\"KX823\"][instr2=\"JR596\"]]"));
        home = HomePath().toLatin1();
        ASSERT_EQ(MvIC_SetStringOptions(0, "MvServer"), 0);
        ASSERT_EQ(MvIC_Initialize(home.constData()), 0);
        ASSERT_EQ(MvIC_StartLocalServer("[o=[simulation=1]]"), 0);
    }
    void TearDown() override
    {
        MvIC_Exit();
        ServerFixture::TearDown();
    }
    static IC_ServerIdentity Listed()
    {
        IC_ServerIdentity identity(nullptr);
        EXPECT_EQ(MvIC_ServerID(0, &identity), 0);
        return identity;
    }

    QByteArray home;
};

TEST_F(IC_ProxyTest, UnboundProxiesAnswerNotConnected)
{
    IC_IServer proxy(Listed());
    int32_t count = 77;
    EXPECT_EQ(proxy.NbrInstruments(count, IS_Definitions::AllClasses), notConnected);
    EXPECT_EQ(count, 77);
    EXPECT_TRUE(proxy.ConnectionIsValid());
    IC_IInstrument instrument(&proxy);
    EXPECT_EQ(instrument.Identity(0), notConnected);
    EXPECT_EQ(instrument.SetAccessMode(0, IS_Definitions::AccessMode(1), true), QString());
    EXPECT_EQ(instrument.GetAccessMode(5), QString());

    const QString unsupported = QStringLiteral("[error=[status=-1][msg=\"Unsupported address\"]]");
    IC_IServer elsewhere(HostNamed("127.0.0.1"));
    EXPECT_EQ(elsewhere.Connect(), unsupported);
    EXPECT_EQ(elsewhere.SystemConfiguration(), notConnected);
    EXPECT_FALSE(IS_InstrumentServer::exists());
}

TEST_F(IC_ProxyTest, ConnectingStartsTheServerOnceAndCountsItsInstruments)
{
    IC_IServer proxy(Listed());
    ASSERT_EQ(proxy.Connect(), QString());
    ASSERT_TRUE(proxy.Server()->IsStarted());
    EXPECT_EQ(proxy.Connect(), QString());
    IC_IServer other(HostNamed("LOCAL"));
    EXPECT_EQ(other.Connect(), QString());
    EXPECT_EQ(other.Server(), proxy.Server());

    const std::vector<std::pair<IS_Definitions::Class, int32_t>> counts = {{IS_Definitions::D1Class, 1},
                                                                           {IS_Definitions::T3Class, 1},
                                                                           {IS_Definitions::AllClasses, 2},
                                                                           {IS_Definitions::DDGenClass, 0}};
    for (const auto& [instrumentClass, expected] : counts) {
        int32_t count = -1;
        EXPECT_EQ(proxy.NbrInstruments(count, instrumentClass), QString());
        EXPECT_EQ(count, expected) << instrumentClass;
    }
    EXPECT_TRUE(proxy.SystemConfiguration().contains(QStringLiteral("instrumentConfig")));
    const QString states = proxy.InstrumentsState({});
    EXPECT_TRUE(states.startsWith(QStringLiteral("[instrumentsState="))) << states.toStdString();
    EXPECT_EQ(states.count(QStringLiteral("[instrumentState=")), 2);
    EXPECT_EQ(proxy.InstrumentsState({QStringLiteral("1"), QStringLiteral("42")})
                  .count(QStringLiteral("[instrumentState=")),
              1);
}

// A digitizer factory whose detection runs out of memory while the test
// asks it to.
class FailingDetection : public QuickFactory<IS_InstrumentFactoryMvD1>
{
public:
    int32_t Detect(IS_InstrumentList& list) override
    {
        if (fails)
            throw Z_Exception("detection ran out of memory", 0x800A5002u);
        return QuickFactory<IS_InstrumentFactoryMvD1>::Detect(list);
    }

    static inline bool fails = false;
};

// A connection whose start of the server failed reports it; connecting the
// same proxy again once the cause is gone starts the server, and its
// instruments are there.
TEST_F(IC_ProxyTest, AConnectionWhoseStartFailedStartsTheServerWhenMadeAgain)
{
    IS_ServerHooks::SetFactoryMaker(IS_Definitions::D1Class,
                                    [] { return std::make_unique<FailingDetection>(); });
    FailingDetection::fails = true;
    IC_IServer proxy(Listed());
    EXPECT_TRUE(proxy.Connect().contains(QStringLiteral("detection ran out of memory")));
    ASSERT_NE(proxy.Server(), nullptr);
    EXPECT_FALSE(proxy.Server()->IsStarted());

    FailingDetection::fails = false;
    EXPECT_EQ(proxy.Connect(), QString());
    EXPECT_TRUE(proxy.Server()->IsStarted());
    int32_t count = -1;
    EXPECT_EQ(proxy.NbrInstruments(count, IS_Definitions::AllClasses), QString());
    EXPECT_EQ(count, 2);
    EXPECT_EQ(proxy.Connect(), QString());
}

TEST_F(IC_ProxyTest, InstrumentRequestsReachTheServer)
{
    IC_IServer proxy(Listed());
    IC_IInstrument early(&proxy);
    ASSERT_EQ(proxy.Connect(), QString());
    early.Connect(&proxy);
    IC_IInstrument instrument = early;

    EXPECT_TRUE(instrument.Identity(0).contains(QStringLiteral("KX823")))
        << instrument.Identity(0).toStdString();
    QStringList names = {QStringLiteral("stale")};
    EXPECT_EQ(instrument.AttributesList(99, names), QString());
    EXPECT_TRUE(names.isEmpty());
    ASSERT_EQ(instrument.AttributesList(0, names), QString());
    ASSERT_FALSE(names.isEmpty());

    QStringList values;
    ASSERT_EQ(instrument.GetAttrValues(0, names.mid(0, 1), values), QString());
    ASSERT_EQ(values.size(), 1);
    // The first attribute is a channel's, read without a channel: "n/a"
    // names no value, and the server answers that writing it back is refused.
    ASSERT_EQ(values, QStringList{QStringLiteral("n/a")});
    EXPECT_TRUE(instrument.SetAttrValues(0, names.mid(0, 1), values).startsWith(QStringLiteral("[error=")));
    QStringList again;
    ASSERT_EQ(instrument.GetAttrValues(0, names.mid(0, 1), again), QString());
    EXPECT_EQ(again, values);

    const QString configuration = instrument.Configuration(0);
    EXPECT_FALSE(configuration.isEmpty());
    for (const QString& reply : {instrument.Run(99, IS_Definitions::RunMode(1)), instrument.Stop(99),
                                 instrument.State(99), instrument.Identity(99)})
        EXPECT_TRUE(reply.contains(invalidId)) << reply.toStdString();

    EXPECT_TRUE(instrument.Run(0, IS_Definitions::RunMode(1)).contains(QStringLiteral("msg=\"Running")));
    EXPECT_TRUE(instrument.State(0).contains(QStringLiteral("instrumentState")));
    EXPECT_TRUE(instrument.Stop(0).contains(QStringLiteral("msg=\"Stopped\"")));
}

// The server reads and writes recovery information as UTF-8 like every
// other text: information the client read back sets again unchanged, letters
// beyond Latin-1 included.
TEST_F(IC_ProxyTest, RecoveryInformationBeyondAsciiComesBackAsSet)
{
    IC_IServer proxy(Listed());
    ASSERT_EQ(proxy.Connect(), QString());
    IC_IInstrument instrument(&proxy);
    for (const QString& folder :
         {QStringLiteral("/tmp/plain"), QStringLiteral("/tmp/r\u00e9glages \u00b5V"),
          QStringLiteral("/tmp/\u0434\u0430\u043d\u043d\u044b\u0435"), QStringLiteral("/tmp/\u4e2d\u6587")}) {
        SCOPED_TRACE(folder.toStdString());
        const QString text = QStringLiteral("[RecoveryInfo=[folder=\"%1\"]]").arg(folder);
        ASSERT_EQ(instrument.SetRecoveryInfo(0, text), QString());
        const QString read = instrument.GetRecoveryInfo(0);
        EXPECT_TRUE(read.contains(QStringLiteral("[folder=\"%1\"]").arg(folder))) << read.toStdString();
        ASSERT_EQ(instrument.SetRecoveryInfo(0, read), QString());
        EXPECT_EQ(instrument.GetRecoveryInfo(0), read);
    }
}

// The server writes the instruments' states as UTF-8: a machine's error
// record that names a folder beyond ASCII reaches the client as written.
TEST_F(IC_ProxyTest, InstrumentStatesKeepLettersBeyondAscii)
{
    IC_IServer proxy(Listed());
    ASSERT_EQ(proxy.Connect(), QString());
    ScriptedIdentity::Record record;
    record.handle = 7;
    record.serialNumber = 7007;
    record.model = "KX996";
    record.channels = 2;
    auto owned = std::make_unique<ScriptedInstrument>(std::make_unique<ScriptedIdentity>(record));
    ScriptedInstrument& scripted = *owned;
    proxy.Server()->AppendInstrument(std::move(owned));
    const QString id = QString::number(scripted.InstrumentId());
    for (const QString& log :
         {QStringLiteral("Cannot open /tmp/plain"), QStringLiteral("Cannot open /tmp/r\u00e9glages \u00b5V"),
          QStringLiteral("Cannot open /tmp/\u0434\u0430\u043d\u043d\u044b\u0435 \u4e2d\u6587")}) {
        SCOPED_TRACE(log.toStdString());
        scripted.Machine().SetErrorProperty(
            QStringLiteral("[ServerOnError=[state=3][status=-1][log=\"%1\"]]").arg(log));
        const QString states = proxy.InstrumentsState({id});
        EXPECT_TRUE(states.contains(QStringLiteral("[log=\"%1\"]").arg(log))) << states.toStdString();
    }
}

// A setup name configured through the client comes back in the instrument's
// configuration as given, and that configuration configures back to it.
TEST_F(IC_ProxyTest, SetupNamesBeyondAsciiComeBackInTheConfiguration)
{
    IC_IServer proxy(Listed());
    ASSERT_EQ(proxy.Connect(), QString());
    IC_IInstrument instrument(&proxy);
    const QString base = instrument.Configuration(0);
    const QRegularExpression named(QStringLiteral(R"(\[instrumentSetup=\s*\[([^=\[\]]*)=)"));
    const QRegularExpressionMatch match = named.match(base);
    ASSERT_TRUE(match.hasMatch()) << base.toStdString();
    const auto setupName = [&](const QString& tree) { return named.match(tree).captured(1); };
    for (const QString& name :
         {QStringLiteral("plain"), QStringLiteral("r\u00e9glages \u00b5V"),
          QStringLiteral("\u0434\u0430\u043d\u043d\u044b\u0435"), QStringLiteral("\u4e2d\u6587")}) {
        SCOPED_TRACE(name.toStdString());
        QString tree = base;
        tree.replace(match.capturedStart(1), match.capturedLength(1), name);
        const QString reply = instrument.Configure(0, tree);
        ASSERT_TRUE(reply.startsWith(QStringLiteral("[info=[status=0]"))) << reply.toStdString();
        const QString written = instrument.Configuration(0);
        EXPECT_EQ(setupName(written), name) << written.left(400).toStdString();
        ASSERT_TRUE(instrument.Configure(0, written).startsWith(QStringLiteral("[info=[status=0]")));
        EXPECT_EQ(setupName(instrument.Configuration(0)), name);
    }
}

// A configuration that cannot be read is refused with the reader's message,
// which quotes the last characters read: the text's letters beyond ASCII come back
// as the client wrote them.
TEST_F(IC_ProxyTest, RefusedConfigurationsQuoteTheirTextAsWritten)
{
    IC_IServer proxy(Listed());
    ASSERT_EQ(proxy.Connect(), QString());
    IC_IInstrument instrument(&proxy);
    for (const QString& name :
         {QStringLiteral("plain"), QStringLiteral("r\u00e9g"), QStringLiteral("\u00b5V"),
          QStringLiteral("\u0434\u0430"), QStringLiteral("\u4e2d\u6587")}) {
        SCOPED_TRACE(name.toStdString());
        const QString reply = instrument.Configure(0, QStringLiteral("[setup=[name=\"%1]]").arg(name));
        EXPECT_TRUE(reply.contains(QStringLiteral("[status=2148143617]"))) << reply.toStdString();
        EXPECT_TRUE(reply.contains(name)) << reply.toStdString();
    }
}
