#include "BusyWaitClock.h"

#include <chrono>

namespace kmod {

namespace {

std::atomic<BusyWaitClock*> g_clock{nullptr};

} // namespace

BusyWaitClock::BusyWaitClock()
{
    g_clock.store(this);
}

BusyWaitClock::~BusyWaitClock()
{
    g_clock.store(nullptr);
}

void BusyWaitClock::Stall(uint32_t microseconds)
{
    if (BusyWaitClock* const clock = g_clock.load(); clock != nullptr) {
        clock->m_waited += microseconds;
        return;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds);
    while (std::chrono::steady_clock::now() < end) {
    }
}

} // namespace kmod
