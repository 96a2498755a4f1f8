#pragma once

#include <cstdint>

// Availability flags from a descriptor's bit set: entry j is available when
// bit j is set; an empty set offers the first entry alone.
class AWgSetupFlags
{
public:
    static void FillFromBits(bool* flags, int32_t count, int32_t bits)
    {
        for (int32_t entry = 0; entry < count; ++entry) {
            flags[entry] = bits == 0 ? entry == 0 : ((static_cast<uint32_t>(bits) >> entry) & 1u) != 0;
        }
    }
};
