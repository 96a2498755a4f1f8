#pragma once

#include "DDrIORWDevice.h"

#include <cstdint>

class DDrIOLibrary;

// A module whose register windows its bridge library mapped into the
// process: space 1 is window 0, space 2 window 1, space 3 window 2, each
// word moved through the library that made the mapping; space 0 is the
// configuration space behind the module's bridge, reached through the
// library with the module's configuration select (slot + 16). Any other
// space does nothing.
class DDrIOMmapDevice : public DDrIORWDevice
{
public:
    // The library belongs to the driver and outlives the device; null when
    // the device has none (space 0 is then not supported).
    DDrIOMmapDevice(int32_t handle, const DDrIOVmeResources& resources, DDrIOLibrary* library,
                    uint32_t vmeBus, int32_t configSelect);

    DDrIOLibrary* GetLibrary() const { return m_library; }
    uint32_t GetVmeBus() const { return m_vmeBus; }
    int32_t GetConfigSelect() const { return m_configSelect; }

protected:
    int32_t Read32(uint16_t space, uint64_t address, uint32_t* value) override;
    int32_t Write32(uint16_t space, uint64_t address, uint32_t value) override;

private:
    // The word's place in its window, or a status: not supported without a
    // mapping, a VME access failure outside the window.
    int32_t Locate(uint16_t space, uint64_t address, uint8_t** word) const;
    // A configuration word through the library: read when `read` is given.
    int32_t ConfigAccess(uint64_t address, uint32_t* read, uint32_t write);

    DDrIOLibrary* m_library;
    uint32_t m_vmeBus;
    int32_t m_configSelect;
};
