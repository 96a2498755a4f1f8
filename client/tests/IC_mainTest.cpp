#include "IC_Collector.h"
#include "IC_IServer.h"
#include "IC_NetworkOptionsWidget.h"
#include "IC_Options.h"
#include "IC_ServerIdentity.h"
#include "IC_ServerList.h"
#include "IS_InstrumentServer.h"
#include "IS_Options.h"
#include "MV_CheckBox.h"
#include "MV_IntEditor.h"
#include "MvISl5.h"
#include "ServerFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>

#include <vector>

// The client functions in a test program whose application object exists:
// the library uses it and never deletes it. Each test ends with the library
// torn down.
class IC_mainTest : public ServerFixture
{
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        ASSERT_EQ(MvIC_SetStringOptions(0, "MvServer"), 0);
        home = HomePath().toLatin1();
    }
    void TearDown() override
    {
        while (IC_Options::exists())
            MvIC_Exit();
        ServerFixture::TearDown();
    }
    ViStatus Initialize() { return MvIC_Initialize(home.constData()); }
    QString LogPath() const { return HomePath() + QStringLiteral("/MvIC_.MvLog"); }

    QByteArray home;
};

TEST_F(IC_mainTest, OnlyTheLastExitTearsDown)
{
    EXPECT_EQ(MvIC_Exit(), 0);
    EXPECT_FALSE(IC_Collector::exists());
    ASSERT_EQ(Initialize(), 0);
    ASSERT_EQ(Initialize(), 0);
    EXPECT_EQ(IS_Options::s_appName, QStringLiteral("MvServer"));
    EXPECT_EQ(MvIC_Exit(), 0);
    EXPECT_TRUE(IC_Collector::exists());
    EXPECT_TRUE(IC_Options::exists());
    EXPECT_EQ(MvIC_Exit(), 0);
    EXPECT_FALSE(IC_Collector::exists());
    EXPECT_FALSE(IC_Options::exists());
    EXPECT_EQ(MvIC_Exit(), 0);
    EXPECT_NE(QCoreApplication::instance(), nullptr) << "the host's application object stays";
}

TEST_F(IC_mainTest, TheClientLogIsWrittenAnewInTheHomeFolder)
{
    {
        QFile old(LogPath());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an earlier session\n");
    }
    ASSERT_EQ(Initialize(), 0);
    ASSERT_EQ(MvIC_Exit(), 0);
    QFile log(LogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'));
    EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("an earlier session")));
    // The options' table reaches the log under the options' own name.
    const QStringList table = lines.filter(QStringLiteral("Ports/UDPRegistering"));
    ASSERT_FALSE(table.isEmpty());
    for (const QString& line : table)
        EXPECT_EQ(line.section(QLatin1Char('\t'), -1).trimmed(), QStringLiteral("IC_Options"))
            << line.toStdString();
}

// The home folder is named as the file system spells its names: the log
// goes into the folder those bytes name, not into one of another name.
TEST_F(IC_mainTest, TheClientLogGoesIntoAHomeFolderOfAnyName)
{
    for (const QString& name :
         {QStringLiteral("r\u00e9glages \u00b5V \u00b0C"), QStringLiteral("\u03a9 \u4e2d")}) {
        SCOPED_TRACE(name.toStdString());
        const QString folder = HomePath() + QLatin1Char('/') + name;
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(MvIC_Initialize(QFile::encodeName(folder).constData()), 0);
        ASSERT_EQ(MvIC_Exit(), 0);
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/MvIC_.MvLog")));
    }
}

// The application name names the folder of the simulation file below the
// home folder, as the host's file system spells it.
TEST_F(IC_mainTest, TheApplicationNameOfAnyNameNamesTheSimulationFolder)
{
    for (const QString& name :
         {QStringLiteral("Stelvo r\u00e9glages"), QStringLiteral("\u041c\u0435\u0440\u0430")}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_EQ(MvIC_SetStringOptions(0, QFile::encodeName(name).constData()), 0);
        ASSERT_EQ(Initialize(), 0);
        EXPECT_EQ(IS_Options::s_appName, name);
        EXPECT_EQ(IS_Options::instance()->Value(QStringLiteral("SimulationFilePath")).toString(),
                  HomePath() + QLatin1Char('/') + name + QStringLiteral("/IS_simulation.MvConfig"));
        ASSERT_EQ(MvIC_Exit(), 0);
    }
}

// An empty home folder names no folder: the log stays in the home folder
// already known and never goes into the root folder.
TEST_F(IC_mainTest, AnEmptyHomeFolderKeepsTheLogInTheHomeFolder)
{
    ASSERT_EQ(Initialize(), 0);
    ASSERT_EQ(MvIC_Exit(), 0);
    {
        QFile old(LogPath());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an earlier session\n");
    }
    const QString rootLog = QStringLiteral("/MvIC_.MvLog");
    const bool rootHadLog = QFileInfo::exists(rootLog);
    ASSERT_EQ(MvIC_Initialize(""), 0);
    ASSERT_EQ(MvIC_Exit(), 0);
    const bool rootGotLog = !rootHadLog && QFileInfo::exists(rootLog);
    if (rootGotLog)
        QFile::remove(rootLog);
    EXPECT_FALSE(rootGotLog);
    EXPECT_EQ(IC_Options::s_homeDir, HomePath());
    QFile log(LogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_FALSE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("an earlier session")));
}

TEST_F(IC_mainTest, ServerIdentitiesByIndex)
{
    ASSERT_EQ(Initialize(), 0);
    EXPECT_EQ(MvIC_NumServers(), 0);
    IC_ServerIdentity identity(nullptr);
    const std::vector<std::pair<ViInt32, ViStatus>> before = {{0, static_cast<ViStatus>(0x800A5009u)},
                                                              {-1, static_cast<ViStatus>(0x800A5009u)}};
    for (const auto& [index, status] : before)
        EXPECT_EQ(MvIC_ServerID(index, &identity), status) << index;
    EXPECT_EQ(identity.Name(), QStringLiteral("NoName"));

    ASSERT_EQ(MvIC_StartLocalServer("[o=[simulation=1]]"), 0);
    ASSERT_EQ(MvIC_StartLocalServer(nullptr), 0);
    EXPECT_EQ(MvIC_NumServers(), 1);
    EXPECT_EQ(MvIC_ServerListChangeCounter(), 2);
    EXPECT_STREQ(IC_ServerList::ServerOptions(), "[o=[simulation=1]]");
    EXPECT_EQ(MvIC_ServerID(MvIC_NumServers(), &identity), static_cast<ViStatus>(0x800A5009u));
    EXPECT_EQ(MvIC_ServerID(0, nullptr), static_cast<ViStatus>(0x800A501Cu));
    ASSERT_EQ(MvIC_ServerID(0, &identity), 0);
    EXPECT_EQ(identity.Name(), QStringLiteral("local"));
    EXPECT_EQ(identity.Address(), QStringLiteral("127.0.0.1"));

    ASSERT_EQ(MvIC_Exit(), 0);
    EXPECT_EQ(MvIC_NumServers(), 0) << "the last exit deletes the list";
}

TEST_F(IC_mainTest, StringOptionsLastErrorAndAddServer)
{
    EXPECT_EQ(MvIC_SetStringOptions(1, "x"), 0);
    EXPECT_EQ(IC_Options::s_appName, QStringLiteral("MvServer"));
    EXPECT_EQ(MvIC_SetStringOptions(0, nullptr), static_cast<ViStatus>(0x800A501Cu));
    EXPECT_EQ(IC_Options::s_appName, QStringLiteral("MvServer"));
    EXPECT_EQ(MvIC_AddServer("10.0.0.1", 6544), static_cast<ViStatus>(0x800A5003u));

    EXPECT_EQ(MvIC_GetLastError(nullptr, 0), 0);
    char buffer[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(MvIC_GetLastError(buffer, 0), 0);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], '#');
}

TEST_F(IC_mainTest, TheOptionsPageIsMadeOncePerLife)
{
    ASSERT_EQ(Initialize(), 0);
    EXPECT_EQ(MvIC_InstantiateOptionsWidget(nullptr, 1), nullptr);
    auto parent = std::make_unique<QWidget>();
    QWidget other;
    QWidget* page = MvIC_InstantiateOptionsWidget(parent.get(), 0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->objectName(), QStringLiteral("Network"));
    EXPECT_EQ(MvIC_InstantiateOptionsWidget(&other, 0), page);
    EXPECT_EQ(page->parentWidget(), parent.get());
    parent.reset();
    QPointer<QWidget> second = MvIC_InstantiateOptionsWidget(nullptr, 0);
    ASSERT_FALSE(second.isNull());
    ASSERT_EQ(MvIC_Exit(), 0);
    EXPECT_TRUE(second.isNull()) << "the last exit deletes the page";
}

TEST_F(IC_mainTest, ThePageShowsAppliesAndReadsBackThePorts)
{
    ASSERT_EQ(Initialize(), 0);
    auto* page = static_cast<IC_NetworkOptionsWidget*>(MvIC_InstantiateOptionsWidget(nullptr, 0));
    ASSERT_NE(page, nullptr);
    const std::vector<int> defaults = {6543, 6545, 6544};
    const auto expectPorts = [&](const std::vector<int>& ports, bool enabled) {
        for (int index = 0; index < 3; ++index) {
            EXPECT_EQ(page->PortEditor(index)->lineEdit()->Value(), ports[static_cast<size_t>(index)])
                << index;
            EXPECT_EQ(page->PortEditor(index)->isEnabled(), enabled) << index;
        }
    };
    EXPECT_TRUE(page->UseDefaultsBox()->isChecked());
    EXPECT_FALSE(page->LogEventsBox()->isChecked());
    expectPorts(defaults, false);

    page->UseDefaultsBox()->setChecked(false);
    expectPorts(defaults, true);
    page->PortEditor(2)->lineEdit()->setValue(7000, true);
    page->LogEventsBox()->setChecked(true);
    page->slot_apply();
    ASSERT_EQ(MvIC_Exit(), 0);

    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vornell"),
                       QStringLiteral("Morvane"));
    EXPECT_EQ(settings.value(QStringLiteral("MvServer/MvICl/Ports/TCP")).toInt(), 7000);

    ASSERT_EQ(Initialize(), 0);
    page = static_cast<IC_NetworkOptionsWidget*>(MvIC_InstantiateOptionsWidget(nullptr, 0));
    expectPorts({6543, 6545, 7000}, true);
    EXPECT_TRUE(page->LogEventsBox()->isChecked());
    page->UseDefaultsBox()->setChecked(true);
    expectPorts(defaults, false);
}

TEST_F(IC_mainTest, OnceTheServerExistsTheExitSavesAndKeepsItsOptions)
{
    ASSERT_EQ(Initialize(), 0);
    ASSERT_EQ(MvIC_StartLocalServer(nullptr), 0);
    IC_IServer proxy{IC_ServerIdentity()};
    ASSERT_EQ(proxy.Connect(), QString());
    IS_Options* options = IS_Options::instance();
    options->SetValue(QStringLiteral("calExFlags"), 5);
    ASSERT_EQ(MvIC_Exit(), 0);
    EXPECT_EQ(IS_Options::instance(), options) << "the server's options are kept";
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vornell"),
                       QStringLiteral("Morvane"));
    EXPECT_EQ(settings.value(QStringLiteral("MvServer/MvISl/calExFlags")).toInt(), 5) << "and saved";

    ASSERT_EQ(Initialize(), 0);
    ASSERT_EQ(MvIC_StartLocalServer(nullptr), 0);
    IC_IServer again{IC_ServerIdentity()};
    EXPECT_EQ(again.Connect(), QString());
    EXPECT_EQ(again.Server(), proxy.Server()) << "a second cycle finds the same server";
}

// A host may end the library from a listener of the list's change: the
// list it ends is gone once the listener returns, and the next start of the
// library meets a list of its own.
TEST_F(IC_mainTest, ALastExitFromARefreshListenerEndsTheList)
{
    ASSERT_EQ(Initialize(), 0);
    QObject::connect(IC_ServerList::TheServerList(), &IC_ServerList::sig_Refresh, [] { MvIC_Exit(); });
    EXPECT_EQ(MvIC_StartLocalServer(nullptr), 0);
    EXPECT_FALSE(IC_Options::exists());

    ASSERT_EQ(Initialize(), 0);
    EXPECT_EQ(MvIC_StartLocalServer(nullptr), 0);
    EXPECT_EQ(MvIC_ServerListChangeCounter(), 1);
    EXPECT_EQ(MvIC_NumServers(), 1);
}

// The page edits the client options, which live while the library is
// started: asked for outside that time it is none, and the log of the
// session that ended stays as it was written.
TEST_F(IC_mainTest, NoOptionsPageWhileTheLibraryIsNotStarted)
{
    ASSERT_EQ(Initialize(), 0);
    IC_Collector::instance()->Info(QStringLiteral("a line of the session"));
    ASSERT_EQ(MvIC_Exit(), 0);
    const auto logText = [&] {
        QFile log(LogPath());
        EXPECT_TRUE(log.open(QIODevice::ReadOnly));
        return QString::fromUtf8(log.readAll());
    };
    ASSERT_TRUE(logText().contains(QStringLiteral("a line of the session")));

    const QPointer<QWidget> page = MvIC_InstantiateOptionsWidget(nullptr, 0);
    EXPECT_TRUE(page.isNull());
    EXPECT_FALSE(IC_Options::exists()) << "no options store outside the library's life";
    EXPECT_TRUE(logText().contains(QStringLiteral("a line of the session")));
    delete page.data();
    IC_Options::destroy();
    IC_Collector::destroy();

    ASSERT_EQ(Initialize(), 0);
    EXPECT_NE(MvIC_InstantiateOptionsWidget(nullptr, 0), nullptr);
}
