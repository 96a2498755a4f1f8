#pragma once

#include "MvExport.h"

#include <QString>
#include <QUuid>

#include <cstdint>

struct IC_DataDescriptor;
struct IC_SegmentDescriptor;
class IC_Waveform;

// The exported handle of one waveform: reads its metadata, a range of
// samples or an envelope of one segment into the caller's memory, raw or in
// physical units. Each read is a trace request sent synchronously through
// the waveform the handle owns. Handles are made and released only by the
// waveform manager; they are neither copied nor assigned.
class MV_EXPORT IC_IWaveform
{
public:
    IC_IWaveform(const IC_IWaveform&) = delete;
    IC_IWaveform& operator=(const IC_IWaveform&) = delete;

    virtual QString Metadata(IC_DataDescriptor& descriptor);
    // The buffer holds last - first + 1 raw samples or doubles. A last
    // sample below the first or a count past 32 bits is refused before any
    // request is built.
    virtual QString GetDataRange(int32_t segment, int32_t first, int32_t last, bool raw, void* buffer,
                                 IC_SegmentDescriptor& descriptor);
    // The buffer holds count - 1 (minimum, maximum) pairs; a negative count
    // is refused.
    virtual QString GetEnvelope(int32_t segment, int32_t* boundaries, int32_t count, bool raw, void* buffer,
                                IC_SegmentDescriptor& descriptor);
    virtual QString ID();
    virtual QString Info();
    QString ServerAddress() const;

private:
    friend class IC_WaveformManager;
    friend class IC_IWaveformManager;

    // A live channel's handle.
    IC_IWaveform(const QString& traceID, const QString& uuidText, const QString& ownerUuidText,
                 QString serverAddress, int integer);
    // A stored trace's handle on the manager's record of the identifier;
    // throws Z_Exception (0x800A1001) when there is none.
    IC_IWaveform(const QString& traceID, const QString& uuidText, const QUuid& owner, int integer);
    virtual ~IC_IWaveform();

    // The manager that made the handle closes: its waveform goes, and the
    // handle stays for its owner to give back.
    void Close();

    IC_Waveform* Waveform() const { return m_waveform; }

    IC_Waveform* m_waveform;
};
