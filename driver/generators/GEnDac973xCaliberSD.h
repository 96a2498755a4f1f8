#pragma once

#include <cstdint>

// The DAC sample delay of one generator channel.
struct GEnDac973xCaliberSD
{
    uint8_t value = 0;

    bool operator==(const GEnDac973xCaliberSD&) const = default;
};
