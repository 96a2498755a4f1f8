#pragma once

#include "DDrAlmaNode.h"
#include "DDrIOLibrary.h"

#include <array>
#include <cstdint>
#include <mutex>

class DDrIOPort;

// The Alma VME bridge through its device node: three channels of 16 MB,
// allocated on first use (CR/CSR at 0xFF000000 with modifier 0x2F,
// "PCI-Config" at 0 with 0x0D, "Device" at 0xCF000000 with 0x09), each with
// at most one mapping at a time. Every unmap, and every mapping that fails,
// frees its channel.
//
// CR/CSR and configuration words travel big-endian: each word access maps
// its window, moves one byte-reversed word and unmaps again. One mutex per
// library keeps those accesses whole: two modules' configuration accesses
// in two threads would otherwise unmap each other's window.
class DDrIOAlmaLibrary : public DDrIOLibrary
{
public:
    static constexpr uint32_t CrcsrBytes = 0x80000;
    static constexpr uint32_t ConfigBytes = 0x1000;
    static constexpr uint32_t DeviceBase = 0xCF000000;
    static constexpr uint32_t ChannelBytes = 0x1000000;

    // Opens the node at once; without it the library is not valid.
    explicit DDrIOAlmaLibrary(DDrIOPort& port);
    ~DDrIOAlmaLibrary() override;

    bool IsValid() const override;
    int32_t ReadConfig32(int32_t select, uint32_t offset, uint32_t* value) override;
    int32_t WriteConfig32(int32_t select, uint32_t offset, uint32_t value) override;
    int32_t ReadCrcsr32(int32_t slot, uint32_t offset, uint32_t* value) override;
    int32_t WriteCrcsr32(int32_t slot, uint32_t offset, uint32_t value) override;
    int32_t MmapCrcsr(int32_t slot, uint8_t** window) override;
    int32_t UnmapCrcsr(uint8_t* window) override;
    int32_t MmapConfig(int32_t select, uint8_t** window) override;
    int32_t UnmapConfig(uint8_t* window) override;
    int32_t MmapDevice(uint32_t address, uint32_t length, uint8_t** window) override;
    int32_t UnmapDevice(uint8_t* window) override;
    uint32_t Load32(const uint8_t* address) override;
    void Store32(uint8_t* address, uint32_t value) override;

    DDrAlmaNode& Node() { return m_node; }

    // An interrupt level enabled for one wait: the bridge enables the level
    // for the first wait and disables it when the last one ends, so that a
    // wait that ends does not take the level from the others still waiting.
    // False, and nothing held, when the bridge refuses to enable it.
    bool HoldLevel(int level);
    void ReleaseLevel(int level);

private:
    struct Channel
    {
        const char* name;
        uint32_t base;
        uint32_t mode;
        int64_t handle = -1;
        uint64_t offset = 0;
        uint32_t length = 0;
        uint8_t* pointer = nullptr;
    };

    int32_t Map(Channel& channel, uint64_t offset, uint32_t length, uint8_t** window);
    void Unmap(Channel& channel);
    int32_t ReadWord(Channel& channel, uint64_t offset, uint32_t length, uint32_t at, uint32_t* value);
    int32_t WordAccess(Channel& channel, uint64_t offset, uint32_t length, uint32_t at, uint32_t* read,
                       uint32_t write);

    DDrAlmaNode m_node;
    std::recursive_mutex m_mutex;
    std::array<uint32_t, 8> m_levelHolders{};
    Channel m_crcsr{"CR/CSR", 0xFF000000, 0x06F00000};
    Channel m_config{"PCI-Config", 0x00000000, 0x04D00000};
    Channel m_device{"Device", DeviceBase, 0x04900000};
};
