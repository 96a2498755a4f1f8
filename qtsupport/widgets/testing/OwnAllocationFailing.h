#pragma once

#include "FailingAllocationsScope.h"

// What became of a call made with one of the widgets' own allocations
// failing.
struct OwnAllocationFailure
{
    // An exception came out of the call.
    bool thrown = false;
    // The allocation of that number was made, and failed.
    bool reached = false;
};

// Runs the call with the allocation of that number failing (with alone, that
// one only; else it and every later one). Only the allocations made outside
// Qt's libraries count: Qt's own are not what the widgets must guard, and
// under a signal of Qt's, or an event it delivers, the widgets' allocations
// count as Qt's too. A test reaches a slot or a handler through the
// object's own dispatch (qt_metacall) or a direct call for that reason.
template <typename Call>
OwnAllocationFailure WithOwnAllocationFailing(long number, Call call, bool alone = true)
{
    OwnAllocationFailure outcome;
    failing_allocations::uncountedObject = "libQt6";
    {
        const failing_allocations::FailingAllocations failing(number, alone);
        try {
            call();
        } catch (...) {
            outcome.thrown = true;
        }
        outcome.reached = failing_allocations::failed;
    }
    failing_allocations::uncountedObject = nullptr;
    return outcome;
}
