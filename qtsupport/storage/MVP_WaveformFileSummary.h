#pragma once

#include <H5Ipublic.h>
#include <QString>

#include <vector>

// What a client needs to list the waveforms of a waveform file: its
// channel and acquisition counts and the instrument's serial number and
// name. The file stays open until the summary goes.
class MVP_WaveformFileSummary
{
public:
    MVP_WaveformFileSummary() = default;
    ~MVP_WaveformFileSummary();
    MVP_WaveformFileSummary(const MVP_WaveformFileSummary&) = delete;
    MVP_WaveformFileSummary& operator=(const MVP_WaveformFileSummary&) = delete;

    // Empty on success; otherwise "[error=[status=-2146799615][msg=...]]"
    // with "Cannot open %1" (the native path) or "File corrupted".
    QString Open(const QString& path);
    // The number of objects in "Header/Instrument" of the open file, where
    // each channel has its group: no more channels than these can be
    // loaded, whatever "nChannels" says. 0 without an open file.
    int ChannelGroupCount() const;
    // The positions of those groups, as a read by index takes them (name
    // order, where "Channel.ch10" comes before "Channel.ch2"), in the order
    // of the channel numbers their names end in; groups whose name gives no
    // number follow in name order. Empty without an open file.
    std::vector<int> ChannelGroupPositions() const;

    int channelCount = 0;
    int acquisitionCount = 0;
    QString serialNumber;
    QString instrumentName;

private:
    bool ReadSummary();

    hid_t m_fileId = -1;
};
