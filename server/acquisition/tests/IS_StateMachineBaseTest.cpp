#include "IS_InstrumentStateBase.h"
#include "IS_MemoryManager.h"
#include "IS_WaveformProducerConsumerBase.h"
#include "IS_StateMachineDefault.h"
#include "IS_Status.h"
#include "MvStatusCodes.h"
#include "MachineTestIdentity.h"
#include "PerformanceCounterHold.h"
#include "ScriptedInstrument.h"
#include "Watchdog.h"
#include "Z_Property.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace {

constexpr unsigned long CalibrationWaitMs = 5000;
constexpr int32_t Unsupported = MORVANE_ERROR_NOT_SUPPORTED;

} // namespace

// A default machine whose calibration calls answer what the test set and
// are recorded. The driver handle is no instrument's, so every other
// driver query (the temperatures) fails.
class RecordingMachine : public IS_StateMachineDefault
{
public:
    using IS_StateMachineDefault::IS_StateMachineDefault;
    ~RecordingMachine() override { StopThread(); }

    void HoldBlock(int32_t block) { m_currentBlock = block; }
    // What a run leaves for the worker before it takes it; this machine
    // never takes a run, so the command waits as long as the test needs.
    void Pend(Command command)
    {
        UnderWaitLock([&] { m_command = command; });
    }

    // The next errors whose messages, or whose reports, find no memory;
    // the failure the next step answers.
    std::atomic<int32_t> messagesWithoutMemory{0};
    std::atomic<int32_t> reportsWithoutMemory{0};
    std::atomic<int32_t> nextStepFailure{0};

    int32_t Step() override
    {
        if (const int32_t failure = nextStepFailure.exchange(0); failure != 0) {
            return failure;
        }
        return IS_StateMachineDefault::Step();
    }

    void HandleError(int32_t status) override
    {
        if (status != 0 && Take(messagesWithoutMemory)) {
            throw std::bad_alloc();
        }
        IS_StateMachineDefault::HandleError(status);
    }

    int32_t ReportLastError() override
    {
        if (Take(reportsWithoutMemory)) {
            throw std::bad_alloc();
        }
        return IS_StateMachineDefault::ReportLastError();
    }

    std::map<int32_t, int32_t> answers;
    std::vector<int32_t> calTypes;

protected:
    int32_t CalibrateWithType(int32_t calType) override
    {
        calTypes.push_back(calType);
        const auto found = answers.find(calType);
        return found != answers.end() ? found->second : 0;
    }

private:
    static bool Take(std::atomic<int32_t>& count)
    {
        int32_t left = count.load();
        while (left > 0 && !count.compare_exchange_weak(left, left - 1)) {
        }
        return left > 0;
    }
};

class IS_StateMachineBaseTest : public ::testing::Test
{
protected:
    IS_StateMachineBaseTest()
    {
        instrument = std::make_unique<ScriptedInstrument>(MachineTestIdentity(7700, "JR596", 3));
        instrument->Identity().SetNameText(Z_String("tdc"));
        machine = std::make_unique<RecordingMachine>(*instrument);
        EXPECT_TRUE(machine->WaitForRest(CalibrationWaitMs));
    }

    std::vector<int32_t> Calibrated(bool fast)
    {
        EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Calibrating\"]]"), machine->Calibrate(fast));
        EXPECT_TRUE(machine->WaitForRest(CalibrationWaitMs));
        return machine->calTypes;
    }

    std::unique_ptr<IS_InstrumentStateBase> State()
    {
        auto state = instrument->CreateState();
        instrument->CopyState(*state, true);
        return state;
    }

    std::unique_ptr<ScriptedInstrument> instrument;
    std::unique_ptr<RecordingMachine> machine;
};

TEST_F(IS_StateMachineBaseTest, StatesAndCommandsAreNamedAsClientsReadThem)
{
    EXPECT_EQ(QStringLiteral("idle"), machine->StateName(IS_StateMachineBase::CurrentState));
    EXPECT_EQ(QStringLiteral("acquistion saved"), machine->StateName(12));
    EXPECT_EQ(QStringLiteral("StartingGeneration"), machine->StateName(26));
    EXPECT_EQ(QStringLiteral("unknown"), machine->StateName(28));
    EXPECT_EQ(QStringLiteral("unknown"), machine->StateName(-1));
    EXPECT_EQ(QStringLiteral("Stop"), machine->CommandName());
    EXPECT_EQ(QStringLiteral("Not implemented"), machine->Run(1));
    EXPECT_EQ(QStringLiteral("Not implemented"), machine->InstrumentFinder(2));
    EXPECT_EQ(QStringLiteral("idle"), machine->StateName(IS_StateMachineBase::CurrentState));
}

TEST_F(IS_StateMachineBaseTest, AStoppedMachineRefusesCommandsAndStopsOnce)
{
    EXPECT_TRUE(machine->StopThread());
    EXPECT_FALSE(machine->StopThread());
    const QString notReady =
        QStringLiteral("[warning=[status=-2146817782][msg=\"Instrument State Machine is not ready\"]]");
    EXPECT_EQ(notReady, machine->Calibrate(false));
    EXPECT_EQ(notReady, machine->UpdateTemperature());
    EXPECT_EQ(QStringLiteral("Thread stopped"), machine->Terminate());
    EXPECT_TRUE(machine->calTypes.empty());
}

TEST_F(IS_StateMachineBaseTest, AFullCalibrationIsType0AndFailedTemperatureQueriesStoreNoValue)
{
    instrument->SetCalibrationTemperature(0, 25, false);
    instrument->SetModuleTemperature(0, 25);
    EXPECT_EQ(std::vector<int32_t>{0}, Calibrated(false));
    const auto state = State();
    EXPECT_EQ(IS_InstrumentStateBase::NoTemperature, state->LastCalTemperature(0));
    EXPECT_EQ(IS_InstrumentStateBase::NoTemperature, state->Temperature(0));
    EXPECT_TRUE(machine->ErrorProperty().isEmpty());
    EXPECT_EQ(QStringLiteral("idle"), machine->StateName(IS_StateMachineBase::CurrentState));
}

// Without "ExtCkContinuous" the fast calibration tries the types 4, 3 and
// 1 while the driver does not support them, then the full one.
TEST_F(IS_StateMachineBaseTest, FastCalibrationFallsBackThroughTheTypesTheDriverSupports)
{
    struct Case
    {
        std::map<int32_t, int32_t> answers;
        std::vector<int32_t> calls;
        bool failed;
    };
    const std::vector<Case> cases = {
        {{}, {4}, false},
        {{{4, Unsupported}}, {4, 3}, false},
        {{{4, Unsupported}, {3, Unsupported}}, {4, 3, 1}, false},
        {{{4, Unsupported}, {3, Unsupported}, {1, Unsupported}}, {4, 3, 1, 0}, false},
        {{{4, Unsupported}, {3, Unsupported}, {1, Unsupported}, {0, Unsupported}}, {4, 3, 1, 0}, true},
        {{{4, Unsupported}, {3, MORVANE_ERROR_READ_TIMEOUT}}, {4, 3}, true},
    };
    instrument->Scripted().attributes[QStringLiteral("ckType")] = QStringLiteral("Internal");
    for (const Case& item : cases) {
        machine->answers = item.answers;
        machine->calTypes.clear();
        EXPECT_EQ(item.calls, Calibrated(true));
        EXPECT_EQ(item.failed, !machine->ErrorProperty().isEmpty());
        EXPECT_EQ(QStringLiteral("idle"), machine->StateName(IS_StateMachineBase::CurrentState));
    }
}

// A failed calibration leaves its error in the record the clients read; the
// next calibration (full or fast) that succeeds leaves none, so a client does
// not read the old failure beside a fresh calibration.
TEST_F(IS_StateMachineBaseTest, ACalibrationThatSucceedsAfterAFailedOneLeavesNoError)
{
    instrument->Scripted().attributes[QStringLiteral("ckType")] = QStringLiteral("Internal");
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast" : "full");
        machine->answers = {{0, MORVANE_ERROR_READ_TIMEOUT}, {4, MORVANE_ERROR_READ_TIMEOUT}};
        Calibrated(fast);
        ASSERT_TRUE(machine->ErrorProperty().contains(QLatin1String("[status=-1074116348]")))
            << machine->ErrorProperty().toStdString();
        machine->answers.clear();
        Calibrated(fast);
        EXPECT_TRUE(machine->ErrorProperty().isEmpty()) << machine->ErrorProperty().toStdString();
        EXPECT_EQ(QStringLiteral("idle"), machine->StateName(IS_StateMachineBase::CurrentState));
    }
}

// A failure whose message or report finds no memory on the worker keeps its
// own status for the clients, and the machine takes the next command: the
// exception would otherwise leave the worker and end the server.
TEST_F(IS_StateMachineBaseTest, AFailureToldWithoutMemoryKeepsItsStatusAndTheMachineGoesOn)
{
    struct Case
    {
        const char* name;
        int32_t stepFailure;
        int32_t messagesWithoutMemory;
        int32_t reportsWithoutMemory;
    };
    const int32_t timeout = MORVANE_ERROR_READ_TIMEOUT;
    for (const Case& item : {Case{"calibration whose message finds no memory", 0, 1, 0},
                             Case{"calibration whose message finds none twice", 0, 2, 0},
                             Case{"step failure whose message finds no memory", Unsupported, 1, 0},
                             Case{"step failure whose report finds no memory", Unsupported, 0, 1}}) {
        SCOPED_TRACE(item.name);
        machine->answers = {{0, timeout}};
        machine->nextStepFailure = item.stepFailure;
        machine->messagesWithoutMemory = item.messagesWithoutMemory;
        machine->reportsWithoutMemory = item.reportsWithoutMemory;
        Calibrated(false);
        const int32_t kept = item.stepFailure != 0 ? item.stepFailure : timeout;
        EXPECT_TRUE(machine->ErrorProperty().contains(QStringLiteral("[status=%1]").arg(kept)))
            << machine->ErrorProperty().toStdString();

        machine->messagesWithoutMemory = 0;
        machine->answers.clear();
        Calibrated(false);
        EXPECT_TRUE(machine->ErrorProperty().isEmpty()) << machine->ErrorProperty().toStdString();
        EXPECT_EQ(QStringLiteral("idle"), machine->StateName(IS_StateMachineBase::CurrentState));
    }
}

// A failed calibration is reported from the error state, whose report may
// find no memory too: the failure keeps its own status, and a lost
// instrument still ends in "hardware failure" rather than the machine
// taking the next command as idle.
TEST_F(IS_StateMachineBaseTest, AFailedCalibrationWhoseReportFindsNoMemoryKeepsItsStatusAndItsEnd)
{
    struct Case
    {
        const char* name;
        int32_t failure;
        const char* state;
        int32_t kept;
    };
    for (const Case& item :
         {Case{"failure", MORVANE_ERROR_READ_TIMEOUT, "idle", MORVANE_ERROR_READ_TIMEOUT},
          Case{"lost instrument", VI_ERROR_CONN_LOST, "hardware failure", MORVANE_ERROR_IO_READ}}) {
        SCOPED_TRACE(item.name);
        machine->answers = {{0, item.failure}};
        machine->reportsWithoutMemory = 1;
        Calibrated(false);
        EXPECT_EQ(0, machine->reportsWithoutMemory.load());
        EXPECT_EQ(QString::fromLatin1(item.state), machine->StateName(IS_StateMachineBase::CurrentState));
        EXPECT_TRUE(machine->ErrorProperty().contains(QStringLiteral("[status=%1]").arg(item.kept)))
            << machine->ErrorProperty().toStdString();
    }
}

// A calibration that loses the instrument leaves the machine in "hardware
// failure", where it refuses every command.
TEST_F(IS_StateMachineBaseTest, ALostInstrumentEndsInHardwareFailure)
{
    machine->answers = {{0, VI_ERROR_CONN_LOST}};
    Calibrated(false);
    EXPECT_EQ(QStringLiteral("hardware failure"), machine->StateName(IS_StateMachineBase::CurrentState));
    EXPECT_TRUE(machine->ErrorProperty().contains(QLatin1String("[status=-1074116447]")));
    EXPECT_EQ(QStringLiteral("[warning=[status=-2146817783][msg=\"Instrument is currently busy\"]]"),
              machine->Calibrate(false));
    EXPECT_EQ(QStringLiteral("[warning=[status=-2146817782][msg=\"Instrument State Machine is not ready\"]]"),
              machine->UpdateTemperature());
}

TEST_F(IS_StateMachineBaseTest, FastCalibrationOnAContinuousExternalClockFollowsItsMode)
{
    struct Case
    {
        const char* mode;
        bool calibratedBefore;
        std::vector<int32_t> calls;
    };
    const std::vector<Case> cases = {
        {"1", false, {0}}, {"4", false, {2}},    {"5", false, {0, 2}}, {"5", true, {2}},
        {"7", false, {0}}, {"five", false, {0}}, {"", true, {0}},
    };
    instrument->Scripted().attributes[QStringLiteral("ckType")] = QStringLiteral("ExtCkContinuous");
    for (const Case& item : cases) {
        SCOPED_TRACE(item.mode);
        instrument->Scripted().attributes[QStringLiteral("calExtCkModes")] = QLatin1String(item.mode);
        instrument->Scripted().lastCalibration =
            item.calibratedBefore ? QDateTime::currentDateTime() : QDateTime();
        machine->calTypes.clear();
        EXPECT_EQ(item.calls, Calibrated(true));
    }
}

// The error record reaches the clients whole, however long its text, so
// that it parses back.
TEST_F(IS_StateMachineBaseTest, TheErrorPropertyCarriesTheWholeRecord)
{
    const QString message = QStringLiteral("A message long enough to pass any fixed buffer. ").repeated(8);
    machine->StatusText(MORVANE_ERROR_IO_READ, message);
    const QString text = machine->ErrorProperty();
    ASSERT_GT(text.size(), 250);
    const auto parsed = Z_Property::FromText(text.toUtf8().constData());
    ASSERT_NE(nullptr, parsed);
    EXPECT_EQ(Z_String("ServerOnError"), parsed->Name());
    const QString expected =
        message + QStringLiteral("\nError code: 0xBFFA48A1\nRun mode: Stop\nCurrent state: "
                                 "idle\nLocked state: 0");
    EXPECT_EQ(expected, QString::fromUtf8(parsed->ValueAsString(Z_String(), Z_String("log")).Data()));
    EXPECT_EQ(MORVANE_ERROR_IO_READ, parsed->ValueAsInteger(0, Z_String("status")));
    EXPECT_EQ(1, parsed->ValueAsInteger(0, Z_String("state")));
}

TEST_F(IS_StateMachineBaseTest, ErrorsAreRecordedWithTheMessagesOfTheTable)
{
    const std::vector<std::pair<int32_t, const char*>> cases = {
        {-1, "No memory blocks available!\nError code: 0xFFFFFFFF"},
        {0x000A2004, "Null pointer!\nError code: 0x000A2004"},
        {0x000A2005, "Unrecognized error. Please contact Vornell support\nError code: 0x000A2005"},
        {static_cast<int32_t>(0x800A291Du), "You must active at least one channel!"},
        {static_cast<int32_t>(0x800A2921u),
         "Multi-hit is not supported.Change the configuration of the instrument to Single-hit"},
    };
    for (const auto& [status, expected] : cases) {
        machine->HandleError(status);
        EXPECT_TRUE(machine->ErrorProperty().contains(QLatin1String(expected)))
            << machine->ErrorProperty().toStdString();
    }
    machine->HandleError(0);
    EXPECT_TRUE(machine->ErrorProperty().contains(QLatin1String("Multi-hit")));
}

// The pool is found under the serial number: the held block goes back, and
// a pool without a block in use stops at once.
TEST_F(IS_StateMachineBaseTest, TheHeldBlockIsReleasedAndThePoolStopped)
{
    EXPECT_EQ(0, machine->StopProducerConsumer());
    IS_MemoryManager& manager = *IS_MemoryManager::instance();
    const auto pool = manager.ProducerConsumer(QStringLiteral("7700"), false, 2);
    ASSERT_NE(nullptr, pool);
    const int32_t block = pool->AcquireForWrite();
    ASSERT_GE(block, 0);
    EXPECT_EQ(IS_WaveformProducerConsumerBase::InUse, pool->StateOf(block));
    machine->HoldBlock(block);
    machine->ReleaseCurrentBlock();
    EXPECT_EQ(IS_WaveformProducerConsumerBase::Free, pool->StateOf(block));
    EXPECT_EQ(0, machine->StopProducerConsumer());
    EXPECT_FALSE(pool->IsEnabled());
    manager.Release(QStringLiteral("7700"));
}

// Without a performance counter the stop's timer measures nothing: a block
// a reader never gives back must still end the tries, with the pool named
// not stopped. A watchdog frees the block after a bound that only tries
// without end reach, so the test ends either way.
TEST_F(IS_StateMachineBaseTest, ABlockNeverGivenBackEndsTheStopWithoutAPerformanceCounter)
{
    IS_MemoryManager& manager = *IS_MemoryManager::instance();
    const auto pool = manager.ProducerConsumer(QStringLiteral("7700"), false, 2);
    ASSERT_NE(nullptr, pool);
    const int32_t block = pool->AcquireForWrite();
    ASSERT_GE(block, 0);
    Watchdog watchdog(std::chrono::seconds(60), [&] { pool->ReleaseBlock(block); });
    int32_t status = 0;
    {
        const PerformanceCounterHold outage(0, false);
        status = machine->StopProducerConsumer();
    }
    watchdog.End();
    EXPECT_EQ(IS_Status::CannotStopPool, status);
    pool->ReleaseBlock(block);
    EXPECT_EQ(0, machine->StopProducerConsumer());
    manager.Release(QStringLiteral("7700"));
}

// Without a performance counter the stop still waits its time: a block a
// reader gives back a moment later lets the pool stop, as it does with a
// counter, instead of failing the stop (and the run that needs it) at once.
TEST_F(IS_StateMachineBaseTest, ABlockGivenBackSoonLetsTheStopSucceedWithoutAPerformanceCounter)
{
    IS_MemoryManager& manager = *IS_MemoryManager::instance();
    const auto pool = manager.ProducerConsumer(QStringLiteral("7700"), false, 2);
    ASSERT_NE(nullptr, pool);
    const int32_t block = pool->AcquireForWrite();
    ASSERT_GE(block, 0);
    int32_t status = 0;
    {
        const PerformanceCounterHold outage(0, false);
        std::thread reader([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            pool->ReleaseBlock(block);
        });
        status = machine->StopProducerConsumer();
        reader.join();
    }
    EXPECT_EQ(0, status);
    EXPECT_FALSE(pool->IsEnabled());
    manager.Release(QStringLiteral("7700"));
}

// A stop that finds an acquisition waiting in the idle state cancels it: the
// idle step clears the stop request before it starts a command, so a stop
// that only set the request would be lost and the run go on. A waiting
// calibration or temperature reading is not an acquisition and stands.
TEST_F(IS_StateMachineBaseTest, AStopCancelsACommandWaitingInTheIdleState)
{
    ASSERT_EQ(IS_StateMachineBase::Idle, machine->StateValue());
    machine->Pend(IS_StateMachineBase::NormalMode);
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Stopped\"]]"), machine->RequestStop());
    EXPECT_EQ(IS_StateMachineBase::NoCommand, machine->CommandValue());
    for (const auto command : {IS_StateMachineBase::Calibration, IS_StateMachineBase::Temperature}) {
        machine->Pend(command);
        machine->RequestStop();
        EXPECT_EQ(command, machine->CommandValue());
    }
    machine->Pend(IS_StateMachineBase::NoCommand);
}
