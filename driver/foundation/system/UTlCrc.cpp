#include "UTlCrc.h"

namespace {

constexpr uint32_t Crc32Polynomial = 0x04C11DB7u;
constexpr uint32_t Crc32Initial = 0xFFFFFFFFu;

uint32_t ReflectBits(uint32_t value, int width)
{
    uint32_t reflected = 0;
    for (int bit = 0; bit < width; ++bit) {
        if ((value & (1u << bit)) != 0) {
            reflected |= 1u << (width - 1 - bit);
        }
    }
    return reflected;
}

} // namespace

UTlCrc::UTlCrc()
{
    for (uint32_t index = 0; index < 256; ++index) {
        uint32_t word = ReflectBits(index, 8) << 24;
        for (int step = 0; step < 8; ++step) {
            const bool topBit = (word & 0x80000000u) != 0;
            word <<= 1;
            if (topBit) {
                word ^= Crc32Polynomial;
            }
        }
        m_table[index] = ReflectBits(word, 32);
    }
}

uint32_t UTlCrc::Calculate(const signed char* data, unsigned length) const
{
    return ~Update(Crc32Initial, reinterpret_cast<const unsigned char*>(data), length);
}

uint32_t UTlCrc::Calculate(const int32_t* data, unsigned count) const
{
    return ~Update(Crc32Initial, reinterpret_cast<const unsigned char*>(data), uint64_t{4} * count);
}

uint32_t UTlCrc::Update(uint32_t crc, const unsigned char* bytes, uint64_t length) const
{
    for (uint64_t index = 0; index < length; ++index) {
        crc = (crc >> 8) ^ m_table[(bytes[index] ^ crc) & 0xFFu];
    }
    return crc;
}
