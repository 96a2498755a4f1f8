#pragma once

#include "IS_MemoryAllocator.h"

#include <mutex>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class IS_DataArray;
class IS_Waveform;
class IS_WaveformProducerConsumerBase;

// The process-wide register of the named data arrays ("CHS::<serial>::
// ch<channel>") and pools (the instrument's serial number): it reuses an
// array when a new layout fits its slots and allocates the rest. Arrays and
// pools are shared with their users: releasing or replacing one takes its
// name away at once, and its memory goes with the last holder. The
// manager's mutex is taken before its allocator's.
class IS_MemoryManager
{
public:
    static IS_MemoryManager* instance();
    IS_MemoryManager(const IS_MemoryManager&) = delete;
    IS_MemoryManager& operator=(const IS_MemoryManager&) = delete;

    // Null when no memory can be had.
    std::shared_ptr<IS_Waveform> WaveformArray(const QString& name, uint64_t dataElements,
                                               int32_t segmentCount, int32_t bytesPerElement,
                                               int32_t headerBytesPerSegment,
                                               const uint8_t* descriptorTemplate, int32_t converterBits,
                                               int32_t slotCount, int32_t layoutFlag);
    std::shared_ptr<IS_DataArray> DataArray(const QString& name, uint64_t dataElements, int32_t segmentCount,
                                            int32_t bytesPerElement, int32_t headerBytesPerSegment,
                                            const uint8_t* descriptorTemplate, int32_t slotCount);
    // The pool of the name with the asked kind, enabled; a pool of the
    // other kind (or block count) is drained for at most 3 s and replaced.
    std::shared_ptr<IS_WaveformProducerConsumerBase>
    ProducerConsumer(const QString& name, bool masterConsumer, int32_t blockCount);
    std::shared_ptr<IS_WaveformProducerConsumerBase> FindPool(const QString& name);
    std::shared_ptr<IS_Waveform> FindWaveform(const QString& name);
    // Whether every flagged channel's array (channel n at index n - 1) is
    // still the one registered under its name "CHS::<serial>::ch<n>":
    // another machine of the instrument may have registered arrays of its
    // own layout under those names.
    bool HoldsChannelArrays(const QString& serial, const std::vector<std::shared_ptr<IS_Waveform>>& arrays,
                            const std::vector<uint8_t>& flags);
    bool HoldsChannelArrays(const QString& serial, const std::vector<std::shared_ptr<IS_DataArray>>& arrays,
                            const std::vector<uint8_t>& flags);
    std::shared_ptr<IS_DataArray> FindDataArray(const QString& name);
    void Release(const QString& name);
    // Takes the array's name away when it is still registered under it.
    void ReleaseArray(const IS_DataArray& array);

    IS_MemoryAllocator& Allocator() { return m_allocator; }

private:
    IS_MemoryManager();
    ~IS_MemoryManager();

    struct Layout
    {
        uint64_t dataSize;
        uint64_t headerSize;
        bool valid;
    };
    static Layout LayoutOf(uint64_t dataElements, int32_t segmentCount, int32_t bytesPerElement,
                           int32_t headerBytesPerSegment);
    // The registered array of the name when its slots hold the layout.
    std::shared_ptr<IS_DataArray> Reusable(const QString& name, const Layout& layout, int32_t slotCount);
    // Releases the array of the name and registers a new one of the layout
    // (the extra arguments go before the slot count); null without memory.
    template <typename Array, typename... Extra>
    std::shared_ptr<Array> Replace(const QString& name, const Layout& layout, int32_t slotCount,
                                   const uint8_t* descriptorTemplate, Extra... extra);
    static std::shared_ptr<IS_WaveformProducerConsumerBase>
    CreatePool(const QString& name, bool masterConsumer, int32_t blockCount);

    std::recursive_mutex m_mutex;
    std::map<QString, std::shared_ptr<IS_WaveformProducerConsumerBase>> m_pools;
    std::map<QString, std::shared_ptr<IS_DataArray>> m_arrays;
    IS_MemoryAllocator m_allocator;
};
