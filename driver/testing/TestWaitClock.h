#pragma once

#include <atomic>
#include <cstdint>

#include "DDrIOInterface.h"

// Puts the device layer's waits on a clock that moves only when a wait
// sleeps, and then at once to its deadline: a wait of a second costs the
// test nothing, and the test can see how long the driver waited. Puts the
// monotonic clock back when it goes.
class TestWaitClock
{
public:
    TestWaitClock();
    ~TestWaitClock();
    TestWaitClock(const TestWaitClock&) = delete;
    TestWaitClock& operator=(const TestWaitClock&) = delete;

    // Nanoseconds the waits have slept since the clock was put in place.
    static int64_t Slept() { return s_now.load() - Start; }

private:
    static constexpr int64_t Start = 1000;
    static int64_t Now() { return s_now.load(); }
    static void SleepUntil(int64_t deadline);

    static inline std::atomic<int64_t> s_now{Start};
    const DDrIOInterface::WaitClock m_clock{&Now, &SleepUntil};
};
