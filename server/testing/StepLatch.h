#pragma once

#include <atomic>

// One step of a machine under test held on a latch, for the tests of what
// a call given at that moment does: a subclass of the machine that also
// derives from this passes the latch in the step it overrides. Armed by
// `hold`, the next pass marks itself `reached` and waits until `release`.
class StepLatch
{
public:
    void Pass();

    std::atomic<bool> hold{false};
    std::atomic<bool> reached{false};
    std::atomic<bool> release{false};
};
