#include "LocalServerFixture.h"

#include "IC_ServerIdentity.h"
#include "MvISl5.h"

void LocalServerFixture::TearDown()
{
    instrument.reset();
    server.reset();
    MvIC_Exit();
    ServerFixture::TearDown();
}

void LocalServerFixture::ConnectToLocalServer(const char* options)
{
    home = HomePath().toLatin1();
    ASSERT_EQ(MvIC_SetStringOptions(0, "MvServer"), 0);
    ASSERT_EQ(MvIC_Initialize(home.constData()), 0);
    ASSERT_EQ(MvIC_StartLocalServer(options), 0);
    IC_ServerIdentity identity(nullptr);
    ASSERT_EQ(MvIC_ServerID(0, &identity), 0);
    server = std::make_unique<IC_IServer>(identity);
    ASSERT_EQ(server->Connect(), QString());
    instrument = std::make_unique<IC_IInstrument>(server.get());
}
