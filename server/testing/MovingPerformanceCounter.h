#pragma once

#include "PerformanceCounterHold.h"

#include <atomic>
#include <thread>

// The performance counter held and moved on by a step every 20 ms of real
// time, for as long as it lives: a wait bounded on the counter passes its
// bound of thousands of seconds in a moment, while a wait without a bound
// goes on.
class MovingPerformanceCounter
{
public:
    explicit MovingPerformanceCounter(double stepSeconds);
    ~MovingPerformanceCounter();
    MovingPerformanceCounter(const MovingPerformanceCounter&) = delete;
    MovingPerformanceCounter& operator=(const MovingPerformanceCounter&) = delete;

private:
    PerformanceCounterHold m_hold;
    std::atomic<bool> m_ended{false};
    std::thread m_mover;
};
