#include "IviSessionLock.h"

void IviSessionLock::Acquire()
{
    std::unique_lock<std::mutex> guard(m_mutex);
    const auto self = std::this_thread::get_id();
    if (m_holds > 0 && m_owner == self) {
        ++m_holds;
        return;
    }
    m_free.wait(guard, [this] { return m_holds == 0; });
    m_owner = self;
    m_holds = 1;
}

void IviSessionLock::Release()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_holds == 0 || m_owner != std::this_thread::get_id()) {
        return;
    }
    if (--m_holds == 0) {
        m_owner = std::thread::id();
        m_free.notify_all();
    }
}

void IviSessionLock::ReleaseAll()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_holds == 0 || m_owner != std::this_thread::get_id()) {
        return;
    }
    m_holds = 0;
    m_locks = 0;
    m_owner = std::thread::id();
    m_free.notify_all();
}

void IviSessionLock::Lock()
{
    Acquire();
    std::lock_guard<std::mutex> guard(m_mutex);
    ++m_locks;
}

bool IviSessionLock::Unlock()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_locks == 0 || m_owner != std::this_thread::get_id()) {
            return false;
        }
        --m_locks;
    }
    Release();
    return true;
}

int32_t IviSessionLock::Depth() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_locks;
}
