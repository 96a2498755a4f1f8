#include "KernelProbe.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace wdm {

namespace {

std::atomic<uint64_t> g_stallCalls{0};
std::atomic<uint64_t> g_waitTimeOuts{0};
std::atomic<int64_t> g_pool{0};
std::atomic<int64_t> g_mappings{0};
std::atomic<int64_t> g_adapters{0};
std::atomic<int64_t> g_commonBuffers{0};
std::atomic<int64_t> g_scatterGatherLists{0};
std::atomic<int64_t> g_interrupts{0};
std::atomic<uint64_t> g_spinLockWaits{0};
std::mutex g_eventSetHookMutex;
std::function<void(const void*)> g_eventSetHook;
// Whether a hook is set: an event set without one takes no lock and copies
// nothing.
std::atomic<bool> g_eventSetHooked{false};

} // namespace

uint64_t KernelProbe::StallCalls()
{
    return g_stallCalls;
}
uint64_t KernelProbe::WaitTimeOuts()
{
    return g_waitTimeOuts;
}
int64_t KernelProbe::PoolAllocations()
{
    return g_pool;
}
int64_t KernelProbe::Mappings()
{
    return g_mappings;
}
int64_t KernelProbe::DmaAdapters()
{
    return g_adapters;
}
int64_t KernelProbe::CommonBuffers()
{
    return g_commonBuffers;
}
int64_t KernelProbe::ScatterGatherLists()
{
    return g_scatterGatherLists;
}
int64_t KernelProbe::ConnectedInterrupts()
{
    return g_interrupts;
}
uint64_t KernelProbe::SpinLockWaits()
{
    return g_spinLockWaits;
}
void KernelProbe::OnEventSet(std::function<void(const void* event)> hook)
{
    std::lock_guard lock(g_eventSetHookMutex);
    g_eventSetHooked = static_cast<bool>(hook);
    g_eventSetHook = std::move(hook);
}

void KernelProbe::CountStall()
{
    ++g_stallCalls;
}
void KernelProbe::CountWaitTimeOut()
{
    ++g_waitTimeOuts;
}
void KernelProbe::CountPool(int delta)
{
    g_pool += delta;
}
void KernelProbe::CountMapping(int delta)
{
    g_mappings += delta;
}
void KernelProbe::CountDmaAdapter(int delta)
{
    g_adapters += delta;
}
void KernelProbe::CountCommonBuffer(int delta)
{
    g_commonBuffers += delta;
}
void KernelProbe::CountScatterGatherList(int delta)
{
    g_scatterGatherLists += delta;
}
void KernelProbe::CountInterrupt(int delta)
{
    g_interrupts += delta;
}
void KernelProbe::CountSpinLockWait()
{
    ++g_spinLockWaits;
}
void KernelProbe::EventSet(const void* event)
{
    if (!g_eventSetHooked) {
        return;
    }
    std::function<void(const void*)> hook;
    {
        std::lock_guard lock(g_eventSetHookMutex);
        hook = g_eventSetHook;
    }
    if (hook) {
        hook(event);
    }
}

} // namespace wdm
