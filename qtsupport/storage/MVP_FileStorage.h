#pragma once

#include "MVP_WriteOnlyFileStorage.h"

// A storage that also reads waveform files back: one channel's header, then
// all segments of one channel of one acquisition into caller-owned entries
// and sample buffers sized from the descriptor the header read filled.
class MVP_FileStorage : public MVP_WriteOnlyFileStorage
{
public:
    // The create flag is the subclass's: create a new file or open one.
    MVP_FileStorage(const QString& path, bool create);
    ~MVP_FileStorage() override;

    virtual bool IsOpen() const = 0;
    // The channel by its number, or with byIndex by its position among the
    // channel headers. traceId receives the name the trace is known by.
    virtual QString ReadChannelHeader(int channel, bool byIndex, QString& traceId, TraceMetaData& descriptor,
                                      unsigned acquisition) = 0;
    virtual QString ReadAcquisition(unsigned acquisition, int channel, TraceMetaData& descriptor,
                                    MVP_SegmentEntry* entries, void** buffers) = 0;

    // Whether the two files hold the same bytes; false when either cannot be
    // read.
    static bool SameContents(const MVP_FileStorage& a, const MVP_FileStorage& b);
};
