#include "DTmSample.h"

DTmSample DTmSample::Make(uint8_t sampleA, uint8_t sampleB, uint32_t coarse, uint32_t channel)
{
    return {static_cast<uint32_t>(sampleA) | static_cast<uint32_t>(sampleB) << 8 | (coarse & 0xFFF) << 16 |
            (channel & 0xF) << 28};
}

DTmSample DTmSample::FromBytes(const uint8_t* bytes)
{
    return {static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
            static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24};
}
