#include "DDrIOWire.h"

void DDrIOWire::Store32(uint8_t* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint32_t DDrIOWire::Load32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void DDrIOWire::Store64(uint8_t* bytes, uint64_t value)
{
    Store32(bytes, static_cast<uint32_t>(value));
    Store32(bytes + 4, static_cast<uint32_t>(value >> 32));
}

uint64_t DDrIOWire::Load64(const uint8_t* bytes)
{
    return static_cast<uint64_t>(Load32(bytes)) | static_cast<uint64_t>(Load32(bytes + 4)) << 32;
}
