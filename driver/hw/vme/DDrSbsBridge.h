#pragma once

#include <cstdint>

// The process-wide back end of the SBS PCI-VME adapter: three adapter
// handles (CR/CSR, configuration, device) over the adapter library's entry
// points. Nothing on this platform loads that library, so its initialisation
// reports failure; a call whose entry point is unset counts as failed and is
// never made. An allocation that fails after its handle opened closes it.
class DDrSbsBridge
{
public:
    static DDrSbsBridge& Get();

    int32_t Init();
    int32_t Term();
    int32_t AllocCrcsr();
    int32_t AllocConfig();
    int32_t AllocDevice();
    int32_t FreeCrcsr();
    int32_t FreeConfig();
    int32_t FreeDevice();
    int32_t MmapCrcsr(int32_t slot, void** window);
    int32_t MmapConfig(int32_t select, void** window);
    int32_t MmapDevice(uint32_t address, void** window);
    int32_t UnmapCrcsr(void* window);
    int32_t UnmapConfig(void* window);
    int32_t UnmapDevice(void* window);

private:
    DDrSbsBridge() = default;

    // Opens an adapter handle on a logical device with an address modifier;
    // false when a call failed or its entry point is unset.
    static bool Open(void*& handle, int32_t logicalDevice, uint32_t modifier);
    static int32_t Close(void*& handle);
    static int32_t Map(void* handle, void** window, uint32_t offset, uint32_t bytes);
    static int32_t Unmap(void* handle, void* window, uint32_t bytes);

    void* m_crcsr = nullptr;
    void* m_config = nullptr;
    void* m_device = nullptr;
    bool m_loaded = false;
};
