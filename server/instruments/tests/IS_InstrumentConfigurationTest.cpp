#include "DiskSpaceHold.h"
#include "IS_ChannelInfo.h"
#include "IS_InstrumentServer.h"
#include "IS_Status.h"
#include "IS_TrSrcInfo.h"
#include "PerformanceCounterHold.h"
#include "ProbeInstrument.h"
#include "RecordingSettings.h"
#include "ServerFixture.h"
#include "Z_Exception.h"
#include "Z_Property.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <string>

// The walk over a configuration tree, counted on settings that record each
// write; and the shared run.
class IS_InstrumentConfigurationTest : public ServerFixture
{
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        probe = std::make_unique<ProbeInstrument>(4);
    }

    void TearDown() override
    {
        probe.reset();
        ServerFixture::TearDown();
    }

    RecordingSettings& Recording() { return *dynamic_cast<RecordingSettings*>(probe->Settings()); }

    QString Configure(const char* text) { return probe->ConfigureFromText(QString::fromLatin1(text)); }

    // "channels, attributes[, failed]" of an information or warning reply.
    static QString Counts(const QString& reply)
    {
        static const QRegularExpression pattern(QString::fromLatin1(
            R"re(^\[(info|warning)=\[status=(-?\d+)\]\[msg="PROBE 4242 \(\) configured: (\d+) channels, (\d+) attributes set(, (\d+) failed)? \([0-9.e+-]+ ms\)"\]\]$)re"));
        const QRegularExpressionMatch match = pattern.match(reply);
        if (!match.hasMatch()) {
            return reply;
        }
        QString counts = QStringLiteral("%1 %2 %3,%4")
                             .arg(match.captured(1), match.captured(2), match.captured(3), match.captured(4));
        if (match.capturedLength(6) > 0) {
            counts += QStringLiteral(",%1").arg(match.captured(6));
        }
        return counts;
    }

    std::unique_ptr<ProbeInstrument> probe;
};

TEST_F(IS_InstrumentConfigurationTest, ValuesAtTheTopAreWrittenAndWrappersIgnored)
{
    EXPECT_EQ(QStringLiteral("info 0 0,1"), Counts(Configure("[a=1]")));
    EXPECT_EQ(QStringList{QStringLiteral("a=1|")}, Recording().Writes());
    EXPECT_EQ(QStringLiteral("info 0 0,0"), Counts(Configure("[wrapper=[b=2][c=\"x\"]]")));
    EXPECT_EQ(QStringLiteral("info 0 0,2"),
              Counts(Configure("[modules=2][channels=4][modules=\"two\"][r=0.5]")));
    EXPECT_EQ(
        (QStringList{QStringLiteral("a=1|"), QStringLiteral("modules=0|two"), QStringLiteral("r=0.5|")}),
        Recording().Writes());
}

TEST_F(IS_InstrumentConfigurationTest, AnInvalidConfigurationWritesNothing)
{
    EXPECT_EQ(QStringLiteral("[error=[status=-2146819833][msg=\"Configuration invalid!\"]]"),
              probe->Configure(static_cast<const Z_Property*>(nullptr)));
    const Z_Property empty;
    EXPECT_EQ(QStringLiteral("[error=[status=-2146819833][msg=\"Configuration invalid!\"]]"),
              probe->Configure(&empty));
    EXPECT_EQ(QStringLiteral("[error=[status=-2146819833][msg=\"Configuration invalid!\"]]"), Configure(""));
    EXPECT_TRUE(Recording().Writes().isEmpty());
}

TEST_F(IS_InstrumentConfigurationTest, ChannelBlocksCountTheirNamesSetupNameAndAttributes)
{
    EXPECT_EQ(QStringLiteral("info 0 2,7"),
              Counts(Configure("[instrumentSetup=[mine=[channelConfig=[channelName=\"x\"]]"
                               "[channelConfig=[channel=2][channelName=\"left\"][channelUse=\"on\"]"
                               "[channelSetup=[fast=[chOffset=0.1][chFullScale=2][chCoupling=\"AC\"]]]]]]")));
    EXPECT_EQ((QStringList{QStringLiteral("<ch2>channelName=0|left"), QStringLiteral("<ch2>channelUse=0|on"),
                           QStringLiteral("<ch2>chOffset=0.1|"), QStringLiteral("<ch2>chFullScale=2|"),
                           QStringLiteral("<ch2>chCoupling=0|AC")}),
              Recording().Writes());
    EXPECT_STREQ("fast", probe->ChannelInfo(2)->SetupName().Data());
    double unused = 0.0;
    Z_String name;
    probe->InstrumentSetupName(0, &unused, &name);
    EXPECT_STREQ("mine", name.Data());
}

TEST_F(IS_InstrumentConfigurationTest, SetupsNamedByTextComeFromTheirSectionAnywhere)
{
    EXPECT_EQ(QStringLiteral("info 0 2,4"),
              Counts(Configure("[channelConfig=[channel=1][chSetupName=\"slow\"]]"
                               "[channelConfig=[channel=3][chSetupName=\"unknown\"]]"
                               "[library=[channelSetup=[slow=[chOffset=0.2][chFullScale=1]]]]")));
    EXPECT_EQ((QStringList{QStringLiteral("<ch1>chOffset=0.2|"), QStringLiteral("<ch1>chFullScale=1|")}),
              Recording().Writes());
    EXPECT_STREQ("slow", probe->ChannelInfo(1)->SetupName().Data());
    EXPECT_STREQ("unknown", probe->ChannelInfo(3)->SetupName().Data());
}

// Each setup named by text was searched for through the whole
// configuration: one request of many blocks held the server's thread for
// many minutes (past the test's time-out). The names are gathered in one
// walk, each taken as it stands (a "." in a name used to read as a step
// into a list).
TEST_F(IS_InstrumentConfigurationTest, ManySetupsNamedByTextAreFoundInOneWalk)
{
    constexpr int32_t Blocks = 20000;
    std::string text;
    for (int32_t block = 0; block < Blocks; ++block) {
        text += "[channelConfig=[channel=1][chSetupName=\"s" + std::to_string(block) + "\"]]";
    }
    text += "[channelConfig=[channel=2][chSetupName=\"v1.2\"]]"
            "[library=[channelSetup=[s19999=[chOffset=0.5]][v1.2=[chFullScale=2]]]]";
    EXPECT_EQ(QStringLiteral("info 0 20001,20003"), Counts(Configure(text.c_str())));
    EXPECT_EQ((QStringList{QStringLiteral("<ch1>chOffset=0.5|"), QStringLiteral("<ch2>chFullScale=2|")}),
              Recording().Writes());
    EXPECT_STREQ("s19999", probe->ChannelInfo(1)->SetupName().Data());
    EXPECT_STREQ("v1_2", probe->ChannelInfo(2)->SetupName().Data());
}

TEST_F(IS_InstrumentConfigurationTest, TriggerSourcesByWordWithTheirPrefix)
{
    probe->AddTrSrcInfo(std::make_unique<IS_TrSrcInfo>(-2, true, true));
    EXPECT_EQ(
        QStringLiteral("info 0 0,10"),
        Counts(Configure("[triggerConfig=[triggerSetup=[edge=[trClass=\"Edge\"]"
                         "[trSourceConfig=[trSource=\"ext2\"][channelName=\"aux\"]"
                         "[trSourceSetup=[s1=[trSlope=\"Neg\"][trLevel1=0.5][trCoupling=\"DC\"]]]]"
                         "[trSourceConfig=[trSource=\"veto\"][trSourceSetup=[s2=[trThres1=0.1]]]]"
                         "[trSourceConfig=[trSource=\"ch99999999999\"][trSourceSetup=[s3=[trSlope=\"Pos\"]]]]"
                         "[trSourceConfig=[trSourceSetup=[s4=[trSlope=\"Pos\"]]]]"
                         "[other=[x=1]]]]]")));
    EXPECT_EQ((QStringList{QStringLiteral("trClass=0|Edge"), QStringLiteral("<ext2>channelName=0|aux"),
                           QStringLiteral("<ext2>trSlope=0|Neg"), QStringLiteral("<ext2>trLevel1=0.5|"),
                           QStringLiteral("<ext2>trCoupling=0|DC"), QStringLiteral("<veto>trThres1=0.1|"),
                           QStringLiteral("<ch99999999999>trSlope=0|Pos")}),
              Recording().Writes());
    EXPECT_STREQ("s1", probe->TrSrcInfo(-2)->SetupName().Data());
    double unused = 0.0;
    Z_String name;
    probe->TriggerSetupName(0, &unused, &name);
    EXPECT_STREQ("edge", name.Data());
}

// Failed writes used to be counted among the attributes set and answered as
// plain information, which clients neither show nor read.
TEST_F(IS_InstrumentConfigurationTest, FailedWritesMakeAWarningWithTheirCount)
{
    Recording().SetStatus(QStringLiteral("bad"), IS_Status::UnknownAttribute);
    Recording().SetStatus(QStringLiteral("<ch1>chOffset"), -5);
    Recording().SetStatus(QStringLiteral("coerced"), 0x3FFA4E00);
    EXPECT_EQ(QStringLiteral("warning -2146820092 1,5,2"),
              Counts(Configure(
                  "[bad=1][coerced=2][good=3][channelConfig=[channel=1][channelSetup=[s=[chOffset=9]]]]")));
    EXPECT_EQ(QStringLiteral("info 0 0,1"), Counts(Configure("[coerced=2]")));
}

// The tree the server writes carries "model", "trSources" and read-only
// values: writing it back is no failure while they hold their value.
TEST_F(IS_InstrumentConfigurationTest, WhatTheServersOwnTreeCarriesIsNoFailure)
{
    for (const char* name : {"model", "trSources", "<ch1>model"}) {
        Recording().SetStatus(QString::fromLatin1(name), IS_Status::UnknownAttribute);
    }
    Recording().SetStatus(QStringLiteral("serial"), IS_Status::AttributeReadOnly);
    Recording().SetStored(QStringLiteral("serial"), 0.0, "CH0001");
    Recording().SetStatus(QStringLiteral("count"), IS_Status::AttributeReadOnly);
    Recording().SetStored(QStringLiteral("count"), 4.0);
    EXPECT_EQ(QStringLiteral("info 0 0,4"),
              Counts(Configure("[model=\"PROBE\"][trSources=6][serial=\"ch0001\"][count=4]")));
    EXPECT_EQ(QStringLiteral("warning -2146820092 0,2,2"), Counts(Configure("[serial=\"CH0002\"][count=5]")));
    EXPECT_EQ(QStringLiteral("warning -2146820092 1,2,1"),
              Counts(Configure("[channelConfig=[channel=1][channelSetup=[s=[model=\"x\"]]]]")));
}

// A saved configuration writes the combination before the timebase: a
// read-only value that the combination derives holds its value only once
// the combination is written, and a combination that the clock of the
// moment refuses is taken once the clock is written.
TEST_F(IS_InstrumentConfigurationTest, WritesThatDependOnLaterItemsOfTheConfigurationAreNoFailure)
{
    Recording().SetStatus(QStringLiteral("count"), IS_Status::AttributeReadOnly);
    Recording().SetStored(QStringLiteral("count"), 2.0);
    Recording().SetOnNamedWrite([this](const QString& name, double, const QString& text) {
        if (name == QLatin1String("input")) {
            Recording().SetStored(QStringLiteral("count"), text == QLatin1String("ch1") ? 4.0 : 2.0);
        } else if (name == QLatin1String("clock")) {
            Recording().SetStatus(QStringLiteral("input"), text == QLatin1String("external") ? -5 : 0);
        }
    });
    EXPECT_EQ(QStringLiteral("info 0 0,2"), Counts(Configure("[count=4][input=\"ch1\"]")));
    EXPECT_EQ(QStringList({QStringLiteral("count=4|"), QStringLiteral("input=0|ch1")}), Recording().Writes());
    // What the whole configuration leaves is compared.
    EXPECT_EQ(QStringLiteral("warning -2146820092 0,2,1"), Counts(Configure("[count=4][input=\"ch1ch2\"]")));

    Configure("[clock=\"external\"]");
    EXPECT_EQ(QStringLiteral("info 0 0,3"),
              Counts(Configure("[count=2][input=\"ch1ch2\"][clock=\"internal\"]")));
    EXPECT_EQ(Recording().Writes().mid(5),
              QStringList({QStringLiteral("count=2|"), QStringLiteral("input=0|ch1ch2"),
                           QStringLiteral("clock=0|internal"), QStringLiteral("count=2|"),
                           QStringLiteral("input=0|ch1ch2"), QStringLiteral("clock=0|internal")}));
    // A write that no order makes possible stays a failure.
    EXPECT_EQ(QStringLiteral("warning -2146820092 0,2,1"),
              Counts(Configure("[clock=\"external\"][input=\"ch1ch2\"]")));
}

// A write taken at once can be adapted away by a later one: a trigger
// source turned off while it is the only one on comes back on when the
// next source's setup is written, until that source is on. The whole
// configuration is written once more from what the first walk left.
TEST_F(IS_InstrumentConfigurationTest, AWriteThatALaterWriteAdaptsAwayIsWrittenAgain)
{
    Recording().SetStored(QStringLiteral("ext"), 0.0, "on");
    Recording().SetStored(QStringLiteral("ch"), 0.0, "off");
    const auto text = [this](const char* name) {
        double value = 0.0;
        Z_String stored;
        Recording().GetValueByName(probe.get(), 0, Z_String(name), &value, &stored);
        return QString::fromLatin1(stored.Data());
    };
    Recording().SetOnNamedWrite([&](const QString& name, double, const QString&) {
        if (name == QLatin1String("level") && text("ch") != QLatin1String("on")) {
            Recording().SetStored(QStringLiteral("ext"), 0.0, "on");
        }
    });
    EXPECT_EQ(QStringLiteral("info 0 0,3"), Counts(Configure("[ext=\"off\"][level=1][ch=\"on\"]")));
    EXPECT_EQ(QStringLiteral("off"), text("ext"));
    EXPECT_EQ(QStringLiteral("on"), text("ch"));
    EXPECT_EQ(6, Recording().Writes().size());
    // What holds its values is written once.
    EXPECT_EQ(QStringLiteral("info 0 0,3"), Counts(Configure("[ext=\"off\"][level=1][ch=\"on\"]")));
    EXPECT_EQ(9, Recording().Writes().size());
}

TEST_F(IS_InstrumentConfigurationTest, TheReplyNamesTheInstrumentAsItsNameStands)
{
    // The name is the user's text: what looks like a placeholder in it stays.
    probe->Identity().SetNameText(Z_String("Lab %2 %4%5"));
    const QString reply = Configure("[a=1]");
    EXPECT_TRUE(reply.startsWith(QStringLiteral(
        "[info=[status=0][msg=\"PROBE 4242 (Lab %2 %4%5) configured: 0 channels, 1 attributes set (")))
        << reply.toStdString();
    Recording().SetStatus(QStringLiteral("count"), IS_Status::AttributeReadOnly);
    Recording().SetStored(QStringLiteral("count"), 4.0);
    const QString warning = Configure("[count=5]");
    EXPECT_TRUE(warning.contains(
        QStringLiteral("PROBE 4242 (Lab %2 %4%5) configured: 0 channels, 1 attributes set, 1 failed (")))
        << warning.toStdString();
}

// The reply gives the milliseconds the configuration took: none on a
// counter held still, and no negative time where there is no performance
// counter.
TEST_F(IS_InstrumentConfigurationTest, TheReplyShowsTheTimeTheConfigurationTook)
{
    for (const bool counter : {true, false}) {
        SCOPED_TRACE(counter ? "held counter" : "no counter");
        const PerformanceCounterHold hold(0, counter);
        const QString reply = Configure("[a=1]");
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("attributes set \\((\\S+) ms\\)")).match(reply);
        ASSERT_TRUE(match.hasMatch()) << reply.toStdString();
        bool number = false;
        const double milliseconds = match.captured(1).toDouble(&number);
        ASSERT_TRUE(number) << reply.toStdString();
        EXPECT_GE(milliseconds, 0.0) << reply.toStdString();
        if (counter) {
            EXPECT_EQ(0.0, milliseconds) << reply.toStdString();
        }
    }
}

// The reply is a property text that the clients read back: brackets in the
// user's name must not end its message, nor make the text unreadable, and
// a configuration that went through must not read as a failure.
TEST_F(IS_InstrumentConfigurationTest, TheReplyReadsBackWithTheNameAsItStands)
{
    for (const char* name : {"Lab [A]", "]", "[x=1]", "a\\]b", "Rack 2 [left", "\"quoted\""}) {
        SCOPED_TRACE(name);
        probe->Identity().SetNameText(Z_String(name));
        const QString reply = Configure("[a=1]");
        std::unique_ptr<Z_Property> tree;
        try {
            tree = Z_Property::FromText(reply.toLatin1().constData());
        } catch (const Z_Exception& exception) {
            ADD_FAILURE() << exception.ErrorMessage().Data() << " in " << reply.toStdString();
            continue;
        }
        ASSERT_NE(tree, nullptr) << reply.toStdString();
        EXPECT_NE(tree->MetaProperty("info", -1), nullptr) << reply.toStdString();
        const int32_t* status = tree->FindInteger("status");
        ASSERT_NE(status, nullptr) << reply.toStdString();
        EXPECT_EQ(*status, 0);
        const Z_String* message = tree->FindString("msg");
        ASSERT_NE(message, nullptr) << reply.toStdString();
        EXPECT_TRUE(
            QString::fromLatin1(message->Data())
                .startsWith(QStringLiteral("PROBE 4242 (%1) configured: 0 channels, 1 attributes set (")
                                .arg(QLatin1String(name))))
            << message->Data();
    }
}

TEST_F(IS_InstrumentConfigurationTest, AConfigurationIsTheNewReference)
{
    int32_t seen = 0;
    probe->ConfigurationChanged(seen);
    EXPECT_TRUE(probe->Settings()->IsChangedSinceMark());
    Configure("[a=1]");
    EXPECT_FALSE(probe->Settings()->IsChangedSinceMark());
    EXPECT_TRUE(probe->UpdatesEnabled());
    EXPECT_THROW(Configure("[broken"), Z_Exception);
    EXPECT_TRUE(probe->Mutex().try_lock());
    probe->Mutex().unlock();
}

// A configuration text is the text of a configuration written whole (a
// saved file, a tree a client printed); one cut short just after a bracket
// would be applied up to the cut and answered as configured, the
// instrument keeping its former values for everything after it. Cut behind
// a whole entry of the top level it is still a smaller configuration.
TEST_F(IS_InstrumentConfigurationTest, ATextCutJustAfterABracketIsRefusedAndWritesNothing)
{
    const std::string whole =
        "[channelConfig=[channel=2][channelName=\"left\"]"
        "[channelSetup=[fast=[chOffset=0.1][chFullScale=2]]]]"
        "[timebaseConfig=[timebaseSetup=[slow=[tbSampInterval=1e-09][tbNbrSamples=100]]]]"
        "[a=1]";
    int open = 0;
    for (size_t end = 0; end < whole.size(); ++end) {
        const char c = whole[end];
        if (c != '[' && c != ']') {
            continue;
        }
        open += c == '[' ? 1 : -1;
        if (open == 0) {
            continue;
        }
        const std::string cut = whole.substr(0, end + 1);
        SCOPED_TRACE(cut);
        EXPECT_THROW(Configure(cut.c_str()), Z_Exception);
        EXPECT_TRUE(Recording().Writes().isEmpty());
        EXPECT_TRUE(probe->Mutex().try_lock());
        probe->Mutex().unlock();
    }
    EXPECT_EQ(QStringLiteral("info 0 1,8"), Counts(Configure(whole.c_str())));
    EXPECT_EQ((QStringList{QStringLiteral("<ch2>channelName=0|left"), QStringLiteral("<ch2>chOffset=0.1|"),
                           QStringLiteral("<ch2>chFullScale=2|"), QStringLiteral("tbSampInterval=1e-09|"),
                           QStringLiteral("tbNbrSamples=100|"), QStringLiteral("a=1|")}),
              Recording().Writes());
}

TEST_F(IS_InstrumentConfigurationTest, AnInputEntryIsWrittenFirst)
{
    const std::unique_ptr<Z_Property> tree =
        Z_Property::FromText("[a=1][combineConfig=[input=\"Ch1\"][b=2]]");
    EXPECT_EQ(QStringLiteral("info 0 0,3"), Counts(probe->ConfigureFromProperty(*tree)));
    EXPECT_EQ((QStringList{QStringLiteral("input=0|Ch1"), QStringLiteral("a=1|"),
                           QStringLiteral("input=0|Ch1"), QStringLiteral("b=2|")}),
              Recording().Writes());
}

class IS_InstrumentRunTest : public IS_InstrumentConfigurationTest
{
};

TEST_F(IS_InstrumentRunTest, ModesOutsideOneToFiveAreRefused)
{
    for (const int32_t mode : {0, 6, -1}) {
        EXPECT_EQ(QStringLiteral("[error=[status=-2146819830][msg=\"Unsupported mode '%1'\"]]").arg(mode),
                  probe->Run(mode));
    }
    EXPECT_TRUE(probe->Recorded().calls.isEmpty());
}

TEST_F(IS_InstrumentRunTest, LiveModesRunOnTheLiveMachine)
{
    for (const int32_t mode : {1, 2, 3}) {
        EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Run %1\"]]").arg(mode), probe->Run(mode));
    }
    EXPECT_EQ((QStringList{QStringLiteral("Activate 0"), QStringLiteral("Activate 0"),
                           QStringLiteral("Activate 0")}),
              probe->Recorded().calls);
    EXPECT_TRUE(probe->Machine().RunDirectory().isEmpty());
    const QString refused = probe->Reply("error", -1, QStringLiteral("no machine"));
    probe->Scripted().reply = refused;
    EXPECT_EQ(refused, probe->Run(2));
}

TEST_F(IS_InstrumentRunTest, SingleShotsClearTheReservationsAndGetTheirFolder)
{
    const DiskSpaceHold disk(uint64_t{20000});
    IS_InstrumentServer& server = *IS_InstrumentServer::instance();
    server.CheckDiskSpace(QStringLiteral("/data"), 5000);
    double unused = 0.0;
    Z_String experiment = "exp1";
    probe->SetRunName(0, &unused, &experiment);
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Run 5\"]]"), probe->Run(5));
    const QString data = QString::fromLatin1(probe->DataDirectoryPath().Data());
    EXPECT_EQ(data + QStringLiteral("/exp1"), probe->Machine().RunDirectory());
    EXPECT_TRUE(QDir(data + QStringLiteral("/exp1")).exists());
    EXPECT_EQ(19000, server.CheckDiskSpace(QStringLiteral("/data"), 1000));
    EXPECT_EQ(QStringList{QStringLiteral("Activate 1")}, probe->Recorded().calls);
}

// The experiment name is a client's text: it names one folder inside the
// destination, never a path out of it.
TEST_F(IS_InstrumentRunTest, TheExperimentNameNamesOneFolderOfTheDestination)
{
    const QString data = QString::fromLatin1(probe->DataDirectoryPath().Data());
    struct Case
    {
        const char* name;
        const char* folder;
    };
    for (const Case& item :
         {Case{"../../escape", ".._.._escape"}, Case{"..", "_"}, Case{".", "_"}, Case{"a\\b/c", "a_b_c"}}) {
        double unused = 0.0;
        Z_String experiment = item.name;
        probe->SetRunName(0, &unused, &experiment);
        probe->Run(4);
        EXPECT_EQ(data + QLatin1Char('/') + QLatin1String(item.folder), probe->Machine().RunDirectory())
            << item.name;
    }
    EXPECT_FALSE(QDir(data + QStringLiteral("/../../escape")).exists());
}

// An empty experiment name makes the destination itself the run folder: a
// destination removed since it was chosen is made again, as a named run's
// folder would be.
TEST_F(IS_InstrumentRunTest, AnEmptyExperimentNameRunsInTheDestinationMadeAgain)
{
    const DiskSpaceHold disk(uint64_t{20000});
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString destination = scratch.filePath(QStringLiteral("destination"));
    double unused = 0.0;
    Z_String chosen = QFile::encodeName(destination).constData();
    probe->SetDataDirectory(0, &unused, &chosen);
    ASSERT_TRUE(QDir(destination).removeRecursively());
    Z_String experiment = "";
    probe->SetRunName(0, &unused, &experiment);
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Run 5\"]]"), probe->Run(5));
    EXPECT_EQ(destination, probe->Machine().RunDirectory());
    EXPECT_TRUE(QDir(destination).exists());
}
