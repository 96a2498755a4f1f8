#pragma once

#include <array>
#include <cstdint>
#include <string>

// The resources of a device, as a server answers IOCTL_GET_RESOURCES in a
// 104-byte block of little-endian words: the control window (the bridge's
// registers) and the direct window (the module's registers and memory
// ports), each by physical address, address as the server mapped it and
// size in bytes; the bus and slot numbers; five words for the server's own
// use; and a zero-terminated location text of at most 52 bytes.
class DDrIOResources
{
public:
    static constexpr uint32_t Bytes = 104;
    static constexpr uint32_t ServerWords = 5;
    static constexpr uint32_t LocationBytes = 52;
    // The library reads no more of the location text than this.
    static constexpr uint32_t LocationUsed = 50;

    uint32_t controlPhysical = 0;
    uint32_t controlAddress = 0;
    uint32_t controlSize = 0;
    uint32_t directPhysical = 0;
    uint32_t directAddress = 0;
    uint32_t directSize = 0;
    uint32_t bus = 0;
    uint32_t slot = 0;
    std::array<uint32_t, ServerWords> server{};
    std::string location;

    // Writes the block; a text too long for its field is cut so that the
    // terminating zero always fits.
    void Encode(uint8_t* bytes) const;
    // False, leaving the record unchanged, when fewer than 104 bytes came.
    bool Decode(const uint8_t* bytes, uint32_t length);
};
