#pragma once

#include <cstdint>

class DDrIOVmeResources;
struct DDrVDID;

// A VME bridge back end as a VME driver uses it: 32-bit words of a slot's
// CR/CSR space and of the configuration space behind a module's bridge, and
// mappings of CR/CSR, configuration and A32 windows into the process. Every
// operation answers a status code (0 success); the base offers nothing and
// is never valid.
class DDrIOLibrary
{
public:
    DDrIOLibrary() = default;
    virtual ~DDrIOLibrary() = default;
    DDrIOLibrary(const DDrIOLibrary&) = delete;
    DDrIOLibrary& operator=(const DDrIOLibrary&) = delete;

    virtual bool IsValid() const;
    virtual int32_t FindDevices(int32_t count, const DDrVDID* ids, int32_t* found,
                                DDrIOVmeResources* records);
    virtual int32_t ReadConfig32(int32_t select, uint32_t offset, uint32_t* value);
    virtual int32_t WriteConfig32(int32_t select, uint32_t offset, uint32_t value);
    virtual int32_t ReadCrcsr32(int32_t slot, uint32_t offset, uint32_t* value);
    virtual int32_t WriteCrcsr32(int32_t slot, uint32_t offset, uint32_t value);
    virtual int32_t MmapCrcsr(int32_t slot, uint8_t** window);
    virtual int32_t UnmapCrcsr(uint8_t* window);
    virtual int32_t MmapConfig(int32_t select, uint8_t** window);
    virtual int32_t UnmapConfig(uint8_t* window);
    virtual int32_t MmapDevice(uint32_t address, uint32_t length, uint8_t** window);
    virtual int32_t UnmapDevice(uint8_t* window);
    // A word of a window this library mapped.
    virtual uint32_t Load32(const uint8_t* address);
    virtual void Store32(uint8_t* address, uint32_t value);
};
