#include "DriverInstrumentFixture.h"
#include "BufferKeepingDigitizer.h"
#include "HeldAtState.h"
#include "HeldStart.h"
#include "IS_Collector.h"
#include "IS_IdentityBase.h"
#include "IS_IdentityMv.h"
#include "IS_InstrumentSettingsMvD1.h"
#include "IS_MemoryManager.h"
#include "InstrumentMemory.h"
#include "IS_Options.h"
#include "IS_StateMachineMvD1Live.h"
#include "IS_Waveform.h"
#include "HeldCalibration.h"
#include "IS_WaveformProducerConsumerBase.h"
#include "MVP_LittleEndian.h"
#include "MachineWaits.h"
#include "MvDriverDouble.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"
#include "MovingPerformanceCounter.h"
#include "PerformanceCounterHold.h"
#include "ScriptedInstrument.h"
#include "ScriptedStateMachine.h"
#include "StepLatch.h"
#include "Watchdog.h"
#include "Z_Property.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int64_t PatienceMs = 10000;
constexpr unsigned long RestMs = 10000;
constexpr ViStatus OverloadDetected = static_cast<ViStatus>(0xBFFA4901u);

bool Eventually(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > PatienceMs) {
            return false;
        }
        QThread::yieldCurrentThread();
    }
    return true;
}

// The live machine held as it steps from idle with the command given, once
// a test sets the latch's hold.
class HeldFromIdle : public IS_StateMachineMvD1Live, public StepLatch
{
public:
    HeldFromIdle(IS_InstrumentBase& instrument, int32_t command)
        : IS_StateMachineMvD1Live(instrument), m_held(command)
    {}

    int32_t Step() override
    {
        if (StateValue() == Idle && CommandValue() == m_held) {
            Pass();
        }
        return IS_StateMachineMvD1Live::Step();
    }

private:
    const int32_t m_held;
};

} // namespace

// The live machine on a simulated KX823 (no sleeps), its driver calls
// counted by the driver double.
class IS_StateMachineMvD1LiveTest : public DriverInstrumentFixture
{
protected:
    void SetUp() override
    {
        DriverInstrumentFixture::SetUp();
        MvDriverDouble::Reset();
        kx823 = Open("KX823");
        ASSERT_NE(nullptr, kx823);
        ASSERT_TRUE(kx823->ConfigureFromText(QStringLiteral("[samples=200][segments=2]"))
                        .startsWith(QStringLiteral("[info=")));
        machine = std::make_unique<IS_StateMachineMvD1Live>(*kx823);
        ASSERT_TRUE(machine->WaitForRest(RestMs));
    }

    void TearDown() override
    {
        holdStops = false;
        holdReads = false;
        machine.reset();
        storing.reset();
        if (kx823 != nullptr) {
            InstrumentMemory::Release(kx823->Identity().SerialNumber(), 4);
        }
        MvDriverDouble::Reset();
        DriverInstrumentFixture::TearDown();
    }

    // A new machine on a fresh driver double, which waits for the
    // digitizer's interrupt or polls it; the option is put back at once, as
    // the machine reads it only as it is made.
    void MakeMachineWaiting(bool interrupt)
    {
        machine.reset();
        MvDriverDouble::Reset();
        IS_Options::instance()->SetValue(QStringLiteral("Performance/EnableIRQ"), interrupt ? 1 : 0);
        machine = std::make_unique<IS_StateMachineMvD1Live>(*kx823);
        IS_Options::instance()->SetValue(QStringLiteral("Performance/EnableIRQ"), 0);
        ASSERT_TRUE(machine->WaitForRest(RestMs));
    }

    // The driver's stop call held while holdStops is set; heldStops counts
    // the calls held. The latch opens before the machine goes at the end of
    // the test, whose worker may be waiting in it.
    void HoldDriverStops()
    {
        using Stop = decltype(MorvnD1_stopAcquisition);
        MvDriverDouble::Replace<Stop>("MorvnD1_stopAcquisition", 0, [this](ViSession handle) {
            if (holdStops) {
                ++heldStops;
                while (holdStops) {
                    QThread::msleep(1);
                }
            }
            return MvDriverDouble::Driver<Stop>("MorvnD1_stopAcquisition")(handle);
        });
    }

    // The driver's status read (the idle step's first call) held while
    // holdReads is set; heldReads counts the reads held. The test's end
    // lets a held worker go before the machine goes.
    void HoldStatusReads()
    {
        using Status = decltype(MorvnD1_getAcqStatus);
        MvDriverDouble::Replace<Status>(
            "MorvnD1_getAcqStatus", 0,
            [this](ViSession handle, ViInt32* state, ViBoolean* locked, ViInt32* third) {
                if (holdReads) {
                    ++heldReads;
                    while (holdReads) {
                        QThread::msleep(1);
                    }
                }
                return MvDriverDouble::Driver<Status>("MorvnD1_getAcqStatus")(handle, state, locked, third);
            });
    }

    // A machine on a digitizer with auto-store on and a pool of the blocks;
    // the digitizer's own settings hold the number of buffer blocks.
    void MakeStoringMachine(int32_t blocks)
    {
        machine.reset();
        const uint32_t handle = kx823->Handle();
        storing = std::make_unique<BufferKeepingDigitizer>(
            std::make_unique<IS_IdentityMv>(handle, 1), nullptr,
            [handle] { return std::make_unique<IS_InstrumentSettingsMvD1>(handle); });
        storing->SetAttributeValueText(QStringLiteral("rnAutoStoreEnable"), QStringLiteral("on"));
        storing->SetChannelAttributeLong(Z_String("nbBufferBlocks"), blocks, 0);
        ASSERT_EQ(blocks, storing->AttributeLong("nbBufferBlocks", 0));
        machine = std::make_unique<IS_StateMachineMvD1Live>(*storing);
        ASSERT_TRUE(machine->WaitForRest(RestMs));
    }

    std::shared_ptr<IS_WaveformProducerConsumerBase> Pool() const
    {
        return IS_MemoryManager::instance()->FindPool(QString::number(kx823->Identity().SerialNumber()));
    }
    // The pool is asked once: a run that makes a pool of other blocks
    // removes the one it finds before it makes its own.
    template <typename Predicate> bool PoolIs(Predicate predicate) const
    {
        const auto pool = Pool();
        return pool != nullptr && predicate(*pool);
    }

    bool AcquiresFrom(int32_t count)
    {
        return Eventually([&] { return kx823->AcquisitionCount() >= count + 2; });
    }

    void StopAndRest()
    {
        machine->RequestStop();
        ASSERT_TRUE(machine->WaitForRest(RestMs));
        EXPECT_EQ(QStringLiteral("idle"), machine->StateName(IS_StateMachineBase::CurrentState));
    }

    // A command accepted in idle (give answers its reply), then a stop, and
    // a run when asked, given while the worker is held before its idle step
    // takes the command up: the run goes on; without it, the machine rests
    // with no command and ended() checks what the command left.
    template <typename Give, typename Ended>
    void StopBeforeTheIdleStepTakes(int32_t command, const QString& reply, bool runFirst, Give give,
                                    Ended ended)
    {
        for (const bool runAfterStop : {false, true}) {
            SCOPED_TRACE(runAfterStop ? "stop, then run" : "stop");
            machine.reset();
            auto* held = new HeldFromIdle(*kx823, command);
            machine.reset(held);
            ASSERT_TRUE(machine->WaitForRest(RestMs));
            if (runFirst) {
                machine->Run(2);
                ASSERT_TRUE(AcquiresFrom(kx823->AcquisitionCount()));
            }
            held->hold = true;
            EXPECT_EQ(reply, give());
            ASSERT_TRUE(Eventually([&] { return held->reached.load(); }));
            EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Stopped\"]]"), machine->RequestStop());
            if (runAfterStop) {
                EXPECT_TRUE(machine->Run(2).contains(QLatin1String("Normal Mode")));
            }
            held->release = true;
            if (runAfterStop) {
                EXPECT_TRUE(AcquiresFrom(kx823->AcquisitionCount()));
                EXPECT_EQ(IS_StateMachineBase::NormalMode, machine->CommandValue());
                StopAndRest();
                continue;
            }
            ASSERT_TRUE(Eventually([&] {
                return machine->CommandValue() == IS_StateMachineBase::NoCommand && machine->WaitForRest(0);
            })) << "state "
                << machine->StateValue() << ", command " << machine->CommandValue();
            ended();
        }
    }

    ScriptedInstrument* kx823 = nullptr;
    std::unique_ptr<IS_StateMachineMvD1Live> machine;
    // The digitizer of MakeStoringMachine; it outlives the machine on it.
    std::unique_ptr<BufferKeepingDigitizer> storing;
    std::atomic<bool> holdStops{false};
    std::atomic<int32_t> heldStops{0};
    std::atomic<bool> holdReads{false};
    std::atomic<int32_t> heldReads{0};
};

TEST_F(IS_StateMachineMvD1LiveTest, NormalModeRunsUntilStopAndAModeChangeDoesNotRestart)
{
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Running (Normal Mode)\"]]"), machine->Run(2));
    ASSERT_TRUE(AcquiresFrom(0));
    ASSERT_TRUE(
        Eventually([&] { return PoolIs([](const auto& pool) { return pool.IsCurrentBlockFilled(); }); }));
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Run mode changed to (Auto Mode)\"]]"),
              machine->Run(3));
    EXPECT_EQ(IS_StateMachineBase::AutoMode, machine->CommandValue());
    // A live run is no armed shot: the instrument stays open to changes.
    EXPECT_FALSE(machine->IsAcquisitionRunning());
    EXPECT_FALSE(machine->IsProtected());
    // A mode the live machine has no command for leaves the run as it is.
    for (const int32_t mode : {0, 5, -1}) {
        EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Run mode changed to (Auto Mode)\"]]"),
                  machine->Run(mode))
            << mode;
        EXPECT_EQ(IS_StateMachineBase::AutoMode, machine->CommandValue()) << mode;
    }
    const int32_t count = kx823->AcquisitionCount();
    ASSERT_TRUE(AcquiresFrom(count));
    StopAndRest();
    EXPECT_EQ(IS_StateMachineBase::NoCommand, machine->CommandValue());
}

TEST_F(IS_StateMachineMvD1LiveTest, SingleModeAcquiresOnceAndReadModeNotAtAll)
{
    struct Case
    {
        int32_t mode;
        int32_t acquisitions;
    };
    for (const Case& c : {Case{1, 1}, Case{4, 0}}) {
        SCOPED_TRACE(c.mode);
        const int32_t before = kx823->AcquisitionCount();
        machine->Run(c.mode);
        ASSERT_TRUE(Eventually([&] { return machine->CommandValue() == IS_StateMachineBase::NoCommand; }));
        ASSERT_TRUE(machine->WaitForRest(RestMs));
        EXPECT_EQ(QStringLiteral("idle"), machine->StateName(IS_StateMachineBase::CurrentState));
        EXPECT_EQ(before + c.acquisitions, kx823->AcquisitionCount());
    }
    EXPECT_EQ(QStringLiteral("Function not supported in Live mode"), machine->Unlock());
}

// A run given as a single mode, a read mode or a temperature reading ends
// (here: held as the machine goes idle) is answered as a change of mode or
// a start: it must go on in that mode, not end with the command before.
TEST_F(IS_StateMachineMvD1LiveTest, ARunGivenAsTheSingleModeEndsGoesOn)
{
    class HeldIdle : public IS_StateMachineMvD1Live, public StepLatch
    {
    public:
        using IS_StateMachineMvD1Live::IS_StateMachineMvD1Live;

        int32_t SetIdle() override
        {
            Pass();
            return IS_StateMachineMvD1Live::SetIdle();
        }
    };
    enum class Ends
    {
        SingleMode,
        ReadMode,
        Temperature
    };
    for (const Ends ends : {Ends::SingleMode, Ends::ReadMode, Ends::Temperature}) {
        SCOPED_TRACE(static_cast<int>(ends));
        machine.reset();
        auto* held = new HeldIdle(*kx823);
        machine.reset(held);
        ASSERT_TRUE(machine->WaitForRest(RestMs));
        const int32_t before = kx823->AcquisitionCount();
        held->hold = true;
        if (ends == Ends::Temperature) {
            EXPECT_TRUE(machine->UpdateTemperature().startsWith(QStringLiteral("[info=")));
        } else if (ends == Ends::ReadMode) {
            machine->Run(4);
        } else {
            machine->Run(1);
            ASSERT_TRUE(Eventually([&] { return kx823->AcquisitionCount() > before; }));
        }
        // The run is given inside SetIdle when the command ends through it,
        // else once the machine rests.
        ASSERT_TRUE(Eventually([&] {
            return held->reached.load() || (machine->StateValue() == IS_StateMachineBase::Idle &&
                                            machine->CommandValue() == IS_StateMachineBase::NoCommand);
        }));
        EXPECT_TRUE(machine->Run(2).contains(QLatin1String("Normal Mode")));
        held->release = true;
        EXPECT_TRUE(AcquiresFrom(kx823->AcquisitionCount()))
            << "state " << machine->StateValue() << ", command " << machine->CommandValue();
        EXPECT_EQ(IS_StateMachineBase::NormalMode, machine->CommandValue());
        StopAndRest();
    }
}

// A run given while the finder blinks is told "Run mode changed", also
// when a stop came just before it (which the run withdraws): the blink ends
// with the LED off and the run goes on. A stop alone ends the blink.
TEST_F(IS_StateMachineMvD1LiveTest, ARunGivenWhileTheFinderBlinksEndsTheBlinkAndGoesOn)
{
    class HeldBlink : public IS_StateMachineMvD1Live, public StepLatch
    {
    public:
        using IS_StateMachineMvD1Live::IS_StateMachineMvD1Live;

        int32_t BlinkStep() override
        {
            Pass();
            return IS_StateMachineMvD1Live::BlinkStep();
        }
    };
    struct Case
    {
        bool stop;
        bool run;
    };
    for (const Case& c : {Case{true, true}, Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(testing::Message() << "stop " << c.stop << ", run " << c.run);
        machine.reset();
        auto* held = new HeldBlink(*kx823);
        machine.reset(held);
        ASSERT_TRUE(machine->WaitForRest(RestMs));
        const int32_t before = kx823->AcquisitionCount();
        held->hold = true;
        EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Blinking\"]]"), machine->InstrumentFinder(1));
        ASSERT_TRUE(Eventually([&] { return held->reached.load(); }));
        if (c.stop) {
            EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Stopped\"]]"), machine->RequestStop());
        }
        if (c.run) {
            EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Run mode changed to (Normal Mode)\"]]"),
                      machine->Run(2));
        }
        held->release = true;
        if (c.run) {
            EXPECT_TRUE(AcquiresFrom(before))
                << "state " << machine->StateValue() << ", command " << machine->CommandValue();
            EXPECT_EQ(IS_StateMachineBase::NormalMode, machine->CommandValue());
            EXPECT_EQ(0, kx823->LEDColor());
            StopAndRest();
            continue;
        }
        ASSERT_TRUE(machine->WaitForRest(RestMs));
        EXPECT_EQ(IS_StateMachineBase::NoCommand, machine->CommandValue());
        EXPECT_EQ(QStringLiteral("idle"), machine->StateName(IS_StateMachineBase::CurrentState));
        EXPECT_EQ(0, kx823->LEDColor());
        EXPECT_EQ(before, kx823->AcquisitionCount());
    }
}

// Without triggers auto mode forces them; the forced acquisitions carry
// no segment times.
TEST_F(IS_StateMachineMvD1LiveTest, AutoModeForcesTriggersThatLeaveNoSegmentTimes)
{
    ASSERT_TRUE(
        kx823->ConfigureFromText(QStringLiteral("[simTrigRate=0]")).startsWith(QStringLiteral("[info=")));
    machine->Run(3);
    ASSERT_TRUE(AcquiresFrom(0));
    StopAndRest();
    EXPECT_LE(2, MvDriverDouble::Calls("MorvnD1_forceTrig"));
    const auto waveform = IS_MemoryManager::instance()->FindWaveform(
        QStringLiteral("CHS::%1::ch1").arg(kx823->Identity().SerialNumber()));
    ASSERT_NE(nullptr, waveform);
    const int32_t block = Pool()->AcquireForRead(false);
    ASSERT_LE(0, block);
    const uint8_t* const header = waveform->SegmentHeader(1, block);
    ASSERT_NE(nullptr, header);
    EXPECT_EQ(std::vector<uint8_t>(16, 0), std::vector<uint8_t>(header, header + 16));
    Pool()->ReleaseRead(block, false);
}

// Without a performance counter the machine's timer measures nothing: auto
// mode must still force its triggers after the quarter second, or a
// digitizer without triggers would show nothing in the mode that exists to
// show something.
TEST_F(IS_StateMachineMvD1LiveTest, AutoModeForcesTriggersWithoutAPerformanceCounter)
{
    ASSERT_TRUE(
        kx823->ConfigureFromText(QStringLiteral("[simTrigRate=0]")).startsWith(QStringLiteral("[info=")));
    machine.reset();
    const PerformanceCounterHold outage(0, false);
    machine = std::make_unique<IS_StateMachineMvD1Live>(*kx823);
    ASSERT_TRUE(machine->WaitForRest(RestMs));
    machine->Run(3);
    EXPECT_TRUE(AcquiresFrom(0)) << MvDriverDouble::Calls("MorvnD1_forceTrig") << " forced triggers";
    StopAndRest();
    EXPECT_LE(2, MvDriverDouble::Calls("MorvnD1_forceTrig"));
    machine.reset();
}

TEST_F(IS_StateMachineMvD1LiveTest, AnOverloadEndsTheRunWithTheDriversError)
{
    // The interrupt wait is the one that reports an overload.
    machine.reset();
    IS_Options::instance()->SetValue(QStringLiteral("Performance/EnableIRQ"), 1);
    machine = std::make_unique<IS_StateMachineMvD1Live>(*kx823);
    IS_Options::instance()->SetValue(QStringLiteral("Performance/EnableIRQ"), 0);
    ASSERT_TRUE(machine->WaitForRest(RestMs));
    MvDriverDouble::ReplaceStatus("MorvnD1_waitForEndOfAcquisition", 2, OverloadDetected);
    machine->Run(2);
    ASSERT_TRUE(Eventually([&] { return machine->CommandValue() == IS_StateMachineBase::NoCommand; }));
    ASSERT_TRUE(machine->WaitForRest(RestMs));
    EXPECT_EQ(QStringLiteral("idle"), machine->StateName(IS_StateMachineBase::CurrentState));
    // The scripted instrument is no driver-library instrument: the error is
    // reported, not recorded with the driver's message.
    EXPECT_TRUE(IS_Collector::instance()->LastMessage().contains(QLatin1String("Overload")))
        << IS_Collector::instance()->LastMessage().toStdString();
    EXPECT_EQ(1, kx823->AcquisitionCount());
}

// Waiting for the digitizer's interrupt, the live machine waits again after
// each time-out of the wait, as it polls again while no end has come: the
// run goes on with nothing counted or read, a stop given meanwhile ends it,
// and the next run counts and reads the acquisitions its triggers end.
TEST_F(IS_StateMachineMvD1LiveTest, ARunWaitsAgainAfterEachTimeOutOfItsWaitAndEndsAtAStop)
{
    for (const bool interrupt : {false, true}) {
        SCOPED_TRACE(interrupt ? "interrupt" : "polling");
        ASSERT_NO_FATAL_FAILURE(MakeMachineWaiting(interrupt));
        ASSERT_TRUE(
            kx823->ConfigureFromText(QStringLiteral("[simTrigRate=0]")).startsWith(QStringLiteral("[info=")));
        const char* const wait = interrupt ? "MorvnD1_waitForEndOfAcquisition" : "MorvnD1_acqDone";
        const int32_t counted = kx823->AcquisitionCount();
        machine->Run(2);
        ASSERT_TRUE(Eventually([&] { return MvDriverDouble::Calls(wait) >= 3; }));
        EXPECT_EQ(IS_StateMachineBase::NormalMode, machine->CommandValue());
        StopAndRest();
        EXPECT_EQ(IS_StateMachineBase::NoCommand, machine->CommandValue());
        EXPECT_EQ(counted, kx823->AcquisitionCount());
        EXPECT_EQ(0, MvDriverDouble::Calls("MorvnD1_readData"));
        ASSERT_TRUE(kx823->ConfigureFromText(QStringLiteral("[simTrigRate=1000]"))
                        .startsWith(QStringLiteral("[info=")));
        machine->Run(2);
        EXPECT_TRUE(AcquiresFrom(counted));
        StopAndRest();
        EXPECT_LT(0, MvDriverDouble::Calls("MorvnD1_readData"));
        EXPECT_TRUE(PoolIs([](const auto& pool) { return pool.IsCurrentBlockFilled(); }));
    }
}

// A start the driver answers with a warning has started the acquisition all
// the same (a module without its offset calibration codes its setups
// anyway): the run reports the warning and goes on acquiring. A start the
// driver refuses ends the run with its error.
TEST_F(IS_StateMachineMvD1LiveTest, AStartThatWarnsGoesOnAndOneRefusedEndsTheRun)
{
    using Acquire = decltype(MorvnD1_acquire);
    struct Case
    {
        const char* name;
        ViStatus status;
        QChar severity;
        const char* reported;
    };
    for (const Case& c :
         {Case{"warned", MORVANE_WARN_NOT_CALIBRATED, QLatin1Char('W'), "Acquire: WARNING: Not calibrated"},
          Case{"refused", MORVANE_ERROR_INSTRUMENT_RUNNING, QLatin1Char('E'),
               "Acquire: ERROR: Instrument running"}}) {
        SCOPED_TRACE(c.name);
        MvDriverDouble::Reset();
        TakeMessagesOf(c.severity);
        // Every start answers the case's status, a warned one once the
        // driver started the acquisition.
        const ViStatus answer = c.status;
        MvDriverDouble::Replace<Acquire>("MorvnD1_acquire", 0, [answer](ViSession handle) {
            if (answer < 0) {
                return answer;
            }
            const ViStatus started = MvDriverDouble::Driver<Acquire>("MorvnD1_acquire")(handle);
            return started == VI_SUCCESS ? answer : started;
        });
        const int32_t count = kx823->AcquisitionCount();
        machine->Run(2);
        if (answer > 0) {
            EXPECT_TRUE(AcquiresFrom(count))
                << "state " << machine->StateValue() << ", command " << machine->CommandValue();
            EXPECT_EQ(IS_StateMachineBase::NormalMode, machine->CommandValue());
            EXPECT_TRUE(PoolIs([](const auto& pool) { return pool.IsCurrentBlockFilled(); }));
            StopAndRest();
        } else {
            ASSERT_TRUE(
                Eventually([&] { return machine->CommandValue() == IS_StateMachineBase::NoCommand; }));
            ASSERT_TRUE(machine->WaitForRest(RestMs));
            EXPECT_EQ(count, kx823->AcquisitionCount());
        }
        EXPECT_TRUE(TakeMessagesOf(c.severity).contains(QString::fromLatin1(c.reported)));
    }
}

TEST_F(IS_StateMachineMvD1LiveTest, ASettingsChangeStopsPreparesAgainAndGoesOnInTheSameMode)
{
    // The samples each read asks for, seen from the driver's side.
    std::atomic<int32_t> requestedSamples{0};
    using ReadData = decltype(MorvnD1_readData);
    MvDriverDouble::Replace<ReadData>(
        "MorvnD1_readData", 0,
        [&requestedSamples](ViSession handle, ViInt32 channel, MvReadParameters* parameters, ViAddr data,
                            MvDataDescriptor* descriptor, ViAddr segments) {
            requestedSamples = parameters->nbrSamplesPerSeg;
            return MvDriverDouble::Driver<ReadData>("MorvnD1_readData")(handle, channel, parameters, data,
                                                                        descriptor, segments);
        });
    machine->Run(2);
    ASSERT_TRUE(AcquiresFrom(0));
    EXPECT_EQ(200, requestedSamples);
    ASSERT_TRUE(
        kx823->ConfigureFromText(QStringLiteral("[samples=300]")).startsWith(QStringLiteral("[info=")));
    machine->SettingsChanged();
    ASSERT_TRUE(Eventually([&] { return requestedSamples == 300; }));
    const int32_t count = kx823->AcquisitionCount();
    ASSERT_TRUE(AcquiresFrom(count));
    EXPECT_EQ(IS_StateMachineBase::NormalMode, machine->CommandValue());
    StopAndRest();
}

// A setting written while the machine starts an acquisition (the write
// waits for the instrument mutex that the start holds, then flags the
// change) restarts that acquisition, which the driver armed with the
// settings before: the flag must not be dropped as the acquisition is
// marked started. The digitizer is never triggered, so only a restart
// stops it.
TEST_F(IS_StateMachineMvD1LiveTest, ASettingWrittenWhileAnAcquisitionStartsRestartsIt)
{
    ASSERT_TRUE(
        kx823->ConfigureFromText(QStringLiteral("[simTrigRate=0]")).startsWith(QStringLiteral("[info=")));
    std::atomic<bool> holdNextStart{false};
    std::atomic<bool> started{false};
    using Acquire = decltype(MorvnD1_acquire);
    MvDriverDouble::Replace<Acquire>("MorvnD1_acquire", 0, [&](ViSession handle) {
        if (holdNextStart.exchange(false)) {
            started = true;
            // Long enough for the writer to wait on the instrument mutex.
            QThread::msleep(20);
        }
        return MvDriverDouble::Driver<Acquire>("MorvnD1_acquire")(handle);
    });
    machine->Run(2);
    const auto waiting = [&] { return machine->StateValue() == IS_StateMachineBase::AcquisitionStarted; };
    ASSERT_TRUE(Eventually(waiting));
    for (int32_t round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        // A change seen while the acquisition waits restarts it; the
        // restart's start is held.
        holdNextStart = true;
        started = false;
        machine->SettingsChanged();
        ASSERT_TRUE(Eventually([&] { return started.load(); }));
        const int32_t stops = MvDriverDouble::Calls("MorvnD1_stopAcquisition");
        const int32_t starts = MvDriverDouble::Calls("MorvnD1_acquire");
        {
            // An attribute write: under the instrument mutex.
            const std::lock_guard lock(kx823->Mutex());
            machine->SettingsChanged();
        }
        ASSERT_TRUE(Eventually([&] { return MvDriverDouble::Calls("MorvnD1_stopAcquisition") > stops; }));
        // The machine still shows the stopped acquisition's state for a
        // moment after the stop: the round ends once the restart's start
        // was asked for and has armed, or the next round's change would race
        // with that start.
        ASSERT_TRUE(Eventually([&] { return MvDriverDouble::Calls("MorvnD1_acquire") > starts; }));
        ASSERT_TRUE(Eventually(waiting));
    }
    EXPECT_EQ(IS_StateMachineBase::NormalMode, machine->CommandValue());
    StopAndRest();
}

// A stop asked for while a settings change restarts the run (the driver
// stops the acquisition to start it again) ends the run: the restart must
// not start acquiring again after the client was told "Stopped". A run
// asked for after that stop is the later request and goes on.
TEST_F(IS_StateMachineMvD1LiveTest, AStopDuringARestartForChangedSettingsEndsTheRun)
{
    HoldDriverStops();
    for (const bool runAfterStop : {false, true}) {
        SCOPED_TRACE(runAfterStop ? "stop, then run" : "stop");
        machine->Run(2);
        ASSERT_TRUE(AcquiresFrom(kx823->AcquisitionCount()));
        heldStops = 0;
        holdStops = true;
        // Flagged until the machine restarts for it; the restart's stop is
        // held.
        ASSERT_TRUE(Eventually([&] {
            machine->SettingsChanged();
            QThread::msleep(1);
            return heldStops > 0;
        }));
        EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Stopped\"]]"), machine->RequestStop());
        if (runAfterStop) {
            EXPECT_TRUE(machine->Run(2).contains(QLatin1String("Run mode changed")));
        }
        holdStops = false;
        if (runAfterStop) {
            ASSERT_TRUE(AcquiresFrom(kx823->AcquisitionCount()));
            EXPECT_EQ(IS_StateMachineBase::NormalMode, machine->CommandValue());
            StopAndRest();
            continue;
        }
        ASSERT_TRUE(machine->WaitForRest(RestMs));
        EXPECT_EQ(IS_StateMachineBase::NoCommand, machine->CommandValue());
        EXPECT_EQ(QStringLiteral("idle"), machine->StateName(IS_StateMachineBase::CurrentState));
        const int32_t count = kx823->AcquisitionCount();
        QThread::msleep(100);
        EXPECT_EQ(count, kx823->AcquisitionCount());
    }
}

// A stop asked for before the next start, followed by a settings change
// (the auto-store stops its instrument and then switches itself off), ends
// the run at that start: the readout is not prepared again for an
// acquisition that is aborted unread, so the stopped instrument's pool
// still serves the last acquisition read under its trace. The next run
// prepares for the settings written meanwhile.
TEST_F(IS_StateMachineMvD1LiveTest, AStopBeforeAStartWithChangedSettingsKeepsTheLastAcquisitionReadable)
{
    const auto servedSamples = [&] {
        return InstrumentMemory::ServedSamples(kx823->Identity().SerialNumber(), 1);
    };
    const std::unique_ptr<Z_Property> longer = Z_Property::FromText("[samples=300]");
    ASSERT_NE(nullptr, longer);
    machine.reset();
    auto* const held = new HeldStart<IS_StateMachineMvD1Live>(*kx823);
    machine.reset(held);
    ASSERT_TRUE(machine->WaitForRest(RestMs));
    machine->Run(2);
    ASSERT_TRUE(AcquiresFrom(0));
    // The stop and the write come before the next start.
    held->HoldNextStart();
    ASSERT_TRUE(Eventually([&] { return held->reached.load(); }));
    const int32_t before = servedSamples();
    ASSERT_LT(0, before);
    machine->RequestStop();
    ASSERT_TRUE(kx823->ConfigureFromPropertyLocked(*longer).startsWith(QStringLiteral("[info=")));
    held->release = true;
    ASSERT_TRUE(machine->WaitForRest(RestMs));
    EXPECT_EQ(IS_StateMachineBase::NoCommand, machine->CommandValue());
    EXPECT_EQ(before, servedSamples()) << "the stopped instrument serves no acquisition";
    machine->Run(2);
    ASSERT_TRUE(AcquiresFrom(kx823->AcquisitionCount()));
    EXPECT_NE(before, servedSamples());
    EXPECT_LT(0, servedSamples());
    StopAndRest();
}

// A pool stopped under the run (as the auto-store's start does) makes the
// machine start the mode again and prepare a pool, instead of waiting for
// a block for ever.
TEST_F(IS_StateMachineMvD1LiveTest, APoolStoppedUnderTheRunIsPreparedAgain)
{
    machine->Run(2);
    ASSERT_TRUE(AcquiresFrom(0));
    const auto pool = Pool();
    ASSERT_TRUE(Eventually([&] { return pool->Reset(); }));
    const int32_t count = kx823->AcquisitionCount();
    ASSERT_TRUE(Eventually([&] { return PoolIs([](const auto& pool) { return pool.IsEnabled(); }); }));
    ASSERT_TRUE(AcquiresFrom(count));
    EXPECT_EQ(IS_StateMachineBase::NormalMode, machine->CommandValue());
    StopAndRest();
}

TEST_F(IS_StateMachineMvD1LiveTest, AnAutoSetupFromIdleGoesOnInAutoMode)
{
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Auto Setup done\"]]"), machine->AutoSetup(0, 0));
    ASSERT_TRUE(Eventually([&] { return machine->CommandValue() == IS_StateMachineBase::AutoMode; }));
    ASSERT_TRUE(AcquiresFrom(0));
    StopAndRest();
}

// The auto-setup's message gives the seconds it took: none on a counter
// held still, and no negative time where there is no performance counter.
TEST_F(IS_StateMachineMvD1LiveTest, AnAutoSetupShowsTheTimeItTook)
{
    for (const bool counter : {true, false}) {
        SCOPED_TRACE(counter ? "held counter" : "no counter");
        machine.reset();
        const PerformanceCounterHold hold(0, counter);
        machine = std::make_unique<IS_StateMachineMvD1Live>(*kx823);
        ASSERT_TRUE(machine->WaitForRest(RestMs));
        TakeLines();
        EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Auto Setup done\"]]"),
                  machine->AutoSetup(0, 0));
        QStringList shown;
        ASSERT_TRUE(Eventually([&] {
            shown += Messages(TakeLines(), QStringLiteral("Auto setup on"));
            return !shown.isEmpty();
        }));
        StopAndRest();
        machine.reset();
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("\\((\\S+) s\\)$")).match(shown.first());
        ASSERT_TRUE(match.hasMatch()) << shown.first().toStdString();
        bool number = false;
        const double seconds = match.captured(1).toDouble(&number);
        ASSERT_TRUE(number) << shown.first().toStdString();
        EXPECT_GE(seconds, 0.0) << shown.first().toStdString();
        if (counter) {
            EXPECT_EQ(0.0, seconds) << shown.first().toStdString();
        }
    }
}

// A run waiting for its digitizer's interrupt sees the auto-setup's stop
// only when the driver's wait ends: here the wait holds the worker 1.5 s,
// longer than the three 250 ms waits alone, shorter than those and the
// machine's 2 s interrupt time-out. The auto-setup then runs and goes on in
// auto mode instead of answering that the instrument is busy.
TEST_F(IS_StateMachineMvD1LiveTest, AnAutoSetupWaitsOutTheInterruptWaitOfTheRunItStops)
{
    IS_Options::instance()->SetValue(QStringLiteral("Performance/IRQTimeout"), 2000);
    ASSERT_NO_FATAL_FAILURE(MakeMachineWaiting(true));
    ASSERT_TRUE(
        kx823->ConfigureFromText(QStringLiteral("[simTrigRate=0]")).startsWith(QStringLiteral("[info=")));
    using Wait = decltype(MorvnD1_waitForEndOfAcquisition);
    std::atomic<bool> waiting = false;
    MvDriverDouble::Replace<Wait>("MorvnD1_waitForEndOfAcquisition", 1, [&waiting](ViSession, ViInt32) {
        waiting = true;
        QThread::msleep(1500);
        return static_cast<ViStatus>(MORVANE_ERROR_ACQ_TIMEOUT);
    });
    machine->Run(2);
    ASSERT_TRUE(Eventually([&] { return waiting.load(); }));
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Auto Setup done\"]]"), machine->AutoSetup(0, 0));
    ASSERT_TRUE(Eventually([&] { return machine->CommandValue() == IS_StateMachineBase::AutoMode; }));
    StopAndRest();
}

// An interrupt time-out of weeks (the largest the options hold, which an
// infinity in the host's options text becomes) does not hold the caller for
// weeks: a run that never leaves the driver's wait ends the auto-setup's
// wait after 2000 s, as busy. The performance counter stands for the clock,
// moved on until the call returns; a watchdog ends the driver's wait after
// a bound that only a wait without end reaches, so the test ends either way.
TEST_F(IS_StateMachineMvD1LiveTest, AnInterruptTimeOutOfWeeksEndsTheAutoSetupsWaitAfter2000Seconds)
{
    IS_Options::instance()->SetValue(QStringLiteral("Performance/IRQTimeout"),
                                     std::numeric_limits<int32_t>::max());
    ASSERT_NO_FATAL_FAILURE(MakeMachineWaiting(true));
    IS_Options::instance()->SetValue(QStringLiteral("Performance/IRQTimeout"), 250);
    ASSERT_TRUE(
        kx823->ConfigureFromText(QStringLiteral("[simTrigRate=0]")).startsWith(QStringLiteral("[info=")));
    using Wait = decltype(MorvnD1_waitForEndOfAcquisition);
    std::atomic<bool> waiting = false;
    std::atomic<bool> released = false;
    MvDriverDouble::Replace<Wait>("MorvnD1_waitForEndOfAcquisition", 0, [&](ViSession, ViInt32) {
        waiting = true;
        while (!released) {
            QThread::msleep(1);
        }
        return static_cast<ViStatus>(MORVANE_ERROR_ACQ_TIMEOUT);
    });
    machine->Run(2);
    ASSERT_TRUE(Eventually([&] { return waiting.load(); }));
    QString reply;
    {
        Watchdog watchdog(std::chrono::seconds(60), [&] { released = true; });
        {
            const MovingPerformanceCounter clock(100.0);
            reply = machine->AutoSetup(0, 0);
        }
        watchdog.End();
    }
    released = true;
    EXPECT_TRUE(reply.startsWith(QStringLiteral("[warning=")) &&
                reply.contains(QStringLiteral("Instrument is currently busy")))
        << reply.toStdString();
    StopAndRest();
}

// A run that sleeps before each poll of its digitizer sees the auto-setup's
// stop only when the sleep ends: here a 2 s sleep, longer than the three
// 250 ms waits alone. The auto-setup waits it out, runs and goes on in auto
// mode instead of answering that the instrument is busy.
TEST_F(IS_StateMachineMvD1LiveTest, AnAutoSetupWaitsOutTheSleepOfTheRunItStops)
{
    machine.reset();
    MvDriverDouble::Reset();
    IS_Options::instance()->SetValue(QStringLiteral("Performance/EnableSleep"), 1);
    IS_Options::instance()->SetValue(QStringLiteral("Performance/SleepValue"), 2000);
    machine = std::make_unique<IS_StateMachineMvD1Live>(*kx823);
    IS_Options::instance()->SetValue(QStringLiteral("Performance/EnableSleep"), 0);
    IS_Options::instance()->SetValue(QStringLiteral("Performance/SleepValue"), 1);
    ASSERT_TRUE(machine->WaitForRest(RestMs));
    ASSERT_TRUE(
        kx823->ConfigureFromText(QStringLiteral("[simTrigRate=0]")).startsWith(QStringLiteral("[info=")));
    using Acquire = decltype(MorvnD1_acquire);
    std::atomic<bool> started = false;
    MvDriverDouble::Replace<Acquire>("MorvnD1_acquire", 1, [&started](ViSession handle) {
        const ViStatus status = MvDriverDouble::Driver<Acquire>("MorvnD1_acquire")(handle);
        started = true;
        return status;
    });
    machine->Run(2);
    ASSERT_TRUE(Eventually([&] { return started.load(); }));
    // Time for the worker to pass its stop check into the sleep.
    QThread::msleep(100);
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Auto Setup done\"]]"), machine->AutoSetup(0, 0));
    ASSERT_TRUE(Eventually([&] { return machine->CommandValue() == IS_StateMachineBase::AutoMode; }));
    StopAndRest();
}

// A stop or a run asked for while the auto-setup runs (here: as it stops
// the digitizer at its end) is the later request: after a stop the machine
// rests, after a run it goes on in that run's mode, as the replies said,
// instead of going on in auto mode. The machine counts as busy for the
// whole auto-setup.
TEST_F(IS_StateMachineMvD1LiveTest, AStopOrARunDuringAnAutoSetupIsTheOneServed)
{
    HoldDriverStops();
    for (const int32_t runMode : {0, 2}) {
        SCOPED_TRACE(runMode == 0 ? "stop" : "normal mode");
        heldStops = 0;
        holdStops = true;
        EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Auto Setup done\"]]"),
                  machine->AutoSetup(0, 0));
        ASSERT_TRUE(Eventually([&] { return heldStops > 0; }));
        EXPECT_EQ(QStringLiteral("in auto setup"), machine->StateName(IS_StateMachineBase::CurrentState));
        if (runMode == 0) {
            machine->RequestStop();
        } else {
            EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Run mode changed to (Normal Mode)\"]]"),
                      machine->Run(runMode));
        }
        // The run took the command over; the auto-setup is busy to its end.
        EXPECT_TRUE(machine->IsBusy());
        holdStops = false;
        if (runMode == 0) {
            ASSERT_TRUE(
                Eventually([&] { return machine->CommandValue() == IS_StateMachineBase::NoCommand; }));
            ASSERT_TRUE(machine->WaitForRest(RestMs));
            const int32_t count = kx823->AcquisitionCount();
            QThread::msleep(100);
            EXPECT_EQ(count, kx823->AcquisitionCount());
            EXPECT_EQ(IS_StateMachineBase::NoCommand, machine->CommandValue());
            continue;
        }
        ASSERT_TRUE(AcquiresFrom(kx823->AcquisitionCount()));
        EXPECT_EQ(IS_StateMachineBase::NormalMode, machine->CommandValue());
        StopAndRest();
    }
}

// A stop given after the auto-setup was accepted, before the worker takes
// it up (here: held as it steps from idle), ends the machine after the
// auto-setup instead of going on in auto mode after the client was told
// "Stopped"; a run given after that stop is the later request and goes on.
TEST_F(IS_StateMachineMvD1LiveTest, AStopBeforeTheAutoSetupStartsEndsItThere)
{
    StopBeforeTheIdleStepTakes(
        IS_StateMachineBase::AutoSetupCommand,
        QStringLiteral("[info=[status=663554][msg=\"Auto Setup done\"]]"), true,
        [&] { return machine->AutoSetup(0, 0); },
        [&] {
            const int32_t count = kx823->AcquisitionCount();
            QThread::msleep(100);
            EXPECT_EQ(count, kx823->AcquisitionCount());
        });
}

// A stop given after a finder was taken in idle, before the idle step
// begins it, ends the finder there (the idle step forgets the request): no
// blink, the LED stays off, and the machine rests at once, so that a
// calibration or a run asked for right after the stop finds it ready. A
// run given after the stop is served.
TEST_F(IS_StateMachineMvD1LiveTest, AStopBeforeTheFinderStartsEndsItThere)
{
    StopBeforeTheIdleStepTakes(
        IS_StateMachineBase::Finder, QStringLiteral("[info=[status=663554][msg=\"Blinking\"]]"), false,
        [&] { return machine->InstrumentFinder(50); },
        [&] {
            EXPECT_EQ(QStringLiteral("idle"), machine->StateName(IS_StateMachineBase::CurrentState));
            EXPECT_EQ(0, kx823->LEDColor());
        });
}

// A stop given just after the idle step read a run or a finder, before the
// step begins it: the client was told "Stopped" and the machine looked idle,
// so nothing starts (no acquisition, no blink) and a calibration asked for
// right after the stop is taken and calibrates.
TEST_F(IS_StateMachineMvD1LiveTest, AStopAsTheIdleStepBeginsARunOrAFinderStartsNothing)
{
    class StoppedAsBegun : public IS_StateMachineMvD1Live
    {
    public:
        using IS_StateMachineMvD1Live::IS_StateMachineMvD1Live;

        std::atomic<bool> stopAndCalibrate{false};
        QString calibration;

        int32_t EnterStartingAcquisition() override
        {
            StopAndCalibrate();
            return IS_StateMachineMvD1Live::EnterStartingAcquisition();
        }

        int32_t EnterBlinking() override
        {
            StopAndCalibrate();
            return IS_StateMachineMvD1Live::EnterBlinking();
        }

    private:
        void StopAndCalibrate()
        {
            if (stopAndCalibrate.exchange(false)) {
                RequestStop();
                calibration = Calibrate(false);
            }
        }
    };
    for (const int32_t mode : {1, 2, 3, 0}) {
        SCOPED_TRACE(mode);
        machine.reset();
        MvDriverDouble::Reset();
        auto* stopped = new StoppedAsBegun(*kx823);
        machine.reset(stopped);
        ASSERT_TRUE(machine->WaitForRest(RestMs));
        stopped->stopAndCalibrate = true;
        const QString taken = mode > 0 ? machine->Run(mode) : machine->InstrumentFinder(50);
        ASSERT_TRUE(taken.contains(QLatin1String(mode > 0 ? "Running (" : "\"Blinking\"")))
            << taken.toStdString();
        ASSERT_TRUE(Eventually([&] { return !stopped->stopAndCalibrate && machine->WaitForRest(0); }));
        EXPECT_TRUE(stopped->calibration.contains(QLatin1String("\"Calibrating\"")))
            << stopped->calibration.toStdString();
        EXPECT_EQ(0, MvDriverDouble::Calls("MorvnD1_acquire"));
        EXPECT_EQ(1, MvDriverDouble::Calls("Morvn_calibrateEx"));
        EXPECT_EQ(0, kx823->LEDColor());
        EXPECT_EQ(IS_StateMachineBase::NoCommand, machine->CommandValue());
    }
}

// Requests given while the machine reads the temperature (held as the
// reading's step begins) end as they were answered: a single run asked for
// during a reading from idle is still to be made, the reading after a
// single run's acquisition ends that run, and a stop given during a normal
// run's reading starts no acquisition after the client was told "Stopped".
TEST_F(IS_StateMachineMvD1LiveTest, RequestsGivenWhileTheTemperatureIsReadEndAsAnswered)
{
    using HeldReading = HeldAtState<IS_StateMachineMvD1Live, IS_StateMachineMvD1Live::ReadingTemperature>;
    struct Case
    {
        const char* name;
        std::function<QString(IS_StateMachineBase&)> start;
        std::function<QString(IS_StateMachineBase&)> during;
        const char* answered;
        // The acquisitions started from the request given during the reading.
        int32_t started;
    };
    const Case cases[] = {
        {"a single run during a reading from idle",
         [](IS_StateMachineBase& m) { return m.UpdateTemperature(); },
         [](IS_StateMachineBase& m) { return m.Run(1); }, "(Single Mode)", 1},
        {"the reading after a single run", [](IS_StateMachineBase& m) { return m.Run(1); },
         [](IS_StateMachineBase&) { return QStringLiteral("nothing"); }, "nothing", 0},
        {"a stop during a normal run's reading", [](IS_StateMachineBase& m) { return m.Run(2); },
         [](IS_StateMachineBase& m) { return m.RequestStop(); }, "Stopped", 0},
    };
    machine.reset();
    auto* held = new HeldReading(*kx823);
    machine.reset(held);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_TRUE(machine->WaitForRest(RestMs));
        held->reached = false;
        held->release = false;
        held->hold = true;
        test.start(*machine);
        ASSERT_TRUE(Eventually([&] { return held->reached.load(); }));
        const int32_t before = MvDriverDouble::Calls("MorvnD1_acquire");
        const QString reply = test.during(*machine);
        EXPECT_TRUE(reply.contains(QLatin1String(test.answered))) << reply.toStdString();
        held->release = true;
        ASSERT_TRUE(Eventually([&] {
            return machine->CommandValue() == IS_StateMachineBase::NoCommand && machine->WaitForRest(0);
        })) << "state "
            << machine->StateValue() << ", command " << machine->CommandValue();
        QThread::msleep(50);
        EXPECT_EQ(before + test.started, MvDriverDouble::Calls("MorvnD1_acquire"));
        EXPECT_EQ(QStringLiteral("idle"), machine->StateName(IS_StateMachineBase::CurrentState));
        EXPECT_TRUE(machine->ErrorProperty().isEmpty()) << machine->ErrorProperty().toStdString();
    }
}

// A command taken in idle that the worker has not begun (held before its
// idle step) keeps the machine busy for other requests: a temperature
// reading asked for then is refused, and the run goes on, as its reply
// said. The same calibration asked for again joins the one taken.
TEST_F(IS_StateMachineMvD1LiveTest, ACommandTakenInIdleAndNotBegunIsNotTakenOver)
{
    machine.reset();
    auto* running = new HeldFromIdle(*kx823, IS_StateMachineBase::NormalMode);
    machine.reset(running);
    ASSERT_TRUE(machine->WaitForRest(RestMs));
    running->hold = true;
    EXPECT_TRUE(machine->Run(2).contains(QLatin1String("Running (Normal Mode)")));
    ASSERT_TRUE(Eventually([&] { return running->reached.load(); }));
    EXPECT_TRUE(machine->UpdateTemperature().contains(QLatin1String("busy")));
    running->release = true;
    EXPECT_TRUE(AcquiresFrom(kx823->AcquisitionCount()));
    EXPECT_EQ(IS_StateMachineBase::NormalMode, machine->CommandValue());
    StopAndRest();

    machine.reset();
    auto* calibrating = new HeldFromIdle(*kx823, IS_StateMachineBase::Calibration);
    machine.reset(calibrating);
    ASSERT_TRUE(machine->WaitForRest(RestMs));
    calibrating->hold = true;
    EXPECT_TRUE(machine->Calibrate(false).contains(QLatin1String("Calibrating")));
    ASSERT_TRUE(Eventually([&] { return calibrating->reached.load(); }));
    EXPECT_TRUE(machine->Calibrate(false).contains(QLatin1String("Calibrating")));
    calibrating->release = true;
    ASSERT_TRUE(Eventually([&] {
        return machine->CommandValue() == IS_StateMachineBase::NoCommand && machine->WaitForRest(0);
    }));
    EXPECT_EQ(QStringLiteral("idle"), machine->StateName(IS_StateMachineBase::CurrentState));
}

// A calibration the machine took, held as its worker steps from idle to
// begin it: the machine still reads "idle", yet the instrument calibrates,
// so the instrument keeps it as its active machine. Switched to another one
// (a single shot asked for then), the calibration ran in a machine no longer
// active while the active one armed a shot, and the server's calibration
// queue, asking the active machine whether it was busy, took the
// calibration for ended before it began.
TEST_F(IS_StateMachineMvD1LiveTest, ACalibrationTakenAndNotBegunKeepsTheMachineActive)
{
    machine.reset();
    auto* calibrating = new HeldFromIdle(*kx823, IS_StateMachineBase::Calibration);
    machine.reset(calibrating);
    ASSERT_TRUE(machine->WaitForRest(RestMs));
    IS_StateMachineBase* const before = kx823->ActiveStateMachine();
    kx823->DetachMachine();
    ASSERT_TRUE(kx823->SetActiveStateMachine(calibrating).contains(QLatin1String("Initialized")));
    ScriptedStateMachine other(*kx823);
    calibrating->hold = true;
    EXPECT_TRUE(machine->Calibrate(false).contains(QLatin1String("Calibrating")));
    ASSERT_TRUE(Eventually([&] { return calibrating->reached.load(); }));
    EXPECT_EQ(QStringLiteral("idle"), machine->StateName(IS_StateMachineBase::CurrentState));
    EXPECT_EQ(
        QStringLiteral("[error=[status=-2146820095][msg=\"Instrument is calibrating - Cannot change State "
                       "Machine\"]]"),
        kx823->SetActiveStateMachine(&other));
    EXPECT_EQ(calibrating, kx823->ActiveStateMachine());
    EXPECT_TRUE(kx823->IsMachineBusy());
    calibrating->release = true;
    ASSERT_TRUE(Eventually([&] {
        return machine->CommandValue() == IS_StateMachineBase::NoCommand && machine->WaitForRest(0);
    }));
    EXPECT_EQ(1, MvDriverDouble::Calls("Morvn_calibrateEx"));
    // Once the calibration is over the switch is taken.
    EXPECT_TRUE(kx823->SetActiveStateMachine(&other).contains(QLatin1String("Activated the State Machine")));
    kx823->DetachMachine();
    kx823->SetActiveStateMachine(before);
}

// A run given while the machine calibrates is told "Run mode changed": it
// goes on once the calibration ends, and a stop given after it still ends
// it. The machine counts as busy for the whole calibration.
TEST_F(IS_StateMachineMvD1LiveTest, ARunDuringACalibrationGoesOnAfterIt)
{
    for (const bool stopAfterRun : {true, false}) {
        SCOPED_TRACE(stopAfterRun ? "run, then stop" : "run");
        HeldCalibration calibration;
        EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Calibrating\"]]"), machine->Calibrate(false));
        ASSERT_TRUE(Eventually([&] { return calibration.Calls() > 0; }));
        EXPECT_EQ(QStringLiteral("calibrating"), machine->StateName(IS_StateMachineBase::CurrentState));
        EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Run mode changed to (Normal Mode)\"]]"),
                  machine->Run(2));
        if (stopAfterRun) {
            EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Stopped\"]]"), machine->RequestStop());
        }
        EXPECT_TRUE(machine->IsBusy());
        const int32_t count = kx823->AcquisitionCount();
        calibration.Release();
        if (stopAfterRun) {
            ASSERT_TRUE(Eventually(
                [&] { return machine->StateValue() == IS_StateMachineBase::Idle && !machine->IsBusy(); }));
            ASSERT_TRUE(machine->WaitForRest(RestMs));
            QThread::msleep(100);
            EXPECT_EQ(count, kx823->AcquisitionCount());
            EXPECT_EQ(IS_StateMachineBase::NoCommand, machine->CommandValue());
            continue;
        }
        EXPECT_TRUE(AcquiresFrom(count));
        EXPECT_EQ(IS_StateMachineBase::NormalMode, machine->CommandValue());
        StopAndRest();
    }
}

// A run or a finder the idle machine took is pending while its idle step
// reads the acquisition status: the client was told it runs. A calibration
// asked for then (the server's queue starting the calibration it took
// earlier) must not take the command over and drop the run unseen: the
// machine is busy, as it is once the run has started.
TEST_F(IS_StateMachineMvD1LiveTest, ACalibrationDoesNotTakeOverARunTakenInIdle)
{
    struct Case
    {
        const char* taken;
        int32_t mode;
    };
    const Case cases[] = {{"Run 1", 1}, {"Run 2", 2}, {"Run 3", 3}, {"Finder", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.taken);
        MvDriverDouble::Reset();
        ASSERT_TRUE(machine->WaitForRest(RestMs));
        heldReads = 0;
        HoldStatusReads();
        const int32_t count = kx823->AcquisitionCount();
        holdReads = true;
        const QString taken = c.mode > 0 ? machine->Run(c.mode) : machine->InstrumentFinder(3);
        ASSERT_TRUE(taken.contains(QLatin1String(c.mode > 0 ? "Running (" : "\"Blinking\"")))
            << taken.toStdString();
        ASSERT_TRUE(Eventually([&] { return heldReads > 0; }));
        EXPECT_EQ(IS_StateMachineBase::Idle, machine->StateValue());
        const QString calibration = machine->Calibrate(false);
        EXPECT_FALSE(calibration.contains(QLatin1String("\"Calibrating\""))) << calibration.toStdString();
        holdReads = false;
        if (c.mode == 0) {
            EXPECT_TRUE(Eventually([&] { return machine->StateValue() == IS_StateMachineBase::Blinking; }));
        } else if (c.mode == 1) {
            EXPECT_TRUE(Eventually([&] { return kx823->AcquisitionCount() > count; }));
        } else {
            EXPECT_TRUE(AcquiresFrom(count));
            EXPECT_EQ(c.mode, machine->CommandValue());
        }
        EXPECT_EQ(0, MvDriverDouble::Calls("Morvn_calibrateEx"));
        StopAndRest();
    }
}

// A finder given while the idle step reads the status for the finder it
// took is accepted, as one given in idle or while blinking is: only its
// count changes, for the next cycle.
TEST_F(IS_StateMachineMvD1LiveTest, AFinderGivenBeforeTheIdleStepBeginsAFinderIsTaken)
{
    ASSERT_TRUE(machine->WaitForRest(RestMs));
    heldReads = 0;
    HoldStatusReads();
    holdReads = true;
    EXPECT_TRUE(machine->InstrumentFinder(3).contains(QLatin1String("\"Blinking\"")));
    ASSERT_TRUE(Eventually([&] { return heldReads > 0; }));
    EXPECT_EQ(IS_StateMachineBase::Idle, machine->StateValue());
    const QString second = machine->InstrumentFinder(1);
    EXPECT_TRUE(second.contains(QLatin1String("\"Blinking\""))) << second.toStdString();
    holdReads = false;
    EXPECT_TRUE(Eventually([&] { return machine->StateValue() == IS_StateMachineBase::Blinking; }));
    StopAndRest();
}

// A run asked for after a stop that the running machine has not acted on
// yet (here: while it polls the end of an acquisition, or reads one) is
// the later request: it is told "Run mode changed" and must go on in that
// mode, not end at the stop. A single acquisition still ends after its
// acquisition is read.
TEST_F(IS_StateMachineMvD1LiveTest, ARunAfterAStopNotYetSeenGoesOn)
{
    struct Case
    {
        const char* heldIn;
        int32_t mode;
    };
    const Case cases[] = {{"MorvnD1_acqDone", 1},  {"MorvnD1_acqDone", 2},  {"MorvnD1_acqDone", 3},
                          {"MorvnD1_readData", 1}, {"MorvnD1_readData", 2}, {"MorvnD1_readData", 3}};
    std::atomic<bool> hold{true};
    std::atomic<int32_t> held{0};
    // A failed check must not leave the worker held in the driver call.
    const std::unique_ptr<void, std::function<void(void*)>> release(&hold, [&](void*) {
        hold = false;
        machine.reset();
        MvDriverDouble::Reset();
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.heldIn << " mode " << c.mode);
        MvDriverDouble::Reset();
        hold = true;
        held = 0;
        const auto wait = [&] {
            ++held;
            while (hold) {
                QThread::msleep(1);
            }
        };
        if (QLatin1String(c.heldIn) == QLatin1String("MorvnD1_acqDone")) {
            using Done = decltype(MorvnD1_acqDone);
            MvDriverDouble::Replace<Done>("MorvnD1_acqDone", 0, [&](ViSession handle, ViBoolean* done) {
                wait();
                return MvDriverDouble::Driver<Done>("MorvnD1_acqDone")(handle, done);
            });
        } else {
            using ReadData = decltype(MorvnD1_readData);
            MvDriverDouble::Replace<ReadData>(
                "MorvnD1_readData", 0,
                [&](ViSession handle, ViInt32 channel, MvReadParameters* parameters, ViAddr data,
                    MvDataDescriptor* descriptor, ViAddr segments) {
                    wait();
                    return MvDriverDouble::Driver<ReadData>("MorvnD1_readData")(handle, channel, parameters,
                                                                                data, descriptor, segments);
                });
        }
        machine->Run(2);
        ASSERT_TRUE(Eventually([&] { return held > 0; }));
        machine->RequestStop();
        EXPECT_TRUE(machine->Run(c.mode).contains(QLatin1String("Run mode changed")));
        // The reads done before the held call; a held read is counted
        // already but has not read yet.
        const bool readHeld = QLatin1String(c.heldIn) == QLatin1String("MorvnD1_readData");
        const int32_t reads = MvDriverDouble::Calls("MorvnD1_readData") - (readHeld ? 1 : 0);
        hold = false;
        if (c.mode == 1) {
            ASSERT_TRUE(
                Eventually([&] { return machine->CommandValue() == IS_StateMachineBase::NoCommand; }));
            ASSERT_TRUE(machine->WaitForRest(RestMs));
            // The acquisition was read and published.
            EXPECT_LT(reads, MvDriverDouble::Calls("MorvnD1_readData"));
            EXPECT_TRUE(PoolIs([](const auto& pool) { return pool.IsCurrentBlockFilled(); }));
        } else {
            const int32_t count = kx823->AcquisitionCount();
            EXPECT_TRUE(AcquiresFrom(count));
            EXPECT_EQ(c.mode == 2 ? IS_StateMachineBase::NormalMode : IS_StateMachineBase::AutoMode,
                      machine->CommandValue());
        }
        StopAndRest();
    }
}

// With auto-store on, a normal run whose blocks are all waiting for the
// storer waits for one to be stored: it neither stops the instrument nor
// prepares a pool again, and goes on as soon as a block is free.
TEST_F(IS_StateMachineMvD1LiveTest, ARunWaitingForTheStorerKeepsItsPool)
{
    ASSERT_NO_FATAL_FAILURE(MakeStoringMachine(2));
    BufferKeepingDigitizer& digitizer = *storing;
    const int32_t stops = MvDriverDouble::Calls("MorvnD1_stopAcquisition");
    const int32_t before = digitizer.AcquisitionCount();
    machine->Run(2);
    ASSERT_TRUE(Eventually(
        [&] { return PoolIs([](const auto& pool) { return pool.BlockCount() == 2 && pool.IsEnabled(); }); }));
    const auto pool = Pool();
    const auto allFilled = [&] {
        return pool->StateOf(0) == IS_WaveformProducerConsumerBase::Filled &&
               pool->StateOf(1) == IS_WaveformProducerConsumerBase::Filled;
    };
    for (int32_t stored = 0; stored < 3; ++stored) {
        SCOPED_TRACE(stored);
        // Both blocks filled and one more acquisition ended that has no
        // block to go to: the machine waits with it.
        const int32_t count = before + 3 + stored;
        ASSERT_TRUE(Eventually([&] { return allFilled() && digitizer.AcquisitionCount() >= count; }));
        QThread::msleep(50);
        EXPECT_EQ(count, digitizer.AcquisitionCount());
        EXPECT_EQ(stops, MvDriverDouble::Calls("MorvnD1_stopAcquisition"));
        EXPECT_EQ(pool, Pool());
        // The storer takes the oldest block and frees it.
        const int32_t block = pool->AcquireForRead(true);
        ASSERT_LE(0, block);
        pool->ReleaseRead(block, true);
    }
    ASSERT_TRUE(Eventually(allFilled));
    EXPECT_EQ(stops, MvDriverDouble::Calls("MorvnD1_stopAcquisition"));
    EXPECT_EQ(IS_StateMachineBase::NormalMode, machine->CommandValue());
    StopAndRest();
    machine.reset();
}

// A run waiting for the storer when the auto-store is switched off (its run
// ended, and the stop it asked for was withdrawn by a run before the machine
// saw it) waits for no one: no block is stored again, so the run starts over
// with a pool of its own and acquires on.
TEST_F(IS_StateMachineMvD1LiveTest, ARunWaitingForAStorerThatLeftGoesOn)
{
    ASSERT_NO_FATAL_FAILURE(MakeStoringMachine(3));
    BufferKeepingDigitizer& digitizer = *storing;
    machine->Run(2);
    ASSERT_TRUE(Eventually([&] { return PoolIs([](const auto& pool) { return pool.BlockCount() == 3; }); }));
    const auto storePool = Pool();
    ASSERT_TRUE(Eventually([&] {
        return storePool->StateOf(2) == IS_WaveformProducerConsumerBase::Filled &&
               machine->StateName(IS_StateMachineBase::CurrentState) == QLatin1String("acq complete");
    }));
    const int32_t waiting = digitizer.AcquisitionCount();
    digitizer.SetAttributeValueText(QStringLiteral("rnAutoStoreEnable"), QStringLiteral("off"));
    EXPECT_TRUE(Eventually([&] { return digitizer.AcquisitionCount() >= waiting + 5; }))
        << machine->StateName(IS_StateMachineBase::CurrentState).toStdString();
    EXPECT_NE(storePool.get(), Pool().get());
    EXPECT_EQ(IS_StateMachineBase::NormalMode, machine->CommandValue());
    StopAndRest();
    machine.reset();
}

// The finder blinks the module's LED until a stop, which switches the LED
// off and leaves the machine idle and ready for the next run.
TEST_F(IS_StateMachineMvD1LiveTest, AStopEndsTheFinderWithTheLedOffAndTheMachineReady)
{
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Blinking\"]]"), machine->InstrumentFinder(1));
    ASSERT_TRUE(Eventually([&] { return kx823->LEDColor() == 1; }));
    EXPECT_EQ(QStringLiteral("blinking"), machine->StateName(IS_StateMachineBase::CurrentState));
    StopAndRest();
    EXPECT_EQ(0, kx823->LEDColor());
    EXPECT_EQ(QStringLiteral("idle"), machine->StateName(IS_StateMachineBase::CurrentState));
    EXPECT_EQ(0, MvDriverDouble::Calls("MorvnD1_acquire"));
    machine->Run(2);
    EXPECT_TRUE(AcquiresFrom(0));
    StopAndRest();
}

namespace {

// A live machine whose temperature reading and finder blink step pass a
// hook, as the driver double's calls do.
class HookedD1Live : public IS_StateMachineMvD1Live
{
public:
    using IS_StateMachineMvD1Live::IS_StateMachineMvD1Live;

    int32_t ReadTemperature() override
    {
        ++temperatureReads;
        hook("temperature");
        return IS_StateMachineMvD1Live::ReadTemperature();
    }

    int32_t BlinkStep() override
    {
        hook("blink");
        return IS_StateMachineMvD1Live::BlinkStep();
    }

    std::function<void(const char*)> hook = [](const char*) {};
    std::atomic<int32_t> temperatureReads{0};
};

// What a client asks of the live machine, by name.
enum class Ask
{
    Run1,
    Run2,
    Run3,
    Run4,
    Stop,
    Calibrate,
    Temperature,
    Finder,
    Unlock,
    AttributeWrite,
    ConfigurationLoad,
    AutoSetup
};

const char* AskName(Ask ask)
{
    static const char* const names[] = {"Run 1",
                                        "Run 2",
                                        "Run 3",
                                        "Run 4",
                                        "Stop",
                                        "Calibrate",
                                        "Temperature",
                                        "Finder",
                                        "Unlock",
                                        "attribute write",
                                        "configuration load",
                                        "AutoSetup"};
    return names[static_cast<int>(ask)];
}

// How the machine should end after a sequence of requests, from the
// replies it gave: resting idle, going on in a run mode, or blinking.
struct Promise
{
    enum Kind
    {
        Idle,
        Running,
        Blinking
    } kind = Running;
    int32_t mode = 2;
    bool calibration = false;
    bool temperature = false;
};

void Keep(Promise& promise, Ask ask, const QString& reply)
{
    const bool accepted =
        reply.contains(QLatin1String("Running (")) || reply.contains(QLatin1String("Run mode changed to ("));
    switch (ask) {
    case Ask::Run1:
    case Ask::Run2:
    case Ask::Run3:
    case Ask::Run4:
        if (accepted) {
            promise.kind = Promise::Running;
            promise.mode = static_cast<int32_t>(ask) - static_cast<int32_t>(Ask::Run1) + 1;
        }
        break;
    case Ask::Stop:
        promise.kind = Promise::Idle;
        break;
    case Ask::Calibrate:
        if (reply.contains(QLatin1String("\"Calibrating\""))) {
            promise.calibration = true;
            promise.kind = Promise::Idle;
        }
        break;
    case Ask::Temperature:
        if (reply.contains(QLatin1String("Updating temperature"))) {
            promise.temperature = true;
            promise.kind = Promise::Idle;
        }
        break;
    case Ask::Finder:
        if (reply.contains(QLatin1String("\"Blinking\""))) {
            promise.kind = Promise::Blinking;
        }
        break;
    case Ask::AutoSetup:
        // A refused auto-setup still stopped the run.
        if (reply.contains(QLatin1String("Auto Setup done"))) {
            promise.kind = Promise::Running;
            promise.mode = 3;
        } else {
            promise.kind = Promise::Idle;
        }
        break;
    default:
        break;
    }
}

} // namespace

// Every request and short sequence of requests, made from inside each
// library call the live machine makes in a run (the first call after the
// hook is armed), ends as the replies promised: idle after a last stop, in
// the mode of a last accepted run, blinking after an accepted finder; an
// accepted calibration or temperature reading is served. The requests come
// from a thread of their own, as the server's do; the call waits a while
// for them, so a request that needs the instrument mutex the call holds
// completes after it.
TEST_F(IS_StateMachineMvD1LiveTest, RequestsMadeInsideEachLibraryCallEndAsTheRepliesPromised)
{
    struct Call
    {
        const char* name;
        // What makes the call come once the run goes: nothing, a stop, a
        // settings change, a calibration or a finder from idle.
        enum Provoke
        {
            Nothing,
            Stop,
            SettingsChange,
            CalibrateFromIdle,
            TemperatureFromIdle,
            FinderFromIdle,
            TemperatureDuringRun
        } provoke;
    };
    const Call calls[] = {{"MorvnD1_acquire", Call::Nothing},
                          {"MorvnD1_acqDone", Call::Nothing},
                          {"MorvnD1_readData", Call::Nothing},
                          {"temperature", Call::TemperatureDuringRun},
                          {"MorvnD1_getAcqStatus", Call::SettingsChange},
                          {"MorvnD1_stopAcquisition", Call::Stop},
                          {"MorvnD1_stopAcquisition", Call::SettingsChange},
                          {"Morvn_calibrateEx", Call::CalibrateFromIdle},
                          {"temperature", Call::TemperatureFromIdle},
                          {"blink", Call::FinderFromIdle}};
    const std::vector<std::vector<Ask>> sequences = {{Ask::Run1},
                                                     {Ask::Run2},
                                                     {Ask::Run3},
                                                     {Ask::Run4},
                                                     {Ask::Stop},
                                                     {Ask::Stop, Ask::Run3},
                                                     {Ask::Run3, Ask::Stop},
                                                     {Ask::Run3, Ask::Stop, Ask::Run1},
                                                     {Ask::Stop, Ask::Run3, Ask::Stop},
                                                     {Ask::Calibrate},
                                                     {Ask::Stop, Ask::Calibrate},
                                                     {Ask::Temperature},
                                                     {Ask::Stop, Ask::Temperature},
                                                     {Ask::Finder},
                                                     {Ask::Stop, Ask::Finder},
                                                     {Ask::Unlock},
                                                     {Ask::AttributeWrite},
                                                     {Ask::ConfigurationLoad},
                                                     {Ask::Stop, Ask::AttributeWrite},
                                                     {Ask::AutoSetup},
                                                     {Ask::AutoSetup, Ask::Stop}};
    using DriverCall = ViStatus(ViSession);
    for (const Call& call : calls) {
        for (const std::vector<Ask>& sequence : sequences) {
            // A failed check ends its round only.
            [&] {
                std::string asked;
                for (const Ask ask : sequence) {
                    asked += std::string(asked.empty() ? "" : " + ") + AskName(ask);
                }
                SCOPED_TRACE(testing::Message()
                             << "inside " << call.name << " (provoked " << call.provoke << "): " << asked);
                machine.reset();
                MvDriverDouble::Reset();
                ASSERT_TRUE(kx823->ConfigureFromText(QStringLiteral("[samples=200][simTrigRate=1000]"))
                                .startsWith(QStringLiteral("[info=")));
                auto* hooked = new HookedD1Live(*kx823);
                machine.reset(hooked);
                ASSERT_TRUE(machine->WaitForRest(RestMs));
                std::atomic<bool> armed{false};
                std::atomic<bool> fired{false};
                std::vector<QString> replies;
                std::thread requester;
                // Set once the hook's thread has stored the requester: the
                // requester can answer before that store is done.
                std::atomic<bool> launched{false};
                const auto request = [&] {
                    for (const Ask ask : sequence) {
                        QString reply;
                        switch (ask) {
                        case Ask::Run1:
                        case Ask::Run2:
                        case Ask::Run3:
                        case Ask::Run4:
                            reply =
                                machine->Run(static_cast<int32_t>(ask) - static_cast<int32_t>(Ask::Run1) + 1);
                            break;
                        case Ask::Stop:
                            reply = machine->RequestStop();
                            break;
                        case Ask::Calibrate:
                            reply = machine->Calibrate(false);
                            break;
                        case Ask::Temperature:
                            reply = machine->UpdateTemperature();
                            break;
                        case Ask::Finder:
                            reply = machine->InstrumentFinder(1);
                            break;
                        case Ask::Unlock:
                            reply = machine->Unlock();
                            break;
                        case Ask::AttributeWrite:
                            reply = QString::number(kx823->SetAttributeValueText(QStringLiteral("samples"),
                                                                                 QStringLiteral("300")));
                            machine->SettingsChanged();
                            break;
                        case Ask::ConfigurationLoad:
                            reply = kx823->ConfigureFromText(QStringLiteral("[samples=400]"));
                            machine->SettingsChanged();
                            break;
                        case Ask::AutoSetup:
                            reply = machine->AutoSetup(0, 0);
                            break;
                        }
                        replies.push_back(reply);
                    }
                };
                std::atomic<bool> answered{false};
                std::atomic<int32_t> calibrationsAtCall{0};
                std::atomic<int32_t> temperaturesAtCall{0};
                std::atomic<int32_t> acquisitionsAtCall{0};
                const auto inside = [&](const char* function) {
                    if (!armed || std::strcmp(function, call.name) != 0 || fired.exchange(true)) {
                        return;
                    }
                    // What was served before the requests: a request served
                    // must be served after them.
                    calibrationsAtCall = MvDriverDouble::Calls("Morvn_calibrateEx");
                    temperaturesAtCall = hooked->temperatureReads.load();
                    acquisitionsAtCall = kx823->AcquisitionCount();
                    requester = std::thread([&] {
                        request();
                        answered = true;
                    });
                    launched = true;
                    // Long enough for requests that do not wait for the call.
                    QElapsedTimer timer;
                    timer.start();
                    while (!answered && timer.elapsed() < 300) {
                        QThread::msleep(1);
                    }
                };
                hooked->hook = inside;
                using Done = decltype(MorvnD1_acqDone);
                using Status = decltype(MorvnD1_getAcqStatus);
                using ReadData = decltype(MorvnD1_readData);
                using Calibrate = decltype(Morvn_calibrateEx);
                for (const char* name : {"MorvnD1_acquire", "MorvnD1_stopAcquisition"}) {
                    MvDriverDouble::Before<DriverCall>(name, [&, name] { inside(name); });
                }
                MvDriverDouble::Before<Done>("MorvnD1_acqDone", [&] { inside("MorvnD1_acqDone"); });
                MvDriverDouble::Before<Status>("MorvnD1_getAcqStatus",
                                               [&] { inside("MorvnD1_getAcqStatus"); });
                MvDriverDouble::Before<ReadData>("MorvnD1_readData", [&] { inside("MorvnD1_readData"); });
                MvDriverDouble::Before<Calibrate>("Morvn_calibrateEx", [&] { inside("Morvn_calibrateEx"); });
                Promise promise;
                const bool fromRun = call.provoke != Call::CalibrateFromIdle &&
                                     call.provoke != Call::TemperatureFromIdle &&
                                     call.provoke != Call::FinderFromIdle;
                const auto joinRequester = [&] {
                    while (fired && !launched) {
                        QThread::msleep(1);
                    }
                    if (requester.joinable()) {
                        requester.join();
                    }
                };
                // A failed check must not leave the worker or the requester in
                // the calls of this round.
                const std::unique_ptr<void, std::function<void(void*)>> ended(&armed, [&](void*) {
                    joinRequester();
                    machine.reset();
                    MvDriverDouble::Reset();
                });
                if (call.provoke == Call::CalibrateFromIdle || call.provoke == Call::TemperatureFromIdle ||
                    call.provoke == Call::FinderFromIdle) {
                    promise.kind = call.provoke == Call::FinderFromIdle ? Promise::Blinking : Promise::Idle;
                    armed = true;
                    if (call.provoke == Call::CalibrateFromIdle) {
                        promise.calibration = true;
                        EXPECT_TRUE(machine->Calibrate(false).contains(QLatin1String("Calibrating")));
                    } else if (call.provoke == Call::TemperatureFromIdle) {
                        promise.temperature = true;
                        EXPECT_TRUE(
                            machine->UpdateTemperature().contains(QLatin1String("Updating temperature")));
                    } else {
                        EXPECT_TRUE(machine->InstrumentFinder(1).contains(QLatin1String("Blinking")));
                    }
                } else {
                    const int32_t before = kx823->AcquisitionCount();
                    machine->Run(2);
                    ASSERT_TRUE(AcquiresFrom(before));
                    armed = true;
                    if (call.provoke == Call::Stop) {
                        promise.kind = Promise::Idle;
                        machine->RequestStop();
                    } else if (call.provoke == Call::TemperatureDuringRun) {
                        // Refused while running, the request stays for the next
                        // reading.
                        machine->UpdateTemperature();
                    } else if (call.provoke == Call::SettingsChange) {
                        ASSERT_TRUE(Eventually([&] {
                            machine->SettingsChanged();
                            QThread::msleep(1);
                            return fired.load();
                        }));
                    }
                }
                ASSERT_TRUE(Eventually([&] { return fired.load(); })) << "the call did not come";
                ASSERT_TRUE(Eventually([&] { return answered.load(); }));
                // The calibration or reading asked for from idle is the one
                // the call belongs to.
                const int32_t calibrations =
                    call.provoke == Call::CalibrateFromIdle ? 0 : calibrationsAtCall.load();
                const int32_t temperatures =
                    call.provoke == Call::TemperatureFromIdle ? 0 : temperaturesAtCall.load();
                joinRequester();
                for (size_t index = 0; index < sequence.size(); ++index) {
                    Keep(promise, sequence[index], replies[index]);
                }
                std::string said;
                for (const QString& reply : replies) {
                    said += reply.toStdString() + " ";
                }
                SCOPED_TRACE(said);
                const auto where = [&] {
                    return testing::Message()
                           << "state " << machine->StateValue() << ", command " << machine->CommandValue();
                };
                if (promise.calibration) {
                    EXPECT_TRUE(Eventually([&] {
                        return MvDriverDouble::Calls("Morvn_calibrateEx") > calibrations;
                    })) << where();
                }
                if (promise.temperature) {
                    EXPECT_TRUE(Eventually([&] { return hooked->temperatureReads > temperatures; }))
                        << where();
                }
                switch (promise.kind) {
                case Promise::Idle:
                    ASSERT_TRUE(Eventually([&] {
                        return machine->CommandValue() == IS_StateMachineBase::NoCommand &&
                               machine->WaitForRest(0);
                    })) << where();
                    {
                        const int32_t count = kx823->AcquisitionCount();
                        QThread::msleep(50);
                        EXPECT_EQ(count, kx823->AcquisitionCount()) << where();
                        EXPECT_EQ(IS_StateMachineBase::Idle, machine->StateValue());
                    }
                    // The stopped digitizer still serves the last acquisition
                    // it read.
                    if (fromRun) {
                        EXPECT_TRUE(PoolIs([](const auto& pool) { return pool.IsCurrentBlockFilled(); }))
                            << where();
                    }
                    break;
                case Promise::Blinking:
                    EXPECT_TRUE(Eventually([&] { return kx823->LEDColor() == 1; })) << where();
                    EXPECT_EQ(IS_StateMachineBase::Blinking, machine->StateValue()) << where();
                    StopAndRest();
                    EXPECT_EQ(0, kx823->LEDColor());
                    break;
                case Promise::Running:
                    if (promise.mode == 1 || promise.mode == 4) {
                        ASSERT_TRUE(Eventually([&] {
                            return machine->CommandValue() == IS_StateMachineBase::NoCommand &&
                                   machine->WaitForRest(0);
                        })) << where();
                        if (promise.mode == 1) {
                            EXPECT_TRUE(PoolIs([](const auto& pool) { return pool.IsCurrentBlockFilled(); }));
                            // Asked for while nothing ran, the single
                            // acquisition is one more.
                            if (!fromRun) {
                                EXPECT_LT(acquisitionsAtCall.load(), kx823->AcquisitionCount()) << where();
                            }
                        }
                    } else {
                        EXPECT_TRUE(AcquiresFrom(kx823->AcquisitionCount())) << where();
                        EXPECT_EQ(promise.mode, machine->CommandValue()) << where();
                        StopAndRest();
                    }
                    break;
                }
            }();
        }
    }
}

// Requests given while the finder's blink ends for a stop, inside the call
// that switches the LED off, are the later requests: a finder (told
// "Blinking") withdraws the stop and blinks again, a run goes on in its
// mode, and a stop after either leaves the machine idle with the LED off.
TEST_F(IS_StateMachineMvD1LiveTest, RequestsGivenWhileTheFinderEndsAreTheLaterOnes)
{
    class MarkedBlink : public IS_StateMachineMvD1Live
    {
    public:
        using IS_StateMachineMvD1Live::IS_StateMachineMvD1Live;

        int32_t BlinkStep() override
        {
            inBlinkStep = true;
            const int32_t status = IS_StateMachineMvD1Live::BlinkStep();
            inBlinkStep = false;
            return status;
        }

        std::atomic<bool> inBlinkStep{false};
    };
    enum class Ends
    {
        Idle,
        Blinking,
        Running
    };
    struct Case
    {
        const char* name;
        std::vector<int32_t> asks; // 0 finder, -1 stop, else a run mode
        Ends ends;
    };
    const Case cases[] = {{"nothing", {}, Ends::Idle},
                          {"Finder", {0}, Ends::Blinking},
                          {"Finder + Stop", {0, -1}, Ends::Idle},
                          {"Run 2 + Finder", {2, 0}, Ends::Blinking},
                          {"Finder + Run 2", {0, 2}, Ends::Running},
                          {"Run 2 + Stop", {2, -1}, Ends::Idle}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine.reset();
        auto* marked = new MarkedBlink(*kx823);
        machine.reset(marked);
        ASSERT_TRUE(machine->WaitForRest(RestMs));
        std::atomic<bool> armed{false};
        std::atomic<bool> fired{false};
        std::atomic<bool> answered{false};
        QStringList replies;
        kx823->Scripted().led = [&](int32_t colour) {
            if (colour != 0 || !armed || marked->inBlinkStep || fired.exchange(true)) {
                return;
            }
            for (const int32_t ask : c.asks) {
                replies << (ask == 0  ? machine->InstrumentFinder(1)
                            : ask < 0 ? machine->RequestStop()
                                      : machine->Run(ask));
            }
            answered = true;
        };
        ASSERT_EQ(QStringLiteral("[info=[status=663554][msg=\"Blinking\"]]"), machine->InstrumentFinder(1));
        ASSERT_TRUE(Eventually([&] { return kx823->LEDColor() == 1; }));
        armed = true;
        machine->RequestStop();
        ASSERT_TRUE(Eventually([&] { return answered.load(); }));
        for (size_t index = 0; index < c.asks.size(); ++index) {
            const int32_t ask = c.asks[index];
            EXPECT_EQ(ask == 0  ? QStringLiteral("[info=[status=663554][msg=\"Blinking\"]]")
                      : ask < 0 ? QStringLiteral("[info=[status=663554][msg=\"Stopped\"]]")
                                : QStringLiteral(
                                      "[info=[status=663554][msg=\"Run mode changed to (Normal Mode)\"]]"),
                      replies.value(static_cast<qsizetype>(index)));
        }
        const auto where = [&] {
            return testing::Message() << "state " << machine->StateValue() << ", command "
                                      << machine->CommandValue() << ", LED " << kx823->LEDColor();
        };
        switch (c.ends) {
        case Ends::Idle:
            ASSERT_TRUE(Eventually([&] {
                return machine->CommandValue() == IS_StateMachineBase::NoCommand && machine->WaitForRest(0);
            })) << where();
            QThread::msleep(50);
            EXPECT_EQ(IS_StateMachineBase::Idle, machine->StateValue()) << where();
            EXPECT_EQ(0, kx823->LEDColor());
            break;
        case Ends::Blinking:
            EXPECT_TRUE(Eventually([&] {
                return machine->StateValue() == IS_StateMachineBase::Blinking && kx823->LEDColor() == 1;
            })) << where();
            EXPECT_EQ(IS_StateMachineBase::Finder, machine->CommandValue()) << where();
            StopAndRest();
            EXPECT_EQ(0, kx823->LEDColor());
            break;
        case Ends::Running:
            EXPECT_TRUE(AcquiresFrom(kx823->AcquisitionCount())) << where();
            EXPECT_EQ(IS_StateMachineBase::NormalMode, machine->CommandValue()) << where();
            StopAndRest();
            break;
        }
        machine.reset();
        kx823->Scripted().led = nullptr;
    }
}

// A calibration, temperature reading or auto-setup taken in idle is pending
// while the idle step reads the acquisition status; a client's next request
// given then must not drop it unseen. A run waits for its end, as one given
// while it runs (unless a stop follows it), and a finder is refused as busy.
// Before, the run or the finder took the command over: no calibration call
// was made, the temperature went unread, the auto-setup never ran.
TEST_F(IS_StateMachineMvD1LiveTest, ARequestBeforeTheIdleStepBeginsACommandTakenThereDropsNeither)
{
    class Recording : public IS_StateMachineMvD1Live
    {
    public:
        using IS_StateMachineMvD1Live::IS_StateMachineMvD1Live;

        ~Recording() override { StopThread(); }

        int32_t Step() override
        {
            seen |= 1u << static_cast<uint32_t>(StateValue());
            return IS_StateMachineMvD1Live::Step();
        }

        int32_t ReadTemperature() override
        {
            ++readings;
            return IS_StateMachineMvD1Live::ReadTemperature();
        }

        std::atomic<uint32_t> seen{0};
        std::atomic<int32_t> readings{0};
    };
    struct Taken
    {
        const char* name;
        int32_t state;
        std::function<QString(IS_StateMachineMvD1Live&)> give;
    };
    const Taken takens[] = {{"Calibration", IS_StateMachineBase::Calibrating,
                             [](IS_StateMachineMvD1Live& m) { return m.Calibrate(false); }},
                            {"Temperature", IS_StateMachineBase::ReadingTemperature,
                             [](IS_StateMachineMvD1Live& m) { return m.UpdateTemperature(); }},
                            {"Auto Setup", IS_StateMachineBase::InAutoSetup,
                             [](IS_StateMachineMvD1Live& m) { return m.AutoSetup(0, 0); }}};
    struct Next
    {
        const char* name;
        int32_t mode; // 0 finder
        bool stop;
    };
    const Next nexts[] = {{"Run 1", 1, false},
                          {"Run 2", 2, false},
                          {"Run 4", 4, false},
                          {"Run 2 + Stop", 2, true},
                          {"Finder", 0, false}};
    for (const Taken& taken : takens) {
        for (const Next& next : nexts) {
            SCOPED_TRACE(std::string(taken.name) + " + " + next.name);
            machine.reset();
            MvDriverDouble::Reset();
            auto* recording = new Recording(*kx823);
            machine.reset(recording);
            ASSERT_TRUE(machine->WaitForRest(RestMs));
            heldReads = 0;
            HoldStatusReads();
            const int32_t count = kx823->AcquisitionCount();
            holdReads = true;
            const QString first = taken.give(*machine);
            ASSERT_TRUE(first.startsWith(QLatin1String("[info="))) << first.toStdString();
            ASSERT_TRUE(Eventually([&] { return heldReads > 0; }));
            ASSERT_EQ(IS_StateMachineBase::Idle, machine->StateValue());
            const QString second = next.mode > 0 ? machine->Run(next.mode) : machine->InstrumentFinder(1);
            EXPECT_TRUE(second.contains(QLatin1String(next.mode > 0 ? "Running (" : "busy")))
                << second.toStdString();
            if (next.stop) {
                machine->RequestStop();
            }
            holdReads = false;
            // An auto-setup left alone goes on in auto mode.
            const int32_t goesOn = next.mode == 2 && !next.stop ? IS_StateMachineBase::NormalMode
                                   : taken.state == IS_StateMachineBase::InAutoSetup && next.mode == 0
                                       ? IS_StateMachineBase::AutoMode
                                       : IS_StateMachineBase::NoCommand;
            if (goesOn != IS_StateMachineBase::NoCommand) {
                EXPECT_TRUE(AcquiresFrom(count));
                EXPECT_EQ(goesOn, machine->CommandValue());
                StopAndRest();
            } else {
                EXPECT_TRUE(Eventually([&] {
                    return machine->CommandValue() == IS_StateMachineBase::NoCommand &&
                           machine->WaitForRest(0);
                })) << "state "
                    << machine->StateValue() << ", command " << machine->CommandValue();
                EXPECT_EQ(next.mode == 1 ? count + 1 : count, kx823->AcquisitionCount());
                StopAndRest();
            }
            EXPECT_NE(0u, recording->seen & (1u << static_cast<uint32_t>(taken.state)));
            EXPECT_EQ(0u, recording->seen & (1u << static_cast<uint32_t>(IS_StateMachineBase::Blinking)));
            if (taken.state == IS_StateMachineBase::Calibrating) {
                EXPECT_EQ(1, MvDriverDouble::Calls("Morvn_calibrateEx"));
            }
            if (taken.state == IS_StateMachineBase::ReadingTemperature) {
                EXPECT_LE(1, recording->readings.load());
            }
        }
    }
}

// A stop given before the idle step begins the calibration it took (with a
// normal run given after that calibration) cancels the run: the idle step
// forgets the stop request as it begins, so the run kept for the
// calibration's end must go with the stop itself.
TEST_F(IS_StateMachineMvD1LiveTest, AStopBeforeTheIdleStepBeginsACalibrationCancelsTheRunKeptForIt)
{
    machine.reset();
    MvDriverDouble::Reset();
    auto* held = new HeldAtState<IS_StateMachineMvD1Live, IS_StateMachineBase::Idle>(*kx823);
    machine.reset(held);
    ASSERT_TRUE(machine->WaitForRest(RestMs));
    held->hold = true;
    ASSERT_TRUE(machine->Calibrate(false).startsWith(QLatin1String("[info=")));
    ASSERT_TRUE(Eventually([&] { return held->reached.load(); }));
    EXPECT_TRUE(machine->Run(2).contains(QLatin1String("Running (")));
    machine->RequestStop();
    held->release = true;
    EXPECT_TRUE(Eventually([&] {
        return machine->CommandValue() == IS_StateMachineBase::NoCommand && machine->WaitForRest(0);
    })) << "state "
        << machine->StateValue() << ", command " << machine->CommandValue();
    EXPECT_EQ(1, MvDriverDouble::Calls("Morvn_calibrateEx"));
    StopAndRest();
}

// A digitizer that no longer answers (every poll or wait answers that the
// read failed, as a module taken off its bus does) ends the run with the
// driver's error at its first poll, polling as waiting for the interrupt,
// instead of being polled for ever.
TEST_F(IS_StateMachineMvD1LiveTest, ADigitizerThatNoLongerAnswersEndsTheRunPollingOrWaiting)
{
    for (const bool interrupt : {false, true}) {
        SCOPED_TRACE(interrupt ? "interrupt" : "polling");
        ASSERT_NO_FATAL_FAILURE(MakeMachineWaiting(interrupt));
        const char* const wait = interrupt ? "MorvnD1_waitForEndOfAcquisition" : "MorvnD1_acqDone";
        MvDriverDouble::ReplaceStatus(wait, 0, MORVANE_ERROR_IO_READ);
        const int32_t counted = kx823->AcquisitionCount();
        machine->Run(2);
        ASSERT_TRUE(Eventually([&] { return machine->CommandValue() == IS_StateMachineBase::NoCommand; }))
            << MvDriverDouble::Calls(wait) << " calls of " << wait;
        ASSERT_TRUE(machine->WaitForRest(RestMs));
        EXPECT_EQ(1, MvDriverDouble::Calls(wait));
        EXPECT_EQ(counted, kx823->AcquisitionCount());
        EXPECT_TRUE(IS_Collector::instance()->LastMessage().contains(QLatin1String("I/O read")))
            << IS_Collector::instance()->LastMessage().toStdString();
    }
}

// A poll that fails otherwise (a signal met the call) says nothing of the
// digitizer: the run polls on and acquires.
TEST_F(IS_StateMachineMvD1LiveTest, APollThatFailsOtherwiseLeavesTheRunPolling)
{
    ASSERT_NO_FATAL_FAILURE(MakeMachineWaiting(false));
    ASSERT_TRUE(
        kx823->ConfigureFromText(QStringLiteral("[simTrigRate=1000]")).startsWith(QStringLiteral("[info=")));
    // The run's first poll fails.
    MvDriverDouble::ReplaceStatus("MorvnD1_acqDone", MvDriverDouble::Calls("MorvnD1_acqDone") + 1,
                                  MORVANE_ERROR_INTERRUPTED);
    const int32_t counted = kx823->AcquisitionCount();
    machine->Run(2);
    EXPECT_TRUE(AcquiresFrom(counted)) << MvDriverDouble::Calls("MorvnD1_acqDone") << " polls";
    EXPECT_EQ(IS_StateMachineBase::NormalMode, machine->CommandValue());
    StopAndRest();
    EXPECT_LT(0, MvDriverDouble::Calls("MorvnD1_readData"));
}

// A command that fails (a calibration the driver refuses, a start it
// refuses) passes the error step, which gives back a block the machine
// holds. The last block a run published is no longer the machine's, nor is
// any block the machine of a newer one that never held a block: a reader (a
// client's trace read, the auto-store) that holds it keeps it, and the next
// acquisitions write into the other block instead of into the one being
// read.
TEST_F(IS_StateMachineMvD1LiveTest, AFailedCommandLeavesTheBlockAReaderHoldsToIt)
{
    struct Case
    {
        const char* name;
        const char* refused;
        bool newMachine;
        std::function<QString()> give;
    };
    const Case cases[] = {
        {"calibration of a new machine", "Morvn_calibrateEx", true,
         [this] { return machine->Calibrate(false); }},
        {"calibration", "Morvn_calibrateEx", false, [this] { return machine->Calibrate(false); }},
        {"start", "MorvnD1_acquire", false, [this] { return machine->Run(1); }},
    };
    const auto singleAcquisition = [this] {
        const int32_t count = kx823->AcquisitionCount();
        ASSERT_TRUE(machine->Run(1).startsWith(QLatin1String("[info=")));
        ASSERT_TRUE(machine->WaitForRest(RestMs));
        ASSERT_EQ(count + 1, kx823->AcquisitionCount());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(singleAcquisition());
        const auto pool = Pool();
        ASSERT_NE(nullptr, pool);
        const auto array = IS_MemoryManager::instance()->FindDataArray(
            QStringLiteral("CHS::%1::ch1").arg(kx823->Identity().SerialNumber()));
        ASSERT_NE(nullptr, array);
        const int32_t held = pool->AcquireForRead(false);
        ASSERT_LE(0, held);
        const auto acquisitionRead = [&] {
            return MVP_LittleEndian::UInt32(array->SlotDescriptor(held) + 4);
        };
        const uint32_t read = acquisitionRead();
        ASSERT_LT(0u, read);
        if (c.newMachine) {
            machine.reset();
            machine = std::make_unique<IS_StateMachineMvD1Live>(*kx823);
            ASSERT_TRUE(machine->WaitForRest(RestMs));
        }
        MvDriverDouble::ReplaceStatus(c.refused, MvDriverDouble::Calls(c.refused) + 1,
                                      MORVANE_ERROR_INSTRUMENT_RUNNING);
        ASSERT_TRUE(c.give().startsWith(QLatin1String("[info=")));
        ASSERT_TRUE(machine->WaitForRest(RestMs));
        EXPECT_EQ(IS_StateMachineBase::NoCommand, machine->CommandValue());
        EXPECT_EQ(IS_WaveformProducerConsumerBase::InUse, pool->StateOf(held));
        // The first acquisition fills the other block; the second would
        // reach the held one were it free. (A new machine's first
        // acquisition prepares its read-out, which waits for the reader.)
        if (!c.newMachine) {
            ASSERT_NO_FATAL_FAILURE(singleAcquisition());
            ASSERT_NO_FATAL_FAILURE(singleAcquisition());
            EXPECT_EQ(IS_WaveformProducerConsumerBase::InUse, pool->StateOf(held));
        }
        EXPECT_EQ(read, acquisitionRead());
        pool->ReleaseRead(held, false);
    }
}

// A read that runs out of memory (inside the driver's read of a channel)
// fails the run as a read that answers a failure, and gives back the block
// it was filling: no one else would, and every later stop of the pool would
// wait for that block until it gave up, so the next run on other settings,
// which prepares the pool again, ended in "Cannot stop the waveform
// producer/consumer!" and acquired nothing.
TEST_F(IS_StateMachineMvD1LiveTest, AReadOutOfMemoryGivesItsBlockBack)
{
    const auto singleAcquisition = [this] {
        const int32_t count = kx823->AcquisitionCount();
        ASSERT_TRUE(machine->Run(1).startsWith(QLatin1String("[info=")));
        ASSERT_TRUE(machine->WaitForRest(RestMs));
        EXPECT_EQ(0, MachineWaits::ErrorStatus(*machine)) << machine->ErrorProperty().toStdString();
        EXPECT_EQ(count + 1, kx823->AcquisitionCount());
    };
    // The first acquisition prepares the pool.
    ASSERT_NO_FATAL_FAILURE(singleAcquisition());
    const auto pool = Pool();
    ASSERT_NE(nullptr, pool);
    using Read = decltype(MorvnD1_readData);
    MvDriverDouble::Replace<Read>("MorvnD1_readData", MvDriverDouble::Calls("MorvnD1_readData") + 1,
                                  [](ViSession, ViInt32, MvReadParameters*, ViAddr, MvDataDescriptor*,
                                     ViAddr) -> ViStatus { throw std::bad_alloc(); });
    ASSERT_TRUE(machine->Run(1).startsWith(QLatin1String("[info=")));
    ASSERT_TRUE(machine->WaitForRest(RestMs));
    EXPECT_EQ(IS_StateMachineBase::NoCommand, machine->CommandValue());
    EXPECT_EQ(QStringLiteral("idle"), machine->StateName(IS_StateMachineBase::CurrentState));
    for (int32_t block = 0; block < pool->BlockCount(); ++block) {
        EXPECT_NE(IS_WaveformProducerConsumerBase::InUse, pool->StateOf(block)) << block;
    }
    ASSERT_TRUE(
        kx823->ConfigureFromText(QStringLiteral("[samples=100]")).startsWith(QStringLiteral("[info=")));
    ASSERT_NO_FATAL_FAILURE(singleAcquisition());
}
