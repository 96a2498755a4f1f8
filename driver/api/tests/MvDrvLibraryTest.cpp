#include <gtest/gtest.h>

#include "LogTestFolder.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "LeakCheck.h"

// What the shared library does at the end of a program that loaded it: the
// program ends or unloads it (dlclose) with its instruments closed one by one
// or still open, or unloads it while a thread that called it lives on. Each
// case runs in a child process of its own.
namespace mvdrv_library_test {

enum class Ending
{
    CloseThenExit,
    ExitWithTheInstrumentOpen,
    CloseThenUnload,
    UnloadWithTheInstrumentOpen,
    ForkedChildExitsFirst,
    UnloadAfterAnotherThreadPoweredOff,
};

// A child whose ending hangs is ended by the alarm, which fails its case.
constexpr unsigned HangGuardSeconds = 60;

// Child exit codes of the steps that fail before the ending.
constexpr int NotLoaded = 2;
constexpr int NotOpened = 3;
constexpr int StillLoaded = 4;
constexpr int ChildWroteTheLog = 5;

template <typename Function> Function* Find(void* library, const char* name)
{
    return reinterpret_cast<Function*>(dlsym(library, name));
}

// A child's first steps: the alarm against a hang, then the case's folder,
// where the library writes its log.
void StartIn(const LogTestFolder& folder)
{
    alarm(HangGuardSeconds);
    if (chdir(folder.Path().c_str()) != 0) {
        std::_Exit(NotLoaded);
    }
}

void* LoadOrExit()
{
    void* library = dlopen(MV_DRV4_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::_Exit(NotLoaded);
    }
    return library;
}

[[noreturn]] void EndAfterOpening(const LogTestFolder& folder, Ending ending)
{
    alarm(HangGuardSeconds);
    if (chdir(folder.Path().c_str()) != 0) {
        std::_Exit(NotLoaded);
    }
    for (const char* variable :
         {"MVDRV_LOGAPPEND", "MVDRV_LOGAUTOWRITE", "MVDRV_LOGAUTOFLUSH", "MVDRV_DEBUG"}) {
        unsetenv(variable);
    }
    setenv("MVDRV_SPYFILE", "1", 1);
    setenv("MVDRV_APISPY", "1", 1);
    setenv("MVDRV_MGRSPY", "1", 1);
    void* library = dlopen(MV_DRV4_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::_Exit(NotLoaded);
    }
    ViSession handle = 0;
    const ViStatus opened = Find<decltype(Morvn_InitWithOptions)>(library, "Morvn_InitWithOptions")(
        "PCI::KX823", VI_FALSE, VI_FALSE, "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
    if ((opened != VI_SUCCESS && opened != MORVANE_ERROR_NO_ACCESS) || handle == 0) {
        std::_Exit(NotOpened);
    }
    auto* const close = Find<decltype(Morvn_close)>(library, "Morvn_close");
    switch (ending) {
    case Ending::CloseThenExit:
        close(handle);
        std::exit(0);
    case Ending::ExitWithTheInstrumentOpen:
        std::exit(0);
    case Ending::CloseThenUnload:
        close(handle);
        [[fallthrough]];
    case Ending::UnloadWithTheInstrumentOpen:
        dlclose(library);
        std::_Exit(dlopen(MV_DRV4_PATH, RTLD_NOW | RTLD_NOLOAD) == nullptr ? 0 : StillLoaded);
    case Ending::ForkedChildExitsFirst: {
        // A child that only exits holds a copy of the parent's lines.
        const pid_t child = fork();
        if (child == 0) {
            std::exit(0);
        }
        waitpid(child, nullptr, 0);
        if (folder.Exists("MvDrv4.log")) {
            std::_Exit(ChildWroteTheLog);
        }
        close(handle);
        std::exit(0);
    }
    case Ending::UnloadAfterAnotherThreadPoweredOff: {
        // The thread that powered the system off has ended: nobody is left
        // to power it on again.
        auto* const powerSystem = Find<decltype(Morvn_powerSystem)>(library, "Morvn_powerSystem");
        std::thread([&] { powerSystem(0, 0); }).join();
        dlclose(library);
        std::_Exit(dlopen(MV_DRV4_PATH, RTLD_NOW | RTLD_NOLOAD) == nullptr ? 0 : StillLoaded);
    }
    }
    std::_Exit(1);
}

bool HasLine(const std::vector<std::string>& lines, const std::string& part)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

TEST(MvDrvLibrary, TheDriverLogIsSavedWhenTheProgramEndsOrUnloadsTheLibrary)
{
    struct Case
    {
        const char* name;
        Ending ending;
        bool closedByTheCaller;
        // An unload closes and deletes what is left; the process's end only
        // saves the log.
        bool closedAtTheEnd;
    };
    const Case cases[] = {
        {"close, then exit", Ending::CloseThenExit, true, false},
        {"exit with the instrument open", Ending::ExitWithTheInstrumentOpen, false, false},
        {"close, then unload", Ending::CloseThenUnload, true, true},
        {"unload with the instrument open", Ending::UnloadWithTheInstrumentOpen, false, true},
        {"a forked child exits first", Ending::ForkedChildExitsFirst, true, false},
        {"unload after another thread powered the system off", Ending::UnloadAfterAnotherThreadPoweredOff,
         false, true},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        const LogTestFolder folder;
        ASSERT_TRUE(folder.IsValid());
        EXPECT_EXIT(EndAfterOpening(folder, entry.ending), testing::ExitedWithCode(0), "");
        if (!folder.Exists("MvDrv4.log")) {
            ADD_FAILURE() << "no log";
            continue;
        }
        const std::vector<std::string> lines = LogTestFolder::WithoutTime(folder.Lines("MvDrv4.log"));
        EXPECT_TRUE(HasLine(lines, "Morvn_InitWithOptions(PCI::KX823"));
        EXPECT_EQ(HasLine(lines, "Morvn_close("), entry.closedByTheCaller);
        EXPECT_EQ(HasLine(lines, "Destroyed Device"), entry.closedByTheCaller || entry.closedAtTheEnd);
    }
}

// A thread that called the library keeps a reader slot of the look-ups until
// it ends; when the library is unloaded first (no call is inside it), the end
// of that thread must not run code of the library.
TEST(MvDrvLibrary, AThreadThatOutlivesTheUnloadEnds)
{
    const auto scenario = [] {
        void* library = dlopen(MV_DRV4_PATH, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            std::_Exit(NotLoaded);
        }
        auto* const getNbrChannels = Find<decltype(Morvn_getNbrChannels)>(library, "Morvn_getNbrChannels");
        std::atomic<int> stage{0};
        std::thread caller([&] {
            // The look-up of a handle nobody has takes the slot all the same.
            ViInt32 count = 0;
            getNbrChannels(0x12345, &count);
            stage = 1;
            while (stage.load() != 2) {
                std::this_thread::yield();
            }
        });
        while (stage.load() != 1) {
            std::this_thread::yield();
        }
        dlclose(library);
        if (dlopen(MV_DRV4_PATH, RTLD_NOW | RTLD_NOLOAD) != nullptr) {
            std::_Exit(StillLoaded);
        }
        stage = 2;
        caller.join();
        std::_Exit(0);
    };
    EXPECT_EXIT(scenario(), testing::ExitedWithCode(0), "");
}

// A read of a log gives the reader a copy of the line, its thread's own; the
// copy must not keep the library loaded, or the unload would not close what
// was left open and the next load would find it. Read by the thread that
// unloads, or by another that lives on after the unload and ends then.
TEST(MvDrvLibrary, AThreadThatReadALogLetsTheLibraryGo)
{
    constexpr int NotRead = 7;
    static const auto readTheCalibrationLog = [](void* library) {
        ViSession handle = 0;
        Find<decltype(Morvn_InitWithOptions)>(library, "Morvn_InitWithOptions")(
            "PCI::KX823", VI_FALSE, VI_FALSE, "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
        char line[256] = {};
        return Find<decltype(Morvn_getAttributeString)>(library, "Morvn_getAttributeString")(
                   handle, 0, "logCalEvents", line, sizeof line) == VI_SUCCESS;
    };
    for (const bool inAnotherThread : {false, true}) {
        SCOPED_TRACE(inAnotherThread ? "read by a thread that outlives the unload"
                                     : "read by the unloading thread");
        const LogTestFolder folder;
        ASSERT_TRUE(folder.IsValid());
        const auto scenario = [&] {
            StartIn(folder);
            void* library = LoadOrExit();
            std::atomic<int> stage{0};
            std::thread reader;
            if (inAnotherThread) {
                reader = std::thread([&] {
                    stage = readTheCalibrationLog(library) ? 1 : -1;
                    while (stage.load() != 2) {
                        std::this_thread::yield();
                    }
                });
                while (stage.load() == 0) {
                    std::this_thread::yield();
                }
            } else {
                stage = readTheCalibrationLog(library) ? 1 : -1;
            }
            if (stage.load() != 1) {
                std::_Exit(NotRead);
            }
            dlclose(library);
            const bool stillLoaded = dlopen(MV_DRV4_PATH, RTLD_NOW | RTLD_NOLOAD) != nullptr;
            stage = 2;
            if (reader.joinable()) {
                reader.join();
            }
            std::_Exit(stillLoaded ? StillLoaded : 0);
        };
        EXPECT_EXIT(scenario(), testing::ExitedWithCode(0), "");
    }
}

// A thread keeps calling the library while the program ends: exit destroys
// the static objects of the library under the call, which still reads the
// tables it was registered or built with. Each case runs in a child of its
// own, which ends as soon as the thread has made one call whole; the child's
// last exit handler, run once the library's objects are destroyed, waits
// for the thread to make two more.
TEST(MvDrvLibrary, CallsInAnotherThreadGoOnWhileTheProgramEnds)
{
    using Call = void (*)(void* library);
    static const auto openAndClose = [](void* library, const char* resource) {
        ViSession handle = 0;
        Find<decltype(Morvn_InitWithOptions)>(library, "Morvn_InitWithOptions")(
            resource, VI_FALSE, VI_FALSE, "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
        Find<decltype(Morvn_close)>(library, "Morvn_close")(handle);
    };
    struct Case
    {
        const char* name;
        Call call;
    };
    const Case cases[] = {
        {"opens and closes a KX823", [](void* library) { openAndClose(library, "PCI::KX823"); }},
        {"opens and closes an HQ896", [](void* library) { openAndClose(library, "PCI::HQ896"); }},
        {"opens and closes a KX858", [](void* library) { openAndClose(library, "PCI::KX858"); }},
        {"opens and closes a KX826", [](void* library) { openAndClose(library, "PCI::KX826"); }},
        {"opens and closes a KX996", [](void* library) { openAndClose(library, "PCI::KX996"); }},
        {"opens and closes a ZNT8966", [](void* library) { openAndClose(library, "PCI::ZNT8966"); }},
        {"opens a KX823 and closes all",
         [](void* library) {
             ViSession handle = 0;
             Find<decltype(Morvn_InitWithOptions)>(library, "Morvn_InitWithOptions")(
                 "PCI::KX823", VI_FALSE, VI_FALSE, "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
             Find<decltype(Morvn_closeAll)>(library, "Morvn_closeAll")();
         }},
        {"reads the options of a model",
         [](void* library) {
             char options[1024] = {};
             Find<decltype(Morvn_getModelOptions)>(library, "Morvn_getModelOptions")("KX823", options,
                                                                                     sizeof options);
         }},
    };
    static std::atomic<int32_t> calls{0};
    static const auto callsAfterTheStaticObjects = [] {
        const int32_t seen = calls.load();
        while (calls.load() < seen + 2) {
            std::this_thread::yield();
        }
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        const LogTestFolder folder;
        ASSERT_TRUE(folder.IsValid());
        const auto scenario = [&] {
            std::atexit(callsAfterTheStaticObjects);
            StartIn(folder);
            void* library = LoadOrExit();
            std::thread([library, call = entry.call] {
#if defined(MV_TEST_LEAK_CHECK)
                // What this thread holds at the program's end is still in
                // use, not lost. The leak checker at the child's exit now
                // and then misses this running thread's stack (about one
                // run in four hundred) and counts the objects of the call
                // under way as leaked.
                __lsan_disable();
#endif
                for (;;) {
                    call(library);
                    ++calls;
                }
            }).detach();
            while (calls.load() == 0) {
                std::this_thread::yield();
            }
            std::exit(0);
        };
        EXPECT_EXIT(scenario(), testing::ExitedWithCode(0), "");
    }
}

// A host that loads the library and unloads it keeps nothing of it: the
// tables the library fills as it loads, and those its calls make on first use
// and keep to the process's end, go with an unload, so a host that loads,
// uses and unloads it again and again does not grow. Checked where a leak
// checker runs, in a child.
TEST(MvDrvLibrary, AnUnloadLeavesNoTableOfTheLibrary)
{
#if !defined(MV_TEST_LEAK_CHECK)
    GTEST_SKIP() << "no leak checker in this build";
#else
    constexpr int Leaked = 6;
    using Use = void (*)(void* library);
    static const auto acquireFrom = [](void* library, const char* resource, bool close) {
        ViSession handle = 0;
        Find<decltype(Morvn_InitWithOptions)>(library, "Morvn_InitWithOptions")(
            resource, VI_FALSE, VI_FALSE, "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
        Find<decltype(MorvnD1_acquire)>(library, "MorvnD1_acquire")(handle);
        Find<decltype(MorvnD1_waitForEndOfAcquisition)>(library, "MorvnD1_waitForEndOfAcquisition")(handle,
                                                                                                    1000);
        ViInt8 waveform[64] = {};
        ViInt32 returned = 0;
        ViInt32 first = 0;
        ViReal64 position = 0.0;
        ViReal64 interval = 0.0;
        ViReal64 gain = 0.0;
        ViReal64 offset = 0.0;
        ViUInt32 stampLow = 0;
        ViUInt32 stampHigh = 0;
        Find<decltype(MorvnD1_readCharWform)>(library, "MorvnD1_readCharWform")(
            handle, 1, 0, 0, 64, waveform, &returned, &first, &position, &interval, &gain, &offset, &stampLow,
            &stampHigh);
        if (close) {
            Find<decltype(Morvn_close)>(library, "Morvn_close")(handle);
        }
    };
    struct Case
    {
        const char* name;
        Use use;
    };
    const Case cases[] = {
        {"loaded and unloaded alone", [](void*) {}},
        {"a KX823 opened, acquired from, read and closed",
         [](void* library) { acquireFrom(library, "PCI::KX823", true); }},
        {"an HQ896 acquired from and left open",
         [](void* library) { acquireFrom(library, "PCI::HQ896", false); }},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        const LogTestFolder folder;
        ASSERT_TRUE(folder.IsValid());
        const auto scenario = [&] {
            StartIn(folder);
            void* library = LoadOrExit();
            entry.use(library);
            dlclose(library);
            if (dlopen(MV_DRV4_PATH, RTLD_NOW | RTLD_NOLOAD) != nullptr) {
                std::_Exit(StillLoaded);
            }
            std::_Exit(__lsan_do_recoverable_leak_check() != 0 ? Leaked : 0);
        };
        EXPECT_EXIT(scenario(), testing::ExitedWithCode(0), "");
    }
#endif
}

} // namespace mvdrv_library_test
