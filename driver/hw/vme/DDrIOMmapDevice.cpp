#include "DDrIOMmapDevice.h"

#include "DDrIOLibrary.h"
#include "MvStatusCodes.h"

DDrIOMmapDevice::DDrIOMmapDevice(int32_t handle, const DDrIOVmeResources& resources, DDrIOLibrary* library,
                                 uint32_t vmeBus, int32_t configSelect)
    : DDrIORWDevice(handle, resources), m_library(library), m_vmeBus(vmeBus), m_configSelect(configSelect)
{}

int32_t DDrIOMmapDevice::Locate(uint16_t space, uint64_t address, uint8_t** word) const
{
    const DDrIOVmeResources::Window& window = GetResourceRecord().windows[space - 1];
    if (window.pointer == nullptr || m_library == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const uint64_t offset = address & ~uint64_t{3};
    if (offset + 4 > window.size) {
        return MORVANE_ERROR_IO_VME_ACCESS;
    }
    *word = window.pointer + offset;
    return VI_SUCCESS;
}

int32_t DDrIOMmapDevice::ConfigAccess(uint64_t address, uint32_t* read, uint32_t write)
{
    if (m_library == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    if (address > UINT32_MAX) {
        return MORVANE_ERROR_IO_VME_ACCESS;
    }
    const auto offset = static_cast<uint32_t>(address);
    return read != nullptr ? m_library->ReadConfig32(m_configSelect, offset, read)
                           : m_library->WriteConfig32(m_configSelect, offset, write);
}

int32_t DDrIOMmapDevice::Read32(uint16_t space, uint64_t address, uint32_t* value)
{
    if (space == 0) {
        uint32_t word = 0;
        const int32_t status = ConfigAccess(address, &word, 0);
        if (status == VI_SUCCESS && value != nullptr) {
            *value = word;
        }
        return status;
    }
    if (space > 3) {
        return VI_SUCCESS;
    }
    uint8_t* word = nullptr;
    const int32_t status = Locate(space, address, &word);
    if (status == VI_SUCCESS && value != nullptr) {
        *value = m_library->Load32(word);
    }
    return status;
}

int32_t DDrIOMmapDevice::Write32(uint16_t space, uint64_t address, uint32_t value)
{
    if (space == 0) {
        return ConfigAccess(address, nullptr, value);
    }
    if (space > 3) {
        return VI_SUCCESS;
    }
    uint8_t* word = nullptr;
    const int32_t status = Locate(space, address, &word);
    if (status == VI_SUCCESS) {
        m_library->Store32(word, value);
    }
    return status;
}
