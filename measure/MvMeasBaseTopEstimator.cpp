#include "MvMeasBaseTopEstimator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "MvMeasStd.h"
#include "MvMeasWaveform.h"

// Built for AVX2 as well, the loader choosing by the processor; once only
// under ThreadSanitizer, which instruments the resolver that chooses, run by
// the loader before the sanitizer's runtime is up; once on processors other
// than x86, which know no AVX2 target.
// GCC names ThreadSanitizer by a macro, clang by a feature.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MV_MEAS_THREAD_SANITIZER
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(MV_MEAS_THREAD_SANITIZER) ||                                     \
    !(defined(__x86_64__) || defined(__i386__))
#define MV_MEAS_CPU_CLONES
#else
#define MV_MEAS_CPU_CLONES [[gnu::target_clones("avx2", "default")]]
#endif

namespace {
// Ends within this share of the full range of the extremes count as the
// base and top levels when the histogram has no clear main modes.
constexpr double endFallbackShare = 0.2;

// The reciprocal of the bin width and its product with a sample's offset are
// each off by at most 2^-53 of their value, so the products with the
// reciprocal made this much smaller and larger enclose the quotient.
constexpr double reciprocalMargin = 0x1p-40;

constexpr uint64_t signBit = uint64_t{1} << 63;

// Scales samples whose sums pass the largest double to sums that cannot:
// with fewer than 2^31 samples the sum stays below 2^-32 of it.
constexpr double hugeSumScale = 0x1p-64;

// Keys in the order of the doubles they stand for, -0 just below +0.
uint64_t OrderedKey(double value)
{
    const auto bits = std::bit_cast<uint64_t>(value);
    return (bits & signBit) != 0 ? ~bits : bits | signBit;
}

double FromOrderedKey(uint64_t key)
{
    return std::bit_cast<double>((key & signBit) != 0 ? key & ~signBit : ~key);
}

bool Within(double sample, double lowest, double end)
{
    return sample >= lowest && !(sample >= end);
}
} // namespace

MvMeasBaseTopEstimator::MvMeasBaseTopEstimator(const MvMeasWaveform& waveform, double minimum, double maximum)
    : m_waveform(waveform), m_minimum(minimum), m_maximum(maximum),
      m_halves(!std::isfinite(maximum - minimum) && std::isfinite(minimum) && std::isfinite(maximum))
{}

ViStatus MvMeasBaseTopEstimator::Estimate(MvMeasBaseTop& result)
{
    result = MvMeasBaseTop{m_minimum, m_maximum};
    // A record of nothing but samples that are not numbers has both
    // extremes at its first sample, as a flat record has.
    if (m_waveform.Count() < 2 || !(m_maximum > m_minimum)) {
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
    result = MeanAroundBins(baseBin, topBin);
    return MVMEAS_SUCCESS;
}

MvMeasBaseTop MvMeasBaseTopEstimator::Fallback() const
{
    const double first = m_waveform.Sample(0);
    const double last = m_waveform.Sample(m_waveform.Count() - 1);
    const double low = std::min(first, last);
    const double high = std::max(first, last);
    // Extremes further apart than the largest double make the range
    // infinite and every share 0, so the ends would always be taken, even
    // both at the middle; the shares are then taken on the halves, which is
    // exact there.
    const double scale = std::isfinite(m_maximum - m_minimum) ? 1.0 : 0.5;
    const double minimum = m_minimum * scale;
    const double maximum = m_maximum * scale;
    const double range = maximum - minimum;
    if ((low * scale - minimum) / range <= endFallbackShare &&
        (maximum - high * scale) / range <= endFallbackShare) {
        return MvMeasBaseTop{low, high};
    }
    return MvMeasBaseTop{m_minimum, m_maximum};
}

// The bin truncated toward zero. Samples that are not numbers or lie far
// outside the extremes land on -2 or binCount + 1, outside every bin that is
// counted or averaged; the others convert exactly. This division defines the
// bin of every sample.
int32_t MvMeasBaseTopEstimator::RawBin(double sample) const
{
    const double position =
        m_halves ? (sample * 0.5 - m_minimum * 0.5) / m_binWidth : (sample - m_minimum) / m_binWidth;
    if (!(position > -2.0)) {
        return -2;
    }
    return position >= m_binCount + 1 ? m_binCount + 1 : static_cast<int32_t>(position);
}

int32_t MvMeasBaseTopEstimator::SlotByDivision(double sample) const
{
    const int32_t bin = RawBin(sample);
    return bin >= -1 && bin <= m_binCount ? bin + FirstBinSlot : Uncounted;
}

void MvMeasBaseTopEstimator::SetBinCount(int32_t binCount)
{
    m_binCount = binCount;
    // Extremes further apart than the largest double made the width infinite
    // and put every sample that is a number but the maximum into bin 0: the
    // width and the offsets are then taken on the halves, which is exact
    // there and keeps every sample's bin.
    m_binWidth =
        m_halves ? (m_maximum * 0.5 - m_minimum * 0.5) / binCount : (m_maximum - m_minimum) / binCount;
    // Below the normal numbers the reciprocal loses its precision (or is
    // infinite), and an infinite width leaves nothing to multiply, nor do
    // offsets that pass the largest double: then every sample is divided.
    m_multiply = !m_halves && std::isnormal(m_binWidth);
    m_lowReciprocal = (1.0 - reciprocalMargin) / m_binWidth;
    m_highReciprocal = (1.0 + reciprocalMargin) / m_binWidth;
}

// Raw bins -1 and binCount count as the first and the last bin.
void MvMeasBaseTopEstimator::CountBins()
{
    m_counts.fill(0);
    for (int32_t bin = -1; bin <= m_binCount; ++bin) {
        m_counts[std::clamp(bin, 0, m_binCount - 1)] += m_rawCounts[bin + FirstBinSlot];
    }
}

// A run of samples at one level falls into one bin, and the increments of a
// single histogram would each wait for the one before; neighbouring samples
// count in separate lane histograms instead, added up at the end.
void MvMeasBaseTopEstimator::FillHistogram(int32_t binCount)
{
    SetBinCount(binCount);
    LaneCounts lanes{};
    const int32_t count = m_waveform.Count();
    for (int32_t first = 0; first < count;) {
        const int32_t end = first + std::min(BlockSize, count - first);
        CountBlock(first, end, lanes);
        first = end;
    }
    for (int32_t slot = 0; slot < Slots; ++slot) {
        m_rawCounts[slot] = 0;
        for (const std::array<int32_t, Slots>& lane : lanes) {
            m_rawCounts[slot] += lane[slot];
        }
    }
    CountBins();
}

// With a normal width the coarser width is the finer one times a power of
// two, exactly, and so is every sample's quotient: the coarser raw bin is
// the finer one divided by the factor, truncated toward zero as the bins
// are. Every sample that is a number lies between the extremes, within raw
// bins 0 to binCount of both, so the samples no bin counts stay the same.
// Without multiplies the samples are binned again.
void MvMeasBaseTopEstimator::Coarsen(int32_t binCount)
{
    if (!m_multiply) {
        FillHistogram(binCount);
        return;
    }
    const int32_t factor = m_binCount / binCount;
    std::array<int64_t, Slots> coarser{};
    for (int32_t bin = -1; bin <= m_binCount; ++bin) {
        coarser[bin / factor + FirstBinSlot] += m_rawCounts[bin + FirstBinSlot];
    }
    coarser[Uncounted] = m_rawCounts[Uncounted];
    SetBinCount(binCount);
    m_rawCounts = coarser;
    CountBins();
}

// The slots come from two multiplies that enclose the quotient of the
// division, in a loop without branches that the compiler vectorises: where
// both products truncate to the same bin, that is the bin the division
// gives. With a normal width, a sample that is a number lies between the
// extremes, so both products lie between 0 and binCount + 1, and one that is
// not a number takes an offset two bins below the minimum, where the products
// truncate to -1 and -2. Next to a bin edge the slot is Divided: the division
// decides. True when some slot is. Built for the processor's wider vectors
// too, where it has them: the same operations on more samples at once.
MV_MEAS_CPU_CLONES bool MvMeasBaseTopEstimator::MultipliedSlots(const double* samples, int32_t size,
                                                                std::array<int32_t, BlockSize>& slots) const
{
    const double minimum = m_minimum;
    const double notANumberOffset = -2.0 * m_binWidth;
    const double lowReciprocal = m_lowReciprocal;
    const double highReciprocal = m_highReciprocal;
    int32_t divided = 0;
    for (int32_t i = 0; i < size; ++i) {
        const double difference = samples[i] - minimum;
        const double offset = difference > notANumberOffset ? difference : notANumberOffset;
        const auto lowBin = static_cast<int32_t>(offset * lowReciprocal);
        const auto highBin = static_cast<int32_t>(offset * highReciprocal);
        const int32_t agree = -static_cast<int32_t>(lowBin == highBin);
        slots[i] = (lowBin + FirstBinSlot) & agree;
        divided |= static_cast<int32_t>(slots[i] == Divided);
    }
    return divided != 0;
}

// Without multiplies (a width that is not a normal number) the division
// bins every sample; with them, only those whose slot the multiplies leave
// open.
void MvMeasBaseTopEstimator::CountBlock(int32_t first, int32_t end, LaneCounts& lanes) const
{
    std::array<int32_t, BlockSize> slots;
    const double* samples = m_waveform.SamplesFrom(first);
    const int32_t size = end - first;
    if (!m_multiply || MultipliedSlots(samples, size, slots)) {
        for (int32_t i = 0; i < size; ++i) {
            slots[i] = m_multiply && slots[i] != Divided ? slots[i] : SlotByDivision(samples[i]);
        }
    }
    int32_t i = 0;
    for (; i + Lanes <= size; i += Lanes) {
        for (int32_t lane = 0; lane < Lanes; ++lane) {
            ++lanes[lane][slots[i + lane]];
        }
    }
    for (; i < size; ++i) {
        ++lanes[0][slots[i]];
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
            Coarsen(coarser);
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

// The samples of the bins from one below to one above a peak bin.
int64_t MvMeasBaseTopEstimator::CountAround(int32_t bin) const
{
    return m_rawCounts[bin - 1 + FirstBinSlot] + m_rawCounts[bin + FirstBinSlot] +
           m_rawCounts[bin + 1 + FirstBinSlot];
}

// The smallest sample value whose bin is the given one or higher; not a
// number when even the maximum lies below that bin. The bin never decreases
// as the sample grows and every sample that is a number lies between the
// extremes, so a search over the doubles between them finds the value: it
// starts where the bin's lower edge should lie and gallops away from there,
// then bisects; a few divisions in all.
double MvMeasBaseTopEstimator::LowestSampleInBin(int32_t bin) const
{
    const auto reaches = [this, bin](uint64_t key) { return RawBin(FromOrderedKey(key)) >= bin; };
    uint64_t below = OrderedKey(m_minimum);
    uint64_t above = OrderedKey(m_maximum);
    if (reaches(below)) {
        return m_minimum;
    }
    if (!reaches(above)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const double edge = m_halves ? 2.0 * (m_minimum * 0.5 + bin * m_binWidth) : m_minimum + bin * m_binWidth;
    uint64_t probe = std::clamp(OrderedKey(edge), below, above);
    for (uint64_t step = 1; below < probe && probe < above; step *= 2) {
        if (reaches(probe)) {
            above = probe;
            probe = probe - below > step ? probe - step : below;
        } else {
            below = probe;
            probe = above - probe > step ? probe + step : above;
        }
    }
    while (above - below > 1) {
        const uint64_t middle = below + (above - below) / 2;
        (reaches(middle) ? above : below) = middle;
    }
    return FromOrderedKey(above);
}

// The samples within one bin of a peak form a range of sample values, found
// once, so the pass over the samples only compares; their counts are the
// histogram's. A peak bin holds samples, so neither mean is empty. Noise
// scatters samples in and out of the bins around a level at random, so the
// selection is a mask, not a branch that would mispredict.
MvMeasBaseTop MvMeasBaseTopEstimator::MeanAroundBins(int32_t baseBin, int32_t topBin) const
{
    const double baseLowest = LowestSampleInBin(baseBin - 1);
    const double baseEnd = LowestSampleInBin(baseBin + 2);
    const double topLowest = LowestSampleInBin(topBin - 1);
    const double topEnd = LowestSampleInBin(topBin + 2);
    const auto meansScaledBy = [&](double scale) {
        double baseSum = 0.0;
        double topSum = 0.0;
        for (int32_t index = 0; index < m_waveform.Count(); ++index) {
            const double sample = m_waveform.Sample(index);
            baseSum += Within(sample, baseLowest, baseEnd) ? sample * scale : 0.0;
            topSum += Within(sample, topLowest, topEnd) ? sample * scale : 0.0;
        }
        return MvMeasBaseTop{baseSum / CountAround(baseBin), topSum / CountAround(topBin)};
    };
    const MvMeasBaseTop means = meansScaledBy(1.0);
    if (std::isfinite(means.base) && std::isfinite(means.top)) {
        return means;
    }
    // The sum of samples near the largest double passes it, though their
    // mean does not: they are summed again scaled down by a power of two,
    // which is exact for samples that large. Only the level whose sum passed
    // it takes that mean: tiny samples of the other, scaled down too, would
    // fall below the normal numbers and lose their digits.
    const MvMeasBaseTop scaled = meansScaledBy(hugeSumScale);
    return MvMeasBaseTop{std::isfinite(means.base) ? means.base : scaled.base / hugeSumScale,
                         std::isfinite(means.top) ? means.top : scaled.top / hugeSumScale};
}
