#include "MvMeasBaseTopEstimator.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "MvMeasStd.h"
#include "MvMeasWaveform.h"

namespace {
// Ends within this share of the full range of the extremes count as the
// base and top levels when the histogram has no clear main modes.
constexpr double endFallbackShare = 0.2;

// Noise scatters samples in and out of the bins around a level at random, so
// a branch on each sample mispredicts often; a mask selects without one. A
// product with 0 or 1 would turn an infinite sample into NaN.
double KeptOrZero(bool keep, double value)
{
    return std::bit_cast<double>(std::bit_cast<uint64_t>(value) & (uint64_t{0} - keep));
}
} // namespace

MvMeasBaseTopEstimator::MvMeasBaseTopEstimator(const MvMeasWaveform& waveform, double minimum, double maximum)
    : m_waveform(waveform), m_minimum(minimum), m_maximum(maximum)
{}

ViStatus MvMeasBaseTopEstimator::Estimate(MvMeasBaseTop& result)
{
    result = MvMeasBaseTop{m_minimum, m_maximum};
    if (m_waveform.Count() < 2 || m_maximum == m_minimum) {
        return MVMEAS_ERR_COULD_NOT_EVALUATE;
    }
    result = Fallback();
    ChooseBinCount();
    int64_t sumOfSquaredCounts = 0;
    for (int32_t bin = 0; bin < m_binCount; ++bin) {
        sumOfSquaredCounts += m_counts[bin] * m_counts[bin];
    }
    if (sumOfSquaredCounts == 0) {
        return MVMEAS_ERR_BASE_TOP_FALLBACK;
    }
    const int64_t count = m_waveform.Count();
    const int64_t threshold = 2 * count * count / sumOfSquaredCounts;
    const int32_t baseBin = FindPeak(0, m_binCount / 2, threshold);
    const int32_t topBin = FindPeak(m_binCount / 2, m_binCount, threshold);
    if (baseBin < 0 || topBin < 0 || topBin - baseBin < m_binCount / 5) {
        return MVMEAS_ERR_BASE_TOP_FALLBACK;
    }
    return MeanAroundBins(baseBin, topBin, result);
}

MvMeasBaseTop MvMeasBaseTopEstimator::Fallback() const
{
    const double first = m_waveform.Sample(0);
    const double last = m_waveform.Sample(m_waveform.Count() - 1);
    const double low = std::min(first, last);
    const double high = std::max(first, last);
    const double range = m_maximum - m_minimum;
    if ((low - m_minimum) / range <= endFallbackShare && (m_maximum - high) / range <= endFallbackShare) {
        return MvMeasBaseTop{low, high};
    }
    return MvMeasBaseTop{m_minimum, m_maximum};
}

// The bin truncated toward zero. Samples that are not numbers or lie far
// outside the extremes land on -2 or binCount + 1, outside every bin that is
// counted or averaged; the others convert exactly.
int32_t MvMeasBaseTopEstimator::RawBin(double sample) const
{
    const double position = (sample - m_minimum) / m_binWidth;
    if (!(position > -2.0)) {
        return -2;
    }
    return position >= m_binCount + 1 ? m_binCount + 1 : static_cast<int32_t>(position);
}

void MvMeasBaseTopEstimator::FillHistogram(int32_t binCount)
{
    m_binCount = binCount;
    m_binWidth = (m_maximum - m_minimum) / binCount;
    m_counts.fill(0);
    for (int32_t index = 0; index < m_waveform.Count(); ++index) {
        const int32_t bin = RawBin(m_waveform.Sample(index));
        if (bin >= -1 && bin <= binCount) {
            ++m_counts[std::clamp(bin, 0, binCount - 1)];
        }
    }
}

int32_t MvMeasBaseTopEstimator::CountUsedBins() const
{
    return static_cast<int32_t>(std::count_if(m_counts.begin(), m_counts.begin() + m_binCount,
                                              [](int64_t count) { return count > 0; }));
}

// Few distinct levels spread thinly over 256 bins would split one level over
// neighbouring bins; coarser bins keep each level in one.
void MvMeasBaseTopEstimator::ChooseBinCount()
{
    FillHistogram(MaxBins);
    const int32_t usedBins = CountUsedBins();
    for (const int32_t coarser : {32, 64, 128}) {
        if (usedBins <= coarser) {
            FillHistogram(coarser);
            return;
        }
    }
}

// Scanning upwards, only a strictly greater count replaces the choice, so the
// lower bin wins a tie. -1 when no bin of the range is above the threshold.
int32_t MvMeasBaseTopEstimator::FindPeak(int32_t firstBin, int32_t endBin, int64_t threshold) const
{
    int32_t peak = -1;
    int64_t peakCount = threshold;
    for (int32_t bin = firstBin; bin < endBin; ++bin) {
        if (m_counts[bin] > peakCount) {
            peak = bin;
            peakCount = m_counts[bin];
        }
    }
    return peak;
}

ViStatus MvMeasBaseTopEstimator::MeanAroundBins(int32_t baseBin, int32_t topBin, MvMeasBaseTop& result) const
{
    double baseSum = 0.0;
    double topSum = 0.0;
    int64_t baseCount = 0;
    int64_t topCount = 0;
    for (int32_t index = 0; index < m_waveform.Count(); ++index) {
        const double sample = m_waveform.Sample(index);
        const int32_t bin = RawBin(sample);
        const bool nearBase = std::abs(bin - baseBin) <= 1;
        const bool nearTop = std::abs(bin - topBin) <= 1;
        baseSum += KeptOrZero(nearBase, sample);
        baseCount += nearBase;
        topSum += KeptOrZero(nearTop, sample);
        topCount += nearTop;
    }
    if (baseCount == 0 || topCount == 0) {
        return MVMEAS_ERR_BASE_TOP_FALLBACK;
    }
    result = MvMeasBaseTop{baseSum / baseCount, topSum / topCount};
    return MVMEAS_SUCCESS;
}
