#pragma once

#include <cstdint>

#include "MvMeasResult.h"

class MvMeasContext;
class MvMeasWaveform;
struct MvMeasBaseTop;

// Measurements 15-22: period and frequency from whole periods, and pulse
// widths, duty cycles and edge times from interpolated level crossings.
class MvMeasTimeMeasurements
{
public:
    // Parameters: baseline level and hysteresis.
    static MvMeasResult Period(MvMeasContext& context, const double* parameters);
    static MvMeasResult Frequency(MvMeasContext& context, const double* parameters);
    // Parameter: crossing level in percent of the amplitude.
    static MvMeasResult PositiveWidth(MvMeasContext& context, const double* parameters);
    static MvMeasResult NegativeWidth(MvMeasContext& context, const double* parameters);
    static MvMeasResult DutyCycle(MvMeasContext& context, const double* parameters);
    static MvMeasResult NegativeDutyCycle(MvMeasContext& context, const double* parameters);
    // Parameters: level 1 and level 2 in percent of the amplitude.
    static MvMeasResult RiseTime(MvMeasContext& context, const double* parameters);
    static MvMeasResult FallTime(MvMeasContext& context, const double* parameters);

    // The period through the context's cache, which keeps the level and
    // hysteresis of its first use.
    static MvMeasResult PeriodAt(MvMeasContext& context, double level, double hysteresis);

private:
    static MvMeasResult PulseWidth(MvMeasContext& context, double percent, bool positive);
    // sign is 1 for a rising edge and -1 for a falling one.
    static MvMeasResult EdgeTime(MvMeasContext& context, const double* parameters, double sign);
    static MvMeasResult DutyCycleFrom(const MvMeasContext& context, double level, int32_t start, bool rising);
    // The first index from start on at or above the level when rising,
    // below it when falling.
    static int32_t FindEdge(const MvMeasWaveform& waveform, int32_t start, double level, bool rising);
    static double SettledLevel(const MvMeasBaseTop& levels, bool rising);
};
