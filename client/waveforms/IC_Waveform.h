#pragma once

#include "IC_TraceData.h"

#include <QUuid>

#include <array>
#include <cstdint>
#include <map>

struct IC_SegmentDescriptor;
class MVP_TraceDataRequestBuilder;

// A trace with its identifier and its owner's (a group, or none) as they
// travel in the request and reply blocks, and the raw flag that says
// whether data replies are delivered as raw samples or as physical values.
// It builds the metadata request, takes the metadata of replies, converts
// samples and decodes replies into the caller's memory. Every read stays
// inside the block's size word; the caller's memory is written only on
// success. Live and static waveforms differ in where requests go.
class MV_EXPORT IC_Waveform : public IC_TraceData
{
public:
    IC_Waveform(const QString& traceID, const QUuid& uuid, const QUuid& ownerUuid,
                IC_TraceDirectory* directory, int integer);

    MVP_UuidType Uuid() const override;
    QUuid UuidValue() const override { return m_uuid; }
    MVP_UuidType OwnerUuid() const override;
    QUuid OwnerUuidValue() const override { return m_ownerUuid; }
    QString Info() const override;
    QString SegmentInfo(int32_t segment) const override;
    // A synchronous metadata request; success shows in the valid flag.
    QString RequestMetadata() override;

    // A reply followed by a copy of the request it answers.
    virtual void handleReply(IC_RequestHandle requestId, const QByteArray& reply);
    virtual QString ServerAddress() const = 0;
    virtual void releasePersistence();
    virtual QString XUnit() const;
    virtual QString ID() const;
    virtual void setTraceID(const QString& traceID);

    bool Raw() const { return m_raw; }
    void SetRaw(bool raw) { m_raw = raw; }
    // Called where metadata of the trace is handed to a caller, who sizes raw
    // buffers by its sample width: a later raw read of another width is
    // refused. The metadata itself cannot tell, as every reply that arrives
    // moves it on, the data reply the caller then reads among them.
    void NoteWidthTold(int32_t width) { m_toldWidth = width; }
    // The raw choice of the request sent under the handle: its reply is
    // delivered with it, whatever the trace's flag is when the reply comes,
    // for a batch may ask one trace for raw samples and for values at once.
    void SetRawOfRequest(IC_RequestHandle handle, bool raw) { m_rawOfRequest[handle] = raw; }
    // The raw choices of requests still waiting for their reply.
    size_t RawChoicesKept() const { return m_rawOfRequest.size(); }

    // The ten header words of a request of this trace: its identifier, its
    // owner's, then the two given.
    std::array<int32_t, 10> HeaderWords(int32_t parameter, int32_t acquisition) const;
    // Begins a request of kind 1 with the trace group of the current
    // metadata.
    void BeginTraceGroup(MVP_TraceDataRequestBuilder& request) const;
    // The requests the handles send: metadata, one data range and one
    // envelope, the last two for the current acquisition.
    QByteArray MetadataRequest() const;
    QByteArray DataRangeRequest(int32_t segment, int32_t first, int32_t count) const;
    QByteArray EnvelopeRequest(int32_t segment, const int32_t* boundaries, int32_t count) const;
    // The sample count of first..last, when it is one of 1 to 2^31 - 1.
    static bool RangeCount(int32_t first, int32_t last, int32_t& count);

    QString DataRangeFromReply(const QByteArray& reply, const QByteArray& request, int32_t segment,
                               int32_t first, int32_t last, void* buffer,
                               IC_SegmentDescriptor& descriptor) const;
    QString EnvelopeFromReply(const QByteArray& reply, const QByteArray& request, int32_t segment,
                              const int32_t* boundaries, int32_t count, void* buffer,
                              IC_SegmentDescriptor& descriptor) const;
    // persistencePart: the request's 48-byte persistence part, or null.
    QString PersistenceFromReply(const QByteArray& reply, const uint8_t* persistencePart, int32_t& first,
                                 int32_t& second, int32_t& third, int32_t& fourth, void* buffer) const;
    // Copies the metadata of a reply for this trace into it; false for a
    // reply that names another waveform, which is logged and dropped.
    bool TakeReplyMetadata(const QByteArray& reply);
    // input: a reply followed by its request. Only replies to requests of
    // kind 1 are converted: output becomes the input with its samples
    // turned into doubles, header, metadata and entries as they were.
    static void ConvertReply(QByteArray& output, const QByteArray& input);
    // count raw samples of the metadata's width into physical values.
    static void ConvertSamples(double* destination, const uint8_t* source, int64_t count,
                               const TraceMetaData& metadata);

protected:
    enum class Delivery
    {
        Unchanged,
        Converted,
        Nothing
    };
    // How a reply of the request kind and reply type is handed on, raw or
    // converted.
    Delivery DeliveryOf(int32_t requestKind, int32_t replyType, bool raw) const;
    // Hands the reply on as the delivery says; false when nothing goes.
    bool Deliver(const QByteArray& reply, QByteArray& delivered, bool raw) const;
    // Copies the first entry and count values behind it; the failure text
    // when they pass the reply.
    QString CopyValues(const QByteArray& reply, const MVP_TraceDataReply& view, int64_t count, void* buffer,
                       IC_SegmentDescriptor& descriptor) const;
    // Told of each reply kind taken in.
    virtual void NoteReplyKind(int32_t) {}
    // A request that posts no reply never reaches handleReply, which would
    // drop its raw choice.
    void ForgetRawOfRequest(IC_RequestHandle handle) { m_rawOfRequest.erase(handle); }

private:
    QUuid m_uuid;
    QUuid m_ownerUuid;
    bool m_raw = false;
    // The sample width last handed to a caller, 0 before any.
    int32_t m_toldWidth = 0;
    // Kept from the sending of each request to the handling of its reply, or
    // to the end of a sending that posted none.
    std::map<IC_RequestHandle, bool> m_rawOfRequest;
};
