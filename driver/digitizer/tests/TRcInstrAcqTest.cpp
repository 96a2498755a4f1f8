#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DDrIOInterface.h"
#include "DDrInstrMutex.h"
#include "MvStatusCodes.h"
#include "RcSetupTestSupport.h"
#include "TRcInstrAcqStd.h"
#include "TRcInstrAcqStdSim.h"
#include "TRcInstrStateMachine.h"
#include "TestRcBoard.h"
#include "TestRcSetups.h"
#include "UTlAttrDouble.h"
#include "UTlAttrList.h"
#include "UTlIniFile.h"
#include "TestGatedWaitClock.h"
#include "TestSteppedTimer.h"
#include "UTlTimer.h"

namespace {

using Trace = std::vector<std::string>;

// A board that writes every acquisition call into a shared trace and runs
// as long as the test says.
class RcTracingBoard : public TestRcBoard
{
public:
    RcTracingBoard(uint32_t module, Trace& trace)
        : TestRcBoard(module), m_trace(trace), m_name(module == 0 ? "M" : "S")
    {}

    DDrStatus AcqRunning(bool* running) override
    {
        *running = m_running;
        return DDrStatus();
    }
    DDrStatus AcqStop() override
    {
        Note("AcqStop");
        m_running = m_neverStops;
        return DDrStatus();
    }
    DDrStatus LoadFullBefore() override
    {
        Note("LoadFullBefore");
        return DDrStatus();
    }
    DDrStatus LoadFull(TRcInstrSetup*, TRcBoardConfA*, DDrSettlingTime* settling, const TRcBoardDelay*,
                       TRcBoard::AfterLoadType* afterLoad) override
    {
        Note("LoadFull");
        *settling |= m_settling;
        *afterLoad = m_afterLoad;
        return m_loadStatus;
    }
    DDrStatus LoadFullStart() override
    {
        Note("LoadFullStart");
        m_running = true;
        return DDrStatus();
    }
    DDrStatus LoadPartialAndStart(const TRcAcqSetup&) override
    {
        Note("LoadPartialAndStart");
        m_running = true;
        return DDrStatus();
    }
    DDrStatus Reset(const TRcInstrSetup&, const TRcBaseCntrl::ResetType& type) override
    {
        Note("Reset" + std::to_string(type));
        m_running = false;
        return DDrStatus();
    }
    DDrStatus WaitForAcquisitionEnd(const TRcAcqSetup&, int32_t timeoutMs) override
    {
        Note("Wait" + std::to_string(timeoutMs));
        if (m_duringWait) {
            m_duringWait();
        }
        return m_waitStatus;
    }
    DDrStatus ReadState(bool& running, bool& preTrigger, bool& postTrigger) override
    {
        running = m_running;
        preTrigger = false;
        postTrigger = false;
        return DDrStatus();
    }

    bool m_running = false;
    bool m_neverStops = false;
    uint32_t m_settling = 0;
    TRcBoard::AfterLoadType m_afterLoad = TRcBoard::AfterLoadStart;
    DDrStatus m_loadStatus;
    DDrStatus m_waitStatus;
    std::function<void()> m_duringWait;

private:
    void Note(const std::string& call) { m_trace.push_back(m_name + call); }

    Trace& m_trace;
    std::string m_name;
};

class TRcInstrAcqTest;

// The simulated engine on the master alone, with its trigger rate.
struct RcSimEngine
{
    RcSimEngine(TRcInstrAcqTest& test, double triggerRate);

    UTlAttrDouble rate;
    TRcInstrAcqStdSim engine;
};

class TRcInstrAcqTest : public ::testing::Test
{
protected:
    friend struct RcSimEngine;

    TRcInstrAcqTest() : desc(RcDesc::Digitizer()), setup(list, *desc), master(0, trace), slave(1, trace)
    {
        boards = {&master, &slave};
        for (RcTracingBoard* board : {&master, &slave}) {
            board->GetDevice().SetNoSleep(true);
        }
        setup.conf.realNbrSamplesRule = RcSetups::Layout(0, 0);
        EXPECT_LE(setup.Update().GetSeverity(), 1);
    }

    UTlAttrList list{1};
    UTlIniFile ini{"MvDrv4.ini", "MorvaneDxDir"};
    std::unique_ptr<RcDesc> desc;
    TestRcInstrSetup setup;
    Trace trace;
    RcTracingBoard master;
    RcTracingBoard slave;
    DDrBoards boards;
    TRcInstrStateMachine stateMachine;
    DDrBoard::Visibility visibility;

    // Starts the simulated engine and waits for its end while another
    // thread takes the API lock and acts; the wait's clock opens only after
    // the action, so the action falls inside the wait. The wait's status.
    // Inside the board's wait, another thread takes the API lock and acts.
    void ActInsideTheBoardsWait(DDrInstrMutex& mutex, std::function<void()> action)
    {
        master.m_duringWait = [&mutex, action = std::move(action)] {
            std::thread other([&] {
                mutex.LockAPI();
                action();
                mutex.UnlockAPI();
            });
            other.join();
        };
    }

    int32_t WaitWhileAnotherThreadActs(RcSimEngine& sim, DDrInstrMutex& mutex,
                                       const std::function<void()>& action);
};

RcSimEngine::RcSimEngine(TRcInstrAcqTest& test, double triggerRate)
    : rate(triggerRate, "simTrigRate", MvAttrAccessReadWrite, MvAttrCategoryInstrument,
           MvAttrVisibilityPublic, 0, "simTrigRate"),
      engine(test.list, test.ini, test.stateMachine, DDrBoards{&test.master}, &test.master, &test.setup.conf,
             test.visibility, rate)
{}

int32_t TRcInstrAcqTest::WaitWhileAnotherThreadActs(RcSimEngine& sim, DDrInstrMutex& mutex,
                                                    const std::function<void()>& action)
{
    TRcInstrAcq::AfterStartType after = 0;
    EXPECT_EQ(0, sim.engine.Start(&setup, TRcInstrAcq::StartNormal, 0, 0, false, &after).GetCode());
    master.GetDevice().SetNoSleep(false);
    TestGatedWaitClock clock;
    mutex.LockAPI();
    std::thread other([&] {
        mutex.LockAPI();
        action();
        mutex.UnlockAPI();
        clock.Open();
    });
    const int32_t status = sim.engine.WaitForEnd(&mutex, setup.acq, 10000).GetCode();
    mutex.UnlockAPI();
    other.join();
    return status;
}

TEST_F(TRcInstrAcqTest, StartsLoadSlavesFirstAndTheMasterLast)
{
    TRcInstrAcqStd engine(list, ini, stateMachine, boards, &master, &setup.conf, visibility);
    TRcInstrAcq::AfterStartType after = 0;
    ASSERT_EQ(0, engine.Start(&setup, TRcInstrAcq::StartNormal, 0, 0, false, &after).GetCode());
    EXPECT_EQ((Trace{"MLoadFullBefore", "SLoadFull", "MLoadFull", "SLoadFullStart", "MLoadFullStart"}),
              trace);
    EXPECT_TRUE(stateMachine.IsRunning());
    EXPECT_FALSE(setup.IsDirty());

    trace.clear();
    master.m_running = false;
    slave.m_running = false;
    bool running = true;
    engine.Running(setup.acq, false, &running);
    EXPECT_FALSE(running);
    ASSERT_EQ(0, engine.Start(&setup, TRcInstrAcq::StartNormal, 0, 0, false, &after).GetCode());
    EXPECT_EQ((Trace{"SLoadPartialAndStart", "MLoadPartialAndStart"}), trace);

    // A load without start stops nothing that does not run and starts
    // nothing.
    trace.clear();
    ASSERT_EQ(0, engine.Start(&setup, TRcInstrAcq::StartLoadOnly, 0, 0, false, &after).GetCode());
    EXPECT_EQ((Trace{"MLoadFullBefore", "SLoadFull", "MLoadFull"}), trace);
}

// A full load that a module refused leaves the setup changed: the next start
// loads it whole again, where a partial load would restart the modules on
// part of the setup and answer success.
TEST_F(TRcInstrAcqTest, AFailedFullLoadIsLoadedWholeAgainByTheNextStart)
{
    TRcInstrAcqStd engine(list, ini, stateMachine, boards, &master, &setup.conf, visibility);
    TRcInstrAcq::AfterStartType after = 0;
    slave.m_loadStatus = MORVANE_ERROR_IO_WRITE;
    EXPECT_EQ(MORVANE_ERROR_IO_WRITE,
              engine.Start(&setup, TRcInstrAcq::StartNormal, 0, 0, false, &after).GetCode());
    EXPECT_TRUE(setup.IsDirty());

    trace.clear();
    slave.m_loadStatus = DDrStatus();
    master.m_running = false;
    slave.m_running = false;
    ASSERT_EQ(0, engine.Start(&setup, TRcInstrAcq::StartNormal, 0, 0, false, &after).GetCode());
    EXPECT_EQ((Trace{"MLoadFullBefore", "SLoadFull", "MLoadFull", "SLoadFullStart", "MLoadFullStart"}),
              trace);
    EXPECT_FALSE(setup.IsDirty());
}

// Every full load counts on the setup's load timer; only one that lets the
// boards settle counts on its settling timer: the first, pending since
// the initialisation until a start, and one whose board asks for it.
TEST_F(TRcInstrAcqTest, FullLoadsAndTheirSettlingAreTimedOnTheSetup)
{
    TRcInstrAcqStd engine(list, ini, stateMachine, boards, &master, &setup.conf, visibility);
    TRcInstrAcq::AfterStartType after = 0;
    const auto load = [&](TRcInstrAcq::StartType start, uint32_t settling, double loads, double settlings) {
        slave.m_settling = settling;
        ASSERT_EQ(0, engine.Start(&setup, start, 0, 0, false, &after).GetCode());
        EXPECT_EQ(loads, setup.GetLoadTimer().GetTotCalls());
        EXPECT_EQ(settlings, setup.GetSettlingTimer().GetTotCalls());
        EXPECT_FALSE(setup.GetLoadTimer().IsStarted());
        EXPECT_FALSE(setup.GetSettlingTimer().IsStarted());
    };
    load(TRcInstrAcq::StartNormal, 0, 1.0, 1.0);
    load(TRcInstrAcq::StartLoadOnly, 0, 2.0, 1.0);
    load(TRcInstrAcq::StartLoadOnly, 500, 3.0, 2.0);
}

// The boards settle during the trigger delay, so a delay at least as long as
// the settling time leaves nothing to wait for, however long it is: one past
// the 32 bits of microseconds as well (slow sampling takes such delays).
TEST_F(TRcInstrAcqTest, ALongTriggerDelayCoversTheSettling)
{
    TRcInstrAcqStd engine(list, ini, stateMachine, boards, &master, &setup.conf, visibility);
    TRcInstrAcq::AfterStartType after = 0;
    ASSERT_EQ(0, engine.Start(&setup, TRcInstrAcq::StartNormal, 0, 0, false, &after).GetCode());
    ASSERT_EQ(1.0, setup.GetSettlingTimer().GetTotCalls());
    list.SetAttrDouble(0, "samplingFreq", 1e3, false);
    list.SetAttrDouble(0, "trDelay", 4295.0, false);
    setup.Update();
    ASSERT_EQ(4295.0, setup.tb->GetDelay(UTlVar::Status::Coherent));
    slave.m_settling = 100000;
    ASSERT_EQ(0, engine.Start(&setup, TRcInstrAcq::StartLoadOnly, 0, 0, false, &after).GetCode());
    EXPECT_EQ(1.0, setup.GetSettlingTimer().GetTotCalls());
}

// The master's after-load type, a re-adjusted capture among them, is the
// engine's after-start type; a slave's is not.
TEST_F(TRcInstrAcqTest, TheMastersAfterLoadTypeIsTheAfterStartType)
{
    TRcInstrAcqStd engine(list, ini, stateMachine, boards, &master, &setup.conf, visibility);
    slave.m_afterLoad = TRcBoard::AfterLoadCaptureAdjusted;
    TRcInstrAcq::AfterStartType after = 0;
    ASSERT_EQ(0, engine.Start(&setup, TRcInstrAcq::StartLoadOnly, 0, 0, false, &after).GetCode());
    EXPECT_EQ(after, TRcBoard::AfterLoadStart);
    master.m_afterLoad = TRcBoard::AfterLoadCaptureAdjusted;
    ASSERT_EQ(0, engine.Start(&setup, TRcInstrAcq::StartLoadOnly, 0, 0, false, &after).GetCode());
    EXPECT_EQ(after, 2);
    EXPECT_FALSE(setup.GetTorAdjustTimer().IsStarted());
    EXPECT_EQ(setup.GetTorAdjustTimer().GetTotCalls(), 0.0)
        << "the engine leaves the adjustment to the board";
}

TEST_F(TRcInstrAcqTest, StoppingNothingTouchesNoBoard)
{
    TRcInstrAcqStd engine(list, ini, stateMachine, boards, &master, &setup.conf, visibility);
    EXPECT_EQ(0, engine.Stop(setup).GetCode());
    EXPECT_TRUE(trace.empty());
}

TEST_F(TRcInstrAcqTest, ABoardThatNeverStopsIsReset)
{
    TRcInstrAcqStd engine(list, ini, stateMachine, boards, &master, &setup.conf, visibility);
    TRcInstrAcq::AfterStartType after = 0;
    ASSERT_EQ(0, engine.Start(&setup, TRcInstrAcq::StartNormal, 0, 0, false, &after).GetCode());
    master.m_neverStops = true;
    trace.clear();
    EXPECT_EQ(MORVANE_WARN_HARDWARE_TIMEOUT, engine.Stop(setup).GetCode());
    EXPECT_EQ((Trace{"MAcqStop", "MReset1", "SReset1"}), trace);
    EXPECT_EQ(MvAcqIdle, stateMachine.GetState());
    EXPECT_TRUE(stateMachine.IsFullLoadPending());
}

TEST_F(TRcInstrAcqTest, AStopDuringTheWaitLeavesTheStateStopped)
{
    TRcInstrAcqStd engine(list, ini, stateMachine, boards, &master, &setup.conf, visibility);
    TRcInstrAcq::AfterStartType after = 0;
    ASSERT_EQ(0, engine.Start(&setup, TRcInstrAcq::StartNormal, 0, 0, false, &after).GetCode());
    DDrInstrMutex mutex;
    mutex.LockAPI();
    ActInsideTheBoardsWait(mutex, [&] { engine.Stop(setup); });
    EXPECT_EQ(0, engine.WaitForEnd(&mutex, setup.acq, 100).GetCode());
    mutex.UnlockAPI();
    EXPECT_EQ(MvAcqStopped, stateMachine.GetState());
    EXPECT_TRUE(stateMachine.IsStoppedByUser());
}

// Another thread stops the acquisition during the wait and starts the next
// one: the end the wait saw is the stopped acquisition's, so the waiter is
// told its acquisition stopped, and the new one runs on, not ready, until an
// end of its own.
TEST_F(TRcInstrAcqTest, ARestartDuringTheWaitLeavesTheNewAcquisitionRunning)
{
    TRcInstrAcqStd engine(list, ini, stateMachine, boards, &master, &setup.conf, visibility);
    TRcInstrAcq::AfterStartType after = 0;
    ASSERT_EQ(0, engine.Start(&setup, TRcInstrAcq::StartNormal, 0, 0, false, &after).GetCode());
    DDrInstrMutex mutex;
    mutex.LockAPI();
    ActInsideTheBoardsWait(mutex, [&] {
        engine.Stop(setup);
        TRcInstrAcq::AfterStartType next = 0;
        EXPECT_EQ(0, engine.Start(&setup, TRcInstrAcq::StartNormal, 0, 0, false, &next).GetCode());
    });
    EXPECT_EQ(MORVANE_ERROR_INSTRUMENT_STOPPED, engine.WaitForEnd(&mutex, setup.acq, 100).GetCode());
    mutex.UnlockAPI();
    EXPECT_TRUE(stateMachine.IsRunning());
    EXPECT_FALSE(stateMachine.IsDataReady());
    EXPECT_EQ(MvAcqStarted, stateMachine.GetState());
}

// What the master's answer to the wait makes of the acquisition: an end
// (with a warning or the overload the board read) is done with data ready,
// a time-out goes on, an unreadable word is an I/O error, and a request that
// failed tells nothing, so the acquisition still runs with no data ready.
TEST_F(TRcInstrAcqTest, TheWaitsAnswerDecidesWhetherTheAcquisitionEnded)
{
    struct Case
    {
        ViStatus answer;
        bool running;
        bool ready;
        MvAcqStatus state;
    };
    TRcInstrAcqStd engine(list, ini, stateMachine, boards, &master, &setup.conf, visibility);
    DDrInstrMutex mutex;
    mutex.LockAPI();
    for (const Case c : {Case{VI_SUCCESS, false, true, MvAcqDone},
                         Case{MORVANE_WARN_HARDWARE_TIMEOUT, false, true, MvAcqDone},
                         Case{MORVANE_ERROR_OVERLOAD, false, true, MvAcqDone},
                         Case{MORVANE_ERROR_ACQ_TIMEOUT, true, false, MvAcqStarted},
                         Case{MORVANE_ERROR_IO_READ, true, false, MvAcqIOError},
                         Case{MORVANE_ERROR_INTERRUPTED, true, false, MvAcqStarted},
                         Case{MORVANE_ERROR_IO_DEVICE_OFF, true, false, MvAcqStarted},
                         Case{MORVANE_ERROR_INVALID_HANDLE, true, false, MvAcqStarted}}) {
        TRcInstrAcq::AfterStartType after = 0;
        ASSERT_EQ(0, engine.Start(&setup, TRcInstrAcq::StartNormal, 0, 0, false, &after).GetCode());
        master.m_waitStatus = DDrStatus(c.answer);
        EXPECT_EQ(c.answer, engine.WaitForEnd(&mutex, setup.acq, 100).GetCode()) << std::hex << c.answer;
        EXPECT_EQ(c.running, stateMachine.IsRunning()) << std::hex << c.answer;
        EXPECT_EQ(c.ready, stateMachine.IsDataReady()) << std::hex << c.answer;
        EXPECT_EQ(c.state, stateMachine.GetState()) << std::hex << c.answer;
    }
    mutex.UnlockAPI();
}

TEST_F(TRcInstrAcqTest, TheSimulatedEngineWaitsForItsTriggerRate)
{
    RcSimEngine sim(*this, 10.0);
    UTlAttrDouble& rate = sim.rate;
    TRcInstrAcqStdSim& engine = sim.engine;
    int64_t now = 0;
    engine.SetTimer(std::make_unique<TestSteppedTimer>(now));
    DDrInstrMutex mutex;
    TRcInstrAcq::AfterStartType after = 0;
    ASSERT_EQ(0, engine.Start(&setup, TRcInstrAcq::StartNormal, 0, 0, false, &after).GetCode());
    bool ready = true;
    engine.DataReady(setup.acq, &ready);
    EXPECT_FALSE(ready);
    // A host polling in a tight loop asks again within the same microsecond:
    // those polls take nothing off the period.
    for (int32_t poll = 0; poll < 5000; ++poll) {
        engine.DataReady(setup.acq, &ready);
        ASSERT_FALSE(ready) << poll;
    }

    // 50 ms into the 100 ms period: a wait of 50 ms times out.
    trace.clear();
    EXPECT_EQ(MORVANE_ERROR_ACQ_TIMEOUT, engine.WaitForEnd(&mutex, setup.acq, 50).GetCode());
    EXPECT_TRUE(trace.empty());
    // A wait of 200 ms sleeps the rest and then waits on the board.
    now = 60000;
    EXPECT_EQ(0, engine.WaitForEnd(&mutex, setup.acq, 200).GetCode());
    EXPECT_EQ((Trace{"MWait200"}), trace);
    EXPECT_EQ(MvAcqDone, stateMachine.GetState());

    // A rate of 0 never triggers.
    ASSERT_EQ(0, rate.Set(0.0, UTlAttrA::Consistency::SetOnly).GetCode());
    ASSERT_EQ(0, engine.Start(&setup, TRcInstrAcq::StartNormal, 0, 0, false, &after).GetCode());
    now += 1000000000;
    bool running = false;
    engine.Running(setup.acq, false, &running);
    EXPECT_TRUE(running);
}

// An initialisation (an open, a resume) or a reset ends the acquisition the
// simulation was waiting a trigger for: the instrument stays idle, and the
// trigger that would have come neither restarts nor ends it.
TEST_F(TRcInstrAcqTest, TheSimulatedEngineForgetsAnAcquisitionEndedByAnInitOrAReset)
{
    const std::pair<const char*, std::function<void(TRcInstrAcqStdSim&)>> endings[] = {
        {"init", [this](TRcInstrAcqStdSim&) { stateMachine.Init(); }},
        {"reset", [this](TRcInstrAcqStdSim& engine) { engine.Reset(setup); }},
    };
    for (const auto& [what, end] : endings) {
        SCOPED_TRACE(what);
        RcSimEngine sim(*this, 10.0);
        TRcInstrAcqStdSim& engine = sim.engine;
        int64_t now = 0;
        engine.SetTimer(std::make_unique<TestSteppedTimer>(now));
        TRcInstrAcq::AfterStartType after = 0;
        ASSERT_EQ(0, engine.Start(&setup, TRcInstrAcq::StartNormal, 0, 0, false, &after).GetCode());
        ASSERT_TRUE(stateMachine.IsRunning());
        master.m_running = false;
        end(engine);
        ASSERT_EQ(MvAcqIdle, stateMachine.GetState());

        now = 50000;
        EXPECT_EQ(0, engine.ReadState().GetCode());
        EXPECT_EQ(MvAcqIdle, stateMachine.GetState());
        bool running = true;
        EXPECT_EQ(0, engine.Running(setup.acq, false, &running).GetCode());
        EXPECT_FALSE(running);
        EXPECT_FALSE(stateMachine.IsRunning());
        // The force finds no acquisition waiting for its trigger.
        engine.ForceTrigger(setup.acq, 0, 0, 0);
        EXPECT_NE(MvAcqDone, stateMachine.GetState());

        // The period passes: nothing comes to an end that no longer runs.
        now = 200000;
        EXPECT_EQ(0, engine.ReadState().GetCode());
        EXPECT_NE(MvAcqDone, stateMachine.GetState());
        stateMachine.Init();
    }
}

// A stop from another thread while the simulated acquisition still waits
// for its trigger ends the wait at once: the waiter answers as for a board
// that was stopped, and the acquisition stays stopped. Without triggers the
// wait would last its whole 10 s.
TEST_F(TRcInstrAcqTest, AStopEndsTheWaitOnTheSimulatedEngine)
{
    RcSimEngine sim(*this, 0.0);
    DDrInstrMutex mutex;
    EXPECT_EQ(
        0, WaitWhileAnotherThreadActs(sim, mutex, [&] { EXPECT_EQ(0, sim.engine.Stop(setup).GetCode()); }));
    EXPECT_EQ(MvAcqStopped, stateMachine.GetState());
    EXPECT_TRUE(stateMachine.IsStoppedByUser());
    EXPECT_EQ(0, mutex.GetUsers());
}

// A stop and a new start from another thread while the simulated
// acquisition waits for its trigger: the stop ends the wait, which tells the
// waiter that its acquisition stopped; the new acquisition waits for a
// trigger of its own, which at a rate of 0 never comes, and is neither done
// nor ready.
TEST_F(TRcInstrAcqTest, ARestartDuringTheWaitOnTheSimulatedEngineLeavesTheNewAcquisitionRunning)
{
    RcSimEngine sim(*this, 0.0);
    TRcInstrAcqStdSim& engine = sim.engine;
    DDrInstrMutex mutex;
    EXPECT_EQ(MORVANE_ERROR_INSTRUMENT_STOPPED, WaitWhileAnotherThreadActs(sim, mutex, [&] {
                  EXPECT_EQ(0, engine.Stop(setup).GetCode());
                  TRcInstrAcq::AfterStartType next = 0;
                  EXPECT_EQ(0, engine.Start(&setup, TRcInstrAcq::StartNormal, 0, 0, false, &next).GetCode());
              }));
    EXPECT_TRUE(stateMachine.IsRunning());
    EXPECT_FALSE(stateMachine.IsDataReady());
    bool ready = true;
    EXPECT_EQ(0, engine.DataReady(setup.acq, &ready).GetCode());
    EXPECT_FALSE(ready);
    bool running = false;
    EXPECT_EQ(0, engine.Running(setup.acq, false, &running).GetCode());
    EXPECT_TRUE(running);
    EXPECT_EQ(0, mutex.GetUsers());
}

// A continuous acquisition started again from another thread while the
// waiter sleeps out the rest of the former one's period: the new one waits
// a whole period of its own from its start. The waiter's sleep, measured
// for the former acquisition, neither ends the new one when it runs out
// nor tells the waiter an end that was not its own.
TEST_F(TRcInstrAcqTest, ARestartWithoutAStopDuringTheWaitOnTheSimulatedEngineKeepsTheNewAcquisitionWaiting)
{
    RcSimEngine sim(*this, 10.0);
    TRcInstrAcqStdSim& engine = sim.engine;
    int64_t now = 0;
    engine.SetTimer(std::make_unique<TestSteppedTimer>(now));
    DDrInstrMutex mutex;
    EXPECT_EQ(MORVANE_ERROR_INSTRUMENT_STOPPED, WaitWhileAnotherThreadActs(sim, mutex, [&] {
                  now = 60000;
                  TRcInstrAcq::AfterStartType next = 0;
                  EXPECT_EQ(0,
                            engine.Start(&setup, TRcInstrAcq::StartContinuous, 0, 0, false, &next).GetCode());
                  // The simulated board is done at once; the trigger is the clock's.
                  master.m_running = false;
              }));
    // 40 ms into the new acquisition's 100 ms period.
    now = 100000;
    EXPECT_EQ(0, engine.ReadState().GetCode());
    EXPECT_TRUE(stateMachine.IsRunning());
    bool ready = true;
    EXPECT_EQ(0, engine.DataReady(setup.acq, &ready).GetCode());
    EXPECT_FALSE(ready);
    // Its period passes: it ends.
    now = 160000;
    EXPECT_EQ(0, engine.ReadState().GetCode());
    EXPECT_EQ(MvAcqDone, stateMachine.GetState());
    EXPECT_EQ(0, mutex.GetUsers());
}

// The simulated board ends its acquisition at once; the simulation runs
// on until its trigger. A stop before the trigger stops the board and
// leaves the acquisition stopped, and a later state poll keeps it so; a
// stop after the trigger finds the acquisition ended and leaves it so.
TEST_F(TRcInstrAcqTest, AStopOnTheSimulatedEngineBeforeTheTriggerLeavesItStopped)
{
    RcSimEngine sim(*this, 10.0);
    TRcInstrAcqStdSim& engine = sim.engine;
    int64_t now = 0;
    engine.SetTimer(std::make_unique<TestSteppedTimer>(now));
    TRcInstrAcq::AfterStartType after = 0;
    ASSERT_EQ(0, engine.Start(&setup, TRcInstrAcq::StartNormal, 0, 0, false, &after).GetCode());
    master.m_running = false;
    trace.clear();
    EXPECT_EQ(0, engine.Stop(setup).GetCode());
    EXPECT_EQ((Trace{"MAcqStop"}), trace);
    EXPECT_EQ(MvAcqStopped, stateMachine.GetState());
    EXPECT_EQ(0, engine.ReadState().GetCode());
    EXPECT_EQ(MvAcqStopped, stateMachine.GetState());

    ASSERT_EQ(0, engine.Start(&setup, TRcInstrAcq::StartNormal, 0, 0, false, &after).GetCode());
    master.m_running = false;
    now += 100000;
    trace.clear();
    EXPECT_EQ(0, engine.Stop(setup).GetCode());
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(MvAcqDone, stateMachine.GetState());
}

} // namespace
