// A simulated "PCI::R3659E663" whose acquisition never triggers, waited for
// in one thread and stopped or force-triggered from another: the wait ends
// as the other call ends the acquisition. The device layer's sleeps stand
// still until the other thread is done, so no timing decides the outcome.
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "DDrIOInterface.h"
#include "DDrManager.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MvDrvD1Service.h"
#include "MvDrvGeneric.h"
#include "MvDrvLibrary.h"
#include "MvStatusCodes.h"
#include "TestGatedWaitClock.h"
#include "TestTraceFile.h"

namespace brisa_threaded {

class MorvnBrisaThreaded : public testing::Test
{
protected:
    void SetUp() override
    {
        Morvn_closeAll();
        DDrMgrDelete();
        DDrIOInterface::Delete(false);
        m_trace.emplace();
        // Open, every sleep of the opening and the start costs nothing.
        m_gate.emplace(true);
        MvDrvLibrary::Register();
        ASSERT_EQ(VI_SUCCESS, Morvn_setSimulationOptions("M256M PeakTDC Avg"));
        const ViStatus opened = MorvnD1_InitWithOptions("PCI::R3659E663", VI_FALSE, VI_FALSE,
                                                        "simulate=1,CalSim=1,Cal=0", &m_handle);
        ASSERT_TRUE(opened == VI_SUCCESS || opened == MORVANE_ERROR_NO_ACCESS) << std::hex << opened;
        ASSERT_EQ(MorvnD1_setAttrDouble(m_handle, 0, "simTrigRate", 0.0, 0), VI_SUCCESS);
    }
    void TearDown() override
    {
        Morvn_closeAll();
        Morvn_setSimulationOptions("");
        DDrMgrDelete();
        DDrIOInterface::Delete(false);
        m_gate.reset();
        m_trace.reset();
    }
    // Starts an acquisition in the mode, waits for it with the gate shut
    // while the other thread runs the call, and gives the wait's answer.
    ViStatus WaitWhileAnotherThread(ViInt32 mode, ViStatus (*call)(ViSession), ViStatus* callStatus)
    {
        const ViStatus configured = MorvnD1_configMode(m_handle, mode, 0, 0);
        EXPECT_TRUE(configured == VI_SUCCESS || configured == MORVANE_WARN_SETUP_ADAPTED)
            << std::hex << configured;
        // A first start may follow a capture adjustment, after which the
        // simulated acquisition ends at once; the second one reloads only
        // what changed and waits for its trigger.
        for (int32_t start = 0; start < 2; ++start) {
            EXPECT_EQ(MorvnD1_stopAcquisition(m_handle), VI_SUCCESS);
            const ViStatus started = MorvnD1_acquire(m_handle);
            EXPECT_TRUE(started == VI_SUCCESS || started == MORVANE_WARN_NOT_CALIBRATED)
                << std::hex << started;
        }
        m_gate->Shut();
        std::thread other([&] {
            *callStatus = call(m_handle);
            m_gate->Open();
        });
        const ViStatus waited = MorvnD1_waitForEndOfAcquisition(m_handle, 10000);
        other.join();
        return waited;
    }
    // The state of the digitizer mode's acquisition; the averager has none
    // to give.
    ViInt32 AcqState(ViInt32 mode)
    {
        ViInt32 state = -1;
        ViUInt16 locked = 0;
        ViInt32 third = 0;
        const ViStatus status = MorvnD1_getAcqStatus(m_handle, &state, &locked, &third);
        EXPECT_EQ(status, mode == 0 ? VI_SUCCESS : MORVANE_ERROR_NOT_SUPPORTED);
        return state;
    }
    bool Done()
    {
        ViBoolean done = 0;
        EXPECT_EQ(MorvnD1_acqDone(m_handle, &done), VI_SUCCESS);
        return done != 0;
    }

    std::optional<TestTraceFile> m_trace;
    std::optional<TestGatedWaitClock> m_gate;
    ViSession m_handle = 0;
};

TEST_F(MorvnBrisaThreaded, AStopFromAnotherThreadEndsTheWait)
{
    for (const ViInt32 mode : {0, 2}) {
        ViStatus stopped = VI_ERROR_PARAMETER1;
        const ViStatus waited = WaitWhileAnotherThread(mode, &MorvnD1_stopAcquisition, &stopped);
        EXPECT_EQ(stopped, VI_SUCCESS) << mode;
        EXPECT_TRUE(waited == VI_SUCCESS || waited == MORVANE_ERROR_INSTRUMENT_STOPPED) << std::hex << waited;
        EXPECT_EQ(AcqState(mode), mode == 0 ? 1 : -1) << "stopped, not ended, in mode " << mode;
        EXPECT_TRUE(Done()) << mode;
    }
}

TEST_F(MorvnBrisaThreaded, AForcedTriggerFromAnotherThreadEndsTheWait)
{
    for (const ViInt32 mode : {0, 2}) {
        ViStatus forced = VI_ERROR_PARAMETER1;
        const ViStatus waited = WaitWhileAnotherThread(
            mode, [](ViSession handle) { return MorvnD1_forceTrigEx(handle, 0, 0, 0); }, &forced);
        EXPECT_EQ(forced, VI_SUCCESS) << mode;
        // A wait that starts after the trigger finds the acquisition over.
        EXPECT_TRUE(waited == VI_SUCCESS || waited == MORVANE_ERROR_INSTRUMENT_STOPPED) << std::hex << waited;
        EXPECT_EQ(AcqState(mode), mode == 0 ? 0 : -1) << "ended, in mode " << mode;
        EXPECT_TRUE(Done()) << mode;
    }
}

} // namespace brisa_threaded
