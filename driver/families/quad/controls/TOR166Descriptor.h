#pragma once

#include <array>
#include <cstdint>

// The descriptor the TOR166 writes for one segment: eight 32-bit words,
// little-endian in memory. Word 0 is the trigger line, words 1 and 2 the
// 48-bit time stamp, word 3 the TDC integer part (bits 8-12) and its valid
// bit (bit 16), word 4 the TDC fraction in units of 2^-32 sample.
struct TOR166Descriptor
{
    static constexpr int32_t NbrWords = 8;
    static constexpr int32_t NbrBytes = 4 * NbrWords;

    std::array<uint32_t, NbrWords> words{};

    uint32_t TriggerLine() const { return words[0]; }
    uint32_t TimeStampLow() const { return words[1]; }
    uint32_t TimeStampHigh() const { return words[2] & 0xFFFF; }
    uint32_t TdcInteger() const { return (words[3] >> 8) & 0x1F; }
    bool TdcValid() const { return ((words[3] >> 16) & 1) != 0; }
    uint32_t TdcFraction() const { return words[4]; }

    static TOR166Descriptor FromBytes(const uint8_t* bytes);
    void ToBytes(uint8_t* bytes) const;
};
