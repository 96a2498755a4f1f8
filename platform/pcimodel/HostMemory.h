#pragma once

#include <cstdint>

namespace pcimodel {

// The host's memory as a bus master sees it: the module's DMA engine reads
// its descriptors there and writes the data it transfers there, by bus
// address. The platform that hands out the bus addresses provides it.
class HostMemory
{
public:
    virtual ~HostMemory() = default;
    // False when a byte of the range is not host memory the bus may reach.
    virtual bool Read(uint64_t busAddress, void* bytes, uint32_t length) = 0;
    virtual bool Write(uint64_t busAddress, const void* bytes, uint32_t length) = 0;
};

} // namespace pcimodel
