#pragma once

#include <cstdint>

#include "MvMeasResult.h"

struct MvMeasBaseTop;

class MvMeasContext;
class MvMeasWaveform;

// Measurements 10-14: the base and top levels of a pulse waveform and the
// excursions beyond them around its first edge, in percent of the amplitude.
class MvMeasLevelMeasurements
{
public:
    static MvMeasResult Amplitude(MvMeasContext& context, const double* parameters);
    static MvMeasResult Base(MvMeasContext& context, const double* parameters);
    static MvMeasResult Top(MvMeasContext& context, const double* parameters);
    static MvMeasResult Overshoot(MvMeasContext& context, const double* parameters);
    static MvMeasResult Preshoot(MvMeasContext& context, const double* parameters);

private:
    static ViStatus FindFirstEdge(MvMeasContext& context, int32_t& outside, int32_t& edge);
    static int32_t FindFirstOutsideEdge(const MvMeasContext& context);
    // The crossing of the level after start, passing over samples that are
    // no numbers; Count() when there is none.
    static double FindCrossingOverNumbers(const MvMeasWaveform& waveform, double level, int32_t start);
    // The excursion of an extreme beyond a level (below it for a base), in
    // percent of the amplitude.
    static MvMeasResult Excursion(const MvMeasBaseTop& levels, double extreme, double level, bool beyondTop);
};
