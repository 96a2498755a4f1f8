#include "SharedLibraryFixture.h"

#include "MvISl5.h"
#include "QtTestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>

namespace {

const char* const ApplicationName = "MvServer";

void WriteFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

QString SharedLibraryFixture::HomePath()
{
    return QtTestEnvironment::Folder() + QStringLiteral("/home");
}

void SharedLibraryFixture::SetUpTestSuite()
{
    QDir().mkpath(HomePath());
    qputenv("HOME", HomePath().toLocal8Bit());
    WriteFile(HomePath() + QStringLiteral("/%1/IS_simulation.MvConfig").arg(QLatin1String(ApplicationName)),
              "[IS_Simulation=[n=2][instr1=\"KX823\"][instr2=\"JR596\"]]");
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vornell"),
                       QStringLiteral("Morvane"));
    settings.beginGroup(QLatin1String(ApplicationName));
    settings.beginGroup(QStringLiteral("MvISl"));
    settings.setValue(QStringLiteral("Network/BindAddress"), QStringLiteral("127.0.0.1"));
    settings.setValue(QStringLiteral("Network/Ports/TCP"), 0);
    settings.setValue(QStringLiteral("Network/Ports/UDPBroadcast"), 0);
    settings.sync();
}

void SharedLibraryFixture::SetUp()
{
    const QByteArray home = HomePath().toLocal8Bit();
    ASSERT_EQ(MvIC_SetStringOptions(0, ApplicationName), MVIC_SUCCESS);
    ASSERT_EQ(MvIC_Initialize(home.constData()), MVIC_SUCCESS);
    m_started = true;
    ASSERT_EQ(MvIC_StartLocalServer("[o=[simulation=1]]"), MVIC_SUCCESS);
    IC_ServerIdentity identity;
    ASSERT_EQ(MvIC_ServerID(0, &identity), MVIC_SUCCESS);
    m_server = std::make_unique<IC_IServer>(identity);
    ASSERT_EQ(m_server->Connect(), QString());
    // Every cycle of the client library finds the server the first made.
    static IS_InstrumentServer* const first = m_server->Server();
    EXPECT_EQ(m_server->Server(), first);
    m_instrument = std::make_unique<IC_IInstrument>(m_server.get());
}

void SharedLibraryFixture::TearDown()
{
    m_instrument.reset();
    m_server.reset();
    if (m_started) {
        EXPECT_EQ(MvIC_Exit(), MVIC_SUCCESS);
    }
}

bool SharedLibraryFixture::WaitFor(const std::function<bool()>& condition, int milliseconds)
{
    return QTest::qWaitFor(condition, milliseconds);
}
