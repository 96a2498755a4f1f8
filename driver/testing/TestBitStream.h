#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

// The bytes of a small FPGA bit file: the sync word's leading ones, then a
// varied payload.
inline std::vector<uint8_t> TestBitStream()
{
    std::vector<uint8_t> bytes(1000);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 37 + 12);
    }
    std::fill_n(bytes.begin(), 4, 0xFF);
    return bytes;
}
