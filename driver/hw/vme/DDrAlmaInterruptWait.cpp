#include "DDrAlmaInterruptWait.h"

#include "DDrAlmaNode.h"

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
            if (alarm.Expired()) {
                return End::TimeOut;
            }
            if (alarm.TakeKeptInterruption()) {
                continue;
            }
            return End::Failure;
        }
        if (ownCause()) {
            return End::Cause;
        }
        if (alarm.Expired()) {
            return End::TimeOut;
        }
    }
}
