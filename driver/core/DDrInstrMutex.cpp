#include "DDrInstrMutex.h"

#include "DDrIOInterface.h"
#include "UTlFunc.h"
#include "UTlMutexLocker.h"

int32_t DDrInstrMutex::GetUsers()
{
    const UTlMutexLocker lock(&m_counterMutex);
    return m_users;
}

int32_t DDrInstrMutex::LockAPI()
{
    if (!m_enabled) {
        return GetUsers();
    }
    int32_t users = 0;
    {
        const UTlMutexLocker lock(&m_counterMutex);
        users = ++m_users;
    }
    // The counter mutex is never held while waiting for the API mutex, so a
    // waiting caller does not keep others from reading the count.
    m_apiMutex.lock();
    ++m_depth;
    return users;
}

int32_t DDrInstrMutex::UnlockAPI()
{
    if (!m_enabled) {
        return GetUsers();
    }
    --m_depth;
    m_apiMutex.unlock();
    const UTlMutexLocker lock(&m_counterMutex);
    return --m_users;
}

int32_t DDrInstrMutex::UnlockBeforeInterrupt()
{
    if (m_enabled) {
        m_apiMutex.unlock();
    }
    return GetUsers();
}

int32_t DDrInstrMutex::LockAfterInterrupt()
{
    if (m_enabled) {
        m_apiMutex.lock();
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
