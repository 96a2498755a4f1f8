#pragma once

#include "IS_StateMachineBase.h"
#include "StepLatch.h"

#include <cstdint>

// A live machine whose next start is held on a latch before its step runs,
// for the tests of what a request given just before a start does: the state
// alone does not show it, as it reads "starting" until the start (which
// takes the instrument mutex) has returned.
template <typename Machine> class HeldStart : public Machine, public StepLatch
{
public:
    using Machine::Machine;

    // The worker ends before the latch goes: it may wait on it.
    ~HeldStart() override
    {
        release = true;
        this->StopThread();
    }

    int32_t Step() override
    {
        if (this->StateValue() == IS_StateMachineBase::StartingAcquisition) {
            Pass();
        }
        return Machine::Step();
    }

    void HoldNextStart()
    {
        reached = false;
        release = false;
        hold = true;
    }
};
