#pragma once

#include <cstdint>

// A raw time-of-flight hit, one little-endian 32-bit word: the time in 50 ps
// ticks in bits 0-27 and the input number in bits 28-30; bit 31 is zero.
struct DTmHit
{
    static constexpr uint32_t Size = 4;

    uint32_t word;

    uint32_t GetTime() const { return word & 0x0FFFFFFF; }
    uint32_t GetInput() const { return (word >> 28) & 0x7; }

    // From four little-endian bytes.
    static DTmHit FromBytes(const uint8_t* bytes);
    static DTmHit Make(uint32_t time, uint32_t input);
};
