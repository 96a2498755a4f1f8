#pragma once

#include "IC_RequestHandle.h"
#include "MvExport.h"

#include <QString>

#include <cstdint>

struct IC_DataDescriptor;
struct IC_SegmentDescriptor;
class IC_IWaveform;
class IC_Waveform;
class IC_WaveformGroup;

// The exported handle of a waveform group: traces are added by identifier,
// requests for them (metadata, a data range, an envelope, a persistence
// matrix) are built and stored under request handles, sent as one batch,
// and read back by handle once the group has signalled that every reply is
// there. Made and released only by the waveform manager; neither copied
// nor assigned.
class MV_EXPORT IC_IWaveformGroup
{
public:
    IC_IWaveformGroup(const IC_IWaveformGroup&) = delete;
    IC_IWaveformGroup& operator=(const IC_IWaveformGroup&) = delete;

    virtual QString AddIWaveform(const QString& traceID);
    virtual QString RemoveIWaveform(const QString& traceID);
    virtual QString AddMetadataRequest(const QString& traceID, IC_RequestHandle& handle);
    // A last sample below the first or a count past 32 bits is refused.
    virtual QString AddDataRangeRequest(const QString& traceID, int32_t segment, int32_t first, int32_t last,
                                        IC_RequestHandle& handle, bool raw);
    // A negative count is refused.
    virtual QString AddEnvelopeRequest(const QString& traceID, int32_t segment, int32_t* boundaries,
                                       int32_t count, IC_RequestHandle& handle, bool raw);
    virtual QString AddPersistenceMatrixRequest(const QString& traceID, double xMinimum, double xMaximum,
                                                int xSize, double yMinimum, double yMaximum, int ySize,
                                                IC_RequestHandle& handle);
    virtual QString SendAllRequests();
    virtual void ClearAllRequests();
    virtual QString GetMetadataReply(const IC_RequestHandle& handle, IC_DataDescriptor& descriptor);
    virtual QString GetDataRangeReply(const IC_RequestHandle& handle, void* buffer,
                                      IC_SegmentDescriptor& descriptor);
    virtual QString GetEnvelopeReply(const IC_RequestHandle& handle, void* buffer,
                                     IC_SegmentDescriptor& descriptor);
    virtual QString GetPersistenceReply(const IC_RequestHandle& handle, int32_t& first, int32_t& second,
                                        int32_t& third, int32_t& fourth, void* buffer);
    virtual bool GetReplyError(const IC_RequestHandle& handle, int32_t& code, QString& message);
    virtual void RegisterCallbackForReply(void (*callback)());
    const IC_IWaveform* IWaveform(const QString& traceID) const;
    QString CurrentMetadata(const QString& traceID, IC_DataDescriptor& descriptor) const;

private:
    friend class IC_WaveformManager;
    friend class IC_IWaveformManager;

    // A live or a static group under the identifier's text.
    IC_IWaveformGroup(const QString& groupIdText, bool live);
    virtual ~IC_IWaveformGroup();

    // The manager that made the handle closes: its group goes, and the
    // handle stays for its owner to give back.
    void Close();

    IC_WaveformGroup* WaveformGroup() const { return m_group; }
    // The member trace of the identifier: an error text, or empty.
    QString Member(const QString& traceID, IC_Waveform*& trace) const;
    // The member trace, stored reply and request of the handle: an error
    // text (noTrace without member), or empty.
    QString StoredPair(const IC_RequestHandle& handle, const char* noTrace, IC_Waveform*& trace,
                       QByteArray& reply, QByteArray& request) const;

    IC_WaveformGroup* m_group;
};
