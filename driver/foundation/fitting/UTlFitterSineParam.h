#pragma once

// Starting point of a damped-sine fit (UTlFitSine).
struct UTlFitterSineParam
{
    double samplingFrequency = 0.0; // Hz
    double signalFrequency = 0.0;   // Hz
    double amplitude = 0.0;         // codes
    double offset = 0.0;            // codes
    double damping = 0.0;           // per sample, starting value
    double phaseThreshold = 0.0;    // radians

    static const UTlFitterSineParam paramDefault;

    // Copies the defaults into *param; a null pointer is ignored.
    static void UpdateDefault(UTlFitterSineParam* param);
};
