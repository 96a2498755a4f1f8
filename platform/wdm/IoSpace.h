#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace wdm {

// The physical address space of memory-mapped device registers. A bus
// enters the ranges its devices decode; a driver maps a part of a range and
// reaches the registers through the mapped addresses, each access going to
// the range's device. A mapped address is a reservation of the process's
// own memory that is never read or written directly.
class IoSpace
{
public:
    using Reader = std::function<uint32_t(uint64_t offset)>;
    using Writer = std::function<void(uint64_t offset, uint32_t value)>;

    static IoSpace& Instance();

    void AddRange(uint64_t physical, uint64_t length, Reader read, Writer write);
    void RemoveRange(uint64_t physical);
    // Null when the span is not wholly inside one range.
    void* Map(uint64_t physical, size_t bytes);
    void Unmap(void* base);
    uint32_t Read(const volatile void* address);
    void Write(volatile void* address, uint32_t value);

private:
    struct Range
    {
        uint64_t length;
        Reader read;
        Writer write;
    };
    struct Mapping
    {
        size_t bytes;
        uint64_t physical;
    };
    using Access = std::pair<const Range*, uint64_t>;
    Access Find(const volatile void* address);

    std::mutex m_mutex;
    std::map<uint64_t, Range> m_ranges;
    std::map<uintptr_t, Mapping> m_mappings;
};

} // namespace wdm
