#include "DDGenFixture.h"
#include "GftSimulatedDevice.h"
#include "HeldAtState.h"
#include "HeldChannelTest.h"
#include "IS_Definitions.h"
#include "IS_IdentityBase.h"
#include "IS_InstrumentBase.h"
#include "IS_InstrumentDDGen.h"
#include "IS_InstrumentFactoryDDGen.h"
#include "IS_InstrumentServer.h"
#include "IS_InstrumentSettingsBase.h"
#include "IS_ServerHooks.h"
#include "IS_StateMachineBase.h"
#include "IS_StateMachineDDGenLive.h"
#include "IS_Status.h"
#include "LiveRequestSequence.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Machine = IS_StateMachineBase;

class IS_StateMachineDDGenLiveTest : public DDGenFixture
{
protected:
    void SetUp() override
    {
        DDGenFixture::SetUp();
        m_server = Detect();
        ASSERT_NE(Instrument(), nullptr);
    }

    IS_StateMachineDDGenLive& Live() const
    {
        return dynamic_cast<IS_StateMachineDDGenLive&>(*Instrument()->ActiveStateMachine());
    }
    bool WaitForState(int32_t state) const
    {
        return Eventually([&] { return Live().StateValue() == state; });
    }
    bool WaitForIdle() const
    {
        return Eventually([&] { return Live().StateValue() == Machine::Idle && Live().CommandValue() == 0; });
    }
    static QString Info(const QString& text)
    {
        return QStringLiteral("[info=[status=%1][msg=\"%2\"]]").arg(IS_Status::Information).arg(text);
    }
    // Selects the outputs that fire on the local input.
    void SelectOutputs(std::initializer_list<int32_t> channels)
    {
        OnDevice([&](GftSimulatedDevice& device) {
            device.selections.fill(0);
            for (const int32_t channel : channels) {
                device.selections[static_cast<size_t>(channel - 1)] = 1;
            }
        });
    }

    // Fires the local input once, at the first device stop after a start or
    // else at a single mode's first poll of the running generation: a
    // restart the machine should not make would clear that firing.
    void FireOnceAfterAStart(const char* function, const std::atomic<int32_t>& starts,
                             std::atomic<bool>& fired)
    {
        if (((std::strcmp(function, "Gft1208Stop") == 0 && starts > 0) ||
             (std::strcmp(function, "Gft1208CrRead") == 0 &&
              Live().StateValue() == Machine::GenerationRunning && Live().CommandValue() == 1)) &&
            !fired.exchange(true)) {
            GftSimulation::Trigger(Serial);
        }
    }

    // The reply of the calls that `ask` makes from the machine's own thread,
    // inside its first call of the library function once `start` ran; an
    // empty text when the machine made no such call.
    QString AskedInside(const char* call, const std::function<void()>& start,
                        const std::function<QString()>& ask) const
    {
        std::atomic<bool> asked{false};
        std::atomic<bool> answered{false};
        QString reply;
        GftSimulation::SetCallHook([&](const char* function) {
            if (std::strcmp(function, call) == 0 && !asked.exchange(true)) {
                reply = ask();
                answered = true;
            }
        });
        start();
        const bool inside = Eventually([&] { return answered.load(); });
        GftSimulation::SetCallHook(nullptr);
        return inside ? reply : QString();
    }

    IS_InstrumentServer* m_server = nullptr;
};

TEST_F(IS_StateMachineDDGenLiveTest, RunRepliesAndRefusals)
{
    EXPECT_EQ(Live().Run(5), QStringLiteral("[warning=[status=%1][msg=\"Run mode not supported\"]]")
                                 .arg(static_cast<int32_t>(IS_Status::InvalidReplyText)));
    EXPECT_EQ(Live().CommandValue(), 0);
    EXPECT_EQ(Live().Run(0), Info(QStringLiteral("Running (Stop)")));
    EXPECT_EQ(m_server->Run(0, 3), Info(QStringLiteral("Running (Auto Mode)")));
    EXPECT_EQ(Live().Run(3), Info(QStringLiteral("Running (Auto Mode)")));
    ASSERT_TRUE(WaitForState(Machine::GenerationRunning));
    EXPECT_EQ(Live().Run(2), Info(QStringLiteral("Run mode changed to (Normal Mode)")));
    // The restart writes the normal mode's trigger configuration.
    EXPECT_TRUE(Eventually([] { return Device(&GftSimulatedDevice::triggerSource) == 0; }));
    EXPECT_EQ(Device(&GftSimulatedDevice::triggerMode), 0);
    ASSERT_TRUE(WaitForState(Machine::GenerationRunning));
    m_server->Stop(0);
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(Device(&GftSimulatedDevice::mode), 1) << "stopping the generation stops the device";
}

// The auto mode fires on its own, so the poll that follows a switch to the
// single mode finds a complete firing at once: that firing is the auto
// mode's, and the single mode must still configure and start the device.
TEST_F(IS_StateMachineDDGenLiveTest, ASwitchToSingleModeWhileAutoModeFiresStartsTheSingleMode)
{
    SelectOutputs({1, 2});
    m_server->Run(0, 3);
    ASSERT_TRUE(WaitForState(Machine::GenerationRunning));
    ASSERT_TRUE(Eventually([&] { return Instrument()->AcquisitionCount() > 0; }));
    EXPECT_EQ(m_server->Run(0, 1), Info(QStringLiteral("Run mode changed to (Single Mode)")));
    ASSERT_TRUE(Eventually([] {
        return Device(&GftSimulatedDevice::triggerMode) == 1 &&
               Device(&GftSimulatedDevice::triggerSource) == 0;
    })) << "state "
        << Live().StateValue() << ", command " << Live().CommandValue();
    ASSERT_TRUE(WaitForState(Machine::GenerationRunning));
    EXPECT_EQ(Live().CommandValue(), Machine::SingleMode);
    const int32_t before = Instrument()->AcquisitionCount();
    GftSimulation::Trigger(Serial);
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(Instrument()->AcquisitionCount(), before + 1);
    EXPECT_EQ(Device(&GftSimulatedDevice::mode), 1);
}

// A mode given while the generation starts (inside the library call named:
// as its trigger mode or source is written, as the device starts) or while
// the device stops to re-arm after a firing is the one the device ends
// configured for, and the device starts once after it: a start in the mode
// before would let the outputs fire in a mode the client was told had
// changed.
TEST_F(IS_StateMachineDDGenLiveTest, AModeGivenWhileTheGenerationStartsIsTheOneStarted)
{
    SelectOutputs({1});
    struct Row
    {
        const char* call;
        int32_t state;
    };
    const Row rows[] = {{"Gft1208TrigModeWrite", Machine::StartingGeneration},
                        {"Gft1208TrigSourceWrite", Machine::StartingGeneration},
                        {"Gft1208Start", Machine::StartingGeneration},
                        {"Gft1208Stop", Machine::GenerationRunning}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        OnDevice([](GftSimulatedDevice& device) { device.triggerMode = 0; });
        const bool reArm = row.state == Machine::GenerationRunning;
        std::atomic<bool> armed{!reArm};
        std::atomic<bool> answered{false};
        std::atomic<int32_t> startsAfter{0};
        QString reply;
        GftSimulation::SetCallHook([&](const char* function) {
            if (answered) {
                if (std::strcmp(function, "Gft1208Start") == 0) {
                    ++startsAfter;
                }
            } else if (armed && std::strcmp(function, row.call) == 0 && Live().StateValue() == row.state) {
                reply = Live().Run(1);
                answered = true;
            }
        });
        const std::unique_ptr<void, void (*)(void*)> unhooked(
            &armed, [](void*) { GftSimulation::SetCallHook(nullptr); });
        m_server->Run(0, 2);
        if (reArm) {
            ASSERT_TRUE(WaitForState(Machine::GenerationRunning));
            armed = true;
            GftSimulation::Trigger(Serial);
        }
        ASSERT_TRUE(Eventually([&] { return answered.load(); }));
        EXPECT_EQ(reply, Info(QStringLiteral("Run mode changed to (Single Mode)")));
        EXPECT_TRUE(Eventually([] { return Device(&GftSimulatedDevice::triggerMode) == 1; }))
            << "state " << Live().StateValue() << ", command " << Live().CommandValue();
        ASSERT_TRUE(WaitForState(Machine::GenerationRunning));
        GftSimulation::SetCallHook(nullptr);
        EXPECT_EQ(startsAfter.load(), 1);
        GftSimulation::Trigger(Serial);
        EXPECT_TRUE(WaitForIdle()) << "the single mode ends at its firing";
        EXPECT_EQ(Device(&GftSimulatedDevice::mode), 1);
    }
}

// A run given after a stop that the generating machine has not acted on
// yet (here: while it reads the trigger status) is the later request: it
// is answered as taken and the generation must go on, in the same mode or
// in the new one.
TEST_F(IS_StateMachineDDGenLiveTest, ARunAfterAStopNotYetSeenGoesOn)
{
    SelectOutputs({1});
    for (const int32_t mode : {2, 3}) {
        SCOPED_TRACE(mode);
        const QString reply = AskedInside(
            "Gft1208CrRead", [&] { m_server->Run(0, 2); },
            [&] {
                Live().RequestStop();
                return Live().Run(mode);
            });
        EXPECT_EQ(reply, Info(mode == 2 ? QStringLiteral("Running (Normal Mode)")
                                        : QStringLiteral("Run mode changed to (Auto Mode)")));
        EXPECT_TRUE(WaitForState(Machine::GenerationRunning));
        QThread::msleep(200);
        EXPECT_EQ(Live().StateValue(), Machine::GenerationRunning);
        EXPECT_EQ(Live().CommandValue(), mode);
        m_server->Stop(0);
        ASSERT_TRUE(WaitForIdle());
    }
}

// A stop and then a run given while the idle step starts a run (it forgets
// a stop before it reads the command, with no library call in between):
// the run given last is answered as taken and the generation goes on. The
// requests come at moments shifted from round to round, as no call of the
// library can hold the step there.
TEST_F(IS_StateMachineDDGenLiveTest, AStopAndARunGivenAsTheIdleStepStartsARunLeaveItRunning)
{
    SelectOutputs({1});
    std::atomic<int32_t> polls{0};
    GftSimulation::SetCallHook([&](const char* function) {
        if (std::strcmp(function, "Gft1208CrRead") == 0) {
            ++polls;
        }
    });
    const std::unique_ptr<void, void (*)(void*)> unhooked(&polls,
                                                          [](void*) { GftSimulation::SetCallHook(nullptr); });
    for (int32_t round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(WaitForIdle());
        ASSERT_TRUE(Live().WaitForRest(5000));
        Live().Run(2);
        for (int32_t spin = 0; spin < (round % 40) * 25; ++spin) {
            std::atomic_signal_fence(std::memory_order_seq_cst);
        }
        Live().RequestStop();
        const QString reply = Live().Run(2);
        const int32_t before = polls;
        ASSERT_TRUE(reply == Info(QStringLiteral("Running (Normal Mode)")) ||
                    reply == Info(QStringLiteral("Run mode changed to (Normal Mode)")))
            << reply.toStdString();
        ASSERT_TRUE(Eventually([&] { return polls > before; }))
            << "state " << Live().StateValue() << ", command " << Live().CommandValue();
        EXPECT_EQ(Live().CommandValue(), Machine::NormalMode);
        m_server->Stop(0);
    }
    EXPECT_TRUE(WaitForIdle());
}

// A run given while the generation stops for a stop is served from idle
// once the device stopped; a stop given after that run, still while the
// device stops, ends the run there instead of being forgotten by the idle
// step.
TEST_F(IS_StateMachineDDGenLiveTest, AStopAfterARunGivenWhileTheDeviceStopsIsKept)
{
    SelectOutputs({1});
    m_server->Run(0, 2);
    ASSERT_TRUE(WaitForState(Machine::GenerationRunning));
    const QString reply = AskedInside(
        "Gft1208Stop", [&] { m_server->Stop(0); },
        [&] {
            const QString run = Live().Run(2);
            Live().RequestStop();
            return run;
        });
    EXPECT_EQ(reply, Info(QStringLiteral("Run mode changed to (Normal Mode)")));
    EXPECT_TRUE(WaitForIdle()) << "state " << Live().StateValue() << ", command " << Live().CommandValue();
}

// The same after a failing call: the error step stops the device, and a run
// given meanwhile, answered as taken, goes on from idle unless a stop
// follows it, as the digitizer's live machine serves it.
TEST_F(IS_StateMachineDDGenLiveTest, ARunGivenWhileTheDeviceStopsAfterAnErrorIsServedUnlessAStopFollowsIt)
{
    SelectOutputs({1});
    for (const bool stopAgain : {false, true}) {
        SCOPED_TRACE(stopAgain ? "run, then stop" : "run");
        m_server->Run(0, 2);
        ASSERT_TRUE(WaitForState(Machine::GenerationRunning));
        const QString reply = AskedInside(
            "Gft1208Stop", [&] { GftSimulation::SetFailure(Serial, "Gft1208CrRead", 1013); },
            [&] {
                GftSimulation::ClearFailures();
                const QString run = Live().Run(2);
                if (stopAgain) {
                    Live().RequestStop();
                }
                return run;
            });
        EXPECT_TRUE(reply == Info(QStringLiteral("Running (Normal Mode)")) ||
                    reply == Info(QStringLiteral("Run mode changed to (Normal Mode)")))
            << reply.toStdString();
        if (stopAgain) {
            EXPECT_TRUE(WaitForIdle())
                << "state " << Live().StateValue() << ", command " << Live().CommandValue();
        } else {
            EXPECT_TRUE(Eventually([&] {
                return Live().StateValue() == Machine::GenerationRunning &&
                       Device(&GftSimulatedDevice::mode) == 0;
            })) << "state "
                << Live().StateValue() << ", command " << Live().CommandValue();
            EXPECT_EQ(Live().CommandValue(), Machine::NormalMode);
            m_server->Stop(0);
            ASSERT_TRUE(WaitForIdle());
        }
    }
}

// Requests given as the error step of a failed generation begins, before the
// device stops, end as their replies promised: a run answered as taken
// ("Running" in the failed run's mode, "Run mode changed" in another) goes
// on in that mode, unless a stop follows it.
TEST_F(IS_StateMachineDDGenLiveTest, RequestsGivenAsAFailedGenerationEndsEndAsTheRepliesPromised)
{
    using HeldError = HeldAtState<IS_StateMachineDDGenLive, Machine::Error>;
    SelectOutputs({1});
    IS_StateMachineBase* const own = Instrument()->ActiveStateMachine();
    HeldError machine(*Instrument());
    ASSERT_TRUE(Instrument()->SetActiveStateMachine(&machine).contains(QLatin1String("Activated")));
    const auto restore = qScopeGuard([&] { Instrument()->SetActiveStateMachine(own); });
    const auto idle = [&] {
        return machine.StateValue() == Machine::Idle && machine.CommandValue() == Machine::NoCommand;
    };
    for (const LiveRequestSequence& sequence : LiveRequestSequence::All()) {
        SCOPED_TRACE(sequence.Name());
        ASSERT_TRUE(machine.WaitForRest(5000));
        machine.reached = false;
        machine.release = false;
        machine.hold = true;
        machine.Run(Machine::NormalMode);
        ASSERT_TRUE(Eventually([&] { return machine.StateValue() == Machine::GenerationRunning; }));
        GftSimulation::SetFailure(Serial, "Gft1208CrRead", 1013);
        ASSERT_TRUE(Eventually([&] { return machine.reached.load(); }));
        GftSimulation::ClearFailures();
        const std::vector<QString> replies = sequence.GiveTo(machine);
        // The failed generation alone ends idle.
        bool ended = true;
        int32_t mode = Machine::NoCommand;
        SCOPED_TRACE(sequence.Follow(replies, ended, mode));
        const auto where = [&] {
            return testing::Message()
                   << "state " << machine.StateValue() << ", command " << machine.CommandValue();
        };
        machine.release = true;
        if (!ended) {
            EXPECT_TRUE(Eventually([&] {
                return machine.StateValue() == Machine::GenerationRunning && machine.CommandValue() == mode &&
                       Device(&GftSimulatedDevice::mode) == 0;
            })) << where();
            EXPECT_EQ(mode == Machine::SingleMode ? 1 : 0, Device(&GftSimulatedDevice::triggerMode));
            EXPECT_EQ(mode == Machine::AutoMode ? 1 : 0, Device(&GftSimulatedDevice::triggerSource));
            machine.RequestStop();
        }
        EXPECT_TRUE(Eventually(idle)) << where();
        EXPECT_EQ(Device(&GftSimulatedDevice::mode), 1) << "the generation ends with the device stopped";
    }
}

// A run given as the single mode ends at its firing (here: while the
// device is stopped for that end) is answered "Run mode changed": the
// generation must go on in that mode instead of ending with the single mode.
TEST_F(IS_StateMachineDDGenLiveTest, ARunGivenAsTheSingleModeEndsGoesOn)
{
    SelectOutputs({1});
    m_server->Run(0, 1);
    ASSERT_TRUE(WaitForState(Machine::GenerationRunning));
    const QString reply = AskedInside(
        "Gft1208Stop", [] { GftSimulation::Trigger(Serial); }, [&] { return Live().Run(2); });
    EXPECT_EQ(reply, Info(QStringLiteral("Run mode changed to (Normal Mode)")));
    EXPECT_TRUE(WaitForState(Machine::GenerationRunning));
    QThread::msleep(200);
    EXPECT_EQ(Live().StateValue(), Machine::GenerationRunning)
        << "state " << Live().StateValue() << ", command " << Live().CommandValue();
    EXPECT_EQ(Live().CommandValue(), Machine::NormalMode);
    // The normal mode counts its own firings.
    const int32_t before = Instrument()->AcquisitionCount();
    GftSimulation::Trigger(Serial);
    EXPECT_TRUE(Eventually([&] { return Instrument()->AcquisitionCount() == before + 1; }));
    m_server->Stop(0);
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(Device(&GftSimulatedDevice::mode), 1);
}

TEST_F(IS_StateMachineDDGenLiveTest, NormalModeCountsEachCompleteFiringAndReArms)
{
    SelectOutputs({1, 4});
    m_server->Run(0, 2);
    ASSERT_TRUE(WaitForState(Machine::GenerationRunning));
    EXPECT_EQ(Live().ActiveMask(), 0b1001);
    for (int32_t shot = 1; shot <= 3; ++shot) {
        GftSimulation::Trigger(Serial);
        ASSERT_TRUE(Eventually([&] { return Instrument()->AcquisitionCount() == shot; })) << shot;
        // The machine counts before it re-arms: the next trigger waits for
        // the stop that clears the firing and the start after it.
        ASSERT_TRUE(Eventually([this] {
            uint16_t status = 0;
            return Gft1208CrRead(Handle(), &status) == GFT_SUCCESS && status == 0 &&
                   Device(&GftSimulatedDevice::mode) == 0;
        })) << shot;
    }
    m_server->Stop(0);
    ASSERT_TRUE(WaitForIdle());
}

TEST_F(IS_StateMachineDDGenLiveTest, SingleModeStopsOnlyWhenTheStatusEqualsTheMask)
{
    SelectOutputs({1});
    m_server->Run(0, 1);
    ASSERT_TRUE(WaitForState(Machine::GenerationRunning));
    EXPECT_EQ(Device(&GftSimulatedDevice::triggerMode), 1);
    // An output the generation does not count fires too: not done.
    SelectOutputs({1, 2});
    GftSimulation::Trigger(Serial);
    uint16_t status = 0;
    ASSERT_EQ(Gft1208CrRead(Handle(), &status), GFT_SUCCESS);
    EXPECT_EQ(status, 0b11);
    EXPECT_EQ(Instrument()->AcquisitionCount(), 0);
    EXPECT_EQ(Live().StateValue(), Machine::GenerationRunning);
    m_server->Stop(0);
    ASSERT_TRUE(WaitForIdle());

    SelectOutputs({1});
    m_server->Run(0, 1);
    ASSERT_TRUE(WaitForState(Machine::GenerationRunning));
    GftSimulation::Trigger(Serial);
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(Instrument()->AcquisitionCount(), 1);
    EXPECT_EQ(Device(&GftSimulatedDevice::mode), 1);
}

TEST_F(IS_StateMachineDDGenLiveTest, NoActiveChannelEndsTheRun)
{
    SelectOutputs({});
    TakeLines();
    m_server->Run(0, 2);
    ASSERT_TRUE(Eventually([&] { return !Live().ErrorProperty().isEmpty() || !TakeLines().isEmpty(); }));
    ASSERT_TRUE(WaitForIdle());
    EXPECT_TRUE(Live().ErrorProperty().contains(QStringLiteral("You must active at least one channel!")))
        << Live().ErrorProperty().toStdString();
}

TEST_F(IS_StateMachineDDGenLiveTest, AFailingCallMidRunStopsTheDevice)
{
    m_server->Run(0, 2);
    ASSERT_TRUE(WaitForState(Machine::GenerationRunning));
    ASSERT_EQ(Device(&GftSimulatedDevice::mode), 0);
    GftSimulation::SetFailure(Serial, "Gft1208CrRead", 1013);
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(Device(&GftSimulatedDevice::mode), 1);
    const QStringList lines = TakeLines();
    EXPECT_TRUE(Live().ErrorProperty().contains(QStringLiteral("Register write failed")))
        << lines.join("\n").toStdString();
    EXPECT_FALSE(Messages(lines, QStringLiteral("Gft1208CrRead: 1013: Register write failed")).isEmpty());
}

TEST_F(IS_StateMachineDDGenLiveTest, AFailingReArmIsReportedByTheCallThatFailed)
{
    // The re-arm after a complete firing stops and starts the device again;
    // each call's failure is logged under its own name, as every other call
    // of the machine is.
    for (const char* function : {"Gft1208Stop", "Gft1208Start"}) {
        SelectOutputs({1});
        m_server->Run(0, 2);
        ASSERT_TRUE(WaitForState(Machine::GenerationRunning)) << function;
        TakeLines();
        const int32_t before = Instrument()->AcquisitionCount();
        GftSimulation::SetFailure(Serial, function, 1013);
        GftSimulation::Trigger(Serial);
        ASSERT_TRUE(WaitForIdle()) << function;
        GftSimulation::ClearFailures();
        const QStringList lines = TakeLines();
        EXPECT_EQ(Instrument()->AcquisitionCount(), before + 1) << function;
        EXPECT_FALSE(
            Messages(lines, QStringLiteral("%1: 1013: Register write failed").arg(function)).isEmpty())
            << function << "\n"
            << lines.join("\n").toStdString();
    }
}

TEST_F(IS_StateMachineDDGenLiveTest, AutoModeDuringATemperatureReadingStartsAndStops)
{
    // Holds the temperature reading until the run mode has changed.
    std::mutex lock;
    std::condition_variable changed;
    bool held = false;
    bool released = false;
    GftSimulation::SetCallHook([&](const char* function) {
        if (std::strcmp(function, "Gft1208StatRead") != 0) {
            return;
        }
        std::unique_lock guard(lock);
        held = true;
        changed.notify_all();
        changed.wait(guard, [&] { return released; });
    });
    Live().UpdateTemperature();
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(5), [&] { return held; }));
    }
    EXPECT_EQ(Live().StateValue(), Machine::ReadingTemperature);
    EXPECT_EQ(Live().Run(3), Info(QStringLiteral("Run mode changed to (Auto Mode)")));
    {
        const std::lock_guard guard(lock);
        released = true;
    }
    changed.notify_all();
    ASSERT_TRUE(WaitForState(Machine::GenerationRunning));
    m_server->Stop(0);
    ASSERT_TRUE(WaitForIdle());
    GftSimulation::SetCallHook(nullptr);
}

// The single mode given while the temperature is read is answered as a
// change of mode as well: it starts, and ends at its firing.
TEST_F(IS_StateMachineDDGenLiveTest, SingleModeDuringATemperatureReadingStartsAndEndsAtItsFiring)
{
    SelectOutputs({1});
    std::atomic<bool> held{false};
    std::atomic<bool> released{false};
    GftSimulation::SetCallHook([&](const char* function) {
        if (std::strcmp(function, "Gft1208StatRead") == 0 && !released) {
            held = true;
            while (!released) {
                QThread::msleep(1);
            }
        }
    });
    Live().UpdateTemperature();
    ASSERT_TRUE(Eventually([&] { return held.load(); }));
    EXPECT_EQ(Live().StateValue(), Machine::ReadingTemperature);
    EXPECT_EQ(Live().Run(1), Info(QStringLiteral("Run mode changed to (Single Mode)")));
    released = true;
    EXPECT_TRUE(WaitForState(Machine::GenerationRunning))
        << "state " << Live().StateValue() << ", command " << Live().CommandValue();
    GftSimulation::SetCallHook(nullptr);
    EXPECT_EQ(Device(&GftSimulatedDevice::triggerMode), 1);
    GftSimulation::Trigger(Serial);
    EXPECT_TRUE(WaitForIdle());
    EXPECT_EQ(Instrument()->AcquisitionCount(), 1);
}

// A run given after a temperature reading was taken in idle, before the
// idle step begins it (held there), follows the reading instead of taking
// its place, unless a stop follows the run: the status is read either way.
// Before, the generation started and the status was never read, after the
// client was told "Updating temperature".
TEST_F(IS_StateMachineDDGenLiveTest, ARunGivenBeforeATemperatureReadingBeginsFollowsIt)
{
    using HeldIdle = HeldAtState<IS_StateMachineDDGenLive, Machine::Idle>;
    std::atomic<int32_t> reads{0};
    GftSimulation::SetCallHook([&](const char* function) {
        if (std::strcmp(function, "Gft1208StatRead") == 0) {
            ++reads;
        }
    });
    const std::unique_ptr<void, void (*)(void*)> unhooked(&reads,
                                                          [](void*) { GftSimulation::SetCallHook(nullptr); });
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "Run 2 + Stop" : "Run 2");
        HeldIdle machine(*Instrument());
        ASSERT_TRUE(machine.WaitForRest(5000));
        // The generation runs only on the instrument's active machine.
        IS_StateMachineBase* const live = Instrument()->ActiveStateMachine();
        ASSERT_TRUE(Instrument()->SetActiveStateMachine(&machine).contains(QLatin1String("info")));
        const std::unique_ptr<void, std::function<void(void*)>> restored(
            live, [&](void*) { Instrument()->SetActiveStateMachine(live); });
        reads = 0;
        machine.hold = true;
        EXPECT_EQ(machine.UpdateTemperature(), Info(QStringLiteral("Updating temperature")));
        ASSERT_TRUE(Eventually([&] { return machine.reached.load(); }));
        EXPECT_EQ(machine.Run(2), Info(QStringLiteral("Running (Normal Mode)")));
        if (stop) {
            machine.RequestStop();
        }
        machine.release = true;
        if (stop) {
            ASSERT_TRUE(Eventually([&] { return machine.CommandValue() == 0 && machine.WaitForRest(0); }));
        } else {
            ASSERT_TRUE(Eventually([&] { return machine.StateValue() == Machine::GenerationRunning; }))
                << "state " << machine.StateValue() << ", command " << machine.CommandValue();
            EXPECT_EQ(machine.CommandValue(), Machine::NormalMode);
            machine.RequestStop();
            ASSERT_TRUE(Eventually([&] { return machine.CommandValue() == 0 && machine.WaitForRest(0); }));
        }
        EXPECT_LE(1, reads.load());
    }
}

// A stop given just after the idle step read a generation, before the step
// begins it, and a temperature reading given after the stop: the client was
// told "Stopped" and "Updating temperature", so the device is not started
// and the status is read. Before, the starting step served the stop by
// ending the command, by then the reading, which was never made.
TEST_F(IS_StateMachineDDGenLiveTest, AStopAndATemperatureReadingAsTheIdleStepBeginsAGenerationEndAsAnswered)
{
    class StoppedAsBegun : public IS_StateMachineDDGenLive
    {
    public:
        using IS_StateMachineDDGenLive::IS_StateMachineDDGenLive;

        ~StoppedAsBegun() override { StopThread(); }

        int32_t EnterStartingGeneration() override
        {
            if (!given.exchange(true)) {
                stop = RequestStop();
                temperature = UpdateTemperature();
            }
            return IS_StateMachineDDGenLive::EnterStartingGeneration();
        }

        std::atomic<bool> given{false};
        QString stop;
        QString temperature;
    };
    SelectOutputs({1});
    std::atomic<int32_t> reads{0};
    std::atomic<int32_t> starts{0};
    GftSimulation::SetCallHook([&](const char* function) {
        if (std::strcmp(function, "Gft1208StatRead") == 0) {
            ++reads;
        } else if (std::strcmp(function, "Gft1208Start") == 0) {
            ++starts;
        }
    });
    const std::unique_ptr<void, void (*)(void*)> unhooked(&reads,
                                                          [](void*) { GftSimulation::SetCallHook(nullptr); });
    StoppedAsBegun machine(*Instrument());
    ASSERT_TRUE(machine.WaitForRest(5000));
    // The generation runs only on the instrument's active machine.
    IS_StateMachineBase* const live = Instrument()->ActiveStateMachine();
    ASSERT_TRUE(Instrument()->SetActiveStateMachine(&machine).contains(QLatin1String("info")));
    const std::unique_ptr<void, std::function<void(void*)>> restored(
        live, [&](void*) { Instrument()->SetActiveStateMachine(live); });
    reads = 0;
    starts = 0;
    EXPECT_EQ(machine.Run(2), Info(QStringLiteral("Running (Normal Mode)")));
    ASSERT_TRUE(Eventually([&] { return machine.given.load(); }));
    ASSERT_TRUE(Eventually([&] { return machine.CommandValue() == 0 && machine.WaitForRest(0); }))
        << "state " << machine.StateValue() << ", command " << machine.CommandValue();
    EXPECT_EQ(machine.stop, Info(QStringLiteral("Stopped")));
    EXPECT_EQ(machine.temperature, Info(QStringLiteral("Updating temperature")));
    EXPECT_LE(1, reads.load());
    EXPECT_EQ(0, starts.load());
    EXPECT_EQ(machine.StateValue(), Machine::Idle);
}

TEST_F(IS_StateMachineDDGenLiveTest, AWriteWhileGeneratingRestartsTheGeneration)
{
    m_server->Run(0, 3);
    ASSERT_TRUE(WaitForState(Machine::GenerationRunning));
    const int32_t before = Instrument()->AcquisitionCount();
    ASSERT_TRUE(Eventually([&] { return Instrument()->AcquisitionCount() > before; }));
    SelectOutputs({2});
    EXPECT_EQ(m_server->SetAttribute(0, QStringLiteral("<ch1>gft_delay"), QStringLiteral("0.5")), QString());
    ASSERT_TRUE(Eventually([&] { return Live().ActiveMask() == 0b10; })) << "restarted with the new outputs";
    m_server->Stop(0);
    ASSERT_TRUE(WaitForIdle());
}

// A write landing while the generation starts, after the outputs were read
// (here: as the trigger mode is written), must still restart it: the
// generation would otherwise poll with the outputs of before and never count
// a firing of the new ones.
TEST_F(IS_StateMachineDDGenLiveTest, AWriteWhileTheGenerationStartsRestartsIt)
{
    SelectOutputs({1});
    std::atomic<bool> written{false};
    GftSimulation::SetCallHook([&](const char* function) {
        if (std::strcmp(function, "Gft1208TrigModeWrite") == 0 && !written.exchange(true)) {
            SelectOutputs({2});
            Live().SettingsChanged();
        }
    });
    m_server->Run(0, 2);
    ASSERT_TRUE(Eventually([&] { return written.load(); }));
    EXPECT_TRUE(Eventually([&] { return Live().ActiveMask() == 0b10; }))
        << "mask " << Live().ActiveMask() << ", state " << Live().StateValue();
    ASSERT_TRUE(WaitForState(Machine::GenerationRunning));
    GftSimulation::SetCallHook(nullptr);
    GftSimulation::Trigger(Serial);
    EXPECT_TRUE(Eventually([&] { return Instrument()->AcquisitionCount() == 1; }))
        << "the firing of the new outputs is counted";
    m_server->Stop(0);
    ASSERT_TRUE(WaitForIdle());
}

// A run mode given while the generation starts, before the starting step
// reads the mode, is started by that step: a second restart would stop the
// device again and clear a firing of the single mode that came in between,
// so that the single mode would wait for, and fire on, a second one. The
// local input fires at the first device stop after the single mode started,
// or else at the generation's first poll.
TEST_F(IS_StateMachineDDGenLiveTest, AModeGivenAsTheGenerationStartsIsStartedOnce)
{
    SelectOutputs({1});
    m_server->Run(0, 2);
    ASSERT_TRUE(WaitForState(Machine::GenerationRunning));
    std::atomic<int32_t> stops{0};
    std::atomic<int32_t> starts{0};
    std::atomic<bool> fired{false};
    GftSimulation::SetCallHook([&](const char* function) {
        if (std::strcmp(function, "Gft1208Stop") == 0 && stops++ == 0) {
            Live().Run(1);
        } else if (std::strcmp(function, "Gft1208Start") == 0) {
            ++starts;
        } else {
            FireOnceAfterAStart(function, starts, fired);
        }
    });
    const int32_t before = Instrument()->AcquisitionCount();
    Live().Run(3);
    EXPECT_TRUE(WaitForIdle()) << "state " << Live().StateValue() << ", command " << Live().CommandValue();
    GftSimulation::SetCallHook(nullptr);
    EXPECT_EQ(starts.load(), 1);
    EXPECT_EQ(Instrument()->AcquisitionCount(), before + 1) << "the single mode's firing is counted";
    m_server->Stop(0);
    ASSERT_TRUE(WaitForIdle());
}

// A setting written while the generation starts, as the starting step reads
// the outputs (from another thread, as a write that waited for the
// instrument while the device stopped lands), is started by that step with
// the outputs as they are after the write: the first output's selection,
// read after the write, or the last one's, the second output selected after
// its own was read. A second restart would stop the device again and clear
// a single mode's firing that came in between. The local input fires at the
// first device stop after the single mode started, or else at the
// generation's first poll.
TEST_F(IS_StateMachineDDGenLiveTest, ASettingWrittenAsTheGenerationReadsItsOutputsIsStartedOnce)
{
    struct Landing
    {
        int32_t selectionRead;
        std::initializer_list<int32_t> outputs;
        uint16_t mask;
    };
    for (const Landing& landing : {Landing{1, {1}, 0b1}, Landing{8, {2}, 0b10}}) {
        SCOPED_TRACE(landing.selectionRead);
        SelectOutputs({1});
        std::atomic<int32_t> selectionReads{0};
        std::atomic<int32_t> starts{0};
        std::atomic<bool> fired{false};
        int32_t writeStatus = -1;
        GftSimulation::SetCallHook([&](const char* function) {
            if (std::strcmp(function, "Gft1208TrigRead") == 0 &&
                Live().StateValue() == Machine::StartingGeneration &&
                ++selectionReads == landing.selectionRead) {
                std::thread([&] {
                    SelectOutputs(landing.outputs);
                    writeStatus = Instrument()->SetAttributeValueText(QStringLiteral("<ch1>gft_delay"),
                                                                      QStringLiteral("0.5"));
                }).join();
            } else if (std::strcmp(function, "Gft1208Start") == 0) {
                ++starts;
            } else {
                FireOnceAfterAStart(function, starts, fired);
            }
        });
        const std::unique_ptr<void, void (*)(void*)> unhooked(
            &starts, [](void*) { GftSimulation::SetCallHook(nullptr); });
        Instrument()->SetAttributeValueText(QStringLiteral("<ch1>gft_delay"), QStringLiteral("0"));
        const int32_t before = Instrument()->AcquisitionCount();
        EXPECT_EQ(m_server->Run(0, 1), Info(QStringLiteral("Running (Single Mode)")));
        EXPECT_TRUE(WaitForIdle()) << "state " << Live().StateValue() << ", command "
                                   << Live().CommandValue();
        GftSimulation::SetCallHook(nullptr);
        EXPECT_EQ(writeStatus, 0);
        EXPECT_EQ(starts.load(), 1);
        EXPECT_EQ(Live().ActiveMask(), landing.mask);
        EXPECT_EQ(Instrument()->AcquisitionCount(), before + 1) << "the single mode's firing is counted";
        m_server->Stop(0);
        ASSERT_TRUE(WaitForIdle());
    }
}

// A setting written while the normal mode polls (from another thread, inside
// the poll that then finds a complete firing) restarts the generation in
// place of the re-arm: a re-arm first would start the device only for the
// restart to stop it again, clearing a firing that came in between. The
// local input fires again at the first device stop after a start that
// followed the first firing, or else at the first poll after it.
TEST_F(IS_StateMachineDDGenLiveTest, ASettingWrittenAsAFiringIsPolledRestartsInPlaceOfTheReArm)
{
    SelectOutputs({1});
    m_server->Run(0, 2);
    ASSERT_TRUE(WaitForState(Machine::GenerationRunning));
    std::atomic<bool> written{false};
    std::atomic<int32_t> starts{0};
    std::atomic<int32_t> startsAtSecondFiring{-1};
    int32_t writeStatus = -1;
    GftSimulation::SetCallHook([&](const char* function) {
        const bool poll =
            std::strcmp(function, "Gft1208CrRead") == 0 && Live().StateValue() == Machine::GenerationRunning;
        if (poll && !written.exchange(true)) {
            GftSimulation::Trigger(Serial);
            std::thread([&] {
                writeStatus = Instrument()->SetAttributeValueText(QStringLiteral("<ch1>gft_delay"),
                                                                  QStringLiteral("0.25"));
            }).join();
        } else if (written && std::strcmp(function, "Gft1208Start") == 0) {
            ++starts;
        } else if (written && starts > 0 && (poll || std::strcmp(function, "Gft1208Stop") == 0) &&
                   startsAtSecondFiring < 0) {
            startsAtSecondFiring = starts.load();
            GftSimulation::Trigger(Serial);
        }
    });
    const std::unique_ptr<void, void (*)(void*)> unhooked(&starts,
                                                          [](void*) { GftSimulation::SetCallHook(nullptr); });
    const int32_t before = Instrument()->AcquisitionCount();
    EXPECT_TRUE(Eventually([&] { return Instrument()->AcquisitionCount() == before + 2; }))
        << "count " << Instrument()->AcquisitionCount() - before << ", state " << Live().StateValue();
    GftSimulation::SetCallHook(nullptr);
    EXPECT_EQ(writeStatus, 0);
    EXPECT_EQ(startsAtSecondFiring.load(), 1) << "one start between the two firings";
    m_server->Stop(0);
    ASSERT_TRUE(WaitForIdle());
}

// A stop given while the generation starts, re-arms or is about to restart
// (inside the library call named, after what the row gave first) is served
// before the device starts again: the outputs must not fire after the client
// was told "Stopped".
TEST_F(IS_StateMachineDDGenLiveTest, AStopGivenAsTheGenerationStartsOrReArmsEndsItBeforeTheDeviceStartsAgain)
{
    SelectOutputs({1});
    struct Row
    {
        const char* name;
        const char* call;
        int32_t state;
        // Given before the hook is armed, and inside the call.
        std::function<void()> before;
        std::function<void()> inside;
    };
    const Row rows[] = {
        {"a mode given as the device starts for a mode given before", "Gft1208Start",
         Machine::StartingGeneration, [&] { Live().Run(3); },
         [&] {
             Live().Run(1);
             Live().RequestStop();
         }},
        {"as the outputs are read for changed settings", "Gft1208TrigInputRead", Machine::StartingGeneration,
         [&] { Live().SettingsChanged(); }, [&] { Live().RequestStop(); }},
        {"as the device is configured for changed settings", "Gft1208TrigModeWrite",
         Machine::StartingGeneration, [&] { Live().SettingsChanged(); }, [&] { Live().RequestStop(); }},
        {"as the device stops to re-arm after a firing", "Gft1208Stop", Machine::GenerationRunning,
         [] { GftSimulation::Trigger(Serial); }, [&] { Live().RequestStop(); }},
        {"as a firing is polled", "Gft1208CrRead", Machine::GenerationRunning, [] {},
         [&] {
             GftSimulation::Trigger(Serial);
             Live().RequestStop();
         }},
        {"a mode given as a firing is polled", "Gft1208CrRead", Machine::GenerationRunning, [] {},
         [&] {
             GftSimulation::Trigger(Serial);
             Live().Run(3);
             Live().RequestStop();
         }},
        {"a run given as the temperature is read", "Gft1208StatRead", Machine::ReadingTemperature,
         [&] {
             m_server->Stop(0);
             ASSERT_TRUE(WaitForIdle());
             Live().UpdateTemperature();
         },
         [&] {
             Live().Run(2);
             Live().RequestStop();
         }}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_server->Run(0, 2);
        ASSERT_TRUE(WaitForState(Machine::GenerationRunning));
        std::atomic<bool> armed{false};
        std::atomic<bool> asked{false};
        std::atomic<int32_t> startsAfter{0};
        GftSimulation::SetCallHook([&](const char* function) {
            if (asked) {
                if (std::strcmp(function, "Gft1208Start") == 0) {
                    ++startsAfter;
                }
            } else if (armed && std::strcmp(function, row.call) == 0 && Live().StateValue() == row.state) {
                row.inside();
                asked = true;
            }
        });
        const std::unique_ptr<void, void (*)(void*)> unhooked(
            &asked, [](void*) { GftSimulation::SetCallHook(nullptr); });
        armed = true;
        row.before();
        ASSERT_TRUE(Eventually([&] { return asked.load(); })) << "the call did not come";
        EXPECT_TRUE(WaitForIdle()) << "state " << Live().StateValue() << ", command "
                                   << Live().CommandValue();
        QThread::msleep(50);
        GftSimulation::SetCallHook(nullptr);
        EXPECT_EQ(startsAfter.load(), 0);
        EXPECT_EQ(Live().StateValue(), Machine::Idle);
        EXPECT_EQ(Device(&GftSimulatedDevice::mode), 1) << "the device stopped";
    }
}

// A stop given as a firing is polled, whose device stop fails: the failure
// is the stop's answer, recorded and reported, and it ends the command; the
// device is not started again for the mode the stop ended.
TEST_F(IS_StateMachineDDGenLiveTest, AStopWhoseDeviceStopFailsAsAFiringIsPolledIsAnError)
{
    SelectOutputs({1});
    m_server->Run(0, 2);
    ASSERT_TRUE(WaitForState(Machine::GenerationRunning));
    std::atomic<bool> asked{false};
    std::atomic<bool> failed{false};
    std::atomic<int32_t> startsAfter{0};
    GftSimulation::SetCallHook([&](const char* function) {
        if (failed) {
            // The stop failed once: the later calls pass.
            GftSimulation::ClearFailures();
            if (std::strcmp(function, "Gft1208Start") == 0) {
                ++startsAfter;
            }
        } else if (asked && std::strcmp(function, "Gft1208Stop") == 0) {
            GftSimulation::SetFailure(Serial, "Gft1208Stop", 1013);
            failed = true;
        } else if (!asked && std::strcmp(function, "Gft1208CrRead") == 0 &&
                   Live().StateValue() == Machine::GenerationRunning) {
            GftSimulation::Trigger(Serial);
            Live().RequestStop();
            asked = true;
        }
    });
    const std::unique_ptr<void, void (*)(void*)> unhooked(&asked,
                                                          [](void*) { GftSimulation::SetCallHook(nullptr); });
    ASSERT_TRUE(Eventually([&] { return failed.load(); })) << "the stop did not come";
    EXPECT_TRUE(WaitForIdle()) << "state " << Live().StateValue() << ", command " << Live().CommandValue();
    GftSimulation::SetCallHook(nullptr);
    GftSimulation::ClearFailures();
    EXPECT_EQ(startsAfter.load(), 0);
    EXPECT_TRUE(Live().ErrorProperty().contains(QStringLiteral("Register write failed")))
        << Live().ErrorProperty().toStdString();
}

// The library answers GFT_SUCCESS or a failure code; a call answered with a
// code it never gives, 0 among them, did not do its work: the run ends as
// for any failed call (the device stopped, the failure recorded), where it
// went on polling a generation that never started or never counted a
// firing. The next run generates.
TEST_F(IS_StateMachineDDGenLiveTest, ACallAnsweredWithACodeTheLibraryNeverGivesEndsTheRun)
{
    for (const int32_t code : {0, 999, -7}) {
        for (const char* function : {"Gft1208Start", "Gft1208TrigModeWrite", "Gft1208CrRead"}) {
            SCOPED_TRACE(testing::Message() << function << " answers " << code);
            SelectOutputs({1});
            TakeLines();
            GftSimulation::SetFailure(Serial, function, code);
            m_server->Run(0, 2);
            EXPECT_TRUE(WaitForIdle())
                << "state " << Live().StateValue() << ", command " << Live().CommandValue();
            GftSimulation::ClearFailures();
            ASSERT_TRUE(WaitForIdle());
            EXPECT_EQ(Device(&GftSimulatedDevice::mode), 1);
            EXPECT_TRUE(Live().ErrorProperty().contains(
                QStringLiteral("Unrecognized error. Please contact Vornell support")))
                << Live().ErrorProperty().toStdString();
            EXPECT_FALSE(
                Messages(TakeLines(), QStringLiteral("%1: %2: Unknown error").arg(function).arg(code))
                    .isEmpty());

            const int32_t before = Instrument()->AcquisitionCount();
            m_server->Run(0, 2);
            ASSERT_TRUE(WaitForState(Machine::GenerationRunning));
            GftSimulation::Trigger(Serial);
            EXPECT_TRUE(Eventually([&] { return Instrument()->AcquisitionCount() == before + 1; }));
            m_server->Stop(0);
            ASSERT_TRUE(WaitForIdle());
        }
    }
}

// A value the library refuses changes nothing: the generation goes on as it
// was, without the gap of a stop and start.
TEST_F(IS_StateMachineDDGenLiveTest, AWriteTheLibraryRefusesLeavesTheGenerationRunning)
{
    m_server->Run(0, 3);
    ASSERT_TRUE(WaitForState(Machine::GenerationRunning));
    const uint16_t mask = Live().ActiveMask();
    std::atomic<int> starts{0};
    GftSimulation::SetCallHook([&](const char* function) {
        if (std::strcmp(function, "Gft1208TrigModeWrite") == 0) {
            ++starts;
        }
    });
    EXPECT_NE(m_server->SetAttribute(0, QStringLiteral("gft_amplitude"), QStringLiteral("20")), QString());
    // Two firings counted after the write: the running step has looked at
    // the settings since.
    const int32_t before = Instrument()->AcquisitionCount();
    ASSERT_TRUE(Eventually([&] { return Instrument()->AcquisitionCount() > before + 1; }));
    EXPECT_EQ(starts.load(), 0);
    EXPECT_EQ(Live().ActiveMask(), mask);
    GftSimulation::SetCallHook(nullptr);
    m_server->Stop(0);
    ASSERT_TRUE(WaitForIdle());
}

TEST_F(IS_StateMachineDDGenLiveTest, AttributeWritesDuringTheGenerationFromAnotherThread)
{
    m_server->Run(0, 3);
    ASSERT_TRUE(WaitForState(Machine::GenerationRunning));
    std::thread writer([this] {
        for (int32_t round = 0; round < 50; ++round) {
            Z_String text(QString::number(0.001 * round).toLatin1().constData());
            double value = 0.0;
            Instrument()->Settings()->SetValueByName(Instrument(), Instrument()->Handle(), "<ch2>gft_delay",
                                                     &value, &text);
        }
    });
    writer.join();
    m_server->Stop(0);
    ASSERT_TRUE(WaitForIdle());
}

// The server's instruments go (ClearInstruments, as at a restart or the
// exit) while the generating machine is inside a library call: starting
// the generation, polling it, stopping the device. The teardown waits for
// the call and ends in bounded time.
TEST_F(IS_StateMachineDDGenLiveTest, InstrumentsGoWhileTheMachineIsInsideALibraryCall)
{
    SelectOutputs({1});
    for (const char* call : {"Gft1208TrigModeWrite", "Gft1208CrRead", "Gft1208Stop"}) {
        SCOPED_TRACE(call);
        if (Instrument() == nullptr) {
            m_server = Detect();
        }
        ASSERT_NE(Instrument(), nullptr);
        std::atomic<bool> inside{false};
        GftSimulation::SetCallHook([&](const char* function) {
            if (std::strcmp(function, call) == 0 && !inside.exchange(true)) {
                QThread::msleep(300);
            }
        });
        m_server->Run(0, 2);
        if (std::strcmp(call, "Gft1208Stop") == 0) {
            ASSERT_TRUE(WaitForState(Machine::GenerationRunning));
            m_server->Stop(0);
        }
        ASSERT_TRUE(Eventually([&] { return inside.load(); }));
        QElapsedTimer timer;
        timer.start();
        m_server->ClearInstruments();
        EXPECT_GT(5000, timer.elapsed());
        GftSimulation::SetCallHook(nullptr);
        EXPECT_EQ(Instrument(), nullptr);
    }
}

// The same when the server object itself is deleted with the generator
// still listed: the loader unloads the generator's library with it, and the
// machine, inside a call or between two, must have ended before (seen by
// AddressSanitizer).
TEST_F(IS_StateMachineDDGenLiveTest, TheServerDeletedWhileTheMachineIsInsideALibraryCallEndsItFirst)
{
    SelectOutputs({1});
    for (const char* call : {"Gft1208CrRead", "Gft1208Start"}) {
        SCOPED_TRACE(call);
        if (m_server == nullptr) {
            m_server = Detect();
        }
        ASSERT_NE(Instrument(), nullptr);
        std::atomic<bool> inside{false};
        GftSimulation::SetCallHook([&](const char* function) {
            if (std::strcmp(function, call) == 0 && !inside.exchange(true)) {
                QThread::msleep(300);
            }
        });
        m_server->Run(0, 2);
        ASSERT_TRUE(Eventually([&] { return inside.load(); }));
        QElapsedTimer timer;
        timer.start();
        delete m_server;
        m_server = nullptr;
        EXPECT_GT(5000, timer.elapsed());
        GftSimulation::SetCallHook(nullptr);
        EXPECT_EQ(GftSimulation::OpenHandles(), 0);
    }
}

class IS_StateMachineDDGenSpinTest : public IS_StateMachineDDGenLiveTest
{
protected:
    void SetUp() override
    {
        DDGenFixture::SetUp();
        StoreOption(QStringLiteral("Performance/EnableSleep"), 0);
        m_server = Detect();
        ASSERT_NE(Instrument(), nullptr);
    }
};

TEST_F(IS_StateMachineDDGenSpinTest, PollsWithoutPause)
{
    m_server->Run(0, 3);
    ASSERT_TRUE(Eventually([&] { return Instrument()->AcquisitionCount() >= 3; }));
    m_server->Stop(0);
    ASSERT_TRUE(WaitForIdle());
}

// A negative sleep from the options polls as no sleep, not as a sleep of
// nearly 2^64 milliseconds.
class IS_StateMachineDDGenNegativeSleepTest : public IS_StateMachineDDGenLiveTest
{
protected:
    void SetUp() override
    {
        DDGenFixture::SetUp();
        StoreOption(QStringLiteral("Performance/SleepValue"), -1);
        m_server = Detect();
        ASSERT_NE(Instrument(), nullptr);
    }
};

TEST_F(IS_StateMachineDDGenNegativeSleepTest, PollsWithoutPauseAndStops)
{
    m_server->Run(0, 3);
    ASSERT_TRUE(Eventually([&] { return Instrument()->AcquisitionCount() >= 3; }));
    m_server->Stop(0);
    ASSERT_TRUE(WaitForIdle());
}

// Each request and short sequence of requests, made from inside each call
// of the generator's library that the live machine makes (the first one
// after the generation runs, or after the stop, the mode change or the
// settings change that makes it stop or start the device), ends as the
// replies promised: idle after a last stop, generating in the mode of a
// last accepted run.
TEST_F(IS_StateMachineDDGenLiveTest, RequestsMadeInsideEachLibraryCallEndAsTheRepliesPromised)
{
    SelectOutputs({1});
    enum class Provoke
    {
        Nothing,
        Stop,
        ModeChange,
        SettingsChange
    };
    struct Call
    {
        const char* name;
        Provoke provoke;
    };
    const Call calls[] = {
        {"Gft1208CrRead", Provoke::Nothing},       {"Gft1208Stop", Provoke::Stop},
        {"Gft1208Stop", Provoke::ModeChange},      {"Gft1208TrigModeWrite", Provoke::ModeChange},
        {"Gft1208Start", Provoke::SettingsChange}, {"Gft1208CrRead", Provoke::SettingsChange}};
    for (const Call& call : calls) {
        for (const LiveRequestSequence& sequence : LiveRequestSequence::All()) {
            [&] {
                SCOPED_TRACE(testing::Message()
                             << "inside " << call.name << " (provoked " << static_cast<int>(call.provoke)
                             << "): " << sequence.Name());
                m_server->Run(0, 2);
                ASSERT_TRUE(WaitForState(Machine::GenerationRunning));
                std::vector<QString> replies;
                const QString last = AskedInside(
                    call.name,
                    [&] {
                        if (call.provoke == Provoke::Stop) {
                            m_server->Stop(0);
                        } else if (call.provoke == Provoke::ModeChange) {
                            Live().Run(3);
                        } else if (call.provoke == Provoke::SettingsChange) {
                            Live().SettingsChanged();
                        }
                    },
                    [&] {
                        replies = sequence.GiveTo(Live());
                        return replies.back();
                    });
                ASSERT_FALSE(last.isEmpty()) << "the call did not come";
                bool idle = call.provoke == Provoke::Stop;
                int32_t mode = call.provoke == Provoke::ModeChange ? Machine::AutoMode : Machine::NormalMode;
                SCOPED_TRACE(sequence.Follow(replies, idle, mode));
                const auto where = [&] {
                    return testing::Message()
                           << "state " << Live().StateValue() << ", command " << Live().CommandValue();
                };
                if (idle) {
                    ASSERT_TRUE(WaitForIdle()) << where();
                    QThread::msleep(50);
                    EXPECT_EQ(Live().StateValue(), Machine::Idle) << where();
                    EXPECT_EQ(Live().CommandValue(), 0) << where();
                    return;
                }
                // The generation the requests left may still run in the new
                // mode's command until its next step restarts it: the wait is
                // for a poll made by a generation of that mode, one that has
                // passed its looks at a stop and a restart.
                std::atomic<bool> polled{false};
                GftSimulation::SetCallHook([&](const char* function) {
                    if (std::strcmp(function, "Gft1208CrRead") == 0 &&
                        Live().StateValue() == Machine::GenerationRunning && Live().CommandValue() == mode) {
                        polled = true;
                    }
                });
                EXPECT_TRUE(Eventually([&] { return polled.load(); })) << where();
                GftSimulation::SetCallHook(nullptr);
                QThread::msleep(50);
                EXPECT_EQ(Live().StateValue(), Machine::GenerationRunning) << where();
                EXPECT_EQ(Live().CommandValue(), mode) << where();
                m_server->Stop(0);
                ASSERT_TRUE(WaitForIdle());
            }();
            m_server->Stop(0);
            WaitForIdle();
        }
    }
}

} // namespace

namespace {

// The delay generator whose workers hold in a test of a channel, and the
// detection that makes it.
using HeldChannelTestDDGen = HeldChannelTest<IS_InstrumentDDGen>;

class HeldChannelTestDDGenFactory : public IS_InstrumentFactoryDDGen
{
public:
    std::unique_ptr<IS_InstrumentBase> CreateInstrument(std::unique_ptr<IS_IdentityBase> identity) override
    {
        return std::make_unique<HeldChannelTestDDGen>(std::move(identity));
    }
};

} // namespace

// A detection run again while the live machine's worker reads the outputs
// for a generation's start: the worker's step ends before anything of the
// instrument goes. The instrument went at once after its stop, and the
// worker's tests of the outputs after the held one ran into the destructors
// of a subclass and of the delay generator (ThreadSanitizer saw the table
// pointer they called through change under them).
TEST_F(IS_StateMachineDDGenLiveTest, ADetectionAgainLetsTheWorkerEndTheStepUnderWayFirst)
{
    IS_ServerHooks::SetFactoryMaker(IS_Definitions::DDGenClass,
                                    [] { return std::make_unique<HeldChannelTestDDGenFactory>(); });
    m_server->DetectInstruments();
    auto* held = dynamic_cast<HeldChannelTestDDGen*>(Instrument());
    ASSERT_NE(held, nullptr);
    held->hold = true;
    ASSERT_EQ(m_server->Run(0, IS_Definitions::RunNormal), Info(QStringLiteral("Running (Normal Mode)")));
    ASSERT_TRUE(Eventually([&] { return held->reached.load(); }));
    m_server->DetectInstruments();
    EXPECT_NE(Instrument(), nullptr);
}
