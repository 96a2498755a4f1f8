#pragma once

#include <cstdint>

struct UTlFitterSineParam;

// Result of UTlFitSine; all zero and not valid unless the fit converged.
struct UTlFittedSine
{
    double startingPhase = 0.0; // radians
    double amplitude = 0.0;
    double frequency = 0.0; // Hz
    double phase = 0.0;     // radians
    double offset = 0.0;
    double damping = 0.0; // per sample
    double rootMeanSquare = 0.0;
    int32_t iterations = 0;
    double delay = 0.0;          // seconds
    double unwrappedPhase = 0.0; // radians
    bool valid = false;
};

// Fits a damped sine to n 8-bit samples, starting from param.
UTlFittedSine UTlFitSine(const int32_t* samples, int32_t n, const UTlFitterSineParam& param);
