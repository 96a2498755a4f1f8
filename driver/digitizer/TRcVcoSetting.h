#pragma once

#include <cstdint>

#include "TRcFreqScale.h"

// What the synthesizer of a fine timebase is set to: the scale of the
// sampling frequency, how many VCO steps below the scale's synthesizer top
// it runs, and the size of one VCO step.
struct TRcVcoSetting
{
    TRcFreqScale scale;
    int32_t vcoSteps;
    double vcoStep; // Hz
};
