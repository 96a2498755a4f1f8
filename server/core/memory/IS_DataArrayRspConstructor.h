#pragma once

#include "MVP_TracePart.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class IS_DataArray;
class IS_WaveformProducerConsumerBase;
class MVP_TraceDataReplyBuilder;
class MVP_TraceDataRequest;
class MVP_TraceGroup;

// Answers the trace requests about one data array: checks whether the
// requester's knowledge is current and writes the reply header, the
// descriptor, the segment entries and the samples. Every part a request
// names (segment, first sample, count, envelope indexes) is checked against
// the slot before any room is reserved, and sizes are counted in 64 bits: a
// part outside the slot, or a reply past the 32-bit size word, gives
// NothingToSend.
class IS_DataArrayRspConstructor
{
public:
    static constexpr int32_t Sent = 0;
    static constexpr int32_t NothingToSend = 1;
    static constexpr int32_t Acknowledged = 2;

    explicit IS_DataArrayRspConstructor(IS_DataArray& array);
    virtual ~IS_DataArrayRspConstructor();
    IS_DataArrayRspConstructor(const IS_DataArrayRspConstructor&) = delete;
    IS_DataArrayRspConstructor& operator=(const IS_DataArrayRspConstructor&) = delete;

    // Slot -1 is the latest block of the instrument's pool, held as a
    // reader for the whole reply.
    virtual int32_t BuildReply(const MVP_TraceDataRequest& request, MVP_TraceDataReplyBuilder& reply,
                               int32_t slot);
    virtual bool WriteGroupData(MVP_TraceDataReplyBuilder& reply, const MVP_TraceGroup& group, int32_t slot);

protected:
    // The layout of a slot as its descriptor gives it.
    struct SlotFacts
    {
        uint32_t acquisitionNumber = 0;
        int32_t segments = 0;
        int32_t samples = 0;
        int32_t sampleSize = 0;
        int32_t SegmentBytes() const { return samples * sampleSize; }
    };

    // A block of the pool held as a non-master reader while it lives; with
    // an explicit slot nothing is held.
    class HeldSlot
    {
    public:
        HeldSlot(std::shared_ptr<IS_WaveformProducerConsumerBase> pool, int32_t slot);
        ~HeldSlot();
        HeldSlot(const HeldSlot&) = delete;
        HeldSlot& operator=(const HeldSlot&) = delete;
        // The slot to read, -1 when none could be had.
        int32_t Slot() const { return slot; }

    private:
        std::shared_ptr<IS_WaveformProducerConsumerBase> pool;
        int32_t slot;
        bool held = false;
    };

    // The pool of the instrument named by the array's second "::" field.
    std::shared_ptr<IS_WaveformProducerConsumerBase> Pool() const;
    // False when the descriptor is not there or its layout is unusable
    // (a segment's bytes past 32 bits).
    bool Facts(int32_t slot, SlotFacts& facts) const;
    // Holds the pool's latest block for slot -1 and reads the slot's layout
    // and the group's parts; false when the pool, the slot or a part is
    // missing.
    bool ReadGroup(const MVP_TraceGroup& group, int32_t slot, std::optional<HeldSlot>& held, SlotFacts& facts,
                   std::vector<MVP_TracePart>& parts) const;
    // Whether the slot's acquisition is older than the request's minimum.
    // The numbers are the instrument's 32-bit acquisition count, which goes
    // on from 0 past its top: they are weighed across that wrap, a minimum
    // of 0 (nothing received yet) taking every acquisition.
    static bool OlderThanAsked(uint32_t acquisition, uint32_t minimum);
    // Resets the reply to a header of the kinds for the request.
    static void WriteHeader(MVP_TraceDataReplyBuilder& reply, int32_t replyKind,
                            const MVP_TraceDataRequest& request);
    bool AppendDescriptor(MVP_TraceDataReplyBuilder& reply, int32_t slot) const;
    static bool AppendWord(MVP_TraceDataReplyBuilder& reply, int32_t word);
    // The sample bytes a part asks for when it lies in the slot; -1 when it
    // does not (a part of another kind asks none).
    static int64_t PartBytes(const MVP_TracePart& part, const SlotFacts& facts);
    // Reserves the part's bytes and copies the samples; false when refused.
    bool WriteDataRange(MVP_TraceDataReplyBuilder& reply, const MVP_TracePart& part, int32_t slot,
                        const SlotFacts& facts) const;

    IS_DataArray& array;
};
