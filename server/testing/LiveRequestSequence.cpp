#include "LiveRequestSequence.h"

#include "IS_StateMachineBase.h"

const std::vector<LiveRequestSequence>& LiveRequestSequence::All()
{
    static const std::vector<LiveRequestSequence> sequences = {{{Ask::Run1}},
                                                               {{Ask::Run3}},
                                                               {{Ask::Stop}},
                                                               {{Ask::Stop, Ask::Run2}},
                                                               {{Ask::Run3, Ask::Stop}},
                                                               {{Ask::Stop, Ask::Run3, Ask::Stop}},
                                                               {{Ask::Run3, Ask::Stop, Ask::Run1}},
                                                               {{Ask::Temperature}},
                                                               {{Ask::Stop, Ask::Temperature}}};
    return sequences;
}

std::string LiveRequestSequence::Name() const
{
    static const char* const names[] = {"Run 1", "Run 2", "Run 3", "Stop", "Temperature"};
    std::string name;
    for (const Ask ask : asks) {
        name += std::string(name.empty() ? "" : " + ") + names[static_cast<int>(ask)];
    }
    return name;
}

std::vector<QString> LiveRequestSequence::GiveTo(IS_StateMachineBase& machine) const
{
    std::vector<QString> replies;
    for (const Ask ask : asks) {
        switch (ask) {
        case Ask::Stop:
            replies.push_back(machine.RequestStop());
            break;
        case Ask::Temperature:
            replies.push_back(machine.UpdateTemperature());
            break;
        default:
            replies.push_back(machine.Run(static_cast<int32_t>(ask) + 1));
            break;
        }
    }
    return replies;
}

std::string LiveRequestSequence::Follow(const std::vector<QString>& replies, bool& idle, int32_t& mode) const
{
    std::string said;
    for (size_t index = 0; index < asks.size() && index < replies.size(); ++index) {
        const QString& reply = replies[index];
        said += reply.toStdString() + " ";
        if (asks[index] == Ask::Stop) {
            idle = true;
        } else if (asks[index] != Ask::Temperature &&
                   (reply.contains(QLatin1String("Running (")) ||
                    reply.contains(QLatin1String("Run mode changed to (")))) {
            idle = false;
            mode = static_cast<int32_t>(asks[index]) + 1;
        } else if (reply.contains(QLatin1String("Updating temperature"))) {
            idle = true;
        }
    }
    return said;
}
