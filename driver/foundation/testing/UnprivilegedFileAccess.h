#pragma once

#include <sys/fsuid.h>
#include <unistd.h>

// The file system's checks as an ordinary user meets them, while it lives:
// a superuser passes every permission bit, so a test that wants a file
// refused to it gives up those rights for the calling thread's file
// accesses only.
class UnprivilegedFileAccess
{
public:
    UnprivilegedFileAccess() : m_superuser(::geteuid() == 0)
    {
        if (m_superuser) {
            ::setfsuid(NobodyId);
        }
    }
    ~UnprivilegedFileAccess()
    {
        if (m_superuser) {
            ::setfsuid(0);
        }
    }
    UnprivilegedFileAccess(const UnprivilegedFileAccess&) = delete;
    UnprivilegedFileAccess& operator=(const UnprivilegedFileAccess&) = delete;

    // Whether the checks now are those of an ordinary user.
    bool IsActive() const { return !m_superuser || ::setfsuid(static_cast<uid_t>(-1)) == NobodyId; }

private:
    static constexpr uid_t NobodyId = 65534;
    bool m_superuser;
};
