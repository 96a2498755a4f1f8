#include "FailingAllocations.h"
#include "IC_ServerList.h"
#include "IS_Definitions.h"
#include "IS_IdentityBase.h"
#include "IS_InstrumentBase.h"
#include "IS_InstrumentServer.h"
#include "IS_Status.h"
#include "MVP_AttributeRange.h"
#include "MV_StatusEmitter.h"
#include "MvDriverDouble.h"
#include "MvDrvGeneric.h"
#include "NoRegularFiles.h"
#include "PipeGuard.h"
#include "RecordingSettings.h"
#include "SC_FailingFromProgress.h"
#include "SC_Attribute.h"
#include "SC_Collector.h"
#include "SC_FileHeader.h"
#include "SC_IServer.h"
#include "SC_Identity.h"
#include "SC_InstrumentConfiguration.h"
#include "SC_InstrumentSetup.h"
#include "SC_LoadConfigurationList.h"
#include "SC_Options.h"
#include "SC_SetupManager.h"
#include "SC_Status.h"
#include "SC_SystemConfiguration.h"
#include "SC_SystemFixture.h"
#include "SC_TimebaseSetup.h"
#include "SC_TreeText.h"
#include "ScriptedInstrument.h"
#include "Z_Exception.h"
#include "Z_Property.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace {

class SC_ConfigurationFilesTest : public SC_SystemFixture
{
protected:
    void TearDown() override
    {
        SC_SystemConfiguration::SetLoadDialogHook(nullptr);
        SC_SystemFixture::TearDown();
    }

    static SC_Options& Options() { return *SC_Options::instance(); }

    void StartAndSelectAll()
    {
        StartLocal();
        Options().SetSelectedResources(System().ResourceNames(true, true, false));
    }

    // Starts the library again where a case before ended it.
    void StartAgainWhenEnded()
    {
        if (!SC_SystemConfiguration::Exists()) {
            SC_SystemConfiguration::Create(nullptr);
            System().SetServerList(IC_ServerList::TheServerList());
            StartAndSelectAll();
        }
    }

    // Starts, selects every resource and saves them all; the file's text.
    QByteArray StartAndSaveAll(const QString& path)
    {
        StartAndSelectAll();
        EXPECT_EQ(System().SaveConfiguration(path), 0);
        return Contents(path);
    }

    static QByteArray Contents(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static void Write(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    // Names every instrument "changed": a load that configures one gives
    // it the name the file holds.
    static void MarkInstruments()
    {
        for (const QString& instrument : System().InstrumentNames()) {
            ASSERT_TRUE(System()
                            .InstrumentConfiguration(instrument)
                            ->SetAttrValue(QStringLiteral("name"), QStringLiteral("changed")));
        }
    }

    static bool InstrumentsStillMarked()
    {
        for (const QString& instrument : System().InstrumentNames()) {
            QString name;
            if (!System().AttributeValue(instrument, QStringLiteral("name"), name) ||
                name != QStringLiteral("changed")) {
                return false;
            }
        }
        return true;
    }

    // The names of the setups held, class by class.
    static QStringList HeldSetupNames()
    {
        QStringList names;
        for (const char* className : {"SC_InstrumentSetup", "SC_ChannelSetup", "SC_TimebaseSetup",
                                      "SC_TriggerSetup", "SC_TriggerSourceSetup"}) {
            names += SC_SetupManager::instance()->Names(QLatin1String(className));
        }
        return names;
    }

    // The file with each of the setups named given a name of its own.
    static QByteArray WithSetupsRenamed(QByteArray file, const QStringList& names, const QByteArray& suffix)
    {
        for (const QString& name : names) {
            const QByteArray setup = name.toLatin1();
            file.replace("\"" + setup + "\"", "\"" + setup + suffix + "\"");
            file.replace("[" + setup + "=", "[" + setup + suffix + "=");
        }
        return file;
    }

    // The load's status, -1 for the reader's syntax error.
    static int32_t LoadOrMinusOne(const QString& path)
    {
        try {
            return System().LoadConfiguration(path, nullptr);
        } catch (const Z_Exception&) {
            return -1;
        }
    }
};

TEST_F(SC_ConfigurationFilesTest, ResourcesGoToTheInstrumentTheirWholeNameNames)
{
    // "23" is the end of "123": each instrument gets only its own.
    ScriptedInstrument& one = AddScripted(123);
    ScriptedInstrument& other = AddScripted(23);
    StartLocal();
    const QStringList resources{QStringLiteral("23<ch1>"), QStringLiteral("123<ch2>")};
    EXPECT_TRUE(System().SetAttributeValues(resources, QStringLiteral("chOffset"), QStringLiteral("0.1")));
    EXPECT_EQ(other.Recorded().writes, QStringList{QStringLiteral("<ch1>chOffset=0.1")});
    EXPECT_EQ(one.Recorded().writes, QStringList{QStringLiteral("<ch2>chOffset=0.1")});

    const qsizetype before = one.Recorded().calls.size();
    EXPECT_TRUE(System().VerticalAutoSetup(resources));
    EXPECT_EQ(one.Recorded().calls.mid(before), QStringList{QStringLiteral("AutoSetup 0 2")});

    // A bare instrument name cannot take a value meant for inputs.
    EXPECT_FALSE(
        System().SetAttributeValues({QStringLiteral("23")}, QStringLiteral("chOffset"), QStringLiteral("1")));
    EXPECT_TRUE(CollectedLines().join('\n').contains(
        QStringLiteral("Attribute can't be set, some cuids are invalid.")));

    // A timebase setup for an instrument whose configuration was never read.
    ASSERT_TRUE(System().InstrumentConfiguration(System().InstrumentNames().first())->ReadConfiguration());
    const QString timebase = SC_SetupManager::instance()->Names(QStringLiteral("SC_TimebaseSetup")).first();
    CollectedLines();
    System().SetSetup(QStringLiteral("SC_TimebaseSetup"), timebase, {QStringLiteral("23")});
    EXPECT_TRUE(CollectedLines().join('\n').contains(QStringLiteral("Can't found valid instrument setup.")));

    // The record reads its range and value for a channel.
    one.Scripted().attributes[QStringLiteral("<ch2>chOffset")] = QStringLiteral("0.25");
    const SC_Attribute attribute({QStringLiteral("123<ch2>")}, QStringLiteral("chOffset"));
    EXPECT_EQ(attribute.ResourceAttributeName(0), QStringLiteral("<ch2>chOffset"));
}

TEST_F(SC_ConfigurationFilesTest, SavingWritesTheHeaderTheInstrumentsAndEachSetupOnce)
{
    StartAndSelectAll();
    const QString path = PathOf(QStringLiteral("two.MvConfig"));
    ASSERT_EQ(System().SaveConfiguration(path), 0);
    std::unique_ptr<Z_Property> tree = Z_Property::FromText(Contents(path).constData());
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(std::string(tree->Name().Data()), "MvSetup");
    ASSERT_NE(tree->FindString("version"), nullptr);
    EXPECT_STREQ(tree->FindString("version")->Data(), "2");
    QStringList top;
    for (const Z_Property* node = tree.get(); node != nullptr; node = node->Next()) {
        const QString name = QString::fromLatin1(node->Name().Data());
        const QString setup =
            node->Children() != nullptr ? QString::fromLatin1(node->Children()->Name().Data()) : QString();
        EXPECT_FALSE(top.contains(name + QLatin1Char('/') + setup) &&
                     name != QLatin1String("instrumentConfig"))
            << "written twice: " << name.toStdString() << " " << setup.toStdString();
        top.append(name + QLatin1Char('/') + setup);
    }
    // The header, the instruments in the selection's order, then each class
    // of setups in turn.
    const QStringList order{QStringLiteral("MvSetup"),        QStringLiteral("instrumentConfig"),
                            QStringLiteral("channelSetup"),   QStringLiteral("timebaseSetup"),
                            QStringLiteral("trSourceSetup"),  QStringLiteral("triggerSetup"),
                            QStringLiteral("instrumentSetup")};
    qsizetype rank = 0;
    for (const QString& node : top) {
        const qsizetype own = order.indexOf(node.section(QLatin1Char('/'), 0, 0));
        EXPECT_GE(own, rank) << top.join(' ').toStdString();
        rank = std::max(rank, own);
    }
    QStringList serials;
    for (const Z_Property* node = tree.get(); node != nullptr; node = node->Next()) {
        if (node->Name() == Z_String("instrumentConfig")) {
            serials.append(
                QString::number(*node->MetaProperty("identity", -1)->Children()->FindInteger("sn")));
        }
    }
    EXPECT_EQ(serials, Options().SelectedInstruments());
    EXPECT_EQ(top.filter(QStringLiteral("instrumentConfig/")).size(), 2);
    EXPECT_EQ(top.filter(QStringLiteral("instrumentSetup/")).size(), 2);
    EXPECT_EQ(Options().Value(QStringLiteral("LastLoadedConfigurationFilepath")).toString(), path);

    // A failed write reports a failed open and leaves the former file.
    const QByteArray former = Contents(path);
    EXPECT_EQ(System().SaveConfiguration(PathOf(QStringLiteral("missing/x.MvConfig"))),
              static_cast<int32_t>(SC_Status::FileOpenFailed));
    EXPECT_TRUE(CollectedLines().join('\n').contains(QStringLiteral("Open file failed: ")));
    EXPECT_EQ(Contents(path), former);
    EXPECT_FALSE(System().Snapshot(PathOf(QStringLiteral("missing/s.xls")), {}));
    EXPECT_TRUE(CollectedLines().join('\n').contains(QStringLiteral("open failed.")));
}

TEST_F(SC_ConfigurationFilesTest, LoadingFollowsTheDialogAndMatchRules)
{
    const QString path = PathOf(QStringLiteral("load.MvConfig"));
    const QByteArray saved = StartAndSaveAll(path);
    QByteArray otherHost = saved;
    otherHost.replace("[Hostname=\"local\"]", "[Hostname=\"elsewhere\"]");
    ASSERT_NE(otherHost, saved);

    struct Case
    {
        const char* what;
        QByteArray file;
        int hookAnswer; // -1: no hook installed
        int displayDialog;
        int hideOnMatch;
        int32_t status;
        int asked;
        int configured;
    };
    const Case cases[] = {
        {"match, no hook", saved, -1, 1, 0, 0, 0, 2},
        {"match, accepted", saved, 1, 1, 0, 0, 1, 2},
        {"match, cancelled", saved, 0, 1, 0, SC_Status::NoFileToLoad, 1, 0},
        {"match, refused", saved, 2, 1, 0, 0, 1, 0},
        {"match, dialog off", saved, 0, 0, 0, 0, 0, 2},
        {"match, dialog hidden on a match", saved, 0, 1, 1, 0, 0, 2},
        {"other host, dialog off", otherHost, 1, 0, 0, 0, 0, 0},
        {"other host, accepted", otherHost, 1, 1, 0, 0, 1, 0},
        {"other host, dialog hidden on a match", otherHost, 2, 1, 1, 0, 1, 0},
    };
    for (const Case& entry : cases) {
        Write(path, entry.file);
        int asked = 0;
        if (entry.hookAnswer >= 0) {
            SC_SystemConfiguration::SetLoadDialogHook(
                [&asked, answer = entry.hookAnswer](SC_LoadConfigurationList& couples, const QString&,
                                                    QWidget*) {
                    EXPECT_EQ(couples.Count(), 2);
                    ++asked;
                    return answer;
                });
        } else {
            SC_SystemConfiguration::SetLoadDialogHook(nullptr);
        }
        Options().SetValue(QStringLiteral("General/SystemConfiguration/DisplayDialog"), entry.displayDialog);
        Options().SetValue(QStringLiteral("General/SystemConfiguration/HideDialogIfExactMatch"),
                           entry.hideOnMatch);
        QStringList configured;
        EXPECT_EQ(System().LoadConfiguration(path, &configured), entry.status) << entry.what;
        EXPECT_EQ(asked, entry.asked) << entry.what;
        EXPECT_EQ(configured.size(), entry.configured) << entry.what;
    }
    EXPECT_TRUE(CollectedLines().join('\n').contains(QStringLiteral("Cannot apply configuration(s) from ")));

    // What makes a file no configuration file, and what does not.
    struct Broken
    {
        QByteArray from;
        QByteArray to;
        int32_t status;
    };
    SC_SystemConfiguration::SetLoadDialogHook(nullptr);
    for (const Broken& entry :
         {Broken{"[rnDestination=", "[elsewhere=", static_cast<int32_t>(SC_Status::NotConfigurationFile)},
          Broken{"[instrSetupName=\"", "[instrSetupName=\"x",
                 static_cast<int32_t>(SC_Status::NotConfigurationFile)},
          Broken{"instrumentConfig", "somethingElse", static_cast<int32_t>(SC_Status::NotConfigurationFile)},
          Broken{"[Hostname=", "[elsewhere=", 0}}) {
        QByteArray file = saved;
        Write(path, file.replace(entry.from, entry.to));
        EXPECT_EQ(System().LoadConfiguration(path, nullptr), entry.status) << entry.from.constData();
    }
    EXPECT_EQ(System().LoadConfiguration(PathOf(QStringLiteral("none.MvConfig")), nullptr),
              static_cast<int32_t>(SC_Status::FileOpenFailed));
    Options().SetSelectedResources({});
    EXPECT_EQ(System().LoadConfiguration(path, nullptr), SC_Status::NoSelectionToLoad);
}

// A file refused as no configuration file applies nothing: like a load that
// ends unapplied, it lets go of the setups no instrument uses, and with them
// those it read, or every refused file would leave its setups held.
TEST_F(SC_ConfigurationFilesTest, ARefusedFileLeavesNoSetupItReadBehind)
{
    const QString path = PathOf(QStringLiteral("refused.MvConfig"));
    const QByteArray saved = StartAndSaveAll(path);
    const QStringList before = HeldSetupNames();
    ASSERT_FALSE(before.isEmpty());
    struct Broken
    {
        QByteArray from;
        QByteArray to;
    };
    for (int round = 0; round < 5; ++round) {
        for (const Broken& entry :
             {Broken{"[rnDestination=", "[elsewhere="}, Broken{"[instrSetupName=\"", "[instrSetupName=\"x"},
              Broken{"instrumentConfig", "somethingElse"}}) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", " << entry.from.constData());
            // The file's setups under names of their own each time, which no
            // instrument uses.
            QByteArray file = WithSetupsRenamed(saved, before, "_refused" + QByteArray::number(round));
            Write(path, file.replace(entry.from, entry.to));
            EXPECT_EQ(System().LoadConfiguration(path, nullptr),
                      static_cast<int32_t>(SC_Status::NotConfigurationFile));
            EXPECT_EQ(HeldSetupNames(), before);
        }
    }
}

// A file whose setup does not read leaves the load with the reader's error,
// which takes nothing back: the setups it read before that one stay, and so
// do the setups no instrument uses that the user read from another file.
TEST_F(SC_ConfigurationFilesTest, AFileWhoseSetupDoesNotReadLeavesTheSetupsHeld)
{
    const QString path = PathOf(QStringLiteral("unreadable.MvConfig"));
    const QByteArray saved = StartAndSaveAll(path);
    const QStringList used = HeldSetupNames();
    const std::unique_ptr<Z_Property> other =
        Z_Property::FromWholeText(WithSetupsRenamed(saved, used, "_other"));
    ASSERT_NE(other, nullptr);
    QStringList messages;
    SC_ReadFileHeader(*other, messages);
    const QStringList before = HeldSetupNames();
    ASSERT_EQ(before.size(), 2 * used.size());
    // After the other setups, before the instrument setups.
    QByteArray file = WithSetupsRenamed(saved, used, "_unread");
    Write(path, file.replace("\n[instrumentSetup=", "\n[instrumentSetup=1]\n[instrumentSetup="));
    EXPECT_EQ(LoadOrMinusOne(path), -1);
    const QStringList after = HeldSetupNames();
    for (const QString& name : before) {
        EXPECT_TRUE(after.contains(name)) << name.toStdString();
    }
    for (const QString& name : used) {
        EXPECT_EQ(after.contains(name + QStringLiteral("_unread")),
                  !name.startsWith(QStringLiteral("instrument")))
            << name.toStdString();
    }
}

// A path that names no regular file does not open, and the load answers at
// once: a pipe no writer opens must not hold the client for ever.
TEST_F(SC_ConfigurationFilesTest, APathThatIsNoRegularFileDoesNotOpen)
{
    StartAndSelectAll();
    for (const QString& path : NoRegularFiles(Path(), QStringLiteral(".MvConfig"))) {
        SCOPED_TRACE(path.toStdString());
        CollectedLines();
        bool waited = false;
        const int32_t status = UnderPipeGuard(
            QFile::encodeName(path).toStdString(), [&] { return System().LoadConfiguration(path, nullptr); },
            waited);
        EXPECT_FALSE(waited) << "the load waited for a writer of the pipe";
        EXPECT_EQ(status, static_cast<int32_t>(SC_Status::FileOpenFailed));
        EXPECT_TRUE(CollectedLines().join('\n').contains(QStringLiteral("Open file failed: ") + path));
    }
}

// The load dialog runs the event loop, in which the host may end the
// library (the dialog's window closes with the application): whatever the
// dialog answers then, the load is refused as by a library that is not
// started, and nothing of the ended system is touched.
TEST_F(SC_ConfigurationFilesTest, ALoadWhoseDialogOutlivedTheLibraryIsRefused)
{
    const QString path = PathOf(QStringLiteral("ended.MvConfig"));
    ASSERT_FALSE(StartAndSaveAll(path).isEmpty());
    Options().SetValue(QStringLiteral("General/SystemConfiguration/DisplayDialog"), 1);
    Options().SetValue(QStringLiteral("General/SystemConfiguration/HideDialogIfExactMatch"), 0);
    for (const int answer : {1, 0, 2}) {
        SCOPED_TRACE(answer);
        SC_SystemConfiguration::SetLoadDialogHook(
            [answer](SC_LoadConfigurationList&, const QString&, QWidget*) {
                // The end of the library, as the exit makes it.
                SC_Options::Destroy();
                SC_SystemConfiguration::Destroy();
                return answer;
            });
        EXPECT_EQ(System().LoadConfiguration(path, nullptr), static_cast<int32_t>(SC_Status::NotInitialised));
        EXPECT_FALSE(SC_SystemConfiguration::Exists());
        EXPECT_FALSE(SC_Options::Exists()) << "an ended library's option store was made again";
        SC_SystemConfiguration::SetLoadDialogHook(nullptr);
        // Started again for the next answer.
        SC_SystemConfiguration::Create(nullptr);
        System().SetServerList(IC_ServerList::TheServerList());
        StartAndSelectAll();
        Options().SetValue(QStringLiteral("General/SystemConfiguration/DisplayDialog"), 1);
        Options().SetValue(QStringLiteral("General/SystemConfiguration/HideDialogIfExactMatch"), 0);
    }
}

// The load dialog belongs to the host, which may take its hook away while
// the dialog runs (the dialog goes with its window): the hook answers from
// what it holds, and the load applies what it answered.
TEST_F(SC_ConfigurationFilesTest, ADialogThatTakesItsHookAwayWhileItRunsIsAnswered)
{
    const QString path = PathOf(QStringLiteral("dialog.MvConfig"));
    ASSERT_FALSE(StartAndSaveAll(path).isEmpty());
    Options().SetValue(QStringLiteral("General/SystemConfiguration/DisplayDialog"), 1);
    Options().SetValue(QStringLiteral("General/SystemConfiguration/HideDialogIfExactMatch"), 0);
    int shown = 0;
    // What the dialog holds: the user applied the couples.
    const std::vector<int> answers{1};
    SC_SystemConfiguration::SetLoadDialogHook(
        [&shown, answers](SC_LoadConfigurationList&, const QString&, QWidget*) {
            ++shown;
            SC_SystemConfiguration::SetLoadDialogHook(nullptr);
            return answers.front();
        });
    QStringList configured;
    EXPECT_EQ(System().LoadConfiguration(path, &configured), SC_Status::Success);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(configured.size(), System().InstrumentNames().size());
}

// The polls go on in the dialog's event loop: a server whose connection
// failed leaves the list, and the next poll drops it with its instruments.
// The couples aimed at them lose their targets there (the dialog sees them
// incomplete), and an accepted dialog applies nothing to instruments that
// are gone.
TEST_F(SC_ConfigurationFilesTest, ACoupleWhoseInstrumentLeftDuringTheDialogIsNotApplied)
{
    const QString path = PathOf(QStringLiteral("left.MvConfig"));
    ASSERT_FALSE(StartAndSaveAll(path).isEmpty());
    Options().SetValue(QStringLiteral("General/SystemConfiguration/DisplayDialog"), 1);
    Options().SetValue(QStringLiteral("General/SystemConfiguration/HideDialogIfExactMatch"), 0);
    struct Seen
    {
        int before = 0;
        int after = 0;
    } seen;
    SC_SystemConfiguration::SetLoadDialogHook(
        [&seen](SC_LoadConfigurationList& couples, const QString&, QWidget*) {
            for (int32_t index = 0; index < couples.Count(); ++index) {
                seen.before += couples.At(index)->IsComplete() ? 1 : 0;
            }
            System().slot_ServerConnectionError(IC_ServerIdentity());
            UpdateServers();
            for (int32_t index = 0; index < couples.Count(); ++index) {
                seen.after += couples.At(index)->IsComplete() ? 1 : 0;
            }
            return 1;
        });
    QStringList configured;
    EXPECT_EQ(System().LoadConfiguration(path, &configured), SC_Status::Success);
    EXPECT_EQ(seen.before, 2);
    EXPECT_EQ(seen.after, 0) << "a couple still aims at an instrument that is gone";
    EXPECT_TRUE(configured.isEmpty()) << configured.join(',').toStdString();
    EXPECT_TRUE(System().InstrumentNames().isEmpty());
}

// The load dialog runs the event loop, where the host may load a
// configuration again (the same file, from another of its windows): a
// load that ends without applying lets go of the setups it read that no
// instrument uses, and those include the ones the first load's couples
// hold, since both read them from the file. The first load, accepted,
// applies them all the same.
TEST_F(SC_ConfigurationFilesTest, ALoadStartedInTheDialogOfAnotherLeavesItsSetups)
{
    const QString path = PathOf(QStringLiteral("again.MvConfig"));
    const QByteArray saved = StartAndSaveAll(path);
    QList<QByteArray> setupNames;
    for (const QString& name : System().InstrumentNames()) {
        setupNames.append(System().InstrumentConfiguration(name)->Setup()->Name().toLatin1());
    }
    Options().SetValue(QStringLiteral("General/SystemConfiguration/DisplayDialog"), 1);
    Options().SetValue(QStringLiteral("General/SystemConfiguration/HideDialogIfExactMatch"), 0);
    // What the user answers the dialog of the load started in the first
    // one's: cancelled, or closed without applying.
    for (const int innerAnswer : {0, 2}) {
        SCOPED_TRACE(innerAnswer);
        // The file's instrument setups under names of their own, which no
        // instrument uses before the load applies them.
        const QByteArray suffix = "_file" + QByteArray::number(innerAnswer);
        QByteArray file = saved;
        for (const QByteArray& setup : setupNames) {
            file.replace("\"" + setup + "\"", "\"" + setup + suffix + "\"");
            file.replace("[" + setup + "=", "[" + setup + suffix + "=");
        }
        Write(path, file);
        int shown = 0;
        int32_t inner = -1;
        SC_SystemConfiguration::SetLoadDialogHook(
            [&shown, &inner, innerAnswer](SC_LoadConfigurationList&, const QString& loaded, QWidget*) {
                if (++shown == 1) {
                    inner = System().LoadConfiguration(loaded, nullptr);
                    return 1;
                }
                return innerAnswer;
            });
        QStringList configured;
        EXPECT_EQ(System().LoadConfiguration(path, &configured), SC_Status::Success);
        EXPECT_EQ(shown, 2);
        EXPECT_EQ(inner, innerAnswer == 0 ? SC_Status::NoFileToLoad : SC_Status::Success);
        EXPECT_EQ(configured, System().InstrumentNames());
        for (const QString& name : System().InstrumentNames()) {
            const SC_InstrumentSetup* setup = System().InstrumentConfiguration(name)->Setup();
            ASSERT_NE(setup, nullptr);
            EXPECT_TRUE(setup->Name().endsWith(QLatin1String(suffix))) << setup->Name().toStdString();
        }
    }
}

// A host's dialog that shows the reading of a configuration file runs the
// event loop, where another of its windows may load a file that matches no
// instrument: that load lets go of the setups no instrument uses, as the
// setups of the file being read are, which the reading looks up as it
// reaches their instruments. The first file loads all the same.
TEST_F(SC_ConfigurationFilesTest, ALoadEndedUnappliedWhileAnotherReadsItsFileLeavesItsSetups)
{
    const QString path = PathOf(QStringLiteral("read.MvConfig"));
    QByteArray saved = StartAndSaveAll(path);
    // The file's instrument setups under names of their own, which no
    // instrument uses before the load applies them.
    for (const QString& name : System().InstrumentNames()) {
        const QByteArray setup = System().InstrumentConfiguration(name)->Setup()->Name().toLatin1();
        saved.replace("\"" + setup + "\"", "\"" + setup + "_file\"");
        saved.replace("[" + setup + "=", "[" + setup + "_file=");
    }
    Write(path, saved);
    const QString elsewhere = PathOf(QStringLiteral("elsewhere.MvConfig"));
    Write(elsewhere, QByteArray(saved).replace("[Hostname=\"local\"]", "[Hostname=\"elsewhere\"]"));
    Options().SetValue(QStringLiteral("General/SystemConfiguration/DisplayDialog"), 0);
    // Once: the other load shows its own progress.
    std::optional<int32_t> other;
    QObject::connect(System().StatusEmitter(), &MV_StatusEmitter::sig_progress, &System(),
                     [&other, &elsewhere] {
                         if (!other.has_value()) {
                             other = -1;
                             other = System().LoadConfiguration(elsewhere, nullptr);
                         }
                     });
    QStringList configured;
    EXPECT_EQ(System().LoadConfiguration(path, &configured), SC_Status::Success);
    EXPECT_EQ(other, SC_Status::Success);
    EXPECT_EQ(configured, System().InstrumentNames());
    for (const QString& name : System().InstrumentNames()) {
        EXPECT_TRUE(System().InstrumentConfiguration(name)->Setup()->Name().endsWith(QStringLiteral("_file")))
            << name.toStdString();
    }
}

// A host that calls the library without returning to its event loop leaves
// a lost connection a request told of queued: it comes in the first step of
// the next walk over the instruments, whose progress the host shows in a
// modal dialog that runs the event loop. A listener of the connection error
// may end the library, whose instruments and setups the walk goes on with:
// the error is told once the walk is over.
TEST_F(SC_ConfigurationFilesTest, AConnectionErrorQueuedBeforeAWalkIsToldOnceTheWalkIsOver)
{
    const QString path = PathOf(QStringLiteral("walk.MvConfig"));
    ASSERT_FALSE(StartAndSaveAll(path).isEmpty());
    struct Case
    {
        const char* what;
        std::function<bool()> walk;
    };
    const Case cases[] = {
        {"a load", [&] { return System().LoadConfiguration(path, nullptr) == SC_Status::Success; }},
        {"a save",
         [this] {
             return System().SaveConfiguration(PathOf(QStringLiteral("saved.MvConfig"))) ==
                    SC_Status::Success;
         }},
        {"a snapshot",
         [this] {
             return System().Snapshot(PathOf(QStringLiteral("walk.xls")), {QStringLiteral("chFullScale")});
         }},
        {"a sending",
         [] { return System().SendConfigurations(System().InstrumentNames(), true) == SC_Status::Success; }},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.what);
        StartAgainWhenEnded();
        Options().SetValue(QStringLiteral("General/SystemConfiguration/DisplayDialog"), 0);
        ASSERT_FALSE(System().Servers().isEmpty());
        SC_IServer* server = System().Servers().first();
        emit server->sig_ServerConnectionError(server->identity());
        int ended = 0;
        int steps = 0;
        const QMetaObject::Connection listener =
            QObject::connect(&System(), &SC_SystemConfiguration::sig_ServerConnectionError, [&ended] {
                ++ended;
                SC_SystemConfiguration::Destroy();
            });
        const QMetaObject::Connection dialog = QObject::connect(
            System().StatusEmitter(), &MV_StatusEmitter::sig_progress, System().StatusEmitter(), [&steps] {
                ++steps;
                QEventLoop loop;
                QTimer::singleShot(0, &loop, &QEventLoop::quit);
                loop.exec();
            });
        EXPECT_TRUE(entry.walk());
        QObject::disconnect(dialog);
        EXPECT_GT(steps, 0);
        EXPECT_EQ(ended, 0);
        EXPECT_TRUE(SC_SystemConfiguration::Exists());
        // Told once the walk is over, at the latest with the next poll.
        for (int round = 0; round < 50 && ended == 0; ++round) {
            QEventLoop pass;
            QTimer::singleShot(100, &pass, &QEventLoop::quit);
            pass.exec();
        }
        QObject::disconnect(listener);
        EXPECT_EQ(ended, 1);
        EXPECT_FALSE(SC_SystemConfiguration::Exists());
    }
}

// A host that shows a walk's progress in a modal dialog runs the event loop
// as it opens the dialog and at each step, and a host that shows the busy
// mark in a box at each request of a step, where the user may close the
// application and the host end the library: the walk ends there, answers as a library that is not
// started, and touches nothing of the ended system, nor makes its option
// store again. The snapshot tells each instrument's status as well.
TEST_F(SC_ConfigurationFilesTest, AWalkWhoseProgressListenerEndedTheLibraryEndsThere)
{
    const QString path = PathOf(QStringLiteral("ended.MvConfig"));
    ASSERT_FALSE(StartAndSaveAll(path).isEmpty());
    constexpr int32_t refused = SC_Status::NotInitialised;
    const auto setupOf = [](const char* className) {
        return SC_SetupManager::instance()->Names(QLatin1String(className)).value(0);
    };
    // A setup walk answers nothing: the walk's end is all it shows.
    const auto apply = [setupOf](const char* className, const QStringList& names) {
        System().SetSetup(QLatin1String(className), setupOf(className), names);
        return refused;
    };
    const auto snapshot = [this] {
        return System().Snapshot(PathOf(QStringLiteral("ended.xls")), {QStringLiteral("chFullScale")})
                   ? 0
                   : refused;
    };
    // What a walk answers when the library ends as its progress closes: a
    // save and a sending have done their work then.
    struct Case
    {
        const char* what;
        bool onStatus;
        std::function<int32_t()> walk;
        int32_t atClosing = refused;
    };
    const Case cases[] = {
        {"a load", false, [&path] { return System().LoadConfiguration(path, nullptr); }},
        {"a save", false,
         [this] { return System().SaveConfiguration(PathOf(QStringLiteral("saved.MvConfig"))); }, 0},
        {"a sending", false, [] { return System().SendConfigurations(System().InstrumentNames(), false); },
         0},
        {"a sending that refreshes the states", false,
         [] { return System().SendConfigurations(System().InstrumentNames(), true); }, 0},
        {"a snapshot", false, snapshot},
        {"a snapshot's status", true, snapshot},
        {"ranges collected", false,
         [] {
             MVP_AttributeRange range;
             return System().AttributeRange(System().ResourceNames(true, false, false),
                                            QStringLiteral("chFullScale"), range)
                        ? 0
                        : refused;
         }},
        {"an instrument setup applied", false,
         [apply] { return apply("SC_InstrumentSetup", System().InstrumentNames()); }},
        {"a timebase setup applied", false,
         [apply] { return apply("SC_TimebaseSetup", System().InstrumentNames()); }},
        {"a channel setup applied", false,
         [apply] { return apply("SC_ChannelSetup", System().ResourceNames(true, false, false)); }},
    };
    // Where the host's dialog or box runs the event loop.
    enum class At
    {
        step,
        opening,
        closing,
        busyMark,
        // The box's listener drops the server there instead.
        busyMarkDrop
    };
    for (const Case& entry : cases) {
        for (const At at : {At::step, At::opening, At::closing, At::busyMark, At::busyMarkDrop}) {
            if (entry.onStatus && at != At::step) {
                continue;
            }
            SCOPED_TRACE(entry.what);
            SCOPED_TRACE(at == At::opening        ? "as the progress opens"
                         : at == At::closing      ? "as the progress closes"
                         : at == At::busyMark     ? "at a request's busy mark"
                         : at == At::busyMarkDrop ? "dropping the server at a request's busy mark"
                                                  : "at a step");
            StartAgainWhenEnded();
            // The setups the instruments hold, which the setup walks apply.
            ASSERT_TRUE(
                System().InstrumentConfiguration(System().InstrumentNames().first())->ReadConfiguration());
            Options().SetValue(QStringLiteral("General/SystemConfiguration/DisplayDialog"), 0);
            ASSERT_GT(System().InstrumentNames().size(), 1);
            int ended = 0;
            const auto end = [&ended] {
                ++ended;
                // The end of the library, as the exit makes it.
                SC_Options::Destroy();
                SC_SystemConfiguration::Destroy();
            };
            MV_StatusEmitter* emitter = System().StatusEmitter();
            // The collector outlives the library's end: its listener goes
            // with the case.
            QMetaObject::Connection busy;
            if (entry.onStatus) {
                QObject::connect(emitter, &MV_StatusEmitter::sig_status, emitter, end);
            } else if (at == At::opening) {
                QObject::connect(emitter, &MV_StatusEmitter::sig_setProgress, emitter, end);
            } else if (at == At::closing) {
                QObject::connect(emitter, &MV_StatusEmitter::sig_resetProgress, emitter, end);
            } else if (at == At::busyMark || at == At::busyMarkDrop) {
                const bool drops = at == At::busyMarkDrop;
                busy = QObject::connect(SC_Collector::instance(), &MV_StatusEmitter::sig_animate,
                                        SC_Collector::instance(), [end, drops, &ended](int mark) {
                                            if (mark == 0) {
                                                return;
                                            }
                                            if (!drops) {
                                                end();
                                            } else if (ended++ == 0) {
                                                IC_ServerList::TheServerList()->Store({});
                                                System().UpdateServers();
                                            }
                                        });
            } else {
                QObject::connect(emitter, &MV_StatusEmitter::sig_progress, emitter, end);
            }
            if (at == At::busyMarkDrop) {
                // The walk goes on without the dropped instruments; what it
                // answers then is the walk's own.
                entry.walk();
                QObject::disconnect(busy);
                EXPECT_EQ(ended, 1);
                ASSERT_TRUE(SC_SystemConfiguration::Exists());
                EXPECT_EQ(System().InstrumentCount(), 0);
                // The next case starts with the server again.
                end();
                continue;
            }
            EXPECT_EQ(entry.walk(), at == At::closing ? entry.atClosing : refused);
            QObject::disconnect(busy);
            EXPECT_EQ(ended, 1);
            EXPECT_FALSE(SC_SystemConfiguration::Exists());
            EXPECT_FALSE(SC_Options::Exists()) << "an ended library's option store was made again";
        }
    }
    SC_SystemConfiguration::Create(nullptr);
    System().SetServerList(IC_ServerList::TheServerList());
}

TEST_F(SC_ConfigurationFilesTest, AnUnselectedInstrumentIsListedButNotConfigured)
{
    const QString path = PathOf(QStringLiteral("selected.MvConfig"));
    ASSERT_FALSE(StartAndSaveAll(path).isEmpty());
    const QString kx = System().InstrumentNames().first();
    const QString jr = System().InstrumentNames().last();
    QString savedName;
    ASSERT_TRUE(System().AttributeValue(kx, QStringLiteral("name"), savedName));
    for (const QString& instrument : {kx, jr}) {
        ASSERT_TRUE(System()
                        .InstrumentConfiguration(instrument)
                        ->SetAttrValue(QStringLiteral("name"), QStringLiteral("changed")));
    }
    Options().SetSelectedResources(System().ChannelNames(kx, true, true, false));
    Options().SetValue(QStringLiteral("General/SystemConfiguration/DisplayDialog"), 0);
    CollectedLines();
    QStringList configured;
    ASSERT_EQ(System().LoadConfiguration(path, &configured), 0);
    QString name;
    ASSERT_TRUE(System().AttributeValue(kx, QStringLiteral("name"), name));
    EXPECT_EQ(name, savedName);
    ASSERT_TRUE(System().AttributeValue(jr, QStringLiteral("name"), name));
    EXPECT_EQ(name, QStringLiteral("changed"));
    const QString lines = CollectedLines().join(QLatin1Char('\n'));
    for (const QString& instrument : {kx, jr}) {
        EXPECT_TRUE(lines.contains(QStringLiteral("* [%1] ").arg(instrument))) << lines.toStdString();
    }
    EXPECT_EQ(configured, QStringList({kx, jr}));
}

TEST_F(SC_ConfigurationFilesTest, EachOfTwoSameSerialInstrumentsTakesTheConfigurationSavedForIt)
{
    // Instruments are named by their serial number: two of one serial (in
    // crate positions 3 and 4 here) share that name.
    AddScripted(23, 3);
    AddScripted(23, 4);
    StartLocal();
    std::vector<SC_InstrumentConfiguration*> twins;
    QStringList others;
    for (int32_t index = 0; index < System().InstrumentCount(); ++index) {
        SC_InstrumentConfiguration* configuration = System().InstrumentById(index);
        ASSERT_NE(configuration, nullptr);
        if (configuration->Name() == QStringLiteral("23")) {
            twins.push_back(configuration);
        } else {
            others.append(configuration->Name());
        }
    }
    ASSERT_EQ(twins.size(), 2u);
    ASSERT_EQ(others.size(), 2);
    ASSERT_EQ(twins[0]->Identity(-1)->PosInCrate(), 3);
    ASSERT_EQ(twins[1]->Identity(-1)->PosInCrate(), 4);

    // A file with one configuration for each twin: the two simulated
    // instruments' configurations, each given the identity of a twin.
    QStringList resources;
    for (const QString& other : others) {
        resources.append(System().ChannelNames(other, true, true, false));
    }
    Options().SetSelectedResources(resources);
    const QString path = PathOf(QStringLiteral("twins.MvConfig"));
    ASSERT_EQ(System().SaveConfiguration(path), 0);
    const QString saved = QString::fromLatin1(Contents(path));
    const QString marker = QStringLiteral("[instrumentConfig=");
    QStringList blocks = saved.split(marker);
    ASSERT_EQ(blocks.size(), 3);
    const QString names[] = {QStringLiteral("first"), QStringLiteral("second")};
    for (size_t twin = 0; twin < twins.size(); ++twin) {
        const SC_Identity& identity = *twins[twin]->Identity(-1);
        QString& block = blocks[static_cast<qsizetype>(twin) + 1];
        const auto replaceFirst = [&block](const char* pattern, const QString& by) {
            const QRegularExpressionMatch match = QRegularExpression(QLatin1String(pattern)).match(block);
            ASSERT_TRUE(match.hasMatch()) << pattern;
            block.replace(match.capturedStart(), match.capturedLength(), by);
        };
        replaceFirst(R"(\[name="[^"]*"\])", QStringLiteral("[name=\"%1\"]").arg(names[twin]));
        replaceFirst(R"(\[sn=-?\d+\])", QStringLiteral("[sn=23]"));
        replaceFirst(R"(\[bus=-?\d+\])", QStringLiteral("[bus=%1]").arg(identity.Bus()));
        replaceFirst(R"(\[logicalDevice=-?\d+\])",
                     QStringLiteral("[logicalDevice=%1]").arg(identity.LogicalDevice()));
        replaceFirst(R"(\[posInCrate=-?\d+\])", QStringLiteral("[posInCrate=%1]").arg(identity.PosInCrate()));
        replaceFirst(R"(\[crateNumber=-?\d+\])",
                     QStringLiteral("[crateNumber=%1]").arg(identity.CrateNumber()));
    }
    Write(path, blocks.join(marker).toLatin1());
    for (SC_InstrumentConfiguration* twin : twins) {
        ASSERT_TRUE(twin->SetAttrValue(QStringLiteral("name"), QStringLiteral("changed")));
    }
    Options().SetSelectedResources(System().ResourceNames(true, true, false));

    Options().SetValue(QStringLiteral("General/SystemConfiguration/DisplayDialog"), 0);
    CollectedLines();
    QStringList configured;
    EXPECT_EQ(System().LoadConfiguration(path, &configured), 0);
    const QString lines = CollectedLines().join(QLatin1Char('\n'));
    EXPECT_FALSE(lines.contains(QStringLiteral("Cannot apply configuration(s) from ")))
        << lines.toStdString();
    EXPECT_EQ(configured, QStringList({QStringLiteral("23"), QStringLiteral("23")}));
    for (size_t twin = 0; twin < twins.size(); ++twin) {
        QString name;
        ASSERT_TRUE(twins[twin]->GetAttrValue(QStringLiteral("name"), name));
        EXPECT_EQ(name, names[twin]) << twin;
    }

    // Every configuration has its instrument: the dialog stays hidden on a
    // match.
    int asked = 0;
    SC_SystemConfiguration::SetLoadDialogHook([&asked](SC_LoadConfigurationList&, const QString&, QWidget*) {
        ++asked;
        return 1;
    });
    Options().SetValue(QStringLiteral("General/SystemConfiguration/DisplayDialog"), 1);
    Options().SetValue(QStringLiteral("General/SystemConfiguration/HideDialogIfExactMatch"), 1);
    EXPECT_EQ(System().LoadConfiguration(path, nullptr), 0);
    EXPECT_EQ(asked, 0);
}

// Settings that describe an instrument setup of their own, as the server
// reports an instrument's configuration.
class DescribedSettings : public RecordingSettings
{
public:
    explicit DescribedSettings(const QString& setup) : m_setup(setup) {}

    Z_Property& AppendSettings(Z_Property& out, IS_InstrumentBase*) override
    {
        const QByteArray text =
            QStringLiteral("[instrumentSetup=[%1=[channels=1][model=\"KX996\"][instrComment=\"%1\"]"
                           "[channelConfig=[channel=1][channelSetup=[C=[fs=5]]]]"
                           "[timebaseConfig=[timebaseSetup=[T=[sr=1.0]]]]"
                           "[triggerConfig=[triggerSetup=[R=[trSources=1]"
                           "[trSourceConfig=[trSource=\"ext1\"][trSourceSetup=[S=[level=2]]]]]]]]]")
                .arg(m_setup)
                .toLatin1();
        const std::unique_ptr<Z_Property> tree = Z_Property::FromText(text.constData());
        out.AddProperty(*tree);
        return out;
    }

private:
    QString m_setup;
};

// A destination the server could not read (out of memory there) would be
// missing from the instrument's node, and the load refuses such a file
// whole: the save fails and leaves the file it would have replaced.
TEST_F(SC_ConfigurationFilesTest, ASaveWhoseDestinationCouldNotBeReadLeavesTheFormerFile)
{
    ScriptedInstrument& scripted =
        AddScripted(23, 3, [] { return std::make_unique<DescribedSettings>(QStringLiteral("kept")); });
    const QString path = PathOf(QStringLiteral("kept.MvConfig"));
    const QByteArray former = StartAndSaveAll(path);
    ASSERT_FALSE(former.isEmpty());
    scripted.Scripted().exhaustedReads.append(QStringLiteral("rnDestination"));
    EXPECT_EQ(System().SaveConfiguration(path), static_cast<int32_t>(SC_Status::ConfigurationReadFailed));
    EXPECT_EQ(Contents(path), former);
    scripted.Scripted().exhaustedReads.clear();
    EXPECT_EQ(System().LoadConfiguration(path, nullptr), 0);
}

TEST_F(SC_ConfigurationFilesTest, ASavedConfigurationHoldsEachOfTwoSameSerialInstruments)
{
    for (const auto& [position, setup] : {std::pair{3, "first"}, std::pair{4, "second"}}) {
        const QString name = QLatin1String(setup);
        AddScripted(23, position, [name] { return std::make_unique<DescribedSettings>(name); });
    }
    const QString path = PathOf(QStringLiteral("twins.MvConfig"));
    StartAndSaveAll(path);
    const std::unique_ptr<Z_Property> tree = Z_Property::FromText(Contents(path).constData());
    ASSERT_NE(tree, nullptr);
    std::vector<int32_t> twinPositions;
    QStringList twinSetups;
    for (const Z_Property* node = tree.get(); node != nullptr; node = node->Next()) {
        if (node->Name() != Z_String("instrumentConfig")) {
            continue;
        }
        const Z_Property* identity = node->MetaProperty("identity", -1)->Children();
        if (*identity->FindInteger("sn") == 23) {
            twinPositions.push_back(*identity->FindInteger("posInCrate"));
            twinSetups.append(QString::fromLatin1(node->FindString("instrSetupName")->Data()));
        }
    }
    EXPECT_EQ(twinPositions, (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(twinSetups, QStringList({QStringLiteral("first"), QStringLiteral("second")}));

    // The file loads back onto both.
    Options().SetValue(QStringLiteral("General/SystemConfiguration/DisplayDialog"), 0);
    QStringList configured;
    EXPECT_EQ(System().LoadConfiguration(path, &configured), 0);
    EXPECT_EQ(configured.count(QStringLiteral("23")), 2) << configured.join(' ').toStdString();
}

// A setup of the instrument's that cannot be read, as a part setup is
// applied, is reported with the setup's name as the server spelled it.
TEST_F(SC_ConfigurationFilesTest, ASetupThatCannotBeReadIsReportedByItsName)
{
    class WithoutChannels : public RecordingSettings
    {
    public:
        Z_Property& AppendSettings(Z_Property& out, IS_InstrumentBase*) override
        {
            const std::unique_ptr<Z_Property> tree =
                Z_Property::FromText(QStringLiteral("[instrumentSetup=[%1=[channels=1][model=\"KX996\"]]]")
                                         .arg(Name())
                                         .toUtf8()
                                         .constData());
            out.AddProperty(*tree);
            return out;
        }
        static QString Name() { return QStringLiteral("r\u00e9glage_\u03a9_\u6570\u636e"); }
    };
    AddScripted(23, 3, [] { return std::make_unique<WithoutChannels>(); });
    StartLocal();
    const Z_Property timebase(*Z_Property::FromText("[x=[sr=2.0]]"));
    SC_SetupManager::instance()->Keep(
        std::make_unique<SC_TimebaseSetup>(*timebase.Children(), QStringLiteral("T2")));
    CollectedLines();
    System().ApplyTimebaseSetup(QStringLiteral("T2"), {QStringLiteral("23")});
    const QString lines = CollectedLines().join('\n');
    EXPECT_TRUE(lines.contains(QStringLiteral("[%1].: code=0x").arg(WithoutChannels::Name())))
        << lines.toStdString();
}

TEST_F(SC_ConfigurationFilesTest, ALoadFailsWhenTheInstrumentCountsAFailedWrite)
{
    const QString path = PathOf(QStringLiteral("count.MvConfig"));
    const QByteArray saved = StartAndSaveAll(path);
    QByteArray unknown = saved;
    unknown.replace("[chFullScale=", "[noSuchAttribute=1][chFullScale=");
    ASSERT_NE(unknown, saved) << saved.toStdString();
    Options().SetValue(QStringLiteral("General/SystemConfiguration/DisplayDialog"), 0);
    const QRegularExpression failures(
        QStringLiteral(" configured: \\d+ channels, \\d+ attributes set, (\\d+) failed"));
    struct Case
    {
        const char* what;
        QByteArray file;
        int32_t status;
        const char* report;
        bool counted;
    };
    for (const Case& entry : {Case{"as saved", saved, 0, "Loaded configuration(s) from ", false},
                              Case{"with an unknown attribute", unknown, IS_Status::PropertyNotWritable,
                                   "Failure on load configuration(s) from ", true}}) {
        Write(path, entry.file);
        CollectedLines();
        QStringList configured;
        EXPECT_EQ(System().LoadConfiguration(path, &configured), entry.status) << entry.what;
        const QString lines = CollectedLines().join(QLatin1Char('\n'));
        EXPECT_TRUE(lines.contains(QLatin1String(entry.report) + path))
            << entry.what << ": " << lines.toStdString();
        const QRegularExpressionMatch match = failures.match(lines);
        EXPECT_EQ(match.hasMatch(), entry.counted) << entry.what << ": " << lines.toStdString();
        if (entry.counted) {
            EXPECT_GE(match.captured(1).toInt(), 1);
            EXPECT_TRUE(configured.isEmpty());
        } else {
            EXPECT_EQ(configured.size(), 2);
        }
    }
}

TEST_F(SC_ConfigurationFilesTest, ASaveEndedByARefusedConfigurationLeavesNoProgressBehind)
{
    // The scripted instrument's configuration holds no instrument setup, so
    // reading it while saving throws. A host's progress bar connected to the
    // collector must not stay on the save's announcement.
    ScriptedInstrument& scripted = AddScripted(23);
    scripted.Scripted().attributes["mode"] = QStringLiteral("1");
    StartAndSelectAll();
    ASSERT_TRUE(Options().SelectedInstruments().contains(QStringLiteral("23")));
    MV_StatusEmitter* emitter = System().StatusEmitter();
    QSignalSpy announced(emitter, &MV_StatusEmitter::sig_setProgress);
    QSignalSpy reset(emitter, &MV_StatusEmitter::sig_resetProgress);
    const QString path = PathOf(QStringLiteral("refused.MvConfig"));
    try {
        System().SaveConfiguration(path);
        ADD_FAILURE() << "no exception";
    } catch (const Z_Exception& error) {
        EXPECT_EQ(error.ErrorCode(), SC_Status::NoInstrumentSetup);
    }
    EXPECT_EQ(announced.size(), 1);
    EXPECT_EQ(reset.size(), 1);
    EXPECT_FALSE(QFile::exists(path));
}

// A save, a load or a send of the configurations, a snapshot or a
// collection of ranges, that runs out of memory after it announced its progress ends that progress as
// every failure of it does: a host's progress bar connected to the
// collector must not stay on it. The saved file stays as it was, and the
// walk runs whole once memory comes back.
TEST_F(SC_ConfigurationFilesTest, AConfigurationWalkThatRunsOutOfMemoryLeavesNoProgressBehind)
{
    StartAndSelectAll();
    const QString path = PathOf(QStringLiteral("saved.MvConfig"));
    ASSERT_EQ(System().SaveConfiguration(path), 0);
    const QByteArray saved = Contents(path);
    const QStringList instruments = System().InstrumentNames();
    const int count = static_cast<int>(instruments.size());
    ASSERT_EQ(count, 2);
    struct Case
    {
        const char* name;
        std::function<int32_t()> walk;
        int lastStep;
    };
    const std::function<int32_t()> save = [&path] { return System().SaveConfiguration(path); };
    const std::function<int32_t()> load = [&path] { return System().LoadConfiguration(path, nullptr); };
    const QString snapshotPath = PathOf(QStringLiteral("snapshot.xls"));
    const std::function<int32_t()> snapshot = [&snapshotPath] {
        return System().Snapshot(snapshotPath, {QStringLiteral("chFullScale")}) ? 0 : 1;
    };
    const std::function<int32_t()> send = [&instruments] {
        return System().SendConfigurations(instruments, false);
    };
    const std::function<int32_t()> ranges = [] {
        MVP_AttributeRange range;
        return System().AttributeRange(System().ResourceNames(true, false, false),
                                       QStringLiteral("chFullScale"), range)
                   ? 0
                   : 1;
    };
    for (const Case& c :
         {Case{"a save at its announcement", save, 0}, Case{"a save at its last step", save, count + 5},
          Case{"a load at its announcement", load, 0}, Case{"a load at its last step", load, count},
          Case{"a send at its announcement", send, 0}, Case{"a send at its last step", send, count},
          Case{"a snapshot at its announcement", snapshot, 0},
          Case{"a snapshot at its last step", snapshot, count},
          Case{"ranges collected at their announcement", ranges, 0}}) {
        SCOPED_TRACE(c.name);
        MV_StatusEmitter* emitter = System().StatusEmitter();
        QSignalSpy announced(emitter, &MV_StatusEmitter::sig_setProgress);
        QSignalSpy reset(emitter, &MV_StatusEmitter::sig_resetProgress);
        {
            const SC_FailingFromProgress failing(*emitter, c.lastStep);
            EXPECT_THROW(c.walk(), std::bad_alloc);
        }
        EXPECT_TRUE(failing_allocations::failed);
        EXPECT_EQ(announced.size(), 1);
        EXPECT_EQ(reset.size(), 1);
        EXPECT_EQ(Contents(path), saved);
        EXPECT_EQ(c.walk(), 0);
        EXPECT_EQ(announced.size(), reset.size());
    }
}

// A host that shows the lines of the system configuration's log in a modal
// box runs the event loop at the report of a save or a load, whose poll
// may drop the server of the instruments just saved or configured, and
// where the user may end the library. The save's setups stay marked as
// stored, so that the drop spares them, and neither ends with the ended
// library's objects.
struct FileReport
{
    const char* name;
    bool load;
    bool endsLibrary;
};

void PrintTo(const FileReport& report, std::ostream* out)
{
    *out << report.name;
}

class SC_FileReportTest : public SC_ConfigurationFilesTest, public ::testing::WithParamInterface<FileReport>
{
};

TEST_P(SC_FileReportTest, AListenerOfTheReportThatDropsTheServerOrEndsTheLibraryLeavesTheFileSound)
{
    const FileReport& report = GetParam();
    const QString path = PathOf(QStringLiteral("reported.MvConfig"));
    StartAndSelectAll();
    if (report.load) {
        ASSERT_EQ(System().SaveConfiguration(path), 0);
        Options().SetValue(QStringLiteral("General/SystemConfiguration/DisplayDialog"), 0);
    }
    int shown = 0;
    const QMetaObject::Connection box =
        OnFirstLogLine(report.load ? QStringLiteral("Loaded configuration(s) from")
                                   : QStringLiteral("Saved configuration(s) in"),
                       report.endsLibrary, shown);
    const int32_t status =
        report.load ? System().LoadConfiguration(path, nullptr) : System().SaveConfiguration(path);
    QObject::disconnect(box);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(SC_SystemConfiguration::Exists(), !report.endsLibrary);
    if (report.endsLibrary) {
        return;
    }
    EXPECT_EQ(System().InstrumentCount(), 0);
    if (!report.load) {
        // Each instrument setup the file holds is kept, marked as stored.
        const QByteArray content = Contents(path);
        const QRegularExpression setupName(QStringLiteral("\\[instrSetupName=\"([^\"]*)\"\\]"));
        int saved = 0;
        for (const QRegularExpressionMatch& match : setupName.globalMatch(QString::fromLatin1(content))) {
            ++saved;
            const SC_SetupA* setup =
                SC_SetupManager::instance()->Find(QStringLiteral("SC_InstrumentSetup"), match.captured(1));
            ASSERT_NE(setup, nullptr) << match.captured(1).toStdString();
            EXPECT_EQ(setup->Origin(), 2);
        }
        EXPECT_GT(saved, 0) << content.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reports, SC_FileReportTest,
    ::testing::Values(FileReport{"SaveDropped", false, false}, FileReport{"SaveEnded", false, true},
                      FileReport{"LoadDropped", true, false}, FileReport{"LoadEnded", true, true}),
    [](const ::testing::TestParamInfo<FileReport>& info) { return std::string(info.param.name); });

// A save that stops before writing answers its status, leaves the file of
// that path and the remembered last configuration as they were, and takes
// back any progress it announced.
TEST_F(SC_ConfigurationFilesTest, ASaveThatStopsBeforeWritingLeavesTheFileAndTheLastPath)
{
    ScriptedInstrument& empty = AddScripted(23);
    empty.Scripted().attributes.clear();
    StartLocal();
    const QString kept = PathOf(QStringLiteral("kept.MvConfig"));
    Write(kept, "former text");
    Options().SetValue(QStringLiteral("LastLoadedConfigurationFilepath"), kept);
    const QString path = PathOf(QStringLiteral("stopped.MvConfig"));
    Write(path, "former text");
    struct Case
    {
        const char* name;
        QStringList selection;
        int64_t status;
        const char* line;
    };
    for (const Case& c : {
             Case{"nothing selected",
                  {},
                  SC_Status::NothingSelectedToSave,
                  "At least one instrument must be selected before saving a configuration."},
             Case{"an instrument the system does not know",
                  {QStringLiteral("999<ch1>")},
                  SC_Status::NoSuchInstrument,
                  nullptr},
             Case{"a configuration the server gives empty",
                  {QStringLiteral("23<ch1>")},
                  SC_Status::ConfigurationReadFailed,
                  nullptr},
         }) {
        SCOPED_TRACE(c.name);
        Options().SetSelectedResources(c.selection);
        CollectedLines();
        MV_StatusEmitter* emitter = System().StatusEmitter();
        QSignalSpy announced(emitter, &MV_StatusEmitter::sig_setProgress);
        QSignalSpy reset(emitter, &MV_StatusEmitter::sig_resetProgress);
        EXPECT_EQ(System().SaveConfiguration(path), static_cast<int32_t>(c.status));
        EXPECT_EQ(Contents(path), QByteArray("former text"));
        EXPECT_EQ(Options().Value(QStringLiteral("LastLoadedConfigurationFilepath")).toString(), kept);
        EXPECT_EQ(announced.size(), reset.size());
        if (c.line != nullptr) {
            EXPECT_TRUE(CollectedLines().join('\n').contains(QLatin1String(c.line)));
        }
    }
}

TEST_F(SC_ConfigurationFilesTest, ASnapshotWritesAnInstrumentOnceAndItsFurtherResourcesAfterSevenTabs)
{
    StartLocal();
    const QString kx = System().InstrumentNames().first();
    Options().SetSelectedResources(
        {kx + QStringLiteral("<ch1>"), kx + QStringLiteral("<ch2>"), kx + QStringLiteral("<ch3>")});
    const QString path = PathOf(QStringLiteral("snapshot.xls"));
    ASSERT_TRUE(System().Snapshot(path, {QStringLiteral("chFullScale"), QStringLiteral("chOffset")}));
    const QStringList lines =
        QString::fromLatin1(Contents(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << Contents(path).toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Instrument\tModel\tSN\tCrate\tPos. in "
                                       "crate\tBus\tLogicalDevice\tChannels\tchFullScale\tchOffset\t"));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("\tKX823\t%1\t").arg(kx)));
    for (int line = 1; line <= 3; ++line) {
        const QStringList cells = lines[line].split(QLatin1Char('\t'));
        ASSERT_EQ(cells.size(), 11) << line;
        EXPECT_EQ(cells[7], QStringLiteral("ch%1").arg(line));
        EXPECT_EQ(cells[0].isEmpty(), line > 1);
    }
    EXPECT_TRUE(CollectedLines().join('\n').contains(QStringLiteral("TABLE SNAPSHOT %1 saved.").arg(path)));
}

// A snapshot's cells keep their letters: those Latin-1 holds keep their one
// byte, as the snapshots of earlier versions have them, the others are
// written in UTF-8, as in the configuration files.
TEST_F(SC_ConfigurationFilesTest, ASnapshotKeepsTheLettersOfItsTexts)
{
    StartLocal();
    const QString kx = System().InstrumentNames().first();
    SC_InstrumentConfiguration* digitizer = System().InstrumentConfiguration(kx);
    Options().SetSelectedResources({kx + QStringLiteral("<ch1>")});
    const QString path = PathOf(QStringLiteral("letters.xls"));
    for (const char* name : {"K\u00e4nal \u00b5V", "\u03a9 probe", "\u65e5\u672c \u20ac5"}) {
        const QString written = QString::fromUtf8(name);
        SCOPED_TRACE(written.toStdString());
        ASSERT_TRUE(digitizer->SetAttrValue(QStringLiteral("<ch1>channelName"), written));
        ASSERT_TRUE(System().Snapshot(path, {QStringLiteral("channelName")}));
        const QByteArray contents = Contents(path);
        const QStringList lines = SC_TreeString(contents.constData()).split(QLatin1Char('\n'));
        ASSERT_GE(lines.size(), 2) << contents.toStdString();
        EXPECT_EQ(lines[1].split(QLatin1Char('\t')).value(8), written) << contents.toStdString();
        EXPECT_TRUE(contents.contains(SC_TreeBytes(written))) << contents.toStdString();
    }
}

// A host that shows the snapshot's status runs the event loop, whose poll
// may drop the server of the instrument being written.
TEST_F(SC_ConfigurationFilesTest, ASnapshotWhoseStatusListenerLetsAPollDropTheServerSkipsItsInstruments)
{
    StartAndSelectAll();
    bool dropped = false;
    const QMetaObject::Connection listener = QObject::connect(
        System().StatusEmitter(), &MV_StatusEmitter::sig_status, System().StatusEmitter(), [&] {
            if (std::exchange(dropped, true)) {
                return;
            }
            DropTheLocalServerInANestedPoll();
        });
    const QString path = PathOf(QStringLiteral("dropped.xls"));
    const bool saved = System().Snapshot(path, {QStringLiteral("chFullScale")});
    QObject::disconnect(listener);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(System().InstrumentCount(), 0);
    ASSERT_TRUE(saved);
    const QStringList lines =
        QString::fromLatin1(Contents(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << Contents(path).toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Instrument\tModel\t")));
}

TEST_F(SC_ConfigurationFilesTest, ASavedCombinationLoadsBackWhateverTheInstrumentHoldsBefore)
{
    StartAndSelectAll();
    Options().SetValue(QStringLiteral("General/SystemConfiguration/DisplayDialog"), 0);
    const QString kx = System().InstrumentNames().first();
    const QString jr = System().InstrumentNames().last();
    SC_InstrumentConfiguration* digitizer = System().InstrumentConfiguration(kx);
    SC_InstrumentConfiguration* converter = System().InstrumentConfiguration(jr);
    const auto value = [](SC_InstrumentConfiguration* configuration, const char* name) {
        QString text;
        EXPECT_TRUE(configuration->GetAttrValue(QLatin1String(name), text));
        return text;
    };
    struct Case
    {
        const char* what;
        const char* savedInput;
        // Settings made after the save, before the load.
        std::vector<std::pair<const char*, const char*>> changes;
    };
    // The combination comes before the timebase in the file: a converter
    // count that the combination derives, and a combination that the clock
    // of the moment refuses, must not fail the load.
    const Case cases[] = {
        {"four converters, two before", "Ch1", {{"input", "Ch1Ch4"}}},
        {"two converters, one before", "Ch1Ch3", {{"input", "Ch1Ch2Ch3Ch4"}}},
        {"a combination the external clock refuses", "Ch1Ch3", {{"ckType", "ExtCkStartStop"}}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.what);
        ASSERT_TRUE(digitizer->SetAttrValue(QStringLiteral("ckType"), QStringLiteral("Internal")));
        ASSERT_TRUE(digitizer->SetAttrValue(QStringLiteral("input"), QLatin1String(entry.savedInput)));
        ASSERT_EQ(value(digitizer, "input"), QLatin1String(entry.savedInput));
        ASSERT_TRUE(converter->SetAttrValue(QStringLiteral("name"), QStringLiteral("saved")));
        const QString converters = value(digitizer, "convertersPerChan");
        const QString samples = value(digitizer, "samples");
        const QString path = PathOf(QStringLiteral("combination.MvConfig"));
        ASSERT_EQ(System().SaveConfiguration(path), 0);
        for (const auto& [name, text] : entry.changes) {
            ASSERT_TRUE(digitizer->SetAttrValue(QLatin1String(name), QLatin1String(text)));
        }
        ASSERT_NE(value(digitizer, "input"), QLatin1String(entry.savedInput));
        ASSERT_TRUE(converter->SetAttrValue(QStringLiteral("name"), QStringLiteral("changed")));
        CollectedLines();
        QStringList configured;
        EXPECT_EQ(System().LoadConfiguration(path, &configured), 0)
            << CollectedLines().join('\n').toStdString();
        EXPECT_EQ(configured, QStringList({kx, jr}));
        EXPECT_EQ(value(digitizer, "input"), QLatin1String(entry.savedInput));
        EXPECT_EQ(value(digitizer, "convertersPerChan"), converters);
        EXPECT_EQ(value(digitizer, "ckType"), QStringLiteral("Internal"));
        EXPECT_EQ(value(digitizer, "samples"), samples);
        // The instruments after the digitizer are configured too.
        EXPECT_EQ(value(converter, "name"), QStringLiteral("saved"));
    }
}

// Names and comments come back from a saved configuration as they were
// written, characters past Latin-1 too; those Latin-1 holds keep their one
// byte in the file, as the files of earlier versions have them.
TEST_F(SC_ConfigurationFilesTest, TextsComeBackFromTheirSavedConfigurationAsWritten)
{
    StartAndSelectAll();
    Options().SetValue(QStringLiteral("General/SystemConfiguration/DisplayDialog"), 0);
    SC_InstrumentConfiguration* digitizer =
        System().InstrumentConfiguration(System().InstrumentNames().first());
    const auto value = [digitizer](const QString& name) {
        QString text;
        EXPECT_TRUE(digitizer->GetAttrValue(name, text));
        return text;
    };
    const QStringList names{QStringLiteral("<ch1>channelName"), QStringLiteral("<ch1>chComment"),
                            QStringLiteral("instrComment")};
    const char* const texts[] = {
        "K\u00e4nal \u00e9t\u00e9",            // Latin-1 only
        "\u03a9 probe",                        // Greek
        "caf\u00e9 \u20ac5",                   // Latin-1 and the euro sign
        "\u00c3\u00a9 and \u00e9\u00a9\u00ae", // Latin-1 pairs that read as UTF-8
        "\u65e5\u672c \U0001f50c",             // CJK and a character past the BMP
    };
    const QString path = PathOf(QStringLiteral("texts.MvConfig"));
    for (const char* text : texts) {
        const QString written = QString::fromUtf8(text);
        SCOPED_TRACE(written.toStdString());
        for (const QString& name : names) {
            ASSERT_TRUE(digitizer->SetAttrValue(name, written));
            ASSERT_EQ(value(name), written) << name.toStdString();
        }
        // The folder of the shots' data is named by the same texts.
        const QString folder = PathOf(QStringLiteral("data ") + written);
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(digitizer->SetAttrValue(QStringLiteral("rnDestination"), folder));
        const QString destination = value(QStringLiteral("rnDestination"));
        ASSERT_TRUE(destination.contains(written)) << destination.toStdString();
        ASSERT_EQ(System().SaveConfiguration(path), 0);
        for (const QString& name : names) {
            ASSERT_TRUE(digitizer->SetAttrValue(name, QStringLiteral("changed")));
        }
        ASSERT_TRUE(digitizer->SetAttrValue(QStringLiteral("rnDestination"), PathOf(QString())));
        CollectedLines();
        EXPECT_EQ(System().LoadConfiguration(path, nullptr), 0) << CollectedLines().join('\n').toStdString();
        for (const QString& name : names) {
            EXPECT_EQ(value(name), written) << name.toStdString();
        }
        EXPECT_EQ(value(QStringLiteral("rnDestination")), destination);
    }
    ASSERT_TRUE(digitizer->SetAttrValue(names.first(), QString::fromUtf8(texts[0])));
    ASSERT_EQ(System().SaveConfiguration(path), 0);
    EXPECT_TRUE(Contents(path).contains("\"K\xe4nal \xe9t\xe9\""));
}

// The name an instrument is shown and reported by follows the name written
// to it, by a configuration's load as by a single write.
TEST_F(SC_ConfigurationFilesTest, AWrittenNameIsTheNameTheInstrumentIsShownBy)
{
    StartAndSelectAll();
    Options().SetValue(QStringLiteral("General/SystemConfiguration/DisplayDialog"), 0);
    Options().SetValue(QStringLiteral("General/ResourceFormat/InstrumentFormat"), 2);
    const QString kx = System().InstrumentNames().first();
    SC_InstrumentConfiguration* digitizer = System().InstrumentConfiguration(kx);
    const auto shown = [&] { return digitizer->InstrumentResourceName(-1, false); };
    ASSERT_TRUE(digitizer->SetAttrValue(QStringLiteral("name"), QStringLiteral("saved")));
    EXPECT_EQ(shown(), QStringLiteral("saved"));
    const QString path = PathOf(QStringLiteral("names.MvConfig"));
    ASSERT_EQ(System().SaveConfiguration(path), 0);
    ASSERT_TRUE(digitizer->SetAttrValue(QStringLiteral("name"), QStringLiteral("changed")));
    EXPECT_EQ(shown(), QStringLiteral("changed"));
    // Read back, so that only the load can bring the saved name back.
    ASSERT_TRUE(digitizer->ReadConfiguration());
    CollectedLines();
    QStringList configured;
    ASSERT_EQ(System().LoadConfiguration(path, &configured), 0);
    EXPECT_EQ(shown(), QStringLiteral("saved"));
    EXPECT_TRUE(CollectedLines().join(QLatin1Char('\n')).contains(QStringLiteral("* [%1] saved\\n").arg(kx)));
}

// Random legal values for an attribute from its range text: a discrete
// entry, or a value of a range at its limits, one step inside them or in
// between; names for texts without a range (spaces, accented letters).
class RandomSetting
{
public:
    explicit RandomSetting(unsigned seed) : m_random(seed) {}

    QString ValueFor(const QString& rangeText)
    {
        const std::unique_ptr<Z_Property> range = Z_Property::FromText(rangeText.toLatin1().constData());
        if (range == nullptr) {
            return {};
        }
        QString type;
        QString rangeType;
        QStringList entries;
        std::vector<std::array<double, 3>> intervals;
        for (const Z_Property* child = range->Children(); child != nullptr; child = child->Next()) {
            const QString name = QString::fromLatin1(child->Name().Data());
            if (name == QLatin1String("attrType")) {
                type = QString::fromLatin1(child->ValueAsString().Data());
            } else if (name == QLatin1String("rangeType")) {
                rangeType = QString::fromLatin1(child->ValueAsString().Data());
            } else if (!name.isEmpty() && name.front().isDigit()) {
                if (child->Type() != Z_Property::Z_PropertyType::Meta) {
                    entries.append(QString::fromLatin1(child->ValueAsString().Data()));
                    continue;
                }
                std::array<double, 3> interval{};
                for (const Z_Property* limit = child->Children(); limit != nullptr; limit = limit->Next()) {
                    const int place = limit->Name() == Z_String("min")   ? 0
                                      : limit->Name() == Z_String("max") ? 1
                                                                         : 2;
                    interval[static_cast<size_t>(place)] = limit->ValueAsReal();
                }
                intervals.push_back(interval);
            }
        }
        if (rangeType == QLatin1String("discrete") && !entries.isEmpty()) {
            return entries.at(Below(static_cast<int>(entries.size())));
        }
        if (rangeType == QLatin1String("ranges") && !intervals.empty()) {
            const auto [low, high, step] =
                intervals.at(static_cast<size_t>(Below(static_cast<int>(intervals.size()))));
            const double inside = step > 0.0 ? step : 0.0;
            double value = low;
            switch (Below(5)) {
            case 0:
                value = low;
                break;
            case 1:
                value = high;
                break;
            case 2:
                value = inside > 0.0 ? std::min(high, low + inside) : std::nextafter(low, high);
                break;
            case 3:
                value = inside > 0.0 ? std::max(low, high - inside) : std::nextafter(high, low);
                break;
            default:
                value = low + std::uniform_real_distribution<double>(0.0, 1.0)(m_random) * (high - low);
                if (inside > 0.0) {
                    value = low + std::floor((value - low) / inside) * inside;
                }
            }
            return type == QLatin1String("long") ? QString::number(std::llround(value))
                                                 : QString::number(value, 'g', 17);
        }
        if (rangeType == QLatin1String("noRange") && type == QLatin1String("string")) {
            static const char* const names[] = {"a b", "K\u00e4nal \u00e9t\u00e9", "x", " lead and trail "};
            return QString::fromUtf8(names[Below(static_cast<int>(std::size(names)))]);
        }
        return {};
    }

    template <typename List> void Shuffle(List& list) { std::shuffle(list.begin(), list.end(), m_random); }

private:
    int Below(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_random); }

    std::mt19937 m_random;
};

// A joined digitizer of two modules, a single one of another family and a
// time-to-digital converter.
class SC_RandomConfigurationFilesTest : public SC_ConfigurationFilesTest
{
protected:
    QByteArray SimulationText() const override
    {
        return QByteArrayLiteral("[IS_Simulation=[n=3][instr1=[model=\"KX823\"][nbModules=2]]"
                                 "[instr2=[model=\"KX858\"]][instr3=[model=\"JR596\"]]]");
    }

    // Every settable attribute of the instrument, channel ones once per
    // channel, but for the names and paths the load itself writes and the
    // parts' own attributes that no configuration holds.
    static QStringList Settable(SC_InstrumentConfiguration& instrument)
    {
        static const QStringList skipped{QStringLiteral("CALPATH"),     QStringLiteral("rnDestination"),
                                         QStringLiteral("name"),        QStringLiteral("instrSetupName"),
                                         QStringLiteral("tbSetupName"), QStringLiteral("trSetupName"),
                                         QStringLiteral("chSetupName"), QStringLiteral("trSrcSetupName")};
        QStringList names;
        QStringList ranges;
        EXPECT_TRUE(instrument.AttributesList(names));
        EXPECT_TRUE(instrument.GetAttrRanges(names, ranges));
        QStringList settable;
        for (qsizetype index = 0; index < names.size() && index < ranges.size(); ++index) {
            const QString& name = names.at(index);
            if (skipped.contains(name) || name.startsWith(QLatin1String("m_"))) {
                continue;
            }
            if (!ranges.at(index).contains(QLatin1String("[prefix=\"channel\"]"))) {
                settable.append(name);
                continue;
            }
            for (qsizetype channel = 1; channel <= instrument.ChannelLabels().size(); ++channel) {
                settable.append(QStringLiteral("<ch%1>").arg(channel) + name);
            }
        }
        return settable;
    }

    // Each attribute in a random order, to a random value of the range it
    // has at that moment.
    static void Randomize(RandomSetting& random, SC_InstrumentConfiguration& instrument, QStringList names)
    {
        random.Shuffle(names);
        for (const QString& name : names) {
            QStringList range;
            ASSERT_TRUE(instrument.GetAttrRanges({name}, range));
            const QString value = random.ValueFor(range.value(0));
            if (!value.isEmpty()) {
                instrument.SetAttrValue(name, value);
            }
        }
    }

    static QStringList Values(SC_InstrumentConfiguration& instrument, const QStringList& names)
    {
        QStringList values;
        EXPECT_TRUE(instrument.GetAttrValues(names, values));
        return values;
    }

    // Randomizes each instrument named; the settable names of each and
    // their values then, in the same order.
    std::vector<std::pair<QStringList, QStringList>> RandomizeAll(RandomSetting& random,
                                                                  const QStringList& instruments)
    {
        std::vector<std::pair<QStringList, QStringList>> saved;
        for (const QString& name : instruments) {
            SC_InstrumentConfiguration& instrument = *System().InstrumentConfiguration(name);
            const QStringList names = Settable(instrument);
            Randomize(random, instrument, names);
            saved.emplace_back(names, Values(instrument, names));
        }
        return saved;
    }
};

// Whatever legal settings the instruments had when a configuration was
// saved, loading it after other random settings gives every attribute its
// saved value back, whatever the loaded file sets first: the relative
// trigger thresholds follow from the thresholds in volts, which are kept to
// the microvolt.
TEST_F(SC_RandomConfigurationFilesTest, RandomSettingsComeBackFromTheirSavedConfiguration)
{
    StartAndSelectAll();
    Options().SetValue(QStringLiteral("General/SystemConfiguration/DisplayDialog"), 0);
    const QStringList instruments = System().InstrumentNames();
    ASSERT_EQ(instruments.size(), 3);
    const QString path = PathOf(QStringLiteral("random.MvConfig"));
    for (unsigned seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        RandomSetting random(seed);
        const auto saved = RandomizeAll(random, instruments);
        ASSERT_EQ(System().SaveConfiguration(path), 0);
        for (const QString& name : instruments) {
            SC_InstrumentConfiguration& instrument = *System().InstrumentConfiguration(name);
            Randomize(random, instrument, Settable(instrument));
        }
        CollectedLines();
        QStringList configured;
        EXPECT_EQ(System().LoadConfiguration(path, &configured), 0)
            << CollectedLines().join('\n').toStdString();
        EXPECT_EQ(configured, instruments);
        // The setups read back equal those held: none is renamed aside.
        for (const char* setupClass : {"SC_ChannelSetup", "SC_TimebaseSetup", "SC_TriggerSourceSetup",
                                       "SC_TriggerSetup", "SC_InstrumentSetup"}) {
            const QStringList held = SC_SetupManager::instance()->Names(QLatin1String(setupClass));
            EXPECT_TRUE(held.filter(QStringLiteral("#")).isEmpty())
                << setupClass << ": " << held.join(',').toStdString();
        }
        for (size_t index = 0; index < saved.size(); ++index) {
            const auto& [names, values] = saved.at(index);
            const QStringList loaded =
                Values(*System().InstrumentConfiguration(instruments.at(index)), names);
            ASSERT_EQ(loaded.size(), values.size());
            for (qsizetype item = 0; item < names.size(); ++item) {
                if (names.at(item).contains(QLatin1String("trRelThres"))) {
                    EXPECT_NEAR(loaded.at(item).toDouble(), values.at(item).toDouble(), 0.01)
                        << instruments.at(index).toStdString() << " " << names.at(item).toStdString();
                } else {
                    EXPECT_EQ(loaded.at(item), values.at(item))
                        << instruments.at(index).toStdString() << " " << names.at(item).toStdString();
                }
            }
        }
    }
}

// The IVI stand-in's three scopes and a delay generator, without
// digitizers.
class SC_ScopeAndDelayGeneratorFilesTest : public SC_RandomConfigurationFilesTest
{
protected:
    bool WithScopesAndDelayGenerator() const override { return true; }
    QByteArray SimulationText() const override { return QByteArrayLiteral("[IS_Simulation=[n=0]]"); }

    // The values held against those expected, by name: a generic scope
    // writes its rate as the time window of its record length, kept to 12
    // digits, so that rate, window and interval may move in their last
    // digits; a scope's setup holds no channel units.
    static void ExpectHeld(const QString& instrument, const std::pair<QStringList, QStringList>& expected,
                           const QStringList& held)
    {
        const auto& [names, values] = expected;
        ASSERT_EQ(held.size(), values.size()) << instrument.toStdString();
        static const QStringList derived{QStringLiteral("samplingFreq"), QStringLiteral("timeWindow"),
                                         QStringLiteral("samplingIntv")};
        for (qsizetype item = 0; item < names.size(); ++item) {
            if (names.at(item).endsWith(QLatin1String("chUnits"))) {
                continue;
            }
            if (derived.contains(names.at(item))) {
                const double value = values.at(item).toDouble();
                EXPECT_NEAR(held.at(item).toDouble(), value, std::abs(value) * 1e-9)
                    << instrument.toStdString() << " " << names.at(item).toStdString();
            } else {
                EXPECT_EQ(held.at(item), values.at(item))
                    << instrument.toStdString() << " " << names.at(item).toStdString();
            }
        }
    }
};

// Random legal settings of the scopes and the delay generator come back
// from the setup read from each instrument and sent back to it, and from
// the configuration saved and loaded, whatever the instruments held in
// between.
TEST_F(SC_ScopeAndDelayGeneratorFilesTest, RandomSettingsComeBackFromTheirSetupsAndTheirSavedConfiguration)
{
    StartAndSelectAll();
    Options().SetValue(QStringLiteral("General/SystemConfiguration/DisplayDialog"), 0);
    const QStringList instruments = System().InstrumentNames();
    ASSERT_EQ(instruments, (QStringList{QStringLiteral("101"), QStringLiteral("202"), QStringLiteral("303"),
                                        QStringLiteral("5150")}));
    const QString path = PathOf(QStringLiteral("scopes.MvConfig"));
    for (unsigned seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(seed);
        RandomSetting random(seed);
        const auto saved = RandomizeAll(random, instruments);
        for (const QString& name : instruments) {
            ASSERT_TRUE(System().InstrumentConfiguration(name)->ReadConfiguration()) << name.toStdString();
        }
        ASSERT_EQ(System().SaveConfiguration(path), 0);
        for (size_t index = 0; index < saved.size(); ++index) {
            SC_InstrumentConfiguration& instrument = *System().InstrumentConfiguration(instruments.at(index));
            Randomize(random, instrument, saved.at(index).first);
            CollectedLines();
            EXPECT_EQ(instrument.SendSetup(), 0) << CollectedLines().join('\n').toStdString();
            ExpectHeld(instruments.at(index), saved.at(index), Values(instrument, saved.at(index).first));
            Randomize(random, instrument, saved.at(index).first);
        }
        CollectedLines();
        QStringList configured;
        EXPECT_EQ(System().LoadConfiguration(path, &configured), 0)
            << CollectedLines().join('\n').toStdString();
        EXPECT_EQ(configured, instruments);
        for (size_t index = 0; index < saved.size(); ++index) {
            ExpectHeld(
                instruments.at(index), saved.at(index),
                Values(*System().InstrumentConfiguration(instruments.at(index)), saved.at(index).first));
        }
    }
}

// Five instruments of four families on one server: a joined digitizer of
// two modules, a single one of another family, a converter, a second
// digitizer of the first family and an averaging digitizer.
class SC_SeveralConfigurationFilesTest : public SC_RandomConfigurationFilesTest
{
protected:
    QByteArray SimulationText() const override
    {
        return QByteArrayLiteral("[IS_Simulation=[n=5][instr1=[model=\"KX823\"][nbModules=2]]"
                                 "[instr2=[model=\"KX858\"]][instr3=[model=\"JR596\"]][instr4=\"KX823\"]"
                                 "[instr5=\"R3659E663\"]]");
    }

    void TearDown() override
    {
        MvDriverDouble::Reset();
        SC_RandomConfigurationFilesTest::TearDown();
    }

    // The names of the items whose values differ ("ctrlIOCSignal" is not in
    // the saved layout; the relative thresholds follow the thresholds in
    // volts, kept to the microvolt).
    static QStringList Differing(const QStringList& names, const QStringList& expected,
                                 const QStringList& held)
    {
        QStringList differing;
        for (qsizetype item = 0; item < names.size(); ++item) {
            const QString& name = names.at(item);
            if (name == QLatin1String("ctrlIOCSignal")) {
                continue;
            }
            const bool same =
                name.contains(QLatin1String("trRelThres"))
                    ? std::abs(held.value(item).toDouble() - expected.at(item).toDouble()) <= 0.01
                    : held.value(item) == expected.at(item);
            if (!same) {
                differing.append(
                    QStringLiteral("%1=%2 (not %3)").arg(name, held.value(item), expected.at(item)));
            }
        }
        return differing;
    }

    // The driver handle of the server's instrument of that serial number.
    static uint32_t HandleOf(const QString& serial)
    {
        IS_InstrumentServer* server = IS_InstrumentServer::instance();
        for (int32_t id = 0; id < server->NbrInstruments(IS_Definitions::AllClasses); ++id) {
            if (QString::number(server->InstrumentAt(id)->Identity().SerialNumber()) == serial) {
                return server->InstrumentAt(id)->Handle();
            }
        }
        return 0;
    }
};

// One instrument of a configuration failing to load: those before it get
// their saved settings, a refused instrument setup ends the load with its
// status, a missing or moved instrument is left out of the load, and the
// file stays as it was written. Saving after a failed load and loading that
// file gives every instrument back what it held at the save.
TEST_F(SC_SeveralConfigurationFilesTest, OneFailingInstrumentLeavesTheOthersAsTheLoadReachesThem)
{
    StartAndSelectAll();
    Options().SetValue(QStringLiteral("General/SystemConfiguration/DisplayDialog"), 0);
    const QStringList instruments = System().InstrumentNames();
    ASSERT_EQ(instruments.size(), 5);
    const auto configurationOf = [](const QString& name) { return System().InstrumentConfiguration(name); };
    std::vector<QStringList> settable;
    for (const QString& name : instruments) {
        settable.push_back(Settable(*configurationOf(name)));
    }
    const auto valuesOfAll = [&] {
        std::vector<QStringList> values;
        for (size_t index = 0; index < settable.size(); ++index) {
            values.push_back(Values(*configurationOf(instruments.at(index)), settable.at(index)));
        }
        return values;
    };
    RandomSetting random(11);
    const auto randomizeAll = [&] {
        for (size_t index = 0; index < settable.size(); ++index) {
            Randomize(random, *configurationOf(instruments.at(index)), settable.at(index));
        }
    };
    randomizeAll();
    const std::vector<QStringList> saved = valuesOfAll();
    const QString path = PathOf(QStringLiteral("several.MvConfig"));
    ASSERT_EQ(System().SaveConfiguration(path), 0);
    const QByteArray written = Contents(path);

    // The second instrument saved fails.
    const qsizetype failing = 1;
    const QString serial = instruments.at(failing);
    const QByteArray serialKey = "[sn=" + serial.toLatin1() + "]";
    ASSERT_EQ(written.count(serialKey), 1) << written.toStdString();
    const uint32_t handle = HandleOf(serial);
    ASSERT_NE(handle, 0u);
    const auto refuseOffsets = [handle] {
        MvDriverDouble::Replace<decltype(Morvn_setAttributeDouble)>(
            "Morvn_setAttributeDouble", 0,
            [handle](ViSession session, ViInt32 channel, ViConstString name, ViReal64 value) {
                if (session == handle && std::strcmp(name, "chOffset") == 0) {
                    return static_cast<ViStatus>(0xBFFA4001u);
                }
                return MvDriverDouble::Driver<decltype(Morvn_setAttributeDouble)>("Morvn_setAttributeDouble")(
                    session, channel, name, value);
            });
    };
    QByteArray unknownKey = written;
    {
        const qsizetype node = written.indexOf(serialKey);
        const QByteArray nameKey = "[instrSetupName=\"";
        const qsizetype nameAt = written.indexOf(nameKey, node) + nameKey.size();
        const QByteArray setupName = written.mid(nameAt, written.indexOf('"', nameAt) - nameAt);
        const QByteArray definition = "[" + setupName + "=";
        const qsizetype definitionAt = written.lastIndexOf(definition);
        ASSERT_GT(definitionAt, nameAt) << setupName.toStdString();
        unknownKey.insert(definitionAt + definition.size(), "[noSuchSetting=1]");
    }
    QByteArray absent = written;
    absent.replace(serialKey, "[sn=987654]");
    QByteArray elsewhere = written;
    {
        const QByteArray hostKey = "[Hostname=\"";
        elsewhere.insert(written.indexOf(hostKey, written.indexOf(serialKey)) + hostKey.size(), "other-");
    }
    struct Case
    {
        const char* what;
        QByteArray file;
        std::function<void()> before;
        // With a dialog that accepts: the failing one is left out.
        bool accepted;
        int32_t status;
        const char* report;
    };
    const Case cases[] = {
        {"its driver refuses a write", written, refuseOffsets, false, IS_Status::PropertyNotWritable,
         "Failure on load configuration(s) from "},
        {"its setup holds an unknown setting", unknownKey, nullptr, false, IS_Status::PropertyNotWritable,
         "Failure on load configuration(s) from "},
        {"it is absent", absent, nullptr, true, 0, "Loaded configuration(s) from "},
        {"it is on another server", elsewhere, nullptr, true, 0, "Loaded configuration(s) from "},
    };
    const QString casePath = PathOf(QStringLiteral("case.MvConfig"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        randomizeAll();
        const std::vector<QStringList> before = valuesOfAll();
        Write(casePath, c.file);
        Options().SetValue(QStringLiteral("General/SystemConfiguration/DisplayDialog"), c.accepted ? 1 : 0);
        SC_SystemConfiguration::SetLoadDialogHook(
            c.accepted ? SC_SystemConfiguration::LoadDialogHook(
                             [](SC_LoadConfigurationList&, const QString&, QWidget*) { return 1; })
                       : SC_SystemConfiguration::LoadDialogHook());
        if (c.before) {
            c.before();
        }
        CollectedLines();
        QStringList configured;
        EXPECT_EQ(System().LoadConfiguration(casePath, &configured), c.status);
        MvDriverDouble::Reset();
        const QString lines = CollectedLines().join(QLatin1Char('\n'));
        EXPECT_TRUE(lines.contains(QLatin1String(c.report) + casePath)) << lines.toStdString();
        const std::vector<QStringList> after = valuesOfAll();
        QStringList expectedNames;
        for (qsizetype index = 0; index < instruments.size(); ++index) {
            const QString& name = instruments.at(index);
            const size_t at = static_cast<size_t>(index);
            const bool reached = c.accepted ? index != failing : index < failing;
            EXPECT_EQ(lines.contains(QStringLiteral("* [%1] ").arg(name)), reached) << lines.toStdString();
            if (reached) {
                expectedNames.append(name);
                EXPECT_EQ(Differing(settable.at(at), saved.at(at), after.at(at)), QStringList())
                    << name.toStdString();
            } else if (index > failing || c.accepted) {
                EXPECT_EQ(Differing(settable.at(at), before.at(at), after.at(at)), QStringList())
                    << name.toStdString();
            }
        }
        if (c.status == 0) {
            EXPECT_EQ(configured, expectedNames);
        } else {
            EXPECT_TRUE(configured.isEmpty());
        }
        EXPECT_EQ(Contents(casePath), c.file);
        EXPECT_EQ(Contents(path), written);
    }
    // The unknown setting was passed over: the instrument holds the rest.
    SC_SystemConfiguration::SetLoadDialogHook(nullptr);
    Options().SetValue(QStringLiteral("General/SystemConfiguration/DisplayDialog"), 0);
    Write(casePath, unknownKey);
    CollectedLines();
    EXPECT_EQ(System().LoadConfiguration(casePath, nullptr), IS_Status::PropertyNotWritable);
    EXPECT_EQ(Differing(settable.at(failing), saved.at(failing),
                        Values(*configurationOf(serial), settable.at(failing))),
              QStringList());

    // What the instruments hold after the failed load saves and loads back.
    const std::vector<QStringList> held = valuesOfAll();
    const QString again = PathOf(QStringLiteral("again.MvConfig"));
    ASSERT_EQ(System().SaveConfiguration(again), 0);
    randomizeAll();
    CollectedLines();
    QStringList configured;
    ASSERT_EQ(System().LoadConfiguration(again, &configured), 0) << CollectedLines().join('\n').toStdString();
    EXPECT_EQ(configured, instruments);
    const std::vector<QStringList> reloaded = valuesOfAll();
    for (size_t index = 0; index < held.size(); ++index) {
        EXPECT_EQ(Differing(settable.at(index), held.at(index), reloaded.at(index)), QStringList())
            << instruments.at(static_cast<qsizetype>(index)).toStdString();
    }
}

// A save whose file cannot be written (its folder is a file) answers the
// open failure, and the last saved configuration and its path stay.
TEST_F(SC_SeveralConfigurationFilesTest, ASaveThatCannotWriteItsFileLeavesTheLastOne)
{
    StartAndSelectAll();
    const QString path = PathOf(QStringLiteral("kept.MvConfig"));
    ASSERT_EQ(System().SaveConfiguration(path), 0);
    const QByteArray kept = Contents(path);
    const QString blocked = path + QStringLiteral("/inside.MvConfig");
    MV_StatusEmitter* emitter = System().StatusEmitter();
    QSignalSpy announced(emitter, &MV_StatusEmitter::sig_setProgress);
    QSignalSpy reset(emitter, &MV_StatusEmitter::sig_resetProgress);
    CollectedLines();
    EXPECT_EQ(System().SaveConfiguration(blocked), static_cast<int32_t>(SC_Status::FileOpenFailed));
    EXPECT_TRUE(CollectedLines().join('\n').contains(QStringLiteral("Open file failed: ") + blocked));
    EXPECT_EQ(announced.size(), reset.size());
    EXPECT_EQ(Contents(path), kept);
    EXPECT_EQ(Options().Value(QStringLiteral("LastLoadedConfigurationFilepath")).toString(), path);
}

// A configuration loaded while every instrument runs live reaches each of
// them, and they go on acquiring with it.
TEST_F(SC_SeveralConfigurationFilesTest, InstrumentsRunningLiveTakeTheirSavedSettings)
{
    StartAndSelectAll();
    Options().SetValue(QStringLiteral("General/SystemConfiguration/DisplayDialog"), 0);
    const QStringList instruments = System().InstrumentNames();
    RandomSetting random(5);
    const auto saved = RandomizeAll(random, instruments);
    const QString path = PathOf(QStringLiteral("running.MvConfig"));
    ASSERT_EQ(System().SaveConfiguration(path), 0);
    for (size_t index = 0; index < saved.size(); ++index) {
        Randomize(random, *System().InstrumentConfiguration(instruments.at(static_cast<qsizetype>(index))),
                  saved.at(index).first);
    }
    IS_InstrumentServer* server = IS_InstrumentServer::instance();
    const int32_t count = server->NbrInstruments(IS_Definitions::AllClasses);
    const auto acquisitions = [server](int32_t id) {
        const std::unique_ptr<Z_Property> state =
            Z_Property::FromText(server->State(id).toUtf8().constData());
        const Z_String* text = state ? state->FindString("acq") : nullptr;
        return text != nullptr ? QString::fromLatin1(text->Data()).toLongLong() : -1;
    };
    // The converter's random settings may ask for what it cannot do and the
    // uncalibrated averager stops at its start warning: those that acquire
    // before the load must go on after it.
    std::vector<int32_t> running;
    for (int32_t id = 0; id < count; ++id) {
        ASSERT_TRUE(server->Run(id, IS_Definitions::RunNormal).startsWith(QStringLiteral("[info="))) << id;
    }
    for (int32_t id = 0; id < count; ++id) {
        if (QTest::qWaitFor([&] { return acquisitions(id) > 0; }, 2000)) {
            running.push_back(id);
        }
    }
    ASSERT_GE(running.size(), 3u);
    CollectedLines();
    QStringList configured;
    EXPECT_EQ(System().LoadConfiguration(path, &configured), 0) << CollectedLines().join('\n').toStdString();
    EXPECT_EQ(configured, instruments);
    for (const int32_t id : running) {
        const long long loaded = acquisitions(id);
        EXPECT_TRUE(QTest::qWaitFor([&] { return acquisitions(id) > loaded; }, 20000)) << id;
    }
    for (size_t index = 0; index < saved.size(); ++index) {
        const auto& [names, values] = saved.at(index);
        const QString& name = instruments.at(static_cast<qsizetype>(index));
        EXPECT_EQ(Differing(names, values, Values(*System().InstrumentConfiguration(name), names)),
                  QStringList())
            << name.toStdString();
    }
    for (int32_t id = 0; id < count; ++id) {
        server->Stop(id);
    }
}

// A file cut short, at any byte, configures nothing: what the parser read
// before the cut would send the last setup without its later fields, so
// the instrument would keep its former values for them.
TEST_F(SC_ConfigurationFilesTest, AFileCutShortAtAnyByteConfiguresNothing)
{
    const QString path = PathOf(QStringLiteral("whole.MvConfig"));
    QByteArray whole = StartAndSaveAll(path);
    ASSERT_FALSE(whole.isEmpty());
    while (whole.endsWith('\n')) {
        whole.chop(1);
    }
    Options().SetValue(QStringLiteral("General/SystemConfiguration/DisplayDialog"), 0);
    // A cut between two top-level nodes (each begins a line with its '[')
    // leaves whole nodes only, whose setups the manager still holds from the
    // save: nothing in the text tells it from a shorter file.
    const auto between = [&whole](qsizetype length) {
        return whole.mid(length).startsWith("\n[") ||
               (length > 0 && whole.at(length - 1) == '\n' && whole.at(length) == '[');
    };
    const QString cut = PathOf(QStringLiteral("cut.MvConfig"));
    // Every byte of the last setups and a sample of the rest.
    for (qsizetype length = 1; length < whole.size(); length += length < whole.size() - 1500 ? 13 : 1) {
        if (between(length)) {
            continue;
        }
        Write(cut, whole.left(length));
        MarkInstruments();
        EXPECT_NE(LoadOrMinusOne(cut), 0) << "cut at " << length;
        EXPECT_TRUE(InstrumentsStillMarked()) << "cut at " << length;
    }
    // The whole file loads with or without its last line end.
    for (const QByteArray& complete : {whole, whole + "\n"}) {
        Write(cut, complete);
        MarkInstruments();
        EXPECT_EQ(System().LoadConfiguration(cut, nullptr), 0);
        EXPECT_FALSE(InstrumentsStillMarked());
    }
}

// A file that goes on after the end of its nodes configures nothing: at a
// closing bracket between two top-level nodes, or at a zero byte, the
// reader ends, and the load would configure the instruments before it with
// the setups the manager holds under their names, not those of the file,
// and drop the others.
TEST_F(SC_ConfigurationFilesTest, AFileThatGoesOnAfterItsEndConfiguresNothing)
{
    const QByteArray whole = StartAndSaveAll(PathOf(QStringLiteral("whole.MvConfig")));
    ASSERT_TRUE(whole.contains("\n[instrumentConfig="));
    Options().SetValue(QStringLiteral("General/SystemConfiguration/DisplayDialog"), 0);
    const QString path = PathOf(QStringLiteral("longer.MvConfig"));
    for (qsizetype node = whole.indexOf("\n[") + 1; node > 0; node = whole.indexOf("\n[", node) + 1) {
        for (const QByteArray& end : {QByteArray("]"), QByteArray(1, '\0')}) {
            Write(path, whole.left(node) + end + whole.mid(node));
            MarkInstruments();
            EXPECT_NE(LoadOrMinusOne(path), 0) << "before " << whole.mid(node, 30).constData();
            EXPECT_TRUE(InstrumentsStillMarked()) << "before " << whole.mid(node, 30).constData();
        }
    }
    // Blank text after the last node loses nothing, nor do the zero bytes
    // some editors and tools leave at the end of a text, a byte-order mark
    // before it or line ends of carriage return and line feed.
    QByteArray crlf = whole;
    crlf.replace("\n", "\r\n");
    for (const QByteArray& file :
         {whole + " \n\t\n", whole + QByteArray(1, '\0'), whole + QByteArray("\n\0\0\0\n", 5),
          QByteArray("\xEF\xBB\xBF") + whole, crlf + "\r\n"}) {
        Write(path, file);
        MarkInstruments();
        EXPECT_EQ(LoadOrMinusOne(path), 0) << file.right(8).toHex().constData();
        EXPECT_FALSE(InstrumentsStillMarked()) << file.right(8).toHex().constData();
    }
}

} // namespace

// The refusal of a file that is no configuration file goes out as a reply
// with its status: a bracket in the file's name is text of the message, so
// the message and its code are shown whatever the name holds, and the name's
// letters beyond Latin-1 are logged as they are spelled.
TEST_F(SC_ConfigurationFilesTest, ARefusedFileIsReportedWithItsCodeWhateverBracketsItsNameHolds)
{
    QByteArray saved = StartAndSaveAll(PathOf(QStringLiteral("saved.MvConfig")));
    ASSERT_TRUE(saved.contains("instrumentConfig"));
    const QByteArray refused = saved.replace("instrumentConfig", "somethingElse");
    for (const char* name : {"plain.MvConfig", "run [2].MvConfig", "a]b.MvConfig", "c[d.MvConfig",
                             "e\\[f\\].MvConfig", "[g=[h]].MvConfig", "r\u00e9glages \u00b5V.MvConfig",
                             "50 \u03a9 [probe].MvConfig", "\u6570\u636e.MvConfig"}) {
        const QString path = PathOf(QString::fromUtf8(name));
        Write(path, refused);
        EXPECT_EQ(System().LoadConfiguration(path, nullptr),
                  static_cast<int32_t>(SC_Status::NotConfigurationFile))
            << name;
        const QString expected = QStringLiteral("%1 is not a configuration file.: code=0x800A3033").arg(path);
        const QStringList lines = CollectedLines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&expected](const QString& line) { return line.contains(expected); }))
            << name << "\n"
            << lines.join('\n').toStdString();
    }
}
