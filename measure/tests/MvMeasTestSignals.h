#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "MvMeasStd.h"

// Synthetic signals whose measurements have closed forms, and short ways to
// call the library on them.
namespace MvMeasTest {
constexpr double pi = 3.14159265358979323846;

enum Function : ViInt32
{
    PeakPeak,
    StdDev,
    Minimum,
    Maximum,
    TMin,
    TMax,
    Average,
    Rms,
    CycleAverage,
    CycleRms,
    Amplitude,
    Base,
    Top,
    Overshoot,
    Preshoot,
    Period,
    Frequency,
    PositiveWidth,
    NegativeWidth,
    DutyCycle,
    NegativeDutyCycle,
    RiseTime,
    FallTime,
    ChToChDeltaT,
    PhaseAngle
};

// Random picks from a fixed seed, so every run draws the same records.
class RandomChoices
{
public:
    explicit RandomChoices(uint32_t seed) : m_generator(seed) {}

    int32_t Below(int32_t end) { return std::uniform_int_distribution<int32_t>(0, end - 1)(m_generator); }
    double Between(double low, double high)
    {
        return std::uniform_real_distribution<double>(low, high)(m_generator);
    }
    template <typename T> T Pick(const std::vector<T>& values)
    {
        return values[static_cast<size_t>(Below(static_cast<int32_t>(values.size())))];
    }
    uint32_t Seed() { return static_cast<uint32_t>(m_generator()); }
    template <typename T> void Shuffle(std::vector<T>& values)
    {
        std::shuffle(values.begin(), values.end(), m_generator);
    }

private:
    std::mt19937 m_generator;
};

// Every one-waveform measurement, in table order.
inline const std::vector<ViInt32> allOneWaveform{
    PeakPeak,      StdDev,    Minimum,           Maximum,  TMin,      TMax,
    Average,       Rms,       CycleAverage,      CycleRms, Amplitude, Base,
    Top,           Overshoot, Preshoot,          Period,   Frequency, PositiveWidth,
    NegativeWidth, DutyCycle, NegativeDutyCycle, RiseTime, FallTime};

struct Measured
{
    ViInt32 status;
    double value;
};

// Alternates low and high, halfPeriod samples each, starting low.
inline std::vector<double> SquareWave(int32_t halfPeriod, int32_t count, double low = 0.0, double high = 1.0)
{
    std::vector<double> samples(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) {
        samples[static_cast<size_t>(k)] = (k / halfPeriod) % 2 == 0 ? low : high;
    }
    return samples;
}

// A periodic trapezoid sampled at whole sample times: base up to riseStart,
// a straight rise over riseLength samples, top until fallStart, a straight
// fall over fallLength samples, base until the period ends. Linear
// interpolation between samples reproduces the edges exactly, so every level
// crossing lies where the straight edge crosses it.
struct Trapezoid
{
    double base = -0.2;
    double top = 1.3;
    double riseStart = 30;
    double riseLength = 8;
    double fallStart = 68;
    double fallLength = 12;
    int32_t period = 110;

    double At(double time) const
    {
        const double t = std::fmod(time, period);
        if (t <= riseStart) {
            return base;
        }
        if (t < riseStart + riseLength) {
            return base + (top - base) * (t - riseStart) / riseLength;
        }
        if (t <= fallStart) {
            return top;
        }
        if (t < fallStart + fallLength) {
            return top - (top - base) * (t - fallStart) / fallLength;
        }
        return base;
    }

    // Time of the rising crossing of the level at percent of the amplitude.
    double RiseCrossing(double percent) const { return riseStart + riseLength * percent / 100; }
    double FallCrossing(double percent) const { return fallStart + fallLength * (100 - percent) / 100; }

    std::vector<double> Samples(int32_t periods) const
    {
        std::vector<double> samples(static_cast<size_t>(periods * period));
        for (size_t k = 0; k < samples.size(); ++k) {
            samples[k] = At(static_cast<double>(k));
        }
        return samples;
    }
};

// amplitude * sin(2 pi (k + phase) / samplesPerPeriod) + offset.
inline std::vector<double> Sine(int32_t samplesPerPeriod, int32_t periods, double amplitude,
                                double offset = 0.0, double phase = 0.0)
{
    std::vector<double> samples(static_cast<size_t>(samplesPerPeriod * periods));
    for (size_t k = 0; k < samples.size(); ++k) {
        samples[k] =
            amplitude * std::sin(2 * pi * (static_cast<double>(k) + phase) / samplesPerPeriod) + offset;
    }
    return samples;
}

// 1 - s: swaps rising and falling edges of a signal between 0 and 1.
inline std::vector<double> Mirrored(std::vector<double> samples)
{
    for (double& sample : samples) {
        sample = 1.0 - sample;
    }
    return samples;
}

inline std::vector<double> Ramp(int32_t count, double from, double to)
{
    std::vector<double> samples(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) {
        samples[static_cast<size_t>(k)] = from + (to - from) * k / (count - 1);
    }
    return samples;
}

// Uniform noise in [-amplitude, amplitude], the same on every platform.
inline std::vector<double> WithNoise(std::vector<double> samples, double amplitude, uint32_t seed = 5489u)
{
    std::mt19937 generator(seed);
    for (double& sample : samples) {
        sample += amplitude * (2.0 * generator() / 4294967295.0 - 1.0);
    }
    return samples;
}

inline std::vector<Measured> MeasureList(const std::vector<ViInt32>& functions,
                                         const std::vector<double>& samples,
                                         const std::vector<double>& params = {}, double sampleInterval = 1.0,
                                         double firstTime = 0.0)
{
    const auto count = static_cast<ViInt32>(functions.size());
    std::vector<ViInt32> statuses(functions.size(), -1);
    std::vector<double> results(functions.size(), -1.0);
    const ViStatus status =
        MvMeasCallFunc(functions.data(), count, samples.data(), static_cast<ViInt32>(samples.size()),
                       params.data(), static_cast<ViInt32>(params.size()), sampleInterval, firstTime,
                       statuses.data(), count, results.data(), count);
    std::vector<Measured> measured;
    for (size_t i = 0; i < functions.size(); ++i) {
        measured.push_back({status == MVMEAS_SUCCESS ? statuses[i] : status, results[i]});
    }
    return measured;
}

inline Measured Measure(ViInt32 function, const std::vector<double>& samples,
                        const std::vector<double>& params = {}, double sampleInterval = 1.0,
                        double firstTime = 0.0)
{
    return MeasureList({function}, samples, params, sampleInterval, firstTime)[0];
}

struct Channel
{
    std::vector<double> samples;
    double sampleInterval = 1.0;
    double firstTime = 0.0;
};

inline Measured MeasurePair(ViInt32 function, const Channel& first, const Channel& reference,
                            double levelPercent = 50.0)
{
    Measured measured{-1, -1.0};
    const ViStatus status = MvMeasCallFunc2(
        function, first.samples.data(), static_cast<ViInt32>(first.samples.size()), first.sampleInterval,
        first.firstTime, reference.samples.data(), static_cast<ViInt32>(reference.samples.size()),
        reference.sampleInterval, reference.firstTime, &levelPercent, 1, &measured.status, &measured.value);
    return status == MVMEAS_SUCCESS ? measured : Measured{status, 0.0};
}
} // namespace MvMeasTest
