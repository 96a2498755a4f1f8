#include "QtTestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxyFactory>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

QtTestEnvironment::ApplicationMaker applicationMaker = nullptr;

class Environment : public testing::Environment
{
public:
    void SetUp() override
    {
        // A death test of the thread-safe style runs the program again in a
        // child that ends by _Exit, past this environment's tear-down: the
        // child takes the folder of its parent, named in its environment, as
        // a folder of its own would be left in the temporary folder.
        const QString inherited = qEnvironmentVariable(inheritedFolder);
        if (!inherited.isEmpty() && QFileInfo(inherited).isDir()) {
            m_path = inherited;
        } else {
            m_folder =
                std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/MvQtSupportTest.XXXXXX"));
            ASSERT_TRUE(m_folder->isValid());
            m_path = m_folder->path();
            qputenv(inheritedFolder, QFile::encodeName(m_path));
        }
        // A GUI application asks for the runtime folder as it starts, and
        // where the environment names none Qt makes one in the temporary
        // folder, which stays there: the run names one in its folder, before
        // the application is made (a death test's child inherits it).
        m_ownRuntime = qEnvironmentVariableIsEmpty(runtimeFolder);
        if (m_ownRuntime) {
            const QString runtime = m_path + QStringLiteral("/runtime");
            QDir().mkdir(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            qputenv(runtimeFolder, QFile::encodeName(runtime));
        }
        static int argc = 1;
        static char name[] = "MvQtSupportTests";
        static char* argv[] = {name, nullptr};
        m_application = applicationMaker != nullptr ? applicationMaker(argc, argv)
                                                    : std::make_unique<QCoreApplication>(argc, argv);
        // Every socket of a test speaks to this host, so the run must not
        // depend on the machine's proxy configuration. Asking it would also
        // start a thread of Qt's own that can still be running its ending
        // when Qt unloads, which the leak check then reports.
        QNetworkProxyFactory::setUseSystemConfiguration(false);
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            QSettings::setPath(format, QSettings::UserScope, QtTestEnvironment::UserSettingsFolder());
            QSettings::setPath(format, QSettings::SystemScope, QtTestEnvironment::SystemSettingsFolder());
        }
        qputenv("MorvaneDxRoot", QtTestEnvironment::RootFolder().toLocal8Bit());
        qputenv("MorvaneDxDir", QtTestEnvironment::DriverFolder().toLocal8Bit());
    }

    void TearDown() override
    {
        if (m_folder)
            qunsetenv(inheritedFolder);
        // The application's ending still writes settings into the folder:
        // the folder goes after it, or its ending makes the folder again.
        m_application.reset();
        m_folder.reset();
        m_path.clear();
        if (m_ownRuntime)
            qunsetenv(runtimeFolder);
    }

    static QString Path() { return instance != nullptr ? instance->m_path : QString(); }

    static Environment* instance;

private:
    static constexpr const char* inheritedFolder = "MV_QT_TEST_FOLDER";
    static constexpr const char* runtimeFolder = "XDG_RUNTIME_DIR";

    std::unique_ptr<QCoreApplication> m_application;
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_path;
    bool m_ownRuntime = false;
};

Environment* Environment::instance =
    static_cast<Environment*>(testing::AddGlobalTestEnvironment(new Environment));

} // namespace

void QtTestEnvironment::SetApplicationMaker(ApplicationMaker maker)
{
    applicationMaker = maker;
}

QString QtTestEnvironment::Folder()
{
    return Environment::Path();
}

QString QtTestEnvironment::UserSettingsFolder()
{
    return Folder() + QStringLiteral("/user");
}

QString QtTestEnvironment::SystemSettingsFolder()
{
    return Folder() + QStringLiteral("/system");
}

QString QtTestEnvironment::RootFolder()
{
    return Folder() + QStringLiteral("/root");
}

QString QtTestEnvironment::DriverFolder()
{
    return Folder() + QStringLiteral("/driver");
}
