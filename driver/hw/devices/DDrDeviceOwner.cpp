#include "DDrDeviceOwner.h"

bool DDrDeviceOwner::Acquire()
{
    const std::lock_guard lock(m_mutex);
    if (m_opens > 0 && m_owner != std::this_thread::get_id()) {
        return false;
    }
    m_owner = std::this_thread::get_id();
    ++m_opens;
    return true;
}

void DDrDeviceOwner::Release()
{
    const std::lock_guard lock(m_mutex);
    m_opens = 0;
    m_owner = {};
}

bool DDrDeviceOwner::IsHeld() const
{
    const std::lock_guard lock(m_mutex);
    return m_opens > 0;
}
