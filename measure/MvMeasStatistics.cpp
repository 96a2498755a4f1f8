#include "MvMeasStatistics.h"

#include <algorithm>
#include <cmath>

#include "MvMeasContext.h"
#include "MvMeasStd.h"

namespace {
// The exponent of the largest magnitude of the extremes, which must be
// finite; for samples below the normal numbers one that keeps the scale
// factor a double.
int32_t ScaleExponent(double minimum, double maximum)
{
    const double largest = std::max(std::abs(minimum), std::abs(maximum));
    return largest == 0.0 ? 0 : std::max(std::ilogb(largest), -1000);
}
} // namespace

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
    context.EnsureMinMax();
    // An infinite sample, or one that is not a number where the extremes
    // start, leaves no deviation to tell.
    if (!std::isfinite(context.Minimum()) || !std::isfinite(context.Maximum())) {
        return MvMeasResult::Failure(MVMEAS_ERR_COULD_NOT_EVALUATE);
    }
    // The sum of squares less the squared sum over the count loses every
    // digit of a spread small beside the record's level, and overflows for
    // huge samples: the deviations are taken from the mean instead, on the
    // samples scaled by a power of two (exactly) to the size of their
    // largest magnitude, so that neither the squares of huge samples
    // overflow nor those of tiny ones vanish. What rounding leaves of the
    // deviations' own sum is taken off as well.
    const int32_t exponent = ScaleExponent(context.Minimum(), context.Maximum());
    const double scale = std::ldexp(1.0, -exponent);
    const double* samples = context.Waveform().SamplesFrom(0);
    double sum = 0.0;
    for (int32_t index = 0; index < count; ++index) {
        sum += samples[index] * scale;
    }
    const double mean = sum / count;
    double deviations = 0.0;
    double squaredDeviations = 0.0;
    for (int32_t index = 0; index < count; ++index) {
        const double deviation = samples[index] * scale - mean;
        deviations += deviation;
        squaredDeviations += deviation * deviation;
    }
    const double variance = std::max(squaredDeviations - deviations * deviations / count, 0.0) / (count - 1);
    // A sample that is not a number gives none, and a spread of samples near
    // the largest double can pass it.
    const double deviation = std::ldexp(std::sqrt(variance), exponent);
    return std::isfinite(deviation) ? MvMeasResult::Value(deviation)
                                    : MvMeasResult::Failure(MVMEAS_ERR_COULD_NOT_EVALUATE);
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
