#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "DDrIOInterface.h"

// The device layer's waits on a clock that stands still while the gate is
// shut; once it opens each wait ends at its deadline at once. A waiter thus
// sleeps until another thread has done its part, however long its
// time-out, and costs the test no time. Puts the monotonic clock back when
// it goes.
class TestGatedWaitClock
{
public:
    explicit TestGatedWaitClock(bool open = false)
    {
        s_open = open;
        DDrIOInterface::SetWaitClock(&m_clock);
    }
    ~TestGatedWaitClock() { DDrIOInterface::SetWaitClock(nullptr); }
    TestGatedWaitClock(const TestGatedWaitClock&) = delete;
    TestGatedWaitClock& operator=(const TestGatedWaitClock&) = delete;

    void Open() { SetOpen(true); }
    void Shut() { SetOpen(false); }

private:
    static void SetOpen(bool open)
    {
        const std::lock_guard<std::mutex> lock(s_mutex);
        s_open = open;
        s_opened.notify_all();
    }
    static int64_t Now() { return s_now.load(); }
    static void SleepUntil(int64_t deadline)
    {
        std::unique_lock<std::mutex> lock(s_mutex);
        s_opened.wait(lock, [] { return s_open; });
        s_now.store(std::max(s_now.load(), deadline));
    }

    static inline std::atomic<int64_t> s_now{0};
    static inline std::mutex s_mutex;
    static inline std::condition_variable s_opened;
    static inline bool s_open = false;
    const DDrIOInterface::WaitClock m_clock{&Now, &SleepUntil};
};
