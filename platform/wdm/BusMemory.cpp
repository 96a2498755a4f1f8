#include "BusMemory.h"

#include "WdmTypes.h"

#include <cstring>

namespace wdm {

BusMemory& BusMemory::Instance()
{
    static BusMemory memory;
    return memory;
}

uint64_t BusMemory::Allocate(uint64_t bytes, bool above4Gigabytes)
{
    std::lock_guard lock(m_mutex);
    uint64_t& next = above4Gigabytes ? m_nextHigh : m_nextLow;
    const uint64_t address = next;
    const uint64_t pages = (bytes + PAGE_SIZE - 1) / PAGE_SIZE;
    next += (pages + 1) * PAGE_SIZE;
    return address;
}

void BusMemory::Add(uint64_t busAddress, void* host, uint64_t length)
{
    std::lock_guard lock(m_mutex);
    m_ranges[busAddress] = Range{static_cast<unsigned char*>(host), length};
}

void BusMemory::Remove(uint64_t busAddress)
{
    std::lock_guard lock(m_mutex);
    m_ranges.erase(busAddress);
}

unsigned char* BusMemory::Find(uint64_t busAddress, uint32_t length)
{
    auto range = m_ranges.upper_bound(busAddress);
    if (range == m_ranges.begin()) {
        return nullptr;
    }
    --range;
    const uint64_t offset = busAddress - range->first;
    if (offset >= range->second.length || length > range->second.length - offset) {
        return nullptr;
    }
    return range->second.host + offset;
}

bool BusMemory::Read(uint64_t busAddress, void* bytes, uint32_t length)
{
    std::lock_guard lock(m_mutex);
    const unsigned char* host = Find(busAddress, length);
    if (host == nullptr) {
        return false;
    }
    std::memcpy(bytes, host, length);
    return true;
}

// A transfer may run across several pages handed out one by one; each piece
// must be host memory.
bool BusMemory::Write(uint64_t busAddress, const void* bytes, uint32_t length)
{
    std::lock_guard lock(m_mutex);
    unsigned char* host = Find(busAddress, length);
    if (host == nullptr) {
        return false;
    }
    std::memcpy(host, bytes, length);
    return true;
}

} // namespace wdm
