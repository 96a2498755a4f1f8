#pragma once

#include "StepLatch.h"

#include <cstdint>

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
