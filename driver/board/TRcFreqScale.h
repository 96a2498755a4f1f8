#pragma once

#include <cstdint>

// One internal-clock scale of a synthesized timebase: a range of sampling
// frequencies reached from one synthesizer frequency through a fixed chain of
// dividers and converter interleave. The sampling frequency at the top of the
// scale is pllFreq × interleave / 10^sparserDec / 5^sparserFive /
// 2^sparserBin / 2^vcoDivider / 2^(adcClockMode - 1).
struct TRcFreqScale
{
    double minFreq;  // lowest sampling frequency, Hz
    double maxFreq;  // highest sampling frequency, Hz
    double pllFreq;  // synthesizer frequency that gives the highest, Hz
    double stepFreq; // sampling-frequency step, Hz
    // 0 doubles the divided synthesizer output, 1 passes it, 2 halves it.
    int32_t adcClockMode;
    int32_t vcoDivider; // number of halvings after the synthesizer
    int32_t sparserBin;
    int32_t sparserFive;
    int32_t sparserDec;
    int32_t interleave; // converters interleaved on the signal
    int32_t reserved1;
    int32_t reserved2;
};
