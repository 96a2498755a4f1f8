#pragma once

#include <cstdint>

// The delays of one byte lane of a DDR2 memory: the data delay (X) and the
// sample delay (Y).
struct GEnMemoryDDR2DelayPerByte
{
    int8_t x = 0;
    int8_t y = 0;

    bool operator==(const GEnMemoryDDR2DelayPerByte&) const = default;
};
