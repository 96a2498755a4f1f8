#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// The lock of one session: held by one thread at a time and nesting within
// it. Each call holds it for its duration; LockSession holds it across calls
// (counted apart, so that only a thread that locked may unlock).
class IviSessionLock
{
public:
    void Acquire();
    void Release();
    // One hold for a scope, given back however the scope ends: a call that
    // runs out of memory keeps no other thread waiting.
    class Hold
    {
    public:
        explicit Hold(IviSessionLock& lock) : m_lock(lock) { m_lock.Acquire(); }
        ~Hold() { m_lock.Release(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        IviSessionLock& m_lock;
    };
    // Gives back every hold of the calling thread, its LockSession calls
    // among them: a closed session keeps no thread waiting.
    void ReleaseAll();
    // LockSession and UnlockSession; Unlock is false when the calling thread
    // holds no LockSession.
    void Lock();
    bool Unlock();
    int32_t Depth() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_free;
    std::thread::id m_owner;
    int32_t m_holds = 0;
    int32_t m_locks = 0;
};
