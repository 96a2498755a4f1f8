#include "MvSCl4.h"

#include "ChildTempFolder.h"
#include "QtPrinters.h"
#include "TestFolder.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>

#include <array>
#include <cstdlib>

#include <gtest/gtest.h>

namespace {

QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether the in-process server on the loopback port answers one command
// frame with a reply frame that carries the request's tag back.
bool ServerAnswers(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(2000)) {
        return false;
    }
    const QByteArray body("[GetServerIdentity=[]]", 23);
    std::array<char, 16> header{};
    header[11] = 7;
    header[15] = static_cast<char>(body.size());
    socket.write(header.data(), header.size());
    socket.write(body);
    // The server serves in this thread: the loop runs while the reply comes.
    QDeadlineTimer deadline(5000);
    while (socket.bytesAvailable() < 16 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        socket.waitForReadyRead(10);
    }
    const QByteArray reply = socket.read(16);
    return reply.size() == 16 && reply.at(11) == 7;
}

// The library's own application object in a process whose host has none:
// two cycles with the in-process server, which is answered on the network
// each time. Its exit code names the first check that failed.
int TwoCyclesWithTheServerOnTheNetwork()
{
    delete QCoreApplication::instance();
    TestFolder folder;
    qputenv("HOME", folder.Path().toLocal8Bit());
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) {
        return 2;
    }
    const quint16 port = probe.serverPort();
    probe.close();
    {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vornell"),
                           QStringLiteral("Morvane"));
        settings.beginGroup(QStringLiteral("MvSCExitTest/MvISl/Network"));
        settings.setValue(QStringLiteral("BindAddress"), QStringLiteral("127.0.0.1"));
        settings.setValue(QStringLiteral("Ports/TCP"), port);
        settings.setValue(QStringLiteral("Ports/UDPBroadcast"), 0);
    }
    const QByteArray base = folder.Path().toLatin1();
    for (int cycle = 0; cycle < 2; ++cycle) {
        if (MvSC_SetStringOptions(6, "MvSCExitTest") != MVSC_SUCCESS ||
            MvSC_Initialize(base.constData()) != MVSC_SUCCESS ||
            MvSC_StartLocalServer("[o=[simulation=1]]") != MVSC_SUCCESS) {
            return 3 + cycle;
        }
        if (!ServerAnswers(port)) {
            return 5 + cycle;
        }
        if (MvSC_Exit() != MVSC_SUCCESS) {
            return 7 + cycle;
        }
    }
    return 0;
}

} // namespace

TEST(MvSCl4Test, StartRefusesASecondStartAndKeepsTheHostsApplication)
{
    TestFolder folder;
    QCoreApplication* host = QCoreApplication::instance();
    ASSERT_NE(host, nullptr);
    const QByteArray base = folder.Path().toLatin1();
    EXPECT_EQ(MvSC_Initialize(base.constData()), MVSC_SUCCESS);
    EXPECT_EQ(MvSC_Initialize(base.constData()), MVSC_ERR_ALREADY_INITIALISED);
    EXPECT_EQ(MvSC_Exit(), MVSC_SUCCESS);
    EXPECT_EQ(QCoreApplication::instance(), host);
    const QString log = folder.PathOf(QStringLiteral("MvSC_.MvLog"));
    EXPECT_TRUE(Contents(log).contains("General/SystemConfiguration/UseLastConfiguration"));
    EXPECT_TRUE(QFileInfo::exists(folder.PathOf(QStringLiteral("CustomCounterDisplay_22x22.xpm"))));
}

// The base folder is a file name as the host's file system spells it: the
// logs of both libraries go into the folder that the bytes name.
TEST(MvSCl4Test, TheLogsGoIntoTheBaseFolderTheHostNamed)
{
    for (const QString& name :
         {QStringLiteral("r\u00e9glages \u00b5V \u00b0C"), QStringLiteral("\u03a9 \u4e2d")}) {
        SCOPED_TRACE(name.toStdString());
        TestFolder folder;
        const QString base = folder.PathOf(name);
        ASSERT_TRUE(QDir().mkpath(base));
        ASSERT_EQ(MvSC_Initialize(QFile::encodeName(base).constData()), MVSC_SUCCESS);
        EXPECT_EQ(MvSC_Exit(), MVSC_SUCCESS);
        for (const char* log : {"MvSC_.MvLog", "MvIC_.MvLog"}) {
            EXPECT_TRUE(QFileInfo::exists(QDir(base).filePath(QLatin1String(log)))) << log;
        }
        EXPECT_EQ(QDir(folder.Path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{name});
    }
}

// An empty base folder names no folder: the files of the libraries stay in
// the base folder already known and never go into the root folder.
TEST(MvSCl4Test, AnEmptyBaseFolderKeepsTheFilesInTheBaseFolder)
{
    TestFolder folder;
    const QByteArray base = folder.Path().toLatin1();
    ASSERT_EQ(MvSC_Initialize(base.constData()), MVSC_SUCCESS);
    ASSERT_EQ(MvSC_Exit(), MVSC_SUCCESS);
    const QStringList names = {QStringLiteral("MvSC_.MvLog"), QStringLiteral("MvIC_.MvLog"),
                               QStringLiteral("CustomCounterDisplay_22x22.xpm")};
    QStringList inRootBefore;
    for (const QString& name : names) {
        ASSERT_TRUE(QFile::remove(folder.PathOf(name))) << name.toStdString();
        if (QFileInfo::exists(QStringLiteral("/") + name)) {
            inRootBefore.append(name);
        }
    }
    ASSERT_EQ(MvSC_Initialize(""), MVSC_SUCCESS);
    EXPECT_EQ(MvSC_Exit(), MVSC_SUCCESS);
    for (const QString& name : names) {
        const QString inRoot = QStringLiteral("/") + name;
        const bool rootGotFile = !inRootBefore.contains(name) && QFileInfo::exists(inRoot);
        if (rootGotFile) {
            QFile::remove(inRoot);
        }
        EXPECT_FALSE(rootGotFile) << name.toStdString();
        EXPECT_TRUE(QFileInfo::exists(folder.PathOf(name))) << name.toStdString();
    }
}

TEST(MvSCl4Test, EndingALibraryThatIsNotStartedLeavesTheLastLog)
{
    TestFolder folder;
    const QByteArray base = folder.Path().toLatin1();
    ASSERT_EQ(MvSC_Initialize(base.constData()), MVSC_SUCCESS);
    ASSERT_EQ(MvSC_Exit(), MVSC_SUCCESS);
    const QString log = folder.PathOf(QStringLiteral("MvSC_.MvLog"));
    const QByteArray written = Contents(log);
    ASSERT_FALSE(written.isEmpty());
    EXPECT_EQ(MvSC_Exit(), MVSC_SUCCESS);
    EXPECT_EQ(MvSC_Exit(), MVSC_SUCCESS);
    EXPECT_EQ(Contents(log), written);
    // A new start writes a new log.
    ASSERT_EQ(MvSC_Initialize(base.constData()), MVSC_SUCCESS);
    EXPECT_EQ(MvSC_Exit(), MVSC_SUCCESS);
}

// The in-process server lives on after the library's exit with its sockets
// and timers on the application object's event loop: an application object
// the library made stays for them, and the server still answers its network
// clients in the next cycle.
TEST(MvSCl4DeathTest, TheServerStillAnswersItsNetworkClientsAfterAnExit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ChildTempFolder childTemp;
    ASSERT_TRUE(childTemp.IsValid());
    EXPECT_EXIT(std::_Exit(TwoCyclesWithTheServerOnTheNetwork()), testing::ExitedWithCode(0), "");
}
