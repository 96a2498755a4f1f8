#pragma once

#include <cstdint>

#include "MvDelayCase.h"

// The settings a sync-bus-2 board programs for one sampling rate or
// external clock scale: oscillator (VCO frequency code 1 the 1 GHz family,
// 3 the external clock, -1 a rate the table does not support) and its
// divide-by-four, the clock distribution's output mode, the memory
// controllers' sparsers, input and slave modes and controllers per
// converter, the delay case and whether the data come in reverse order.
struct TRcTor866Row
{
    int8_t vcoFrequency;
    int8_t vcoDivider;
    int8_t fenOutputMode;
    int8_t sparserBin;
    int8_t sparserDec;
    int8_t sparserFive;
    int8_t torInputMode;
    int8_t torSlaveMode;
    int8_t torsPerAdc;
    MvDelayCase delayCase;
    int8_t invertDataOrder;

    // What a rate or scale outside the tables reads.
    static constexpr TRcTor866Row NotSupported() { return {-1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}; }
};
