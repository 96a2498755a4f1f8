// The generation engine on a ZNT8966 whose status registers say whether it
// generates: the simulated module that runs from the flag alone, the
// modelled PCIe module (not simulated) that stops late or never (waits on
// the test clock, the hardware assertion and the reset), and starts refused
// while the mezzanine clock is in use.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DDrIOCtl.h"
#include "FailingAllocationsScope.h"
#include "GEnBoard.h"
#include "GEnInstrAcq.h"
#include "KernelModule.h"
#include "PciModule.h"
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

struct Assertion
{
    std::string condition;
    std::string source;
    int line;
    std::string message;
};

// One engine over a ZNT8966, sleeping on the test clock: the recording
// simulated module, or the modelled PCIe module, which is not simulated.
// The module generates for the given number of status reads (forever when
// negative); the hardware assertions are recorded. The engine's board list
// may name the module more than once, as a chain of modules does.
class EngineRig : public pcimodel::PciModule::RegisterLogic
{
public:
    explicit EngineRig(bool hardware, size_t listedBoards = 1)
        : rig(hardware ? std::make_unique<TestG4BoardRig>("ZNT8966", TestG4BoardRig::Hardware{})
                       : std::make_unique<TestG4BoardRig>("ZNT8966")),
          board(rig->board.get()), setup(rig->setup.get())
    {
        if (!Made()) {
            return;
        }
        Device().SetNoSleep(false);
        boards.assign(listedBoards, board);
        engine = std::make_unique<GEnInstrAcq>(rig->list, rig->ini, stateMachine, boards, board, &rig->conf);
        if (hardware) {
            rig->kmod->modules[1]->AttachRegisterLogic(this);
        } else {
            rig->sim->SetReadHook([this](uint32_t address) { return Answer(address); });
        }
        previous = UTlFunc::SetHWAssertObserver(
            [this](const char* condition, const char* source, int line, const char* message) {
                assertions.push_back({condition, source, line, message});
            });
    }
    EngineRig(const EngineRig&) = delete;
    EngineRig& operator=(const EngineRig&) = delete;
    ~EngineRig() override
    {
        if (!Made()) {
            return;
        }
        UTlFunc::SetHWAssertObserver(previous);
        if (rig->kmod != nullptr) {
            rig->kmod->modules[1]->AttachRegisterLogic(nullptr);
        } else {
            rig->sim->SetReadHook(nullptr);
        }
        // The clean-up after the test clock has gone does not sleep.
        Device().SetNoSleep(true);
    }

    bool Made() const { return rig->created.GetSeverity() <= 2 && board != nullptr && setup != nullptr; }

    bool Read(uint32_t address, uint32_t* words, uint32_t count) override
    {
        const std::optional<uint32_t> value = Answer(address);
        if (value) {
            std::fill(words, words + count, *value);
        }
        return value.has_value();
    }
    void Written(uint32_t, uint32_t) override { ++writes; }

    DDrDevice& Device() const
    {
        return rig->sim != nullptr ? static_cast<DDrDevice&>(*rig->sim) : *rig->hardware;
    }
    // The register words the module took since the last call.
    size_t TakeWrites()
    {
        if (rig->sim != nullptr) {
            const size_t taken = rig->sim->Writes().size();
            rig->sim->ClearRecords();
            return taken;
        }
        return writes.exchange(0);
    }
    DDrStatus Start()
    {
        TRcInstrAcq::AfterStartType afterStart = 7;
        const DDrStatus status = engine->Start(setup, TRcInstrAcq::StartNormal, 3, 4, true, &afterStart);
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

    std::unique_ptr<TestG4BoardRig> rig;
    GEnBoard* board;
    TRcInstrSetup* setup;
    TestWaitClock clock;
    DDrBoards boards;
    TRcInstrStateMachine stateMachine;
    std::unique_ptr<GEnInstrAcq> engine;
    std::atomic<int32_t> runningReads{0};
    std::atomic<uint32_t> statusReads{0};
    std::atomic<size_t> writes{0};
    std::vector<Assertion> assertions;
    UTlFunc::HWAssertObserver previous;

private:
    std::optional<uint32_t> Answer(uint32_t address)
    {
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
    }
};

TEST(GEnInstrAcq, ASimulatedModuleRunsFromTheFlagAloneAndStopsAtOnce)
{
    EngineRig rig(false);
    ASSERT_TRUE(rig.Made()) << rig.rig->created.GetString();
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
    EngineRig rig(true);
    ASSERT_TRUE(rig.Made()) << rig.rig->created.GetString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runningReads);
        rig.assertions.clear();
        rig.runningReads = -1;
        // The modelled module's plain registers may warn of the start's checks.
        ASSERT_LE(rig.Start().GetSeverity(), 1);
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

TEST(GEnInstrAcq, AModuleThatStoppedByItselfClearsTheFlagAndRefusesATrigger)
{
    EngineRig rig(true);
    ASSERT_TRUE(rig.Made()) << rig.rig->created.GetString();
    rig.runningReads = -1;
    ASSERT_LE(rig.Start().GetSeverity(), 1);
    EXPECT_TRUE(rig.Running());
    rig.TakeWrites();
    EXPECT_EQ(rig.engine->ForceTrigger(rig.setup->GetAcqSetup(), 0, 0, 0).GetCode(), VI_SUCCESS);
    EXPECT_GT(rig.TakeWrites(), 0u) << "the trigger reached the module";
    rig.runningReads = 0;
    EXPECT_FALSE(rig.Running());
    EXPECT_FALSE(rig.stateMachine.IsGenerating());
    rig.TakeWrites();
    EXPECT_EQ(rig.engine->ForceTrigger(rig.setup->GetAcqSetup(), 0, 0, 0).GetCode(),
              MORVANE_ERROR_INSTRUMENT_STOPPED);
    EXPECT_EQ(rig.TakeWrites(), 0u);
}

// A status read the module never answered tells nothing of the generation:
// taken for a stopped one, it would clear the flag of a module that still
// generates, so that the generator answered done and its next start skipped
// the stop. Whichever request of the poll fails, the flag stays, and a poll
// that the module answers still finds it stopped when it is.
TEST(GEnInstrAcq, AStatusReadTheModuleRefusedLeavesTheGenerationFlagged)
{
    EngineRig rig(true);
    ASSERT_TRUE(rig.Made()) << rig.rig->created.GetString();
    rig.runningReads = -1;
    ASSERT_LE(rig.Start().GetSeverity(), 1);
    auto& kernel = rig.rig->kmod->kernel;
    const size_t before = kernel.Journal().size();
    ASSERT_TRUE(rig.Running());
    const auto requests = static_cast<uint32_t>(kernel.Journal().size() - before);
    ASSERT_GT(requests, 0u);
    for (uint32_t failing = 0; failing < requests; ++failing) {
        SCOPED_TRACE(failing);
        kernel.InjectFault(
            {kmod::KernelModule::AnyRequest, EIO, failing, 1, kmod::KernelModule::BeforeFirstOperation});
        EXPECT_TRUE(rig.Running());
        EXPECT_TRUE(rig.stateMachine.IsGenerating());
        EXPECT_TRUE(rig.Running());
    }
    rig.runningReads = 0;
    EXPECT_FALSE(rig.Running());
    EXPECT_FALSE(rig.stateMachine.IsGenerating());
}

// A start stops the running generation first, then finds the mezzanine
// clock in use: that error alone, even after a stop that timed out, and the
// generation is not flagged.
TEST(GEnInstrAcq, AStartWithTheMezzanineClockInUseStopsTheModuleAndReportsOnlyThat)
{
    for (const bool hardware : {false, true}) {
        SCOPED_TRACE(hardware);
        EngineRig rig(hardware);
        ASSERT_TRUE(rig.Made()) << rig.rig->created.GetString();
        rig.runningReads = -1;
        // The modelled module's plain registers may warn of the start's checks.
        ASSERT_LE(rig.Start().GetSeverity(), 1);
        rig.UseMezzanineClock();
        rig.TakeWrites();
        const int64_t before = TestWaitClock::Slept();
        EXPECT_EQ(rig.Start().GetCode(), MORVANE_ERROR_MEZZIO_IN_USE);
        EXPECT_EQ(TestWaitClock::Slept() - before, hardware ? 500 * Millisecond : 0);
        EXPECT_EQ(rig.assertions.size(), hardware ? 1u : 0u);
        EXPECT_FALSE(rig.stateMachine.IsGenerating());
        EXPECT_GT(rig.TakeWrites(), 0u) << "the stop reached the module";
        EXPECT_EQ(rig.Start().GetCode(), MORVANE_ERROR_MEZZIO_IN_USE);
        EXPECT_EQ(rig.TakeWrites(), 0u) << "a stopped module is left alone";
    }
}

// A start that fails at the module still flags the generation, so that a
// stop follows it.
TEST(GEnInstrAcq, AFailedStartStillFlagsTheGeneration)
{
    EngineRig rig(false);
    ASSERT_TRUE(rig.Made()) << rig.rig->created.GetString();
    rig.rig->sim->FailRequests(IOCTL_READ_WRITE, MORVANE_ERROR_IO_WRITE);
    const DDrStatus status = rig.Start();
    rig.rig->sim->FailRequests(IOCTL_READ_WRITE, 0);
    EXPECT_EQ(status.GetCode(), MORVANE_ERROR_IO_WRITE);
    EXPECT_TRUE(rig.stateMachine.IsGenerating());
    EXPECT_FALSE(rig.setup->IsDirty()) << "marked loaded";
}

// A start that an exception (out of memory) cuts short after the module
// took its start command flags the generation as a failed start does:
// counted as stopped, the module would generate unseen, its memory written
// under the running generation and the next start made without a stop.
TEST(GEnInstrAcq, AStartThatRunsOutOfMemoryAfterTheModuleStartedFlagsTheGeneration)
{
    constexpr uint32_t MixedModeControl = 0x360;
    constexpr uint32_t MixedModeStart = 0x10000;
    EngineRig rig(false);
    ASSERT_TRUE(rig.Made()) << rig.rig->created.GetString();
    rig.TakeWrites();
    long started = 0;
    const long failures = failing_allocations::EachAllocationFailing(
        [&] { rig.Start(); },
        [&](long number) {
            const std::vector<TestG4Module::Write> writes = rig.rig->sim->Writes();
            if (std::count(writes.begin(), writes.end(),
                           TestG4Module::Write{MixedModeControl, MixedModeStart}) > 0) {
                ++started;
                EXPECT_TRUE(rig.stateMachine.IsGenerating()) << "allocation " << number;
            }
            rig.engine->Stop(*rig.setup);
            rig.TakeWrites();
        });
    EXPECT_GT(failures, 10);
    EXPECT_GT(started, 0);
}

// The engine answers its generator board for every slave index, so a stop
// that times out in a chain resets the boards without reaching a missing one.
TEST(GEnInstrAcq, AStopThatTimesOutInAChainResetsEveryListedBoard)
{
    EngineRig rig(true, 2);
    ASSERT_TRUE(rig.Made()) << rig.rig->created.GetString();
    EXPECT_EQ(rig.engine->GetSlaveP(0), rig.board);
    EXPECT_EQ(rig.engine->GetSlaveP(5), rig.board);
    rig.runningReads = -1;
    ASSERT_LE(rig.Start().GetSeverity(), 1);
    EXPECT_EQ(static_cast<uint32_t>(rig.engine->Stop(*rig.setup).GetCode()),
              static_cast<uint32_t>(MORVANE_WARN_HARDWARE_TIMEOUT));
    EXPECT_EQ(rig.assertions.size(), 1u);
    EXPECT_FALSE(rig.stateMachine.IsGenerating());
}

} // namespace gen_instr_acq_test
