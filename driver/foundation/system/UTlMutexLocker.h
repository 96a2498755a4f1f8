#pragma once

class UTlMutex;

// Holds a UTlMutex for one scope; the hold is released also when the scope
// is left by an exception. A null mutex makes a locker that does nothing.
class UTlMutexLocker
{
public:
    explicit UTlMutexLocker(UTlMutex* mutex);
    virtual ~UTlMutexLocker();

    UTlMutexLocker(const UTlMutexLocker&) = delete;
    UTlMutexLocker& operator=(const UTlMutexLocker&) = delete;

private:
    UTlMutex* m_mutex;
};
