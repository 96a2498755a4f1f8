#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "UTlMutex.h"

// The API lock of one instrument: it serialises the C calls made on it, lets a
// caller that waits for an interrupt hand the instrument to others meanwhile,
// and tells whether any thread still uses the instrument.
class DDrInstrMutex
{
public:
    enum UseCheckType : int32_t
    {
        AnyUser = 0,   // a thread holds or waits for the lock
        HeldTwice = 1, // the lock is held more than once
    };

    DDrInstrMutex() = default;
    DDrInstrMutex(const DDrInstrMutex&) = delete;
    DDrInstrMutex& operator=(const DDrInstrMutex&) = delete;

    int32_t LockAPI();
    // Takes the lock only when no other thread holds it; no wait.
    bool TryLockAPI()
    {
        if (!m_enabled && !HeldHere()) {
            return true;
        }
        if (!m_apiMutex.tryLock()) {
            return false;
        }
        TakeHold();
        m_depth.store(m_depth.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return true;
    }
    int32_t UnlockAPI();
    // UnlockAPI for a caller that needs no count back. The hold given back
    // is the one this thread took: an open in another thread may switch the
    // lock on or off while a call holds it (or runs without it), and a
    // release decided by the flag now would leave the mutex held for good,
    // or give back one this thread never took.
    void ReleaseAPI()
    {
        if (HeldHere()) {
            // Release: whoever reads the instrument as no longer in use (a
            // close about to free it) sees all this holder did inside it.
            m_depth.store(m_depth.load(std::memory_order_relaxed) - 1, std::memory_order_release);
            DropHold();
            m_apiMutex.unlock();
        }
    }
    // For the one who is about to free the instrument once no thread uses it
    // any more: returns when a holder that has just given the lock back has
    // left the lock's memory (a hold ends as "not in use" a moment before its
    // release of the mutex is over).
    void AwaitLastRelease();
    // A wait for an interrupt gives up one level of the lock meanwhile and
    // takes it back after. A caller that does not hold the lock has nothing
    // to give up, and gets nothing back.
    int32_t UnlockBeforeInterrupt();
    int32_t LockAfterInterrupt();
    // Runs `wait` with the level given up and takes it back after, also
    // when the wait throws (out of memory): a level not taken back would
    // leave the instrument counted in use for ever, and the caller's
    // release would find no hold of its own to give back.
    template <typename Wait> decltype(auto) DuringInterruptWait(Wait&& wait)
    {
        UnlockBeforeInterrupt();
        const InterruptRetake retake{*this};
        return wait();
    }
    bool CheckLocks(UseCheckType type);
    bool IsAPIInUse(int32_t waitMs, UseCheckType type);

    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsEnabled() const { return m_enabled; }
    // Threads that hold or wait for the lock, each hold counted: the holds
    // not yet released plus the callers still waiting.
    int32_t GetUsers() const;

private:
    struct InterruptRetake
    {
        DDrInstrMutex& mutex;
        ~InterruptRetake() { mutex.LockAfterInterrupt(); }
    };

    // Whether this thread holds a level of the API mutex: only the holder
    // writes its own identity, so the answer is exact for the caller.
    bool HeldHere() const { return m_owner.load() == std::this_thread::get_id(); }
    // The holder's levels of the API mutex, counted by the holder itself.
    void TakeHold();
    void DropHold();

    // Read by every caller on its way in, before it has the lock, and written
    // by an open that initialises the instrument again meanwhile.
    std::atomic<bool> m_enabled{true};
    UTlMutex m_apiMutex;
    // The thread that holds the API mutex (none while it is free) and its
    // levels: a thread reads its own identity here only while it holds it.
    std::atomic<std::thread::id> m_owner{};
    int32_t m_ownerLevels = 0;
    // Whether this thread gave up a level it has not taken back yet; asked
    // without the API mutex by a caller that finds the lock off, which must
    // not wait for another thread's hold when it gave up nothing.
    bool GaveUpLevelHere() const;

    // The threads that gave up a level for an interrupt wait and will take
    // it back; changed only by the holder of the API mutex, and under
    // m_waitersMutex, so a caller without the lock can look its own up.
    std::vector<std::thread::id> m_interruptWaiters;
    mutable std::mutex m_waitersMutex;
    // Callers of LockAPI that have not got the lock yet.
    std::atomic<int32_t> m_waiting{0};
    // Holds taken through LockAPI and not yet released, over all threads;
    // changed only by the holder of the API mutex, read by anyone.
    std::atomic<int32_t> m_depth{0};
};
