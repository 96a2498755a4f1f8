#pragma once

#include "IS_D1ReadoutDescriptor.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class IS_InstrumentBase;
class IS_StateMachineBase;
class IS_Waveform;

// The read-out both digitizer machines share: the per-channel read-out
// records, their preparation from the instrument's settings into the
// channel waveform arrays and the pool, and the read of one acquisition
// into one pool block. The live variant reads long sequences in one call,
// publishes every block and keeps the persistence; the single-shot variant
// reads segment by segment into a two-block pool and keeps its block for
// the saving steps.
class IS_D1Readout
{
public:
    enum class Variant
    {
        Live,
        SingleShot
    };
    static constexpr int32_t LivePad = 32;
    static constexpr int32_t SegmentDescriptorSize = 16;
    // More segments than this are read in one call.
    static constexpr int32_t MaxSegmentsPerSegmentRead = 200;

    // What the machine lends the read-out: its instrument, driver handle,
    // the channels taking part (one byte per channel) and its converter
    // bits.
    struct Machine
    {
        IS_StateMachineBase& machine;
        IS_InstrumentBase& instrument;
        uint32_t driverHandle;
        std::vector<uint8_t>& channelFlags;
        int32_t adcBits;
    };

    IS_D1Readout(Variant variant, const Machine& machine, int32_t channelCount);
    ~IS_D1Readout();
    IS_D1Readout(const IS_D1Readout&) = delete;
    IS_D1Readout& operator=(const IS_D1Readout&) = delete;

    // Stops the pool, then fills the records, the arrays and the pool for
    // the current settings; the single-shot variant reads with the pad
    // given and only the channels already flagged.
    int32_t Prepare(int32_t singleShotPad = LivePad);
    // Reads the acquisition that just ended into a pool block. No block to
    // write (a stopped pool, or the master consumer still holding it):
    // blockTaken false and 0, the acquisition stays unread. forcedTrigger
    // clears the block's segment descriptors.
    int32_t ReadBlock(bool& blockTaken, bool forcedTrigger);
    // The block the single-shot variant keeps after its read (-1 none).
    int32_t CurrentBlock() const { return m_currentBlock; }

    bool IsPrepared() const { return m_prepared; }
    // Whether the pool was made for the auto-store, whose storer empties
    // its blocks.
    bool PreparedForAutoStore() const { return m_prepared && m_autoStore; }
    int32_t ReadMode() const { return m_readMode; }
    int32_t SegmentPad() const { return m_segmentPad; }
    int32_t SegmentLength() const { return m_segmentLength; }
    int32_t DataType() const { return m_dataType; }
    int32_t SampleSize() const { return m_sampleSize; }
    const IS_D1ReadoutDescriptor& Descriptor(int32_t channel) const;
    // The bytes of a channel's data as last prepared, in whole: its read
    // request's 32-bit size holds them cut past 2 GB.
    int64_t DataBytes(int32_t channel) const;
    // The channel's waveform array; null before the read-out was prepared
    // for it or for a channel out of range.
    const IS_Waveform* Waveform(int32_t channel) const;
    // The element count of a channel's data in this variant's read mode.
    int64_t TotalSamples(int64_t segments, int64_t samples, int64_t pad) const;
    // False when the array of a flagged channel is no longer the one the
    // memory manager holds under its name (the instrument's other machine
    // took the name with another layout): the read-out must be prepared
    // again, or its reads would reach no client.
    bool HoldsRegisteredArrays() const;
    // Marks the read-out as to be prepared again.
    void Invalidate() { m_prepared = false; }

private:
    int32_t PrepareChannel(int32_t channel, int32_t segments, int32_t samples, int64_t totalSamples,
                           int32_t blocks, bool autoStore);
    void FillReadParameters(IS_D1ReadoutDescriptor& descriptor, int32_t samples, int64_t totalSamples) const;
    int32_t ReadChannel(int32_t channel, int32_t block, bool forcedTrigger);
    int32_t ReadSegments(int32_t channel, IS_Waveform& waveform, int32_t block);
    QString SerialText() const;
    QString ArrayName(int32_t channel) const;

    const Variant m_variant;
    Machine m_machine;
    std::vector<IS_D1ReadoutDescriptor> m_descriptors;
    std::vector<int64_t> m_dataBytes;
    std::vector<std::shared_ptr<IS_Waveform>> m_waveforms;
    bool m_prepared = false;
    bool m_autoStore = false;
    int32_t m_readMode = 0;
    int32_t m_segmentPad = LivePad;
    int32_t m_segmentLength = 0;
    int32_t m_dataType = 0;
    int32_t m_sampleSize = 1;
    int32_t m_currentBlock = -1;
};
