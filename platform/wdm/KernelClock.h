#pragma once

#include "WdmTypes.h"

#include <chrono>
#include <mutex>

namespace wdm {

// The time the stand-in's kernel waits by. Normally the machine's steady
// clock; while a KernelClock object exists (one at a time) time stands still
// except when its owner advances it or a busy wait (KeStallExecutionProcessor)
// passes time, so a time-out ends because of what a test did, never because
// of how fast the machine ran.
class KernelClock
{
public:
    KernelClock();
    ~KernelClock();
    KernelClock(const KernelClock&) = delete;
    KernelClock& operator=(const KernelClock&) = delete;

    // Moves the time on and wakes the waits whose time-out it passed.
    void Advance(std::chrono::microseconds step);
    // Returns once at least count threads are blocked in a wait with a
    // time-out.
    void WaitForTimedWaiters(unsigned count);
    unsigned TimedWaiters();

    // For the stand-in's waits, with the dispatcher lock held: the time in
    // 100-ns units, and a wait on the dispatcher until it is woken or the
    // time reaches the deadline (false once it has).
    static LONGLONG Now();
    static bool WaitUntil(std::unique_lock<std::mutex>& dispatcherLock, LONGLONG deadline);
    // A busy wait of the calling processor.
    static void Stall(ULONG microseconds);
};

} // namespace wdm
