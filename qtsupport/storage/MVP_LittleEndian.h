#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// Fixed-width fields of byte images, little-endian whatever the host.
class MVP_LittleEndian
{
public:
    static void PutUInt32(uint8_t* at, uint32_t value)
    {
        for (int k = 0; k < 4; ++k) {
            at[k] = static_cast<uint8_t>(value >> (8 * k));
        }
    }
    static void PutInt32(uint8_t* at, int32_t value) { PutUInt32(at, static_cast<uint32_t>(value)); }
    static void PutUInt64(uint8_t* at, uint64_t value)
    {
        for (int k = 0; k < 8; ++k) {
            at[k] = static_cast<uint8_t>(value >> (8 * k));
        }
    }
    static void PutDouble(uint8_t* at, double value) { PutUInt64(at, std::bit_cast<uint64_t>(value)); }

    static uint32_t UInt32(const uint8_t* at)
    {
        uint32_t value = 0;
        for (int k = 0; k < 4; ++k) {
            value |= static_cast<uint32_t>(at[k]) << (8 * k);
        }
        return value;
    }
    static int32_t Int32(const uint8_t* at) { return static_cast<int32_t>(UInt32(at)); }
    static uint64_t UInt64(const uint8_t* at)
    {
        uint64_t value = 0;
        for (int k = 0; k < 8; ++k) {
            value |= static_cast<uint64_t>(at[k]) << (8 * k);
        }
        return value;
    }
    static double Double(const uint8_t* at) { return std::bit_cast<double>(UInt64(at)); }
};
