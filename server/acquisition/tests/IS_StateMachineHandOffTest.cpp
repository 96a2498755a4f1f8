#include "IS_StateMachineBase.h"
#include "ScriptedIdentity.h"
#include "ScriptedInstrument.h"

#include <gtest/gtest.h>

#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

namespace {

constexpr unsigned long HandOffWaitMs = 5000;
constexpr int Commands = 5000;

// A machine whose calibration only counts: the worker passes through
// "calibrating" and back to idle as fast as it can, so that the next
// command often arrives between its last step and its wait.
class CountingMachine : public IS_StateMachineBase
{
public:
    explicit CountingMachine(IS_InstrumentBase& instrument) : IS_StateMachineBase(instrument)
    {
        StartOrThrow("Instrument State Machine start failed", __FILE__, __LINE__);
    }
    ~CountingMachine() override { StopThread(); }

    bool IsBusy() const override { return m_command == Calibration; }
    QString Run(int32_t) override { return NotImplemented(); }
    int32_t Step() override
    {
        if (m_state == Idle) {
            return EnterCalibrating();
        }
        if (m_state == Calibrating) {
            SetIdle();
            // Counted once idle, so that the next command comes while the
            // worker is on its way to its wait.
            ++served;
        }
        return 0;
    }
    bool FlagsClear() const
    {
        return std::all_of(m_channelFlags.begin(), m_channelFlags.end(),
                           [](uint8_t flag) { return flag == 0; });
    }

    std::atomic<int> served{0};
};

} // namespace

TEST(IS_StateMachineHandOffTest, CommandsGivenBetweenStepsAreAllServed)
{
    ScriptedIdentity::Record record;
    record.serialNumber = 4400;
    record.model = "KX823";
    record.channels = 4;
    ScriptedInstrument instrument(std::make_unique<ScriptedIdentity>(record));
    CountingMachine machine(instrument);
    ASSERT_TRUE(machine.WaitForRest(HandOffWaitMs));
    EXPECT_TRUE(machine.FlagsClear());
    const QString accepted = QStringLiteral("[info=[status=663554][msg=\"Calibrating\"]]");
    int refusals = 0;
    for (int command = 1; command <= Commands; ++command) {
        while (machine.Calibrate(false) != accepted) {
            ++refusals;
            QThread::yieldCurrentThread();
        }
        // The worker must serve it without any further wake-up.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (machine.served < command && std::chrono::steady_clock::now() < deadline) {
            QThread::yieldCurrentThread();
        }
        ASSERT_EQ(command, machine.served) << "command " << command << " lost";
    }
    EXPECT_TRUE(machine.WaitForRest(HandOffWaitMs));
    EXPECT_EQ(Commands, machine.served);
    RecordProperty("refusals", refusals);
}
