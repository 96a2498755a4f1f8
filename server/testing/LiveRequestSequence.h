#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class IS_StateMachineBase;

// Requests given in order to a live machine from inside one of its library
// calls, and what their replies promise of the machine's end.
struct LiveRequestSequence
{
    enum class Ask
    {
        Run1,
        Run2,
        Run3,
        Stop,
        Temperature
    };

    std::vector<Ask> asks;

    // The sequences the live machines' walks give.
    static const std::vector<LiveRequestSequence>& All();
    // "Run 3 + Stop".
    std::string Name() const;
    // The replies, in order.
    std::vector<QString> GiveTo(IS_StateMachineBase& machine) const;
    // Follows the replies: after a stop, or a temperature reading taken, the
    // machine ends idle; after a run taken it goes on in that run's mode.
    // The replies' texts, for the trace.
    std::string Follow(const std::vector<QString>& replies, bool& idle, int32_t& mode) const;
};
