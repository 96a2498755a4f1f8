#pragma once

#include "StepLatch.h"

#include <cstdint>
#include <functional>
#include <memory>

class IS_InstrumentBase;

// A machine whose step passes the latch whenever it begins in one state:
// the tests give a request at the moment that state's step begins. The
// state is a template argument rather than a member, as the machine's
// worker may step before this subclass is built.
template <typename Machine, int32_t State> class HeldAtState : public Machine, public StepLatch
{
public:
    using Machine::Machine;

    ~HeldAtState() override
    {
        release = true;
        this->StopThread();
    }

    int32_t Step() override
    {
        if (this->StateValue() == State) {
            Pass();
        }
        return Machine::Step();
    }
};

// Makes a held machine on the instrument and gives its latch back: the
// cases of a table, each held in a state of its own.
template <typename Base>
using HeldMachineMaker = std::function<std::unique_ptr<Base>(IS_InstrumentBase&, StepLatch*&)>;

template <typename Machine, int32_t State> HeldMachineMaker<Machine> HeldMachineAt()
{
    return [](IS_InstrumentBase& instrument, StepLatch*& latch) {
        auto machine = std::make_unique<HeldAtState<Machine, State>>(instrument);
        latch = machine.get();
        return std::unique_ptr<Machine>(std::move(machine));
    };
}
