#pragma once

#include "DDrAlmaNode.h"

#include <cstdint>
#include <memory>

// The process-wide Alma bridge of the exported bridge functions: one
// descriptor of the node (opened through the process's bridge port when
// first asked), the CR/CSR and configuration channels, and the device
// channel with its A32 base, found on the bridge or allocated here. Results
// are plain integers: 0 success, 1 a refused request, -1 an argument out of
// range, module statuses for interrupt waits.
class DDrAlmaBridge
{
public:
    static constexpr uint32_t CrcsrBytes = 0x80000;
    static constexpr uint32_t ConfigBytes = 0x80000;
    static constexpr uint32_t DeviceBytes = 0x10000;
    static constexpr uint32_t ChannelBytes = 0x1000000;
    static constexpr uint32_t MaxChunkWords = 0x40000;

    static DDrAlmaBridge& Get();

    // The node, opened when it is not (1 when it cannot be).
    int32_t Init();
    int32_t Term();
    DDrAlmaNode& Node() { return *m_node; }

    int32_t AllocCrcsr();
    int32_t AllocConfig();
    int32_t AllocDevice(uint32_t address);
    int32_t FreeCrcsr();
    int32_t FreeConfig();
    int32_t FreeDevice();
    int32_t MmapCrcsr(int32_t slot, void** window);
    int32_t MmapConfig(int32_t select, void** window);
    int32_t MmapDevice(uint32_t address, void** window);
    int32_t Unmap(void* window, uint32_t bytes);
    int32_t DmaRead(uint32_t address, void* buffer, uint32_t words);
    int32_t DmaWrite(uint32_t address, void* buffer, uint32_t words);
    int32_t IntControl(int32_t level, bool on);
    int32_t IntrWait(int32_t vector, int32_t hundredths);

private:
    DDrAlmaBridge();

    // The first "Device" channel on the bridge: its base, or false.
    bool FindDeviceChannel();
    int32_t Map(int64_t handle, uint64_t offset, uint32_t bytes, void** window);
    int32_t Dma(uint32_t address, void* buffer, uint32_t words, uint32_t mode);

    std::unique_ptr<DDrAlmaNode> m_node;
    int64_t m_crcsr = -1;
    int64_t m_config = -1;
    int64_t m_device = -1;
    uint32_t m_deviceBase = 0;
    bool m_deviceAllocatedHere = false;
};
