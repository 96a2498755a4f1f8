#include "ShotRequestSequence.h"

#include "IS_StateMachineBase.h"
#include "StepLatch.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>

const std::vector<ShotRequestSequence>& ShotRequestSequence::All()
{
    static const std::vector<ShotRequestSequence> sequences = {
        {"nothing", {}, false},
        {"stop", {{true, 0}}, false},
        {"run 5", {{false, 5}}, true},
        {"run 5, stop", {{false, 5}, {true, 0}}, false},
        {"run 4, stop", {{false, 4}, {true, 0}}, false},
        {"stop, run 5", {{true, 0}, {false, 5}}, true},
        {"run 5, stop, run 5", {{false, 5}, {true, 0}, {false, 5}}, true}};
    return sequences;
}

QStringList ShotRequestSequence::GiveTo(IS_StateMachineBase& machine) const
{
    QStringList replies;
    for (const auto& [stop, mode] : requests) {
        replies.append(stop ? machine.RequestStop() : machine.Run(mode));
    }
    return replies;
}

bool ShotRequestSequence::AllTaken(const QStringList& replies)
{
    return std::all_of(replies.begin(), replies.end(),
                       [](const QString& reply) { return reply.startsWith(QStringLiteral("[info=")); });
}

bool ShotRequestSequence::GiveWhileHeld(IS_StateMachineBase& machine, StepLatch& latch, int64_t patienceMs,
                                        QStringList& replies) const
{
    QElapsedTimer timer;
    timer.start();
    while (!latch.reached) {
        if (timer.elapsed() > patienceMs) {
            return false;
        }
        QThread::yieldCurrentThread();
    }
    replies = GiveTo(machine);
    latch.release = true;
    return AllTaken(replies);
}
