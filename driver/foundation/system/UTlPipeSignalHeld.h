#pragma once

#include <csignal>
#include <cstdio>

// A write to a pipe or a socket whose reader has gone raises SIGPIPE, whose
// default action ends the whole program: a log viewer closed early would
// take the host with it. While a guard lives the calling thread holds the
// signal back, so that the write fails with EPIPE and is reported as any
// failed write; a SIGPIPE the guarded writes raised is taken away before
// the thread's mask is put back. The program's own handling of the signal
// is left alone: a thread that already held it back, or had one pending,
// keeps what is pending.
class UTlPipeSignalHeld
{
public:
    explicit UTlPipeSignalHeld(bool needed);
    ~UTlPipeSignalHeld();

    UTlPipeSignalHeld(const UTlPipeSignalHeld&) = delete;
    UTlPipeSignalHeld& operator=(const UTlPipeSignalHeld&) = delete;

    // Only a pipe or a socket raises the signal; a regular file or a device
    // never does, and its writes pay nothing for the guard.
    static bool IsNeededFor(std::FILE* stream);

private:
    static bool IsPending();

    sigset_t m_pipe{};
    sigset_t m_former{};
    bool m_held = false;
    bool m_leavePending = false;
};
