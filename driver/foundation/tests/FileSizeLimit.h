#pragma once

#include <csignal>

#include <sys/resource.h>

// While it lives, no file of this process may grow past the given size: a
// write beyond it fails as on a full disk (EFBIG instead of the signal),
// which lets a test fail a save on an ordinary file.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_former);
        m_formerHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_former;
        limited.rlim_cur = bytes;
        m_valid = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_former);
        std::signal(SIGXFSZ, m_formerHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool IsValid() const { return m_valid; }

private:
    rlimit m_former{};
    void (*m_formerHandler)(int) = nullptr;
    bool m_valid = false;
};
