#include "IviScopeHome.h"

#include "MvISl5.h"
#include "QtTestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

constexpr const char* StoreVariable = "MV_IVI_STORE";

} // namespace

bool StartScopeServer(const QByteArray& store, const QStringList& logicalNames)
{
    const QString home = QtTestEnvironment::Folder() + QStringLiteral("/home");
    QDir().mkpath(home);
    qputenv("HOME", home.toLocal8Bit());
    const QString storePath = home + QStringLiteral("/scopes.store");
    QFile file(storePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(store) != store.size()) {
        ADD_FAILURE() << "cannot write " << storePath.toStdString();
        return false;
    }
    file.close();
    qputenv(StoreVariable, storePath.toLocal8Bit());
    {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vornell"),
                           QStringLiteral("Morvane"));
        settings.beginGroup(QStringLiteral("MvServer/MvISl"));
        settings.setValue(QStringLiteral("Network/BindAddress"), QStringLiteral("127.0.0.1"));
        settings.setValue(QStringLiteral("Network/Ports/TCP"), 0);
        settings.setValue(QStringLiteral("Network/Ports/UDPBroadcast"), 0);
        settings.setValue(QStringLiteral("IviScope/LogicalNames"), logicalNames);
        settings.sync();
    }
    const QByteArray homeText = home.toLocal8Bit();
    if (MvIC_SetStringOptions(0, "MvServer") != MVIC_SUCCESS ||
        MvIC_Initialize(homeText.constData()) != MVIC_SUCCESS) {
        ADD_FAILURE() << "the client library does not start";
        return false;
    }
    if (MvIC_StartLocalServer("[o=[simulation=0]]") != MVIC_SUCCESS) {
        ADD_FAILURE() << "the local server does not start";
        MvIC_Exit();
        return false;
    }
    return true;
}

void EndScopeServer()
{
    EXPECT_EQ(MvIC_Exit(), MVIC_SUCCESS);
    qunsetenv(StoreVariable);
}
