#include "IS_WaveformResponseConstructor.h"

#include "IS_Waveform.h"
#include "IS_WaveformProducerConsumerBase.h"
#include "MVP_LittleEndian.h"
#include "MVP_SegmentEntry.h"
#include "MVP_TraceDataReply.h"
#include "MVP_TraceDataReplyBuilder.h"
#include "MVP_TraceDataRequest.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// The samples an envelope's intervals read, each inner boundary in both of
// its intervals; an empty interval (a boundary below the one before it)
// reads none.
int64_t EnvelopeScan(const MVP_TracePart& part)
{
    int64_t scanned = 0;
    for (int32_t k = 0; k + 1 < part.IndexCount(); ++k) {
        scanned += std::max<int64_t>(0, int64_t{part.Index(k + 1)} - part.Index(k) + 1);
    }
    return scanned;
}

} // namespace

IS_WaveformResponseConstructor::IS_WaveformResponseConstructor(IS_Waveform& waveform)
    : IS_DataArrayRspConstructor(waveform), waveform(waveform)
{}

int32_t IS_WaveformResponseConstructor::BuildReply(const MVP_TraceDataRequest& request,
                                                   MVP_TraceDataReplyBuilder& reply, int32_t slot)
{
    if (request.IsWellFormed() && request.Kind() == MVP_TraceDataRequest::Persistence) {
        return BuildPersistenceReply(request, reply, slot);
    }
    return IS_DataArrayRspConstructor::BuildReply(request, reply, slot);
}

bool IS_WaveformResponseConstructor::PersistenceFits(const MVP_PersistencePart& part, int32_t segments)
{
    const auto usableStep = [](double step) { return std::isfinite(step) && step != 0.0; };
    if (!usableStep(part.ColumnStep()) || !usableStep(part.RowStep()) ||
        !std::isfinite(part.FirstColumnTime()) || !std::isfinite(part.FirstRowValue()) ||
        part.NbrColumns() < 1 || part.NbrRows() < 1) {
        return false;
    }
    const int64_t planes = part.Mode() == MVP_PersistencePart::PlanePerSegment ? std::max(segments, 1) : 1;
    const int64_t cells = int64_t{part.NbrColumns()} * part.NbrRows();
    return cells <= MaxPersistenceCells && cells * planes <= MaxPersistenceCells;
}

int32_t IS_WaveformResponseConstructor::BuildPersistenceReply(const MVP_TraceDataRequest& request,
                                                              MVP_TraceDataReplyBuilder& reply, int32_t slot)
{
    const auto part = request.PersistencePart();
    if (!part) {
        return NothingToSend;
    }
    WriteHeader(reply, MVP_TraceDataReply::MetadataWithData, request);
    if (part->Mode() == MVP_PersistencePart::Stop) {
        waveform.StopPersistence();
        return Acknowledged;
    }
    if (part->Mode() == MVP_PersistencePart::Clear) {
        waveform.RequestPersistenceReset();
        return Acknowledged;
    }
    const HeldSlot held(slot == -1 ? Pool() : nullptr, slot);
    SlotFacts facts;
    if (!Facts(held.Slot(), facts) || OlderThanAsked(facts.acquisitionNumber, request.MinimumAcquisition()) ||
        !PersistenceFits(*part, facts.segments) || !AppendDescriptor(reply, held.Slot())) {
        return NothingToSend;
    }
    std::array<uint8_t, MVP_TraceDataReply::PersistenceHeaderSize> header{};
    MVP_LittleEndian::PutInt32(&header[4], part->NbrColumns());
    MVP_LittleEndian::PutInt32(&header[12], part->NbrRows());
    if (reply.Append(header.data(), header.size()) == nullptr) {
        return NothingToSend;
    }
    std::array<uint8_t, MVP_PersistencePart::ImageSize> partImage{};
    std::memcpy(partImage.data(), request.PersistenceAddress(), partImage.size());
    // Sized by the slot this reply holds: the producer writes another one
    // (slot 0 among them) meanwhile.
    const bool copied = waveform.AnswerPersistence(
        partImage.data(), held.Slot(), [&reply](const uint8_t* matrix, int64_t length) {
            return length >= 0 && length <= std::numeric_limits<uint32_t>::max() &&
                   reply.Append(matrix, static_cast<uint32_t>(length)) != nullptr;
        });
    return copied ? Sent : NothingToSend;
}

bool IS_WaveformResponseConstructor::WriteEnvelope(MVP_TraceDataReplyBuilder& reply,
                                                   const MVP_TracePart& part, int32_t slot,
                                                   const SlotFacts& facts) const
{
    const int64_t bytes = PartBytes(part, facts);
    const int32_t n = part.IndexCount();
    if (bytes <= 0) {
        return false;
    }
    std::vector<int32_t> indexes(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) {
        indexes[static_cast<size_t>(k)] = part.Index(k);
    }
    uint8_t* destination = reply.Reserve(static_cast<uint32_t>(bytes));
    if (destination == nullptr) {
        return false;
    }
    if (!waveform.Envelope(part.Segment(), slot, facts.samples, indexes.data(), n, destination)) {
        std::memset(destination, 0, static_cast<size_t>(bytes));
        return false;
    }
    return true;
}

bool IS_WaveformResponseConstructor::WriteGroupData(MVP_TraceDataReplyBuilder& reply,
                                                    const MVP_TraceGroup& group, int32_t slot)
{
    if (!waveform.IsValid()) {
        return false;
    }
    std::optional<HeldSlot> held;
    SlotFacts facts;
    std::vector<MVP_TracePart> parts;
    if (!ReadGroup(group, slot, held, facts, parts)) {
        return false;
    }
    int64_t total = int64_t{reply.Size()} + 4;
    int64_t copied = 0;
    int64_t scanned = 0;
    int64_t boundaries = 0;
    for (const MVP_TracePart& part : parts) {
        const int64_t bytes = PartBytes(part, facts);
        if (bytes < 0 ||
            (part.Kind() == MVP_TracePart::Envelope && part.IndexCount() > IS_Waveform::MaxEnvelopeIndexes)) {
            return false;
        }
        total += static_cast<int64_t>(MVP_SegmentEntry::ImageSize) + bytes;
        if (part.Kind() == MVP_TracePart::DataRange) {
            copied += bytes;
        } else if (part.Kind() == MVP_TracePart::Envelope) {
            scanned += EnvelopeScan(part);
            boundaries += part.IndexCount();
        }
    }
    // Parts that repeat would make a few kilobytes of request cost the
    // thread that serves every client gigabytes of reply or minutes of
    // work.
    if (copied > int64_t{facts.segments} * facts.SegmentBytes() ||
        scanned > int64_t{facts.segments} * facts.samples + boundaries) {
        return false;
    }
    if (total > std::numeric_limits<uint32_t>::max() || !AppendWord(reply, group.PartCount())) {
        return false;
    }
    for (const MVP_TracePart& part : parts) {
        MVP_SegmentEntry::Image entry{};
        MVP_LittleEndian::PutInt32(&entry[0], part.Segment());
        MVP_LittleEndian::PutInt32(&entry[4], facts.SegmentBytes());
        const uint8_t* header = waveform.SegmentHeader(part.Segment(), held->Slot());
        if (header != nullptr) {
            std::memcpy(&entry[8], header, 16);
        }
        reply.Append(entry.data(), entry.size());
    }
    bool written = false;
    for (const MVP_TracePart& part : parts) {
        if (part.Kind() == MVP_TracePart::DataRange) {
            written = WriteDataRange(reply, part, held->Slot(), facts) || written;
        } else if (part.Kind() == MVP_TracePart::Envelope) {
            written = WriteEnvelope(reply, part, held->Slot(), facts) || written;
        }
    }
    waveform.UpdateRangeStatus(held->Slot());
    return written;
}
