#pragma once

#include "IS_StateMachineBase.h"
#include "StepLatch.h"

#include <QThread>

#include <cstdint>

// An instrument whose machines' workers, once the latch is armed, hold in
// their next test of a channel (a step preparing a run), for the tests of
// an instrument let go while a worker's step calls into it. The hold ends
// when the instrument is asked to stop its machines' threads, or as it
// goes: after it the worker goes on testing the other channels.
template <typename Instrument> class HeldChannelTest : public Instrument, public StepLatch
{
public:
    using Instrument::Instrument;

    ~HeldChannelTest() override { release = true; }

    bool IsChannelValid(int32_t channel) override
    {
        // The server's thread tests channels too, and never holds.
        if (dynamic_cast<IS_StateMachineBase*>(QThread::currentThread()) != nullptr) {
            Pass();
        }
        return Instrument::IsChannelValid(channel);
    }
    void StopMachineThreads() override
    {
        release = true;
        Instrument::StopMachineThreads();
    }
};
