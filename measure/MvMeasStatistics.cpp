#include "MvMeasStatistics.h"

#include <algorithm>
#include <cmath>

#include "MvMeasContext.h"
#include "MvMeasStd.h"

MvMeasResult MvMeasStatistics::PeakPeak(MvMeasContext& context, const double*)
{
    const ViStatus status = context.EnsureMinMax();
    if (status != MVMEAS_SUCCESS) {
        return MvMeasResult::Failure(status);
    }
    return MvMeasResult::Value(context.Maximum() - context.Minimum());
}

MvMeasResult MvMeasStatistics::StdDev(MvMeasContext& context, const double*)
{
    const int32_t count = context.Waveform().Count();
    if (count <= 0) {
        return MvMeasResult::Failure(MVMEAS_ERR_NO_SAMPLES);
    }
    if (count == 1) {
        return MvMeasResult::Value(0.0);
    }
    context.EnsureSums();
    const MvMeasSums& sums = context.Sums();
    // Rounding can make the difference slightly negative for a constant
    // signal; the deviation is then 0 rather than NaN.
    const double squaredDeviations = sums.sumOfSquares - sums.sum * sums.sum / count;
    return MvMeasResult::Value(std::sqrt(std::max(squaredDeviations, 0.0) / (count - 1)));
}

MvMeasResult MvMeasStatistics::Minimum(MvMeasContext& context, const double*)
{
    const ViStatus status = context.EnsureMinMax();
    if (status != MVMEAS_SUCCESS) {
        return MvMeasResult::Failure(status);
    }
    return MvMeasResult::Value(context.Minimum());
}

MvMeasResult MvMeasStatistics::Maximum(MvMeasContext& context, const double*)
{
    const ViStatus status = context.EnsureMinMax();
    if (status != MVMEAS_SUCCESS) {
        return MvMeasResult::Failure(status);
    }
    return MvMeasResult::Value(context.Maximum());
}

MvMeasResult MvMeasStatistics::TimeOfMinimum(MvMeasContext& context, const double*)
{
    const ViStatus status = context.EnsureMinMax();
    if (status != MVMEAS_SUCCESS) {
        return MvMeasResult::Failure(status);
    }
    return MvMeasResult::Time(context.Waveform().TimeAt(context.MinIndex()));
}

MvMeasResult MvMeasStatistics::TimeOfMaximum(MvMeasContext& context, const double*)
{
    const ViStatus status = context.EnsureMinMax();
    if (status != MVMEAS_SUCCESS) {
        return MvMeasResult::Failure(status);
    }
    return MvMeasResult::Time(context.Waveform().TimeAt(context.MaxIndex()));
}

MvMeasResult MvMeasStatistics::Average(MvMeasContext& context, const double*)
{
    const int32_t count = context.Waveform().Count();
    if (count <= 0) {
        return MvMeasResult::Failure(MVMEAS_ERR_NO_SAMPLES);
    }
    context.EnsureSums();
    return MvMeasResult::Value(context.Sums().sum / count);
}

MvMeasResult MvMeasStatistics::Rms(MvMeasContext& context, const double*)
{
    const int32_t count = context.Waveform().Count();
    if (count <= 0) {
        return MvMeasResult::Failure(MVMEAS_ERR_NO_SAMPLES);
    }
    context.EnsureSums();
    return MvMeasResult::Value(std::sqrt(context.Sums().sumOfSquares / count));
}

MvMeasResult MvMeasStatistics::CycleAverage(MvMeasContext& context, const double* parameters)
{
    const ViStatus status = EnsureWholePeriods(context, parameters);
    if (status != MVMEAS_SUCCESS) {
        return MvMeasResult::Failure(status);
    }
    const MvMeasPeriods& periods = context.Periods();
    return MvMeasResult::Value(periods.sums.sum / (periods.lastCrossing - periods.firstCrossing));
}

MvMeasResult MvMeasStatistics::CycleRms(MvMeasContext& context, const double* parameters)
{
    const ViStatus status = EnsureWholePeriods(context, parameters);
    if (status != MVMEAS_SUCCESS) {
        return MvMeasResult::Failure(status);
    }
    const MvMeasPeriods& periods = context.Periods();
    return MvMeasResult::Value(
        std::sqrt(periods.sums.sumOfSquares / (periods.lastCrossing - periods.firstCrossing)));
}

// The whole periods run from the first crossing up to, not including, the
// last one: that many samples are summed and divided by. The call has said
// ahead that it needs their sums.
ViStatus MvMeasStatistics::EnsureWholePeriods(MvMeasContext& context, const double* parameters)
{
    const ViStatus status = context.EnsurePeriods(parameters[0], parameters[1]);
    if (status != MVMEAS_SUCCESS) {
        return status;
    }
    const MvMeasPeriods& periods = context.Periods();
    return periods.lastCrossing - periods.firstCrossing <= 0 ? MVMEAS_ERR_NO_SAMPLES : MVMEAS_SUCCESS;
}
