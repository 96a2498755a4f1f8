#include "UTlFitSine.h"
#include "UTlFitterSineParam.h"
#include "WCoPhaseFitA.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

struct DampedSine
{
    double amplitude;
    double omega; // radians per sample
    double phase;
    double offset;
    double damping;
};

// Integer codes of a damped sine with Gaussian noise, as an 8-bit ADC gives them.
std::vector<int32_t> DampedSineRecord(const DampedSine& sine, int n, double noiseSigma, unsigned seed)
{
    std::mt19937 generator(seed);
    // A normal distribution needs a spread above 0; a record without noise
    // takes none from it.
    std::normal_distribution<double> noise(0.0, noiseSigma > 0.0 ? noiseSigma : 1.0);
    std::vector<int32_t> record(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double value =
            sine.amplitude * std::exp(-sine.damping * i) * std::sin(sine.omega * i + sine.phase) +
            sine.offset + (noiseSigma > 0.0 ? noise(generator) : 0.0);
        record[static_cast<std::size_t>(i)] = static_cast<int32_t>(std::lround(value));
    }
    return record;
}

double PhaseDistance(double a, double b)
{
    return std::fabs(std::remainder(a - b, 2.0 * std::numbers::pi));
}

} // namespace

TEST(WCoPhaseFitA, StartsFromTheAdcRange)
{
    WCoPhaseFitA fitter;
    fitter.SetADCRes(0);
    EXPECT_EQ(fitter.GetADCRes(), 0);
    fitter.SetADCRes(1);
    EXPECT_EQ(fitter.GetADCRes(), 1);
    fitter.SetADCRes(8);
    EXPECT_EQ(fitter.GetADCRes(), 8);
    // A flat start (no frequency, phase a quarter turn, no damping) leaves every
    // residual at 128 - (102.4 + 128): the root mean square of the starting
    // values is 102.4, of one sample as of many.
    fitter.SetInitialFrequency(0.0);
    fitter.SetPhase(std::numbers::pi / 2.0);
    fitter.SetDamping(0.0);
    const std::vector<int32_t> record(100, 128);
    fitter.Fit(0, 100, record.data(), false);
    EXPECT_DOUBLE_EQ(fitter.GetAmplitude(), 102.4);
    EXPECT_DOUBLE_EQ(fitter.GetOffset(), 128.0);
    EXPECT_EQ(fitter.GetIterations(), 0);
    EXPECT_FALSE(fitter.HasConverged());
    EXPECT_DOUBLE_EQ(fitter.GetRootMeanSquare(), 102.4);
    fitter.Fit(0, 1, record.data(), false);
    EXPECT_DOUBLE_EQ(fitter.GetRootMeanSquare(), 102.4);
    fitter.Fit(0, 0, record.data(), false);
    EXPECT_EQ(fitter.GetRootMeanSquare(), 0.0);
}

TEST(WCoPhaseFitA, RecoversADampedSineUnderNoise)
{
    const DampedSine truth{90.0, 2.0 * std::numbers::pi * 0.0705, 0.7, 128.0, 0.002};
    const auto record = DampedSineRecord(truth, 1000, 0.5, 42);
    WCoPhaseFitA fitter;
    fitter.SetADCRes(8);
    fitter.SetInitialFrequency(0.0703);
    fitter.SetPhase(0.75);
    fitter.SetDamping(0.0015);
    fitter.Fit(1000, record.data(), false);

    ASSERT_TRUE(fitter.HasConverged());
    // Noise sigma 0.5 plus rounding over 1000 samples: the parameters come
    // back within a few standard errors.
    EXPECT_NEAR(fitter.GetAmplitude(), truth.amplitude, 0.3);
    EXPECT_NEAR(fitter.GetOmega(), truth.omega, 2e-5);
    EXPECT_LT(PhaseDistance(fitter.GetPhase(), truth.phase), 0.01);
    EXPECT_NEAR(fitter.GetOffset(), truth.offset, 0.1);
    EXPECT_NEAR(fitter.GetDamping(), truth.damping, 2e-5);
    EXPECT_NEAR(fitter.GetRootMeanSquare(), std::sqrt(0.25 + 1.0 / 12.0), 0.05);

    // One iteration at most: one step is taken and counted.
    WCoPhaseFitA once;
    once.SetADCRes(8);
    once.SetInitialFrequency(0.0703);
    once.SetPhase(0.75);
    once.SetDamping(0.0015);
    once.Fit(1, 1000, record.data(), false);
    EXPECT_EQ(once.GetIterations(), 1);
    EXPECT_FALSE(once.HasConverged());
    EXPECT_NE(once.GetAmplitude(), 102.4);

    // A later fit of the same object starts its count afresh.
    ASSERT_GT(fitter.GetIterations(), 0);
    fitter.Fit(0, 1000, record.data(), false);
    EXPECT_EQ(fitter.GetIterations(), 0);
    EXPECT_FALSE(fitter.HasConverged());
    EXPECT_DOUBLE_EQ(fitter.GetAmplitude(), 102.4);
}

TEST(WCoPhaseFitA, CentredCodesAreShiftedByHalfTheRange)
{
    const DampedSine truth{60.0, 2.0 * std::numbers::pi * 0.05, -0.4, 0.0, 0.001};
    const auto record = DampedSineRecord(truth, 600, 0.3, 7);
    WCoPhaseFitA fitter;
    fitter.SetADCRes(8);
    fitter.SetInitialFrequency(0.05);
    fitter.SetPhase(-0.4);
    fitter.SetDamping(0.001);
    fitter.Fit(600, record.data(), true);
    ASSERT_TRUE(fitter.HasConverged());
    EXPECT_NEAR(fitter.GetOffset(), 128.0, 0.1);
}

TEST(WCoPhaseFitA, ExactStartConvergesInOneOrTwoSteps)
{
    const DampedSine truth{100.0, 2.0 * std::numbers::pi * 0.1, 0.3, 128.0, 0.003};
    const auto record = DampedSineRecord(truth, 400, 0.0, 1);
    WCoPhaseFitA fitter;
    fitter.SetADCRes(8);
    fitter.SetInitialFrequency(0.1);
    fitter.SetPhase(0.3);
    fitter.SetDamping(0.003);
    fitter.Fit(400, record.data(), false);
    EXPECT_TRUE(fitter.HasConverged());
    EXPECT_LE(fitter.GetIterations(), 2);
}

TEST(WCoPhaseFitA, RunawayDampingStopsWithoutConvergence)
{
    const DampedSine truth{100.0, 2.0 * std::numbers::pi * 0.1, 0.3, 128.0, 0.0};
    const auto record = DampedSineRecord(truth, 400, 0.0, 1);
    WCoPhaseFitA fitter;
    fitter.SetADCRes(8);
    fitter.SetInitialFrequency(0.1);
    fitter.SetPhase(0.3);
    // -d*n = -800 lies below the lower exponent bound from the first step on.
    fitter.SetDamping(2.0);
    fitter.Fit(400, record.data(), false);
    EXPECT_FALSE(fitter.HasConverged());
}

TEST(WCoPhaseFitA, SingularStepEndsTheFitNotConverged)
{
    // An empty record gives all-zero sums: the step cannot be solved.
    WCoPhaseFitA fitter;
    fitter.SetADCRes(8);
    fitter.SetInitialFrequency(0.1);
    fitter.Fit(10, 0, nullptr, false);
    EXPECT_FALSE(fitter.HasConverged());
    EXPECT_EQ(fitter.GetIterations(), 0);

    // A constant record leaves amplitude, frequency and phase undetermined
    // once the amplitude has collapsed; the fit must not claim convergence.
    const std::vector<int32_t> flat(200, 128);
    fitter.SetInitialFrequency(0.1);
    fitter.SetPhase(0.0);
    fitter.SetDamping(0.0);
    fitter.Fit(16, 200, flat.data(), false);
    EXPECT_FALSE(fitter.HasConverged());
}

TEST(WCoPhaseFitA, SolvesAKnownSystemAndRefusesASingularOne)
{
    const double m[5][5] = {
        {2, 0, 0, 0, 1}, {0, 3, 0, 1, 0}, {0, 0, 4, 0, 0}, {0, 1, 0, 5, 0}, {1, 0, 0, 0, 6}};
    const double expected[5] = {1, -2, 0.5, 3, -1};
    double rhs[5] = {};
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 5; ++column)
            rhs[row] += m[row][column] * expected[column];
    double det = 0.0;
    double x[5] = {};
    ASSERT_TRUE(WCoPhaseFitA::Solve5(m, &det, rhs, x));
    EXPECT_DOUBLE_EQ(det, WCoPhaseFitA::Det5(m));
    EXPECT_NEAR(det, 4.0 * (2 * 6 - 1) * (3 * 5 - 1), 1e-9);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(x[i], expected[i], 1e-12);

    const double singular[5][5] = {
        {1, 2, 3, 4, 5}, {2, 4, 6, 8, 10}, {0, 1, 0, 1, 0}, {1, 0, 1, 0, 1}, {3, 1, 4, 1, 5}};
    EXPECT_FALSE(WCoPhaseFitA::Solve5(singular, &det, rhs, x));
    for (double component : x)
        EXPECT_EQ(component, 0.0);
}

TEST(UTlFitSine, RecoversTheDampedRingingOfTheDefaults)
{
    UTlFitterSineParam param;
    UTlFitterSineParam::UpdateDefault(&param);
    EXPECT_EQ(param.samplingFrequency, 200000000.0);
    EXPECT_EQ(param.signalFrequency, 141000000.0);

    const double omega = 2.0 * std::numbers::pi * 141.2 / 200.0;
    // The full Newton step converges from the default starting damping when
    // the record's damping lies near it, as the ringing it was made for does.
    const DampedSine truth{110.0, omega, 1.1, 127.0, 0.028};
    const auto record = DampedSineRecord(truth, 160, 0.4, 99);
    const UTlFittedSine fit = UTlFitSine(record.data(), 160, param);

    ASSERT_TRUE(fit.valid);
    EXPECT_NEAR(fit.frequency, 141.2e6, 0.05e6);
    EXPECT_NEAR(fit.amplitude, truth.amplitude, 1.5);
    EXPECT_LT(PhaseDistance(fit.phase, truth.phase), 0.03);
    EXPECT_NEAR(fit.offset, truth.offset, 0.2);
    EXPECT_NEAR(fit.damping, truth.damping, 1e-3);
    EXPECT_GT(fit.iterations, 0);
    const double expectedUnwrapped = fit.phase + 2.0 * std::numbers::pi * (fit.phase < 0.0 ? 2 : 1);
    EXPECT_DOUBLE_EQ(fit.unwrappedPhase, expectedUnwrapped);
    EXPECT_DOUBLE_EQ(fit.delay, fit.unwrappedPhase / (2.0 * std::numbers::pi * fit.frequency));
}

TEST(UTlFitSine, PhaseBelowTheThresholdGetsFourPi)
{
    UTlFitterSineParam param;
    UTlFitterSineParam::UpdateDefault(&param);
    const DampedSine truth{110.0, 2.0 * std::numbers::pi * 0.705, 0.5, 128.0, 0.03};
    const auto record = DampedSineRecord(truth, 160, 0.0, 3);
    param.phaseThreshold = 10.0;
    const UTlFittedSine below = UTlFitSine(record.data(), 160, param);
    param.phaseThreshold = -10.0;
    const UTlFittedSine above = UTlFitSine(record.data(), 160, param);
    ASSERT_TRUE(below.valid);
    ASSERT_TRUE(above.valid);
    EXPECT_DOUBLE_EQ(below.unwrappedPhase, below.phase + 4.0 * std::numbers::pi);
    EXPECT_DOUBLE_EQ(above.unwrappedPhase, above.phase + 2.0 * std::numbers::pi);
}

TEST(UTlFitSine, DegenerateInputsGiveAnInvalidZeroResult)
{
    UTlFitterSineParam param;
    UTlFitterSineParam::UpdateDefault(&param);
    const std::vector<int32_t> record(100, 128);

    UTlFitterSineParam noAmplitude = param;
    noAmplitude.amplitude = 0.0;
    UTlFitterSineParam noSignal = param;
    noSignal.signalFrequency = 0.0;
    UTlFitterSineParam noSampling = param;
    noSampling.samplingFrequency = 0.0;
    for (const UTlFitterSineParam& bad : {noAmplitude, noSignal, noSampling}) {
        const UTlFittedSine fit = UTlFitSine(record.data(), 100, bad);
        EXPECT_FALSE(fit.valid);
        EXPECT_EQ(fit.startingPhase, 0.0);
        EXPECT_EQ(fit.amplitude, 0.0);
    }
    EXPECT_FALSE(UTlFitSine(record.data(), 1, param).valid);
    EXPECT_FALSE(UTlFitSine(nullptr, 100, param).valid);

    // A flat record has no sine in it: never a valid fit.
    const UTlFittedSine flat = UTlFitSine(record.data(), 100, param);
    EXPECT_FALSE(flat.valid);
    EXPECT_EQ(flat.delay, 0.0);
}
