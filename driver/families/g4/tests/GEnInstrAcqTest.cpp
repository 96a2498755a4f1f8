// The generation engine on a recording ZNT8966 whose status registers say
// whether it generates: the simulated module that runs from the flag alone,
// the module standing in for hardware that stops late or never (waits on
// the test clock, the hardware assertion and the reset), and starts refused
// while the mezzanine clock is in use.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DDrIOCtl.h"
#include "GEnInstrAcq.h"
#include "MvStatusCodes.h"
#include "TRcInstrStateMachine.h"
#include "TRcMezzIOSetup.h"
#include "TestG4BoardRig.h"
#include "TestWaitClock.h"
#include "UTlFunc.h"

namespace gen_instr_acq_test {

constexpr uint32_t TorAddress = 0x368;
constexpr uint32_t TorGenerating = 0x80000;
constexpr uint32_t Status11Address = 0x340;
constexpr uint32_t Status11Running = 0x10000;
constexpr int64_t Millisecond = 1000000;

// The engine on a module that is simulated or, when the test says so,
// taken for hardware: then the board's answer counts.
class Engine : public GEnInstrAcq
{
public:
    using GEnInstrAcq::GEnInstrAcq;

    bool hardware = false;

protected:
    bool BoardIsSimulated() const override { return !hardware && GEnInstrAcq::BoardIsSimulated(); }
};

struct Assertion
{
    std::string condition;
    std::string source;
    int line;
    std::string message;
};

// One engine over the recording ZNT8966, sleeping on the test clock. The
// module generates for the given number of status reads (forever when
// negative); the hardware assertions are recorded.
class EngineRig : public TestG4BoardRig
{
public:
    EngineRig() : TestG4BoardRig("ZNT8966")
    {
        sim->SetNoSleep(false);
        boards.push_back(board.get());
        engine = std::make_unique<Engine>(list, ini, stateMachine, boards, board.get(), &conf);
        sim->SetReadHook([this](uint32_t address) -> std::optional<uint32_t> {
            if (address == TorAddress) {
                return TorGenerating;
            }
            if (address != Status11Address) {
                return std::nullopt;
            }
            ++statusReads;
            const int32_t left = runningReads.load();
            if (left > 0) {
                runningReads = left - 1;
            }
            return left != 0 ? Status11Running : 0u;
        });
        previous = UTlFunc::SetHWAssertObserver(
            [this](const char* condition, const char* source, int line, const char* message) {
                assertions.push_back({condition, source, line, message});
            });
    }
    ~EngineRig()
    {
        UTlFunc::SetHWAssertObserver(previous);
        sim->SetReadHook(nullptr);
        // The clean-up after the test clock has gone does not sleep.
        sim->SetNoSleep(true);
    }

    DDrStatus Start()
    {
        TRcInstrAcq::AfterStartType afterStart = 7;
        const DDrStatus status =
            engine->Start(setup.get(), TRcInstrAcq::StartNormal, 3, 4, true, &afterStart);
        EXPECT_EQ(afterStart, TRcInstrAcq::AfterStartNothing);
        return status;
    }
    bool Running()
    {
        bool running = false;
        EXPECT_EQ(engine->Running(setup->GetAcqSetup(), false, &running).GetCode(), VI_SUCCESS);
        return running;
    }
    // Offers the mezzanine clocks and selects the forced one, as a setup in
    // the mezzanine-clock acquisition mode does.
    void UseMezzanineClock()
    {
        UTlAttrList published{1};
        TRcMezzIOSetup mezzIO(published, board->GetBoardDesc(), board->GetBoardId(),
                              UTlSetupBase::Visibility::Publish);
        bool changed = false;
        mezzIO.Update(true, &changed);
        published.SetAttrLong(static_cast<int32_t>(board->GetBoardId().GetValue()), "mezzIOClock", 1, false);
        mezzIO.Update(true, &changed);
        ASSERT_EQ(mezzIO.GetClock(), 1);
        setup->GetMezzIOSetup(board->GetBoardId())->Copy(mezzIO);
    }

    TestWaitClock clock;
    DDrBoards boards;
    TRcInstrStateMachine stateMachine;
    std::unique_ptr<Engine> engine;
    std::atomic<int32_t> runningReads{0};
    std::atomic<uint32_t> statusReads{0};
    std::vector<Assertion> assertions;
    UTlFunc::HWAssertObserver previous;
};

TEST(GEnInstrAcq, ASimulatedModuleRunsFromTheFlagAloneAndStopsAtOnce)
{
    EngineRig rig;
    ASSERT_LE(rig.created.GetSeverity(), 2) << rig.created.GetString();
    // The module says it stopped: the flag still rules.
    rig.runningReads = 0;
    EXPECT_FALSE(rig.Running());
    EXPECT_EQ(rig.Start().GetCode(), VI_SUCCESS);
    EXPECT_TRUE(rig.stateMachine.IsGenerating());
    EXPECT_TRUE(rig.Running());
    // The module says it never stops: a stop clears the flag without waiting.
    rig.runningReads = -1;
    const int64_t before = TestWaitClock::Slept();
    EXPECT_EQ(rig.engine->Stop(*rig.setup).GetCode(), VI_SUCCESS);
    EXPECT_EQ(TestWaitClock::Slept() - before, 0);
    EXPECT_FALSE(rig.Running());
    EXPECT_TRUE(rig.assertions.empty());
}

TEST(GEnInstrAcq, AModuleThatStopsLateIsPolledEveryTwentyMilliseconds)
{
    struct Case
    {
        int32_t runningReads;
        int64_t slept;
        uint32_t code;
        size_t assertions;
    };
    // The stop's own check, then up to 25 re-checks.
    const Case cases[] = {
        {0, 0, VI_SUCCESS, 0},
        {1, 20 * Millisecond, VI_SUCCESS, 0},
        {25, 500 * Millisecond, VI_SUCCESS, 0},
        {26, 500 * Millisecond, static_cast<uint32_t>(MORVANE_WARN_HARDWARE_TIMEOUT), 1},
        {-1, 500 * Millisecond, static_cast<uint32_t>(MORVANE_WARN_HARDWARE_TIMEOUT), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runningReads);
        EngineRig rig;
        ASSERT_LE(rig.created.GetSeverity(), 2) << rig.created.GetString();
        rig.engine->hardware = true;
        rig.runningReads = -1;
        ASSERT_EQ(rig.Start().GetCode(), VI_SUCCESS);
        ASSERT_TRUE(rig.Running());
        rig.runningReads = c.runningReads;
        rig.statusReads = 0;
        const int64_t before = TestWaitClock::Slept();
        EXPECT_EQ(static_cast<uint32_t>(rig.engine->Stop(*rig.setup).GetCode()), c.code);
        EXPECT_EQ(TestWaitClock::Slept() - before, c.slept);
        EXPECT_EQ(rig.statusReads.load(), static_cast<uint32_t>(1 + c.slept / (20 * Millisecond)));
        EXPECT_FALSE(rig.stateMachine.IsGenerating()) << "cleared in every case";
        ASSERT_EQ(rig.assertions.size(), c.assertions);
        if (c.assertions != 0) {
            const Assertion& assertion = rig.assertions.front();
            EXPECT_EQ(assertion.condition, "stopSuccedded");
            EXPECT_EQ(assertion.source, "GEnInstrAcq");
            EXPECT_EQ(assertion.line, 141);
            EXPECT_EQ(assertion.message,
                      "This error indicates that the device didn't return to the 'idle' state after a "
                      "'Stop' command.\nIt is usually caused by a device which doesn't respond anymore "
                      "(e.g. no clocks).\nThe driver will now send a 'hardware reset', which may permit to "
                      "recover the situation.");
        }
    }
}

TEST(GEnInstrAcq, AHardwareModuleThatStoppedByItselfClearsTheFlagAndRefusesATrigger)
{
    EngineRig rig;
    ASSERT_LE(rig.created.GetSeverity(), 2) << rig.created.GetString();
    rig.engine->hardware = true;
    rig.runningReads = -1;
    ASSERT_EQ(rig.Start().GetCode(), VI_SUCCESS);
    EXPECT_TRUE(rig.Running());
    rig.sim->ClearRecords();
    EXPECT_EQ(rig.engine->ForceTrigger(rig.setup->GetAcqSetup(), 0, 0, 0).GetCode(), VI_SUCCESS);
    EXPECT_FALSE(rig.sim->Writes().empty()) << "the trigger reached the module";
    rig.runningReads = 0;
    EXPECT_FALSE(rig.Running());
    EXPECT_FALSE(rig.stateMachine.IsGenerating());
    rig.sim->ClearRecords();
    EXPECT_EQ(rig.engine->ForceTrigger(rig.setup->GetAcqSetup(), 0, 0, 0).GetCode(),
              MORVANE_ERROR_INSTRUMENT_STOPPED);
    EXPECT_TRUE(rig.sim->Writes().empty());
}

// A start stops the running generation first, then finds the mezzanine
// clock in use: that error alone, even after a stop that timed out, and the
// generation is not flagged.
TEST(GEnInstrAcq, AStartWithTheMezzanineClockInUseStopsTheModuleAndReportsOnlyThat)
{
    for (const bool hardware : {false, true}) {
        SCOPED_TRACE(hardware);
        EngineRig rig;
        ASSERT_LE(rig.created.GetSeverity(), 2) << rig.created.GetString();
        rig.engine->hardware = hardware;
        rig.runningReads = -1;
        ASSERT_EQ(rig.Start().GetCode(), VI_SUCCESS);
        rig.UseMezzanineClock();
        rig.sim->ClearRecords();
        const int64_t before = TestWaitClock::Slept();
        EXPECT_EQ(rig.Start().GetCode(), MORVANE_ERROR_MEZZIO_IN_USE);
        EXPECT_EQ(TestWaitClock::Slept() - before, hardware ? 500 * Millisecond : 0);
        EXPECT_EQ(rig.assertions.size(), hardware ? 1u : 0u);
        EXPECT_FALSE(rig.stateMachine.IsGenerating());
        EXPECT_FALSE(rig.sim->Writes().empty()) << "the stop reached the module";
        const size_t stopped = rig.sim->Writes().size();
        EXPECT_EQ(rig.Start().GetCode(), MORVANE_ERROR_MEZZIO_IN_USE);
        EXPECT_EQ(rig.sim->Writes().size(), stopped) << "a stopped module is left alone";
    }
}

// A start that fails at the module still flags the generation, so that a
// stop follows it.
TEST(GEnInstrAcq, AFailedStartStillFlagsTheGeneration)
{
    EngineRig rig;
    ASSERT_LE(rig.created.GetSeverity(), 2) << rig.created.GetString();
    rig.sim->FailRequests(IOCTL_READ_WRITE, MORVANE_ERROR_IO_WRITE);
    const DDrStatus status = rig.Start();
    rig.sim->FailRequests(IOCTL_READ_WRITE, 0);
    EXPECT_EQ(status.GetCode(), MORVANE_ERROR_IO_WRITE);
    EXPECT_TRUE(rig.stateMachine.IsGenerating());
    EXPECT_FALSE(rig.setup->IsDirty()) << "marked loaded";
}

} // namespace gen_instr_acq_test
