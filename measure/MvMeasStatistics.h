#pragma once

#include "MvMeasResult.h"

class MvMeasContext;

// Measurements 0-9: extremes, their times, and the statistics of the whole
// record or of its whole periods.
class MvMeasStatistics
{
public:
    static MvMeasResult PeakPeak(MvMeasContext& context, const double* parameters);
    static MvMeasResult StdDev(MvMeasContext& context, const double* parameters);
    static MvMeasResult Minimum(MvMeasContext& context, const double* parameters);
    static MvMeasResult Maximum(MvMeasContext& context, const double* parameters);
    static MvMeasResult TimeOfMinimum(MvMeasContext& context, const double* parameters);
    static MvMeasResult TimeOfMaximum(MvMeasContext& context, const double* parameters);
    static MvMeasResult Average(MvMeasContext& context, const double* parameters);
    static MvMeasResult Rms(MvMeasContext& context, const double* parameters);
    // Parameters: baseline level and hysteresis.
    static MvMeasResult CycleAverage(MvMeasContext& context, const double* parameters);
    static MvMeasResult CycleRms(MvMeasContext& context, const double* parameters);

private:
    static ViStatus EnsureWholePeriods(MvMeasContext& context, const double* parameters);
};
