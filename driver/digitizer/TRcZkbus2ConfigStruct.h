#pragma once

#include <cstdint>

// What one module of a chain on the second synchronisation bus takes: its
// clock mode ("ZKBusClock"), whether it inverts the clock and by how many
// delay steps of its clock parts it delays it.
struct TRcZkbus2ConfigStruct
{
    int32_t clockMode;
    int32_t clockInvert;
    int32_t clockDelay;
};
