#include "ChildTempFolder.h"
#include "CommaLocale.h"
#include "DeadStreamChild.h"
#include "EndInsideALoop.h"
#include "EnvironmentVariableHold.h"
#include "FailingAllocations.h"
#include "IC_Options.h"
#include "MissingTool.h"
#include "MvISl5.h"
#include "TempFolderLeftovers.h"
#include "ThreadEndingInside.h"
#include "UnderThreadSanitizer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <pthread.h>
#include <unistd.h>

// The client functions in a program that makes no application object of
// its own: the settings and the client log go to a temporary folder. Qt
// takes the settings folder from the environment once a process, so every
// test of the suite shares one folder, removed when the suite ends; a folder
// a test of its own would be written again after its removal. Where the
// environment names no runtime folder, the application the library makes
// gets one in the suite's folder: Qt's own choice would stay in the
// temporary folder.
class IC_mainNoApplicationTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        qputenv("XDG_CONFIG_HOME", folder->filePath(QStringLiteral("config")).toLocal8Bit());
        ownRuntime = qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR");
        if (ownRuntime) {
            const QString runtime = folder->filePath(QStringLiteral("runtime"));
            QDir().mkdir(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        }
    }
    static void TearDownTestSuite()
    {
        if (ownRuntime) {
            qunsetenv("XDG_RUNTIME_DIR");
        }
        delete folder;
        folder = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(folder->isValid());
        home = folder->path().toLocal8Bit();
    }

    static QTemporaryDir* folder;
    static bool ownRuntime;
    QByteArray home;
};

QTemporaryDir* IC_mainNoApplicationTest::folder = nullptr;
bool IC_mainNoApplicationTest::ownRuntime = false;

TEST_F(IC_mainNoApplicationTest, WithoutAnApplicationTheLibraryMakesAndDeletesItsOwn)
{
    EXPECT_EQ(MvIC_InstantiateOptionsWidget(nullptr, 0), nullptr) << "no page without a GUI application";
    ASSERT_EQ(MvIC_Initialize(home.constData()), 0);
    ASSERT_NE(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr);
    EXPECT_EQ(QCoreApplication::arguments(), QStringList{QStringLiteral("Qt_client")});
    QWidget* page = MvIC_InstantiateOptionsWidget(nullptr, 0);
    EXPECT_NE(page, nullptr);
    ASSERT_EQ(MvIC_Exit(), 0);
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

TEST_F(IC_mainNoApplicationTest, AHostsPlainApplicationGetsNoPageAndIsKept)
{
    int argc = 1;
    char name[] = "host";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    ASSERT_EQ(MvIC_Initialize(home.constData()), 0);
    EXPECT_EQ(MvIC_InstantiateOptionsWidget(nullptr, 0), nullptr);
    EXPECT_NE(MvIC_StatusCollector(), nullptr);
    ASSERT_EQ(MvIC_Exit(), 0);
    EXPECT_EQ(QCoreApplication::instance(), &application);
    EXPECT_FALSE(IC_Options::exists());
}

// A library that could not make its application object (out of memory)
// takes no application made after for one of its own: the host that makes
// its application then and initialises the library again keeps it through
// the library's exit. In a program of its own, where no application object
// was made before.
TEST_F(IC_mainNoApplicationTest, AnApplicationTheLibraryCouldNotMakeLeavesTheHostsOwnToTheHost)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto scenario = [this] {
        ViStatus failed = 0;
        {
            const failing_allocations::FailingAllocations failure(1, true);
            failed = MvIC_Initialize(home.constData());
        }
        if (failed == 0 || QCoreApplication::instance() != nullptr) {
            std::_Exit(1);
        }
        int argc = 1;
        char name[] = "host";
        char* argv[] = {name, nullptr};
        const QCoreApplication application(argc, argv);
        if (MvIC_Initialize(home.constData()) != 0 || MvIC_Exit() != 0) {
            std::_Exit(2);
        }
        std::_Exit(QCoreApplication::instance() == &application ? 0 : 3);
    };
    const ChildTempFolder childTemp;
    ASSERT_TRUE(childTemp.IsValid());
    EXPECT_EXIT(scenario(), testing::ExitedWithCode(0), "");
}

// A host without an application object of its own whose timer ends the
// library inside an event loop: the loop goes on with the application's
// event dispatcher once the timer returns, so the application object must
// outlive it. The call that showed the library's box (the report of a call
// that ran out of memory) deletes the object after the box; after the
// host's loop the object stays the library's, and the next start takes it
// again. A start after either works as the first did, and its exit deletes
// the object. In a program of its own per loop, where no application object
// was made before; the exit code names the first check that failed.
TEST_F(IC_mainNoApplicationTest, AnExitInsideAnEventLoopLeavesTheApplicationToTheLoop)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const LoopOfTheEnd loop : {LoopOfTheEnd::TheLibrarysCall, LoopOfTheEnd::TheHostsLoop}) {
        SCOPED_TRACE(loop == LoopOfTheEnd::TheLibrarysCall ? "the library's box" : "the host's loop");
        const auto scenario = [this, loop] {
            if (MvIC_Initialize(home.constData()) != 0) {
                std::_Exit(1);
            }
            ViStatus exitStatus = -7;
            bool applicationInTheLoop = false;
            const auto end = [&exitStatus, &applicationInTheLoop] {
                exitStatus = MvIC_Exit();
                applicationInTheLoop = QCoreApplication::instance() != nullptr;
            };
            if (!EndInsideALoop(loop, end, [] {
                    const failing_allocations::FailingAllocations failure(1, true);
                    return MvIC_NumServers() == -1;
                })) {
                std::_Exit(2);
            }
            QCoreApplication* const left = QCoreApplication::instance();
            if (exitStatus != 0 || !applicationInTheLoop || IC_Options::exists()) {
                std::_Exit(3);
            }
            if ((left == nullptr) != (loop == LoopOfTheEnd::TheLibrarysCall)) {
                std::_Exit(4);
            }
            if (MvIC_Initialize(home.constData()) != 0 || QCoreApplication::instance() == nullptr ||
                (left != nullptr && QCoreApplication::instance() != left)) {
                std::_Exit(5);
            }
            std::_Exit(MvIC_Exit() == 0 && QCoreApplication::instance() == nullptr ? 0 : 6);
        };
        const ChildTempFolder childTemp;
        ASSERT_TRUE(childTemp.IsValid());
        EXPECT_EXIT(scenario(), testing::ExitedWithCode(0), "");
    }
}

// Qt sets the process locale from the environment when the first
// application object of a process is made. The one the library makes for
// its host must leave the host's locale as it was, here the "C" locale every
// C program starts in while its environment names a comma locale: else the
// host's own printf and strtod would turn to decimal commas, also after the
// library's end. In a program of its own, where no application object was
// made before.
TEST_F(IC_mainNoApplicationTest, TheApplicationMadeForTheHostLeavesTheHostsLocale)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const CommaLocale comma;
    if (!comma.Active()) {
        MV_SKIP_FOR_MISSING_TOOL() << "localedef or the locale sources are missing";
    }
    std::setlocale(LC_ALL, "C");
    const EnvironmentVariableHold hostsLocale("LC_ALL", "comma");
    const auto hostLocaleKept = [] {
        char number[16];
        std::snprintf(number, sizeof number, "%.1f", 1.5);
        return std::strcmp(std::setlocale(LC_ALL, nullptr), "C") == 0 && std::strcmp(number, "1.5") == 0;
    };
    const auto scenario = [this, &hostLocaleKept] {
        if (MvIC_Initialize(home.constData()) != 0) {
            std::_Exit(1);
        }
        const bool during = hostLocaleKept();
        const bool ended = MvIC_Exit() == 0;
        std::_Exit(!during ? 2 : !ended ? 3 : hostLocaleKept() ? 0 : 4);
    };
    const ChildTempFolder childTemp;
    ASSERT_TRUE(childTemp.IsValid());
    EXPECT_EXIT(scenario(), testing::ExitedWithCode(0), "");
}

// A host (a service) whose standard error is a pipe nobody reads any more
// and whose environment names no runtime folder: Qt warns of it on standard
// error while the library makes its application object, and the host must
// not be ended by SIGPIPE for it. The runtime folder Qt then makes in the
// temporary folder goes with the test.
TEST_F(IC_mainNoApplicationTest, ADeadStandardErrorDoesNotEndTheHostThatGetsAnApplication)
{
    const ChildTempFolder childTemp;
    ASSERT_TRUE(childTemp.IsValid());
    EXPECT_EQ(DeadStreamChild::Run(STDERR_FILENO,
                                   [this] {
                                       ::unsetenv("XDG_RUNTIME_DIR");
                                       if (MvIC_Initialize(home.constData()) != 0) {
                                           return 1;
                                       }
                                       return MvIC_Exit() == 0 ? 0 : 2;
                                   }),
              "exit code 0");
}

// A host's thread may end inside a call (a cancellation served at one of
// the call's reads or writes, here of the settings and the client log):
// that is no failure of the call's to report, and kept, its unwinding
// would abort the whole host. The thread ends, and the host goes on
// calling the library from its other threads.
TEST_F(IC_mainNoApplicationTest, AThreadThatEndsInsideACallEndsAlone)
{
    if (underThreadSanitizer) {
        GTEST_SKIP() << "ThreadSanitizer ignores what Qt's libraries do inside the calls they make, and a "
                        "thread that ends inside one (the cancellation served at Qt's read of the "
                        "settings) ends with that ignore still on, which its run time ends the "
                        "process for";
    }
    const auto scenario = [this] {
        int argc = 1;
        char name[] = "host";
        char* argv[] = {name, nullptr};
        const QCoreApplication application(argc, argv);
        static const char* homeDir = home.constData();
        const bool ended = ThreadEndingInside::EachEnds({[](void*) -> void* {
            pthread_cancel(pthread_self());
            MvIC_Initialize(homeDir);
            return ThreadEndingInside::Returned();
        }});
        const bool initialized = MvIC_Initialize(homeDir) == 0 && MvIC_Exit() == 0;
        std::_Exit(ended && initialized ? 0 : 1);
    };
    EXPECT_EXIT(scenario(), testing::ExitedWithCode(0), "");
}

// The suite's children (death tests run the suite's set-up and the test
// again, and end with _Exit) and the runtime folder Qt's application asks
// for, where the environment names none, leave nothing in the temporary
// folder.
TEST(IC_mainNoApplicationLeftovers, TheSuiteLeavesNothingInTheTemporaryFolder)
{
    EXPECT_EQ(MV_TempFolderLeftovers("IC_mainNoApplicationTest.*", {"XDG_RUNTIME_DIR"}),
              std::vector<std::string>{});
}
