// A client's callback on the driver log runs holding the log. One that calls
// an instrument which another thread is inside, that thread about to write a
// line of its own, must not wait for it: the other thread waits for the log.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>

#include "DDrInstr.h"
#include "DDrManager.h"
#include "MorvnLibraryFixture.h"
#include "MorvnLogSwitches.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"

namespace morvn_log_callback_threaded {

struct Scene
{
    ViSession handle = 0;
    // The other thread is inside the instrument and about to log.
    std::promise<void> inside;
    std::shared_future<void> insideSeen{inside.get_future().share()};
    // The log callback runs on the logging thread.
    std::promise<void> delivering;
    std::shared_future<void> deliveringSeen{delivering.get_future().share()};
    std::atomic<bool> delivered{false};
    ViStatus (*call)(ViSession) = nullptr;
    std::atomic<ViStatus> answered{VI_SUCCESS};
};

Scene* g_scene = nullptr;
// The thread whose line the callback acts on.
thread_local bool t_logging = false;

// On the other thread, inside the instrument: once the logging thread holds
// the log, a call line of its own.
ViInt32 LogFromInside(const MvAttrDescStruct*, void*, ViInt32)
{
    g_scene->inside.set_value();
    g_scene->deliveringSeen.wait();
    ViInt32 channels = 0;
    Morvn_getNbrChannels(g_scene->handle, &channels);
    return 0;
}

// On the logging thread, holding the log: a call on the instrument the other
// thread is in.
ViInt32 CallTheInstrument(const MvAttrDescStruct*, void*, ViConstString)
{
    if (!t_logging || g_scene->delivered.exchange(true)) {
        return 0;
    }
    g_scene->insideSeen.wait();
    g_scene->delivering.set_value();
    g_scene->answered = g_scene->call(g_scene->handle);
    return 0;
}

struct CallCase
{
    const char* name;
    ViStatus (*call)(ViSession);
};

// A call through the frame's look-up, and one through the look-up by
// position (the instrument is the only one, at position 0).
const CallCase CallCases[] = {
    {"by handle",
     [](ViSession handle) {
         ViBoolean done = 0;
         return MorvnD1_acqDone(handle, &done);
     }},
    {"by position",
     [](ViSession) {
         ViInt32 type = 0;
         return Morvn_getDevTypeByIndex(0, &type);
     }},
};

class MorvnLogCallbackThreaded : public MorvnLibraryFixture, public testing::WithParamInterface<CallCase>
{
protected:
    void SetUp() override
    {
        MorvnLibraryFixture::SetUp();
        m_switches.Set();
        const ViStatus opened =
            Morvn_InitWithOptions("PCI::KX823", 0, 0, "simulate=1,CalSim=1,Cal=0,NoSleep=1", &m_scene.handle);
        ASSERT_TRUE(opened == VI_SUCCESS || opened == MORVANE_ERROR_NO_ACCESS) << std::hex << opened;
        m_scene.call = GetParam().call;
        g_scene = &m_scene;
    }

    void TearDown() override
    {
        Morvn_setAttrCallBackString(0, 0, "logMvDrv4File", nullptr, nullptr);
        Morvn_setAttrCallBackLong(m_scene.handle, 0, "samples", nullptr, nullptr);
        m_switches.GiveBack();
        Morvn_closeAll();
        g_scene = nullptr;
        MorvnLibraryFixture::TearDown();
    }

    Scene m_scene;

private:
    MorvnLogSwitches m_switches{{
        {"logMvDrv4FileEnabled", 0},
        {"logMvDrv4StdOutEnabled", 0},
        {"logMvDrv4CallBackEnabled", 1},
        {"logApiEnabled", 1},
    }};
};

TEST_P(MorvnLogCallbackThreaded, ACallOnAnInstrumentWhoseHolderWaitsForTheLogDoesNotWait)
{
    ASSERT_EQ(Morvn_setAttrCallBackLong(m_scene.handle, 0, "samples", LogFromInside, nullptr), VI_SUCCESS);
    std::future<ViStatus> configured =
        std::async(std::launch::async, [this] { return MorvnD1_configMemory(m_scene.handle, 1234, 1); });
    m_scene.insideSeen.wait();
    ASSERT_EQ(Morvn_setAttrCallBackString(0, 0, "logMvDrv4File", CallTheInstrument, nullptr), VI_SUCCESS);
    std::future<void> logged = std::async(std::launch::async, [] {
        t_logging = true;
        ViInt32 channels = 0;
        Morvn_getNbrChannels(0x1234, &channels);
    });
    if (logged.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // Both threads wait for each other for good: nothing can end them.
        std::fprintf(stderr,
                     "the log callback's call waits for the instrument's holder, which waits for the log\n");
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
    }
    EXPECT_EQ(configured.get(), VI_SUCCESS);
    EXPECT_TRUE(m_scene.delivered);
    EXPECT_NE(m_scene.answered.load(), VI_SUCCESS);
    ViBoolean done = 0;
    EXPECT_EQ(MorvnD1_acqDone(m_scene.handle, &done), VI_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Calls, MorvnLogCallbackThreaded, testing::ValuesIn(CallCases),
                         [](const testing::TestParamInfo<CallCase>& info) {
                             return info.index == 0 ? "ByHandle" : "ByPosition";
                         });

} // namespace morvn_log_callback_threaded
