#pragma once

#include <cstdint>

// The request blocks are little-endian whatever the host: every field is
// read and written byte by byte.
namespace kmod::wire {

inline uint32_t Load32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

inline uint64_t Load64(const uint8_t* bytes)
{
    return static_cast<uint64_t>(Load32(bytes)) | static_cast<uint64_t>(Load32(bytes + 4)) << 32;
}

inline void Store32(uint8_t* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

} // namespace kmod::wire
