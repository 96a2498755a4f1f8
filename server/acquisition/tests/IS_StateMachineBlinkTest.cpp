#include "IS_StateMachineBase.h"
#include "MachineTestIdentity.h"
#include "PerformanceCounterHold.h"
#include "ScriptedInstrument.h"

#include <gtest/gtest.h>

#include <QThread>

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr unsigned long BlinkWaitMs = 5000;

// An instrument that records the colours its LED was given, in order.
class LedInstrument : public ScriptedInstrument
{
public:
    using ScriptedInstrument::ScriptedInstrument;

    void SetLEDColor(int32_t colour) override
    {
        const std::lock_guard lock(m_mutex);
        if (m_colours.empty() || m_colours.back() != colour) {
            m_colours.push_back(colour);
        }
    }
    std::vector<int32_t> Colours() const
    {
        const std::lock_guard lock(m_mutex);
        return m_colours;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<int32_t> m_colours;
};

// A machine that blinks on the finder command until it is asked to stop,
// as the families do.
class BlinkingMachine : public IS_StateMachineBase
{
public:
    explicit BlinkingMachine(IS_InstrumentBase& instrument) : IS_StateMachineBase(instrument)
    {
        StartOrThrow("Instrument State Machine start failed", __FILE__, __LINE__);
    }
    ~BlinkingMachine() override { StopThread(); }

    bool IsBusy() const override { return false; }
    QString Run(int32_t) override { return NotImplemented(); }
    int32_t Step() override
    {
        if (m_state == Idle && m_command == Finder) {
            m_stopRequested = false;
            return EnterBlinking();
        }
        if (m_state == Blinking) {
            if (m_stopRequested) {
                m_instrument.SetLEDColor(0);
                return SetIdle();
            }
            return BlinkStep();
        }
        return 0;
    }
};

} // namespace

// One pulse per cycle for a count of 0: dark, the pulse, the pause, then
// the next cycle; while blinking the finder is taken again but a
// calibration is refused.
TEST(IS_StateMachineBlinkTest, ACycleShowsItsPulsesThenThePause)
{
    LedInstrument instrument(MachineTestIdentity(5100, "KX823", 2));
    BlinkingMachine machine(instrument);
    ASSERT_TRUE(machine.WaitForRest(BlinkWaitMs));
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Blinking\"]]"), machine.InstrumentFinder(0));
    const std::vector<int32_t> cycle = {0, 1, 2};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(BlinkWaitMs);
    while (instrument.Colours().size() < cycle.size() && std::chrono::steady_clock::now() < deadline) {
        QThread::msleep(5);
    }
    EXPECT_EQ(cycle, instrument.Colours());
    EXPECT_EQ(QStringLiteral("blinking"), machine.StateName(IS_StateMachineBase::CurrentState));
    EXPECT_EQ(QStringLiteral("[warning=[status=-2146817783][msg=\"Instrument is currently busy\"]]"),
              machine.Calibrate(true));
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Blinking\"]]"), machine.InstrumentFinder(2));
    machine.RequestStop();
    ASSERT_TRUE(machine.WaitForRest(BlinkWaitMs));
    EXPECT_EQ(0, instrument.Colours().back());
    EXPECT_EQ(QStringLiteral("idle"), machine.StateName(IS_StateMachineBase::CurrentState));
}

// Without a performance counter the machine's timer measures nothing: the
// spells are counted in the blink's own steps, one sleep apart, or the LED
// would stay dark for as long as the finder runs.
TEST(IS_StateMachineBlinkTest, ACycleShowsItsPulsesThenThePauseWithoutAPerformanceCounter)
{
    const PerformanceCounterHold outage(0, false);
    LedInstrument instrument(MachineTestIdentity(5102, "KX823", 2));
    BlinkingMachine machine(instrument);
    ASSERT_TRUE(machine.WaitForRest(BlinkWaitMs));
    ASSERT_EQ(QStringLiteral("[info=[status=663554][msg=\"Blinking\"]]"), machine.InstrumentFinder(0));
    const std::vector<int32_t> cycles = {0, 1, 2, 0, 1};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(3 * BlinkWaitMs);
    while (instrument.Colours().size() < cycles.size() && std::chrono::steady_clock::now() < deadline) {
        QThread::msleep(5);
    }
    EXPECT_EQ(cycles, instrument.Colours());
    machine.RequestStop();
    ASSERT_TRUE(machine.WaitForRest(BlinkWaitMs));
    EXPECT_EQ(0, instrument.Colours().back());
}

// A count given while blinking takes effect with the next cycle: after the
// cycle of one pulse, the next shows three pulses, each after a dark spell,
// then the pause, and the cycles go on until the stop.
TEST(IS_StateMachineBlinkTest, ACountGivenWhileBlinkingShapesTheNextCycle)
{
    LedInstrument instrument(MachineTestIdentity(5101, "KX823", 2));
    BlinkingMachine machine(instrument);
    ASSERT_TRUE(machine.WaitForRest(BlinkWaitMs));
    ASSERT_EQ(QStringLiteral("[info=[status=663554][msg=\"Blinking\"]]"), machine.InstrumentFinder(0));
    const auto waitForColours = [&](size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(3 * BlinkWaitMs);
        while (instrument.Colours().size() < count && std::chrono::steady_clock::now() < deadline) {
            QThread::msleep(5);
        }
        return instrument.Colours();
    };
    // Still in the first cycle's pause.
    ASSERT_EQ((std::vector<int32_t>{0, 1, 2}), waitForColours(3));
    EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Blinking\"]]"), machine.InstrumentFinder(3));
    const std::vector<int32_t> expected = {0, 1, 2, 0, 1, 0, 1, 0, 1, 2, 0, 1};
    EXPECT_EQ(expected, waitForColours(expected.size()));
    machine.RequestStop();
    ASSERT_TRUE(machine.WaitForRest(BlinkWaitMs));
    EXPECT_EQ(0, instrument.Colours().back());
}
