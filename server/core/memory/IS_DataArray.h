#pragma once

#include "MvReadTypes.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <vector>

class IS_DataArrayRspConstructor;
class IS_MemoryAllocator;

// One channel's acquired data: a memory block carved into slots (one per
// block of the instrument's pool), each holding the 480-byte trace
// descriptor, the samples of all segments and a header per segment:
//   slot s at block + s·(480 + data size + header size);
//   segment k's samples at slot + 480 + k·(samples × bytes per sample);
//   segment k's header at slot + 480 + data size + k·(header bytes).
// Arrays are shared: the manager and every reader hold one, and the block
// goes back to its allocator with the last holder. Indexes and sizes from
// callers are checked against the block: an address outside it is null.
class IS_DataArray
{
public:
    static constexpr int32_t DescriptorSize = 480;

    // The block holds slotCount slots; the template (480 bytes) is copied
    // into every descriptor. With an allocator, the array frees the block
    // through it when it goes.
    IS_DataArray(const QString& name, uint8_t* block, uint8_t* dataBase, uint64_t dataSize,
                 uint64_t headerSize, int32_t descriptorSize, const uint8_t* descriptorTemplate,
                 int32_t slotCount, IS_MemoryAllocator* allocator);
    virtual ~IS_DataArray();
    IS_DataArray(const IS_DataArray&) = delete;
    IS_DataArray& operator=(const IS_DataArray&) = delete;

    virtual bool IsValid() const;
    // Word 0 = 1, the acquisition number, one segment, the seven reals of
    // the acquisition record (64 bytes, little-endian) and the time stamp.
    virtual void FillDescriptor(int32_t slot, int32_t acquisitionNumber, int32_t segmentCount,
                                const uint8_t* acquisitionRecord);
    // Whether the 56-byte trace group of a request differs from the slot.
    virtual bool MetadataChanged(const uint8_t* traceGroup, int32_t slot) const;

    // Lays out the segments of a slot; false when they do not fit it.
    bool Allocate(int32_t samplesPerSegment, int32_t bytesPerSample, int32_t segmentCount,
                  int32_t headerBytesPerSegment, int32_t slot);
    uint8_t* Data(int32_t segment, int32_t slot) const;
    // Moves a segment's data address to the first valid sample the last
    // read gave (the data descriptor's first point); false, nothing moved,
    // when that sample lies outside the slot's data.
    bool AdvanceDataOffset(int32_t segment, int32_t slot, int32_t sampleSize);
    uint8_t* SegmentHeader(int32_t segment, int32_t slot) const;
    uint8_t* SlotDescriptor(int32_t slot) const;
    bool CopySegmentDescriptor(uint8_t* destination, int32_t slot) const;
    void SetAllDescriptors(const uint8_t* descriptorTemplate);
    // Samples first..last of a segment, as many bytes each as the slot's
    // descriptor says (1, 2, 4 or 8).
    bool CopySamples(int32_t segment, int32_t slot, int32_t first, int32_t last, uint8_t* destination) const;

    void SetLayoutFlag(int32_t flag) { m_layoutFlag = flag; }
    int32_t LayoutFlag() const { return m_layoutFlag; }
    const QString& Name() const { return m_name; }
    // The constructor of the replies to trace requests about this array.
    IS_DataArrayRspConstructor& ResponseConstructor() const { return *m_responseConstructor; }
    void SetTime(const QDateTime& time) { m_timeStamp = time; }
    // The one descriptor every read into the array fills.
    MvDataDescriptor& DataDescriptor() { return m_dataDescriptor; }
    const QDateTime& Time() const { return m_timeStamp; }
    int32_t SlotCount() const { return m_slotCount; }
    uint64_t DataSize() const { return m_dataSize; }
    uint64_t HeaderSize() const { return m_headerSize; }
    uint64_t SlotStride() const { return DescriptorSize + m_dataSize + m_headerSize; }

protected:
    void SetResponseConstructor(std::unique_ptr<IS_DataArrayRspConstructor> constructor);
    bool IsSlot(int32_t slot) const { return slot >= 0 && slot < m_slotCount; }
    // Segments, samples per segment and bytes per sample of a slot as its
    // descriptor says, when its segments lie within the slot.
    struct SlotLayout
    {
        int32_t segments = 0;
        int32_t samples = 0;
        int32_t sampleSize = 0;
    };
    bool LayoutOf(int32_t slot, SlotLayout& layout) const;
    void FillCommon(uint8_t* descriptor, int32_t acquisitionNumber, int32_t segmentCount,
                    const uint8_t* acquisitionRecord) const;

private:
    // Table look-ups; the caller holds m_tableLock.
    uint8_t* DataEntry(int32_t segment, int32_t slot) const;
    uint8_t* HeaderEntry(int32_t segment, int32_t slot) const;

    int32_t m_layoutFlag = 0;
    QString m_name;
    QDateTime m_timeStamp;
    MvDataDescriptor m_dataDescriptor = {};
    int32_t m_slotCount;
    uint8_t* m_block;
    uint8_t* m_dataBase;
    uint64_t m_dataSize;
    uint8_t* m_headerBase;
    uint64_t m_headerSize;
    int32_t m_descriptorSize;
    std::vector<uint8_t*> m_slots;
    // The address tables are shared by every slot: the producer lays out
    // one slot (and grows the tables) while clients read the others.
    mutable std::shared_mutex m_tableLock;
    int32_t m_segmentCapacity = 0;
    std::vector<uint8_t*> m_dataAddresses;
    std::vector<uint8_t*> m_headerAddresses;
    // Per slot, how many segments from the first one on have their
    // addresses: a client reads a sequence one segment at a time, and the
    // check of the layout behind each read must not walk all of them.
    std::vector<int32_t> m_laidOutSegments;
    IS_MemoryAllocator* m_allocator;
    std::unique_ptr<IS_DataArrayRspConstructor> m_responseConstructor;
};
