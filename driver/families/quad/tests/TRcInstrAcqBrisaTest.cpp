// The Brisa acquisition engine on a Brisa board that writes down what the
// engine asks of it: the start types, the stop and its time-out, the
// continuous acquisition, the forced trigger, the simulated engine's
// trigger clock, and the trigger-delay measurement on scripted segments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DDrDevice.h"
#include "DDrIOCtl.h"
#include "DDrInstrMutex.h"
#include "FailingAllocations.h"
#include "KernelModule.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcBoardConfBrisa.h"
#include "TRcBoardDelay.h"
#include "TRcBoardRead.h"
#include "TRcDescBoardA.h"
#include "TRcDescBrisa.h"
#include "TRcInstrAcqBrisa.h"
#include "TRcInstrAcqBrisaSim.h"
#include "TRcInstrSetup.h"
#include "TRcInstrStateMachine.h"
#include "TRcTbSetup.h"
#include "TRcTriggerSetup.h"
#include "TRcTriggerSource.h"
#include "TRcWformAddress.h"
#include "TestBrisaBoardRig.h"
#include "TestBrisaEngineBoard.h"
#include "TestGatedWaitClock.h"
#include "TestSteppedTimer.h"
#include "UTlAttrDouble.h"
#include "UTlFunc.h"

namespace brisa_engine {

using Calls = std::vector<std::string>;
using Engine = TRcInstrAcqBrisa;

// Segments of 300 samples the test writes, each read placing its data a
// few bytes into the buffer, with the trigger position of the descriptor;
// it notes the calibration timebase as the reads find it.
class ScriptedSegments : public TRcBoardRead
{
public:
    ScriptedSegments(UTlAttrList& list, const UTlIniFile& ini) : TRcBoardRead(list, ini) {}

    DDrStatus GetNbrAcquiredSegments(const TRcInstrSetup&, const TRcInstrStateMachine&, const TRcChanDesc&,
                                     int32_t* count) override
    {
        *count = 0;
        return DDrStatus();
    }
    int32_t GetNbrBytesInSegmentImage(const TRcInstrSetup&, const TRcChanDesc&, const MvReadDataMode&,
                                      const MvReadType&) override
    {
        return 0;
    }
    DDrStatus ReadDescStd(const TRcInstrSetup& setup, const TRcInstrStateMachine&, int32_t, int32_t segment,
                          TRcWformAddress& address) override
    {
        const TRcTbSetup& tb = *setup.GetTbSetup();
        segmentsSeen = tb.GetMemSegments(UTlVar::Status::Coherent);
        samplesSeen = tb.GetMemSamples(UTlVar::Status::Coherent);
        delaySeen = tb.GetDelay(UTlVar::Status::Coherent) / tb.GetSampInterval(UTlVar::Status::Coherent);
        if (descFailure != VI_SUCCESS) {
            return descFailure;
        }
        address.m_valid = true;
        address.m_segment = segment;
        address.m_horPos = horPos;
        return DDrStatus();
    }
    DDrStatus ReadDescSeq(const TRcInstrSetup&, const TRcInstrStateMachine&, int32_t,
                          TRcSqnceAddress&) override
    {
        return DDrStatus();
    }
    DDrStatus ReadSingleSegment(const TRcInstrSetup&, const TRcInstrStateMachine&, const TRcChanDesc&,
                                const TRcChanConf&, MvReadDataMode, MvReadType, int32_t, int32_t, int64_t,
                                int64_t nbrSamples, TRcWformAddress&, void* data, uint32_t dataBytes,
                                int8_t** dataPointer, TRcReadDataTimer&) override
    {
        ++reads;
        EXPECT_EQ(nbrSamples, Engine::DelaySamples);
        EXPECT_EQ(dataBytes, static_cast<uint32_t>(Engine::DelayBufferBytes));
        // A failed read brings no samples: the buffer keeps what it held.
        if (dataFailure != VI_SUCCESS) {
            return dataFailure;
        }
        int8_t* first = static_cast<int8_t*>(data) + lead;
        std::copy(samples.begin(), samples.end(), first);
        *dataPointer = first;
        return DDrStatus();
    }
    DDrStatus ReadMultiSegment(const TRcInstrSetup&, const TRcInstrStateMachine&, const TRcChanDesc&,
                               const TRcChanConf&, MvReadDataMode, MvReadType, int32_t, uint32_t, uint32_t,
                               TRcSqnceAddress&, void*, uint32_t, int8_t**, TRcReadDataTimer&) override
    {
        return DDrStatus();
    }

    // The low level, and the high one from sample from up to to.
    void Pulse(int8_t low, int8_t high, int32_t from, int32_t to)
    {
        std::fill(samples.begin(), samples.end(), low);
        std::fill(samples.begin() + from, samples.begin() + to, high);
    }

    std::vector<int8_t> samples = std::vector<int8_t>(Engine::DelaySamples, 0);
    double horPos = 0.0;
    int32_t lead = 0;
    ViStatus descFailure = VI_SUCCESS;
    ViStatus dataFailure = VI_SUCCESS;
    int32_t reads = 0;
    int32_t segmentsSeen = 0;
    int32_t samplesSeen = 0;
    double delaySeen = 0.0;
};

// The hardware assertions reported while it lives, by line.
class AssertLines
{
public:
    AssertLines()
    {
        m_previous =
            UTlFunc::SetHWAssertObserver([this](const char*, const char* source, int line, const char*) {
                if (std::string(source) == Engine::AssertSource) {
                    lines.push_back(line);
                }
            });
    }
    ~AssertLines() { UTlFunc::SetHWAssertObserver(m_previous); }
    AssertLines(const AssertLines&) = delete;
    AssertLines& operator=(const AssertLines&) = delete;

    std::vector<int> lines;

private:
    UTlFunc::HWAssertObserver m_previous;
};

class TRcInstrAcqBrisaTest : public testing::Test
{
protected:
    TRcInstrAcqBrisaTest()
        : rig({}, 0, true,
              [](DDrDevice& device, const UTlIniFile& ini, const DDrGeoMap& geoMap) {
                  return std::make_unique<TestBrisaEngineBoard>(device, ini, geoMap);
              },
              {TRcDescBrisa::OptionAvg}),
          board(dynamic_cast<TestBrisaEngineBoard&>(*rig.board)), segments(rig.list, rig.ini)
    {
        EXPECT_LT(rig.created.GetSeverity(), 2);
        EXPECT_LT(rig.Init().GetSeverity(), 2);
        TRcBoard* boards[] = {rig.board.get()};
        EXPECT_LT(TRcInstrSetup::Create(rig.setupList, boards, 1, 0, rig.conf.get(),
                                        UTlSetupBase::Visibility::Calibration, calSetup)
                      .GetSeverity(),
                  2);
        engine = std::make_unique<Engine>(rig.list, rig.ini, stateMachine, DDrBoards{rig.board.get()},
                                          rig.board.get(), rig.conf.get(), visibility);
        // The module's first load restarts its clock and re-adjusts the
        // capture; the tests script their own adjustments.
        EXPECT_LT(Start(*engine, TRcInstrAcq::StartLoadOnly).GetSeverity(), 2);
        board.TakeCalls();
    }

    TRcInstrSetup& User() const { return *rig.setup; }
    // The averager's continuous (bank) mode, applied and saved as a start
    // loads it.
    void SetUpContinuous() const
    {
        TRcAcqSetup& acq = User().GetAcqSetup();
        acq.SetAcqMode(TRcDescBoardA::AcqAverager);
        acq.SetAcqModeFlags(TRcDescBoardA::FlagSAR);
        TRcInstrSetup::ApplyType apply = TRcInstrSetup::ApplyNow;
        User().Update(false, false, true, apply);
        acq.SaveSetup();
        ASSERT_TRUE(acq.GetIsContinuous(UTlVar::Status::Saved));
    }
    const TRcAcqSetup& Acq() const { return User().GetAcqSetup(); }
    DDrStatus Start(TRcInstrAcq& acq, TRcInstrAcq::StartType type,
                    TRcInstrAcq::AfterStartType* after = nullptr)
    {
        TRcInstrAcq::AfterStartType ignored = TRcInstrAcq::AfterStartNothing;
        return acq.Start(&User(), type, 0, 0, false, after != nullptr ? after : &ignored);
    }
    bool Running(bool readHardware = false)
    {
        bool running = false;
        EXPECT_LT(engine->Running(Acq(), readHardware, &running).GetSeverity(), 2);
        return running;
    }
    double MeasuredDelay()
    {
        double value = 0.0;
        EXPECT_EQ(rig.list.GetAttrDouble(0, "m_deltaDelayMeasured", &value).GetCode(), VI_SUCCESS);
        return value;
    }
    double CalInterval() const { return calSetup->GetTbSetup()->GetSampInterval(UTlVar::Status::Coherent); }
    // A start of the changed user's setup whose full load re-adjusts the
    // capture, which leaves the user's start to AfterStart.
    TRcInstrAcq::AfterStartType StartAdjustingTheCapture()
    {
        User().SetChanged();
        board.captureAdjustments = 1;
        TRcInstrAcq::AfterStartType after = 0;
        EXPECT_LT(Start(*engine, TRcInstrAcq::StartNormal, &after).GetSeverity(), 2);
        EXPECT_EQ(after, TRcBoard::AfterLoadCaptureAdjusted);
        return after;
    }
    // A start whose full load re-adjusts the capture, then the trigger-delay
    // measurement after it.
    DDrStatus StartAndMeasureTheDelay()
    {
        const TRcInstrAcq::AfterStartType after = StartAdjustingTheCapture();
        return engine->AfterStart(&User(), calSetup.get(), TRcInstrAcq::StartNormal, after, false);
    }
    // The trigger-delay measurement after a capture adjustment on a pulse
    // of the calibration signal, run with allocations failing, alone or
    // with every later one failing too: twice apart over the whole
    // measurement until a run meets no failure, then every fifth of the
    // last hundred, which hold the putting back after both slopes were
    // measured (the measurement's count is found by halving); after each
    // run that met one, check gets the allocation's number.
    // Answers how many runs left a calibration load in the module with no
    // load of the user's after it: each must have left the user's setup to
    // be loaded whole by its next start.
    int32_t EachMeasurementCutShort(bool alone, const std::function<void(long number)>& check)
    {
        segments.Pulse(-100, 100, 75, 225);
        segments.horPos = 0.25;
        segments.lead = 4;
        board.reader = &segments;
        int32_t measurementsCut = 0;
        const auto cutAt = [&](long number) {
            const TRcInstrAcq::AfterStartType after = StartAdjustingTheCapture();
            board.TakeCalls();
            {
                const failing_allocations::FailingAllocations failing(number, alone);
                try {
                    engine->AfterStart(&User(), calSetup.get(), TRcInstrAcq::StartNormal, after, false);
                } catch (const std::bad_alloc&) {
                }
            }
            const bool cut = failing_allocations::failed;
            if (cut) {
                check(number);
                const Calls calls = board.TakeCalls();
                if (std::count(calls.begin(), calls.end(), "LoadFull") > 0 &&
                    std::count(calls.begin(), calls.end(), "CalibrateMini") == 0) {
                    ++measurementsCut;
                    EXPECT_TRUE(User().IsDirty()) << "allocation " << number;
                }
            }
            Running();
            return cut;
        };
        long cut = 0;
        long whole = 1;
        for (; cutAt(whole); whole = whole * 2 + 1) {
            cut = whole;
        }
        while (whole - cut > 1) {
            const long half = cut + (whole - cut) / 2;
            (cutAt(half) ? cut : whole) = half;
        }
        for (long number = std::max(cut - 100, 1L); number < cut; number += 5) {
            cutAt(number);
        }
        return measurementsCut;
    }
    // The simulated acquisition runs and its data is not ready yet.
    void ExpectRunningAndNotReady(TRcInstrAcqBrisaSim& sim)
    {
        bool running = false;
        EXPECT_EQ(sim.Running(Acq(), false, &running).GetCode(), VI_SUCCESS);
        EXPECT_TRUE(running);
        bool ready = true;
        EXPECT_EQ(sim.DataReady(Acq(), &ready).GetCode(), VI_SUCCESS);
        EXPECT_FALSE(ready);
    }
    // Waits for the end on the simulated engine while another thread takes
    // the API lock the wait gives up and acts; the wait's code.
    ViStatus WaitWhileAnotherThreadActs(TRcInstrAcqBrisaSim& sim, const std::function<void()>& act)
    {
        rig.board->GetDevice().SetNoSleep(false);
        TestGatedWaitClock clock;
        DDrInstrMutex mutex;
        mutex.LockAPI();
        std::thread other([&] {
            mutex.LockAPI();
            act();
            mutex.UnlockAPI();
            clock.Open();
        });
        const ViStatus code = sim.WaitForEnd(&mutex, Acq(), 10000).GetCode();
        mutex.UnlockAPI();
        other.join();
        EXPECT_EQ(mutex.GetUsers(), 0);
        return code;
    }
    // The simulated engine at a trigger rate, its acquisition started at 0 on
    // a stepped clock that reads now (microseconds), whatever the board says.
    struct SimulatedEngine
    {
        SimulatedEngine(TRcInstrAcqBrisaTest& test, double triggerRate)
            : rate(triggerRate, "simTrigRate", MvAttrAccessReadWrite, MvAttrCategoryInstrument,
                   MvAttrVisibilityPublic, 0, "simTrigRate"),
              sim(test.rig.list, test.rig.ini, test.stateMachine, rate, DDrBoards{test.rig.board.get()},
                  test.rig.board.get(), test.rig.conf.get(), test.visibility)
        {
            sim.SetTimer(std::make_unique<TestSteppedTimer>(now));
            test.board.pollsAfterStart = 0;
            started = test.Start(sim, TRcInstrAcq::StartNormal);
        }
        UTlAttrDouble rate;
        int64_t now = 0;
        TRcInstrAcqBrisaSim sim;
        DDrStatus started;
    };

    TestBrisaBoardRig rig;
    TestBrisaEngineBoard& board;
    ScriptedSegments segments;
    std::unique_ptr<TRcInstrSetup> calSetup;
    TRcInstrStateMachine stateMachine;
    DDrBoard::Visibility visibility;
    std::unique_ptr<Engine> engine;
};

// What each start type loads and starts on a setup that changed since its
// last load and on one loaded unchanged, and the state it leaves.
TEST_F(TRcInstrAcqBrisaTest, StartTypesLoadAndStartAsTheyShould)
{
    struct Case
    {
        TRcInstrAcq::StartType start;
        bool changed;
        Calls calls;
        int32_t state;
    };
    const Calls fullStart{"CalibrateMini", "LoadFull", "LoadFullStart"};
    const Calls calibration{"LoadFull", "LoadFullStart"};
    for (const Case& c : {
             Case{TRcInstrAcq::StartNormal, true, fullStart, MvAcqStarted},
             Case{TRcInstrAcq::StartNormal, false, {"LoadPartialAndStart"}, MvAcqStarted},
             Case{TRcInstrAcq::StartContinuous, true, fullStart, MvAcqStarted},
             Case{TRcInstrAcq::StartContinuous, false, {"LoadPartialAndStart"}, MvAcqStarted},
             Case{TRcInstrAcq::StartFreeBank, true, {}, MvAcqDone},
             Case{TRcInstrAcq::StartFreeBank, false, {}, MvAcqDone},
             Case{TRcInstrAcq::StartCalibrationWaited, true, calibration, MvAcqStarted},
             Case{TRcInstrAcq::StartCalibrationWaited, false, calibration, MvAcqStarted},
             Case{TRcInstrAcq::StartCalibrationLeftRunning, true, calibration, MvAcqDone},
             Case{TRcInstrAcq::StartLoadOnly, true, {"LoadFull"}, MvAcqDone},
             Case{TRcInstrAcq::StartLoadOnly, false, {"LoadFull"}, MvAcqDone},
         }) {
        // A first acquisition loads the setup and ends.
        ASSERT_LT(Start(*engine, TRcInstrAcq::StartNormal).GetSeverity(), 2);
        EXPECT_FALSE(Running());
        if (c.changed) {
            User().SetChanged();
        }
        rig.conf->SetMeasuredDeltaDelay(1e-9);
        board.TakeCalls();
        TRcInstrAcq::AfterStartType after = 0;
        EXPECT_LT(Start(*engine, c.start, &after).GetSeverity(), 2) << c.start << c.changed;
        EXPECT_EQ(board.TakeCalls(), c.calls) << c.start << c.changed;
        EXPECT_EQ(stateMachine.GetState(), c.state) << c.start << c.changed;
        EXPECT_EQ(after, TRcInstrAcq::AfterStartNothing) << c.start << c.changed;
        const bool calibrating = c.start == TRcInstrAcq::StartCalibrationWaited ||
                                 c.start == TRcInstrAcq::StartCalibrationLeftRunning;
        EXPECT_EQ(MeasuredDelay(), calibrating ? 0.0 : 1e-9) << c.start << c.changed;
        EXPECT_FALSE(User().IsDirty() && c.start != TRcInstrAcq::StartFreeBank) << c.start;
        EXPECT_FALSE(Running());
    }
}

// A full load after which the master re-adjusted its capture starts
// nothing: the start is left to AfterStart.
TEST_F(TRcInstrAcqBrisaTest, ACaptureAdjustmentLeavesTheStartToAfterStart)
{
    board.captureAdjustments = 1;
    TRcInstrAcq::AfterStartType after = 0;
    EXPECT_LT(Start(*engine, TRcInstrAcq::StartNormal, &after).GetSeverity(), 2);
    EXPECT_EQ(after, TRcBoard::AfterLoadCaptureAdjusted);
    EXPECT_EQ(board.TakeCalls(), (Calls{"CalibrateMini", "LoadFull"}));
    EXPECT_FALSE(stateMachine.IsRunning());

    // A load-only request (the load after a calibration, which cleared the
    // delay, among them) measures the delay all the same, so that the next
    // start on the unchanged clock is corrected; then it loads the user's
    // setup again and starts nothing.
    AssertLines asserts;
    segments.Pulse(-100, 100, 75, 225);
    segments.horPos = 0.25;
    segments.lead = 4;
    board.reader = &segments;
    board.captureAdjustments = 1;
    User().SetChanged();
    EXPECT_LT(Start(*engine, TRcInstrAcq::StartLoadOnly, &after).GetSeverity(), 2);
    EXPECT_EQ(after, TRcBoard::AfterLoadCaptureAdjusted);
    EXPECT_EQ(board.TakeCalls(), (Calls{"LoadFull"}));
    EXPECT_LT(
        engine->AfterStart(&User(), calSetup.get(), TRcInstrAcq::StartLoadOnly, after, false).GetSeverity(),
        2);
    EXPECT_EQ(segments.reads, 2 * Engine::DelaySegments);
    EXPECT_NEAR(MeasuredDelay(), 75.25 * CalInterval(), 1e-15);
    const Calls calls = board.TakeCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "LoadFull");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "CalibrateMini"), 0);
    EXPECT_FALSE(stateMachine.IsRunning());
    EXPECT_FALSE(User().IsDirty());
}

// A stop polls the running acquisition every 20 ms; one that never stops
// resets the boards after 100 polls and reports the hardware time-out.
TEST_F(TRcInstrAcqBrisaTest, AStopThatNeverEndsResetsTheBoards)
{
    AssertLines asserts;
    board.pollsAfterStart = TestBrisaEngineBoard::Forever;
    board.pollsAfterStop = 3;
    ASSERT_LT(Start(*engine, TRcInstrAcq::StartNormal).GetSeverity(), 2);
    board.TakeCalls();
    EXPECT_EQ(engine->Stop(User()).GetCode(), VI_SUCCESS);
    EXPECT_EQ(board.TakeCalls(), (Calls{"AcqStop"}));
    EXPECT_EQ(stateMachine.GetState(), MvAcqStopped);

    // Stopped, a stop does nothing.
    EXPECT_EQ(engine->Stop(User()).GetCode(), VI_SUCCESS);
    EXPECT_TRUE(board.TakeCalls().empty());

    ASSERT_LT(Start(*engine, TRcInstrAcq::StartNormal).GetSeverity(), 2);
    board.pollsAfterStop = TestBrisaEngineBoard::Forever;
    board.TakeCalls();
    board.runningPolls = 0;
    EXPECT_EQ(engine->Stop(User()).GetCode(), MORVANE_WARN_HARDWARE_TIMEOUT);
    const Calls calls = board.TakeCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "AcqStop");
    EXPECT_EQ(calls[1].rfind("Reset ", 0), 0u);
    EXPECT_EQ(board.runningPolls, 2 + TRcInstrAcq::StopPolls);
    EXPECT_EQ(asserts.lines, (std::vector<int>{856}));
    EXPECT_EQ(stateMachine.GetState(), MvAcqIdle);
    EXPECT_TRUE(stateMachine.IsFullLoadPending());
}

// A continuous acquisition answers the running test from the state
// machine, and its stop gives up the master's banks.
TEST_F(TRcInstrAcqBrisaTest, AContinuousAcquisitionRunsWithoutAskingTheBoard)
{
    ASSERT_NO_FATAL_FAILURE(SetUpContinuous());
    board.pollsAfterStart = 0;
    ASSERT_LT(Start(*engine, TRcInstrAcq::StartContinuous).GetSeverity(), 2);
    board.runningPolls = 0;
    EXPECT_TRUE(Running());
    EXPECT_EQ(board.runningPolls, 0);
    EXPECT_FALSE(Running(true));
    EXPECT_EQ(board.runningPolls, 1);
    EXPECT_TRUE(stateMachine.IsRunning());

    board.TakeCalls();
    board.pollsAfterStart = TestBrisaEngineBoard::Forever;
    ASSERT_LT(Start(*engine, TRcInstrAcq::StartNormal).GetSeverity(), 2);
    board.TakeCalls();
    EXPECT_EQ(engine->Stop(User()).GetCode(), VI_SUCCESS);
    EXPECT_EQ(board.TakeCalls(), (Calls{"AcqStop", "Reset 2"}));
}

// Another thread finds the bank a continuous acquisition's wait waits for
// ended, reads it and frees it while the wait has the lock given up: the
// end the wait then takes is that bank's, and the next one is not ready
// till it fills.
TEST_F(TRcInstrAcqBrisaTest, ABankFreedDuringTheWaitLeavesTheNextOneFilling)
{
    ASSERT_NO_FATAL_FAILURE(SetUpContinuous());
    board.pollsAfterStart = TestBrisaEngineBoard::Forever;
    ASSERT_LT(Start(*engine, TRcInstrAcq::StartContinuous).GetSeverity(), 2);
    ASSERT_TRUE(stateMachine.IsRunning());
    DDrInstrMutex mutex;
    mutex.LockAPI();
    board.duringWait = [this] {
        stateMachine.SetDataReady(true);
        EXPECT_LT(Start(*engine, TRcInstrAcq::StartFreeBank).GetSeverity(), 2);
        EXPECT_FALSE(stateMachine.IsDataReady());
    };
    EXPECT_EQ(engine->WaitForEnd(&mutex, Acq(), 30).GetCode(), VI_SUCCESS);
    EXPECT_FALSE(stateMachine.IsDataReady()) << "the bank freed is not the next one";
    EXPECT_TRUE(stateMachine.IsRunning());

    // The next bank's end makes it ready.
    board.duringWait = [] {};
    EXPECT_EQ(engine->WaitForEnd(&mutex, Acq(), 30).GetCode(), VI_SUCCESS);
    EXPECT_TRUE(stateMachine.IsDataReady());
    mutex.UnlockAPI();
}

// Another thread stops the acquisition while the wait has the lock given up
// and starts the next one; the wait then sees an end, which may be the
// stopped acquisition's: the waiter is told its acquisition stopped, and the
// new one runs on, not ready, until a wait or a poll sees an end of its own.
TEST_F(TRcInstrAcqBrisaTest, ARestartDuringTheWaitLeavesTheNewAcquisitionRunning)
{
    board.pollsAfterStart = TestBrisaEngineBoard::Forever;
    ASSERT_LT(Start(*engine, TRcInstrAcq::StartNormal).GetSeverity(), 2);
    DDrInstrMutex mutex;
    mutex.LockAPI();
    board.duringWait = [&] {
        std::thread other([&] {
            mutex.LockAPI();
            EXPECT_EQ(engine->Stop(User()).GetCode(), VI_SUCCESS);
            EXPECT_LT(Start(*engine, TRcInstrAcq::StartNormal).GetSeverity(), 2);
            mutex.UnlockAPI();
        });
        other.join();
        rig.logic.EndAcquisition();
    };
    EXPECT_EQ(engine->WaitForEnd(&mutex, Acq(), 30).GetCode(), MORVANE_ERROR_INSTRUMENT_STOPPED);
    EXPECT_TRUE(stateMachine.IsRunning());
    EXPECT_FALSE(stateMachine.IsDataReady());
    EXPECT_NE(stateMachine.GetState(), MvAcqDone);
    mutex.UnlockAPI();
}

// A forced trigger reaches the master only once the acquisition left its
// pre-trigger (unless it starts on the trigger) and before it stopped.
TEST_F(TRcInstrAcqBrisaTest, AForcedTriggerWaitsForThePreTrigger)
{
    ASSERT_FALSE(Acq().GetStartOnTrig(UTlVar::Status::Coherent));
    board.pollsAfterStart = TestBrisaEngineBoard::Forever;
    board.preTrigger = true;
    ASSERT_LT(Start(*engine, TRcInstrAcq::StartNormal).GetSeverity(), 2);
    board.TakeCalls();
    EXPECT_EQ(engine->ForceTrigger(Acq(), 0, 0, 0).GetCode(), MORVANE_ERROR_PRETRIGGER_STILL_RUNNING);
    EXPECT_TRUE(board.TakeCalls().empty());

    board.preTrigger = false;
    EXPECT_EQ(engine->ForceTrigger(Acq(), 0, 0, 0).GetCode(), VI_SUCCESS);
    EXPECT_EQ(board.TakeCalls(), (Calls{"AcqForceTrigger 0"}));

    engine->Stop(User());
    board.TakeCalls();
    EXPECT_EQ(engine->ForceTrigger(Acq(), 0, 0, 0).GetCode(), MORVANE_ERROR_INSTRUMENT_STOPPED);
    EXPECT_TRUE(board.TakeCalls().empty());
}

// A wait whose request the kernel module fails (a signal, a device put off
// or gone) tells nothing of the acquisition: it stays running, with no data
// ready, so that the next wait waits for its end and a read does not take
// the memory of an acquisition that has not ended.
TEST_F(TRcInstrAcqBrisaTest, AWaitWhoseRequestFailsLeavesTheAcquisitionRunning)
{
    struct Case
    {
        int error;
        ViStatus code;
    };
    DDrInstrMutex mutex;
    mutex.LockAPI();
    for (const Case c : {Case{EINTR, MORVANE_ERROR_INTERRUPTED}, Case{EIO, MORVANE_ERROR_IO_DEVICE_OFF},
                         Case{ENODEV, MORVANE_ERROR_INVALID_HANDLE}}) {
        board.pollsAfterStart = TestBrisaEngineBoard::Forever;
        ASSERT_LT(Start(*engine, TRcInstrAcq::StartNormal).GetSeverity(), 2) << c.error;
        rig.rig.kernel.InjectFault({IOCTL_ACQEND_WAITFOR, c.error});
        EXPECT_EQ(engine->WaitForEnd(&mutex, Acq(), 0).GetCode(), c.code) << c.error;
        EXPECT_TRUE(stateMachine.IsRunning()) << c.error;
        EXPECT_FALSE(stateMachine.IsDataReady()) << c.error;
        EXPECT_NE(stateMachine.GetState(), MvAcqDone) << c.error;
        bool ready = true;
        EXPECT_LT(engine->DataReady(Acq(), &ready).GetSeverity(), 2) << c.error;
        EXPECT_FALSE(ready) << c.error;

        // The request answered again, the wait is the acquisition's.
        EXPECT_EQ(engine->WaitForEnd(&mutex, Acq(), 0).GetCode(), MORVANE_ERROR_ACQ_TIMEOUT) << c.error;
        EXPECT_TRUE(stateMachine.IsRunning()) << c.error;
        rig.logic.EndAcquisition();
        EXPECT_EQ(engine->WaitForEnd(&mutex, Acq(), 0).GetCode(), VI_SUCCESS) << c.error;
        EXPECT_EQ(stateMachine.GetState(), MvAcqDone) << c.error;
        EXPECT_TRUE(stateMachine.IsDataReady()) << c.error;
    }
    mutex.UnlockAPI();
}

// At 10 triggers a second the simulated acquisition runs 100 ms, whatever
// the board says; a 50 ms wait times out.
TEST_F(TRcInstrAcqBrisaTest, TheSimulatedEngineRunsUntilItsTrigger)
{
    SimulatedEngine simulated(*this, 10.0);
    ASSERT_LT(simulated.started.GetSeverity(), 2);
    TRcInstrAcqBrisaSim& sim = simulated.sim;
    int64_t& now = simulated.now;
    bool running = false;
    now = 90000;
    EXPECT_EQ(sim.Running(Acq(), false, &running).GetCode(), VI_SUCCESS);
    EXPECT_TRUE(running);
    bool ready = true;
    EXPECT_EQ(sim.DataReady(Acq(), &ready).GetCode(), VI_SUCCESS);
    EXPECT_FALSE(ready);
    DDrInstrMutex mutex;
    mutex.LockAPI();
    EXPECT_EQ(sim.WaitForEnd(&mutex, Acq(), 50).GetCode(), MORVANE_ERROR_ACQ_TIMEOUT);
    now = 100000;
    EXPECT_EQ(sim.Running(Acq(), false, &running).GetCode(), VI_SUCCESS);
    EXPECT_FALSE(running);
    EXPECT_EQ(stateMachine.GetState(), MvAcqDone);

    // A forced trigger ends a waiting acquisition at once.
    now = 0;
    ASSERT_LT(Start(sim, TRcInstrAcq::StartNormal).GetSeverity(), 2);
    EXPECT_EQ(sim.ForceTrigger(Acq(), 0, 0, 0).GetCode(), VI_SUCCESS);
    EXPECT_EQ(stateMachine.GetState(), MvAcqDone);
    EXPECT_EQ(sim.Running(Acq(), false, &running).GetCode(), VI_SUCCESS);
    EXPECT_FALSE(running);
    // A stop before the trigger stops the board and leaves the acquisition
    // stopped, not ended.
    ASSERT_LT(Start(sim, TRcInstrAcq::StartNormal).GetSeverity(), 2);
    board.TakeCalls();
    EXPECT_EQ(sim.Stop(User()).GetCode(), VI_SUCCESS);
    EXPECT_EQ(board.TakeCalls(), (Calls{"AcqStop"}));
    EXPECT_EQ(stateMachine.GetState(), MvAcqStopped);
    EXPECT_EQ(sim.RestoreRegisters(&User(), TRcBoardDelay()).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    mutex.UnlockAPI();
    EXPECT_EQ(mutex.GetUsers(), 0);
}

// A stop and a new start from another thread while the simulated
// acquisition waits for its trigger: the stop ends the wait, which tells the
// waiter that its acquisition stopped, and the new acquisition waits for a
// trigger of its own, which at a rate of 0 never comes, whatever the board
// says (here its acquisition ends as soon as it is waited for).
TEST_F(TRcInstrAcqBrisaTest, ARestartDuringTheWaitOnTheSimulatedEngineLeavesTheNewAcquisitionRunning)
{
    UTlAttrDouble rate(0.0, "simTrigRate", MvAttrAccessReadWrite, MvAttrCategoryInstrument,
                       MvAttrVisibilityPublic, 0, "simTrigRate");
    TRcInstrAcqBrisaSim sim(rig.list, rig.ini, stateMachine, rate, DDrBoards{rig.board.get()},
                            rig.board.get(), rig.conf.get(), visibility);
    board.pollsAfterStart = 0;
    ASSERT_LT(Start(sim, TRcInstrAcq::StartNormal).GetSeverity(), 2);
    board.duringWait = [this] { rig.logic.EndAcquisition(); };
    EXPECT_EQ(WaitWhileAnotherThreadActs(sim,
                                         [&] {
                                             EXPECT_EQ(sim.Stop(User()).GetCode(), VI_SUCCESS);
                                             EXPECT_LT(Start(sim, TRcInstrAcq::StartNormal).GetSeverity(), 2);
                                         }),
              MORVANE_ERROR_INSTRUMENT_STOPPED);
    EXPECT_TRUE(stateMachine.IsRunning());
    EXPECT_FALSE(stateMachine.IsDataReady());
    EXPECT_NE(stateMachine.GetState(), MvAcqDone);
    bool running = false;
    EXPECT_EQ(sim.Running(Acq(), false, &running).GetCode(), VI_SUCCESS);
    EXPECT_TRUE(running);
}

// A continuous acquisition whose bank another thread frees (a continuous
// start while it runs) while the waiter sleeps out the rest of the former
// bank's 100 ms: the next bank fills a whole period from the free. The
// waiter's sleep, measured for the former bank, does not end it when it runs
// out, and the waiter, as on a board, leaves the next bank not ready.
TEST_F(TRcInstrAcqBrisaTest, ABankFreedDuringTheWaitOnTheSimulatedEngineLeavesTheNextOneFilling)
{
    SimulatedEngine simulated(*this, 10.0);
    ASSERT_LT(simulated.started.GetSeverity(), 2);
    TRcInstrAcqBrisaSim& sim = simulated.sim;
    int64_t& now = simulated.now;
    EXPECT_EQ(WaitWhileAnotherThreadActs(sim,
                                         [&] {
                                             now = 60000;
                                             EXPECT_LT(Start(sim, TRcInstrAcq::StartContinuous).GetSeverity(),
                                                       2);
                                         }),
              VI_SUCCESS);
    EXPECT_FALSE(stateMachine.IsDataReady());
    // 40 ms into the next bank's period.
    now = 100000;
    ExpectRunningAndNotReady(sim);
    // Its period passes: it ends.
    now = 160000;
    bool running = true;
    EXPECT_EQ(sim.Running(Acq(), false, &running).GetCode(), VI_SUCCESS);
    EXPECT_FALSE(running);
}

// Another thread sees the bank ready once its period is over, and frees it,
// while the waiter still sleeps out that period: the clock was no longer
// running when the next bank started it again. The waiter, waking, does not
// end the next bank, which fills a whole period from the free.
TEST_F(TRcInstrAcqBrisaTest, ABankSeenReadyAndFreedDuringTheWaitOnTheSimulatedEngineLeavesTheNextOneFilling)
{
    ASSERT_NO_FATAL_FAILURE(SetUpContinuous());
    SimulatedEngine simulated(*this, 10.0);
    ASSERT_LT(simulated.started.GetSeverity(), 2);
    TRcInstrAcqBrisaSim& sim = simulated.sim;
    int64_t& now = simulated.now;
    EXPECT_EQ(WaitWhileAnotherThreadActs(sim,
                                         [&] {
                                             now = 100000;
                                             bool ready = false;
                                             EXPECT_EQ(sim.DataReady(Acq(), &ready).GetCode(), VI_SUCCESS);
                                             EXPECT_TRUE(ready);
                                             EXPECT_TRUE(stateMachine.IsRunning());
                                             EXPECT_LT(Start(sim, TRcInstrAcq::StartFreeBank).GetSeverity(),
                                                       2);
                                         }),
              VI_SUCCESS);
    EXPECT_FALSE(stateMachine.IsDataReady());
    // 40 ms into the next bank's period, its trigger still to come.
    now = 140000;
    EXPECT_FALSE(sim.TimerElapsed());
    ExpectRunningAndNotReady(sim);
    // Its period passes: its trigger comes.
    now = 200000;
    EXPECT_TRUE(sim.TimerElapsed());
}

// After a capture re-adjustment the delay is measured on 50 segments of 300
// samples with the trigger on sample 150, on both slopes, from where the
// signal crosses its mean in the first segment read; the calibration setup
// is put back and the user's acquisition starts.
TEST_F(TRcInstrAcqBrisaTest, TheTriggerDelayIsMeasuredOnScriptedSegments)
{
    struct Case
    {
        const char* name;
        int8_t low;
        int8_t high;
        int32_t from;
        int32_t to;
        double horPos;
        // In sampling intervals.
        double delay;
        ViStatus code;
        std::vector<int> lines;
    };
    // A pulse from sample 75 to 224 has its mean halfway: the rising slope
    // crosses it at 74.5, the falling one at 224.5. With the first sample
    // read a quarter sample after the trigger (the data 4 bytes into the
    // buffer, which is no time), the rising crossing lies 75.25 samples
    // before the trigger at 150, the falling one of a step at 150 0.25
    // samples. A slope without a crossing fails; the falling value serves
    // only when the rising one is 0.
    const std::vector<int> lowPitch(2 * Engine::DelaySegments, 193);
    for (const Case& c : {
             Case{"both slopes", -100, 100, 75, 225, 0.25, 75.25, VI_SUCCESS, {}},
             Case{"falling only", 100, -100, 150, 300, 0.25, 0.25, MORVANE_ERROR_TOR_T0_ADJUSTMENT, {281}},
             Case{"none", 20, 20, 0, 0, 0.25, 0.0, MORVANE_ERROR_TOR_T0_ADJUSTMENT, {281, 281}},
             Case{"beyond 160 samples",
                  -100,
                  100,
                  75,
                  225,
                  -170.0,
                  160.0,
                  MORVANE_ERROR_TOR_T0_ADJUSTMENT,
                  {250}},
             Case{"low pitch", -2, 2, 75, 225, 0.25, 75.25, VI_SUCCESS, lowPitch},
         }) {
        AssertLines asserts;
        segments.Pulse(c.low, c.high, c.from, c.to);
        segments.horPos = c.horPos;
        segments.lead = 4;
        segments.reads = 0;
        board.reader = &segments;
        TRcTbSetup& calTb = *calSetup->GetTbSetup();
        calTb.SetMemSamples(1000);
        calTb.Update(false);
        const int32_t calSegments = calTb.GetMemSegments(UTlVar::Status::Coherent);
        const int32_t calSamples = calTb.GetMemSamples(UTlVar::Status::Coherent);
        const double calDelay = calTb.GetDelay(UTlVar::Status::Coherent);
        User().SetChanged();
        board.captureAdjustments = 1;
        TRcInstrAcq::AfterStartType after = 0;
        ASSERT_LT(Start(*engine, TRcInstrAcq::StartNormal, &after).GetSeverity(), 2);
        ASSERT_EQ(after, TRcBoard::AfterLoadCaptureAdjusted);
        board.TakeCalls();
        const DDrStatus status =
            engine->AfterStart(&User(), calSetup.get(), TRcInstrAcq::StartNormal, after, false);
        if (c.code == VI_SUCCESS) {
            EXPECT_LT(status.GetSeverity(), 2) << c.name;
        } else {
            EXPECT_EQ(status.GetCode(), c.code) << c.name;
        }
        EXPECT_EQ(asserts.lines, c.lines) << c.name;
        EXPECT_EQ(segments.reads, 2 * Engine::DelaySegments) << c.name;
        // The model's calibration timebase takes fewer segments than the
        // 50 asked for; repeated acquisitions make up 50 in all.
        EXPECT_EQ(segments.reads, 2 * Engine::DelaySegments) << c.name;
        EXPECT_EQ(Engine::DelaySegments % segments.segmentsSeen, 0) << c.name;
        EXPECT_EQ(segments.samplesSeen, Engine::DelaySamples) << c.name;
        EXPECT_NEAR(segments.delaySeen, -Engine::DelayTriggerSample, 1e-6) << c.name;
        EXPECT_NEAR(MeasuredDelay(), c.delay * CalInterval(), 1e-15) << c.name;
        // Two calibration acquisitions, then the user's start.
        const Calls calls = board.TakeCalls();
        ASSERT_GE(calls.size(), 3u) << c.name;
        EXPECT_EQ(Calls(calls.end() - 3, calls.end()), (Calls{"CalibrateMini", "LoadFull", "LoadFullStart"}))
            << c.name;
        EXPECT_TRUE(stateMachine.IsRunning()) << c.name;
        EXPECT_EQ(calTb.GetMemSegments(UTlVar::Status::Coherent), calSegments) << c.name;
        EXPECT_EQ(calTb.GetMemSamples(UTlVar::Status::Coherent), calSamples) << c.name;
        EXPECT_DOUBLE_EQ(calTb.GetDelay(UTlVar::Status::Coherent), calDelay) << c.name;
        EXPECT_FALSE(dynamic_cast<TRcBoardConfBrisa&>(*rig.conf).GetIsCalibrationConfig()) << c.name;
        EXPECT_FALSE(Running()) << c.name;
    }
}

// The position of a trigger-delay crossing is counted from the first sample
// read, as the descriptor's position of the trigger is: the place in the
// buffer where the read put that sample (its alignment, 0 to 7 bytes on a
// module) leaves the measured delay as it is. The rising crossing at 74.5
// and a trigger at 150 give 150 - 74.5 - t0 samples.
TEST_F(TRcInstrAcqBrisaTest, TheMeasuredTriggerDelayIsTheSameWhereverTheReadPutsTheData)
{
    struct Case
    {
        int32_t lead;
        double horPos;
    };
    for (const Case& c : {Case{0, 0.25}, Case{1, 0.25}, Case{4, 0.25}, Case{7, 0.25}, Case{0, -0.5},
                          Case{3, -0.5}, Case{7, -0.999}, Case{5, 0.0}}) {
        segments.Pulse(-100, 100, 75, 225);
        segments.horPos = c.horPos;
        segments.lead = c.lead;
        segments.reads = 0;
        board.reader = &segments;
        User().SetChanged();
        board.captureAdjustments = 1;
        TRcInstrAcq::AfterStartType after = 0;
        ASSERT_LT(Start(*engine, TRcInstrAcq::StartNormal, &after).GetSeverity(), 2);
        ASSERT_EQ(after, TRcBoard::AfterLoadCaptureAdjusted);
        EXPECT_LT(
            engine->AfterStart(&User(), calSetup.get(), TRcInstrAcq::StartNormal, after, false).GetSeverity(),
            2);
        EXPECT_EQ(segments.reads, 2 * Engine::DelaySegments) << c.lead << " " << c.horPos;
        EXPECT_NEAR(MeasuredDelay(), (150.0 - 74.5 - c.horPos) * CalInterval(), 1e-15)
            << c.lead << " " << c.horPos;
        board.TakeCalls();
    }
}

// A segment whose descriptor or samples could not be read measures nothing:
// the buffer still holds the pulse of the measurement before, and a
// descriptor not read gives no trigger position. With every read failing no
// crossing is counted, so the adjustment fails and the delay is not kept.
TEST_F(TRcInstrAcqBrisaTest, SegmentsThatCouldNotBeReadMeasureNoDelay)
{
    struct Case
    {
        const char* name;
        ViStatus descFailure;
        ViStatus dataFailure;
    };
    for (const Case& c : {
             Case{"descriptor reads fail", MORVANE_ERROR_IO_READ, VI_SUCCESS},
             Case{"data reads fail", VI_SUCCESS, MORVANE_ERROR_IO_READ},
         }) {
        segments.Pulse(-100, 100, 75, 225);
        segments.horPos = 0.25;
        segments.lead = 4;
        segments.descFailure = VI_SUCCESS;
        segments.dataFailure = VI_SUCCESS;
        board.reader = &segments;
        {
            AssertLines asserts;
            EXPECT_LT(StartAndMeasureTheDelay().GetSeverity(), 2) << c.name;
            EXPECT_NEAR(MeasuredDelay(), (150.0 - 74.5 - 0.25) * CalInterval(), 1e-15)
                << c.name << ": the reads that worked";
        }
        segments.descFailure = c.descFailure;
        segments.dataFailure = c.dataFailure;
        AssertLines asserts;
        EXPECT_EQ(StartAndMeasureTheDelay().GetCode(), MORVANE_ERROR_TOR_T0_ADJUSTMENT) << c.name;
        EXPECT_EQ(asserts.lines, (std::vector<int>{281, 281})) << c.name;
        EXPECT_EQ(MeasuredDelay(), 0.0) << c.name;
    }
}

// A calibration acquisition whose start the module refused acquired
// nothing: the memory still holds what the acquisition before it left, and
// a delay measured there would be kept for the trigger of another
// acquisition. With every calibration start refused nothing is read and no
// delay is kept.
TEST_F(TRcInstrAcqBrisaTest, CalibrationAcquisitionsWhoseStartTheModuleRefusedMeasureNoDelay)
{
    segments.Pulse(-100, 100, 75, 225);
    segments.horPos = 0.25;
    segments.lead = 4;
    board.reader = &segments;
    EXPECT_LT(StartAndMeasureTheDelay().GetSeverity(), 2);
    EXPECT_NEAR(MeasuredDelay(), (150.0 - 74.5 - 0.25) * CalInterval(), 1e-15);
    ASSERT_GT(segments.segmentsSeen, 0);
    board.TakeCalls();
    // One start a repetition, on both slopes.
    const int32_t calibrationStarts = 2 * (Engine::DelaySegments / segments.segmentsSeen);
    board.startsToRefuse = calibrationStarts;
    segments.reads = 0;
    AssertLines asserts;
    EXPECT_GT(StartAndMeasureTheDelay().GetSeverity(), 1);
    EXPECT_EQ(board.startsToRefuse, 0) << "a calibration start was never made";
    EXPECT_EQ(segments.reads, 0) << "the memory of acquisitions that never ran was read";
    EXPECT_EQ(MeasuredDelay(), 0.0);
}

// The trigger-delay measurement acquires on the calibration setup into the
// module's memory: unless the user's acquisition starts after it, nothing
// there was acquired with the user's setup, and a read would hand out the
// measurement's records under it. When the user's start does follow, its
// acquisition is the one there is.
TEST_F(TRcInstrAcqBrisaTest, TheDelayMeasurementLeavesNoDataUnlessTheUsersAcquisitionFollows)
{
    struct Case
    {
        const char* name;
        TRcInstrAcq::StartType start;
        int32_t startsToRefuse;
        bool running;
        TRcInstrStateMachine::DataValid valid;
    };
    for (const Case& c : {
             Case{"a start", TRcInstrAcq::StartNormal, 0, true, TRcInstrStateMachine::DataAcquired},
             Case{"a load-only start", TRcInstrAcq::StartLoadOnly, 0, false,
                  TRcInstrStateMachine::DataInvalid},
             Case{"a start whose measurement was refused in part", TRcInstrAcq::StartNormal, 1, false,
                  TRcInstrStateMachine::DataInvalid},
         }) {
        segments.Pulse(-100, 100, 75, 225);
        segments.horPos = 0.25;
        segments.lead = 4;
        segments.reads = 0;
        board.reader = &segments;
        // The user's acquisition, ended.
        ASSERT_LT(Start(*engine, TRcInstrAcq::StartNormal).GetSeverity(), 2) << c.name;
        EXPECT_FALSE(Running()) << c.name;
        ASSERT_EQ(stateMachine.GetDataValid(), TRcInstrStateMachine::DataAcquired) << c.name;

        if (c.start != TRcInstrAcq::StartLoadOnly) {
            User().SetChanged();
        }
        board.captureAdjustments = 1;
        TRcInstrAcq::AfterStartType after = 0;
        ASSERT_LT(Start(*engine, c.start, &after).GetSeverity(), 2) << c.name;
        ASSERT_EQ(after, TRcBoard::AfterLoadCaptureAdjusted) << c.name;
        board.startsToRefuse = c.startsToRefuse;
        AssertLines asserts;
        engine->AfterStart(&User(), calSetup.get(), c.start, after, false);
        EXPECT_GT(segments.reads, 0) << c.name << ": the measurement acquired";
        EXPECT_EQ(stateMachine.IsRunning(), c.running) << c.name;
        EXPECT_EQ(stateMachine.GetDataValid(), c.valid) << c.name;
        board.startsToRefuse = 0;
        Running();
        board.TakeCalls();
    }
}

// A trigger-delay measurement that runs out of memory, whichever of its
// allocations fails, gives back what it borrowed: the board configuration
// is no calibration one with the calibration signal on, the calibration
// timebase is as it was, and a user's setup whose load the measurement's
// replaced in the module is loaded whole by its next start.
TEST_F(TRcInstrAcqBrisaTest, ADelayMeasurementThatRunsOutOfMemoryGivesBackWhatItBorrowed)
{
    const TRcTbSetup& calTb = *calSetup->GetTbSetup();
    const int32_t calSegments = calTb.GetMemSegments(UTlVar::Status::Coherent);
    const int32_t calSamples = calTb.GetMemSamples(UTlVar::Status::Coherent);
    const double calDelay = calTb.GetDelay(UTlVar::Status::Coherent);
    const int32_t measurementsCut = EachMeasurementCutShort(true, [&](long number) {
        EXPECT_FALSE(dynamic_cast<TRcBoardConfBrisa&>(*rig.conf).GetIsCalibrationConfig())
            << "allocation " << number;
        EXPECT_FALSE(rig.conf->HasCalFlag(MvCalGenOnDelay_Low)) << "allocation " << number;
        EXPECT_EQ(calTb.GetMemSegments(UTlVar::Status::Coherent), calSegments) << "allocation " << number;
        EXPECT_EQ(calTb.GetMemSamples(UTlVar::Status::Coherent), calSamples) << "allocation " << number;
        EXPECT_DOUBLE_EQ(calTb.GetDelay(UTlVar::Status::Coherent), calDelay) << "allocation " << number;
    });
    EXPECT_GT(measurementsCut, 3);
}

// When memory stays gone from an allocation of the measurement on, the
// setups' updates cannot run again, but what needs no memory is given back
// all the same: the board configuration is no calibration one with the
// calibration signal on, and a user's setup whose load the measurement's
// replaced in the module is loaded whole by its next start.
TEST_F(TRcInstrAcqBrisaTest, ADelayMeasurementWhoseMemoryStaysGoneStillTakesTheConfigurationOutOfCalibration)
{
    const int32_t measurementsCut = EachMeasurementCutShort(false, [&](long number) {
        EXPECT_FALSE(dynamic_cast<TRcBoardConfBrisa&>(*rig.conf).GetIsCalibrationConfig())
            << "allocation " << number;
        EXPECT_FALSE(rig.conf->HasCalFlag(MvCalGenOnDelay_Low)) << "allocation " << number;
    });
    EXPECT_GT(measurementsCut, 3);
}

} // namespace brisa_engine
