#pragma once

#include <cstdint>
#include <ctime>

// The time-out of one interrupt wait on the VME bridge: a timer of its own,
// aimed at the waiting thread with SIGALRM, whose delivery ends the bridge's
// blocking wait. Several waits may run at once in several threads: each
// arms its own timer, and the process's SIGALRM handler is installed while
// any wait runs and the previous one put back after the last, unless the
// host installed another meanwhile (a one-shot handler that ran during the
// waits leaves the default action, as it would without them). A wait that
// starts after the host installed another takes the signal back, serving
// the host's action as the one found; the waits' handler found in place (the
// host put it back as it found it) is never served as the host's action.
// The timer repeats its interval after the first expiry, so that a signal
// that comes before the wait has blocked is followed by another. A thread
// that holds SIGALRM back lets it through while it waits, or its timer could
// never end the wait; a host's alarm that reaches it meanwhile is sent again
// as the host sent it (to the process, or to the thread) once the thread
// holds the signal back again.
class DDrVmeAlarm
{
public:
    struct Interval
    {
        int64_t seconds = 0;
        int64_t microseconds = 0;
    };
    // Sees the interval a wait asks for and gives the one armed; tests
    // install one to record the request and to arm microseconds instead.
    using Shaper = Interval (*)(Interval requested);
    // Null puts the requested intervals back.
    static void SetShaper(Shaper shaper);

    // A zero interval arms nothing: the wait lasts until its interrupt.
    explicit DDrVmeAlarm(Interval interval);
    ~DDrVmeAlarm();
    DDrVmeAlarm(const DDrVmeAlarm&) = delete;
    DDrVmeAlarm& operator=(const DDrVmeAlarm&) = delete;

    // True when no timer could be made (the wait would never end).
    bool Failed() const { return m_failed; }
    // Whether a timer limits the wait.
    bool Armed() const { return m_armed; }
    // Whether this wait's own timer has expired.
    bool Expired() const;
    // Whether the timer has expired or the time it was armed for has passed
    // on the monotonic clock, its signal taken or not.
    bool TimeIsUp() const;
    // Whether a host's alarm, kept for the host in a thread that holds the
    // signal back, has interrupted the thread since the last call: the wait
    // goes on, as it would have without the signal let through.
    bool TakeKeptInterruption() const;

private:
    void End();

    bool m_armed = false;
    // The calling thread held SIGALRM back: the wait lets it through.
    bool m_letThrough = false;
    // Its slot among the threads letting the signal through; -1 for none.
    int m_slot = -1;
    bool m_failed = false;
    timer_t m_timer{};
    // Nanoseconds of the monotonic clock at which the timer first expires.
    int64_t m_deadline = 0;
};
