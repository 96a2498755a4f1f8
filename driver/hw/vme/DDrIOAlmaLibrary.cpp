#include "DDrIOAlmaLibrary.h"

#include "MvStatusCodes.h"

#include <cerrno>

DDrIOAlmaLibrary::DDrIOAlmaLibrary(DDrIOPort& port) : m_node(port)
{
    m_node.Open();
}

DDrIOAlmaLibrary::~DDrIOAlmaLibrary()
{
    Unmap(m_crcsr);
    Unmap(m_config);
    Unmap(m_device);
    m_node.Close();
}

bool DDrIOAlmaLibrary::IsValid() const
{
    return m_node.IsOpen();
}

int32_t DDrIOAlmaLibrary::Map(Channel& channel, uint64_t offset, uint32_t length, uint8_t** window)
{
    if (channel.handle == -1) {
        const int handle = m_node.VmeChannelAlloc(channel.name, channel.base, ChannelBytes, channel.mode);
        if (handle == -1) {
            return MORVANE_ERROR_IO_VME_CONFIG;
        }
        channel.handle = handle;
    }
    if (channel.pointer != nullptr) {
        m_node.Unmap(channel.pointer, channel.length);
        channel.pointer = nullptr;
    }
    // A mapping that cannot be made frees its channel, as every unmap does:
    // the bridge's channels are few.
    if (offset + length > ChannelBytes) {
        Unmap(channel);
        return MORVANE_ERROR_IO_VME_ACCESS;
    }
    uint8_t* const pointer = m_node.Mmap(static_cast<uint64_t>(channel.handle) + offset, length);
    if (pointer == nullptr) {
        Unmap(channel);
        return MORVANE_ERROR_IO_VME_ACCESS;
    }
    channel.offset = offset;
    channel.length = length;
    channel.pointer = pointer;
    if (window != nullptr) {
        *window = pointer;
    }
    return VI_SUCCESS;
}

void DDrIOAlmaLibrary::Unmap(Channel& channel)
{
    if (channel.pointer != nullptr) {
        m_node.Unmap(channel.pointer, channel.length);
        channel.pointer = nullptr;
        channel.offset = 0;
        channel.length = 0;
    }
    // A channel whose free the node refused is still allocated on the
    // bridge: kept, the next mapping takes it again and its unmap frees it,
    // where a forgotten one would hold one of the bridge's few channels for
    // good. One the node does not know is gone already.
    if (channel.handle != -1 &&
        (m_node.VmeChannelFree(static_cast<uint32_t>(channel.handle)) == 0 || errno == EINVAL)) {
        channel.handle = -1;
    }
}

int32_t DDrIOAlmaLibrary::WordAccess(Channel& channel, uint64_t offset, uint32_t length, uint32_t at,
                                     uint32_t* read, uint32_t write)
{
    const std::lock_guard lock(m_mutex);
    if (uint64_t{at} + 4 > length) {
        return MORVANE_ERROR_IO_VME_ACCESS;
    }
    uint8_t* window = nullptr;
    const int32_t mapped = Map(channel, offset, length, &window);
    if (mapped != VI_SUCCESS) {
        return mapped;
    }
    if (read != nullptr) {
        *read = __builtin_bswap32(m_node.Load32(window + at));
    } else {
        m_node.Store32(window + at, __builtin_bswap32(write));
    }
    Unmap(channel);
    return VI_SUCCESS;
}

namespace {

uint64_t CrcsrOffset(int32_t slot)
{
    return static_cast<uint64_t>(static_cast<uint32_t>(slot)) * DDrIOAlmaLibrary::CrcsrBytes;
}

uint64_t ConfigOffset(int32_t select)
{
    return uint64_t{1u << (static_cast<uint32_t>(select) & 31)};
}

} // namespace

int32_t DDrIOAlmaLibrary::ReadWord(Channel& channel, uint64_t offset, uint32_t length, uint32_t at,
                                   uint32_t* value)
{
    uint32_t word = 0;
    const int32_t status = WordAccess(channel, offset, length, at, &word, 0);
    if (status == VI_SUCCESS && value != nullptr) {
        *value = word;
    }
    return status;
}

int32_t DDrIOAlmaLibrary::ReadCrcsr32(int32_t slot, uint32_t offset, uint32_t* value)
{
    return ReadWord(m_crcsr, CrcsrOffset(slot), CrcsrBytes, offset, value);
}

int32_t DDrIOAlmaLibrary::WriteCrcsr32(int32_t slot, uint32_t offset, uint32_t value)
{
    return WordAccess(m_crcsr, CrcsrOffset(slot), CrcsrBytes, offset, nullptr, value);
}

int32_t DDrIOAlmaLibrary::ReadConfig32(int32_t select, uint32_t offset, uint32_t* value)
{
    return ReadWord(m_config, ConfigOffset(select), ConfigBytes, offset, value);
}

int32_t DDrIOAlmaLibrary::WriteConfig32(int32_t select, uint32_t offset, uint32_t value)
{
    return WordAccess(m_config, ConfigOffset(select), ConfigBytes, offset, nullptr, value);
}

int32_t DDrIOAlmaLibrary::MmapCrcsr(int32_t slot, uint8_t** window)
{
    const std::lock_guard lock(m_mutex);
    return Map(m_crcsr, CrcsrOffset(slot), CrcsrBytes, window);
}

int32_t DDrIOAlmaLibrary::UnmapCrcsr(uint8_t* /*window*/)
{
    const std::lock_guard lock(m_mutex);
    Unmap(m_crcsr);
    return VI_SUCCESS;
}

int32_t DDrIOAlmaLibrary::MmapConfig(int32_t select, uint8_t** window)
{
    const std::lock_guard lock(m_mutex);
    return Map(m_config, ConfigOffset(select), ConfigBytes, window);
}

int32_t DDrIOAlmaLibrary::UnmapConfig(uint8_t* /*window*/)
{
    const std::lock_guard lock(m_mutex);
    Unmap(m_config);
    return VI_SUCCESS;
}

int32_t DDrIOAlmaLibrary::MmapDevice(uint32_t address, uint32_t length, uint8_t** window)
{
    const std::lock_guard lock(m_mutex);
    if (address < DeviceBase) {
        return MORVANE_ERROR_IO_VME_ACCESS;
    }
    return Map(m_device, address - DeviceBase, length, window);
}

int32_t DDrIOAlmaLibrary::UnmapDevice(uint8_t* /*window*/)
{
    const std::lock_guard lock(m_mutex);
    Unmap(m_device);
    return VI_SUCCESS;
}

uint32_t DDrIOAlmaLibrary::Load32(const uint8_t* address)
{
    return m_node.Load32(address);
}

void DDrIOAlmaLibrary::Store32(uint8_t* address, uint32_t value)
{
    m_node.Store32(address, value);
}

bool DDrIOAlmaLibrary::HoldLevel(int level)
{
    const std::lock_guard lock(m_mutex);
    const auto index = static_cast<size_t>(level) % m_levelHolders.size();
    if (m_levelHolders[index] == 0 && m_node.VmeIntControl(level, 1) != 0) {
        return false;
    }
    ++m_levelHolders[index];
    return true;
}

void DDrIOAlmaLibrary::ReleaseLevel(int level)
{
    const std::lock_guard lock(m_mutex);
    const auto index = static_cast<size_t>(level) % m_levelHolders.size();
    if (m_levelHolders[index] > 0 && --m_levelHolders[index] == 0) {
        m_node.VmeIntControl(level, 0);
    }
}
