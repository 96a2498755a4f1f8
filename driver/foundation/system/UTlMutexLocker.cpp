#include "UTlMutexLocker.h"

#include "UTlMutex.h"

UTlMutexLocker::UTlMutexLocker(UTlMutex* mutex) : m_mutex(mutex)
{
    if (m_mutex != nullptr) {
        m_mutex->lock();
    }
}

UTlMutexLocker::~UTlMutexLocker()
{
    if (m_mutex != nullptr) {
        m_mutex->unlock();
    }
}
