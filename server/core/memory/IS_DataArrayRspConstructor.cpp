#include "IS_DataArrayRspConstructor.h"

#include "IS_DataArray.h"
#include "IS_MemoryManager.h"
#include "IS_WaveformProducerConsumerBase.h"
#include "MVP_LittleEndian.h"
#include "MVP_SegmentEntry.h"
#include "MVP_TraceDataReply.h"
#include "MVP_TraceDataReplyBuilder.h"
#include "MVP_TraceDataRequest.h"

#include <QStringList>

#include <array>
#include <cstring>
#include <limits>
#include <utility>

IS_DataArrayRspConstructor::HeldSlot::HeldSlot(std::shared_ptr<IS_WaveformProducerConsumerBase> pool,
                                               int32_t slot)
    : pool(std::move(pool)), slot(slot)
{
    if (slot == -1 && this->pool) {
        this->slot = this->pool->AcquireForRead(false);
        held = this->slot != -1;
    }
}

IS_DataArrayRspConstructor::HeldSlot::~HeldSlot()
{
    if (held) {
        pool->ReleaseRead(slot, false);
    }
}

IS_DataArrayRspConstructor::IS_DataArrayRspConstructor(IS_DataArray& array) : array(array) {}

IS_DataArrayRspConstructor::~IS_DataArrayRspConstructor() = default;

std::shared_ptr<IS_WaveformProducerConsumerBase> IS_DataArrayRspConstructor::Pool() const
{
    const QStringList fields = array.Name().split(QStringLiteral("::"));
    return fields.size() < 2 ? nullptr : IS_MemoryManager::instance()->FindPool(fields[1]);
}

bool IS_DataArrayRspConstructor::Facts(int32_t slot, SlotFacts& facts) const
{
    const uint8_t* descriptor = array.SlotDescriptor(slot);
    if (descriptor == nullptr) {
        return false;
    }
    facts.acquisitionNumber = MVP_LittleEndian::UInt32(descriptor + 4);
    facts.segments = MVP_LittleEndian::Int32(descriptor + 8);
    facts.samples = MVP_LittleEndian::Int32(descriptor + 12);
    facts.sampleSize = MVP_LittleEndian::Int32(descriptor + 16);
    return facts.segments >= 0 && facts.samples >= 0 && facts.sampleSize > 0 &&
           int64_t{facts.samples} * facts.sampleSize <= std::numeric_limits<int32_t>::max();
}

bool IS_DataArrayRspConstructor::OlderThanAsked(uint32_t acquisition, uint32_t minimum)
{
    return minimum != 0 && static_cast<int32_t>(acquisition - minimum) < 0;
}

void IS_DataArrayRspConstructor::WriteHeader(MVP_TraceDataReplyBuilder& reply, int32_t replyKind,
                                             const MVP_TraceDataRequest& request)
{
    reply.WriteHeader(replyKind, request.Kind(), request.IdentifierWords(), 0);
}

bool IS_DataArrayRspConstructor::AppendDescriptor(MVP_TraceDataReplyBuilder& reply, int32_t slot) const
{
    const uint8_t* descriptor = array.SlotDescriptor(slot);
    return descriptor != nullptr && reply.Append(descriptor, IS_DataArray::DescriptorSize) != nullptr;
}

bool IS_DataArrayRspConstructor::AppendWord(MVP_TraceDataReplyBuilder& reply, int32_t word)
{
    std::array<uint8_t, 4> image{};
    MVP_LittleEndian::PutInt32(image.data(), word);
    return reply.Append(image.data(), image.size()) != nullptr;
}

bool IS_DataArrayRspConstructor::ReadGroup(const MVP_TraceGroup& group, int32_t slot,
                                           std::optional<HeldSlot>& held, SlotFacts& facts,
                                           std::vector<MVP_TracePart>& parts) const
{
    const auto pool = Pool();
    if (!pool) {
        return false;
    }
    held.emplace(pool, slot);
    auto read = group.Parts();
    if (!Facts(held->Slot(), facts) || !read) {
        return false;
    }
    parts = std::move(*read);
    return true;
}

int32_t IS_DataArrayRspConstructor::BuildReply(const MVP_TraceDataRequest& request,
                                               MVP_TraceDataReplyBuilder& reply, int32_t slot)
{
    if (!request.IsWellFormed()) {
        return NothingToSend;
    }
    const HeldSlot held(slot == -1 ? Pool() : nullptr, slot);
    SlotFacts facts;
    if (!Facts(held.Slot(), facts)) {
        return NothingToSend;
    }
    if (request.Kind() == MVP_TraceDataRequest::Metadata) {
        WriteHeader(reply, MVP_TraceDataReply::MetadataWithData, request);
        return AppendDescriptor(reply, held.Slot()) ? Sent : NothingToSend;
    }
    const auto group = request.FirstGroup();
    if (request.Kind() != MVP_TraceDataRequest::TraceData || !group ||
        OlderThanAsked(facts.acquisitionNumber, request.MinimumAcquisition())) {
        return NothingToSend;
    }
    if (array.MetadataChanged(group->Address(), held.Slot())) {
        WriteHeader(reply, MVP_TraceDataReply::MetadataOnly, request);
        return AppendDescriptor(reply, held.Slot()) ? Sent : NothingToSend;
    }
    WriteHeader(reply, MVP_TraceDataReply::MetadataWithData, request);
    return AppendDescriptor(reply, held.Slot()) && WriteGroupData(reply, *group, held.Slot()) ? Sent
                                                                                              : NothingToSend;
}

int64_t IS_DataArrayRspConstructor::PartBytes(const MVP_TracePart& part, const SlotFacts& facts)
{
    if (part.Segment() < 0 || part.Segment() >= facts.segments) {
        return -1;
    }
    if (part.Kind() == MVP_TracePart::DataRange) {
        const int64_t count = part.Count() < 0 ? 0 : part.Count();
        return part.First() < 0 || part.First() + count > facts.samples ? -1 : count * facts.sampleSize;
    }
    if (part.Kind() == MVP_TracePart::Envelope) {
        const int32_t n = part.IndexCount();
        for (int32_t k = 0; k < n; ++k) {
            if (part.Index(k) < 0 || part.Index(k) >= facts.samples) {
                return -1;
            }
        }
        return n < 2 ? 0 : 2 * int64_t{n - 1} * facts.sampleSize;
    }
    return 0;
}

bool IS_DataArrayRspConstructor::WriteDataRange(MVP_TraceDataReplyBuilder& reply, const MVP_TracePart& part,
                                                int32_t slot, const SlotFacts& facts) const
{
    const int64_t bytes = PartBytes(part, facts);
    if (bytes <= 0 || bytes > std::numeric_limits<uint32_t>::max()) {
        return false;
    }
    uint8_t* destination = reply.Reserve(static_cast<uint32_t>(bytes));
    if (destination == nullptr) {
        return false;
    }
    if (!array.CopySamples(part.Segment(), slot, part.First(), part.First() + part.Count() - 1,
                           destination)) {
        // A refused part sends zeros, never what the block held before.
        std::memset(destination, 0, static_cast<size_t>(bytes));
        return false;
    }
    return true;
}

bool IS_DataArrayRspConstructor::WriteGroupData(MVP_TraceDataReplyBuilder& reply, const MVP_TraceGroup& group,
                                                int32_t slot)
{
    std::optional<HeldSlot> held;
    SlotFacts facts;
    std::vector<MVP_TracePart> parts;
    if (!ReadGroup(group, slot, held, facts, parts) || parts.empty() ||
        parts[0].Kind() != MVP_TracePart::DataRange) {
        return false;
    }
    MVP_SegmentEntry::Image entry{};
    MVP_SegmentEntry{1, facts.SegmentBytes(), 0.0, 0, 0}.ToImage(entry);
    return AppendWord(reply, group.PartCount()) && reply.Append(entry.data(), entry.size()) != nullptr &&
           WriteDataRange(reply, parts[0], held->Slot(), facts);
}
