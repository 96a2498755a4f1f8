#pragma once

#include "MVP_TimeDataRecord.h"

// A time-to-digital converter result for tests: three channel records in
// use, of which those at positions 0 and 2 are active (channel ids 0 and
// 2), each with startCount values 0.25 × position − 1.5 × k.
inline MVP_TimeDataRecord TimeDataTestRecord(int startCount)
{
    MVP_TimeDataRecord record;
    record.serialNumber = QStringLiteral("TDC-77");
    record.nbrAcquisitions = 1;
    record.nbChannels = 3;
    record.nChannels = 4;
    record.model = QStringLiteral("JR890");
    record.runMode = QStringLiteral("Single Mode");
    record.date = QStringLiteral("2011-1-2T3:4:5:6");
    record.startCount = startCount;
    for (const int position : {0, 2}) {
        MVP_TimeDataChannel& channel = record.channels[static_cast<size_t>(position)];
        channel.active = true;
        channel.channelId = position;
        channel.channelName = QStringLiteral("Stop%1").arg(position);
        channel.unit = QStringLiteral("s");
        channel.timeOffset = 1.5e-9 * position;
        channel.time2ndOffset = 2e-9;
        channel.time3rdOffset = -3e-9;
        for (int k = 0; k < startCount; ++k) {
            channel.values.push_back(0.25 * position - 1.5 * k);
        }
    }
    record.channels[1].channelName = QStringLiteral("Inactive");
    return record;
}
