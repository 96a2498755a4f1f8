#include "ServerFixture.h"

#include "IS_Collector.h"
#include "IS_CommunicationServer.h"
#include "IS_InstrumentServer.h"
#include "IS_IviScopeCalls.h"
#include "IS_Options.h"
#include "IS_ServerHooks.h"
#include "MvDrvGeneric.h"
#include "QtTestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSettings>
#include <QTcpServer>
#include <QUdpSocket>

#include <utility>

namespace {

std::optional<QByteArray> Swap(const char* variable, const QString& value)
{
    std::optional<QByteArray> kept;
    if (qEnvironmentVariableIsSet(variable)) {
        kept = qgetenv(variable);
    }
    qputenv(variable, value.toLocal8Bit());
    return kept;
}

void Restore(const char* variable, const std::optional<QByteArray>& kept)
{
    if (kept) {
        qputenv(variable, *kept);
    } else {
        qunsetenv(variable);
    }
}

void WriteFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

void ClearTables()
{
    for (const int instrumentClass : {1, 3, 4, 5, 7}) {
        IS_ServerHooks::SetFactoryMaker(instrumentClass, nullptr);
    }
    IS_ServerHooks::SetDelayGeneratorLoader({});
    IS_ServerHooks::SetAutoStoreThread(nullptr);
    IS_ServerHooks::SetAutoStoreOperations({});
    IS_ServerHooks::SetServerOptionsText(nullptr);
    IS_IviScopeCalls::Uninstall();
}

void ClearSettings()
{
    QDir(QtTestEnvironment::UserSettingsFolder()).removeRecursively();
    QDir(QtTestEnvironment::SystemSettingsFolder()).removeRecursively();
}

} // namespace

void ServerFixture::SetUp()
{
    ASSERT_TRUE(m_folder.isValid());
    QDir().mkpath(HomePath());
    m_keptHome = Swap("HOME", HomePath());
    const QString driver = PathOf(QStringLiteral("driver"));
    // The KX996's FPGAs take the family's bit file of their revision.
    WriteFile(driver + QStringLiteral("/firmware/KX996_KX915_KX914_RevD.bit"),
              QByteArray("MORVANE_HDR_BEGIN\n[version=\"4.5\"]\nMORVANE_HDR_END\n") +
                  QByteArray(2000, '\xff'));
    // The simulated channels' trace mode is one for the whole process, and an
    // ini file without the entry keeps the last one read: every test starts
    // from the synthesised waves, whatever a test before it played.
    WriteFile(driver + QStringLiteral("/MvDrv4.ini"),
              QStringLiteral("FPGAPATH=%1/firmware\nTRCSIMTRDIGCHANNEL_SIMULATEDTRCFILE_ENABLED=0\n")
                  .arg(driver)
                  .toLocal8Bit());
    m_keptDriverFolder = Swap("MorvaneDxDir", driver);
    ClearTables();
    ClearSettings();
    IS_Options::s_appName = QStringLiteral("MvServer");
    // A test that starts the server listens on loopback at ports the system
    // picks, never on the defaults.
    StoreOption(QStringLiteral("Network/BindAddress"), QStringLiteral("127.0.0.1"));
    StoreOption(QStringLiteral("Network/Ports/TCP"), 0);
    StoreOption(QStringLiteral("Network/Ports/UDPBroadcast"), 0);
    TakeLines();
}

void ServerFixture::TearDown()
{
    IS_InstrumentServer* server = IS_InstrumentServer::instance();
    server->ClearInstruments();
    delete server;
    IS_Options::destroy();
    Morvn_closeAll();
    ClearTables();
    ClearSettings();
    Restore("HOME", m_keptHome);
    Restore("MorvaneDxDir", m_keptDriverFolder);
}

bool ServerFixture::WriteSimulationFile(const QByteArray& text) const
{
    const QString path = HomePath() + QStringLiteral("/MvServer/IS_simulation.MvConfig");
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

void ServerFixture::StoreOption(const QString& key, const QVariant& value)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vornell"),
                       QStringLiteral("Morvane"));
    settings.beginGroup(IS_Options::s_appName);
    settings.beginGroup(QStringLiteral("MvISl"));
    if (value.isValid()) {
        settings.setValue(key, value);
    } else {
        settings.remove(key);
    }
    settings.sync();
}

QList<QStringList> ServerFixture::TakeEntries()
{
    // A line logged on another thread comes to the collector as a queued
    // call, among this thread's events, which a test runs only while it
    // waits: delivered first, the lines a test's threads (or an earlier
    // test's) logged are all taken.
    QCoreApplication::sendPostedEvents();
    QStringList raw;
    IS_Collector::instance()->TakeMessages(raw);
    QList<QStringList> entries;
    for (const QString& line : raw) {
        QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() >= 4) {
            entries.append(std::move(fields));
        }
    }
    return entries;
}

QStringList ServerFixture::TakeLines()
{
    QStringList lines;
    for (const QStringList& fields : TakeEntries()) {
        lines.append(fields[2] + QLatin1Char('\t') + fields[3]);
    }
    return lines;
}

QStringList ServerFixture::TakeMessagesOf(QChar severity)
{
    QStringList messages;
    for (const QStringList& fields : TakeEntries()) {
        if (fields[0] == severity) {
            messages.append(fields[2]);
        }
    }
    return messages;
}

QStringList ServerFixture::Messages(const QStringList& lines, const QString& containing)
{
    QStringList messages;
    for (const QString& line : lines) {
        if (line.contains(containing)) {
            messages.append(line.section(QLatin1Char('\t'), 0, 0));
        }
    }
    return messages;
}

quint16 ServerFixture::StartServerOnLoopback()
{
    IS_Options* options = IS_Options::instance();
    options->SetValue(QStringLiteral("Network/BindAddress"), QStringLiteral("127.0.0.1"));
    IS_InstrumentServer* server = IS_InstrumentServer::instance();
    // A probed port is free only until the probe closes it: another process
    // may listen on it before the server does. The server's listen then fails
    // (it only logs that), and the test's clients would talk to that other
    // process, which resets them when it ends. The server starts again on
    // other ports until it listens where the test's clients connect.
    for (int attempt = 0; attempt < 5; ++attempt) {
        QTcpServer tcpProbe;
        QUdpSocket udpProbe;
        EXPECT_TRUE(tcpProbe.listen(QHostAddress::LocalHost, 0));
        EXPECT_TRUE(udpProbe.bind(QHostAddress::LocalHost, 0));
        const quint16 tcpPort = tcpProbe.serverPort();
        m_udpPort = udpProbe.localPort();
        tcpProbe.close();
        udpProbe.close();
        options->SetValue(QStringLiteral("Network/Ports/TCP"), tcpPort);
        options->SetValue(QStringLiteral("Network/Ports/UDPBroadcast"), m_udpPort);
        server->Start(false);
        if (server->CommunicationServer()->ListeningPort() == tcpPort) {
            return tcpPort;
        }
    }
    ADD_FAILURE() << "the server found no free TCP port on loopback";
    return 0;
}
