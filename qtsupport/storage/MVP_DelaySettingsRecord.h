#pragma once

#include "MVP_DelayChannel.h"

#include <QString>

#include <cstdint>
#include <vector>

// The settings of a delay generator as its file holds them: the first
// nbChannelRecords channel records are written.
struct MVP_DelaySettingsRecord
{
    QString serialNumber;
    int nbChannelRecords = 0;
    int nChannels = 0;
    QString model;
    QString instrumentName;
    QString runMode;
    uint16_t triggerStatus = 0;
    std::vector<MVP_DelayChannel> channels;
};
