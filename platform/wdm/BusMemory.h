#pragma once

#include "HostMemory.h"

#include <cstdint>
#include <map>
#include <mutex>

namespace wdm {

// Host memory as the bus masters reach it: the DMA adapters hand out bus
// (logical) addresses for common buffers and for the pages of locked
// buffers, and the modules' DMA engines read and write through them. Every
// allocation leaves a gap behind it, so pages given one by one never join
// into one run. Addresses below 4 GB (for adapters without 64-bit
// addressing) are handed out in turn and, once the space up to 4 GB has
// been handed out, again from its start where what was given back left room.
class BusMemory : public pcimodel::HostMemory
{
public:
    static BusMemory& Instance();

    uint64_t Allocate(uint64_t bytes, bool above4Gigabytes);
    // Each allocation is added once, at an address inside it.
    void Add(uint64_t busAddress, void* host, uint64_t length);
    // Gives back the range added at the address and the allocation that
    // holds it.
    void Remove(uint64_t busAddress);

    bool Read(uint64_t busAddress, void* bytes, uint32_t length) override;
    bool Write(uint64_t busAddress, const void* bytes, uint32_t length) override;

private:
    struct Range
    {
        unsigned char* host;
        uint64_t length;
    };
    unsigned char* Find(uint64_t busAddress, uint32_t length);
    // The first address from `from` where `span` bytes up to `end` overlap
    // no allocation; `end` when there is none.
    uint64_t Room(uint64_t from, uint64_t span, uint64_t end) const;

    std::mutex m_mutex;
    std::map<uint64_t, Range> m_ranges;
    // The allocations by first address, each with its length and its gap.
    std::map<uint64_t, uint64_t> m_allocations;
    uint64_t m_nextLow = 0x10000000;
    uint64_t m_nextHigh = 0x100000000ull;
};

} // namespace wdm
