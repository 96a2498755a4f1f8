#include "UTlSineFit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr int32_t sineFitTestCapacity = 4000;
constexpr int32_t sineFitTestMinPeakToPeak = 3000;

struct InterleavedSine
{
    double amplitude = 20000.0;
    double frequency = 0.0123; // cycles per sample of the whole record
    double phase = 0.4;
    double offset = 150.0;
    std::vector<double> skews; // per ADC, in samples
};

// 16-bit codes of a sine sampled by interleaved ADCs, ADC k taking samples
// k, k + N, ... late by its skew, with Gaussian noise of a fixed seed.
std::vector<int16_t> InterleavedRecord(const InterleavedSine& sine, int n, double noiseSigma, unsigned seed)
{
    std::mt19937 generator(seed);
    // A normal distribution needs a spread above 0; a record without noise
    // takes none from it.
    std::normal_distribution<double> noise(0.0, noiseSigma > 0.0 ? noiseSigma : 1.0);
    const std::size_t adcs = sine.skews.empty() ? 1 : sine.skews.size();
    std::vector<int16_t> record(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double skew = sine.skews.empty() ? 0.0 : sine.skews[static_cast<std::size_t>(i) % adcs];
        const double value =
            sine.amplitude * std::sin(2.0 * std::numbers::pi * sine.frequency * (i + skew) + sine.phase) +
            sine.offset + (noiseSigma > 0.0 ? noise(generator) : 0.0);
        record[static_cast<std::size_t>(i)] = static_cast<int16_t>(std::lround(value));
    }
    return record;
}

UTlSineFitInputData WholeRecord(const std::vector<int16_t>& record, int32_t fullScale = 65536)
{
    return UTlSineFitInputData{record.data(), static_cast<int32_t>(record.size()), 1, 1e9, fullScale};
}

} // namespace

TEST(UTlSineFit, RecoversTheSineOfANoisyRecord)
{
    InterleavedSine sine;
    const auto record = InterleavedRecord(sine, 4000, 3.0, 11);
    UTlSineFit fitter(sineFitTestCapacity, sineFitTestMinPeakToPeak);
    UTlSineFitResult result;
    ASSERT_EQ(fitter.FitMain(WholeRecord(record), &result), UTlSineFit::Success);

    // Noise sigma 3 codes over 4000 samples: amplitude and offset within a
    // few tenths of a code, frequency and phase far finer.
    EXPECT_NEAR(result.amplitude, sine.amplitude, 0.5);
    EXPECT_NEAR(result.offset, sine.offset, 0.5);
    EXPECT_NEAR(result.frequency, sine.frequency, 1e-7);
    EXPECT_NEAR(result.omega, 2.0 * std::numbers::pi * sine.frequency, 1e-6);
    EXPECT_NEAR(result.phase, sine.phase, 1e-4);
    EXPECT_EQ(result.samplesUsed, 4000);
    EXPECT_NEAR(result.periods, 4000 * sine.frequency, 1e-3);
    EXPECT_GE(result.iterations, 1);
}

TEST(UTlSineFit, PhaseIsWrappedIntoTheHalfOpenCircle)
{
    InterleavedSine sine;
    sine.phase = 3.0;
    const auto record = InterleavedRecord(sine, 3000, 3.0, 12);
    UTlSineFit fitter(sineFitTestCapacity, sineFitTestMinPeakToPeak);
    UTlSineFitResult result;
    ASSERT_EQ(fitter.FitMain(WholeRecord(record), &result), UTlSineFit::Success);
    EXPECT_GT(result.phase, -std::numbers::pi);
    EXPECT_LE(result.phase, std::numbers::pi);
    EXPECT_NEAR(result.phase, 3.0, 1e-4);
}

TEST(UTlSineFit, RefusesRecordsItCannotFit)
{
    InterleavedSine sine;
    sine.frequency = 0.15;
    const auto fast = InterleavedRecord(sine, 40, 0.0, 1);
    UTlSineFit fitter(sineFitTestCapacity, sineFitTestMinPeakToPeak);
    UTlSineFitResult result;
    EXPECT_EQ(fitter.FitMain(WholeRecord(fast), &result), UTlSineFit::Success);

    const std::vector<int16_t> shorter(fast.begin(), fast.end() - 1);
    EXPECT_EQ(fitter.FitMain(WholeRecord(shorter), &result), UTlSineFit::TooFewSamples);
    EXPECT_EQ(fitter.FitMain(WholeRecord(fast, 0), &result), UTlSineFit::FullScaleZero);
    EXPECT_EQ(fitter.FitMain(WholeRecord(fast), nullptr), UTlSineFit::NoResultRecord);

    InterleavedSine small;
    small.amplitude = 14.5;
    const auto flat = InterleavedRecord(small, 1000, 0.0, 1);
    UTlSineFit eightBit(sineFitTestCapacity, 30);
    EXPECT_EQ(eightBit.FitMain(WholeRecord(flat), &result), UTlSineFit::PeakToPeakTooSmall);

    // More samples than the residual array holds are refused before use.
    const auto big = InterleavedRecord(InterleavedSine{}, 2000, 0.0, 1);
    UTlSineFit tiny(1000, sineFitTestMinPeakToPeak);
    EXPECT_EQ(tiny.FitMain(WholeRecord(big), &result), UTlSineFit::TooManySamples);
}

TEST(UTlSineFit, GrowsTheBlockUntilTenCrossingsAreSeen)
{
    // Three periods per thousand samples: six crossings in the first block.
    InterleavedSine slow;
    slow.frequency = 0.003;
    UTlSineFit fitter(sineFitTestCapacity, sineFitTestMinPeakToPeak);
    UTlSineFitResult result;

    const auto thousand = InterleavedRecord(slow, 1000, 3.0, 5);
    EXPECT_EQ(fitter.FitMain(WholeRecord(thousand), &result), UTlSineFit::TooFewCrossings);

    const auto longer = InterleavedRecord(slow, 3000, 3.0, 5);
    ASSERT_EQ(fitter.FitMain(WholeRecord(longer), &result), UTlSineFit::Success);
    EXPECT_NEAR(result.frequency, slow.frequency, 1e-6);
    EXPECT_EQ(result.samplesUsed, 3000);
}

TEST(UTlSineFit, CountsRisingAndFallingCrossingsWithHysteresis)
{
    const std::vector<int16_t> square = {0, 0, 100, 100, 0, 0, 100, 100, 0};
    double positions[10] = {};
    // Middle 50, hysteresis 5: levels 55 and 45.
    EXPECT_EQ(UTlSineFit::GetPosXing(square.data(), 9, 0, 55), 2);
    EXPECT_EQ(UTlSineFit::GetNegXing(square.data(), 9, 2, 45), 4);
    EXPECT_EQ(UTlSineFit::GetPosXing(square.data(), 9, 7, 55), 0);
    const int32_t stored = UTlSineFit::GetZeroCrossings(square.data(), 9, 0, 100, positions, 10);
    ASSERT_EQ(stored, 4);
    EXPECT_DOUBLE_EQ(positions[0], 1.55);
    EXPECT_DOUBLE_EQ(positions[1], 3.55);
    EXPECT_DOUBLE_EQ(positions[2], 5.55);
    EXPECT_DOUBLE_EQ(positions[3], 7.55);

    // Positions are interpolated between the sample before the crossing and
    // the one at it: 1 + (55 - 20) / (70 - 20) and 4 + (45 - 100) / (30 - 100).
    const std::vector<int16_t> ramp = {0, 20, 70, 100, 100, 30, 0};
    ASSERT_EQ(UTlSineFit::GetZeroCrossings(ramp.data(), 7, 0, 100, positions, 10), 2);
    EXPECT_DOUBLE_EQ(positions[0], 1.7);
    EXPECT_DOUBLE_EQ(positions[1], 4.0 + 55.0 / 70.0);

    // The stored count is kept even and within the array.
    EXPECT_EQ(UTlSineFit::GetZeroCrossings(square.data(), 9, 0, 100, positions, 3), 2);

    double slope = 0.0;
    double intercept = 0.0;
    const double same[3] = {2.0, 2.0, 2.0};
    EXPECT_EQ(UTlSineFit::ComputeLinFit(same, 3, slope, intercept), UTlSineFit::SingularCrossingFit);
    EXPECT_EQ(UTlSineFit::ComputeLinFit(positions, 4, slope, intercept), UTlSineFit::Success);
    EXPECT_NEAR(slope, 0.5, 1e-12);
}

TEST(UTlSineFit, InterleavedAdcsWithoutSkewHaveNoDelay)
{
    InterleavedSine sine;
    sine.skews = {0.0, 0.0, 0.0, 0.0};
    const auto record = InterleavedRecord(sine, 4000, 3.0, 21);
    UTlSineFit fitter(sineFitTestCapacity, sineFitTestMinPeakToPeak);
    double delays[4] = {1, 1, 1, 1};
    ASSERT_EQ(fitter.Fit(4000, 4, 4e9, 65536.0, record.data(), delays), UTlSineFit::Success);
    EXPECT_EQ(delays[0], 0.0);
    for (int adc = 1; adc < 4; ++adc)
        EXPECT_NEAR(delays[adc], 0.0, 0.5e-12) << "ADC " << adc;
}

TEST(UTlSineFit, MeasuresTheSkewOfEachAdc)
{
    const double samplingRate = 4e9;
    InterleavedSine sine;
    sine.skews = {0.0, 0.05, -0.03, 0.1};
    const auto record = InterleavedRecord(sine, 4000, 3.0, 22);
    UTlSineFit fitter(sineFitTestCapacity, sineFitTestMinPeakToPeak);
    double delays[4] = {};
    ASSERT_EQ(fitter.Fit(4000, 4, samplingRate, 65536.0, record.data(), delays), UTlSineFit::Success);
    // A phase error of a few 1e-5 rad is well below a thousandth of a sample.
    for (int adc = 1; adc < 4; ++adc)
        EXPECT_NEAR(delays[adc], sine.skews[static_cast<std::size_t>(adc)] / samplingRate,
                    1e-3 / samplingRate)
            << "ADC " << adc;

    // Eight ADCs, the most a fit takes, share the record just as well.
    sine.skews = {0.0, 0.02, -0.04, 0.06, -0.01, 0.03, -0.05, 0.08};
    const auto eight = InterleavedRecord(sine, 4000, 3.0, 24);
    double eightDelays[8] = {};
    ASSERT_EQ(fitter.Fit(4000, 8, samplingRate, 65536.0, eight.data(), eightDelays), UTlSineFit::Success);
    EXPECT_EQ(eightDelays[0], 0.0);
    for (int adc = 1; adc < 8; ++adc)
        EXPECT_NEAR(eightDelays[adc], sine.skews[static_cast<std::size_t>(adc)] / samplingRate,
                    2e-3 / samplingRate)
            << "ADC " << adc;
    const UTlSineFitInputData input{eight.data(), 4000, 8, samplingRate, 65536};
    UTlSineFitResult last;
    EXPECT_EQ(fitter.FitADC(input, 7, &last), UTlSineFit::Success);
    EXPECT_EQ(last.samplesUsed, 500);
}

TEST(UTlSineFit, ReportsTheFirstFailingAdcAndMarksItsDelayInvalid)
{
    InterleavedSine sine;
    sine.skews = {0.0, 0.0, 0.0, 0.0};
    auto record = InterleavedRecord(sine, 4000, 3.0, 23);
    // ADC 1 is stuck at one code; ADC 3 swings only once.
    for (std::size_t i = 1; i < record.size(); i += 4)
        record[i] = 150;
    for (std::size_t i = 3; i < record.size(); i += 4)
        record[i] = (i < record.size() / 2) ? 15000 : -15000;
    UTlSineFit fitter(sineFitTestCapacity, sineFitTestMinPeakToPeak);
    double delays[4] = {};
    EXPECT_EQ(fitter.Fit(4000, 4, 4e9, 65536.0, record.data(), delays), UTlSineFit::PeakToPeakTooSmall);
    EXPECT_EQ(delays[0], 0.0);
    EXPECT_TRUE(std::isnan(delays[1]));
    // The broken ADCs spoil the whole fit, so ADC 2's delay is only known
    // to be reported.
    EXPECT_TRUE(std::isfinite(delays[2]));
    EXPECT_TRUE(std::isnan(delays[3]));

    // The last ADC fails differently: the call reports the first failure.
    const UTlSineFitInputData input{record.data(), 4000, 4, 4e9, 65536};
    UTlSineFitResult last;
    EXPECT_EQ(fitter.FitADC(input, 3, &last), UTlSineFit::TooFewCrossings);
}

TEST(UTlSineFit, TheStartingEstimateTakesAmplitudeAndOffsetFromTheExtremes)
{
    const InterleavedSine sine;
    const auto record = InterleavedRecord(sine, 1000, 0.0, 32);
    int32_t min = 0;
    int32_t max = 0;
    UTlSineFit::ComputeMinMax(record.data(), 1000, min, max);
    UTlSineFitResult estimate;
    estimate.samplesUsed = 1000;
    ASSERT_EQ(UTlSineFit::EstimateInitial(record.data(), min, max, estimate), UTlSineFit::Success);
    EXPECT_EQ(estimate.amplitude, (max - min) / 2.0);
    EXPECT_EQ(estimate.offset, (min + max) / 2.0);
    EXPECT_NEAR(estimate.omega, 2.0 * std::numbers::pi * sine.frequency, 1e-3);
    EXPECT_LE(estimate.phase, std::numbers::pi);

    // Ten stored crossings are enough for an estimate, eight are not: a square
    // wave of period 8 that starts low crosses 11 times in 48 samples (kept
    // even: 10) and 9 times in 40 (8).
    std::vector<int16_t> square(48);
    for (std::size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 4) % 2 == 0 ? -1000 : 1000;
    UTlSineFitResult ten;
    ten.samplesUsed = 48;
    EXPECT_EQ(UTlSineFit::EstimateInitial(square.data(), -1000, 1000, ten), UTlSineFit::Success);
    UTlSineFitResult eight;
    eight.samplesUsed = 40;
    EXPECT_EQ(UTlSineFit::EstimateInitial(square.data(), -1000, 1000, eight), UTlSineFit::TooFewCrossings);
}

TEST(UTlSineFit, APeakToPeakOfExactlyTheMinimumIsFitted)
{
    const auto record = InterleavedRecord(InterleavedSine{}, 4000, 3.0, 31);
    const auto [low, high] = std::minmax_element(record.begin(), record.end());
    const int32_t peakToPeak = *high - *low;
    UTlSineFitResult result;
    UTlSineFit atTheMinimum(sineFitTestCapacity, peakToPeak);
    EXPECT_EQ(atTheMinimum.FitMain(WholeRecord(record), &result), UTlSineFit::Success);
    UTlSineFitResult refused;
    UTlSineFit aboveIt(sineFitTestCapacity, peakToPeak + 1);
    EXPECT_EQ(aboveIt.FitMain(WholeRecord(record), &refused), UTlSineFit::PeakToPeakTooSmall);
}

TEST(UTlSineFit, ChecksTheCallBeforeFitting)
{
    const auto record = InterleavedRecord(InterleavedSine{}, 4000, 0.0, 1);
    UTlSineFit fitter(sineFitTestCapacity, sineFitTestMinPeakToPeak);
    double delays[9] = {};
    EXPECT_EQ(fitter.Fit(4001, 1, 1e9, 65536.0, record.data(), delays), UTlSineFit::TooManySamples);
    EXPECT_EQ(fitter.Fit(0, 1, 1e9, 65536.0, record.data(), delays), UTlSineFit::TooFewSamples);
    EXPECT_EQ(fitter.Fit(4000, 0, 1e9, 65536.0, record.data(), delays), UTlSineFit::BadNumberOfAdcs);
    EXPECT_EQ(fitter.Fit(4000, 9, 1e9, 65536.0, record.data(), delays), UTlSineFit::BadNumberOfAdcs);
    EXPECT_EQ(fitter.Fit(4000, 1, 1e9, 0.5, record.data(), delays), UTlSineFit::FullScaleZero);
    EXPECT_EQ(fitter.Fit(4000, 1, 1e9, 65536.0, nullptr, delays), UTlSineFit::TooFewSamples);
    EXPECT_EQ(fitter.Fit(4000, 1, 1e9, 65536.0, record.data(), nullptr), UTlSineFit::NoResultRecord);
    UTlSineFitResult result;
    EXPECT_EQ(fitter.FitADC(WholeRecord(record), 1, &result), UTlSineFit::BadNumberOfAdcs);
}

TEST(UTlSineFit, SolvesAFourByFourSystemByCramersRule)
{
    const double m[4][4] = {{4, 1, 0, 0}, {1, 3, 1, 0}, {0, 1, 2, 1}, {0, 0, 1, 5}};
    const double expected[4] = {1, -1, 2, 0.5};
    double rhs[4] = {};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            rhs[row] += m[row][column] * expected[column];
    double x[4] = {};
    UTlSineFit::Solve4(m, rhs, x);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(x[i], expected[i], 1e-12);

    const double singular[4][4] = {{1, 2, 3, 4}, {2, 4, 6, 8}, {1, 0, 1, 0}, {0, 1, 0, 1}};
    EXPECT_EQ(UTlSineFit::Det4(singular), 0.0);
    UTlSineFit::Solve4(singular, rhs, x);
    for (double component : x)
        EXPECT_EQ(component, 0.0);
}

// A sample exactly on a level is not past it: the search first leaves the
// side it starts on (a sample on the level counts as that side) and then
// stops at the first sample beyond the level.
TEST(UTlSineFit, ASampleOnTheLevelHasNotCrossedIt)
{
    struct Case
    {
        std::vector<int16_t> samples;
        int32_t start;
        int32_t rising;  // GetPosXing at level 10
        int32_t falling; // GetNegXing at level 10
    };
    const Case cases[] = {
        {{5, 10, 11}, 0, 2, 0},    {{10, 12, 5, 11}, 0, 3, 2},     {{15, 10, 9}, 0, 0, 2},
        {{10, 8, 15, 9}, 0, 2, 3}, {{12, 10, 9, 10, 11}, 0, 4, 2}, {{8, 10, 11, 10, 9}, 0, 2, 4},
        {{10, 10}, 0, 0, 0},       {{5, 11, 5, 11}, 2, 3, 0},
    };
    for (const Case& c : cases) {
        const auto n = static_cast<int32_t>(c.samples.size());
        EXPECT_EQ(UTlSineFit::GetPosXing(c.samples.data(), n, c.start, 10), c.rising)
            << "first sample " << c.samples[0] << " of " << n;
        EXPECT_EQ(UTlSineFit::GetNegXing(c.samples.data(), n, c.start, 10), c.falling)
            << "first sample " << c.samples[0] << " of " << n;
    }
}

TEST(UTlSineFit, TheHysteresisIsATwentiethOfTheSwingFromTheFirstSampleOn)
{
    // Swing -1000 ... 1000: levels +100 and -100. The second sample, 103,
    // is just past the upper level, so the record starts with a pair.
    const std::vector<int16_t> record = {-1000, 103, -1000, 1000, -1000, 1000, -1000};
    double positions[8] = {};
    ASSERT_EQ(UTlSineFit::GetZeroCrossings(record.data(), 7, -1000, 1000, positions, 8), 6);
    EXPECT_DOUBLE_EQ(positions[0], 1100.0 / 1103.0);
    EXPECT_DOUBLE_EQ(positions[1], 1.0 + 203.0 / 1103.0);

    // Only as many positions as the array takes are stored (kept even), the
    // rest of the caller's array is left alone.
    double few[4] = {0.0, 0.0, 0.0, -7.0};
    EXPECT_EQ(UTlSineFit::GetZeroCrossings(record.data(), 7, -1000, 1000, few, 3), 2);
    EXPECT_EQ(few[3], -7.0);
}

TEST(UTlSineFit, ASingleAdcRecordAsLongAsTheCapacityIsFitted)
{
    const auto record = InterleavedRecord(InterleavedSine{}, sineFitTestCapacity, 3.0, 41);
    UTlSineFit fitter(sineFitTestCapacity, sineFitTestMinPeakToPeak);
    double delay = 1.0;
    EXPECT_EQ(fitter.Fit(sineFitTestCapacity, 1, 1e9, 65536.0, record.data(), &delay), UTlSineFit::Success);
    EXPECT_EQ(delay, 0.0);
}

// An ADC that samples before the first one, with the first ADC's phase just
// above -pi: the later ADC's own phase lies across the turn near +pi, and
// the delay must still come out as its skew, not as a whole period off.
TEST(UTlSineFit, DelaysAcrossTheTurnOfThePhaseAreThoseOfTheSkew)
{
    const double samplingRate = 2e9;
    InterleavedSine sine;
    sine.phase = -std::numbers::pi + 0.005;
    sine.skews = {0.0, -1.2};
    const auto record = InterleavedRecord(sine, 4000, 3.0, 42);
    UTlSineFit fitter(sineFitTestCapacity, sineFitTestMinPeakToPeak);
    double delays[2] = {};
    ASSERT_EQ(fitter.Fit(4000, 2, samplingRate, 65536.0, record.data(), delays), UTlSineFit::Success);
    EXPECT_EQ(delays[0], 0.0);
    EXPECT_NEAR(delays[1], -1.2 / samplingRate, 1e-3 / samplingRate);

    // The mirror case: the first ADC's phase just below +pi and an ADC that
    // samples late.
    sine.phase = std::numbers::pi - 0.005;
    sine.skews = {0.0, 0.3};
    const auto mirror = InterleavedRecord(sine, 4000, 3.0, 43);
    ASSERT_EQ(fitter.Fit(4000, 2, samplingRate, 65536.0, mirror.data(), delays), UTlSineFit::Success);
    EXPECT_NEAR(delays[1], 0.3 / samplingRate, 1e-3 / samplingRate);

    // Each ADC's own fit reports its phase within the half-open circle.
    const UTlSineFitInputData input{record.data(), 4000, 2, samplingRate, 65536};
    for (int32_t adc = 0; adc < 2; ++adc) {
        UTlSineFitResult own;
        ASSERT_EQ(fitter.FitADC(input, adc, &own), UTlSineFit::Success);
        EXPECT_GT(own.phase, -std::numbers::pi) << "ADC " << adc;
        EXPECT_LE(own.phase, std::numbers::pi) << "ADC " << adc;
    }
}

TEST(UTlSineFit, TheRefinementCountsItsStepsUntilOneGainsLessThanATwoHundredthPart)
{
    const InterleavedSine sine;
    const auto record = InterleavedRecord(sine, 1000, 0.0, 44);
    UTlSineFit fitter(sineFitTestCapacity, sineFitTestMinPeakToPeak);
    UTlSineFitResult exact;
    exact.amplitude = sine.amplitude;
    exact.omega = 2.0 * std::numbers::pi * sine.frequency;
    exact.phase = sine.phase;
    exact.offset = sine.offset;
    exact.samplesUsed = 1000;

    // From the exact sine the first step gains nothing: one step.
    UTlSineFitResult settled = exact;
    fitter.NewFit(record.data(), 10, settled);
    EXPECT_EQ(settled.iterations, 1);
    EXPECT_NEAR(settled.frequency, sine.frequency, 1e-9);
    EXPECT_NEAR(settled.periods, 1000 * sine.frequency, 1e-6);

    // No step allowed: one is counted all the same.
    UTlSineFitResult none = exact;
    fitter.NewFit(record.data(), 0, none);
    EXPECT_EQ(none.iterations, 1);
    EXPECT_EQ(none.amplitude, sine.amplitude);

    // From a tenth off in amplitude and offset every step gains much: a fit
    // allowed one step reports one more than it was allowed, one allowed ten
    // stops after a few with the sine found.
    UTlSineFitResult off = exact;
    off.amplitude *= 0.9;
    off.offset += 2000.0;
    UTlSineFitResult oneStep = off;
    fitter.NewFit(record.data(), 1, oneStep);
    EXPECT_EQ(oneStep.iterations, 2);
    EXPECT_NEAR(oneStep.amplitude, sine.amplitude, 50.0);
    UTlSineFitResult tenSteps = off;
    fitter.NewFit(record.data(), 10, tenSteps);
    EXPECT_GT(tenSteps.iterations, 1);
    EXPECT_LT(tenSteps.iterations, 10);
    EXPECT_NEAR(tenSteps.amplitude, sine.amplitude, 0.1);
    EXPECT_NEAR(tenSteps.offset, sine.offset, 0.1);
}

// A glitch sets the extremes, which the starting estimate takes amplitude
// and offset from; the refinement takes them from all the samples.
TEST(UTlSineFit, TheRefinementCorrectsAnOffsetTheExtremesMisjudge)
{
    const InterleavedSine sine;
    auto record = InterleavedRecord(sine, 4000, 3.0, 45);
    record[1234] = 32767;
    UTlSineFit fitter(sineFitTestCapacity, sineFitTestMinPeakToPeak);
    UTlSineFitResult result;
    ASSERT_EQ(fitter.FitMain(WholeRecord(record), &result), UTlSineFit::Success);
    EXPECT_NEAR(result.offset, sine.offset, 10.0);
    EXPECT_NEAR(result.amplitude, sine.amplitude, 10.0);
    EXPECT_NEAR(result.frequency, sine.frequency, 1e-6);
}
