#pragma once

#include <QString>

#include <vector>

// One channel of a time-to-digital converter result.
struct MVP_TimeDataChannel
{
    bool active = false;
    // 0-based.
    int channelId = 0;
    QString channelName;
    QString unit;
    double timeOffset = 0.0;
    double time2ndOffset = 0.0;
    double time3rdOffset = 0.0;
    // The start count's values.
    std::vector<double> values;
};
