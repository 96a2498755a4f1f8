#pragma once

#include <atomic>
#include <cstdint>
#include <limits>

// A ceiling on the allocations made without throwing, the way the memory
// allocator takes the blocks of the data arrays: while one lives, every such
// allocation of more bytes fails as on a machine without that much memory,
// in every thread, as the machines prepare their arrays in their own. A
// real failed allocation would end the process under AddressSanitizer. The
// executable's allocation is replaced by ArrayAllocationCeilingNew.h.
class ArrayAllocationCeiling
{
public:
    static constexpr uint64_t None = std::numeric_limits<uint64_t>::max();

    explicit ArrayAllocationCeiling(uint64_t bytes) { s_bytes.store(bytes); }
    ~ArrayAllocationCeiling() { s_bytes.store(None); }
    ArrayAllocationCeiling(const ArrayAllocationCeiling&) = delete;
    ArrayAllocationCeiling& operator=(const ArrayAllocationCeiling&) = delete;

    static bool Refuses(uint64_t size) { return size > s_bytes.load(); }

private:
    static inline std::atomic<uint64_t> s_bytes{None};
};
