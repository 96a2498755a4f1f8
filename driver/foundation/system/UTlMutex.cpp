#include "UTlMutex.h"

#include "UTlDebug.h"

UTlMutex::UTlMutex(const char* name)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    UTlDebug::LogCall("UTlMutex(%p)::UTlMutex(\"%s\")\n", static_cast<const void*>(this),
                      name != nullptr ? name : "(null)");
}

UTlMutex::~UTlMutex()
{
    UTlDebug::LogCall("UTlMutex(%p)::~UTlMutex()\n", static_cast<const void*>(this));
    pthread_mutex_destroy(&m_mutex);
}

int UTlMutex::lock()
{
    UTlDebug::LogCall("UTlMutex(%p)::lock()\n", static_cast<const void*>(this));
    return pthread_mutex_lock(&m_mutex);
}

bool UTlMutex::tryLock()
{
    UTlDebug::LogCall("UTlMutex(%p)::tryLock()\n", static_cast<const void*>(this));
    return pthread_mutex_trylock(&m_mutex) == 0;
}

int UTlMutex::unlock()
{
    UTlDebug::LogCall("UTlMutex(%p)::unlock()\n", static_cast<const void*>(this));
    return pthread_mutex_unlock(&m_mutex);
}
