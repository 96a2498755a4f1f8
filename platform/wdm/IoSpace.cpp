#include "IoSpace.h"

#include "KernelProbe.h"
#include "WdmInternal.h"

namespace wdm {

IoSpace& IoSpace::Instance()
{
    static IoSpace space;
    return space;
}

void IoSpace::AddRange(uint64_t physical, uint64_t length, Reader read, Writer write)
{
    std::lock_guard lock(m_mutex);
    m_ranges[physical] = Range{length, std::move(read), std::move(write)};
}

void IoSpace::RemoveRange(uint64_t physical)
{
    std::lock_guard lock(m_mutex);
    m_ranges.erase(physical);
}

void* IoSpace::Map(uint64_t physical, size_t bytes)
{
    std::lock_guard lock(m_mutex);
    auto range = m_ranges.upper_bound(physical);
    if (bytes == 0 || range == m_ranges.begin()) {
        return nullptr;
    }
    --range;
    const uint64_t offset = physical - range->first;
    if (offset >= range->second.length || bytes > range->second.length - offset) {
        return nullptr;
    }
    auto* base = new unsigned char[bytes];
    m_mappings[reinterpret_cast<uintptr_t>(base)] = Mapping{bytes, physical};
    KernelProbe::CountMapping(1);
    return base;
}

void IoSpace::Unmap(void* base)
{
    std::lock_guard lock(m_mutex);
    if (m_mappings.erase(reinterpret_cast<uintptr_t>(base)) == 0) {
        BugCheck("MmUnmapIoSpace of an address that is not mapped");
    }
    delete[] static_cast<unsigned char*>(base);
    KernelProbe::CountMapping(-1);
}

IoSpace::Access IoSpace::Find(const volatile void* address)
{
    const auto where = reinterpret_cast<uintptr_t>(address);
    auto mapping = m_mappings.upper_bound(where);
    if (mapping == m_mappings.begin()) {
        BugCheck("register access outside every mapped window");
    }
    --mapping;
    const uintptr_t offset = where - mapping->first;
    if (offset % 4 != 0 || offset + 4 > mapping->second.bytes) {
        BugCheck("register access outside its mapped window");
    }
    const uint64_t physical = mapping->second.physical + offset;
    auto range = m_ranges.upper_bound(physical);
    if (range == m_ranges.begin()) {
        BugCheck("mapped window without its device");
    }
    --range;
    return {&range->second, physical - range->first};
}

uint32_t IoSpace::Read(const volatile void* address)
{
    std::lock_guard lock(m_mutex);
    const auto [range, offset] = Find(address);
    return range->read(offset);
}

void IoSpace::Write(volatile void* address, uint32_t value)
{
    std::lock_guard lock(m_mutex);
    const auto [range, offset] = Find(address);
    range->write(offset, value);
}

} // namespace wdm
