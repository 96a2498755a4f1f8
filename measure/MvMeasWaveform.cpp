#include "MvMeasWaveform.h"

#include <algorithm>

#include "MvMeasStd.h"

MvMeasWaveform::MvMeasWaveform(const double* samples, int32_t count, double interval, double firstTime)
    : m_samples(samples), m_count(std::max(count, 0)), m_interval(interval), m_firstTime(firstTime)
{}

ViStatus MvMeasWaveform::FindMinMax(int32_t& minIndex, int32_t& maxIndex) const
{
    minIndex = 0;
    maxIndex = 0;
    if (m_count < 1) {
        return MVMEAS_ERR_NO_SAMPLES;
    }
    for (int32_t index = 1; index < m_count; ++index) {
        if (m_samples[index] > m_samples[maxIndex]) {
            maxIndex = index;
        }
        if (m_samples[index] < m_samples[minIndex]) {
            minIndex = index;
        }
    }
    return MVMEAS_SUCCESS;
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

MvMeasSums MvMeasWaveform::SumSamples() const
{
    return SumRange(0, m_count);
}

MvMeasSums MvMeasWaveform::SumRange(int32_t first, int32_t end) const
{
    MvMeasSums sums;
    for (int32_t index = std::max(first, 0); index < std::min(end, m_count); ++index) {
        sums.sum += m_samples[index];
        sums.sumOfSquares += m_samples[index] * m_samples[index];
    }
    return sums;
}

// Counts crossings in one direction only, and re-arms only after the signal
// has left the hysteresis band on the other side, so noise around the level
// does not count as extra periods.
ViStatus MvMeasWaveform::FindPeriods(double level, double hysteresis, MvMeasPeriods& periods) const
{
    periods = MvMeasPeriods{};
    if (hysteresis < 0.0) {
        return MVMEAS_ERR_INVALID_PARAMETER;
    }
    const double low = level - hysteresis;
    const double high = level + hysteresis;
    int32_t index = FindFirst(0, [=](double s) { return s <= low || s >= high; });
    if (index == m_count) {
        return MVMEAS_ERR_NO_PERIODS;
    }
    const bool falling = m_samples[index] >= high;
    int32_t crossings = 0;
    for (;;) {
        index = falling ? FindFirst(index + 1, [=](double s) { return s < level; })
                        : FindFirst(index + 1, [=](double s) { return s > level; });
        if (index == m_count) {
            break;
        }
        periods.firstCrossing = crossings == 0 ? index : periods.firstCrossing;
        periods.lastCrossing = index;
        ++crossings;
        index = falling ? FindFirst(index + 1, [=](double s) { return s >= high; })
                        : FindFirst(index + 1, [=](double s) { return s <= low; });
        if (index == m_count) {
            break;
        }
    }
    periods.periodCount = std::max(crossings - 1, 0);
    return periods.periodCount < 1 ? MVMEAS_ERR_NO_PERIODS : MVMEAS_SUCCESS;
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
