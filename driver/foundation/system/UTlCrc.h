#pragma once

#include <cstdint>

// The standard CRC-32 (IEEE 802.3, zlib, PNG) that guards EEPROM descriptors,
// calibration files and settings images.
class UTlCrc
{
public:
    UTlCrc();
    virtual ~UTlCrc() = default;

    uint32_t Calculate(const signed char* data, unsigned length) const;
    // The 4 x count bytes of count 32-bit words, taken in memory order.
    uint32_t Calculate(const int32_t* data, unsigned count) const;

private:
    uint32_t Update(uint32_t crc, const unsigned char* bytes, uint64_t length) const;

    uint32_t m_table[256];
};
