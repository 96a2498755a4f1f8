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
};
