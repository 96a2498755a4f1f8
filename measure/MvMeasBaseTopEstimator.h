#pragma once

#include <array>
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
    double Middle() const { return (base + top) * 0.5; }
    double High() const { return 0.1 * base + 0.9 * top; }
    double Level(double percent) const { return base + (top - base) * percent * 0.01; }
};

// The main-modes estimate of the base and top levels of a pulse waveform: the
// most populated histogram bins of the lower and the upper half, refined to
// the mean of the samples around them. When there are no clear main modes it
// falls back to the first and last samples or to the minimum and maximum, and
// says so with its status.
class MvMeasBaseTopEstimator
{
public:
    MvMeasBaseTopEstimator(const MvMeasWaveform& waveform, double minimum, double maximum);

    ViStatus Estimate(MvMeasBaseTop& result);

private:
    static constexpr int32_t MaxBins = 256;

    MvMeasBaseTop Fallback() const;
    int32_t RawBin(double sample) const;
    void FillHistogram(int32_t binCount);
    int32_t CountUsedBins() const;
    void ChooseBinCount();
    int32_t FindPeak(int32_t firstBin, int32_t endBin, int64_t threshold) const;
    ViStatus MeanAroundBins(int32_t baseBin, int32_t topBin, MvMeasBaseTop& result) const;

    const MvMeasWaveform& m_waveform;
    double m_minimum;
    double m_maximum;
    int32_t m_binCount = MaxBins;
    double m_binWidth = 0.0;
    std::array<int64_t, MaxBins> m_counts{};
};
