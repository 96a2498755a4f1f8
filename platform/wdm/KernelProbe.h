#pragma once

#include <cstdint>
#include <functional>

namespace wdm {

// What the stand-in counts of the kernel calls, so tests can tell a busy
// wait, a wait that was woken and one that ran out, and see that a driver
// gave back what it took.
class KernelProbe
{
public:
    static uint64_t StallCalls();
    // Waits that ended because their time-out passed.
    static uint64_t WaitTimeOuts();
    static int64_t PoolAllocations();
    static int64_t Mappings();
    static int64_t DmaAdapters();
    static int64_t CommonBuffers();
    // Scatter/gather lists built and not yet given back.
    static int64_t ScatterGatherLists();
    static int64_t ConnectedInterrupts();
    // Acquisitions of a spin lock that found it taken and had to spin.
    static uint64_t SpinLockWaits();
    // Called on the setting thread after each event set, before the set
    // returns: a test holds that thread there to order the threads the set
    // woke against what the setter does next. An empty hook ends it.
    static void OnEventSet(std::function<void(const void* event)> hook);

    static void CountStall();
    static void CountWaitTimeOut();
    static void CountPool(int delta);
    static void CountMapping(int delta);
    static void CountDmaAdapter(int delta);
    static void CountCommonBuffer(int delta);
    static void CountScatterGatherList(int delta);
    static void CountInterrupt(int delta);
    static void CountSpinLockWait();
    static void EventSet(const void* event);
};

} // namespace wdm
