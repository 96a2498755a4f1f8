#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>
#include <vector>

class IS_StateMachineBase;
class StepLatch;

// Requests given in order to a single-shot machine while it stops its device
// for a shot it ended: a stop, or a run in a mode. A run given then is served
// from idle once the device stopped, unless a stop follows it.
struct ShotRequestSequence
{
    const char* name;
    std::vector<std::pair<bool, int32_t>> requests; // (stop, else run mode)
    // Whether a shot is served after the stop.
    bool served;

    static const std::vector<ShotRequestSequence>& All();
    // The replies, in order.
    QStringList GiveTo(IS_StateMachineBase& machine) const;
    // Whether every reply says its request was taken.
    static bool AllTaken(const QStringList& replies);
    // Once the latch holds the machine's step: the requests given, then the
    // latch opened. False when the step was not held within the patience or
    // a reply did not take its request.
    bool GiveWhileHeld(IS_StateMachineBase& machine, StepLatch& latch, int64_t patienceMs,
                       QStringList& replies) const;
};
