#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The 16-byte header of a TCP frame: four big-endian 32-bit words. Word 0
// is the kind of request (0 a command, 1 a trace request), word 2 travels
// back unchanged in the reply, the packet code 2 or 3 announces a request in
// several packets, which the server refuses.
struct IS_FrameHeader
{
    static constexpr size_t Size = 16;
    static constexpr int32_t CommandKind = 0;
    static constexpr int32_t TraceRequestKind = 1;
    using Image = std::array<uint8_t, Size>;

    int32_t word0;
    int32_t packetCode;
    int32_t word2;
    uint32_t bodyLength;

    bool IsMultiPacket() const { return packetCode == 2 || packetCode == 3; }

    void ToImage(Image& image) const;
    static IS_FrameHeader FromImage(const uint8_t* image);
};
