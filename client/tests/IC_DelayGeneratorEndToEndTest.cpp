#include "DelayGeneratorScenario.h"
#include "GftSimulation.h"
#include "IC_IInstrument.h"
#include "IC_IServer.h"
#include "IC_Library.h"
#include "IC_ServerIdentity.h"
#include "LocalServerFixture.h"
#include "MvISl5.h"

#include <QDir>

#include <memory>
#include <optional>

// The client library with the delay generators its server finds through
// the GftApi stand-in, named by the environment as a user names them.
class IC_DelayGeneratorEndToEndTest : public LocalServerFixture
{
protected:
    void Start(const char* devices)
    {
        if (devices != nullptr) {
            qputenv(GftSimulation::DevicesVariable, devices);
        } else {
            qunsetenv(GftSimulation::DevicesVariable);
        }
        GftSimulation::Reset();
        // The shot's local copy, away from the other test programs.
        QDir().mkpath(PathOf(QStringLiteral("temp")));
        if (qEnvironmentVariableIsSet("TEMP")) {
            m_keptTemp = qgetenv("TEMP");
        }
        qputenv("TEMP", PathOf(QStringLiteral("temp")).toLocal8Bit());
        StoreOption(QStringLiteral("Performance/EnableSleep"), 1);
        StoreOption(QStringLiteral("Performance/SleepValue"), 1);
        IC_Library::Register();
        ASSERT_NO_FATAL_FAILURE(ConnectToLocalServer("[o=[simulation=0]]"));
    }
    void TearDown() override
    {
        LocalServerFixture::TearDown();
        qunsetenv(GftSimulation::DevicesVariable);
        GftSimulation::Reset();
        if (m_keptTemp) {
            qputenv("TEMP", *m_keptTemp);
        } else {
            qunsetenv("TEMP");
        }
    }

    std::optional<QByteArray> m_keptTemp;
};

TEST_F(IC_DelayGeneratorEndToEndTest, ANamedGft1208GeneratesAndTakesASingleShot)
{
    Start("5150");
    DelayGeneratorScenario(server.get(), instrument.get(), PathOf(QStringLiteral("data")));
}

TEST_F(IC_DelayGeneratorEndToEndTest, NoDeviceNamedNoDelayGenerator)
{
    Start(nullptr);
    int32_t count = -1;
    EXPECT_EQ(server->NbrInstruments(count, IS_Definitions::DDGenClass), QString());
    EXPECT_EQ(count, 0);
    const QStringList lines = TakeLines();
    EXPECT_TRUE(Messages(lines, QStringLiteral("GftApi")).isEmpty());
    EXPECT_TRUE(Messages(lines, QStringLiteral("Digital Delay Generator")).isEmpty());
}
