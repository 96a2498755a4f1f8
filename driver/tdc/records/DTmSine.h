#pragma once

#include <array>
#include <cstdint>

// A raw sine-interpolated hit of the internal memory, 32 bytes little-endian:
// the coarse time in 5 ns periods (0: no hit) and 28 samples of the
// interpolation sine.
struct DTmSine
{
    static constexpr uint32_t Size = 32;
    static constexpr int32_t NbrSamples = 28;

    uint32_t coarse;
    std::array<uint8_t, NbrSamples> samples;

    static DTmSine FromBytes(const uint8_t* bytes);
    void ToBytes(uint8_t* bytes) const;
};
