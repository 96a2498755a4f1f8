#include "KernelClock.h"

#include "WdmInternal.h"

namespace wdm {

namespace {

using SteadyClock = std::chrono::steady_clock;
using HundredNanoseconds = std::chrono::duration<LONGLONG, std::ratio<1, 10000000>>;

// Guarded by the dispatcher lock.
bool g_manual = false;
LONGLONG g_manualNow = 0;
unsigned g_timedWaiters = 0;

LONGLONG SteadyNow()
{
    return std::chrono::duration_cast<HundredNanoseconds>(SteadyClock::now().time_since_epoch()).count();
}

} // namespace

KernelClock::KernelClock()
{
    std::lock_guard lock(DispatcherLock());
    if (g_manual) {
        BugCheck("a second KernelClock");
    }
    g_manual = true;
    g_manualNow = 0;
}

// Waits still blocked fall back on the steady clock, on which their
// deadlines have long passed.
KernelClock::~KernelClock()
{
    {
        std::lock_guard lock(DispatcherLock());
        g_manual = false;
    }
    DispatcherChanged().notify_all();
}

void KernelClock::Advance(std::chrono::microseconds step)
{
    {
        std::lock_guard lock(DispatcherLock());
        g_manualNow += std::chrono::duration_cast<HundredNanoseconds>(step).count();
    }
    DispatcherChanged().notify_all();
}

void KernelClock::WaitForTimedWaiters(unsigned count)
{
    std::unique_lock lock(DispatcherLock());
    DispatcherChanged().wait(lock, [count] { return g_timedWaiters >= count; });
}

unsigned KernelClock::TimedWaiters()
{
    std::lock_guard lock(DispatcherLock());
    return g_timedWaiters;
}

LONGLONG KernelClock::Now()
{
    return g_manual ? g_manualNow : SteadyNow();
}

bool KernelClock::WaitUntil(std::unique_lock<std::mutex>& dispatcherLock, LONGLONG deadline)
{
    if (Now() >= deadline) {
        return false;
    }
    ++g_timedWaiters;
    DispatcherChanged().notify_all();
    if (g_manual) {
        DispatcherChanged().wait(dispatcherLock);
    } else {
        DispatcherChanged().wait_until(dispatcherLock, SteadyClock::time_point(HundredNanoseconds(deadline)));
    }
    --g_timedWaiters;
    return Now() < deadline;
}

void KernelClock::Stall(ULONG microseconds)
{
    const LONGLONG step =
        std::chrono::duration_cast<HundredNanoseconds>(std::chrono::microseconds(microseconds)).count();
    {
        std::lock_guard lock(DispatcherLock());
        if (g_manual) {
            g_manualNow += step;
            DispatcherChanged().notify_all();
            return;
        }
    }
    const LONGLONG end = SteadyNow() + step;
    while (SteadyNow() < end) {
    }
}

} // namespace wdm
