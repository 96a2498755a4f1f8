#pragma once

#include "WdmTypes.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

struct KINTERRUPT
{
    PKSERVICE_ROUTINE ServiceRoutine;
    PVOID ServiceContext;
    ULONG Vector;
    KIRQL Irql;
    KSPIN_LOCK Lock;
};

namespace wdm {

// One processor that takes the device interrupts: a raised vector runs the
// service routines connected to it (shared vectors until one claims it) at
// the interrupt's level, then the deferred procedures they queued at
// DISPATCH_LEVEL, all on the controller's own thread. As on the real system,
// a deferred procedure outlives the interrupt that queued it: only a flush
// waits for it.
class InterruptController
{
public:
    static InterruptController& Instance();
    ~InterruptController();

    // Null when the controller's thread cannot start: nothing is connected.
    PKINTERRUPT Connect(PKSERVICE_ROUTINE routine, PVOID context, ULONG vector, KIRQL irql);
    // Returns once no service routine runs; queued deferred procedures stay
    // queued.
    void Disconnect(PKINTERRUPT interrupt);
    void Raise(ULONG vector);
    bool QueueDpc(PKDPC dpc, PVOID argument1, PVOID argument2);
    // Returns once every queued deferred procedure has run, held ones too.
    void FlushDpcs();
    // While held, queued deferred procedures wait, as on a processor busy
    // with other work; a flush still runs them.
    void HoldDpcs(bool held);
    // While held, a service routine that requests its deferred procedure
    // stops in the request, its interrupt's lock held, as on a processor
    // that a higher interrupt takes between two of the routine's steps;
    // released, it goes on.
    void HoldDpcRequests(bool held);
    // Returns once a service routine has stopped in a held request.
    void WaitForHeldDpcRequest();
    // Runs the routine holding the interrupt's lock.
    BOOLEAN Synchronize(PKINTERRUPT interrupt, PKSYNCHRONIZE_ROUTINE routine, PVOID context);
    // Threads waiting in Synchronize for an interrupt's lock.
    unsigned SynchronizeWaiters();
    // Queued or running.
    bool DpcPending(PKDPC dpc);
    // Waits until every raised vector has been served and every deferred
    // procedure not held has run.
    void WaitIdle();
    uint64_t Claimed(ULONG vector);
    uint64_t Declined(ULONG vector);

private:
    InterruptController() = default;
    void Run();
    void Serve(ULONG vector);
    // The first interrupt connected to the vector from the position next
    // on, next moved past it; null when there is none.
    PKINTERRUPT NextSharing(ULONG vector, size_t& next);
    bool DpcsMayRun() const;
    void RunDpcs(std::unique_lock<std::mutex>& lock);
    bool StartThread();
    void HoldRequest(std::unique_lock<std::mutex>& lock);
    static bool TryLock(PKINTERRUPT interrupt);
    static void Unlock(PKINTERRUPT interrupt);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_thread;
    bool m_stopping = false;
    bool m_serving = false;
    bool m_holdingDpcs = false;
    bool m_holdingRequests = false;
    bool m_requestHeld = false;
    unsigned m_synchronizeWaiters = 0;
    unsigned m_flushes = 0;
    PKDPC m_runningDpc = nullptr;
    std::deque<ULONG> m_raised;
    // Queued deferred procedures, linked through themselves, first to last.
    PKDPC m_firstDpc = nullptr;
    PKDPC m_lastDpc = nullptr;
    std::vector<PKINTERRUPT> m_connected;
    std::map<ULONG, uint64_t> m_claimed;
    std::map<ULONG, uint64_t> m_declined;
};

} // namespace wdm
