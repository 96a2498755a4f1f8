#include "DDrInstrMutex.h"

#include <algorithm>

#include "DDrIOInterface.h"
#include "UTlFunc.h"

int32_t DDrInstrMutex::GetUsers() const
{
    return m_waiting.load() + m_depth.load();
}

int32_t DDrInstrMutex::LockAPI()
{
    // A thread holding the lock from before it was switched off keeps its
    // levels paired: each one it takes is given back by its release.
    if (!m_enabled && !HeldHere()) {
        return GetUsers();
    }
    m_waiting.fetch_add(1);
    m_apiMutex.lock();
    TakeHold();
    // The hold is counted before the wait is forgotten, so the users never
    // read 0 on the way in.
    m_depth.store(m_depth.load(std::memory_order_relaxed) + 1);
    m_waiting.fetch_sub(1);
    return GetUsers();
}

int32_t DDrInstrMutex::UnlockAPI()
{
    ReleaseAPI();
    return GetUsers();
}

void DDrInstrMutex::AwaitLastRelease()
{
    if (m_enabled) {
        m_apiMutex.lock();
        m_apiMutex.unlock();
    }
}

void DDrInstrMutex::TakeHold()
{
    if (m_ownerLevels++ == 0) {
        m_owner.store(std::this_thread::get_id());
    }
}

void DDrInstrMutex::DropHold()
{
    if (--m_ownerLevels == 0) {
        m_owner.store(std::thread::id());
    }
}

int32_t DDrInstrMutex::UnlockBeforeInterrupt()
{
    if (m_enabled && HeldHere()) {
        {
            const std::lock_guard<std::mutex> waiters(m_waitersMutex);
            m_interruptWaiters.push_back(std::this_thread::get_id());
        }
        DropHold();
        m_apiMutex.unlock();
    }
    return GetUsers();
}

bool DDrInstrMutex::GaveUpLevelHere() const
{
    const std::lock_guard<std::mutex> waiters(m_waitersMutex);
    return std::find(m_interruptWaiters.begin(), m_interruptWaiters.end(), std::this_thread::get_id()) !=
           m_interruptWaiters.end();
}

// One that gave up a level keeps the lock, one that did not leaves it as it
// found it. A level given up before an open switched the lock off is taken
// back all the same, as the caller's release gives back the hold its entry
// took; a caller that finds the lock off and gave up nothing does not wait
// for it, which another thread may hold from before the switch (only this
// thread adds or removes its own entry, so the answer stays true).
int32_t DDrInstrMutex::LockAfterInterrupt()
{
    if (m_enabled || GaveUpLevelHere()) {
        m_apiMutex.lock();
        bool gaveUp = false;
        {
            const std::lock_guard<std::mutex> waiters(m_waitersMutex);
            const auto waiter =
                std::find(m_interruptWaiters.begin(), m_interruptWaiters.end(), std::this_thread::get_id());
            gaveUp = waiter != m_interruptWaiters.end();
            if (gaveUp) {
                m_interruptWaiters.erase(waiter);
            }
        }
        if (gaveUp) {
            TakeHold();
        } else {
            m_apiMutex.unlock();
        }
    }
    return GetUsers();
}

bool DDrInstrMutex::CheckLocks(UseCheckType type)
{
    if (!m_enabled) {
        return false;
    }
    if (type == AnyUser) {
        return GetUsers() > 0;
    }
    return m_depth.load() > 1;
}

bool DDrInstrMutex::IsAPIInUse(int32_t waitMs, UseCheckType type)
{
    if (!CheckLocks(type)) {
        return false;
    }
    if (waitMs <= 0) {
        return true;
    }
    DDrIOInterface::SleepAWhile(UTlFunc::Clip_s64Tos32(static_cast<int64_t>(waitMs) * 1000));
    return CheckLocks(type);
}
