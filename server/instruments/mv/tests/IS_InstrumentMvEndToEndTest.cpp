#include "ExternalTool.h"
#include "IS_Definitions.h"
#include "IS_IdentityBase.h"
#include "IS_InstrumentBase.h"
#include "IS_InstrumentDefinition.h"
#include "IS_InstrumentFactoryMvD1.h"
#include "IS_InstrumentFactoryMvT3.h"
#include "IS_InstrumentServer.h"
#include "IS_Options.h"
#include "IS_ServerHooks.h"
#include "MissingTool.h"
#include "PythonServerClient.h"
#include "QuickFactory.h"
#include "ServerFixture.h"
#include "ServerTestClient.h"
#include "Z_Property.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <map>
#include <memory>
#include <vector>

class IS_InstrumentMvEndToEndTest : public ServerFixture
{
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        WriteHQBitFiles();
        InstallQuickFactories();
        ASSERT_TRUE(WriteSimulationFile(simulationText));
        StoreOption(QStringLiteral("StartUp/SimulationMode"), 1);
        port = StartServerOnLoopback();
        server = IS_InstrumentServer::instance();
        client = std::make_unique<ServerTestClient>(port);
        ASSERT_TRUE(client->IsConnected());
        ASSERT_LE(0, client->Register());
    }

    void TearDown() override
    {
        client.reset();
        ServerFixture::TearDown();
    }

    // The HQ896's FPGAs take one bit file per acquisition mode; the HQ866's
    // two FPGAs one each.
    void WriteHQBitFiles()
    {
        QByteArray stream(1000, '\x5A');
        stream.replace(0, 4, QByteArray(4, '\xFF'));
        QStringList files;
        for (const char* suffix : {"", "_Averager", "_SSR", "_AdvTDC"}) {
            files.append(QStringLiteral("HQ896_HQ810_HQ836_HQ860%1").arg(QLatin1String(suffix)));
        }
        files << QStringLiteral("HQ366FPGA1_HQ866FPGA1and3") << QStringLiteral("HQ366FPGA2_HQ866FPGA2and4");
        for (const QString& file : files) {
            QFile bits(PathOf(QStringLiteral("driver/firmware/%1.bit").arg(file)));
            ASSERT_TRUE(bits.open(QIODevice::WriteOnly));
            bits.write(stream);
        }
    }

    QByteArray simulationText = "[IS_Simulation=[n=10][instr1=\"KX823\"][instr2=\"KX823\"][instr3=\"KX823\"]"
                                "[instr4=[model=\"KX996\"][nbModules=1]][instr5=\"HQ896\"][instr6=\"KX858\"]"
                                "[instr7=[model=\"KX823\"][nbModules=3]][instr8=\"JR596\"][instr9=\"JR598\"]"
                                "[instr10=\"JR576\"]]";
    quint16 port = 0;
    IS_InstrumentServer* server = nullptr;
    std::unique_ptr<ServerTestClient> client;
};

namespace {

// A client of Python's standard library alone: asks the server at the TCP
// port given for the identity of instrument 0 and prints its serial number,
// class and modules.
const char* const identityScript = R"py(
import re, sys
connect(int(sys.argv[1]))
identity = command('InstrumentIdentity', '0')
print(*[re.search(r'\[%s="?([^"\]]+)"?\]' % key, identity).group(1) for key in ('sn', 'class', 'modules')])
)py";

QString Flat(const QString& text)
{
    return QString(text).remove(QLatin1Char('\n')).remove(QLatin1Char(' '));
}

} // namespace

TEST_F(IS_InstrumentMvEndToEndTest, TheServerDetectsNamesAndReportsTheSimulatedInstruments)
{
    const QStringList lines = TakeLines();
    EXPECT_EQ(1, Messages(lines, QStringLiteral("0 physical instrument(s) found")).size());
    EXPECT_EQ(1, Messages(lines, QStringLiteral("10 simulated instrument(s) found")).size());
    ASSERT_EQ(10, server->NbrInstruments(IS_Definitions::AllClasses));
    QStringList names;
    int digitizers = 0;
    int converters = 0;
    for (int32_t id = 0; id < 10; ++id) {
        const std::unique_ptr<Z_Property> identity =
            client->Command(QStringLiteral("InstrumentIdentity"), {QString::number(id)});
        ASSERT_NE(nullptr, identity);
        const int32_t instrumentClass = identity->ValueAsInteger(0, Z_String("class"), -1);
        digitizers += instrumentClass == IS_Definitions::D1Class ? 1 : 0;
        converters += instrumentClass == IS_Definitions::T3Class ? 1 : 0;
        names.append(QString::fromLatin1(identity->ValueAsString(Z_String(), Z_String("name"), -1).Data()));
    }
    EXPECT_EQ(7, digitizers);
    EXPECT_EQ(3, converters);
    // The chain is joined first and named after its model; every KX823 then
    // counts it, as its name begins with theirs.
    EXPECT_EQ((QStringList{"KX823 x3", "KX823_1", "KX823_2", "KX823_3", "KX996", "HQ896", "KX858", "JR596",
                           "JR598", "JR576"}),
              names);
    IS_InstrumentBase* chain = server->InstrumentAt(0);
    ASSERT_EQ(2, chain->NbrSlaveModules());
    const int32_t master = chain->Identity().SerialNumber();
    for (int32_t channel = 1; channel <= 12; ++channel) {
        const int32_t module = (channel - 1) / 4;
        const QString expected = module == chain->Identity().ModuleNumber()
                                     ? QString::number(master)
                                     : QString::number((chain->SlaveIdentity(0)->ModuleNumber() == module
                                                            ? chain->SlaveIdentity(0)
                                                            : chain->SlaveIdentity(1))
                                                           ->SerialNumber());
        const std::unique_ptr<Z_Property> value =
            client->Command(QStringLiteral("GetAttributeValue"),
                            {QStringLiteral("0"), QStringLiteral("<ch%1>snModule").arg(channel)});
        ASSERT_NE(nullptr, value);
        EXPECT_EQ(expected,
                  QString::fromLatin1(value->ValueAsString(Z_String(), Z_String("value"), -1).Data()))
            << channel;
    }
}

TEST_F(IS_InstrumentMvEndToEndTest, AttributesThresholdsAndRangesAnswerOverTheNetwork)
{
    const QStringList names =
        Flat(client->CommandReplyText(QStringLiteral("AttributesList"), {QStringLiteral("1")}))
            .section(QLatin1Char('"'), 1, 1)
            .split(QStringLiteral("@@"));
    for (const char* name :
         {"snModule", "dataFormat", "timeWindow", "trThres1", "samplingIntv", "chOffset"}) {
        EXPECT_TRUE(names.contains(QString::fromLatin1(name))) << name;
    }
    for (const char* name : {"chVRange", "trLevel1", "rnExpName"}) {
        EXPECT_FALSE(names.contains(QString::fromLatin1(name))) << name;
    }
    const auto value = [this](const char* name) {
        const std::unique_ptr<Z_Property> reply = client->Command(
            QStringLiteral("GetAttributeValue"), {QStringLiteral("1"), QString::fromLatin1(name)});
        return reply ? reply->ValueAsString(Z_String(), Z_String("value"), -1) : Z_String("<none>");
    };
    ASSERT_EQ(Z_String("5"), value("<ch1>chFullScale"));
    EXPECT_EQ(QString(), Flat(client->CommandReplyText(QStringLiteral("SetAttributeValue"),
                                                       {QStringLiteral("1"), QStringLiteral("<ch1>trThres1"),
                                                        QStringLiteral("0.5")}))
                             .remove(QStringLiteral("[Param1=]")));
    EXPECT_EQ(Z_String("10"), value("<ch1>trLevel1"));
    client->Command(QStringLiteral("SetAttributeValue"),
                    {QStringLiteral("1"), QStringLiteral("<ch1>chFullScale"), QStringLiteral("2")});
    EXPECT_EQ(Z_String("25"), value("<ch1>trLevel1"));
    EXPECT_EQ(Z_String("0.5"), value("<ch1>trThres1"));

    const std::unique_ptr<Z_Property> ranges = client->Command(
        QStringLiteral("GetAttrRanges"), {QStringLiteral("1"), QStringLiteral("samplingIntv")});
    ASSERT_NE(nullptr, ranges);
    const Z_Property* outer = ranges->MetaProperty(Z_String("attrRange"), -1);
    const Z_Property* inner =
        outer != nullptr ? outer->Children()->MetaProperty(Z_String("attrRange"), 0) : nullptr;
    ASSERT_NE(nullptr, inner);
    EXPECT_EQ(Z_String("discrete"), inner->Children()->ValueAsString(Z_String(), Z_String("rangeType"), 0));
    const double first = inner->Children()->ValueAsString(Z_String(), Z_String("1"), 0).AsDouble();
    EXPECT_GT(first, 0.0);
    EXPECT_LT(first, 1.0);
}

TEST_F(IS_InstrumentMvEndToEndTest, EveryFamilysConfigurationConfiguresItBackClean)
{
    for (const int32_t id : {0, 1, 4, 5, 6, 7, 9}) {
        const std::unique_ptr<Z_Property> configuration =
            client->Command(QStringLiteral("InstrumentConfiguration"), {QString::number(id)});
        ASSERT_NE(nullptr, configuration) << id;
        const Z_Property* setup = configuration->MetaProperty(Z_String("instrumentSetup"), -1);
        ASSERT_NE(nullptr, setup) << id;
        Z_String text;
        setup->AsString(text);
        const QString tree = QString::fromUtf8(text.Data());
        if (id == 9) {
            // A miss names what the place held, so that a rare failure under
            // load tells a detection order apart from a failed read.
            const std::unique_ptr<Z_Property> identity =
                client->Command(QStringLiteral("InstrumentIdentity"), {QString::number(id)});
            const QString held =
                identity
                    ? QString::fromLatin1(identity->ValueAsString(Z_String(), Z_String("name"), -1).Data())
                    : QStringLiteral("<none>");
            for (const char* item : {"tcAux1Signal", "tcTimeoutMode", "tcVetoSignal", "tcCountEventSwitch"}) {
                EXPECT_TRUE(tree.contains(QStringLiteral("[%1=").arg(QLatin1String(item))))
                    << item << " in " << held.toStdString() << ": " << tree.toStdString();
            }
        }
        const QString request =
            QStringLiteral("[request=[Function=\"Configure\"][ClientID=0][Param1=\"%1\"][Param2=%2]]")
                .arg(id)
                .arg(tree);
        client->SendFrame(IS_FrameHeader::CommandKind, 0, 0, request.toUtf8());
        const auto frame = client->NextReply(20000);
        ASSERT_TRUE(frame) << id;
        const QString reply = QString::fromUtf8(frame->second);
        EXPECT_TRUE(reply.contains(QStringLiteral("[info="))) << id << ": " << reply.toStdString();
        EXPECT_FALSE(reply.contains(QStringLiteral("failed"))) << id << ": " << reply.toStdString();
    }
}

// An HQ866 alone: its averager's four peak levels are instrument settings.
class IS_InstrumentMvHQ866Test : public IS_InstrumentMvEndToEndTest
{
protected:
    IS_InstrumentMvHQ866Test() { simulationText = "[IS_Simulation=[n=1][instr1=\"HQ866\"]]"; }
};

// The averager's peak levels are part of what a configuration restores: a
// configuration taken, the levels changed, the configuration sent back puts
// the levels back as they were taken.
TEST_F(IS_InstrumentMvHQ866Test, ItsConfigurationRestoresItsPeakLevels)
{
    const QString id = QStringLiteral("0");
    const auto value = [&](const QString& name) {
        const std::unique_ptr<Z_Property> reply =
            client->Command(QStringLiteral("GetAttributeValue"), {id, name});
        return reply ? QString::fromLatin1(reply->ValueAsString(Z_String(), Z_String("value"), -1).Data())
                     : QStringLiteral("<none>");
    };
    const auto set = [&](const QString& name, int32_t code) {
        client->Command(QStringLiteral("SetAttributeValue"), {id, name, QString::number(code)});
    };
    const QStringList levels{"axValidDeltaPosPeakV", "axStartDeltaPosPeakV", "axValidDeltaNegPeakV",
                             "axStartDeltaNegPeakV"};
    for (qsizetype index = 0; index < levels.size(); ++index) {
        set(levels[index], 40 + 10 * static_cast<int32_t>(index));
        ASSERT_EQ(QString::number(40 + 10 * index), value(levels[index])) << levels[index].toStdString();
    }
    const std::unique_ptr<Z_Property> configuration =
        client->Command(QStringLiteral("InstrumentConfiguration"), {id});
    ASSERT_NE(nullptr, configuration);
    const Z_Property* setup = configuration->MetaProperty(Z_String("instrumentSetup"), -1);
    ASSERT_NE(nullptr, setup);
    Z_String text;
    setup->AsString(text);
    // A configuration written before the levels were part of it still
    // configures clean and leaves them as they are.
    QString older = QString::fromUtf8(text.Data());
    for (const QString& level : levels) {
        older.remove(QRegularExpression(QStringLiteral("\\[%1=[^\\]]*\\]").arg(level)));
    }
    // The histogram mode's value "PeakReadout" stays: only the levels go.
    ASSERT_FALSE(older.contains(QStringLiteral("PeakV")));
    const auto configure = [&](const QString& tree) {
        client->SendFrame(
            IS_FrameHeader::CommandKind, 0, 0,
            QStringLiteral("[request=[Function=\"Configure\"][ClientID=0][Param1=\"%1\"][Param2=%2]]")
                .arg(id, tree)
                .toUtf8());
        const auto frame = client->NextReply(20000);
        return frame ? Flat(QString::fromUtf8(frame->second)) : QString();
    };
    for (const QString& level : levels) {
        set(level, 3);
    }
    for (const QString& tree : {older, QString::fromUtf8(text.Data())}) {
        const QString reply = configure(tree);
        EXPECT_TRUE(reply.contains(QStringLiteral("[info=[status=0]"))) << reply.toStdString();
        EXPECT_FALSE(reply.contains(QStringLiteral("failed"))) << reply.toStdString();
        for (qsizetype index = 0; index < levels.size(); ++index) {
            EXPECT_EQ(tree == older ? QStringLiteral("3") : QString::number(40 + 10 * index),
                      value(levels[index]))
                << levels[index].toStdString();
        }
    }
}

// Clients that configure instruments of their own at the same time each
// become the master of theirs: every configuration takes, whatever the
// others send in between, and a client configuring an instrument another
// one masters is refused without changing it.
TEST_F(IS_InstrumentMvEndToEndTest, ClientsConfiguringTheirOwnInstrumentsAtOnceEachGetTheirs)
{
    // The instrument setup of an instrument's configuration, under another
    // name.
    const auto setupNamed = [this](int32_t id, const QString& name) {
        const std::unique_ptr<Z_Property> configuration =
            client->Command(QStringLiteral("InstrumentConfiguration"), {QString::number(id)});
        const Z_Property* setup =
            configuration ? configuration->MetaProperty(Z_String("instrumentSetup"), -1) : nullptr;
        if (setup == nullptr || setup->Children() == nullptr) {
            return QString();
        }
        Z_String text;
        setup->AsString(text);
        QString tree = QString::fromUtf8(text.Data());
        const QString old = QStringLiteral("[%1=").arg(QString::fromUtf8(setup->Children()->Name().Data()));
        const qsizetype at = tree.indexOf(old);
        return at < 0 ? QString() : tree.replace(at, old.size(), QStringLiteral("[%1=").arg(name));
    };
    const auto setupNameOf = [](IS_InstrumentBase& instrument) {
        const QString text = instrument.SettingsText();
        const std::unique_ptr<Z_Property> tree = Z_Property::FromText(text.toUtf8().constData());
        const Z_Property* setup = tree ? tree->MetaProperty(Z_String("instrumentSetup"), -1) : nullptr;
        return setup != nullptr && setup->Children() != nullptr
                   ? QString::fromUtf8(setup->Children()->Name().Data())
                   : QString();
    };
    struct Owner
    {
        std::vector<int32_t> ids;
        std::unique_ptr<ServerTestClient> connection;
    };
    std::vector<Owner> owners;
    for (const std::vector<int32_t>& ids :
         {std::vector<int32_t>{0, 6}, std::vector<int32_t>{7, 9}, std::vector<int32_t>{4, 5, 8}}) {
        Owner owner{ids, std::make_unique<ServerTestClient>(port)};
        ASSERT_TRUE(owner.connection->IsConnected());
        ASSERT_GT(owner.connection->Register(), 0);
        owners.push_back(std::move(owner));
    }
    constexpr int rounds = 3;
    std::map<int32_t, QString> last;
    // Every client sends all its configurations before any reply is read.
    for (int round = 0; round < rounds; ++round) {
        for (size_t index = 0; index < owners.size(); ++index) {
            for (const int32_t id : owners[index].ids) {
                const QString name = QStringLiteral("client%1 round%2").arg(index).arg(round);
                const QString tree = setupNamed(id, name);
                ASSERT_FALSE(tree.isEmpty()) << id;
                const QString request =
                    QStringLiteral("[request=[Function=\"Configure\"][ClientID=0][Param1=\"%1\"][Param2=%2]]")
                        .arg(id)
                        .arg(tree);
                owners[index].connection->SendFrame(IS_FrameHeader::CommandKind, 0, 0, request.toUtf8());
                last[id] = name;
            }
        }
    }
    for (size_t index = 0; index < owners.size(); ++index) {
        for (int reply = 0; reply < rounds * static_cast<int>(owners[index].ids.size()); ++reply) {
            const auto frame = owners[index].connection->NextReply(20000);
            ASSERT_TRUE(frame) << index << " " << reply;
            const QString text = Flat(QString::fromUtf8(frame->second));
            EXPECT_TRUE(text.contains(QStringLiteral("[info=[status=0]")))
                << index << ": " << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("failed"))) << index << ": " << text.toStdString();
        }
    }
    for (const auto& [id, name] : last) {
        EXPECT_EQ(setupNameOf(*server->InstrumentAt(id)), name) << id;
    }
    // The second client is refused the first one's digitizer, which keeps
    // the first one's configuration.
    const QString intruding =
        QStringLiteral("[request=[Function=\"Configure\"][ClientID=0][Param1=\"6\"][Param2=%1]]")
            .arg(setupNamed(6, QStringLiteral("intruder")));
    owners[1].connection->SendFrame(IS_FrameHeader::CommandKind, 0, 0, intruding.toUtf8());
    const auto refused = owners[1].connection->NextReply(20000);
    ASSERT_TRUE(refused);
    const QString refusal = Flat(QString::fromUtf8(refused->second));
    EXPECT_TRUE(refusal.contains(QStringLiteral("[error=[status=-2146819580]"))) << refusal.toStdString();
    EXPECT_EQ(setupNameOf(*server->InstrumentAt(6)), last[6]);
}

TEST_F(IS_InstrumentMvEndToEndTest, AKX823CalibratesAndTheConvertersSwitchAndUnlockByModel)
{
    const QString calibrating = Flat(client->CommandReplyText(QStringLiteral("CalibrateInstrument"),
                                                              {QStringLiteral("1"), QStringLiteral("0")}));
    EXPECT_FALSE(calibrating.contains(QStringLiteral("error"))) << calibrating.toStdString();
    IS_InstrumentBase* kx823 = server->InstrumentAt(1);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return kx823->StateTime().isValid() && !kx823->IsMachineBusy(); }, 20000));
    const std::unique_ptr<Z_Property> state =
        client->Command(QStringLiteral("InstrumentState"), {QStringLiteral("1")});
    ASSERT_NE(nullptr, state);
    // The calibration keeps the temperature the instrument reads: fresh with
    // the temperature check too.
    EXPECT_EQ(1, state->ValueAsInteger(-1, Z_String("hasFreshCalibration"), -1));
    const Z_String calibrated = state->ValueAsString(Z_String(), Z_String("lastCalTemp"), -1);
    EXPECT_NE(Z_String("-999"), calibrated);
    EXPECT_EQ(state->ValueAsString(Z_String(), Z_String("temperature"), -1), calibrated);
    EXPECT_TRUE(kx823->IsCalibrationFresh(true, false));
    EXPECT_EQ(Z_String("idle"), state->ValueAsString(Z_String(), Z_String("CurrentState"), -1));
    EXPECT_EQ(0, state->ValueAsInteger(-1, Z_String("lastCalInError"), -1));

    const auto reply = [this](const char* function, std::vector<std::optional<QString>> params) {
        return Flat(client->CommandReplyText(QString::fromLatin1(function), params));
    };
    EXPECT_TRUE(reply("SetActiveStateMachine", {QStringLiteral("7"), QStringLiteral("1")})
                    .contains(QStringLiteral("[info=[status=663554][msg=\"ActivatedtheStateMachine\"]]")));
    const QString unlocking = reply("UnlockInstrument", {QStringLiteral("7")});
    EXPECT_TRUE(unlocking.contains(QStringLiteral(":Unlocking\"]]"))) << unlocking.toStdString();
    EXPECT_TRUE(reply("SetActiveStateMachine", {QStringLiteral("8"), QStringLiteral("1")})
                    .contains(QStringLiteral("[status=-2146819832]")));
    const QString refused = reply("UnlockInstrument", {QStringLiteral("8")});
    EXPECT_TRUE(refused.contains(QStringLiteral("[error=[status=-2146819832]"))) << refused.toStdString();
    EXPECT_TRUE(refused.contains(QStringLiteral("'SingleShot'StateMachinenotsupportedforJR598model")))
        << refused.toStdString();
    EXPECT_TRUE(reply("SetActiveStateMachine", {QStringLiteral("9"), QStringLiteral("0")})
                    .contains(QStringLiteral("'SingleStartCommon'StateMachinenotsupportedforJR576model")));
}

TEST_F(IS_InstrumentMvEndToEndTest, PythonsStandardLibraryReadsAnIdentity)
{
    const QString python = ExternalTool::Python({QStringLiteral("socket"), QStringLiteral("struct")});
    if (python.isEmpty()) {
        MV_SKIP_FOR_MISSING_TOOL() << "no Python";
    }
    const ExternalTool::Result result = ExternalTool::RunServing(
        python, {QStringLiteral("-c"), PythonServerClient(identityScript), QString::number(port)}, 30000);
    const QString output = result.output.trimmed();
    EXPECT_EQ(0, result.exitCode) << output.toStdString();
    EXPECT_EQ(QStringLiteral("%1 1 3").arg(server->InstrumentAt(0)->Identity().SerialNumber()), output);
}

// The driver keeps the modules of a simulated chain when the chain is closed,
// as it keeps physical ones: a restart finds them joined again, and must
// neither take them for hardware nor declare the chain once more, which came
// in as three single KX823 beside it.
TEST_F(IS_InstrumentMvEndToEndTest, ARestartDetectsTheSameSimulatedInstrumentsAgain)
{
    const auto instruments = [&] {
        QStringList found;
        for (int32_t id = 0; id < server->NbrInstruments(IS_Definitions::AllClasses); ++id) {
            const IS_IdentityBase& identity = server->InstrumentAt(id)->Identity();
            found.append(QStringLiteral("%1 %2")
                             .arg(QString::fromLatin1(identity.Name().Data()))
                             .arg(identity.NbrModules()));
        }
        return found;
    };
    const QStringList first = instruments();
    ASSERT_EQ(10, first.size());
    client.reset();
    TakeLines();
    for (const bool whenNoneFound : {false, true}) {
        // The running server reads its options from memory, not the store.
        IS_Options::instance()->SetValue(QStringLiteral("StartUp/SimulationMode"), whenNoneFound ? 0 : 1);
        IS_Options::instance()->SetValue(QStringLiteral("StartUp/SimulationIfNoInstr"),
                                         whenNoneFound ? 1 : 0);
        server->Start(true);
        EXPECT_EQ(first, instruments()) << whenNoneFound;
        const QStringList lines = TakeLines();
        EXPECT_EQ(1, Messages(lines, QStringLiteral("0 physical instrument(s) found")).size())
            << whenNoneFound;
        EXPECT_EQ(1, Messages(lines, QStringLiteral("10 simulated instrument(s) found")).size())
            << whenNoneFound;
    }
}
