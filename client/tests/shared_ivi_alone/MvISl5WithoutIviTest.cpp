#include "IC_IServer.h"
#include "IC_ServerIdentity.h"
#include "IS_Definitions.h"
#include "IviScopeHome.h"
#include "MvISl5.h"
#include "UnderThreadSanitizer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>

namespace {

// The folder of the libMvISl5.so this program runs on.
QString LibraryFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&MvIC_Initialize), &info) == 0 || info.dli_fname == nullptr) {
        return QString();
    }
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

// A copy of libMvISl5.so alone in its folder (the test's library path
// names it), with no IVI engine or class driver beside it or on the system
// path: a scope the store and the option name is not opened, and the
// server starts all the same.
TEST(MvISl5WithoutIviTest, WithoutTheIviLibrariesNoScopeJoins)
{
    if (underThreadSanitizer) {
        GTEST_SKIP() << "ThreadSanitizer's own dlopen makes this program the one that loads: a library "
                        "named without a folder is then sought on the program's run path, where the "
                        "client library's build folder holds the IVI stand-in";
    }
    const QString folder = LibraryFolder();
    for (const char* library : {"libivi.so", "libniivi.so", "libIviScope.so"}) {
        ASSERT_FALSE(QFile::exists(QDir(folder).filePath(QLatin1String(library))))
            << library << " lies beside " << folder.toStdString()
            << ": the test runs on the lone copy of the library its ctest entry names";
    }
    ASSERT_TRUE(StartScopeServer("[Scope__0101]\nmanufacturer = Generic Scopes\nmodel = G104\n"
                                 "supportedModels = G104\nresource = TCPIP0::127.0.0.1::INSTR\nsimulate = 1\n"
                                 "channels = CH1, CH2\n",
                                 {"Scope__0101,2"}));
    IC_ServerIdentity identity;
    ASSERT_EQ(MvIC_ServerID(0, &identity), MVIC_SUCCESS);
    {
        auto server = std::make_unique<IC_IServer>(identity);
        ASSERT_EQ(server->Connect(), QString());
        int32_t count = -1;
        EXPECT_EQ(server->NbrInstruments(count, IS_Definitions::IviScopeClass), QString());
        EXPECT_EQ(count, 0);
    }
    EndScopeServer();
}

} // namespace
