#pragma once

#include <cstdint>

// A raw ramp-interpolated hit of the internal memory, 8 bytes little-endian:
// the coarse time in 5 ns periods, the two ramp samples, then 12 flag bits
// and the channel number in the top four bits of the last 16-bit field.
struct DTmRamp
{
    static constexpr uint32_t Size = 8;
    static constexpr uint16_t HitFlag = 1;

    uint32_t coarse;
    uint8_t sampleA;
    uint8_t sampleB;
    uint16_t flagsAndChannel;

    uint16_t GetFlags() const { return flagsAndChannel & 0x0FFF; }
    uint32_t GetChannel() const { return flagsAndChannel >> 12; }

    static DTmRamp FromBytes(const uint8_t* bytes);
    void ToBytes(uint8_t* bytes) const;
};
