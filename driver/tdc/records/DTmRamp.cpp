#include "DTmRamp.h"

DTmRamp DTmRamp::FromBytes(const uint8_t* bytes)
{
    DTmRamp ramp{};
    ramp.coarse = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                  static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    ramp.sampleA = bytes[4];
    ramp.sampleB = bytes[5];
    ramp.flagsAndChannel = static_cast<uint16_t>(bytes[6] | bytes[7] << 8);
    return ramp;
}

void DTmRamp::ToBytes(uint8_t* bytes) const
{
    for (int32_t k = 0; k < 4; ++k) {
        bytes[k] = static_cast<uint8_t>(coarse >> (8 * k));
    }
    bytes[4] = sampleA;
    bytes[5] = sampleB;
    bytes[6] = static_cast<uint8_t>(flagsAndChannel);
    bytes[7] = static_cast<uint8_t>(flagsAndChannel >> 8);
}
