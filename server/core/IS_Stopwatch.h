#pragma once

#include "Z_Timer.h"

#include <chrono>

// Seconds since a mark, on the performance counter's timer, or on the
// monotonic clock where there is no counter: the timer measures nothing
// then, and the waits bounded by it would end at once or never, and the
// periods counted on it would never pass. Not synchronised: a stopwatch
// belongs to the thread that uses it.
class IS_Stopwatch
{
public:
    IS_Stopwatch();

    void Mark();
    double Elapsed();

private:
    Z_Timer m_timer;
    std::chrono::steady_clock::time_point m_marked;
};
