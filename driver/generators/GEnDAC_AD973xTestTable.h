#pragma once

#include "SignatureAD973x.h"

#include <array>
#include <cstdint>

// The DAC self-test table: for each DAC data bit b (0 to 13) the expected
// signature and the 1024-sample test waveform that toggles only bit b of
// the DAC code (bits 2 to 15 of a sample) in one on/off pattern.
struct GEnDAC_AD973xTestRow
{
    SignatureAD973x expected;
    const int16_t* waveform;
    int32_t nbrSamples;
};

class GEnDAC_AD973xTestTable
{
public:
    static constexpr int32_t NbrBits = 14;
    static constexpr int32_t NbrSamples = 1024;

    // Row b; the waveforms are built once, on first use.
    static const GEnDAC_AD973xTestRow& Row(int32_t bit);
    // Step k of the on/off pattern.
    static bool PatternBit(int32_t step);
};
