#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "MvVisaTypes.h"

class MvMeasWaveform;

// Base and top levels of a pulse waveform, and the reference levels that
// edge and width measurements cross.
struct MvMeasBaseTop
{
    double base = 0.0;
    double top = 0.0;

    double Amplitude() const { return top - base; }
    double Low() const { return 0.9 * base + 0.1 * top; }
    // Levels near the largest double pass it in the sum of base and top, or
    // in the amplitude times a percentage before its hundredth is taken, though
    // the level itself does not: those are taken again on the halves of both
    // levels, which is exact there.
    double Middle() const
    {
        const double sum = base + top;
        return std::isfinite(sum) ? sum * 0.5 : base * 0.5 + top * 0.5;
    }
    double High() const { return 0.1 * base + 0.9 * top; }
    double Level(double percent) const
    {
        const double level = base + (top - base) * percent * 0.01;
        if (std::isfinite(level) || !std::isfinite(base) || !std::isfinite(top)) {
            return level;
        }
        return 2.0 * (base * 0.5 + (top * 0.5 - base * 0.5) * (percent * 0.01));
    }
};

// The main-modes estimate of the base and top levels of a pulse waveform: the
// most populated histogram bins of the lower and the upper half, refined to
// the mean of the samples around them. When there are no clear main modes it
// falls back to the first and last samples or to the minimum and maximum, and
// says so with its status.
//
// The minimum and maximum must be the extremes of the waveform's samples that
// are numbers, as MvMeasWaveform::ScanRecord finds them.
class MvMeasBaseTopEstimator
{
public:
    MvMeasBaseTopEstimator(const MvMeasWaveform& waveform, double minimum, double maximum);

    ViStatus Estimate(MvMeasBaseTop& result);

private:
    static constexpr int32_t MaxBins = 256;
    // The slots of the raw histogram: slot 0 marks a sample whose bin the
    // division decides, raw bins -1 to binCount count in the slots from
    // FirstBinSlot - 1 on, and the last slot takes the samples that no bin
    // counts.
    static constexpr int32_t Divided = 0;
    static constexpr int32_t FirstBinSlot = 2;
    static constexpr int32_t Slots = MaxBins + FirstBinSlot + 2;
    static constexpr int32_t Uncounted = Slots - 1;
    // Samples are binned in blocks of this many, and neighbouring samples
    // are counted in this many separate histograms.
    static constexpr int32_t BlockSize = 256;
    static constexpr int32_t Lanes = 4;
    using LaneCounts = std::array<std::array<int32_t, Slots>, Lanes>;

    MvMeasBaseTop Fallback() const;
    int32_t RawBin(double sample) const;
    int32_t SlotByDivision(double sample) const;
    void SetBinCount(int32_t binCount);
    void CountBins();
    void FillHistogram(int32_t binCount);
    // The histogram of a coarser bin count, from the finer one filled.
    void Coarsen(int32_t binCount);
    void CountBlock(int32_t first, int32_t end, LaneCounts& lanes) const;
    bool MultipliedSlots(const double* samples, int32_t size, std::array<int32_t, BlockSize>& slots) const;
    int32_t CountUsedBins() const;
    void ChooseBinCount();
    int32_t FindPeak(int32_t firstBin, int32_t endBin, int64_t threshold) const;
    int64_t CountAround(int32_t bin) const;
    double LowestSampleInBin(int32_t bin) const;
    MvMeasBaseTop MeanAroundBins(int32_t baseBin, int32_t topBin) const;

    const MvMeasWaveform& m_waveform;
    double m_minimum;
    double m_maximum;
    // Offsets from the minimum and the bin width are taken on the halves.
    bool m_halves;
    int32_t m_binCount = MaxBins;
    double m_binWidth = 0.0;
    double m_lowReciprocal = 0.0;
    double m_highReciprocal = 0.0;
    // False when every sample is divided.
    bool m_multiply = false;
    std::array<int64_t, Slots> m_rawCounts{};
    std::array<int64_t, MaxBins> m_counts{};
};
