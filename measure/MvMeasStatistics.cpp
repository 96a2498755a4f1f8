#include "MvMeasStatistics.h"

#include <algorithm>
#include <cmath>
#include <optional>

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

// Within these magnitudes of the largest sample its square, and the sums of
// any count of samples and squares, stay normal finite numbers: the plain
// sums are then those of the samples scaled by a power of two, bit for bit.
constexpr double widestPlain = 0x1p480;
constexpr double narrowestPlain = 0x1p-480;

// The least share of the sum of squares that the spread of the plain sums
// must keep for a deviation from them: below it the difference has lost
// more than four bits to cancellation.
constexpr double plainSpreadShare = 0x1p-4;

// The exponent that the samples of a record must be scaled by for sums that
// neither pass the largest double nor vanish below the smallest; none when
// the plain sums serve, or the extremes are no finite numbers (whose sums
// are what they are).
std::optional<int32_t> RescaleExponent(double minimum, double maximum)
{
    if (!std::isfinite(minimum) || !std::isfinite(maximum)) {
        return std::nullopt;
    }
    const double largest = std::max(std::abs(minimum), std::abs(maximum));
    if (largest == 0.0 || (largest >= narrowestPlain && largest <= widestPlain)) {
        return std::nullopt;
    }
    return ScaleExponent(minimum, maximum);
}

std::optional<int32_t> RescaleExponent(const MvMeasContext& context)
{
    return RescaleExponent(context.Minimum(), context.Maximum());
}

// A mean square of the plain sums above this puts the largest magnitude of
// the samples summed well above narrowestPlain, whatever their rounding.
constexpr double plainMeanSquare = 0x1p-950;

// The whole periods are scaled to their own size, not to the record's: a
// huge sample outside them made their squares vanish once scaled to it, and
// tiny periods in a record of the usual size lost theirs in the plain sums.
// Their extremes are only looked for when the record's and their plain sums
// leave the size of the periods open.
std::optional<int32_t> PeriodsRescaleExponent(const MvMeasContext& context, const MvMeasPeriods& periods,
                                              int32_t count)
{
    const double minimum = context.Minimum();
    const double maximum = context.Maximum();
    if (std::isfinite(minimum) && std::isfinite(maximum) &&
        std::max(std::abs(minimum), std::abs(maximum)) <= widestPlain &&
        periods.sums.sumOfSquares / count > plainMeanSquare) {
        return std::nullopt;
    }
    const MvMeasExtremes extremes =
        context.Waveform().FindExtremes(periods.firstCrossing, periods.lastCrossing);
    return RescaleExponent(extremes.minimum, extremes.maximum);
}

// The sums of the samples in [first, end) and of their squares, each sample
// scaled by 2^-exponent.
MvMeasSums ScaledSums(const MvMeasWaveform& waveform, int32_t first, int32_t end, int32_t exponent)
{
    const double scale = std::ldexp(1.0, -exponent);
    MvMeasSums sums;
    for (int32_t index = first; index < end; ++index) {
        const double sample = waveform.Sample(index) * scale;
        sums.sum += sample;
        sums.sumOfSquares += sample * sample;
    }
    return sums;
}

// A sample that is not a number gives no deviation, and a spread of samples
// near the largest double can pass it.
MvMeasResult FiniteDeviation(double deviation)
{
    return std::isfinite(deviation) ? MvMeasResult::Value(deviation)
                                    : MvMeasResult::Failure(MVMEAS_ERR_COULD_NOT_EVALUATE);
}

// The extremes start at the first sample that is a number, so only a record
// of no number at all has extremes that are not one: that is no value.
MvMeasResult Extreme(double value)
{
    return std::isnan(value) ? MvMeasResult::Failure(MVMEAS_ERR_COULD_NOT_EVALUATE)
                             : MvMeasResult::Value(value);
}

// The mean and the root mean square of count samples from their sums, taken
// on samples scaled by 2^-exponent and scaled back.
double Mean(const MvMeasSums& sums, int32_t count, int32_t exponent)
{
    return std::ldexp(sums.sum / count, exponent);
}

double RootMeanSquare(const MvMeasSums& sums, int32_t count, int32_t exponent)
{
    return std::ldexp(std::sqrt(sums.sumOfSquares / count), exponent);
}
} // namespace

MvMeasResult MvMeasStatistics::PeakPeak(MvMeasContext& context, const double*)
{
    const ViStatus status = context.EnsureMinMax();
    if (status != MVMEAS_SUCCESS) {
        return MvMeasResult::Failure(status);
    }
    return MvMeasResult::Finite(context.Maximum() - context.Minimum());
}

MvMeasResult MvMeasStatistics::StdDev(MvMeasContext& context, const double*)
{
    const int32_t count = context.Waveform().Count();
    if (count <= 0) {
        return MvMeasResult::Failure(MVMEAS_ERR_NO_SAMPLES);
    }
    context.EnsureMinMax();
    // An infinite sample, or a record of samples that are no numbers (whose
    // extremes then stay at its first), leaves no deviation to tell, not even
    // when it is the only sample.
    if (!std::isfinite(context.Minimum()) || !std::isfinite(context.Maximum())) {
        return MvMeasResult::Failure(MVMEAS_ERR_COULD_NOT_EVALUATE);
    }
    if (count == 1) {
        return MvMeasResult::Value(0.0);
    }
    // The sums serve while their spread keeps most of their digits: the sum
    // of squares less the squared sum over the count is then within a few
    // bits of the deviations' own. They are the record scan's own, at no
    // pass over the record, unless their squares would overflow or vanish,
    // and then those of the samples scaled to their size, which are the
    // same bit for bit where both can be had.
    context.EnsureSums();
    const std::optional<int32_t> rescale = RescaleExponent(context);
    const MvMeasSums sums = rescale ? ScaledSums(context.Waveform(), 0, count, *rescale) : context.Sums();
    const double spread = sums.sumOfSquares - sums.sum * sums.sum / count;
    if (spread >= sums.sumOfSquares * plainSpreadShare) {
        return FiniteDeviation(std::ldexp(std::sqrt(spread / (count - 1)), rescale.value_or(0)));
    }
    // Otherwise the difference loses every digit of a spread small beside
    // the record's level, or overflows for huge samples: the deviations are
    // taken from the mean instead, on the samples scaled by a power of two
    // (exactly) to the size of their largest magnitude, so that neither the
    // squares of huge samples overflow nor those of tiny ones vanish. What
    // rounding leaves of the deviations' own sum is taken off as well.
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
    return FiniteDeviation(std::ldexp(std::sqrt(variance), exponent));
}

MvMeasResult MvMeasStatistics::Minimum(MvMeasContext& context, const double*)
{
    const ViStatus status = context.EnsureMinMax();
    if (status != MVMEAS_SUCCESS) {
        return MvMeasResult::Failure(status);
    }
    return Extreme(context.Minimum());
}

MvMeasResult MvMeasStatistics::Maximum(MvMeasContext& context, const double*)
{
    const ViStatus status = context.EnsureMinMax();
    if (status != MVMEAS_SUCCESS) {
        return MvMeasResult::Failure(status);
    }
    return Extreme(context.Maximum());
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

// The sum of huge samples, or of their squares, passed the largest double,
// and the squares of tiny ones vanished: the mean of two samples of 1e308
// read infinite, the RMS of samples of 1e-200 read 0. Such records are
// summed again scaled to their size.
// A sample that is not a number, or an infinite one, leaves no mean of the
// samples it is summed with, as it leaves no deviation.
MvMeasResult MvMeasStatistics::Average(MvMeasContext& context, const double*)
{
    const int32_t count = context.Waveform().Count();
    if (count <= 0) {
        return MvMeasResult::Failure(MVMEAS_ERR_NO_SAMPLES);
    }
    context.EnsureSums();
    const std::optional<int32_t> exponent = RescaleExponent(context);
    if (exponent) {
        return MvMeasResult::Finite(
            Mean(ScaledSums(context.Waveform(), 0, count, *exponent), count, *exponent));
    }
    return MvMeasResult::Finite(context.Sums().sum / count);
}

MvMeasResult MvMeasStatistics::Rms(MvMeasContext& context, const double*)
{
    const int32_t count = context.Waveform().Count();
    if (count <= 0) {
        return MvMeasResult::Failure(MVMEAS_ERR_NO_SAMPLES);
    }
    context.EnsureSums();
    const std::optional<int32_t> exponent = RescaleExponent(context);
    if (exponent) {
        return MvMeasResult::Finite(
            RootMeanSquare(ScaledSums(context.Waveform(), 0, count, *exponent), count, *exponent));
    }
    return MvMeasResult::Finite(std::sqrt(context.Sums().sumOfSquares / count));
}

MvMeasResult MvMeasStatistics::CycleAverage(MvMeasContext& context, const double* parameters)
{
    const ViStatus status = EnsureWholePeriods(context, parameters);
    if (status != MVMEAS_SUCCESS) {
        return MvMeasResult::Failure(status);
    }
    const MvMeasPeriods& periods = context.Periods();
    const int32_t count = periods.lastCrossing - periods.firstCrossing;
    const std::optional<int32_t> exponent = PeriodsRescaleExponent(context, periods, count);
    if (exponent) {
        return MvMeasResult::Finite(
            Mean(ScaledSums(context.Waveform(), periods.firstCrossing, periods.lastCrossing, *exponent),
                 count, *exponent));
    }
    return MvMeasResult::Finite(periods.sums.sum / count);
}

MvMeasResult MvMeasStatistics::CycleRms(MvMeasContext& context, const double* parameters)
{
    const ViStatus status = EnsureWholePeriods(context, parameters);
    if (status != MVMEAS_SUCCESS) {
        return MvMeasResult::Failure(status);
    }
    const MvMeasPeriods& periods = context.Periods();
    const int32_t count = periods.lastCrossing - periods.firstCrossing;
    const std::optional<int32_t> exponent = PeriodsRescaleExponent(context, periods, count);
    if (exponent) {
        return MvMeasResult::Finite(RootMeanSquare(
            ScaledSums(context.Waveform(), periods.firstCrossing, periods.lastCrossing, *exponent), count,
            *exponent));
    }
    return MvMeasResult::Finite(std::sqrt(periods.sums.sumOfSquares / count));
}

// The whole periods run from the first crossing up to, not including, the
// last one: that many samples are summed and divided by. The call has said
// ahead that it needs their sums.
ViStatus MvMeasStatistics::EnsureWholePeriods(MvMeasContext& context, const double* parameters)
{
    // The extremes tell whether the sums must be taken again scaled; their
    // pass finds the expected periods on its way.
    context.EnsureMinMax();
    const ViStatus status = context.EnsurePeriods(parameters[0], parameters[1]);
    if (status != MVMEAS_SUCCESS) {
        return status;
    }
    const MvMeasPeriods& periods = context.Periods();
    return periods.lastCrossing - periods.firstCrossing <= 0 ? MVMEAS_ERR_NO_SAMPLES : MVMEAS_SUCCESS;
}
