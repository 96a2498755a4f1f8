#pragma once

#include <cstdint>

// One channel's DAC FIFO state as its Synch Control1 read-back shows it:
// the FIFO level (bits 20-22), bit 23 and bit 19, in that order.
struct GEnDac973xTestFifo
{
    uint8_t level = 0;
    uint8_t bit23 = 0;
    uint8_t bit19 = 0;

    static constexpr GEnDac973xTestFifo FromSynchControl1(uint32_t readBack)
    {
        return {static_cast<uint8_t>((readBack >> 20) & 0x7u), static_cast<uint8_t>((readBack >> 23) & 0x1u),
                static_cast<uint8_t>((readBack >> 19) & 0x1u)};
    }

    bool operator==(const GEnDac973xTestFifo&) const = default;
};
