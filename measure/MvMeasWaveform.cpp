#include "MvMeasWaveform.h"

#include <algorithm>

#include "MvMeasPeriodScanner.h"
#include "MvMeasStd.h"

MvMeasWaveform::MvMeasWaveform(const double* samples, int32_t count, double interval, double firstTime)
    : m_samples(samples), m_count(std::max(count, 0)), m_interval(interval), m_firstTime(firstTime)
{}

namespace {
// Only a strictly greater or smaller sample replaces an extreme, so each
// index is that of the first occurrence; a sample that is not a number never
// replaces one. The extremes and the sums share the pass: the sums are added
// in sample order, as a pass of their own would add them, and the rare new
// extremes cost nothing beside the additions' latency. They take one rare
// branch for both, and their indexes go straight to the result: selecting
// without a branch would chain each sample to the comparison before it.
// Every sample is also handed to eachSample.
template <bool Summing, typename EachSample>
ViStatus ScanSamples(const double* samples, int32_t count, MvMeasRecordScan& scan, EachSample eachSample)
{
    scan = MvMeasRecordScan{};
    if (count < 1) {
        return MVMEAS_ERR_NO_SAMPLES;
    }
    double minimum = samples[0];
    double maximum = samples[0];
    MvMeasSums sums;
    for (int32_t index = 0; index < count; ++index) {
        const double sample = samples[index];
        if ((sample > maximum) | (sample < minimum)) [[unlikely]] {
            if (sample > maximum) {
                maximum = sample;
                scan.maxIndex = index;
            } else {
                minimum = sample;
                scan.minIndex = index;
            }
        }
        if constexpr (Summing) {
            sums.sum += sample;
            sums.sumOfSquares += sample * sample;
        }
        eachSample(index, sample);
    }
    scan.sums = sums;
    return MVMEAS_SUCCESS;
}
} // namespace

ViStatus MvMeasWaveform::ScanRecord(MvMeasRecordScan& scan, bool sums) const
{
    const auto nothingMore = [](int32_t, double) {};
    return sums ? ScanSamples<true>(m_samples, m_count, scan, nothingMore)
                : ScanSamples<false>(m_samples, m_count, scan, nothingMore);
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
    const ViStatus status = ScanSamples<Summing>(
        m_samples, m_count, scan, [&scanner](int32_t index, double sample) { scanner.Add(index, sample); });
    periodsStatus = scanner.Finish(periods);
    return status;
}

MvMeasExtremes MvMeasWaveform::FindExtremes(int32_t first, int32_t end) const
{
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

double MvMeasWaveform::CrossingBefore(int32_t index, double level) const
{
    const double previous = m_samples[index - 1];
    return (index - 1) + (level - previous) / (m_samples[index] - previous);
}

double MvMeasWaveform::CrossingAfter(int32_t index, double level) const
{
    const double sample = m_samples[index];
    return index + (level - sample) / (m_samples[index + 1] - sample);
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
    if (index <= 0) {
        return index;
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
