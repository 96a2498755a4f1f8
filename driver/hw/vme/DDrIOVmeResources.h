#pragma once

#include <array>
#include <cstdint>
#include <string>

class DDrIOResources;

// The resources of a module behind a VME bridge, as its driver's scan fills
// them: four windows (0 the interface registers, 1 the device registers, 2 a
// third register window, 3 the data window reached only by DMA), each with
// its A32 bus address, the pointer of its mapping in this process (null when
// not mapped) and its size; the bus and slot numbers; five server words; the
// resource name. The record stays in the process; only its reply to
// IOCTL_GET_RESOURCES crosses the protocol.
class DDrIOVmeResources
{
public:
    struct Window
    {
        uint32_t busAddress = 0;
        uint8_t* pointer = nullptr;
        uint32_t size = 0;
    };
    static constexpr uint32_t Windows = 4;
    static constexpr uint32_t NameBytes = 50;

    std::array<Window, Windows> windows{};
    uint32_t bus = 0;
    uint32_t slot = 0;
    std::array<uint32_t, 5> server{};
    std::string name;

    // The 104-byte reply: windows 0 and 1, the mapped addresses by their low
    // 32 bits (a 64-bit process's pointers do not fit, and no caller uses
    // them).
    DDrIOResources Reply() const;
};
