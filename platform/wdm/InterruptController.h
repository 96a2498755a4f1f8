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
// DISPATCH_LEVEL, all on the controller's own thread.
class InterruptController
{
public:
    static InterruptController& Instance();
    ~InterruptController();

    PKINTERRUPT Connect(PKSERVICE_ROUTINE routine, PVOID context, ULONG vector, KIRQL irql);
    // Returns once no service routine or deferred procedure runs or waits.
    void Disconnect(PKINTERRUPT interrupt);
    void Raise(ULONG vector);
    bool QueueDpc(PKDPC dpc, PVOID argument1, PVOID argument2);
    // Waits until every raised vector and queued procedure has been served.
    void WaitIdle();
    uint64_t Claimed(ULONG vector);
    uint64_t Declined(ULONG vector);

private:
    InterruptController() = default;
    void Run();
    void Serve(ULONG vector);
    void RunDpcs(std::unique_lock<std::mutex>& lock);
    void StopThread(std::unique_lock<std::mutex>& lock);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_thread;
    bool m_stopping = false;
    bool m_busy = false;
    std::deque<ULONG> m_raised;
    std::deque<PKDPC> m_dpcs;
    std::vector<PKINTERRUPT> m_connected;
    std::map<ULONG, uint64_t> m_claimed;
    std::map<ULONG, uint64_t> m_declined;
};

} // namespace wdm
