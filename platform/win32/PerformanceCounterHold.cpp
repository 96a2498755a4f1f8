#include "PerformanceCounterHold.h"

#include <atomic>
#include <cmath>

namespace {
std::atomic<bool> held{false};
std::atomic<bool> heldAvailable{true};
std::atomic<int64_t> heldCount{0};
} // namespace

PerformanceCounterHold::PerformanceCounterHold(int64_t start, bool available)
{
    heldCount = start;
    heldAvailable = available;
    held = true;
}

PerformanceCounterHold::~PerformanceCounterHold()
{
    held = false;
}

void PerformanceCounterHold::Advance(int64_t ticks)
{
    heldCount += ticks;
}

void PerformanceCounterHold::AdvanceSeconds(double seconds)
{
    Advance(std::llround(seconds * static_cast<double>(TicksPerSecond)));
}

bool PerformanceCounterHold::Held(int64_t& count, bool& available)
{
    if (!held) {
        return false;
    }
    count = heldCount;
    available = heldAvailable;
    return true;
}
