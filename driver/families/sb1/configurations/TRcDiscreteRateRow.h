#pragma once

#include <cstdint>

#include "MvDelayCase.h"

// The settings the discrete-timebase boards of sync bus 1 program for one
// sampling rate or external clock scale: the oscillator (VCO frequency code:
// 0 the 800 MHz family, 1 the 1 GHz family, 2 the descriptor's first master
// converter rate, 3 the external clock, -1 a rate the table does not
// support) and divider, the clock distribution's output mode, the memory
// controllers' sparsers, input and slave modes, TDC synchronisation and
// controllers per converter, and the delay case.
struct TRcDiscreteRateRow
{
    int8_t vcoFrequency;
    int8_t vcoDivider;
    int8_t fenOutputMode;
    int8_t sparserBin;
    int8_t sparserDec;
    int8_t sparserFive;
    int8_t torInputMode;
    int8_t torSlaveMode;
    int8_t tdcSynchro;
    int8_t torsPerAdc;
    MvDelayCase delayCase;

    // What a rate the table does not hold reads.
    static constexpr TRcDiscreteRateRow NotSupported() { return {-1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}; }
};
