#pragma once

#include "MVP_SegmentEntry.h"
#include "MVP_TraceDataReply.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class MVP_TraceDataReplyBuilder;
class QDateTime;
class MVP_TraceGroup;

// The memory record of a stored trace: a copy of a live trace's samples
// taken from a reply, or one channel and acquisition of a waveform file.
// It answers the requests of the static waveforms made on it with the same
// reply blocks a live trace gets: sample ranges and min/max envelopes.
// Filled once, by a store or a load; written to HDF5 or text any number of
// times.
class IC_StaticData
{
public:
    using TraceMetaData = MVP_TraceDataReply::TraceMetaData;

    IC_StaticData();
    ~IC_StaticData();
    IC_StaticData(const IC_StaticData&) = delete;
    IC_StaticData& operator=(const IC_StaticData&) = delete;

    // The second a copy of a live trace takes, given its identifier's
    // prefix and the current time: the first from then on that names no
    // other record.
    using FreeSecond = std::function<QDateTime(const QString& prefix, const QDateTime& now)>;
    // reply: the reply block followed by the request; the record's new
    // identifier, or an error text. Without freeSecond, a copy of a live
    // trace takes the current second.
    QString StoreDataToRAM(const QString& traceID, const QByteArray& reply, const QByteArray& request,
                           int32_t first, int32_t count, const FreeSecond& freeSecond = {});
    QString LoadFromROM(const QString& path, int32_t channel, bool byIndex, int32_t acquisition);
    // The new identifier for HDF5 files, empty for text files, or an error
    // text.
    QString StoreRAMToROM(const QString& path);
    // An empty array when the request cannot be answered; identifier takes
    // the record's when a reply is built.
    QByteArray BuildReply(const QByteArray& request, QString& identifier) const;
    bool WriteParts(MVP_TraceDataReplyBuilder& reply, const MVP_TraceGroup& group) const;
    bool CopyRange(int32_t segment, int32_t first, int32_t last, const uint8_t* source,
                   uint8_t* destination) const;
    bool Envelope(int32_t segment, const int32_t* boundaries, int32_t count, const uint8_t* source,
                  uint8_t* destination) const;

    const QString& Identifier() const { return m_identifier; }
    // The loaded record goes on under another identifier of the same trace
    // (the one its save answered): its answers give the traces made on it
    // that identifier.
    void Rename(const QString& identifier) { m_identifier = identifier; }
    uint32_t InstrumentNumber() const { return m_instrument; }
    uint32_t ChannelNumber() const { return m_channel; }
    const TraceMetaData& Metadata() const { return m_metadata; }
    int32_t SegmentCount() const { return static_cast<int32_t>(m_entries.size()); }
    const uint8_t* Samples(int32_t segment) const;

private:
    // Whether the record's width gets sample buffers.
    bool HasSupportedWidth() const;
    // The instrument and channel numbers from the filled identifier.
    void TakeNumbers();

    QString m_identifier;
    uint32_t m_instrument = 0;
    // A file's number section as its identifier writes it: the serial
    // number of the file's header, which need not fit 32 bits. Empty for a
    // copy of a live channel.
    QString m_fileNumber;
    uint32_t m_channel = 0;
    TraceMetaData m_metadata;
    std::vector<MVP_SegmentEntry> m_entries;
    // One buffer per segment for widths 1, 2, 4 and 8; no buffer array for
    // other widths.
    std::vector<std::vector<uint8_t>> m_buffers;
    bool m_hasBuffers = false;
};
