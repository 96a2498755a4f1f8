#pragma once

#include <atomic>
#include <cstdint>

namespace kmod {

// The time the stand-in's busy waits (the Wait1us operation of a request
// list) pass. Normally they spin on the machine's steady clock; while a
// BusyWaitClock object exists (one at a time) a busy wait returns at once
// and adds its time to the clock, so a test sees how long the module was
// asked to wait without waiting for it.
class BusyWaitClock
{
public:
    BusyWaitClock();
    ~BusyWaitClock();
    BusyWaitClock(const BusyWaitClock&) = delete;
    BusyWaitClock& operator=(const BusyWaitClock&) = delete;

    // Microseconds the busy waits passed since the clock was made.
    uint64_t Waited() const { return m_waited.load(); }

    // A busy wait of the calling thread.
    static void Stall(uint32_t microseconds);

private:
    std::atomic<uint64_t> m_waited{0};
};

} // namespace kmod
