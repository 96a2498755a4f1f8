#pragma once

#include "MVP_TraceDataReply.h"

#include <QString>

#include <cstdint>

struct MVP_SegmentEntry;
struct MVP_TimeDataRecord;

// The writer of stored acquisitions, whatever the file format: waveform
// files (a header, one header per channel, then all segments of one channel
// of one acquisition at a time) and whole time-to-digital converter result
// files. A storage lives for one file and closes it when destroyed; callers
// test IsValid right after construction and give up storing when it is
// false. The text results are empty on success and otherwise
// "[error=[status=%1][msg="%2"]]".
class MVP_WriteOnlyFileStorage
{
public:
    using TraceMetaData = MVP_TraceDataReply::TraceMetaData;

    explicit MVP_WriteOnlyFileStorage(const QString& path);
    virtual ~MVP_WriteOnlyFileStorage();
    MVP_WriteOnlyFileStorage(const MVP_WriteOnlyFileStorage&) = delete;
    MVP_WriteOnlyFileStorage& operator=(const MVP_WriteOnlyFileStorage&) = delete;

    // 0 on success.
    virtual int32_t WriteTimeData(const MVP_TimeDataRecord& record) = 0;
    virtual QString WriteHeader(const QString& serialNumber, int nbrChannels, int nbrAcquisitions,
                                const TraceMetaData& descriptor) = 0;
    virtual QString WriteChannelHeader(int channel, const TraceMetaData& descriptor) = 0;
    // One sample buffer per segment entry, each of the descriptor's samples
    // per segment.
    virtual QString WriteAcquisition(int acquisition, int channel, const TraceMetaData& descriptor,
                                     const MVP_SegmentEntry* entries, const void* const* buffers) = 0;

    // The path exactly as given.
    const QString& FileName() const { return m_path; }
    bool IsValid() const { return m_open; }

    // [error=[status=status][msg="message"]], every bracket of the message
    // behind a backslash.
    static QString ErrorText(int32_t status, const QString& message);

protected:
    void SetOpen(bool open) { m_open = open; }
    // Whether the counts are not negative and segments come with their
    // entries and an array of sample buffers.
    static bool SegmentsDescribed(const TraceMetaData& descriptor, const MVP_SegmentEntry* entries,
                                  const void* const* buffers);

private:
    bool m_open;
    QString m_path;
};
