#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "DDrStatus.h"
#include "TRcInstrStateMachine.h"
#include "UTlAttrList.h"

namespace {

// Every field of the machine in one text, so that a transition that touches
// a field it should not shows in the comparison.
std::string Fields(const TRcInstrStateMachine& machine)
{
    return "state=" + std::to_string(machine.GetState()) +
           " valid=" + std::to_string(machine.GetDataValid()) +
           " locked=" + std::to_string(machine.IsLocked()) +
           " pending=" + std::to_string(machine.IsFullLoadPending()) +
           " user=" + std::to_string(machine.IsStoppedByUser()) +
           " running=" + std::to_string(machine.IsRunning()) +
           " ready=" + std::to_string(machine.IsDataReady()) +
           " read=" + std::to_string(machine.IsDataRead()) +
           " clocks=" + std::to_string(machine.AreClocksUsed()) +
           " gen=" + std::to_string(machine.IsGenerating());
}

TEST(TRcInstrStateMachine, ConstructionAndTransitionsSetOnlyTheirFields)
{
    TRcInstrStateMachine fresh;
    EXPECT_EQ(Fields(fresh),
              "state=5 valid=0 locked=0 pending=1 user=1 running=0 ready=0 read=0 clocks=0 gen=0");

    struct Case
    {
        const char* name;
        std::function<void(TRcInstrStateMachine&)> transition;
        const char* fields;
    };
    // Each from a machine with every flag set the other way round where it can
    // be: started, read, locked, generating, clocks used.
    const auto busy = [](TRcInstrStateMachine& machine) {
        machine.AcqStart();
        machine.Read();
        machine.Lock();
        machine.GenStart();
        machine.SetClocksUsed(true);
        machine.AcqStart();
        machine.Read();
    };
    const Case cases[] = {
        {"Init", &TRcInstrStateMachine::Init,
         "state=5 valid=1 locked=1 pending=1 user=0 running=0 ready=0 read=0 clocks=1 gen=1"},
        {"Reset", &TRcInstrStateMachine::Reset,
         "state=5 valid=1 locked=1 pending=1 user=0 running=0 ready=0 read=1 clocks=1 gen=1"},
        {"RestoreRegisters", &TRcInstrStateMachine::RestoreRegisters,
         "state=1 valid=2 locked=1 pending=1 user=0 running=1 ready=0 read=1 clocks=1 gen=1"},
        {"Arm", &TRcInstrStateMachine::Arm,
         "state=3 valid=1 locked=1 pending=0 user=0 running=1 ready=0 read=1 clocks=1 gen=1"},
        {"Trig", &TRcInstrStateMachine::Trig,
         "state=4 valid=1 locked=1 pending=0 user=0 running=1 ready=0 read=1 clocks=1 gen=1"},
        {"Done", &TRcInstrStateMachine::Done,
         "state=0 valid=1 locked=1 pending=0 user=0 running=0 ready=1 read=1 clocks=1 gen=1"},
        {"AcqStop", &TRcInstrStateMachine::AcqStop,
         "state=1 valid=1 locked=1 pending=0 user=1 running=0 ready=1 read=0 clocks=1 gen=1"},
        {"SetDataInvalid", &TRcInstrStateMachine::SetDataInvalid,
         "state=2 valid=0 locked=1 pending=0 user=0 running=1 ready=0 read=1 clocks=1 gen=1"},
        {"SetIOError", &TRcInstrStateMachine::SetIOError,
         "state=6 valid=0 locked=1 pending=0 user=0 running=1 ready=0 read=1 clocks=1 gen=1"},
        {"SetDataReady(false)", [](TRcInstrStateMachine& m) { m.SetDataReady(false); },
         "state=2 valid=1 locked=1 pending=0 user=0 running=1 ready=0 read=0 clocks=1 gen=1"},
        {"SetClocksUsed(false)", [](TRcInstrStateMachine& m) { m.SetClocksUsed(false); },
         "state=2 valid=1 locked=1 pending=0 user=0 running=0 ready=0 read=1 clocks=0 gen=1"},
        {"SetClocksUsed(true)", [](TRcInstrStateMachine& m) { m.SetClocksUsed(true); },
         "state=5 valid=0 locked=1 pending=0 user=0 running=1 ready=0 read=0 clocks=1 gen=1"},
        {"Unlock, GenStop",
         [](TRcInstrStateMachine& m) {
             m.Unlock();
             m.GenStop();
         },
         "state=2 valid=1 locked=0 pending=0 user=0 running=1 ready=0 read=1 clocks=1 gen=0"},
    };
    for (const Case& c : cases) {
        TRcInstrStateMachine machine;
        busy(machine);
        c.transition(machine);
        EXPECT_EQ(Fields(machine), c.fields) << c.name;
    }

    // A start clears what the last acquisition left.
    TRcInstrStateMachine stopped;
    stopped.AcqStop();
    stopped.SetDataReady(true);
    stopped.AcqStart();
    EXPECT_EQ(Fields(stopped),
              "state=2 valid=1 locked=0 pending=0 user=0 running=1 ready=0 read=0 clocks=0 gen=0");
}

TEST(TRcInstrStateMachine, AcquisitionTimerRunsOnlyWhenMeasuresAreEnabled)
{
    TRcInstrStateMachine machine;
    machine.AcqStart();
    EXPECT_FALSE(machine.GetAcqTimer().IsStarted()) << "measures are off by default";

    machine.SetMeasuresEnabled(true);
    machine.AcqStart();
    EXPECT_TRUE(machine.GetAcqTimer().IsStarted());
    machine.SetDataReady(true);
    EXPECT_FALSE(machine.GetAcqTimer().IsStarted()) << "ready data stops it while running";
    machine.SetDataReady(false);
    EXPECT_TRUE(machine.GetAcqTimer().IsStarted()) << "and no data starts it again";
    machine.Done();
    EXPECT_FALSE(machine.GetAcqTimer().IsStarted());
    EXPECT_EQ(machine.GetAcqTimer().GetTotCalls(), 2.0);
    machine.SetDataReady(false);
    EXPECT_FALSE(machine.GetAcqTimer().IsStarted()) << "not running: the timer stays";

    machine.SetMeasuresEnabled(false);
    machine.AcqStart();
    EXPECT_EQ(machine.GetAcqTimer().GetTotCalls(), 0.0) << "a start without measures resets it";

    UTlAttrList list(1);
    machine.AddAttributes(list);
    double calls = -1.0;
    EXPECT_EQ(list.GetAttrDouble(0, "acqTiming_TotCalls", &calls).GetCode(), 0);
    machine.RemoveAttributes(list);
    EXPECT_NE(list.GetAttrDouble(0, "acqTiming_TotCalls", &calls).GetCode(), 0);
}

} // namespace
