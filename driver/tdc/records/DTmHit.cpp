#include "DTmHit.h"

DTmHit DTmHit::Make(uint32_t time, uint32_t input)
{
    return {(time & 0x0FFFFFFF) | (input & 0x7) << 28};
}

DTmHit DTmHit::FromBytes(const uint8_t* bytes)
{
    return {static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
            static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24};
}
