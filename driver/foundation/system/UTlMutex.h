#pragma once

#include <pthread.h>

// The library's only lock type. Library functions call one another while
// holding locks, so every mutex is recursive.
class UTlMutex
{
public:
    explicit UTlMutex(const char* name = nullptr);
    virtual ~UTlMutex();

    UTlMutex(const UTlMutex&) = delete;
    UTlMutex& operator=(const UTlMutex&) = delete;

    int lock();
    bool tryLock();
    int unlock();

private:
    pthread_mutex_t m_mutex;
};
