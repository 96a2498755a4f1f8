#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

// A call held in its middle while another call is given from a thread of
// its own, for the tests of calls that must take turns. The held call runs
// Hold where it is to wait; the other runs Knock before it takes the lock
// they share. The hold lasts until the other call has ended, or its knock
// found the lock held and it sleeps waiting for it, so neither a call that
// waits nor one that does not stalls the test, and one that does not wait
// has ended before the held call goes on. Each Run is a use of its own, and
// a hold or knock outside one does nothing.
class CallBeside
{
public:
    // Runs first on a thread of its own, and second on another once first
    // holds; returns when both have ended.
    void Run(const std::function<void()>& first, std::function<void()> second);
    // Holds when called on first's thread.
    void Hold();
    // Notes, when called on second's thread, whether another thread holds
    // the lock.
    void Knock(std::recursive_mutex& lock);

private:
    // Whether second's thread sleeps waiting for a lock.
    bool SecondWaits() const;

    std::function<void()> m_second;
    std::thread m_secondThread;
    std::atomic<std::thread::id> m_firstId;
    std::atomic<std::thread::id> m_secondId;
    std::atomic<int64_t> m_secondTask = 0;
    std::atomic<bool> m_secondEnded = false;
    std::atomic<bool> m_lockFoundHeld = false;
};
