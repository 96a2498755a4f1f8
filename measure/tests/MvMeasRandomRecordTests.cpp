#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "MvMeasTestSignals.h"

using namespace MvMeasTest;

namespace {
// Records of finite samples within +-1e6 of the kinds that reach the corner
// cases: a few exact levels (flat stretches, samples exactly at the levels
// asked for), pulses with a little noise, uniform noise and random walks,
// from empty to a few hundred samples.
class RandomRecords : public RandomChoices
{
public:
    using RandomChoices::RandomChoices;

    std::vector<double> Next()
    {
        switch (Below(4)) {
        case 0:
            return FewLevels();
        case 1:
            return NoisyPulses();
        case 2:
            return Uniform();
        default:
            return RandomWalk();
        }
    }

private:
    std::vector<double> FewLevels()
    {
        const std::vector<double> levels{-1e6, -1.0, 0.0, 0.25, 0.5, 1.0, 3.0, 1e6};
        std::vector<double> used(static_cast<size_t>(2 + Below(3)));
        for (double& level : used) {
            level = Pick(levels);
        }
        std::vector<double> samples;
        const int32_t count = Below(80);
        while (static_cast<int32_t>(samples.size()) < count) {
            samples.insert(samples.end(), static_cast<size_t>(Below(12)) + 1, Pick(used));
        }
        return samples;
    }

    std::vector<double> NoisyPulses()
    {
        const int32_t halfPeriod = 1 + Below(20);
        const double scale = Pick(std::vector<double>{1e-3, 1.0, 1e6});
        std::vector<double> samples = SquareWave(halfPeriod, Below(300), -scale * Between(0.0, 1.0), scale);
        for (double& sample : samples) {
            sample += scale * Pick(std::vector<double>{0.0, 0.0, 0.01, 0.3}) * Between(-1.0, 1.0);
        }
        return samples;
    }

    std::vector<double> Uniform()
    {
        std::vector<double> samples(static_cast<size_t>(Below(80)));
        for (double& sample : samples) {
            sample = Between(-1e6, 1e6);
        }
        return samples;
    }

    std::vector<double> RandomWalk()
    {
        std::vector<double> samples(static_cast<size_t>(Below(200)));
        double level = 0.0;
        for (double& sample : samples) {
            level = std::clamp(level + Pick(std::vector<double>{-1.0, 0.0, 0.0, 1.0}) * 1e4, -1e6, 1e6);
            sample = level;
        }
        return samples;
    }
};

// Parameters in list order: level percentages from the usual to the
// unusual, baselines from the record's own samples.
std::vector<double> RandomParams(RandomRecords& random, const std::vector<double>& samples)
{
    const std::vector<double> percents{-20, 0, 10, 50, 90, 100, 150};
    std::vector<double> params;
    for (const ViInt32 function : allOneWaveform) {
        switch (function) {
        case CycleAverage:
        case CycleRms:
        case Period:
        case Frequency:
            params.push_back(samples.empty() ? 0.0 : random.Pick(samples));
            params.push_back(random.Pick(std::vector<double>{0.0, 0.1, 1.0, 1e4}));
            break;
        case RiseTime:
        case FallTime:
            params.push_back(random.Pick(percents));
            params.push_back(random.Pick(percents));
            break;
        case PositiveWidth:
        case NegativeWidth:
        case DutyCycle:
        case NegativeDutyCycle:
            params.push_back(random.Pick(percents));
            break;
        default:
            break;
        }
    }
    return params;
}
} // namespace

TEST(MvMeasRandomRecords, EverySuccessHasAFiniteValue)
{
    RandomRecords random(20240611u);
    std::vector<int32_t> successes(allOneWaveform.size(), 0);
    std::array<int32_t, 2> pairSuccesses{};
    for (int32_t record = 0; record < 1500; ++record) {
        SCOPED_TRACE(record);
        const std::vector<double> samples = random.Next();
        const double interval = random.Pick(std::vector<double>{1e-9, 0.25, 1.0});
        const std::vector<Measured> measured =
            MeasureList(allOneWaveform, samples, RandomParams(random, samples), interval, -3.0);
        for (size_t i = 0; i < measured.size(); ++i) {
            SCOPED_TRACE(allOneWaveform[i]);
            EXPECT_TRUE(measured[i].status != MVMEAS_SUCCESS || std::isfinite(measured[i].value));
            successes[i] += measured[i].status == MVMEAS_SUCCESS ? 1 : 0;
        }
        const Channel reference{random.Next(), interval, 1e-6};
        for (const ViInt32 function : {ChToChDeltaT, PhaseAngle}) {
            SCOPED_TRACE(function);
            const Measured pair = MeasurePair(function, {samples, interval, -3.0}, reference,
                                              random.Pick(std::vector<double>{0, 10, 50, 100}));
            EXPECT_TRUE(pair.status != MVMEAS_SUCCESS || std::isfinite(pair.value));
            pairSuccesses[function == ChToChDeltaT ? 0 : 1] += pair.status == MVMEAS_SUCCESS ? 1 : 0;
        }
    }
    // The records give every function values to check, not only refusals.
    for (size_t i = 0; i < successes.size(); ++i) {
        EXPECT_GT(successes[i], 0) << allOneWaveform[i];
    }
    EXPECT_GT(pairSuccesses[0], 0);
    EXPECT_GT(pairSuccesses[1], 0);
}
