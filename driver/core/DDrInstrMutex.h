#pragma once

#include <atomic>
#include <cstdint>

#include "UTlMutex.h"

// The API lock of one instrument: it serialises the C calls made on it, lets a
// caller that waits for an interrupt hand the instrument to others meanwhile,
// and tells whether any thread still uses the instrument.
class DDrInstrMutex
{
public:
    enum UseCheckType : int32_t
    {
        AnyUser = 0,   // a thread holds or waits for the lock
        HeldTwice = 1, // the lock is held more than once
    };

    DDrInstrMutex() = default;
    DDrInstrMutex(const DDrInstrMutex&) = delete;
    DDrInstrMutex& operator=(const DDrInstrMutex&) = delete;

    int32_t LockAPI();
    int32_t UnlockAPI();
    int32_t UnlockBeforeInterrupt();
    int32_t LockAfterInterrupt();
    bool CheckLocks(UseCheckType type);
    bool IsAPIInUse(int32_t waitMs, UseCheckType type);

    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsEnabled() const { return m_enabled; }
    int32_t GetUsers();

private:
    bool m_enabled = true;
    UTlMutex m_apiMutex;
    int32_t m_users = 0;
    // Read by the holder without locking while another caller may change it.
    std::atomic<int32_t> m_depth{0};
    UTlMutex m_counterMutex;
};
