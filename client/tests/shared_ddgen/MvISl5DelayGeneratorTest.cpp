#include "DelayGeneratorScenario.h"
#include "GftSimulatedDevice.h"
#include "GftSimulation.h"
#include "IC_IInstrument.h"
#include "IC_IServer.h"
#include "IC_ServerIdentity.h"
#include "IS_Definitions.h"
#include "MvISl5.h"
#include "QtTestEnvironment.h"
#include "SC_InstrumentState.h"
#include "Z_Property.h"

#include <QDir>
#include <QSettings>

#include <gtest/gtest.h>

#include <memory>

// The delay generator through libMvISl5.so alone: the server in the shared
// library loads the GftApi stand-in from its own folder, where the build
// puts it, and finds the GFT1208 the environment names, as a user names
// it. This program links the same stand-in to trigger the device.
TEST(MvISl5DelayGeneratorTest, ANamedGft1208ThroughTheSharedLibrary)
{
    const QString home = QtTestEnvironment::Folder() + QStringLiteral("/home");
    QDir().mkpath(home);
    qputenv("HOME", home.toLocal8Bit());
    // The shot's local copy, away from the other test programs.
    const QString temp = QtTestEnvironment::Folder() + QStringLiteral("/temp");
    QDir().mkpath(temp);
    qputenv("TEMP", temp.toLocal8Bit());
    qputenv(GftSimulation::DevicesVariable, "5150");
    {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vornell"),
                           QStringLiteral("Morvane"));
        settings.beginGroup(QStringLiteral("MvServer/MvISl"));
        settings.setValue(QStringLiteral("Network/BindAddress"), QStringLiteral("127.0.0.1"));
        settings.setValue(QStringLiteral("Network/Ports/TCP"), 0);
        settings.setValue(QStringLiteral("Network/Ports/UDPBroadcast"), 0);
        settings.setValue(QStringLiteral("Performance/EnableSleep"), 1);
        settings.setValue(QStringLiteral("Performance/SleepValue"), 1);
        settings.sync();
    }
    const QByteArray homeText = home.toLocal8Bit();
    ASSERT_EQ(MvIC_SetStringOptions(0, "MvServer"), MVIC_SUCCESS);
    ASSERT_EQ(MvIC_Initialize(homeText.constData()), MVIC_SUCCESS);
    ASSERT_EQ(MvIC_StartLocalServer("[o=[simulation=0]]"), MVIC_SUCCESS);
    IC_ServerIdentity identity;
    ASSERT_EQ(MvIC_ServerID(0, &identity), MVIC_SUCCESS);
    {
        auto server = std::make_unique<IC_IServer>(identity);
        ASSERT_EQ(server->Connect(), QString());
        auto instrument = std::make_unique<IC_IInstrument>(server.get());
        DelayGeneratorScenario(server.get(), instrument.get(),
                               QtTestEnvironment::Folder() + QStringLiteral("/data"));
        // The GUI client library's state record reads the "GFT1208" block.
        GftSimulation::WithDevice(5150, [](GftSimulatedDevice& device) { device.statusWord = 0x4100; });
        SC_InstrumentState state;
        state.SetProperty(Z_Property::FromText(instrument->State(0).toLatin1().constData()));
        EXPECT_TRUE(state.HasGft1208Status());
        EXPECT_EQ(state.ModuleStatusPs(), 256);
        EXPECT_EQ(state.ModuleStatusBrdArmed(), 1);
    }
    EXPECT_EQ(MvIC_Exit(), MVIC_SUCCESS);
    qunsetenv(GftSimulation::DevicesVariable);
}
