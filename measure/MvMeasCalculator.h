#pragma once

#include <cstdint>

#include "MvVisaTypes.h"

class MvMeasContext;

// Checks the arguments of a measurement call, hands each listed measurement
// its parameters and collects the statuses and results. One cache serves all
// measurements of one call and is dropped at its end.
class MvMeasCalculator
{
public:
    struct WaveformArguments
    {
        const double* samples;
        int32_t sampleCount;
        double sampleInterval;
        double firstSampleTime;
    };

    struct CallArguments
    {
        const int32_t* functions;
        int32_t functionCount;
        WaveformArguments waveform;
        const double* params;
        int32_t paramCount;
        int32_t* statuses;
        int32_t statusCount;
        double* results;
        int32_t resultCount;
    };

    struct Call2Arguments
    {
        int32_t index;
        WaveformArguments waveform;
        WaveformArguments reference;
        const double* params;
        int32_t paramCount;
        int32_t* status;
        double* result;
    };

    static ViStatus CallFunc(const CallArguments& arguments);
    static ViStatus CallFunc2(const Call2Arguments& arguments);

private:
    // Tells the context ahead which of its groups the listed measurements
    // need, so that its passes over the samples find them together.
    static void SayAhead(const CallArguments& arguments, MvMeasContext& context);
    static bool IsUsable(const WaveformArguments& waveform);
    static ViStatus CheckCall(const CallArguments& arguments);
};
