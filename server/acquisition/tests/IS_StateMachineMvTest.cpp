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

} // namespace

// Until their steps come, the driver-library machines do the default
// machine's work and answer the rest as not implemented.
TEST(IS_StateMachineMvTest, EveryFamilyMachineStartsIdleAndAnswersWhatItDoesNotDoYet)
{
    const std::vector<std::pair<const char*, MachineMaker>> machines = {
        {"D1 single shot", Maker<IS_StateMachineMvD1SingleShot>()},
        {"T3 common start", Maker<IS_StateMachineMvT3SingleCommonStart>()},
        {"T3 single shot", Maker<IS_StateMachineMvT3SingleShot>()}};
    for (const auto& [name, make] : machines) {
        SCOPED_TRACE(name);
        const auto instrument = MakeInstrument();
        const auto machine = make(*instrument);
        ASSERT_TRUE(machine->WaitForRest(FamilyWaitMs));
        EXPECT_TRUE(machine->isRunning());
        EXPECT_EQ(QStringLiteral("idle"), machine->StateName(IS_StateMachineBase::CurrentState));
        EXPECT_EQ(QStringLiteral("Not implemented"), machine->Run(2));
        EXPECT_EQ(QStringLiteral("Not implemented"), machine->InstrumentFinder(3));
        EXPECT_EQ(QStringLiteral("Unlock currently not implemented."), machine->Unlock());
        EXPECT_EQ(QStringLiteral("Stop"), machine->CommandName());
        EXPECT_FALSE(machine->IsBusy());
        EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Updating temperature\"]]"),
                  machine->UpdateTemperature());
        ASSERT_TRUE(machine->WaitForRest(FamilyWaitMs));
        // The handle is no instrument's: the calibration fails, is recorded
        // and the machine goes back to idle.
        EXPECT_EQ(QStringLiteral("[info=[status=663554][msg=\"Calibrating\"]]"), machine->Calibrate(false));
        ASSERT_TRUE(machine->WaitForRest(FamilyWaitMs));
        EXPECT_EQ(QStringLiteral("idle"), machine->StateName(IS_StateMachineBase::CurrentState));
        EXPECT_TRUE(machine->ErrorProperty().contains(QLatin1String("[state=3]")));
        EXPECT_TRUE(machine->StopThread());
        EXPECT_EQ(QStringLiteral("stopped"), machine->StateName(IS_StateMachineBase::CurrentState));
    }
}
