#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// A test of a wait that must end on its own frees what the wait waits for
// only after a bound that a wait without end alone reaches, so that the
// test ends, and fails, either way: the action runs in a thread of its own
// once the bound has passed, unless End came first.
class Watchdog
{
public:
    Watchdog(std::chrono::seconds bound, std::function<void()> action);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Ends the watch and waits for its thread.
    void End();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ended = false;
    std::thread m_thread;
};
