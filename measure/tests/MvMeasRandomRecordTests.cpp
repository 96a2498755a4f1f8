#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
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

namespace {
// How a transformed record's results follow from the original's, function
// by function: the result is the original result of the function `from`
// times `factor` plus `shift`, with the same status. A null factor leaves
// the function unchecked.
struct Prediction
{
    ViInt32 from = 0;
    double factor = 0.0;
    double shift = 0.0;
};

bool IsTimeFunction(ViInt32 function)
{
    return function == Period || function == PositiveWidth || function == NegativeWidth ||
           function == RiseTime || function == FallTime;
}

// The index of each function's first parameter in the parameters of
// allOneWaveform.
std::vector<size_t> ParamStarts()
{
    std::vector<size_t> starts;
    size_t next = 0;
    for (const ViInt32 function : allOneWaveform) {
        starts.push_back(next);
        ViInt32 count = 0;
        MvMeasNumParam(function, &count);
        next += static_cast<size_t>(count);
    }
    return starts;
}

// Random parameters for allOneWaveform whose cycle measurements share the
// baseline and hysteresis of the first of them, as the call's crossings do.
std::vector<double> SharedCycleParams(RandomRecords& random, const std::vector<double>& samples,
                                      const std::vector<size_t>& starts)
{
    std::vector<double> params = RandomParams(random, samples);
    for (const ViInt32 function : {CycleRms, Period, Frequency}) {
        params[starts[function]] = params[starts[CycleAverage]];
        params[starts[function] + 1] = params[starts[CycleAverage] + 1];
    }
    return params;
}

void ExpectPredicted(const std::vector<Measured>& original, const std::vector<Measured>& transformed,
                     const std::vector<Prediction>& predictions)
{
    for (size_t i = 0; i < allOneWaveform.size(); ++i) {
        const Prediction& p = predictions[i];
        if (p.factor == 0.0) {
            continue;
        }
        SCOPED_TRACE(allOneWaveform[i]);
        const Measured& before = original[static_cast<size_t>(p.from)];
        EXPECT_EQ(before.status, transformed[i].status);
        if (before.status == MVMEAS_SUCCESS && transformed[i].status == MVMEAS_SUCCESS) {
            EXPECT_EQ(before.value * p.factor + p.shift, transformed[i].value);
        }
    }
}
} // namespace

// Transforms whose effect on every result is exact in floating point: the
// samples scaled by a power of two, the time axis scaled by two, the record
// moved in time by a step every time in the record holds exactly, and the
// samples negated (for the measurements that need no base and top levels).
// The cycle measurements share the crossings of the first of them in a
// call, so all four get the same baseline and hysteresis here.
TEST(MvMeasRandomRecords, ExactTransformsGiveThePredictedResults)
{
    RandomRecords random(20260101u);
    const std::vector<size_t> starts = ParamStarts();
    for (int32_t record = 0; record < 1500; ++record) {
        SCOPED_TRACE(record);
        const std::vector<double> samples = random.Next();
        std::vector<double> params = SharedCycleParams(random, samples, starts);
        const double interval = random.Pick(std::vector<double>{0x1p-30, 0.25, 1.0});
        const double firstTime = -3.0;
        const std::vector<Measured> original =
            MeasureList(allOneWaveform, samples, params, interval, firstTime);
        std::vector<Prediction> same(allOneWaveform.size());
        for (size_t i = 0; i < same.size(); ++i) {
            same[i] = {allOneWaveform[i], 1.0, 0.0};
        }

        {
            SCOPED_TRACE("samples scaled");
            const double k = std::ldexp(1.0, random.Below(7) - 3);
            std::vector<double> scaled = samples;
            for (double& sample : scaled) {
                sample *= k;
            }
            std::vector<double> scaledParams = params;
            for (const ViInt32 function : {CycleAverage, CycleRms, Period, Frequency}) {
                scaledParams[starts[function]] *= k;
                scaledParams[starts[function] + 1] *= k;
            }
            std::vector<Prediction> predicted = same;
            for (const ViInt32 function : {PeakPeak, StdDev, Minimum, Maximum, Average, Rms, CycleAverage,
                                           CycleRms, Amplitude, Base, Top}) {
                predicted[function].factor = k;
            }
            ExpectPredicted(original, MeasureList(allOneWaveform, scaled, scaledParams, interval, firstTime),
                            predicted);
        }
        {
            SCOPED_TRACE("time axis scaled");
            std::vector<Prediction> predicted = same;
            for (const ViInt32 function : allOneWaveform) {
                if (IsTimeFunction(function) || function == TMin || function == TMax) {
                    predicted[function].factor = 2.0;
                }
            }
            predicted[Frequency].factor = 0.5;
            ExpectPredicted(original,
                            MeasureList(allOneWaveform, samples, params, 2.0 * interval, 2.0 * firstTime),
                            predicted);
        }
        {
            SCOPED_TRACE("record moved in time");
            const double moved = random.Pick(std::vector<double>{-2.0, 0.5, 7.0});
            std::vector<Prediction> predicted = same;
            predicted[TMin].shift = moved;
            predicted[TMax].shift = moved;
            ExpectPredicted(original,
                            MeasureList(allOneWaveform, samples, params, interval, firstTime + moved),
                            predicted);
        }
        {
            SCOPED_TRACE("samples negated");
            std::vector<double> negated = samples;
            for (double& sample : negated) {
                sample = -sample;
            }
            std::vector<double> negatedParams = params;
            for (const ViInt32 function : {CycleAverage, CycleRms, Period, Frequency}) {
                negatedParams[starts[function]] = -negatedParams[starts[function]];
            }
            std::vector<Prediction> predicted(allOneWaveform.size());
            for (const ViInt32 function : {PeakPeak, StdDev, Rms}) {
                predicted[function] = {function, 1.0, 0.0};
            }
            predicted[Average] = {Average, -1.0, 0.0};
            // Without hysteresis a first sample exactly on the baseline counts
            // as above it either way, so only a band keeps the crossings
            // mirrored.
            if (params[starts[CycleAverage] + 1] > 0.0) {
                for (const ViInt32 function : {CycleRms, Period, Frequency}) {
                    predicted[function] = {function, 1.0, 0.0};
                }
                predicted[CycleAverage] = {CycleAverage, -1.0, 0.0};
            }
            predicted[Minimum] = {Maximum, -1.0, 0.0};
            predicted[Maximum] = {Minimum, -1.0, 0.0};
            predicted[TMin] = {TMax, 1.0, 0.0};
            predicted[TMax] = {TMin, 1.0, 0.0};
            ExpectPredicted(original,
                            MeasureList(allOneWaveform, negated, negatedParams, interval, firstTime),
                            predicted);
        }
    }
}

// Scaling the samples by a power of two changes no comparison and scales
// every level exactly, as long as no sample leaves the normal numbers: so a
// record scaled up to just below the largest double, or down to just above
// the smallest normal one, must measure what the record itself measures,
// the levels scaled back. These are the records whose sums, squares, bin
// widths and level differences pass the largest double or vanish on the
// way, each taken on its own path. Only the crossing levels of the widths,
// duty cycles and edge times, a percentage of an amplitude that passes the
// largest double, are rounded otherwise there; those are left to the
// records scaled down.
TEST(MvMeasRandomRecords, RecordsScaledToTheEndsOfTheDoublesMeasureAlike)
{
    RandomRecords random(20270103u);
    const std::vector<size_t> starts = ParamStarts();
    const std::vector<ViInt32> levels{PeakPeak,     StdDev,   Minimum,   Maximum, Average, Rms,
                                      CycleAverage, CycleRms, Amplitude, Base,    Top};
    const std::vector<ViInt32> crossingLevels{PositiveWidth,     NegativeWidth, DutyCycle,
                                              NegativeDutyCycle, RiseTime,      FallTime};
    const auto contains = [](const std::vector<ViInt32>& list, ViInt32 function) {
        return std::find(list.begin(), list.end(), function) != list.end();
    };
    for (int32_t record = 0; record < 1500; ++record) {
        SCOPED_TRACE(record);
        const std::vector<double> samples = random.Next();
        double largest = 0.0;
        for (const double sample : samples) {
            largest = std::max(largest, std::fabs(sample));
        }
        if (largest == 0.0) {
            continue;
        }
        const std::vector<double> params = SharedCycleParams(random, samples, starts);
        const std::vector<Measured> original = MeasureList(allOneWaveform, samples, params, 0.25, -3.0);
        for (const bool up : {true, false}) {
            SCOPED_TRACE(up ? "scaled up" : "scaled down");
            const int32_t exponent = (up ? 1021 : -960) - std::ilogb(largest);
            std::vector<double> scaled = samples;
            for (double& sample : scaled) {
                sample = std::ldexp(sample, exponent);
            }
            std::vector<double> scaledParams = params;
            for (const ViInt32 function : {CycleAverage, CycleRms, Period, Frequency}) {
                scaledParams[starts[function]] = std::ldexp(scaledParams[starts[function]], exponent);
                scaledParams[starts[function] + 1] = std::ldexp(scaledParams[starts[function] + 1], exponent);
            }
            const std::vector<Measured> measured =
                MeasureList(allOneWaveform, scaled, scaledParams, 0.25, -3.0);
            for (size_t i = 0; i < allOneWaveform.size(); ++i) {
                const ViInt32 function = allOneWaveform[i];
                if (up && contains(crossingLevels, function)) {
                    continue;
                }
                SCOPED_TRACE(function);
                EXPECT_EQ(original[i].status, measured[i].status);
                if (original[i].status == MVMEAS_SUCCESS && measured[i].status == MVMEAS_SUCCESS) {
                    const bool level = contains(levels, function);
                    EXPECT_EQ(level ? std::ldexp(original[i].value, exponent) : original[i].value,
                              measured[i].value);
                }
            }
        }
    }
}

// Every intermediate result is shared within a call, so a measurement gives
// the same result whatever else the call computes and in whatever order:
// alone, and within a shuffled list of all of them.
TEST(MvMeasRandomRecords, ResultsDoNotDependOnTheOtherMeasurementsOfTheCall)
{
    RandomRecords random(20260102u);
    const std::vector<size_t> starts = ParamStarts();
    for (int32_t record = 0; record < 800; ++record) {
        SCOPED_TRACE(record);
        const std::vector<double> samples = random.Next();
        std::vector<double> params = SharedCycleParams(random, samples, starts);
        const std::vector<Measured> all = MeasureList(allOneWaveform, samples, params, 0.25, 1.0);
        std::vector<size_t> order(allOneWaveform.size());
        for (size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        random.Shuffle(order);
        std::vector<ViInt32> shuffled;
        std::vector<double> shuffledParams;
        for (const size_t i : order) {
            shuffled.push_back(allOneWaveform[i]);
            const size_t end = i + 1 < starts.size() ? starts[i + 1] : params.size();
            shuffledParams.insert(shuffledParams.end(),
                                  params.begin() + static_cast<std::ptrdiff_t>(starts[i]),
                                  params.begin() + static_cast<std::ptrdiff_t>(end));
        }
        const std::vector<Measured> reordered = MeasureList(shuffled, samples, shuffledParams, 0.25, 1.0);
        for (size_t k = 0; k < order.size(); ++k) {
            const size_t i = order[k];
            SCOPED_TRACE(allOneWaveform[i]);
            const size_t end = i + 1 < starts.size() ? starts[i + 1] : params.size();
            const Measured alone =
                MeasureList({allOneWaveform[i]}, samples,
                            std::vector<double>(params.begin() + static_cast<std::ptrdiff_t>(starts[i]),
                                                params.begin() + static_cast<std::ptrdiff_t>(end)),
                            0.25, 1.0)[0];
            for (const Measured& other : {reordered[k], alone}) {
                EXPECT_EQ(all[i].status, other.status);
                if (all[i].status == MVMEAS_SUCCESS) {
                    EXPECT_EQ(all[i].value, other.value);
                }
            }
        }
    }
}

// Negating a pulse train swaps its rising and falling edges and its high and
// low parts: on noisy pulses (no sample exactly on a level) whose base and
// top levels come out mirrored, each edge and width measurement equals its
// mirror's on the original at the mirrored levels. The levels are computed
// from the mirrored base and top, so they agree to rounding only.
TEST(MvMeasRandomRecords, NegatedPulsesSwapEdgesAndWidths)
{
    RandomChoices random(20260103u);
    int32_t mirroredEstimates = 0;
    for (int32_t record = 0; record < 1000; ++record) {
        SCOPED_TRACE(record);
        const int32_t period = 20 + random.Below(80);
        const int32_t rise = 1 + random.Below(period / 4);
        const int32_t fall = 1 + random.Below(period / 4);
        const int32_t high = rise + random.Below(period / 2);
        const int32_t phase = random.Below(period);
        const double low = random.Between(-1.0, 0.0);
        const double top = random.Between(0.5, 2.0);
        std::vector<double> samples(static_cast<size_t>(2 + random.Below(400)));
        for (size_t k = 0; k < samples.size(); ++k) {
            const int32_t t = (static_cast<int32_t>(k) + phase) % period;
            const double value = t < rise          ? low + (top - low) * t / rise
                                 : t < high        ? top
                                 : t < high + fall ? top - (top - low) * (t - high) / fall
                                                   : low;
            samples[k] = value + random.Between(-0.02, 0.02);
        }
        const double width = random.Between(20.0, 80.0);
        const double level1 = random.Between(5.0, 40.0);
        const double level2 = random.Between(60.0, 95.0);
        const std::vector<ViInt32> functions{Base,          Top,       Amplitude,        Overshoot,
                                             Preshoot,      RiseTime,  FallTime,         PositiveWidth,
                                             NegativeWidth, DutyCycle, NegativeDutyCycle};
        std::vector<double> negated = samples;
        for (double& sample : negated) {
            sample = -sample;
        }
        const std::vector<Measured> original = MeasureList(
            functions, samples, {level1, level2, level1, level2, width, width, width, width}, 0.5, 0.0);
        const std::vector<Measured> mirrored =
            MeasureList(functions, negated,
                        {100 - level2, 100 - level1, 100 - level2, 100 - level1, 100 - width, 100 - width,
                         100 - width, 100 - width},
                        0.5, 0.0);
        if (original[0].value != -mirrored[1].value || original[1].value != -mirrored[0].value) {
            continue;
        }
        ++mirroredEstimates;
        // Index pairs into functions: original, mirrored.
        const std::array<std::array<size_t, 2>, 9> pairs{
            {{2, 2}, {3, 3}, {4, 4}, {5, 6}, {6, 5}, {7, 8}, {8, 7}, {9, 10}, {10, 9}}};
        for (const auto& [from, to] : pairs) {
            SCOPED_TRACE(functions[from]);
            EXPECT_EQ(original[from].status, mirrored[to].status);
            if (original[from].status == MVMEAS_SUCCESS && mirrored[to].status == MVMEAS_SUCCESS) {
                EXPECT_NEAR(original[from].value, mirrored[to].value,
                            1e-9 * std::max(1.0, std::fabs(original[from].value)));
            }
        }
    }
    // Most estimates mirror; the records test something.
    EXPECT_GT(mirroredEstimates, 500);
}
