#pragma once

#include "MVP_TraceDataReply.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class IS_InstrumentBase;
class MVP_FileStorageHDF5;

// What the auto-store keeps of one instrument during a run: its identity,
// the channels it stores (the names of their waveform arrays), how many
// acquisitions are stored and the data file being written.
class IS_InstrumentStorageConfiguration
{
public:
    // Counts the valid channels 1 to n and names their arrays.
    IS_InstrumentStorageConfiguration(IS_InstrumentBase& instrument, const QString& storeFormat,
                                      const QString& destination);
    ~IS_InstrumentStorageConfiguration();
    IS_InstrumentStorageConfiguration(const IS_InstrumentStorageConfiguration&) = delete;
    IS_InstrumentStorageConfiguration& operator=(const IS_InstrumentStorageConfiguration&) = delete;

    bool OneAcquisitionPerFile() const { return storeFormat == QLatin1String("1 Acq per File"); }
    bool SingleFile() const { return storeFormat == QLatin1String("Single File"); }
    // The channel number of an array name "CHS::<serial>::ch<n>"; -1 when
    // the name has no such part.
    static int32_t ChannelOfKey(const QString& key);

    IS_InstrumentBase* instrument;
    int32_t instrumentId;
    QString serialText;
    int32_t activeChannels = 0;
    QString name;
    QString model;
    int32_t target = -1;
    int32_t stored = 0;
    int32_t startCount = 0;
    QString storeFormat;
    QString destination;
    bool done = false;
    QStringList channelKeys;
    std::unique_ptr<MVP_FileStorageHDF5> file;
    bool newFile = true;
    // What the open file's headers say of the acquisitions of each channel
    // (by the index of its key), taken from the block the file began with.
    std::vector<MVP_TraceDataReply::TraceMetaData> fileHeaders;
};
