#include "InterruptController.h"

#include "KernelProbe.h"
#include "SpinWait.h"
#include "WdmInternal.h"
#include "WdmKernel.h"

#include <algorithm>
#include <atomic>
#include <system_error>

namespace wdm {

InterruptController& InterruptController::Instance()
{
    static InterruptController controller;
    return controller;
}

InterruptController::~InterruptController()
{
    std::unique_lock lock(m_mutex);
    if (!m_thread.joinable()) {
        return;
    }
    m_stopping = true;
    m_changed.notify_all();
    std::thread thread = std::move(m_thread);
    lock.unlock();
    thread.join();
}

PKINTERRUPT InterruptController::Connect(PKSERVICE_ROUTINE routine, PVOID context, ULONG vector, KIRQL irql)
{
    std::lock_guard lock(m_mutex);
    // Without the thread a raised vector would be queued and never served.
    if (!StartThread()) {
        return nullptr;
    }
    // The counts exist before the first service: the controller's thread
    // allocates nothing.
    m_claimed.try_emplace(vector, 0);
    m_declined.try_emplace(vector, 0);
    auto* interrupt = new KINTERRUPT{routine, context, vector, irql, 0};
    m_connected.push_back(interrupt);
    KernelProbe::CountInterrupt(1);
    return interrupt;
}

void InterruptController::Disconnect(PKINTERRUPT interrupt)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_serving; });
    auto found = std::find(m_connected.begin(), m_connected.end(), interrupt);
    if (found == m_connected.end()) {
        BugCheck("IoDisconnectInterrupt of an interrupt that is not connected");
    }
    m_connected.erase(found);
    delete interrupt;
    KernelProbe::CountInterrupt(-1);
}

bool InterruptController::StartThread()
{
    if (m_thread.joinable()) {
        return true;
    }
    // A process at its limit of threads or address space; a later connect
    // tries again.
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void InterruptController::Raise(ULONG vector)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_connected.empty()) {
            ++m_declined[vector];
            return;
        }
        // A vector nothing was connected to is declined by the controller's
        // thread, which allocates nothing: its count is made here.
        m_declined.try_emplace(vector, 0);
        m_raised.push_back(vector);
    }
    m_changed.notify_all();
}

bool InterruptController::QueueDpc(PKDPC dpc, PVOID argument1, PVOID argument2)
{
    {
        std::unique_lock lock(m_mutex);
        HoldRequest(lock);
        if (dpc->Inserted != 0) {
            return false;
        }
        dpc->Inserted = 1;
        dpc->SystemArgument1 = argument1;
        dpc->SystemArgument2 = argument2;
        dpc->NextQueued = nullptr;
        (m_lastDpc != nullptr ? m_lastDpc->NextQueued : m_firstDpc) = dpc;
        m_lastDpc = dpc;
        StartThread();
    }
    m_changed.notify_all();
    return true;
}

void InterruptController::FlushDpcs()
{
    std::unique_lock lock(m_mutex);
    ++m_flushes;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_firstDpc == nullptr && m_runningDpc == nullptr; });
    --m_flushes;
}

void InterruptController::HoldDpcs(bool held)
{
    {
        std::lock_guard lock(m_mutex);
        m_holdingDpcs = held;
    }
    m_changed.notify_all();
}

// Only the service routines stop: they run on the controller's thread.
void InterruptController::HoldRequest(std::unique_lock<std::mutex>& lock)
{
    if (!m_holdingRequests || !m_serving || std::this_thread::get_id() != m_thread.get_id()) {
        return;
    }
    m_requestHeld = true;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return !m_holdingRequests; });
    m_requestHeld = false;
}

void InterruptController::HoldDpcRequests(bool held)
{
    {
        std::lock_guard lock(m_mutex);
        m_holdingRequests = held;
    }
    m_changed.notify_all();
}

void InterruptController::WaitForHeldDpcRequest()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_requestHeld; });
}

bool InterruptController::TryLock(PKINTERRUPT interrupt)
{
    KSPIN_LOCK expected = 0;
    return std::atomic_ref(interrupt->Lock).compare_exchange_strong(expected, 1, std::memory_order_acquire);
}

void InterruptController::Unlock(PKINTERRUPT interrupt)
{
    std::atomic_ref(interrupt->Lock).store(0, std::memory_order_release);
}

BOOLEAN InterruptController::Synchronize(PKINTERRUPT interrupt, PKSYNCHRONIZE_ROUTINE routine, PVOID context)
{
    KIRQL oldIrql;
    KeRaiseIrql(interrupt->Irql, &oldIrql);
    if (!TryLock(interrupt)) {
        {
            std::lock_guard lock(m_mutex);
            ++m_synchronizeWaiters;
        }
        SpinWait wait;
        while (!TryLock(interrupt)) {
            wait.Step();
        }
        std::lock_guard lock(m_mutex);
        --m_synchronizeWaiters;
    }
    const BOOLEAN result = routine(context);
    Unlock(interrupt);
    KeLowerIrql(oldIrql);
    return result;
}

unsigned InterruptController::SynchronizeWaiters()
{
    std::lock_guard lock(m_mutex);
    return m_synchronizeWaiters;
}

bool InterruptController::DpcPending(PKDPC dpc)
{
    std::lock_guard lock(m_mutex);
    return dpc->Inserted != 0 || m_runningDpc == dpc;
}

void InterruptController::WaitIdle()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(
        lock, [this] { return !m_serving && m_raised.empty() && m_runningDpc == nullptr && !DpcsMayRun(); });
}

uint64_t InterruptController::Claimed(ULONG vector)
{
    std::lock_guard lock(m_mutex);
    return m_claimed[vector];
}

uint64_t InterruptController::Declined(ULONG vector)
{
    std::lock_guard lock(m_mutex);
    return m_declined[vector];
}

bool InterruptController::DpcsMayRun() const
{
    return m_firstDpc != nullptr && (!m_holdingDpcs || m_flushes > 0);
}

void InterruptController::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_raised.empty() || DpcsMayRun(); });
        if (m_stopping) {
            return;
        }
        if (!m_raised.empty()) {
            const ULONG vector = m_raised.front();
            m_raised.pop_front();
            m_serving = true;
            lock.unlock();
            Serve(vector);
            lock.lock();
            m_serving = false;
        }
        RunDpcs(lock);
        m_changed.notify_all();
    }
}

// No copy of the routines sharing the vector: a processor taking an
// interrupt cannot wait for memory, and an exception leaving the
// controller's thread would end the process. A disconnect waits for the end
// of the service, so the list only grows meanwhile.
void InterruptController::Serve(ULONG vector)
{
    bool claimed = false;
    size_t next = 0;
    while (!claimed) {
        const PKINTERRUPT interrupt = NextSharing(vector, next);
        if (interrupt == nullptr) {
            break;
        }
        SpinWait wait;
        while (!TryLock(interrupt)) {
            wait.Step();
        }
        SetCurrentIrql(interrupt->Irql);
        claimed = interrupt->ServiceRoutine(interrupt, interrupt->ServiceContext) != FALSE;
        SetCurrentIrql(PASSIVE_LEVEL);
        Unlock(interrupt);
    }
    std::lock_guard lock(m_mutex);
    ++(claimed ? m_claimed : m_declined)[vector];
}

PKINTERRUPT InterruptController::NextSharing(ULONG vector, size_t& next)
{
    std::lock_guard lock(m_mutex);
    for (; next < m_connected.size(); ++next) {
        if (m_connected[next]->Vector == vector) {
            return m_connected[next++];
        }
    }
    return nullptr;
}

void InterruptController::RunDpcs(std::unique_lock<std::mutex>& lock)
{
    while (DpcsMayRun()) {
        PKDPC dpc = m_firstDpc;
        m_firstDpc = dpc->NextQueued;
        if (m_firstDpc == nullptr) {
            m_lastDpc = nullptr;
        }
        dpc->Inserted = 0;
        m_runningDpc = dpc;
        PVOID argument1 = dpc->SystemArgument1;
        PVOID argument2 = dpc->SystemArgument2;
        lock.unlock();
        SetCurrentIrql(DISPATCH_LEVEL);
        dpc->DeviceRoutine(dpc, dpc->DeviceObject, static_cast<PIRP>(argument1), argument2);
        SetCurrentIrql(PASSIVE_LEVEL);
        lock.lock();
        m_runningDpc = nullptr;
    }
}

} // namespace wdm

NTSTATUS IoConnectInterrupt(PKINTERRUPT* InterruptObject, PKSERVICE_ROUTINE ServiceRoutine,
                            PVOID ServiceContext, PKSPIN_LOCK, ULONG Vector, KIRQL Irql, KIRQL,
                            KINTERRUPT_MODE, BOOLEAN, KAFFINITY Affinity, BOOLEAN)
{
    if (ServiceRoutine == nullptr || Affinity == 0) {
        return STATUS_INVALID_PARAMETER;
    }
    *InterruptObject =
        wdm::InterruptController::Instance().Connect(ServiceRoutine, ServiceContext, Vector, Irql);
    return *InterruptObject != nullptr ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES;
}

VOID IoDisconnectInterrupt(PKINTERRUPT InterruptObject)
{
    wdm::InterruptController::Instance().Disconnect(InterruptObject);
}

BOOLEAN KeSynchronizeExecution(PKINTERRUPT Interrupt, PKSYNCHRONIZE_ROUTINE SynchronizeRoutine,
                               PVOID SynchronizeContext)
{
    if (Interrupt == nullptr || SynchronizeRoutine == nullptr) {
        wdm::BugCheck("KeSynchronizeExecution without an interrupt or a routine");
    }
    return wdm::InterruptController::Instance().Synchronize(Interrupt, SynchronizeRoutine,
                                                            SynchronizeContext);
}

VOID IoInitializeDpcRequest(PDEVICE_OBJECT DeviceObject, PIO_DPC_ROUTINE DpcRoutine)
{
    if (wdm::InterruptController::Instance().DpcPending(&DeviceObject->Dpc)) {
        wdm::BugCheck("IoInitializeDpcRequest of a deferred procedure that is queued or running");
    }
    DeviceObject->Dpc = KDPC{DpcRoutine, DeviceObject, nullptr, nullptr, 0, nullptr};
}

VOID IoRequestDpc(PDEVICE_OBJECT DeviceObject, PIRP Irp, PVOID Context)
{
    wdm::InterruptController::Instance().QueueDpc(&DeviceObject->Dpc, Irp, Context);
}

VOID KeFlushQueuedDpcs()
{
    if (KeGetCurrentIrql() != PASSIVE_LEVEL) {
        wdm::BugCheck("KeFlushQueuedDpcs above PASSIVE_LEVEL");
    }
    wdm::InterruptController::Instance().FlushDpcs();
}
