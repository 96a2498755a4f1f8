#include "IS_DataArray.h"

#include "IS_DataArrayRspConstructor.h"
#include "IS_MemoryAllocator.h"
#include "MVP_LittleEndian.h"

#include <algorithm>
#include <cstring>

namespace {

// Byte offsets of the trace descriptor.
constexpr size_t filledAt = 0;
constexpr size_t acquisitionAt = 4;
constexpr size_t segmentsAt = 8;
constexpr size_t samplesAt = 12;
constexpr size_t sampleSizeAt = 16;
constexpr size_t dateAt = 128;
constexpr size_t reservedAt = 476;

// The reals copied from the acquisition record: (descriptor, record).
constexpr std::pair<size_t, size_t> copiedReals[] = {{40, 40}, {48, 48}, {56, 56}, {80, 16},
                                                     {88, 24}, {96, 32}, {104, 8}};

bool IsSampleSize(int32_t size)
{
    return size == 1 || size == 2 || size == 4 || size == 8;
}

} // namespace

IS_DataArray::IS_DataArray(const QString& name, uint8_t* block, uint8_t* dataBase, uint64_t dataSize,
                           uint64_t headerSize, int32_t descriptorSize, const uint8_t* descriptorTemplate,
                           int32_t slotCount, IS_MemoryAllocator* allocator)
    : m_name(name), m_slotCount(std::max(slotCount, int32_t{0})), m_block(block), m_dataBase(dataBase),
      m_dataSize(dataSize), m_headerBase(block != nullptr ? block + DescriptorSize + dataSize : nullptr),
      m_headerSize(headerSize), m_descriptorSize(descriptorSize), m_allocator(allocator)
{
    for (int32_t slot = 0; slot < m_slotCount && block != nullptr; ++slot) {
        m_slots.push_back(block + static_cast<uint64_t>(slot) * SlotStride());
    }
    m_laidOutSegments.assign(static_cast<size_t>(m_slotCount), 0);
    SetAllDescriptors(descriptorTemplate);
    m_responseConstructor = std::make_unique<IS_DataArrayRspConstructor>(*this);
}

void IS_DataArray::SetResponseConstructor(std::unique_ptr<IS_DataArrayRspConstructor> constructor)
{
    m_responseConstructor = std::move(constructor);
}

IS_DataArray::~IS_DataArray()
{
    if (m_allocator != nullptr) {
        m_allocator->Free(m_block);
    }
}

bool IS_DataArray::IsValid() const
{
    const std::shared_lock lock(m_tableLock);
    return m_dataBase != nullptr && !m_dataAddresses.empty() && m_dataAddresses.front() != nullptr &&
           !m_headerAddresses.empty() && m_headerAddresses.front() != nullptr && !m_slots.empty() &&
           m_slots.front() != nullptr;
}

bool IS_DataArray::Allocate(int32_t samplesPerSegment, int32_t bytesPerSample, int32_t segmentCount,
                            int32_t headerBytesPerSegment, int32_t slot)
{
    if (!IsSlot(slot) || samplesPerSegment < 0 || bytesPerSample < 0 || segmentCount < 0 ||
        headerBytesPerSegment < 0) {
        return false;
    }
    const uint64_t segmentBytes =
        static_cast<uint64_t>(samplesPerSegment) * static_cast<uint64_t>(bytesPerSample);
    if (segmentBytes * static_cast<uint64_t>(segmentCount) > m_dataSize ||
        static_cast<uint64_t>(headerBytesPerSegment) * static_cast<uint64_t>(segmentCount) > m_headerSize) {
        return false;
    }
    const std::unique_lock lock(m_tableLock);
    if (m_segmentCapacity < segmentCount) {
        // The larger tables are made before the capacity counts them: one
        // that runs out of memory leaves the layout in force whole, where a
        // capacity beyond the tables would send every later layout and
        // address look-up past their end.
        const size_t entries = static_cast<size_t>(segmentCount) * static_cast<size_t>(m_slotCount);
        std::vector<uint8_t*> dataAddresses(entries, nullptr);
        std::vector<uint8_t*> headerAddresses(entries, nullptr);
        m_dataAddresses.swap(dataAddresses);
        m_headerAddresses.swap(headerAddresses);
        m_segmentCapacity = segmentCount;
        std::fill(m_laidOutSegments.begin(), m_laidOutSegments.end(), 0);
    }
    uint8_t* slotStart = m_slots[static_cast<size_t>(slot)];
    int32_t& laidOut = m_laidOutSegments[static_cast<size_t>(slot)];
    laidOut = 0;
    for (int32_t k = 0; k < m_segmentCapacity; ++k) {
        const size_t entry =
            static_cast<size_t>(k) * static_cast<size_t>(m_slotCount) + static_cast<size_t>(slot);
        const uint64_t dataOffset = static_cast<uint64_t>(k) * segmentBytes;
        const uint64_t headerOffset = static_cast<uint64_t>(k) * static_cast<uint64_t>(headerBytesPerSegment);
        const bool inside = dataOffset + segmentBytes <= m_dataSize &&
                            headerOffset + static_cast<uint64_t>(headerBytesPerSegment) <= m_headerSize;
        m_dataAddresses[entry] = inside ? slotStart + DescriptorSize + dataOffset : nullptr;
        m_headerAddresses[entry] = inside ? slotStart + DescriptorSize + m_dataSize + headerOffset : nullptr;
        if (inside && laidOut == k) {
            laidOut = k + 1;
        }
    }
    return true;
}

uint8_t* IS_DataArray::Data(int32_t segment, int32_t slot) const
{
    const std::shared_lock lock(m_tableLock);
    return DataEntry(segment, slot);
}

uint8_t* IS_DataArray::DataEntry(int32_t segment, int32_t slot) const
{
    if (!IsSlot(slot) || segment < 0 || segment >= m_segmentCapacity) {
        return nullptr;
    }
    return m_dataAddresses[static_cast<size_t>(segment) * static_cast<size_t>(m_slotCount) +
                           static_cast<size_t>(slot)];
}

bool IS_DataArray::AdvanceDataOffset(int32_t segment, int32_t slot, int32_t sampleSize)
{
    const std::unique_lock lock(m_tableLock);
    uint8_t* const address = DataEntry(segment, slot);
    const int64_t first = m_dataDescriptor.indexFirstPoint;
    if (address == nullptr || first < 0 || sampleSize <= 0) {
        return false;
    }
    const uint64_t advance = static_cast<uint64_t>(first) * static_cast<uint64_t>(sampleSize);
    const uint64_t offset =
        static_cast<uint64_t>(address - (m_slots[static_cast<size_t>(slot)] + DescriptorSize));
    if (offset + advance >= m_dataSize) {
        return false;
    }
    m_dataAddresses[static_cast<size_t>(segment) * static_cast<size_t>(m_slotCount) +
                    static_cast<size_t>(slot)] = address + advance;
    return true;
}

uint8_t* IS_DataArray::SegmentHeader(int32_t segment, int32_t slot) const
{
    const std::shared_lock lock(m_tableLock);
    return HeaderEntry(segment, slot);
}

uint8_t* IS_DataArray::HeaderEntry(int32_t segment, int32_t slot) const
{
    if (!IsSlot(slot) || segment < 0 || segment >= m_segmentCapacity) {
        return nullptr;
    }
    return m_headerAddresses[static_cast<size_t>(segment) * static_cast<size_t>(m_slotCount) +
                             static_cast<size_t>(slot)];
}

uint8_t* IS_DataArray::SlotDescriptor(int32_t slot) const
{
    return IsSlot(slot) && !m_slots.empty() ? m_slots[static_cast<size_t>(slot)] : nullptr;
}

bool IS_DataArray::CopySegmentDescriptor(uint8_t* destination, int32_t slot) const
{
    const uint8_t* descriptor = SlotDescriptor(slot);
    if (descriptor == nullptr || destination == nullptr) {
        return false;
    }
    std::memcpy(destination, descriptor, DescriptorSize);
    return true;
}

void IS_DataArray::SetAllDescriptors(const uint8_t* descriptorTemplate)
{
    if (descriptorTemplate == nullptr) {
        return;
    }
    for (uint8_t* descriptor : m_slots) {
        std::memcpy(descriptor, descriptorTemplate, DescriptorSize);
    }
}

bool IS_DataArray::LayoutOf(int32_t slot, SlotLayout& layout) const
{
    const uint8_t* descriptor = SlotDescriptor(slot);
    if (descriptor == nullptr) {
        return false;
    }
    layout.segments = MVP_LittleEndian::Int32(descriptor + segmentsAt);
    layout.samples = MVP_LittleEndian::Int32(descriptor + samplesAt);
    layout.sampleSize = MVP_LittleEndian::Int32(descriptor + sampleSizeAt);
    const std::shared_lock lock(m_tableLock);
    if (layout.segments < 0 || layout.samples < 0 || !IsSampleSize(layout.sampleSize) ||
        layout.segments > m_segmentCapacity) {
        return false;
    }
    const uint64_t bytes = static_cast<uint64_t>(layout.segments) * static_cast<uint64_t>(layout.samples) *
                           static_cast<uint64_t>(layout.sampleSize);
    return bytes <= m_dataSize && layout.segments <= m_laidOutSegments[static_cast<size_t>(slot)];
}

bool IS_DataArray::CopySamples(int32_t segment, int32_t slot, int32_t first, int32_t last,
                               uint8_t* destination) const
{
    SlotLayout layout;
    if (first < 0 || last < 0 || last < first || !LayoutOf(slot, layout) || last >= layout.samples ||
        segment < 0 || segment >= layout.segments || destination == nullptr) {
        return false;
    }
    // The layout was read under the tables' lock, and the address under it
    // again: a producer laying another slot out with more segments renews
    // the tables in between, and this slot's address is then gone.
    const uint8_t* data = Data(segment, slot);
    if (data == nullptr) {
        return false;
    }
    const size_t size = static_cast<size_t>(layout.sampleSize);
    std::memcpy(destination, data + static_cast<size_t>(first) * size,
                static_cast<size_t>(last - first + 1) * size);
    return true;
}

void IS_DataArray::FillCommon(uint8_t* descriptor, int32_t acquisitionNumber, int32_t segmentCount,
                              const uint8_t* acquisitionRecord) const
{
    MVP_LittleEndian::PutInt32(descriptor + filledAt, 1);
    MVP_LittleEndian::PutInt32(descriptor + acquisitionAt, acquisitionNumber);
    MVP_LittleEndian::PutInt32(descriptor + segmentsAt, segmentCount);
    if (acquisitionRecord != nullptr) {
        for (const auto& [to, from] : copiedReals) {
            MVP_LittleEndian::PutDouble(descriptor + to, MVP_LittleEndian::Double(acquisitionRecord + from));
        }
    }
    const QDate date = m_timeStamp.date();
    const QTime time = m_timeStamp.time();
    const int32_t fields[] = {date.year(),   date.month(),  date.day(), time.hour(),
                              time.minute(), time.second(), time.msec()};
    for (size_t k = 0; k < std::size(fields); ++k) {
        MVP_LittleEndian::PutInt32(descriptor + dateAt + 4 * k, fields[k]);
    }
    MVP_LittleEndian::PutInt32(descriptor + reservedAt, 0);
}

void IS_DataArray::FillDescriptor(int32_t slot, int32_t acquisitionNumber, int32_t,
                                  const uint8_t* acquisitionRecord)
{
    uint8_t* descriptor = SlotDescriptor(slot);
    if (descriptor != nullptr) {
        FillCommon(descriptor, acquisitionNumber, 1, acquisitionRecord);
    }
}

bool IS_DataArray::MetadataChanged(const uint8_t*, int32_t) const
{
    return false;
}
