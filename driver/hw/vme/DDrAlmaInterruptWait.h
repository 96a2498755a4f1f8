#pragma once

#include "DDrVmeAlarm.h"

#include <functional>

class DDrAlmaNode;

// One wait for an interrupt vector on the Alma bridge, registered while the
// object lives. The bridge wakes every wait of a vector when any module
// signals on it, so a wake is taken only when the waiter's own cause is
// there; otherwise the wait goes on under the same timer, for the time
// left. Only the cause, the wait's own timer or an error of the bridge ends
// a wait with a time limit; another signal also ends one without (not a
// host's alarm that the waiting thread holds back: see DDrVmeAlarm).
class DDrAlmaInterruptWait
{
public:
    enum class End
    {
        Cause,
        TimeOut,
        // An error of the bridge, another signal in a wait without a time
        // limit, or no timer to be had.
        Failure
    };

    DDrAlmaInterruptWait(DDrAlmaNode& node, int vector);
    ~DDrAlmaInterruptWait();
    DDrAlmaInterruptWait(const DDrAlmaInterruptWait&) = delete;
    DDrAlmaInterruptWait& operator=(const DDrAlmaInterruptWait&) = delete;

    // False when the bridge refused the vector.
    bool Registered() const { return m_handle >= 0; }
    // A zero interval sets no time limit. The cause is asked after each
    // wake of the vector.
    End Wait(DDrVmeAlarm::Interval interval, const std::function<bool()>& ownCause);

private:
    DDrAlmaNode& m_node;
    int m_handle;
};
