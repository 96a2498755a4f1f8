#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

// The request blocks travel as little-endian 32-bit words whatever the host.
// Fields are read and written byte by byte; word arrays that the library
// keeps in host order are turned into wire order in place before a request
// and back after it, which costs nothing on a little-endian host.
class DDrIOWire
{
public:
    static void Store32(uint8_t* bytes, uint32_t value);
    static uint32_t Load32(const uint8_t* bytes);
    static void Store64(uint8_t* bytes, uint64_t value);
    static uint64_t Load64(const uint8_t* bytes);

    // Inline: every request turns its blocks, and on a little-endian host
    // the turn is no work at all.
    static void ToWire(uint32_t* words, size_t count)
    {
        if constexpr (std::endian::native != std::endian::little) {
            for (size_t i = 0; i < count; ++i) {
                const uint32_t value = words[i];
                Store32(reinterpret_cast<uint8_t*>(words + i), value);
            }
        }
    }
    static void FromWire(uint32_t* words, size_t count)
    {
        if constexpr (std::endian::native != std::endian::little) {
            for (size_t i = 0; i < count; ++i) {
                words[i] = Load32(reinterpret_cast<const uint8_t*>(words + i));
            }
        }
    }
};
