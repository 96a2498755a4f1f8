#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DDrInstrMutex.h"
#include "MvStatusCodes.h"
#include "RcSetupTestSupport.h"
#include "TRcInstrAcqSar.h"
#include "TRcInstrStateMachine.h"
#include "TestRcBoardZkbus2.h"
#include "TestRcSetups.h"
#include "UTlAttrList.h"
#include "UTlIniFile.h"

namespace {

using Trace = std::vector<std::string>;

// A sync-bus-2 board that writes every acquisition call into a shared
// trace and runs as long as the test says.
class SarTracingBoard : public TestRcBoardZkbus2
{
public:
    SarTracingBoard(const char* name, Trace& trace) : m_trace(trace), m_name(name)
    {
        GetDevice().SetNoSleep(true);
    }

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
    DDrStatus LoadFull(TRcInstrSetup*, TRcBoardConfA*, DDrSettlingTime*, const TRcBoardDelay*,
                       TRcBoard::AfterLoadType* afterLoad) override
    {
        Note("LoadFull");
        *afterLoad = TRcBoard::AfterLoadStart;
        return m_loadStatus;
    }
    DDrStatus LoadFullStart() override
    {
        Note("LoadFullStart");
        m_running = true;
        return DDrStatus();
    }
    using TestRcBoardZkbus2::Reset;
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
            std::exchange(m_duringWait, nullptr)();
        }
        return m_waitStatus;
    }

    bool m_running = false;
    // What other threads do while the wait has the instrument's lock given
    // up; once.
    std::function<void()> m_duringWait;
    bool m_neverStops = false;
    DDrStatus m_waitStatus;
    DDrStatus m_loadStatus;

private:
    void Note(const std::string& call) { m_trace.push_back(m_name + call); }

    Trace& m_trace;
    std::string m_name;
};

class TRcInstrAcqSarTest : public ::testing::Test
{
protected:
    TRcInstrAcqSarTest() : desc(RcDesc::Digitizer()), setup(list, *desc)
    {
        setup.conf.realNbrSamplesRule = RcSetups::Layout(0, 0);
        EXPECT_LE(setup.Update().GetSeverity(), 1);
    }

    DDrStatus Start(const TRcInstrAcq::StartType& type)
    {
        TRcInstrAcq::AfterStartType after = 0;
        const DDrStatus status = engine.Start(&setup, type, 0, 0, false, &after);
        EXPECT_EQ(TRcInstrAcq::AfterStartNothing, after);
        return status;
    }

    UTlAttrList list{1};
    UTlIniFile ini{"MvDrv4.ini", "MorvaneDxDir"};
    std::unique_ptr<RcDesc> desc;
    TestRcInstrSetup setup;
    Trace trace;
    SarTracingBoard master{"M", trace};
    SarTracingBoard slave{"S", trace};
    TRcInstrStateMachine stateMachine;
    DDrBoard::Visibility visibility;
    TRcInstrAcqSar engine{list,    ini,         stateMachine, DDrBoards{&master, &slave},
                          &master, &setup.conf, visibility};
};

TEST_F(TRcInstrAcqSarTest, TheFirstStartLoadsEverythingAndTheNextHandsTheBankBack)
{
    EXPECT_EQ(&master, engine.GetMasterP());
    EXPECT_EQ(&slave, engine.GetSlaveP(0));
    EXPECT_EQ(nullptr, engine.GetSlaveP(1));

    ASSERT_EQ(0, Start(TRcInstrAcq::StartNormal).GetCode());
    EXPECT_EQ((Trace{"MLoadFullBefore", "SLoadFull", "MLoadFull", "SLoadFullStart", "MLoadFullStart"}),
              trace);
    EXPECT_TRUE(stateMachine.IsRunning());

    // Running with the setup unchanged: the bank just read goes back, no
    // board loads or starts again and no data is ready.
    trace.clear();
    stateMachine.SetDataReady(true);
    ASSERT_EQ(0, Start(TRcInstrAcq::StartNormal).GetCode());
    EXPECT_TRUE(trace.empty());
    EXPECT_FALSE(stateMachine.IsDataReady());
    EXPECT_TRUE(stateMachine.IsRunning());

    // A load without start neither stops nor starts.
    trace.clear();
    setup.SetChanged();
    ASSERT_EQ(0, Start(TRcInstrAcq::StartLoadOnly).GetCode());
    EXPECT_EQ((Trace{"MLoadFullBefore", "SLoadFull", "MLoadFull"}), trace);

    // A changed setup stops the running boards before the full load.
    trace.clear();
    setup.SetChanged();
    ASSERT_EQ(0, Start(TRcInstrAcq::StartNormal).GetCode());
    EXPECT_EQ(
        (Trace{"MAcqStop", "MLoadFullBefore", "SLoadFull", "MLoadFull", "SLoadFullStart", "MLoadFullStart"}),
        trace);
}

// A load the module refused leaves it with part of the setup at most: no
// board starts on it, and the banks acquired before belong to the setup
// replaced.
TEST_F(TRcInstrAcqSarTest, AStartWhoseLoadAModuleRefusedStartsNothing)
{
    ASSERT_EQ(0, Start(TRcInstrAcq::StartNormal).GetCode());
    ASSERT_EQ(0, engine.Stop(setup).GetCode());
    for (SarTracingBoard* refusing : {&slave, &master}) {
        SCOPED_TRACE(refusing == &master ? "master" : "slave");
        refusing->m_loadStatus = MORVANE_ERROR_IO_DEVICE_OFF;
        setup.SetChanged();
        trace.clear();
        EXPECT_EQ(MORVANE_ERROR_IO_DEVICE_OFF, Start(TRcInstrAcq::StartNormal).GetCode());
        EXPECT_EQ((Trace{"MLoadFullBefore", "SLoadFull", "MLoadFull"}), trace);
        EXPECT_FALSE(stateMachine.IsRunning());
        EXPECT_EQ(TRcInstrStateMachine::DataInvalid, stateMachine.GetDataValid());
        refusing->m_loadStatus = DDrStatus();
    }
    trace.clear();
    ASSERT_EQ(0, Start(TRcInstrAcq::StartNormal).GetCode());
    EXPECT_EQ((Trace{"MLoadFullBefore", "SLoadFull", "MLoadFull", "SLoadFullStart", "MLoadFullStart"}),
              trace);
}

TEST_F(TRcInstrAcqSarTest, ABoardThatNeverStopsIsResetWithoutAWarning)
{
    ASSERT_EQ(0, Start(TRcInstrAcq::StartNormal).GetCode());
    master.m_neverStops = true;
    trace.clear();
    EXPECT_EQ(0, engine.Stop(setup).GetCode());
    EXPECT_EQ((Trace{"MAcqStop", "MReset1", "SReset1"}), trace);
    EXPECT_EQ(MvAcqIdle, stateMachine.GetState());
    EXPECT_TRUE(stateMachine.IsFullLoadPending());
}

TEST_F(TRcInstrAcqSarTest, AnEndedWaitMakesDataReadyAndTheAcquisitionGoesOn)
{
    ASSERT_EQ(0, Start(TRcInstrAcq::StartNormal).GetCode());
    DDrInstrMutex mutex;
    mutex.LockAPI();
    trace.clear();
    master.m_waitStatus = MORVANE_ERROR_ACQ_TIMEOUT;
    EXPECT_EQ(MORVANE_ERROR_ACQ_TIMEOUT, engine.WaitForEnd(&mutex, setup.acq, 30).GetCode());
    EXPECT_EQ((Trace{"MWait30"}), trace);
    EXPECT_FALSE(stateMachine.IsDataReady());

    master.m_waitStatus = DDrStatus();
    EXPECT_EQ(0, engine.WaitForEnd(&mutex, setup.acq, 30).GetCode());
    EXPECT_TRUE(stateMachine.IsDataReady());
    EXPECT_TRUE(stateMachine.IsRunning()) << "the next bank fills";

    master.m_waitStatus = MORVANE_ERROR_IO_READ;
    stateMachine.SetDataReady(false);
    EXPECT_EQ(MORVANE_ERROR_IO_READ, engine.WaitForEnd(&mutex, setup.acq, 30).GetCode());
    mutex.UnlockAPI();
}

// Only an end, a warning or the overload the master found make the bank
// ready; a time-out or a wait whose request failed (a signal, a device put
// off or gone) leaves the bank filling, and the acquisition goes on either
// way.
TEST_F(TRcInstrAcqSarTest, TheWaitsAnswerDecidesWhetherTheBankIsReady)
{
    struct Case
    {
        ViStatus answer;
        bool ready;
    };
    ASSERT_EQ(0, Start(TRcInstrAcq::StartNormal).GetCode());
    DDrInstrMutex mutex;
    mutex.LockAPI();
    for (const Case c : {Case{VI_SUCCESS, true}, Case{MORVANE_WARN_HARDWARE_TIMEOUT, true},
                         Case{MORVANE_ERROR_OVERLOAD, true}, Case{MORVANE_ERROR_ACQ_TIMEOUT, false},
                         Case{MORVANE_ERROR_INTERRUPTED, false}, Case{MORVANE_ERROR_IO_DEVICE_OFF, false},
                         Case{MORVANE_ERROR_INVALID_HANDLE, false}}) {
        stateMachine.SetDataReady(false);
        master.m_waitStatus = DDrStatus(c.answer);
        EXPECT_EQ(c.answer, engine.WaitForEnd(&mutex, setup.acq, 30).GetCode()) << std::hex << c.answer;
        EXPECT_EQ(c.ready, stateMachine.IsDataReady()) << std::hex << c.answer;
        EXPECT_TRUE(stateMachine.IsRunning()) << std::hex << c.answer;
        EXPECT_NE(MvAcqDone, stateMachine.GetState()) << std::hex << c.answer;
    }
    mutex.UnlockAPI();
}

// Another thread finds the bank the wait waits for ended, reads it and
// frees it while the wait has the lock given up: the end the wait then
// takes is that bank's, and the next one is not ready till it fills.
TEST_F(TRcInstrAcqSarTest, ABankFreedDuringTheWaitLeavesTheNextOneFilling)
{
    ASSERT_EQ(0, Start(TRcInstrAcq::StartNormal).GetCode());
    DDrInstrMutex mutex;
    mutex.LockAPI();
    master.m_duringWait = [this] {
        stateMachine.SetDataReady(true);
        EXPECT_EQ(0, Start(TRcInstrAcq::StartFreeBank).GetCode());
        EXPECT_FALSE(stateMachine.IsDataReady());
    };
    EXPECT_EQ(0, engine.WaitForEnd(&mutex, setup.acq, 30).GetCode());
    EXPECT_FALSE(stateMachine.IsDataReady()) << "the bank freed is not the next one";
    EXPECT_TRUE(stateMachine.IsRunning());

    // The next bank's end makes it ready.
    EXPECT_EQ(0, engine.WaitForEnd(&mutex, setup.acq, 30).GetCode());
    EXPECT_TRUE(stateMachine.IsDataReady());
    mutex.UnlockAPI();
}

// Another thread stops the acquisition while the wait has the lock given up
// and starts the next one: the end the wait then sees may be a bank of the
// stopped acquisition, so the waiter is told its acquisition stopped, and
// the new acquisition's first bank is not ready till it fills.
TEST_F(TRcInstrAcqSarTest, ARestartDuringTheWaitLeavesTheNewFirstBankFilling)
{
    ASSERT_EQ(0, Start(TRcInstrAcq::StartNormal).GetCode());
    DDrInstrMutex mutex;
    mutex.LockAPI();
    master.m_duringWait = [this] {
        EXPECT_EQ(0, engine.Stop(setup).GetCode());
        EXPECT_EQ(0, Start(TRcInstrAcq::StartNormal).GetCode());
        EXPECT_FALSE(stateMachine.IsDataReady());
    };
    EXPECT_EQ(MORVANE_ERROR_INSTRUMENT_STOPPED, engine.WaitForEnd(&mutex, setup.acq, 30).GetCode());
    EXPECT_FALSE(stateMachine.IsDataReady()) << "the new acquisition's first bank has not filled";
    EXPECT_TRUE(stateMachine.IsRunning());

    // The new acquisition's bank end makes it ready.
    EXPECT_EQ(0, engine.WaitForEnd(&mutex, setup.acq, 30).GetCode());
    EXPECT_TRUE(stateMachine.IsDataReady());
    mutex.UnlockAPI();
}

TEST_F(TRcInstrAcqSarTest, AForcedTriggerNeedsARunningAcquisition)
{
    ASSERT_EQ(0, Start(TRcInstrAcq::StartNormal).GetCode());
    ASSERT_EQ(0, engine.Stop(setup).GetCode());
    EXPECT_EQ(MORVANE_ERROR_INSTRUMENT_STOPPED, engine.ForceTrigger(setup.acq, 0, 0, 0).GetCode());
}

} // namespace
