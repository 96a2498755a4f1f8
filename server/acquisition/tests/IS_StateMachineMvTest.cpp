#include "IS_StateMachineMvD1SingleShot.h"
#include "IS_StateMachineMvT3SingleCommonStart.h"
#include "IS_StateMachineMvT3SingleShot.h"
#include "MachineTestIdentity.h"
#include "ScriptedInstrument.h"

#include <gtest/gtest.h>

#include <QThread>

#include <functional>
#include <memory>

namespace {

constexpr unsigned long FamilyWaitMs = 5000;

std::unique_ptr<ScriptedInstrument> MakeInstrument()
{
    return std::make_unique<ScriptedInstrument>(MachineTestIdentity(8100, "KX823", 4));
}

using MachineMaker = std::function<std::unique_ptr<IS_StateMachineBase>(IS_InstrumentBase&)>;

template <typename Machine> MachineMaker Maker()
{
    return [](IS_InstrumentBase& instrument) { return std::make_unique<Machine>(instrument); };
}

const QString finderRefused = QStringLiteral(
    "[warning=[status=663555][msg=\"Instrument Finder command not supported in Single Shot\"]]");

} // namespace

// The family machines start idle and calibrate and read temperatures from
// there; their run, finder and unlock answers are their own.
TEST(IS_StateMachineMvTest, EveryFamilyMachineStartsIdleCalibratesAndAnswersItsCommands)
{
    struct Case
    {
        const char* name;
        MachineMaker make;
        QString finder;
        QString unlock;
    };
    const std::vector<Case> cases = {{"D1 single shot", Maker<IS_StateMachineMvD1SingleShot>(), finderRefused,
                                      QStringLiteral("[info=[status=663554][msg=\"Unlocking\"]]")},
                                     {"T3 common start", Maker<IS_StateMachineMvT3SingleCommonStart>(),
                                      QStringLiteral("[info=[status=663554][msg=\"Blinking\"]]"),
                                      QStringLiteral("Unlock currently not implemented.")},
                                     {"T3 single shot", Maker<IS_StateMachineMvT3SingleShot>(), finderRefused,
                                      QStringLiteral("[info=[status=663554][msg=\"Unlocking\"]]")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto instrument = MakeInstrument();
        const auto machine = c.make(*instrument);
        ASSERT_TRUE(machine->WaitForRest(FamilyWaitMs));
        EXPECT_TRUE(machine->isRunning());
        EXPECT_EQ(QStringLiteral("idle"), machine->StateName(IS_StateMachineBase::CurrentState));
        EXPECT_EQ(c.unlock, machine->Unlock());
        ASSERT_TRUE(machine->WaitForRest(FamilyWaitMs));
        EXPECT_EQ(c.finder, machine->InstrumentFinder(1));
        machine->RequestStop();
        ASSERT_TRUE(machine->WaitForRest(FamilyWaitMs));
        EXPECT_EQ(QStringLiteral("Stop"), machine->CommandName());
        EXPECT_FALSE(machine->IsBusy());
        EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Updating temperature\"]]"),
                  machine->UpdateTemperature());
        ASSERT_TRUE(machine->WaitForRest(FamilyWaitMs));
        // The handle is no instrument's: the calibration fails and the
        // machine goes back to idle.
        EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Calibrating\"]]"), machine->Calibrate(false));
        ASSERT_TRUE(machine->WaitForRest(FamilyWaitMs));
        EXPECT_EQ(QStringLiteral("idle"), machine->StateName(IS_StateMachineBase::CurrentState));
        EXPECT_TRUE(machine->StopThread());
        EXPECT_EQ(QStringLiteral("stopped"), machine->StateName(IS_StateMachineBase::CurrentState));
    }
}

// The single-shot runs: mode 4 reads, mode 5 shoots, others keep the
// command with an empty label; a stopped machine refuses.
TEST(IS_StateMachineMvTest, SingleShotRunsByModeAndAStoppedMachineRefuses)
{
    for (const MachineMaker& make :
         {Maker<IS_StateMachineMvD1SingleShot>(), Maker<IS_StateMachineMvT3SingleShot>()}) {
        const auto instrument = MakeInstrument();
        const auto machine = make(*instrument);
        ASSERT_TRUE(machine->WaitForRest(FamilyWaitMs));
        EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Running ()\"]]"), machine->Run(3));
        EXPECT_EQ(IS_StateMachineBase::NoCommand, machine->CommandValue());
        ASSERT_TRUE(machine->WaitForRest(FamilyWaitMs));
        EXPECT_TRUE(machine->StopThread());
        EXPECT_EQ(
            QStringLiteral("[warning=[status=-2146817782][msg=\"SingleShot State Machine is not running\"]]"),
            machine->Run(5));
        EXPECT_EQ(
            QStringLiteral("[warning=[status=-2146817782][msg=\"SingleShot State Machine is not ready\"]]"),
            machine->Unlock());
        EXPECT_EQ(finderRefused, machine->InstrumentFinder(2));
    }
}

TEST(IS_StateMachineMvTest, TheCommonStartRunsSingleOrNormalAndRefusesOtherModes)
{
    const auto instrument = MakeInstrument();
    IS_StateMachineMvT3SingleCommonStart machine(*instrument);
    ASSERT_TRUE(machine.WaitForRest(FamilyWaitMs));
    EXPECT_EQ(5, machine.ValueCount());
    for (const int32_t mode : {0, 4, 5}) {
        EXPECT_EQ(QStringLiteral("[warning=[status=-2146819581][msg=\"Run mode not supported\"]]"),
                  machine.Run(mode));
        EXPECT_EQ(IS_StateMachineBase::NoCommand, machine.CommandValue());
    }
    EXPECT_TRUE(machine.StopThread());
    EXPECT_EQ(QStringLiteral("[warning=[status=-2146817782][msg=\"Instrument state machine is not ready\"]]"),
              machine.Run(2));
}
