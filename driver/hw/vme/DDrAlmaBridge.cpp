#include "DDrAlmaBridge.h"

#include "DDrAlmaInterruptWait.h"
#include "DDrIOWire.h"
#include "MvStatusCodes.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t CrcsrMode = 0x06F00000;
constexpr uint32_t ConfigMode = 0x04D00000;
constexpr uint32_t DeviceMode = 0x04900000;
constexpr uint32_t DmaReadMode = 0x4600FF30;
constexpr uint32_t DmaWriteMode = 0x0600FF30;
constexpr int32_t Refused = 1;
constexpr int32_t OutOfRange = -1;

int32_t Allocated(int result, int64_t& handle)
{
    if (result < 0) {
        return Refused;
    }
    handle = result;
    return 0;
}

// A channel whose free the node refused is still allocated on the bridge:
// kept, the next allocation takes it again and its free gives it back, where
// a forgotten one would hold one of the bridge's eight channels for good. One
// the node does not know is gone already.
int Free(DDrAlmaNode& node, int64_t& handle)
{
    const int result = node.VmeChannelFree(static_cast<uint32_t>(handle));
    if (result == 0 || errno == EINVAL) {
        handle = -1;
    }
    return result;
}

} // namespace

DDrAlmaBridge& DDrAlmaBridge::Get()
{
    static DDrAlmaBridge bridge;
    return bridge;
}

DDrAlmaBridge::DDrAlmaBridge() : m_node(std::make_unique<DDrAlmaNode>(DDrAlmaNode::ProcessPort())) {}

int32_t DDrAlmaBridge::Init()
{
    if (!m_node->IsOpen()) {
        // The port may have changed since the node was last closed. Out of
        // memory the node cannot be opened: no exception may leave for a C
        // caller.
        try {
            m_node = std::make_unique<DDrAlmaNode>(DDrAlmaNode::ProcessPort());
        } catch (const std::bad_alloc&) {
            return Refused;
        }
    }
    return m_node->Open() ? 0 : Refused;
}

int32_t DDrAlmaBridge::Term()
{
    m_node->Close();
    m_crcsr = m_config = m_device = -1;
    m_deviceBase = 0;
    m_deviceAllocatedHere = false;
    return 0;
}

int32_t DDrAlmaBridge::AllocCrcsr()
{
    if (m_crcsr != -1) {
        return 0;
    }
    return Allocated(m_node->VmeChannelAlloc("CR/CSR", 0, ChannelBytes, CrcsrMode), m_crcsr);
}

int32_t DDrAlmaBridge::AllocConfig()
{
    if (m_config != -1) {
        return 0;
    }
    return Allocated(m_node->VmeChannelAlloc("PCI config", 0, ChannelBytes, ConfigMode), m_config);
}

bool DDrAlmaBridge::FindDeviceChannel()
{
    int channels = 0;
    if (m_node->VmeChannelGetNb(&channels, nullptr) != 0 || channels <= 0) {
        return false;
    }
    std::array<uint8_t, DDrAlmaNode::MaxChannels * DDrAlmaNode::ChannelEntryBytes> table{};
    if (m_node->VmeChannelGetMem(table.data()) != 0) {
        return false;
    }
    const auto entries = std::min<uint32_t>(static_cast<uint32_t>(channels), DDrAlmaNode::MaxChannels);
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* const entry = table.data() + i * DDrAlmaNode::ChannelEntryBytes;
        if (std::memcmp(entry + DDrAlmaNode::ChannelNameOffset, "Device", 7) == 0) {
            const int64_t handle = DDrIOWire::Load32(entry + DDrAlmaNode::ChannelHandleOffset);
            // The channel this library allocated, found again, stays its own
            // to free: taken for another's, no free would ever give it back.
            m_deviceAllocatedHere = m_deviceAllocatedHere && handle == m_device;
            m_device = handle;
            m_deviceBase = DDrIOWire::Load32(entry + DDrAlmaNode::ChannelBaseOffset);
            return true;
        }
    }
    return false;
}

int32_t DDrAlmaBridge::AllocDevice(uint32_t address)
{
    if (FindDeviceChannel() && m_deviceBase == address) {
        return 0;
    }
    // A refusal leaves the channel known before, and whose it is, as they
    // were: forgotten, one allocated here would never be freed.
    if (Allocated(m_node->VmeChannelAlloc("Device", address, ChannelBytes, DeviceMode), m_device) != 0) {
        return Refused;
    }
    m_deviceBase = address;
    m_deviceAllocatedHere = true;
    return 0;
}

int32_t DDrAlmaBridge::FreeCrcsr()
{
    return Free(*m_node, m_crcsr);
}

int32_t DDrAlmaBridge::FreeConfig()
{
    Free(*m_node, m_config);
    return 0;
}

int32_t DDrAlmaBridge::FreeDevice()
{
    if (m_device == -1) {
        FindDeviceChannel();
    }
    if (m_device != -1 && m_deviceAllocatedHere) {
        Free(*m_node, m_device);
        if (m_device != -1) {
            // Still this library's: the next allocation at its base finds
            // it again as its own.
            return 0;
        }
    }
    m_device = -1;
    m_deviceBase = 0;
    m_deviceAllocatedHere = false;
    return 0;
}

int32_t DDrAlmaBridge::Map(int64_t handle, uint64_t offset, uint32_t bytes, void** window)
{
    if (window == nullptr) {
        return OutOfRange;
    }
    if (handle < 0 || offset + bytes > ChannelBytes) {
        return Refused;
    }
    uint8_t* const mapped = m_node->Mmap(static_cast<uint64_t>(handle) + offset, bytes);
    if (mapped == nullptr) {
        return Refused;
    }
    *window = mapped;
    return 0;
}

int32_t DDrAlmaBridge::MmapCrcsr(int32_t slot, void** window)
{
    if (slot < 0) {
        return OutOfRange;
    }
    return Map(m_crcsr, uint64_t{static_cast<uint32_t>(slot)} * CrcsrBytes, CrcsrBytes, window);
}

int32_t DDrAlmaBridge::MmapConfig(int32_t select, void** window)
{
    return Map(m_config, uint64_t{1u << (static_cast<uint32_t>(select) & 31)}, ConfigBytes, window);
}

int32_t DDrAlmaBridge::MmapDevice(uint32_t address, void** window)
{
    if (m_device == -1 && !FindDeviceChannel()) {
        return Refused;
    }
    if (address < m_deviceBase) {
        return Refused;
    }
    return Map(m_device, address - m_deviceBase, DeviceBytes, window);
}

int32_t DDrAlmaBridge::Unmap(void* window, uint32_t bytes)
{
    m_node->Unmap(window, bytes);
    return 0;
}

int32_t DDrAlmaBridge::Dma(uint32_t address, void* buffer, uint32_t words, uint32_t mode)
{
    if (buffer == nullptr) {
        return OutOfRange;
    }
    int32_t last = 0;
    auto* const bytes = static_cast<uint8_t*>(buffer);
    for (uint32_t done = 0; done < words;) {
        const uint32_t chunk = std::min(words - done, MaxChunkWords);
        const int result = m_node->UserDma(address, bytes + 4 * uint64_t{done}, 4 * chunk, mode);
        if (result != 0) {
            last = result;
        }
        done += chunk;
    }
    return last;
}

int32_t DDrAlmaBridge::DmaRead(uint32_t address, void* buffer, uint32_t words)
{
    return Dma(address, buffer, words, DmaReadMode);
}

int32_t DDrAlmaBridge::DmaWrite(uint32_t address, void* buffer, uint32_t words)
{
    return Dma(address, buffer, words, DmaWriteMode);
}

int32_t DDrAlmaBridge::IntControl(int32_t level, bool on)
{
    return m_node->VmeIntControl(level & 0xFE, on ? 1 : 0) != 0 ? UD_ERROR_VME_INTERRUPT_FAILURE : 0;
}

int32_t DDrAlmaBridge::IntrWait(int32_t vector, int32_t hundredths)
{
    if (hundredths < 0) {
        return OutOfRange;
    }
    DDrAlmaInterruptWait wait(*m_node, vector);
    if (!wait.Registered()) {
        return UD_ERROR_VME_INTERRUPT_FAILURE;
    }
    // The caller names only the vector: any interrupt on it is its own.
    switch (wait.Wait({hundredths / 100, hundredths % 100 * 10000}, [] { return true; })) {
    case DDrAlmaInterruptWait::End::Cause:
        return 0;
    case DDrAlmaInterruptWait::End::TimeOut:
        return UD_ERROR_VME_INTERRUPT_TIMEOUT;
    case DDrAlmaInterruptWait::End::Failure:
        break;
    }
    return UD_ERROR_VME_INTERRUPT_FAILURE;
}
