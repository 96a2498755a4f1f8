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
// into one run.
class BusMemory : public pcimodel::HostMemory
{
public:
    static BusMemory& Instance();

    uint64_t Allocate(uint64_t bytes, bool above4Gigabytes);
    void Add(uint64_t busAddress, void* host, uint64_t length);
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

    std::mutex m_mutex;
    std::map<uint64_t, Range> m_ranges;
    uint64_t m_nextLow = 0x10000000;
    uint64_t m_nextHigh = 0x100000000ull;
};

} // namespace wdm
