#pragma once

#include <algorithm>
#include <cstdint>

// The bytes of a caller's array or text of 32-bit words, held at the
// largest 32-bit count: an array of 2^30 words or more holds more bytes
// than a 32-bit count, and more than any zone or identity has.
inline uint32_t DDrWordBytes(uint32_t words)
{
    return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{4} * words, UINT32_MAX));
}
