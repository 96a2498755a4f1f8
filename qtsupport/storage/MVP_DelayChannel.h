#pragma once

#include <QString>

// One output of a delay generator.
struct MVP_DelayChannel
{
    bool active = false;
    // 0-based.
    int channelIndex = 0;
    QString channelName;
    // Seconds.
    double delay = 0.0;
    // The unit of the delay, as the channel names it.
    QString unit;
};
