#pragma once

#include <cstdint>

// One decimation step of an external sampling clock: the sampling frequency
// is the clock frequency times ratio = 2^-binExponent × 10^-decExponent. An
// unusable step keeps its ratio and has all exponents -1.
struct TRcExtCkScale
{
    double ratio;
    int32_t reserved1;
    int32_t reserved2;
    int32_t binExponent;
    int32_t fiveExponent;
    int32_t decExponent;
    int32_t reserved3;
    int32_t reserved4;
    bool usable;
    int32_t state;
};
