#include "IS_MemoryManager.h"

#include "IS_DataArray.h"
#include "IS_Waveform.h"
#include "IS_WaveformProducerConsumerStd.h"
#include "IS_WaveformProducerMasterConsumer.h"
#include "MVP_LittleEndian.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr double drainSeconds = 3.0;

} // namespace

IS_MemoryManager::IS_MemoryManager() = default;

IS_MemoryManager::~IS_MemoryManager() = default;

IS_MemoryManager* IS_MemoryManager::instance()
{
    // Lives for the rest of the process, as the arrays' users may outlive
    // any owner.
    static IS_MemoryManager* const manager = new IS_MemoryManager();
    return manager;
}

IS_MemoryManager::Layout IS_MemoryManager::LayoutOf(uint64_t dataElements, int32_t segmentCount,
                                                    int32_t bytesPerElement, int32_t headerBytesPerSegment)
{
    // Sizes past 64 bits stay at the largest number, which no allocation
    // gives: the request then fails like any other that is too large.
    Layout layout = {UINT64_MAX, 0, segmentCount >= 0 && bytesPerElement >= 0 && headerBytesPerSegment >= 0};
    if (__builtin_mul_overflow(dataElements, static_cast<uint64_t>(std::max(bytesPerElement, 0)),
                               &layout.dataSize)) {
        layout.dataSize = UINT64_MAX;
    }
    layout.headerSize = static_cast<uint64_t>(std::max(segmentCount, 0)) *
                        static_cast<uint64_t>(std::max(headerBytesPerSegment, 0));
    return layout;
}

std::shared_ptr<IS_DataArray> IS_MemoryManager::Reusable(const QString& name, const Layout& layout,
                                                         int32_t slotCount)
{
    const auto entry = m_arrays.find(name);
    if (entry == m_arrays.end()) {
        return nullptr;
    }
    const std::shared_ptr<IS_DataArray>& array = entry->second;
    if (array->DataSize() >= layout.dataSize && array->HeaderSize() >= layout.headerSize &&
        array->SlotCount() == slotCount) {
        return array;
    }
    return nullptr;
}

template <typename Array, typename... Extra>
std::shared_ptr<Array> IS_MemoryManager::Replace(const QString& name, const Layout& layout, int32_t slotCount,
                                                 const uint8_t* descriptorTemplate, Extra... extra)
{
    Release(name);
    uint64_t stride = UINT64_MAX;
    if (__builtin_add_overflow(layout.dataSize, layout.headerSize + IS_DataArray::DescriptorSize, &stride)) {
        stride = UINT64_MAX;
    }
    uint8_t* block =
        m_allocator.Allocate(name, nullptr, stride, 1, static_cast<uint64_t>(std::max(slotCount, 0)));
    if (block == nullptr) {
        return nullptr;
    }
    // The block is the array's once it is made: an array that cannot be
    // made (out of memory) leaves it to no one but the allocator.
    std::shared_ptr<Array> array;
    try {
        array = std::make_shared<Array>(name, block, block, layout.dataSize, layout.headerSize,
                                        IS_DataArray::DescriptorSize, descriptorTemplate, extra..., slotCount,
                                        &m_allocator);
    } catch (...) {
        m_allocator.Free(block);
        throw;
    }
    m_arrays[name] = array;
    return array;
}

std::shared_ptr<IS_Waveform> IS_MemoryManager::WaveformArray(const QString& name, uint64_t dataElements,
                                                             int32_t segmentCount, int32_t bytesPerElement,
                                                             int32_t headerBytesPerSegment,
                                                             const uint8_t* descriptorTemplate,
                                                             int32_t converterBits, int32_t slotCount,
                                                             int32_t layoutFlag)
{
    const std::lock_guard lock(m_mutex);
    const Layout layout = LayoutOf(dataElements, segmentCount, bytesPerElement, headerBytesPerSegment);
    if (!layout.valid) {
        return nullptr;
    }
    if (const auto old = Reusable(name, layout, slotCount)) {
        auto waveform = std::dynamic_pointer_cast<IS_Waveform>(old);
        const uint8_t* first = old->SlotDescriptor(0);
        if (waveform && first != nullptr && MVP_LittleEndian::Int32(first + 8) == segmentCount &&
            old->LayoutFlag() == layoutFlag) {
            waveform->SetAllDescriptors(descriptorTemplate);
            if (descriptorTemplate != nullptr) {
                waveform->SetConverterLimits(descriptorTemplate, converterBits);
            }
            return waveform;
        }
    }
    auto waveform = Replace<IS_Waveform>(name, layout, slotCount, descriptorTemplate, converterBits);
    if (waveform) {
        waveform->SetLayoutFlag(layoutFlag);
    }
    return waveform;
}

std::shared_ptr<IS_DataArray> IS_MemoryManager::DataArray(const QString& name, uint64_t dataElements,
                                                          int32_t segmentCount, int32_t bytesPerElement,
                                                          int32_t headerBytesPerSegment,
                                                          const uint8_t* descriptorTemplate,
                                                          int32_t slotCount)
{
    const std::lock_guard lock(m_mutex);
    const Layout layout = LayoutOf(dataElements, segmentCount, bytesPerElement, headerBytesPerSegment);
    if (!layout.valid) {
        return nullptr;
    }
    if (auto old = Reusable(name, layout, slotCount)) {
        old->SetAllDescriptors(descriptorTemplate);
        return old;
    }
    return Replace<IS_DataArray>(name, layout, slotCount, descriptorTemplate);
}

std::shared_ptr<IS_WaveformProducerConsumerBase>
IS_MemoryManager::CreatePool(const QString& name, bool masterConsumer, int32_t blockCount)
{
    if (masterConsumer) {
        return std::make_shared<IS_WaveformProducerMasterConsumer>(name, blockCount);
    }
    return std::make_shared<IS_WaveformProducerConsumerStd>(name);
}

std::shared_ptr<IS_WaveformProducerConsumerBase>
IS_MemoryManager::ProducerConsumer(const QString& name, bool masterConsumer, int32_t blockCount)
{
    std::shared_ptr<IS_WaveformProducerConsumerBase> existing = FindPool(name);
    if (existing) {
        const bool isMaster = dynamic_cast<IS_WaveformProducerMasterConsumer*>(existing.get()) != nullptr;
        const bool fits = masterConsumer ? isMaster && existing->BlockCount() == blockCount : !isMaster;
        if (!fits) {
            // Drained outside the manager's mutex: its readers may need the
            // manager to give their blocks back.
            existing->Drain(drainSeconds);
            const std::lock_guard lock(m_mutex);
            const auto entry = m_pools.find(name);
            if (entry != m_pools.end() && entry->second == existing) {
                m_pools.erase(entry);
            }
        }
    }
    std::shared_ptr<IS_WaveformProducerConsumerBase> pool;
    {
        const std::lock_guard lock(m_mutex);
        std::shared_ptr<IS_WaveformProducerConsumerBase>& registered = m_pools[name];
        if (!registered) {
            registered = CreatePool(name, masterConsumer, blockCount);
        }
        pool = registered;
    }
    pool->Enable();
    return pool;
}

std::shared_ptr<IS_WaveformProducerConsumerBase> IS_MemoryManager::FindPool(const QString& name)
{
    const std::lock_guard lock(m_mutex);
    const auto entry = m_pools.find(name);
    return entry != m_pools.end() ? entry->second : nullptr;
}

std::shared_ptr<IS_Waveform> IS_MemoryManager::FindWaveform(const QString& name)
{
    return std::dynamic_pointer_cast<IS_Waveform>(FindDataArray(name));
}

namespace {

// An array of a derived type and the registered one are the same object
// when their pointers compare equal.
template <typename Array>
bool HoldsChannelArraysOf(IS_MemoryManager& manager, const QString& serial,
                          const std::vector<std::shared_ptr<Array>>& arrays,
                          const std::vector<uint8_t>& flags)
{
    for (size_t index = 0; index < arrays.size() && index < flags.size(); ++index) {
        if (flags[index] != 0 &&
            manager.FindDataArray(QStringLiteral("CHS::%1::ch%2").arg(serial).arg(index + 1)) !=
                arrays[index]) {
            return false;
        }
    }
    return true;
}

} // namespace

bool IS_MemoryManager::HoldsChannelArrays(const QString& serial,
                                          const std::vector<std::shared_ptr<IS_Waveform>>& arrays,
                                          const std::vector<uint8_t>& flags)
{
    return HoldsChannelArraysOf(*this, serial, arrays, flags);
}

bool IS_MemoryManager::HoldsChannelArrays(const QString& serial,
                                          const std::vector<std::shared_ptr<IS_DataArray>>& arrays,
                                          const std::vector<uint8_t>& flags)
{
    return HoldsChannelArraysOf(*this, serial, arrays, flags);
}

std::shared_ptr<IS_DataArray> IS_MemoryManager::FindDataArray(const QString& name)
{
    const std::lock_guard lock(m_mutex);
    const auto entry = m_arrays.find(name);
    return entry != m_arrays.end() ? entry->second : nullptr;
}

void IS_MemoryManager::Release(const QString& name)
{
    const std::lock_guard lock(m_mutex);
    const auto entry = m_arrays.find(name);
    if (entry != m_arrays.end()) {
        ReleaseArray(*entry->second);
    }
}

void IS_MemoryManager::ReleaseArray(const IS_DataArray& array)
{
    std::shared_ptr<IS_DataArray> last;
    const std::lock_guard lock(m_mutex);
    const auto entry = m_arrays.find(array.Name());
    if (entry != m_arrays.end() && entry->second.get() == &array) {
        // The array goes after the manager's lock: with the last holder its
        // block returns to the allocator.
        last = std::move(entry->second);
        m_arrays.erase(entry);
    }
}
