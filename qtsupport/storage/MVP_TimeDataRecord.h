#pragma once

#include "MVP_TimeDataChannel.h"

#include <QString>

#include <array>

// A time-to-digital converter result as its file holds it: the first
// nbChannels channel records are in use.
struct MVP_TimeDataRecord
{
    static constexpr int MaxChannels = 12;

    QString serialNumber;
    int nbrAcquisitions = 0;
    // The channel records in use (the file's "nbChannels").
    int nbChannels = 0;
    // The instrument's channels (the file's "nChannels").
    int nChannels = 0;
    QString model;
    QString instrumentName;
    QString runMode;
    QString date;
    // The number of values per channel.
    int startCount = 0;
    std::array<MVP_TimeDataChannel, MaxChannels> channels;
};
