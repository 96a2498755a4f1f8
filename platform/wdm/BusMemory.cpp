#include "BusMemory.h"

#include "WdmInternal.h"
#include "WdmTypes.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace wdm {

BusMemory& BusMemory::Instance()
{
    static BusMemory memory;
    return memory;
}

namespace {

constexpr uint64_t FirstLowAddress = 0x10000000;
constexpr uint64_t FirstHighAddress = 0x100000000ull;

} // namespace

uint64_t BusMemory::Room(uint64_t from, uint64_t span, uint64_t end) const
{
    uint64_t candidate = from;
    auto allocation = m_allocations.upper_bound(candidate);
    if (allocation != m_allocations.begin()) {
        const auto before = std::prev(allocation);
        candidate = std::max(candidate, before->first + before->second);
    }
    while (candidate <= end && span <= end - candidate) {
        if (allocation == m_allocations.end() || candidate + span <= allocation->first) {
            return candidate;
        }
        candidate = std::max(candidate, allocation->first + allocation->second);
        ++allocation;
    }
    return end;
}

// The bus address of an adapter without 64-bit addressing must lie below
// 4 GB with all its bytes: its descriptors hold 32 bits of it.
uint64_t BusMemory::Allocate(uint64_t bytes, bool above4Gigabytes)
{
    std::lock_guard lock(m_mutex);
    uint64_t& next = above4Gigabytes ? m_nextHigh : m_nextLow;
    const uint64_t first = above4Gigabytes ? FirstHighAddress : FirstLowAddress;
    const uint64_t end = above4Gigabytes ? UINT64_MAX : FirstHighAddress;
    const uint64_t pages = (bytes + PAGE_SIZE - 1) / PAGE_SIZE;
    const uint64_t span = (pages + 1) * PAGE_SIZE;
    uint64_t address = Room(next, span, end);
    if (address == end) {
        address = Room(first, span, end);
    }
    if (address == end) {
        BugCheck("bus memory for DMA exhausted");
    }
    m_allocations[address] = span;
    next = address + span;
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
    auto allocation = m_allocations.upper_bound(busAddress);
    if (allocation != m_allocations.begin() &&
        busAddress - std::prev(allocation)->first < std::prev(allocation)->second) {
        m_allocations.erase(std::prev(allocation));
    }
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
