#include "DDrAlmaInterruptWait.h"

#include "DDrAlmaNode.h"

#include <cerrno>

DDrAlmaInterruptWait::DDrAlmaInterruptWait(DDrAlmaNode& node, int vector)
    : m_node(node), m_handle(node.VmeIntrSet(vector))
{}

DDrAlmaInterruptWait::~DDrAlmaInterruptWait()
{
    if (Registered()) {
        m_node.VmeIntrClr(m_handle);
    }
}

DDrAlmaInterruptWait::End DDrAlmaInterruptWait::Wait(DDrVmeAlarm::Interval interval,
                                                     const std::function<bool()>& ownCause)
{
    if (!Registered()) {
        return End::Failure;
    }
    const DDrVmeAlarm alarm(interval);
    if (alarm.Failed()) {
        return End::Failure;
    }
    for (;;) {
        if (m_node.VmeIntrWait(m_handle) < 0) {
            const int error = errno;
            if (alarm.TimeIsUp()) {
                return End::TimeOut;
            }
            if (alarm.TakeKeptInterruption()) {
                continue;
            }
            // Another signal of the host's (a program it started has ended,
            // an alarm of its own) tells nothing of the interrupt: a wait
            // with a time limit goes on under its timer for the time left,
            // or the caller would take the signal for a time-out. A wait
            // without a limit has no other way to be given up.
            if (error == EINTR && alarm.Armed()) {
                continue;
            }
            return End::Failure;
        }
        if (ownCause()) {
            return End::Cause;
        }
        if (alarm.TimeIsUp()) {
            return End::TimeOut;
        }
    }
}
