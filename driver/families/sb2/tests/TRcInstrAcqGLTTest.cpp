// The GLT acquisition engines on a GLT9066 board of the recording module
// whose load, start, running, stop and reset operations are recorded and
// scripted: the boards' operations of each engine in order (with the
// register words the firmware sends between them), the waits on the test
// clock, the stops that never end and a stop from another thread while an
// engine waits for the end.
#include <gtest/gtest.h>

#include "DDrGeoMap.h"
#include "DDrIOInterface.h"
#include "DDrInstrMutex.h"
#include "DDrSettlingTime.h"
#include "MvStatusCodes.h"
#include "TRcBoardDelay.h"
#include "TRcBoardGLT9066.h"
#include "TRcInstrAcqGLT.h"
#include "TRcInstrAcqGLTDDr2.h"
#include "TRcInstrAcqQW1066.h"
#include "TRcInstrAcqQW1066Cont.h"
#include "TRcInstrStateMachine.h"
#include "TestGlt9066BoardRig.h"
#include "TestGlt9066Module.h"
#include "TestWaitClock.h"
#include "UTlFunc.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace glt_engine_test {

using Log = std::vector<std::string>;

// The board whose acquisition operations an engine calls, recorded in one
// log with the register words the module received before each of them.
class RecordingBoard : public TRcBoardGLT9066
{
public:
    RecordingBoard(TestGlt9066Module& module, const UTlIniFile& ini, const DDrGeoMap& geoMap)
        : TRcBoardGLT9066(module, ini, geoMap), m_module(module)
    {}

    // The log so far, which starts again empty.
    Log Take()
    {
        Note(nullptr);
        return std::exchange(m_log, {});
    }
    void Note(const char* call)
    {
        for (const TestGlt9066Module::Write& write : m_module.Writes()) {
            char line[48];
            std::snprintf(line, sizeof line, "W %X=%X", write.address, write.value);
            m_log.emplace_back(line);
        }
        m_module.ClearRecords();
        if (call != nullptr) {
            m_log.emplace_back(call);
        }
    }

    DDrStatus LoadFullBefore() override { return Noted("LoadFullBefore"); }
    DDrStatus FpgaIntLoadFull(TRcInstrSetup*, TRcBoardConfA*, DDrSettlingTime* settling,
                              const TRcBoardDelay*) override
    {
        return Loaded("FpgaIntLoadFull", settling);
    }
    DDrStatus FpgaDDr2LoadFull(TRcInstrSetup*, TRcBoardConfA*, DDrSettlingTime* settling,
                               const TRcBoardDelay*) override
    {
        return Loaded("FpgaDDr2LoadFull", settling);
    }
    DDrStatus QW1066LoadFull(TRcInstrSetup*, TRcBoardConfA*, DDrSettlingTime* settling,
                             const TRcBoardDelay*) override
    {
        return Loaded("QW1066LoadFull", settling);
    }
    DDrStatus FpgaIntLoadPartialAndStart(const TRcAcqSetup&, bool*) override
    {
        return Started("FpgaIntLoadPartialAndStart");
    }
    DDrStatus FpgaDDr2LoadPartialAndStart(const TRcAcqSetup&, bool*) override
    {
        return Started("FpgaDDr2LoadPartialAndStart");
    }
    DDrStatus QW1066LoadPartialAndStart(const TRcAcqSetup&) override
    {
        return Started("QW1066LoadPartialAndStart");
    }
    DDrStatus FpgaLoadFullStart() override { return Started("FpgaLoadFullStart"); }
    DDrStatus AcqForceTrigger(const TRcAcqSetup&, int32_t, int32_t, int32_t) override
    {
        return Noted("AcqForceTrigger");
    }
    DDrStatus AcqStop() override
    {
        std::lock_guard lock(m_mutex);
        acquiring = stuck;
        return Noted("AcqStop");
    }
    DDrStatus AcqRunning(bool* running) override
    {
        std::lock_guard lock(m_mutex);
        Note("AcqRunning");
        if (pollsToEnd > 0 && --pollsToEnd == 0) {
            acquiring = false;
        }
        *running = acquiring;
        return runningStatus;
    }
    using TRcBoardGLT9066::Reset;
    DDrStatus Reset(const TRcInstrSetup&, const TRcBaseCntrl::ResetType& type) override
    {
        return Noted(("Reset " + std::to_string(type)).c_str());
    }

    bool acquiring = false;
    // AcqStop leaves it acquiring.
    bool stuck = false;
    // When above 0, the poll that counts it down to 0 finds the acquisition
    // ended.
    int32_t pollsToEnd = 0;
    DDrStatus runningStatus;
    // An error: the starts are refused and start nothing.
    DDrStatus startStatus;
    uint32_t settlingMicroseconds = 0;

private:
    DDrStatus Noted(const char* call)
    {
        Note(call);
        return DDrStatus();
    }
    DDrStatus Loaded(const char* call, DDrSettlingTime* settling)
    {
        *settling |= settlingMicroseconds;
        return Noted(call);
    }
    DDrStatus Started(const char* call)
    {
        if (startStatus.GetSeverity() > 1) {
            Note(call);
            return startStatus;
        }
        acquiring = true;
        return Noted(call);
    }

    TestGlt9066Module& m_module;
    std::recursive_mutex m_mutex;
    Log m_log;
};

// One engine over a single recording board, sleeping on the test clock.
template <class Engine> class EngineRig : public TestGlt9066BoardRig<RecordingBoard>
{
public:
    EngineRig() : TestGlt9066BoardRig<RecordingBoard>("FRT1066", false)
    {
        boards.push_back(board.get());
        engine = std::make_unique<Engine>(list, ini, stateMachine, boards, board.get(), &setup->conf,
                                          DDrBoard::Visibility{0});
        board->Take();
    }

    DDrStatus Start(TRcInstrAcq::StartType type = TRcInstrAcq::StartNormal)
    {
        TRcInstrAcq::AfterStartType afterStart = 0;
        const DDrStatus status = engine->Start(setup.get(), type, 0, 0, false, &afterStart);
        EXPECT_EQ(afterStart, TRcInstrAcq::AfterStartNothing);
        return status;
    }

    TestWaitClock clock;
    DDrBoards boards;
    TRcInstrStateMachine stateMachine;
    std::unique_ptr<Engine> engine;
};

constexpr int64_t Millisecond = 1000000;

// The log with each run of register words shown as one "W".
Log Calls(const Log& log)
{
    Log calls;
    for (const std::string& line : log) {
        const bool word = line.rfind("W ", 0) == 0;
        if (!word || calls.empty() || calls.back() != "W") {
            calls.push_back(word ? "W" : line);
        }
    }
    return calls;
}

bool HasWord(const Log& log, const char* value)
{
    return std::any_of(log.begin(), log.end(), [&](const std::string& line) {
        return line.rfind("W ", 0) == 0 && line.substr(line.find('=') + 1) == value;
    });
}

TEST(GltEngine, TheInternalEngineLoadsFullThenPartiallyAndRestoringForcesAFullLoadThatSettles)
{
    EngineRig<TRcInstrAcqGLT> rig;
    ASSERT_LE(rig.created.GetSeverity(), 2) << rig.created.GetString();
    ASSERT_EQ(rig.Start().GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.board->Take(), (Log{"LoadFullBefore", "FpgaIntLoadFull", "FpgaLoadFullStart"}));
    EXPECT_TRUE(rig.stateMachine.IsRunning());
    rig.board->acquiring = false;
    rig.stateMachine.Done();
    ASSERT_EQ(rig.Start().GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.board->Take(), (Log{"FpgaIntLoadPartialAndStart"})) << "an unchanged setup";
    rig.board->acquiring = false;
    rig.stateMachine.Done();
    ASSERT_EQ(rig.engine->RestoreRegisters(rig.setup.get(), TRcBoardDelay()).GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.board->Take(), (Log{"LoadFullBefore", "FpgaIntLoadFull"}));
    const int64_t before = TestWaitClock::Slept();
    ASSERT_EQ(rig.Start().GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.board->Take(), (Log{"LoadFullBefore", "FpgaIntLoadFull", "FpgaLoadFullStart"}));
    EXPECT_GE(TestWaitClock::Slept() - before, 100 * Millisecond);
}

TEST(GltEngine, StartTypesLoadOnlyOrLeaveTheAcquisitionDone)
{
    EngineRig<TRcInstrAcqGLTDDr2> rig;
    ASSERT_LE(rig.created.GetSeverity(), 2) << rig.created.GetString();
    ASSERT_EQ(rig.Start(TRcInstrAcq::StartLoadOnly).GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.board->Take(), (Log{"LoadFullBefore", "FpgaDDr2LoadFull"}));
    EXPECT_FALSE(rig.stateMachine.IsRunning());
    ASSERT_EQ(rig.Start(TRcInstrAcq::StartCalibrationLeftRunning).GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.board->Take(), (Log{"LoadFullBefore", "FpgaDDr2LoadFull", "FpgaLoadFullStart"}))
        << "type 4 takes the full path for an unchanged setup";
    EXPECT_EQ(rig.stateMachine.GetState(), MvAcqDone);
}

TEST(GltEngine, ATriggerDelayLongerThanTheSettlingTimeLoadsWithoutSleeping)
{
    EngineRig<TRcInstrAcqGLT> rig;
    ASSERT_LE(rig.created.GetSeverity(), 2) << rig.created.GetString();
    rig.board->settlingMicroseconds = 50000;
    int64_t before = TestWaitClock::Slept();
    ASSERT_EQ(rig.engine->LoadFull(rig.setup.get()).GetCode(), VI_SUCCESS);
    EXPECT_EQ(TestWaitClock::Slept() - before, 100 * Millisecond) << "the pending full load's 100 ms";
    rig.stateMachine.AcqStop();
    before = TestWaitClock::Slept();
    ASSERT_EQ(rig.engine->LoadFull(rig.setup.get()).GetCode(), VI_SUCCESS);
    EXPECT_EQ(TestWaitClock::Slept() - before, 50 * Millisecond);
    ASSERT_EQ(rig.setup->tb->SetDelay(0.2).GetCode(), VI_SUCCESS);
    rig.setup->Update();
    before = TestWaitClock::Slept();
    ASSERT_EQ(rig.engine->LoadFull(rig.setup.get()).GetCode(), VI_SUCCESS);
    EXPECT_EQ(TestWaitClock::Slept() - before, 0);
}

TEST(GltEngine, TheSingleFifoEngineAlwaysLoadsFullAndTriggersAfterEachStart)
{
    EngineRig<TRcInstrAcqQW1066> rig;
    ASSERT_LE(rig.created.GetSeverity(), 2) << rig.created.GetString();
    for (int32_t start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        ASSERT_EQ(rig.Start().GetCode(), VI_SUCCESS);
        const Log log = rig.board->Take();
        EXPECT_EQ(Calls(log),
                  (Log{"LoadFullBefore", "QW1066LoadFull", "FpgaLoadFullStart", "W", "AcqForceTrigger"}));
        EXPECT_TRUE(HasWord(log, "50600008")) << "the FIFO's forced trigger";
        rig.board->acquiring = false;
        rig.stateMachine.Done();
    }
}

TEST(GltEngine, TheContinuousFifoEngineReloadsPartiallyOnlyWhileItRuns)
{
    EngineRig<TRcInstrAcqQW1066Cont> rig;
    ASSERT_LE(rig.created.GetSeverity(), 2) << rig.created.GetString();
    ASSERT_EQ(rig.Start().GetCode(), VI_SUCCESS);
    // A new state machine has a full load pending: the stop asks first.
    EXPECT_EQ(Calls(rig.board->Take()), (Log{"AcqRunning", "AcqRunning", "LoadFullBefore", "QW1066LoadFull",
                                             "FpgaLoadFullStart", "W", "AcqForceTrigger"}));
    ASSERT_EQ(rig.Start().GetCode(), VI_SUCCESS);
    EXPECT_EQ(Calls(rig.board->Take()),
              (Log{"AcqRunning", "QW1066LoadPartialAndStart", "W", "AcqForceTrigger"}));
    rig.board->acquiring = false;
    ASSERT_EQ(rig.Start().GetCode(), VI_SUCCESS);
    EXPECT_EQ(Calls(rig.board->Take()), (Log{"AcqRunning", "LoadFullBefore", "QW1066LoadFull",
                                             "FpgaLoadFullStart", "W", "AcqForceTrigger"}));
}

// A poll of the continuous FIFO that fails has not seen the FIFO stop: the
// data are neither answered nor marked ready (a read or a bank change going
// on from that answer would take a FIFO still filling), and the next poll
// asks the FIFO again instead of answering done from the failed one.
TEST(GltEngine, AFailedPollOfTheContinuousFifoLeavesItsDataNotReady)
{
    EngineRig<TRcInstrAcqQW1066Cont> rig;
    ASSERT_LE(rig.created.GetSeverity(), 2) << rig.created.GetString();
    ASSERT_EQ(rig.Start().GetCode(), VI_SUCCESS);
    ASSERT_TRUE(rig.stateMachine.IsRunning());
    ASSERT_FALSE(rig.stateMachine.IsDataReady());
    rig.sim->FailList(rig.sim->ListsSeen());
    bool ready = true;
    EXPECT_EQ(rig.engine->DataReady(rig.setup->acq, &ready).GetCode(), MORVANE_ERROR_IO_WRITE);
    rig.sim->FailList(std::nullopt);
    EXPECT_FALSE(ready) << "the failed poll saw no stop";
    EXPECT_FALSE(rig.stateMachine.IsDataReady()) << "the failed poll saw no stop";
    const uint32_t before = rig.sim->ListsSeen();
    EXPECT_EQ(rig.engine->DataReady(rig.setup->acq, &ready).GetCode(), VI_SUCCESS);
    EXPECT_GT(rig.sim->ListsSeen(), before) << "the poll after the failed one asks the FIFO";
}

// The FIFO's two status words stay at zero when the module refuses their
// read, and zeros read as a stopped FIFO: a forced poll that took them so
// answered that nothing ran while the FIFO may still fill. The refused read
// answers its status and a running FIFO, whatever the state machine holds,
// and changes no state.
TEST(GltEngine, AForcedPollOfTheContinuousFifoTheModuleRefusedAnswersItRunning)
{
    EngineRig<TRcInstrAcqQW1066Cont> rig;
    ASSERT_LE(rig.created.GetSeverity(), 2) << rig.created.GetString();
    ASSERT_EQ(rig.Start().GetCode(), VI_SUCCESS);
    for (const bool started : {true, false}) {
        SCOPED_TRACE(started);
        if (!started) {
            rig.stateMachine.Done();
        }
        const int32_t state = rig.stateMachine.GetState();
        rig.sim->FailList(rig.sim->ListsSeen());
        bool running = false;
        EXPECT_EQ(rig.engine->Running(rig.setup->acq, true, &running).GetCode(), MORVANE_ERROR_IO_WRITE);
        rig.sim->FailList(std::nullopt);
        EXPECT_TRUE(running) << "the refused read saw no stopped FIFO";
        EXPECT_EQ(rig.stateMachine.GetState(), state);
        EXPECT_EQ(rig.stateMachine.IsRunning(), started);
    }
    bool running = true;
    EXPECT_EQ(rig.engine->Running(rig.setup->acq, true, &running).GetCode(), VI_SUCCESS);
    EXPECT_FALSE(running) << "the simulated FIFO answers stopped";
}

// The FIFO engines force the trigger that begins the acquisition after the
// master's start. A start the module refused began nothing: a trigger sent
// after it would reach a module that does not acquire or, on the partial
// path of the continuous FIFO, trigger the acquisition still running that
// the start was to hand the FIFO again.
TEST(GltEngine, TheFifoEnginesForceNoTriggerAfterAStartTheMasterRefused)
{
    const auto refused = [](auto& rig, const Log& calls) {
        rig.board->startStatus = DDrStatus(MORVANE_ERROR_IO_DEVICE_OFF);
        EXPECT_EQ(rig.Start().GetCode(), MORVANE_ERROR_IO_DEVICE_OFF);
        const Log log = rig.board->Take();
        EXPECT_EQ(Calls(log), calls);
        EXPECT_FALSE(HasWord(log, "50600008")) << "the FIFO's forced trigger";
        rig.board->startStatus = DDrStatus();
    };
    {
        SCOPED_TRACE("single FIFO");
        EngineRig<TRcInstrAcqQW1066> rig;
        ASSERT_LE(rig.created.GetSeverity(), 2) << rig.created.GetString();
        refused(rig, Log{"LoadFullBefore", "QW1066LoadFull", "FpgaLoadFullStart"});
        EXPECT_FALSE(rig.stateMachine.IsRunning());
    }
    {
        SCOPED_TRACE("continuous FIFO");
        EngineRig<TRcInstrAcqQW1066Cont> rig;
        ASSERT_LE(rig.created.GetSeverity(), 2) << rig.created.GetString();
        refused(rig,
                Log{"AcqRunning", "AcqRunning", "LoadFullBefore", "QW1066LoadFull", "FpgaLoadFullStart"});
        EXPECT_FALSE(rig.stateMachine.IsRunning());
        ASSERT_EQ(rig.Start().GetCode(), VI_SUCCESS);
        rig.board->Take();
        refused(rig, Log{"AcqRunning", "QW1066LoadPartialAndStart"});
    }
}

TEST(GltEngine, AStopOfAnIdleEngineSendsNothing)
{
    EngineRig<TRcInstrAcqGLT> rig;
    ASSERT_LE(rig.created.GetSeverity(), 2) << rig.created.GetString();
    ASSERT_EQ(rig.engine->Stop(*rig.setup).GetCode(), VI_SUCCESS);
    EXPECT_TRUE(rig.board->Take().empty());
}

// Each engine's stop commands, in order, until the board reports stopped.
TEST(GltEngine, EachEngineStopsInItsOrder)
{
    const auto stopped = [](auto& rig) {
        EXPECT_LE(rig.created.GetSeverity(), 2) << rig.created.GetString();
        EXPECT_EQ(rig.Start().GetCode(), VI_SUCCESS);
        rig.board->Take();
        EXPECT_EQ(rig.engine->Stop(*rig.setup).GetCode(), VI_SUCCESS);
        EXPECT_EQ(rig.stateMachine.GetState(), MvAcqStopped);
        return Calls(rig.board->Take());
    };
    {
        EngineRig<TRcInstrAcqGLT> rig;
        EXPECT_EQ(stopped(rig), (Log{"AcqRunning", "W", "AcqStop", "AcqRunning"}));
    }
    {
        EngineRig<TRcInstrAcqGLTDDr2> rig;
        // The DDR2 path closes after the stop and once nothing runs.
        EXPECT_EQ(stopped(rig), (Log{"AcqRunning", "AcqStop", "W", "AcqRunning", "W"}));
    }
    {
        // The state machine stops first: the poll then needs no hardware.
        EngineRig<TRcInstrAcqQW1066> rig;
        EXPECT_EQ(stopped(rig), (Log{"AcqRunning", "W", "AcqStop"}));
    }
}

TEST(GltEngine, AStopThatNeverEndsPollsAHundredTimesReportsAndResets)
{
    EngineRig<TRcInstrAcqGLT> rig;
    ASSERT_LE(rig.created.GetSeverity(), 2) << rig.created.GetString();
    ASSERT_EQ(rig.Start().GetCode(), VI_SUCCESS);
    rig.board->Take();
    rig.board->stuck = true;
    std::vector<std::string> reported;
    UTlFunc::HWAssertObserver previous = UTlFunc::SetHWAssertObserver(
        [&](const char* expression, const char*, int, const char*) { reported.emplace_back(expression); });
    const int64_t before = TestWaitClock::Slept();
    rig.engine->Stop(*rig.setup);
    UTlFunc::SetHWAssertObserver(previous);
    EXPECT_EQ(reported, (std::vector<std::string>{"acqDoneAfterStopSuccedded"}));
    EXPECT_EQ(TestWaitClock::Slept() - before, 100 * 20 * Millisecond);
    const Log log = rig.board->Take();
    EXPECT_EQ(std::count(log.begin(), log.end(), "AcqRunning"), 102);
    EXPECT_EQ(log.back().rfind("Reset", 0), 0u) << "the base reset of every board";
    EXPECT_EQ(rig.stateMachine.GetState(), MvAcqIdle);
}

TEST(GltEngine, WaitForEndPollsEveryHundredMillisecondsAndTimesOutAtItsEnd)
{
    EngineRig<TRcInstrAcqGLT> rig;
    ASSERT_LE(rig.created.GetSeverity(), 2) << rig.created.GetString();
    DDrInstrMutex mutex;
    EXPECT_EQ(rig.engine->WaitForEnd(&mutex, rig.setup->acq, 0).GetCode(), VI_SUCCESS)
        << "an acquisition already ended ends a wait of 0 in time";
    ASSERT_EQ(rig.Start().GetCode(), VI_SUCCESS);
    rig.board->Take();
    int64_t before = TestWaitClock::Slept();
    EXPECT_EQ(rig.engine->WaitForEnd(&mutex, rig.setup->acq, 250).GetCode(), MORVANE_ERROR_ACQ_TIMEOUT);
    EXPECT_EQ(rig.board->Take(), (Log{"AcqRunning", "AcqRunning", "AcqRunning", "AcqRunning"}))
        << "polls at 0, 100, 200 and 300 ms";
    EXPECT_EQ(TestWaitClock::Slept() - before, 300 * Millisecond);
    EXPECT_TRUE(rig.stateMachine.IsRunning());
    rig.board->runningStatus = MORVANE_ERROR_IO_READ;
    rig.board->acquiring = false;
    EXPECT_EQ(rig.engine->WaitForEnd(&mutex, rig.setup->acq, 1000).GetCode(), MORVANE_ERROR_IO_READ);
    EXPECT_EQ(rig.stateMachine.GetState(), MvAcqIOError);
}

// The continuous-FIFO engine polls the FIFO state of the processing FPGA,
// whose two status words stay at zero when the module refuses the read:
// zeros read as a stopped FIFO. This engine's poll answers so for its
// refused polls, and otherwise a FIFO that runs until the poll that counts
// `pollsToEnd` down to 0.
class RefusedFifoPollEngine : public TRcInstrAcqQW1066Cont
{
public:
    using TRcInstrAcqQW1066Cont::TRcInstrAcqQW1066Cont;

    int32_t refusedPolls = 0;
    int32_t pollsToEnd = -1;

protected:
    DDrStatus AskRunning(bool* running) override
    {
        if (refusedPolls > 0) {
            --refusedPolls;
            *running = false;
            return MORVANE_ERROR_IO_DEVICE_OFF;
        }
        if (pollsToEnd > 0) {
            --pollsToEnd;
        }
        *running = pollsToEnd != 0;
        return DDrStatus();
    }
};

// A poll the module refused tells nothing of the acquisition: taken for an
// ended one, it would mark done with data ready an acquisition that still
// runs, so that the next wait answered at once and the caller read a FIFO
// still filling. The state stays and the query answers that it runs; the
// wait polls on to the end the module reports, or to its time-out.
TEST(GltEngine, APollTheModuleRefusedLeavesTheAcquisitionRunning)
{
    EngineRig<RefusedFifoPollEngine> rig;
    ASSERT_LE(rig.created.GetSeverity(), 2) << rig.created.GetString();
    ASSERT_EQ(rig.Start().GetCode(), VI_SUCCESS);
    ASSERT_TRUE(rig.stateMachine.IsRunning());
    rig.engine->refusedPolls = 1;
    bool running = false;
    EXPECT_EQ(rig.engine->Running(rig.setup->acq, false, &running).GetCode(), MORVANE_ERROR_IO_DEVICE_OFF);
    EXPECT_TRUE(running);
    EXPECT_TRUE(rig.stateMachine.IsRunning());
    EXPECT_FALSE(rig.stateMachine.IsDataReady());

    DDrInstrMutex mutex;
    rig.engine->refusedPolls = 1;
    rig.engine->pollsToEnd = 3;
    const int64_t before = TestWaitClock::Slept();
    EXPECT_EQ(rig.engine->WaitForEnd(&mutex, rig.setup->acq, 1000).GetCode(), MORVANE_ERROR_IO_DEVICE_OFF);
    EXPECT_EQ(TestWaitClock::Slept() - before, 300 * Millisecond) << "polled on to the third answered poll";
    EXPECT_FALSE(rig.stateMachine.IsRunning());
    EXPECT_TRUE(rig.stateMachine.IsDataReady());

    rig.engine->pollsToEnd = -1;
    ASSERT_EQ(rig.Start().GetCode(), VI_SUCCESS);
    ASSERT_TRUE(rig.stateMachine.IsRunning());
    rig.engine->refusedPolls = 1;
    EXPECT_EQ(rig.engine->WaitForEnd(&mutex, rig.setup->acq, 250).GetCode(), MORVANE_ERROR_ACQ_TIMEOUT);
    EXPECT_TRUE(rig.stateMachine.IsRunning());
    EXPECT_FALSE(rig.stateMachine.IsDataReady());
}

// Once the acquisition has ended, the DDR2 engine asks the communication
// FPGA whether its transfer to the DDR2 memory still runs, and closes the
// DDR2 path only when it does not. A read of the transfer state that the
// module refused leaves its word at zero, which reads as an idle transfer:
// taken so, it closed the path of a transfer still running and marked the
// acquisition done. The refused read tells nothing: the path stays open and
// the acquisition runs on until a read the module answers finds the
// transfer ended.
TEST(GltEngine, ATransferStateReadTheModuleRefusedLeavesTheDDr2PathOpen)
{
    EngineRig<TRcInstrAcqGLTDDr2> rig;
    ASSERT_LE(rig.created.GetSeverity(), 2) << rig.created.GetString();
    ASSERT_EQ(rig.Start().GetCode(), VI_SUCCESS);
    rig.board->Take();
    rig.board->acquiring = false;
    rig.sim->FailList(rig.sim->ListsSeen());
    bool running = false;
    EXPECT_EQ(rig.engine->Running(rig.setup->acq, false, &running).GetCode(), MORVANE_ERROR_IO_WRITE);
    rig.sim->FailList(std::nullopt);
    EXPECT_EQ(rig.board->Take(), (Log{"AcqRunning"})) << "no word closes the DDR2 path";
    EXPECT_TRUE(running);
    EXPECT_TRUE(rig.stateMachine.IsRunning());
    EXPECT_FALSE(rig.stateMachine.IsDataReady());

    rig.sim->FailList(rig.sim->ListsSeen());
    EXPECT_EQ(rig.engine->Running(rig.setup->acq, true, &running).GetCode(), MORVANE_ERROR_IO_WRITE);
    rig.sim->FailList(std::nullopt);
    EXPECT_EQ(rig.board->Take(), (Log{"AcqRunning"})) << "a forced poll keeps the path open too";
    EXPECT_TRUE(running);

    EXPECT_EQ(rig.engine->Running(rig.setup->acq, false, &running).GetCode(), VI_SUCCESS);
    EXPECT_EQ(Calls(rig.board->Take()), (Log{"AcqRunning", "W"})) << "an idle transfer closes the path";
    EXPECT_FALSE(running);
    EXPECT_FALSE(rig.stateMachine.IsRunning());
    EXPECT_TRUE(rig.stateMachine.IsDataReady());
}

// The DDR2 engine asks the transfer state, and closes the DDR2 path, only
// once the module has answered that the acquisition ended. An acquisition
// state the module refused leaves its answer at "not running", which tells
// nothing: taken so, the poll went on to close the path of an acquisition
// that may still run and a forced poll answered that nothing ran. Both
// kinds of refusal leave the path open and the acquisition running.
TEST(GltEngine, AnAcquisitionStateTheModuleRefusedLeavesTheDDr2PathOpen)
{
    for (const ViStatus refusal : {MORVANE_ERROR_IO_WRITE, MORVANE_ERROR_IO_DEVICE_OFF}) {
        SCOPED_TRACE(refusal);
        EngineRig<TRcInstrAcqGLTDDr2> rig;
        ASSERT_LE(rig.created.GetSeverity(), 2) << rig.created.GetString();
        ASSERT_EQ(rig.Start().GetCode(), VI_SUCCESS);
        rig.board->Take();
        rig.board->acquiring = false;
        rig.board->runningStatus = refusal;
        for (const bool force : {false, true}) {
            SCOPED_TRACE(force);
            bool running = false;
            EXPECT_EQ(rig.engine->Running(rig.setup->acq, force, &running).GetCode(), refusal);
            EXPECT_EQ(rig.board->Take(), (Log{"AcqRunning"})) << "no word asks or closes the DDR2 path";
            EXPECT_TRUE(running);
            EXPECT_TRUE(rig.stateMachine.IsRunning());
            EXPECT_FALSE(rig.stateMachine.IsDataReady());
        }
        rig.board->runningStatus = DDrStatus();
        bool running = true;
        EXPECT_EQ(rig.engine->Running(rig.setup->acq, false, &running).GetCode(), VI_SUCCESS);
        EXPECT_EQ(Calls(rig.board->Take()), (Log{"AcqRunning", "W"})) << "an answered end closes the path";
        EXPECT_FALSE(running);
    }
}

// An acquisition that a poll of the wait finds ended came in time, the last
// poll's included: the wait answers success and leaves the data ready.
TEST(GltEngine, AnAcquisitionSeenEndedByTheLastPollEndsTheWaitWithoutATimeOut)
{
    struct Case
    {
        int32_t timeoutMs;
        int32_t pollsToEnd; // 1: the first poll, before any sleep
        int64_t sleptMs;
    };
    for (const Case& c :
         {Case{0, 1, 0}, Case{250, 1, 0}, Case{250, 4, 300}, Case{1000, 11, 1000}, Case{1000, 10, 900}}) {
        EngineRig<TRcInstrAcqGLT> rig;
        ASSERT_LE(rig.created.GetSeverity(), 2) << rig.created.GetString();
        ASSERT_EQ(rig.Start().GetCode(), VI_SUCCESS);
        rig.board->Take();
        rig.board->pollsToEnd = c.pollsToEnd;
        DDrInstrMutex mutex;
        const int64_t before = TestWaitClock::Slept();
        EXPECT_EQ(rig.engine->WaitForEnd(&mutex, rig.setup->acq, c.timeoutMs).GetCode(), VI_SUCCESS)
            << c.timeoutMs << " ms, poll " << c.pollsToEnd;
        EXPECT_EQ(TestWaitClock::Slept() - before, c.sleptMs * Millisecond) << c.timeoutMs;
        EXPECT_FALSE(rig.stateMachine.IsRunning()) << c.timeoutMs;
        EXPECT_TRUE(rig.stateMachine.IsDataReady()) << c.timeoutMs;
    }
}

// The wait's clock: its first sleep starts the stopping thread and every
// sleep ends only once that thread has stopped the acquisition.
struct StopGate
{
    static int64_t Now() { return now.load(); }
    static void SleepUntil(int64_t deadline)
    {
        if (std::function<void()> begin = std::exchange(onFirstSleep, nullptr); begin) {
            begin();
        }
        std::unique_lock hold(lock);
        changed.wait(hold, [] { return stopped; });
        now = deadline;
    }

    static inline std::atomic<int64_t> now{0};
    static inline std::mutex lock;
    static inline std::condition_variable changed;
    static inline bool stopped = false;
    static inline std::function<void()> onFirstSleep;
};

// Another thread stops the acquisition while the engine sleeps between two
// polls with the instrument's lock released: the wait ends before its
// time-out.
TEST(GltEngine, AStopFromAnotherThreadEndsTheWait)
{
    EngineRig<TRcInstrAcqGLT> rig;
    ASSERT_LE(rig.created.GetSeverity(), 2) << rig.created.GetString();
    ASSERT_EQ(rig.Start().GetCode(), VI_SUCCESS);
    rig.board->Take();
    DDrInstrMutex mutex;
    DDrStatus stopped;
    std::thread stopper;
    StopGate::stopped = false;
    StopGate::now = 0;
    StopGate::onFirstSleep = [&] {
        stopper = std::thread([&] {
            mutex.LockAPI();
            stopped = rig.engine->Stop(*rig.setup);
            mutex.UnlockAPI();
            const std::lock_guard hold(StopGate::lock);
            StopGate::stopped = true;
            StopGate::changed.notify_all();
        });
    };
    const DDrIOInterface::WaitClock gate{&StopGate::Now, &StopGate::SleepUntil};
    DDrIOInterface::SetWaitClock(&gate);
    mutex.LockAPI();
    const DDrStatus waited = rig.engine->WaitForEnd(&mutex, rig.setup->acq, 10000);
    mutex.UnlockAPI();
    stopper.join();
    DDrIOInterface::SetWaitClock(nullptr);
    EXPECT_EQ(stopped.GetCode(), VI_SUCCESS);
    EXPECT_EQ(waited.GetCode(), VI_SUCCESS);
    EXPECT_FALSE(rig.stateMachine.IsRunning());
    EXPECT_EQ(StopGate::now.load(), 100 * Millisecond) << "one poll's sleep";
    // The stop's state stands, as after a stop with no wait.
    EXPECT_EQ(rig.stateMachine.GetState(), MvAcqStopped);
    EXPECT_TRUE(rig.stateMachine.IsStoppedByUser());
}

// The wait's clock when another thread's stop polls too: the waiter's first
// sleep starts the stopping thread, and the waiter's sleeps end only once
// that thread is done; the stopping thread's own sleeps pass at once.
struct ResetGate
{
    static int64_t Now() { return now.load(); }
    static void SleepUntil(int64_t deadline)
    {
        if (std::this_thread::get_id() == waiter) {
            if (std::function<void()> begin = std::exchange(onFirstSleep, nullptr); begin) {
                begin();
            }
            std::unique_lock hold(lock);
            changed.wait(hold, [] { return done; });
        }
        int64_t seen = now.load();
        while (seen < deadline && !now.compare_exchange_weak(seen, deadline)) {
        }
    }

    static inline std::atomic<int64_t> now{0};
    static inline std::thread::id waiter;
    static inline std::mutex lock;
    static inline std::condition_variable changed;
    static inline bool done = false;
    static inline std::function<void()> onFirstSleep;
};

// Another thread's stop finds a module that does not stop and resets it
// while the engine sleeps between two polls: the reset's state stands, the
// acquisition neither done nor its data ready, and the next start loads the
// whole setup again.
TEST(GltEngine, AResetFromAnotherThreadDuringTheWaitLeavesTheStateReset)
{
    EngineRig<TRcInstrAcqGLT> rig;
    ASSERT_LE(rig.created.GetSeverity(), 2) << rig.created.GetString();
    ASSERT_EQ(rig.Start().GetCode(), VI_SUCCESS);
    rig.board->Take();
    rig.board->stuck = true;
    DDrInstrMutex mutex;
    std::thread stopper;
    ResetGate::done = false;
    ResetGate::now = 0;
    ResetGate::waiter = std::this_thread::get_id();
    ResetGate::onFirstSleep = [&] {
        stopper = std::thread([&] {
            mutex.LockAPI();
            rig.engine->Stop(*rig.setup);
            mutex.UnlockAPI();
            const std::lock_guard hold(ResetGate::lock);
            ResetGate::done = true;
            ResetGate::changed.notify_all();
        });
    };
    UTlFunc::HWAssertObserver previous =
        UTlFunc::SetHWAssertObserver([](const char*, const char*, int, const char*) {});
    const DDrIOInterface::WaitClock gate{&ResetGate::Now, &ResetGate::SleepUntil};
    DDrIOInterface::SetWaitClock(&gate);
    mutex.LockAPI();
    const DDrStatus waited = rig.engine->WaitForEnd(&mutex, rig.setup->acq, 10000);
    mutex.UnlockAPI();
    const bool slept = stopper.joinable();
    if (slept) {
        stopper.join();
    }
    DDrIOInterface::SetWaitClock(nullptr);
    UTlFunc::SetHWAssertObserver(previous);
    ASSERT_TRUE(slept) << "the wait never slept";
    EXPECT_EQ(waited.GetCode(), VI_SUCCESS);
    EXPECT_FALSE(rig.stateMachine.IsRunning());
    EXPECT_EQ(rig.stateMachine.GetState(), MvAcqIdle);
    EXPECT_FALSE(rig.stateMachine.IsDataReady());
    EXPECT_TRUE(rig.stateMachine.IsFullLoadPending());
    EXPECT_EQ(mutex.GetUsers(), 0);
}

// A stop that found a module that does not stop and reset it before the
// wait began (the stopping thread took the instrument's lock first): the
// wait finds nothing running and the reset's state stands, as when the
// reset comes between two of its polls.
TEST(GltEngine, AWaitAfterAStopThatResetLeavesTheStateReset)
{
    EngineRig<TRcInstrAcqGLT> rig;
    ASSERT_LE(rig.created.GetSeverity(), 2) << rig.created.GetString();
    ASSERT_EQ(rig.Start().GetCode(), VI_SUCCESS);
    rig.board->stuck = true;
    UTlFunc::HWAssertObserver previous =
        UTlFunc::SetHWAssertObserver([](const char*, const char*, int, const char*) {});
    rig.engine->Stop(*rig.setup);
    UTlFunc::SetHWAssertObserver(previous);
    ASSERT_EQ(rig.stateMachine.GetState(), MvAcqIdle);
    ASSERT_TRUE(rig.stateMachine.IsFullLoadPending());
    rig.board->Take();
    DDrInstrMutex mutex;
    mutex.LockAPI();
    const DDrStatus waited = rig.engine->WaitForEnd(&mutex, rig.setup->acq, 1000);
    mutex.UnlockAPI();
    EXPECT_EQ(waited.GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.board->Take(), Log{}) << "nothing polled";
    EXPECT_EQ(rig.stateMachine.GetState(), MvAcqIdle);
    EXPECT_FALSE(rig.stateMachine.IsDataReady());
    EXPECT_TRUE(rig.stateMachine.IsFullLoadPending());
}

} // namespace glt_engine_test
