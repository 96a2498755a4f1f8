#include "KernelClock.h"
#include "KernelProbe.h"
#include "SpinWait.h"
#include "WdmInternal.h"
#include "WdmKernel.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

std::mutex g_dispatcherLock;
std::condition_variable g_dispatcherChanged;
thread_local KIRQL g_currentIrql = PASSIVE_LEVEL;

// A thread blocked on an event. A set satisfies the waits blocked at that
// moment as the kernel does, before any of them has run again: a reset that
// follows at once takes nothing back from them. A wait is linked, in the
// order the waits began, while it lives (made and ended under the
// dispatcher lock), through itself as the kernel's wait blocks are: a wait
// cannot run out of memory after the request it waits for was sent, and
// one that leaves by an exception is unlinked all the same.
class EventWait;
EventWait* g_firstWait = nullptr;
EventWait* g_lastWait = nullptr;

class EventWait
{
public:
    // GCC takes the wait, a local of the waiting thread, for one left
    // linked after its return; the destructor unlinks it on every way out.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
    explicit EventWait(PKEVENT waited) : event(waited), previous(g_lastWait)
    {
        (g_lastWait != nullptr ? g_lastWait->next : g_firstWait) = this;
        g_lastWait = this;
    }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    ~EventWait()
    {
        (previous != nullptr ? previous->next : g_firstWait) = next;
        (next != nullptr ? next->previous : g_lastWait) = previous;
    }
    EventWait(const EventWait&) = delete;
    EventWait& operator=(const EventWait&) = delete;

    PKEVENT event;
    bool satisfied = false;
    EventWait* previous;
    EventWait* next = nullptr;
};

void SatisfyWaits(PKEVENT event)
{
    for (EventWait* wait = g_firstWait; wait != nullptr; wait = wait->next) {
        if (wait->event == event && !wait->satisfied) {
            wait->satisfied = true;
            if (event->Type == SynchronizationEvent) {
                return;
            }
        }
    }
    event->State = 1;
}

} // namespace

namespace wdm {

void BugCheck(const char* reason)
{
    std::fprintf(stderr, "kernel stand-in stopped: %s\n", reason);
    std::abort();
}

void SetCurrentIrql(KIRQL irql)
{
    g_currentIrql = irql;
}

std::mutex& DispatcherLock()
{
    return g_dispatcherLock;
}

std::condition_variable& DispatcherChanged()
{
    return g_dispatcherChanged;
}

} // namespace wdm

// The kernel starts the event's list of waits afresh: a wait blocked on it
// then is lost from the list and corrupts it when it ends.
VOID KeInitializeEvent(PKEVENT Event, EVENT_TYPE Type, BOOLEAN State)
{
    std::lock_guard lock(g_dispatcherLock);
    for (const EventWait* wait = g_firstWait; wait != nullptr; wait = wait->next) {
        if (wait->event == Event) {
            wdm::BugCheck("KeInitializeEvent of an event a thread waits on");
        }
    }
    Event->Type = Type;
    Event->State = State ? 1 : 0;
}

LONG KeSetEvent(PKEVENT Event, LONG, BOOLEAN)
{
    LONG previous = 0;
    {
        std::lock_guard lock(g_dispatcherLock);
        previous = Event->State;
        SatisfyWaits(Event);
    }
    g_dispatcherChanged.notify_all();
    wdm::KernelProbe::EventSet(Event);
    return previous;
}

LONG KeResetEvent(PKEVENT Event)
{
    std::lock_guard lock(g_dispatcherLock);
    const LONG previous = Event->State;
    Event->State = 0;
    return previous;
}

VOID KeClearEvent(PKEVENT Event)
{
    KeResetEvent(Event);
}

LONG KeReadStateEvent(PKEVENT Event)
{
    std::lock_guard lock(g_dispatcherLock);
    return Event->State;
}

NTSTATUS KeWaitForSingleObject(PVOID Object, KWAIT_REASON, KPROCESSOR_MODE, BOOLEAN, PLARGE_INTEGER Timeout)
{
    auto* event = static_cast<PKEVENT>(Object);
    if (Timeout != nullptr && Timeout->QuadPart > 0) {
        wdm::BugCheck("absolute time-outs are not served");
    }
    if (g_currentIrql >= DISPATCH_LEVEL && (Timeout == nullptr || Timeout->QuadPart != 0)) {
        wdm::BugCheck("wait at DISPATCH_LEVEL");
    }
    const bool forever = Timeout == nullptr;
    std::unique_lock lock(g_dispatcherLock);
    const LONGLONG deadline = forever ? 0 : wdm::KernelClock::Now() - Timeout->QuadPart;
    EventWait wait(event);
    bool timedOut = false;
    for (;;) {
        if (!wait.satisfied && event->State != 0) {
            wait.satisfied = true;
            if (event->Type == SynchronizationEvent) {
                event->State = 0;
            }
        }
        if (wait.satisfied || timedOut) {
            if (!wait.satisfied) {
                wdm::KernelProbe::CountWaitTimeOut();
                return STATUS_TIMEOUT;
            }
            return STATUS_SUCCESS;
        }
        if (forever) {
            g_dispatcherChanged.wait(lock);
        } else {
            timedOut = !wdm::KernelClock::WaitUntil(lock, deadline);
        }
    }
}

VOID ExInitializeFastMutex(PFAST_MUTEX FastMutex)
{
    std::lock_guard lock(g_dispatcherLock);
    FastMutex->Owned = 0;
}

// As the kernel's, the mutex raises its owner to APC_LEVEL until it gives
// the mutex back.
VOID ExAcquireFastMutex(PFAST_MUTEX FastMutex)
{
    if (g_currentIrql > APC_LEVEL) {
        wdm::BugCheck("ExAcquireFastMutex above APC_LEVEL");
    }
    std::unique_lock lock(g_dispatcherLock);
    g_dispatcherChanged.wait(lock, [FastMutex] { return FastMutex->Owned == 0; });
    FastMutex->Owned = 1;
    FastMutex->OldIrql = g_currentIrql;
    g_currentIrql = APC_LEVEL;
}

VOID ExReleaseFastMutex(PFAST_MUTEX FastMutex)
{
    {
        std::lock_guard lock(g_dispatcherLock);
        FastMutex->Owned = 0;
        g_currentIrql = FastMutex->OldIrql;
    }
    g_dispatcherChanged.notify_all();
}

VOID KeInitializeSpinLock(PKSPIN_LOCK SpinLock)
{
    std::atomic_ref(*SpinLock).store(0);
}

VOID KeAcquireSpinLock(PKSPIN_LOCK SpinLock, PKIRQL OldIrql)
{
    KeRaiseIrql(DISPATCH_LEVEL, OldIrql);
    std::atomic_ref lock(*SpinLock);
    KSPIN_LOCK expected = 0;
    wdm::SpinWait wait;
    bool counted = false;
    while (!lock.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
        if (!counted) {
            wdm::KernelProbe::CountSpinLockWait();
            counted = true;
        }
        expected = 0;
        wait.Step();
    }
}

VOID KeReleaseSpinLock(PKSPIN_LOCK SpinLock, KIRQL NewIrql)
{
    std::atomic_ref(*SpinLock).store(0, std::memory_order_release);
    KeLowerIrql(NewIrql);
}

KIRQL KeGetCurrentIrql()
{
    return g_currentIrql;
}

VOID KeRaiseIrql(KIRQL NewIrql, PKIRQL OldIrql)
{
    if (NewIrql < g_currentIrql) {
        wdm::BugCheck("KeRaiseIrql to a lower level");
    }
    *OldIrql = g_currentIrql;
    g_currentIrql = NewIrql;
}

VOID KeLowerIrql(KIRQL NewIrql)
{
    if (NewIrql > g_currentIrql) {
        wdm::BugCheck("KeLowerIrql to a higher level");
    }
    g_currentIrql = NewIrql;
}

VOID KeStallExecutionProcessor(ULONG MicroSeconds)
{
    wdm::KernelProbe::CountStall();
    wdm::KernelClock::Stall(MicroSeconds);
}

VOID KeMemoryBarrier()
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

LONG InterlockedOr(LONG volatile* Destination, LONG Value)
{
    return std::atomic_ref(*const_cast<LONG*>(Destination)).fetch_or(Value);
}

LONG InterlockedExchange(LONG volatile* Target, LONG Value)
{
    return std::atomic_ref(*const_cast<LONG*>(Target)).exchange(Value);
}
