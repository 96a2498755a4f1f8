#include "DelayGeneratorScenario.h"
#include "GftSimulation.h"
#include "IC_IInstrument.h"
#include "IC_IServer.h"
#include "IC_Library.h"
#include "IC_ServerIdentity.h"
#include "MvISl5.h"
#include "ServerFixture.h"

#include <memory>

// The client library with the delay generators its server finds through
// the GftApi stand-in, named by the environment as a user names them.
class IC_DelayGeneratorEndToEndTest : public ServerFixture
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
        StoreOption(QStringLiteral("Performance/EnableSleep"), 1);
        StoreOption(QStringLiteral("Performance/SleepValue"), 1);
        IC_Library::Register();
        home = HomePath().toLatin1();
        ASSERT_EQ(MvIC_SetStringOptions(0, "MvServer"), 0);
        ASSERT_EQ(MvIC_Initialize(home.constData()), 0);
        ASSERT_EQ(MvIC_StartLocalServer("[o=[simulation=0]]"), 0);
        IC_ServerIdentity identity(nullptr);
        ASSERT_EQ(MvIC_ServerID(0, &identity), 0);
        server = std::make_unique<IC_IServer>(identity);
        ASSERT_EQ(server->Connect(), QString());
        instrument = std::make_unique<IC_IInstrument>(server.get());
    }
    void TearDown() override
    {
        instrument.reset();
        server.reset();
        MvIC_Exit();
        ServerFixture::TearDown();
        qunsetenv(GftSimulation::DevicesVariable);
        GftSimulation::Reset();
    }

    QByteArray home;
    std::unique_ptr<IC_IServer> server;
    std::unique_ptr<IC_IInstrument> instrument;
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
