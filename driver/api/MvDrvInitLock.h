#pragma once

#include "DDrManager.h"

// The manager's init mutex for the whole of one C call (close-all and the
// calibration cancel). A thread that may not take it now (it holds an
// instrument's API lock while another thread has the mutex) gets the
// refusal's status and owns nothing.
class MvDrvInitLock
{
public:
    MvDrvInitLock() : m_status(DDrManager::Lock()) {}
    ~MvDrvInitLock()
    {
        if (m_status == 0) {
            DDrManager::Unlock();
        }
    }
    MvDrvInitLock(const MvDrvInitLock&) = delete;
    MvDrvInitLock& operator=(const MvDrvInitLock&) = delete;

    bool Owns() const { return m_status == 0; }
    int32_t GetStatus() const { return m_status; }

private:
    int32_t m_status;
};
