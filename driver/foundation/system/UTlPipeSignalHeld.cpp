#include "UTlPipeSignalHeld.h"

#include <cerrno>
#include <ctime>

#include <pthread.h>
#include <sys/stat.h>

UTlPipeSignalHeld::UTlPipeSignalHeld(bool needed)
{
    if (!needed) {
        return;
    }
    sigemptyset(&m_pipe);
    sigaddset(&m_pipe, SIGPIPE);
    if (pthread_sigmask(SIG_BLOCK, &m_pipe, &m_former) != 0) {
        return;
    }
    m_held = true;
    m_leavePending = sigismember(&m_former, SIGPIPE) == 1 || IsPending();
}

UTlPipeSignalHeld::~UTlPipeSignalHeld()
{
    if (!m_held) {
        return;
    }
    // The caller records the failure of the write from errno.
    const int error = errno;
    if (!m_leavePending && IsPending()) {
        const timespec now{};
        while (sigtimedwait(&m_pipe, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &m_former, nullptr);
    errno = error;
}

bool UTlPipeSignalHeld::IsNeededFor(std::FILE* stream)
{
    struct stat status = {};
    return ::fstat(::fileno(stream), &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
}

bool UTlPipeSignalHeld::IsPending()
{
    sigset_t pending;
    return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}
