#pragma once

#include <cstdint>

// The buffer of a standard function: the exact number of signal periods in
// it, its length in blocks of 8 samples and the whole number of periods.
struct GEnStdFuncParams
{
    double exactPeriods = 0.0;
    int32_t blocks = 0;
    int32_t periods = 0;
};
