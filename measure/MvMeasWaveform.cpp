#include "MvMeasWaveform.h"

#include <algorithm>
#include <cmath>

#include "MvMeasPeriodScanner.h"
#include "MvMeasStd.h"

MvMeasWaveform::MvMeasWaveform(const double* samples, int32_t count, double interval, double firstTime)
    : m_samples(samples), m_count(std::max(count, 0)), m_interval(interval), m_firstTime(firstTime)
{}

namespace {
using Pair = MvMeasPeriodScanner<false>::Pair;

// A record scan without a period scan beside it.
struct NoPeriods
{
#if defined(__SSE2__)
    Pair Events(Pair) const
    {
        return Pair{};
    }
#endif
    void AddQuiet(Pair, Pair) {}
    void Add(int32_t, double) {}
};

// Only a strictly greater or smaller sample replaces an extreme, so each
// index is that of the first occurrence; a sample that is not a number never
// replaces one. The extremes and the sums share the pass: the sums are added
// in sample order, as a pass of their own would add them, and the rare new
// extremes cost nothing beside the additions' latency. Every sample is also
// handed to the period scan. The sum and the sum of squares are the two
// lanes of one pair, each added in sample order.
//
// Where the processor compares two doubles at once, the samples go two at a
// time: one test of both finds whether either makes a new extreme or an
// event of the period scan, and only then do the two go one by one.
// Otherwise neither changes the extremes or the period scan's state, so
// testing both against the state before the first is what one by one would
// do, and the pair's squares are computed together. Comparisons with a value
// that is not a number fail in both forms.
template <bool Summing, typename Periods>
ViStatus ScanSamples(const double* samples, int32_t count, MvMeasRecordScan& scan, Periods& periods)
{
    scan = MvMeasRecordScan{};
    if (count < 1) {
        return MVMEAS_ERR_NO_SAMPLES;
    }
    // A first sample that is not a number would be replaced by none: the
    // extremes start at the first sample that is one (at the first sample
    // when none is). The samples before it change no extreme, so the pass
    // still starts at the first sample for the sums and the periods.
    int32_t first = 0;
    while (first < count && std::isnan(samples[first])) {
        ++first;
    }
    first = first == count ? 0 : first;
    scan.minIndex = first;
    scan.maxIndex = first;
    // Both lanes alike, for the test of two samples at once.
    Pair minimum = Pair{samples[first], samples[first]};
    Pair maximum = minimum;
    Pair sums{};
    const auto one = [&](int32_t index, double sample) {
        if ((sample > maximum[0]) | (sample < minimum[0])) [[unlikely]] {
            if (sample > maximum[0]) {
                maximum = Pair{sample, sample};
                scan.maxIndex = index;
            } else {
                minimum = Pair{sample, sample};
                scan.minIndex = index;
            }
        }
        if constexpr (Summing) {
            sums += Pair{sample, sample * sample};
        }
        periods.Add(index, sample);
    };
    int32_t index = 0;
#if defined(__SSE2__)
    for (; index + 1 < count; index += 2) {
        const Pair pair = MvMeasPeriodScanner<false>::Load(samples + index);
        const Pair extremes = _mm_or_pd(_mm_cmplt_pd(maximum, pair), _mm_cmplt_pd(pair, minimum));
        if (_mm_movemask_pd(_mm_or_pd(extremes, periods.Events(pair))) != 0) [[unlikely]] {
            one(index, pair[0]);
            one(index + 1, pair[1]);
            continue;
        }
        const Pair squares = pair * pair;
        const Pair first = __builtin_shufflevector(pair, squares, 0, 2);
        const Pair second = __builtin_shufflevector(pair, squares, 1, 3);
        if constexpr (Summing) {
            sums += first;
            sums += second;
        }
        periods.AddQuiet(first, second);
    }
#endif
    for (; index < count; ++index) {
        one(index, samples[index]);
    }
    scan.sums = MvMeasSums{sums[0], sums[1]};
    return MVMEAS_SUCCESS;
}
} // namespace

ViStatus MvMeasWaveform::ScanRecord(MvMeasRecordScan& scan, bool sums) const
{
    NoPeriods none;
    return sums ? ScanSamples<true>(m_samples, m_count, scan, none)
                : ScanSamples<false>(m_samples, m_count, scan, none);
}

ViStatus MvMeasWaveform::ScanRecord(MvMeasRecordScan& scan, bool sums, const MvMeasPeriodRequest& request,
                                    MvMeasPeriods& periods, ViStatus& periodsStatus) const
{
    if (sums) {
        return request.sums ? ScanRecordAndPeriods<true, true>(scan, request, periods, periodsStatus)
                            : ScanRecordAndPeriods<true, false>(scan, request, periods, periodsStatus);
    }
    return request.sums ? ScanRecordAndPeriods<false, true>(scan, request, periods, periodsStatus)
                        : ScanRecordAndPeriods<false, false>(scan, request, periods, periodsStatus);
}

template <bool Summing, bool SummingPeriods>
ViStatus MvMeasWaveform::ScanRecordAndPeriods(MvMeasRecordScan& scan, const MvMeasPeriodRequest& request,
                                              MvMeasPeriods& periods, ViStatus& periodsStatus) const
{
    MvMeasPeriodScanner<SummingPeriods> scanner(request.level, request.hysteresis);
    const ViStatus status = ScanSamples<Summing>(m_samples, m_count, scan, scanner);
    periodsStatus = scanner.Finish(periods);
    return status;
}

// As in the record scan, the extremes start at the first sample that is a
// number: std::min and std::max never replace one that is not.
MvMeasExtremes MvMeasWaveform::FindExtremes(int32_t first, int32_t end) const
{
    while (first + 1 < end && std::isnan(m_samples[first])) {
        ++first;
    }
    MvMeasExtremes extremes{m_samples[first], m_samples[first]};
    for (int32_t index = first + 1; index < end; ++index) {
        extremes.minimum = std::min(extremes.minimum, m_samples[index]);
        extremes.maximum = std::max(extremes.maximum, m_samples[index]);
    }
    return extremes;
}

ViStatus MvMeasWaveform::FindPeriods(const MvMeasPeriodRequest& request, MvMeasPeriods& periods) const
{
    return request.sums ? FindPeriods<true>(request, periods) : FindPeriods<false>(request, periods);
}

template <bool Summing>
ViStatus MvMeasWaveform::FindPeriods(const MvMeasPeriodRequest& request, MvMeasPeriods& periods) const
{
    MvMeasPeriodScanner<Summing> scanner(request.level, request.hysteresis);
    for (int32_t index = 0; index < m_count; ++index) {
        scanner.Add(index, m_samples[index]);
    }
    return scanner.Finish(periods);
}

namespace {
// The share of the step from one sample to the next that lies below the
// level. A step between samples of opposite sign near the largest double
// passes it, which put every crossing on it at its first sample: both
// differences are then taken on the halves, which is exact there.
double StepShare(double from, double to, double level)
{
    const double step = to - from;
    if (std::isfinite(step) || !std::isfinite(from) || !std::isfinite(to)) {
        return (level - from) / step;
    }
    return (level * 0.5 - from * 0.5) / (to * 0.5 - from * 0.5);
}
} // namespace

double MvMeasWaveform::CrossingBefore(int32_t index, double level) const
{
    return (index - 1) + StepShare(m_samples[index - 1], m_samples[index], level);
}

double MvMeasWaveform::CrossingAfter(int32_t index, double level) const
{
    return index + StepShare(m_samples[index], m_samples[index + 1], level);
}

double MvMeasWaveform::FindCrossingForward(double level, int32_t start) const
{
    if (start >= m_count) {
        return m_count;
    }
    const bool startAbove = !(m_samples[start] <= level);
    const int32_t index = FindFirst(start + 1, [=](double s) { return !(s <= level) != startAbove; });
    return index == m_count ? m_count : CrossingBefore(index, level);
}

double MvMeasWaveform::FindCrossingBackward(double level, int32_t start) const
{
    if (start < 0 || start >= m_count) {
        return -1.0;
    }
    const bool startAbove = !(m_samples[start] <= level);
    int32_t index = start - 1;
    while (index >= 0 && !(m_samples[index] <= level) == startAbove) {
        --index;
    }
    // A crossing between the first two samples has both to interpolate
    // with, as any other.
    if (index < 0) {
        return -1.0;
    }
    return CrossingAfter(index, level);
}

ViStatus MvMeasWaveform::FindFirstCrossing(double level, double hysteresis, double& position) const
{
    const double low = level - hysteresis;
    const int32_t below = FindFirst(0, [=](double s) { return s < low; });
    if (below == m_count) {
        return MVMEAS_ERR_NO_LEVEL_CROSSINGS;
    }
    // With a hysteresis of 0 or more the sample below the band is below the
    // level too, so the crossing lies after it.
    const int32_t crossing = FindFirst(below + 1, [=](double s) { return s >= level; });
    if (crossing == m_count) {
        return MVMEAS_ERR_NO_LEVEL_CROSSINGS;
    }
    position = CrossingBefore(crossing, level);
    return MVMEAS_SUCCESS;
}

int32_t MvMeasWaveform::TruncatePosition(double position) const
{
    if (!(position < m_count)) {
        return m_count;
    }
    return position <= 0.0 ? 0 : static_cast<int32_t>(position);
}
