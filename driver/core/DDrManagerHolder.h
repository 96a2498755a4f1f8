#pragma once

#include "DDrManager.h"

// Holds the manager for the scope of one C call: close-all does not delete a
// manager that another thread holds, so the pointer stays valid without the
// init mutex, from before the look-up until the call ends.
class DDrManagerHolder
{
public:
    DDrManagerHolder() : m_manager(DDrMgrHold()) {}
    ~DDrManagerHolder() { DDrMgrRelease(); }
    DDrManagerHolder(const DDrManagerHolder&) = delete;
    DDrManagerHolder& operator=(const DDrManagerHolder&) = delete;

    DDrManager* Get() const { return m_manager; }
    DDrManager* operator->() const { return m_manager; }

private:
    DDrManager* m_manager;
};
