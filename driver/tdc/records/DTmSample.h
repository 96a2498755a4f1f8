#pragma once

#include <cstdint>

// A raw calibration sample, one little-endian 32-bit word: the two ramp
// samples in bytes 0 and 1, the low 12 bits of the coarse time in bits
// 16-27 and the channel number in bits 28-31.
struct DTmSample
{
    static constexpr uint32_t Size = 4;

    uint32_t word;

    uint8_t GetSampleA() const { return static_cast<uint8_t>(word); }
    uint8_t GetSampleB() const { return static_cast<uint8_t>(word >> 8); }
    uint32_t GetCoarse() const { return (word >> 16) & 0xFFF; }
    uint32_t GetChannel() const { return word >> 28; }

    // From four little-endian bytes.
    static DTmSample FromBytes(const uint8_t* bytes);
    static DTmSample Make(uint8_t sampleA, uint8_t sampleB, uint32_t coarse, uint32_t channel);
};
