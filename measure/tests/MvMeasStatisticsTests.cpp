#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "MvMeasTestSignals.h"

using namespace MvMeasTest;

namespace {
constexpr double statisticsInterval = 2.5e-9;
constexpr double statisticsStart = -1.0e-7;

struct StatisticsCase
{
    Function function;
    double expected;
};
} // namespace

// 50 zeros and 50 ones: every statistic follows from the counts.
TEST(MvMeasStatistics, SquareWaveStatisticsFollowFromItsTwoLevels)
{
    const std::vector<double> square = SquareWave(10, 100);
    const StatisticsCase cases[] = {
        {PeakPeak, 1.0},         {StdDev, std::sqrt(25.0 / 99.0)},
        {Minimum, 0.0},          {Maximum, 1.0},
        {TMin, statisticsStart}, {TMax, statisticsStart + 10 * statisticsInterval},
        {Average, 0.5},          {Rms, std::sqrt(0.5)},
    };
    for (const StatisticsCase& c : cases) {
        SCOPED_TRACE(c.function);
        const Measured measured = Measure(c.function, square, {}, statisticsInterval, statisticsStart);
        EXPECT_EQ(MVMEAS_SUCCESS, measured.status);
        EXPECT_NEAR(c.expected, measured.value, 1e-15);
    }
}

// Over whole periods the sine sums to 0 and its square to half the count.
TEST(MvMeasStatistics, SineStatisticsFollowFromWholePeriods)
{
    const double amplitude = 0.8;
    const double offset = 0.25;
    const int32_t perPeriod = 64;
    const int32_t count = perPeriod * 5;
    const std::vector<double> sine = Sine(perPeriod, 5, amplitude, offset);
    const double meanSquare = offset * offset + amplitude * amplitude / 2;
    const StatisticsCase cases[] = {
        {PeakPeak, 2 * amplitude},
        {StdDev, amplitude * std::sqrt(count / 2.0 / (count - 1))},
        {Minimum, offset - amplitude},
        {Maximum, offset + amplitude},
        {TMin, statisticsStart + 48 * statisticsInterval},
        {TMax, statisticsStart + 16 * statisticsInterval},
        {Average, offset},
        {Rms, std::sqrt(meanSquare)},
    };
    for (const StatisticsCase& c : cases) {
        SCOPED_TRACE(c.function);
        const Measured measured = Measure(c.function, sine, {}, statisticsInterval, statisticsStart);
        EXPECT_EQ(MVMEAS_SUCCESS, measured.status);
        EXPECT_NEAR(c.expected, measured.value, 1e-12);
    }
}

TEST(MvMeasStatistics, NoiseOnASineAveragesOut)
{
    const std::vector<double> sine = WithNoise(Sine(64, 10, 1.0, 0.5), 0.05);
    const std::vector<Measured> measured = MeasureList({Average, Rms, StdDev}, sine);
    EXPECT_NEAR(0.5, measured[0].value, 0.005);
    EXPECT_NEAR(std::sqrt(0.25 + 0.5), measured[1].value, 0.005);
    EXPECT_NEAR(std::sqrt(0.5), measured[2].value, 0.005);
}

// The whole periods run from the first rising crossing up to the sample
// before the last one; their mean is the offset and their RMS that of a sine.
TEST(MvMeasStatistics, CycleStatisticsCoverExactlyTheWholePeriods)
{
    const double amplitude = 0.8;
    const double offset = 0.25;
    const std::vector<double> sine = Sine(64, 5, amplitude, offset, 7.0);
    const std::vector<Measured> measured =
        MeasureList({CycleAverage, CycleRms}, sine, {offset, 0.2, offset, 0.2});
    EXPECT_EQ(MVMEAS_SUCCESS, measured[0].status);
    EXPECT_NEAR(offset, measured[0].value, 1e-12);
    EXPECT_EQ(MVMEAS_SUCCESS, measured[1].status);
    EXPECT_NEAR(std::sqrt(offset * offset + amplitude * amplitude / 2), measured[1].value, 1e-12);

    const std::vector<double> square = SquareWave(10, 100);
    EXPECT_DOUBLE_EQ(0.5, Measure(CycleAverage, square, {0.5, 0.1}).value);
    EXPECT_DOUBLE_EQ(std::sqrt(0.5), Measure(CycleRms, square, {0.5, 0.1}).value);
}

TEST(MvMeasStatistics, CycleStatisticsNeedTwoCrossings)
{
    const std::vector<double> oneStep = SquareWave(50, 100);
    EXPECT_EQ(MVMEAS_ERR_NO_PERIODS, Measure(CycleAverage, oneStep, {0.5, 0.1}).status);
    EXPECT_EQ(MVMEAS_ERR_NO_PERIODS, Measure(CycleRms, oneStep, {0.5, 0.1}).status);
    EXPECT_EQ(MVMEAS_ERR_NO_PERIODS, Measure(CycleAverage, oneStep, {2.0, 0.1}).status);
}

TEST(MvMeasStatistics, SingleSampleGivesItselfAndNoDeviation)
{
    const std::vector<double> single{3.5};
    const StatisticsCase cases[] = {
        {PeakPeak, 0.0}, {StdDev, 0.0}, {Minimum, 3.5}, {Maximum, 3.5},
        {TMin, 7.0},     {TMax, 7.0},   {Average, 3.5}, {Rms, 3.5},
    };
    for (const StatisticsCase& c : cases) {
        SCOPED_TRACE(c.function);
        const Measured measured = Measure(c.function, single, {}, 1.0, 7.0);
        EXPECT_EQ(MVMEAS_SUCCESS, measured.status);
        EXPECT_EQ(c.expected, measured.value);
    }
}

TEST(MvMeasStatistics, ConstantSignalHasZeroDeviationNotNaN)
{
    // The one-pass sums of 100 samples of 0.7 differ by a small negative
    // amount.
    const std::vector<double> constant(100, 0.7);
    const Measured measured = Measure(StdDev, constant);
    EXPECT_EQ(MVMEAS_SUCCESS, measured.status);
    EXPECT_EQ(0.0, measured.value);
}

// A spread small beside the record's level, and samples whose squares pass
// the largest double or vanish below the smallest: the one-pass sums lost
// every digit (0, ten times the deviation) or gave not a number as a valid
// deviation. Each record alternates two levels, so its deviation is half
// their distance times the square root of 100 / 99; a constant record has
// none.
TEST(MvMeasStatistics, DeviationKeepsItsDigitsAtEveryLevelAndSize)
{
    struct DeviationCase
    {
        double low;
        double high;
        int32_t count;
    };
    const DeviationCase cases[] = {
        {1e8, 1e8 + 1.0, 100}, {1e4, 1e4 + 1e-4, 100}, {-2e12, -2e12 + 0.5, 100}, {1e155, 1e155, 2},
        {1e200, 1e200, 3},     {1e308, 1e308, 2},      {-1e300, 1e300, 100},      {1e-200, 2e-200, 100},
    };
    for (const DeviationCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.low << " and " << c.high);
        std::vector<double> samples;
        for (int32_t index = 0; index < c.count; ++index) {
            samples.push_back(index % 2 == 0 ? c.low : c.high);
        }
        const double expected = (c.high - c.low) * 0.5 * std::sqrt(100.0 / 99.0);
        const Measured measured = Measure(StdDev, samples);
        EXPECT_EQ(MVMEAS_SUCCESS, measured.status);
        EXPECT_NEAR(expected, measured.value, expected * 1e-12);
    }
}

// A deviation past the largest double, or one of a record with a sample
// that is infinite or not a number, is no value.
TEST(MvMeasStatistics, DeviationThatIsNoFiniteNumberCannotBeEvaluated)
{
    const double infinity = std::numeric_limits<double>::infinity();
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::vector<double>> records{
        {-1.7e308, 1.7e308},    {0.0, 1.0, infinity, 0.0}, {-infinity, 1.0, 2.0},
        {0.0, notANumber, 1.0}, {notANumber, 0.0, 1.0},
    };
    for (const std::vector<double>& samples : records) {
        SCOPED_TRACE(testing::Message() << samples[0] << ", " << samples[1]);
        const Measured measured = Measure(StdDev, samples);
        EXPECT_EQ(MVMEAS_ERR_COULD_NOT_EVALUATE, measured.status);
        EXPECT_EQ(0.0, measured.value);
    }
}

// One sample deviates by nothing from itself only when it is a finite
// number: a single sample that is not one read a deviation of 0 as a valid
// value, while its mean could not be evaluated, nor the deviation of two
// such samples.
TEST(MvMeasStatistics, SingleSampleThatIsNoFiniteNumberHasNoDeviation)
{
    const double infinity = std::numeric_limits<double>::infinity();
    for (const double sample : {std::numeric_limits<double>::quiet_NaN(), infinity, -infinity}) {
        SCOPED_TRACE(sample);
        const Measured measured = Measure(StdDev, {sample});
        EXPECT_EQ(MVMEAS_ERR_COULD_NOT_EVALUATE, measured.status);
        EXPECT_EQ(0.0, measured.value);
    }
}

// A sample that is not a number or infinite leaves no mean of the samples it
// is summed with: the mean and the RMS read it as a valid value. The cycle
// statistics sum only the whole periods (samples 10 to 89 here), so such a
// sample outside them changes none of theirs.
TEST(MvMeasStatistics, MeansOfSamplesThatAreNoFiniteNumbersCannotBeEvaluated)
{
    const double infinity = std::numeric_limits<double>::infinity();
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    struct BadSampleCase
    {
        size_t at;
        double sample;
        bool inPeriods;
    };
    const BadSampleCase cases[] = {
        {0, notANumber, false}, {99, notANumber, false}, {15, notANumber, true},
        {89, notANumber, true}, {25, notANumber, true},  {15, infinity, true},
        {25, -infinity, true},  {95, infinity, false},   {5, -infinity, false},
    };
    const std::vector<ViInt32> functions{Average, Rms, CycleAverage, CycleRms};
    const std::vector<double> params{0.5, 0.1, 0.5, 0.1};
    const std::vector<double> square = SquareWave(10, 100);
    const std::vector<Measured> plain = MeasureList(functions, square, params);
    for (const BadSampleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sample << " at " << c.at);
        std::vector<double> samples = square;
        samples[c.at] = c.sample;
        const std::vector<Measured> measured = MeasureList(functions, samples, params);
        for (size_t i = 0; i < functions.size(); ++i) {
            SCOPED_TRACE(functions[i]);
            if (i >= 2 && !c.inPeriods) {
                EXPECT_EQ(plain[i].status, measured[i].status);
                EXPECT_EQ(plain[i].value, measured[i].value);
                continue;
            }
            EXPECT_EQ(MVMEAS_ERR_COULD_NOT_EVALUATE, measured[i].status);
            EXPECT_EQ(0.0, measured[i].value);
        }
    }
}

// Sums of huge samples, or of their squares, passed the largest double and
// the squares of tiny ones vanished: the mean and the RMS of records of
// 1e308 read infinite, the RMS of records of 1e-200 read 0, each with
// success. Each record alternates two levels (10 samples each over whole
// periods for the cycle statistics, the baseline and the hysteresis at
// their middle and a tenth of their distance).
TEST(MvMeasStatistics, MeansAndRmsOfHugeAndTinySamplesAreThoseOfTheirLevels)
{
    struct LevelsCase
    {
        double low;
        double high;
    };
    const LevelsCase cases[] = {
        {1e308, 1e308},   {-1.5e308, 1.5e308}, {1.0e308, 1.7e308}, {1e155, 1e155},
        {1e-200, 3e-200}, {-1e-300, 1e-300},   {4e-320, 4e-320},   {2e-310, 6e-310},
    };
    for (const LevelsCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.low << " and " << c.high);
        const std::vector<double> square = SquareWave(10, 100, c.low, c.high);
        const double middle = c.low / 2 + c.high / 2;
        const double rms = std::hypot(c.low / 2, c.high / 2) * std::sqrt(2.0);
        const double hysteresis = c.high / 10 - c.low / 10;
        const std::vector<Measured> measured = MeasureList({Average, Rms, CycleAverage, CycleRms}, square,
                                                           {middle, hysteresis, middle, hysteresis});
        const double expected[] = {middle, rms, middle, rms};
        for (size_t i = 0; i < measured.size(); ++i) {
            SCOPED_TRACE(i);
            // Equal levels have no crossings to make periods of.
            if (i >= 2 && c.low == c.high) {
                EXPECT_EQ(MVMEAS_ERR_NO_PERIODS, measured[i].status);
                continue;
            }
            EXPECT_EQ(MVMEAS_SUCCESS, measured[i].status);
            // Rounding leaves a trace of the levels' magnitude in a mean of 0.
            EXPECT_NEAR(expected[i], measured[i].value, std::max(std::abs(c.low), std::abs(c.high)) * 1e-12);
        }
    }
}

// The whole periods are scaled to their own size, not to the record's: a
// square wave of 0 and 1 (10 samples each) ending on a sample of 1e180,
// 1e300 or -1.7e308 after its last crossing gave its periods a cycle RMS of
// 0, their squares vanishing once scaled to the last sample's size, and so
// did one of 0 and 1e-300 ending on a sample of 1, summed plain.
TEST(MvMeasStatistics, CycleStatisticsDoNotDependOnASampleOutsideThePeriods)
{
    struct OutsideCase
    {
        double high;
        double last;
    };
    const OutsideCase cases[] = {{1.0, 1e180}, {1.0, 1e300}, {1.0, -1.7e308}, {1e-300, 1.0}, {1e-200, -1e10}};
    for (const OutsideCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.high << " and " << c.last);
        std::vector<double> samples = SquareWave(10, 100, 0.0, c.high);
        samples.push_back(c.last);
        const std::vector<Measured> measured = MeasureList(
            {CycleAverage, CycleRms}, samples, {c.high / 2, c.high / 10, c.high / 2, c.high / 10});
        EXPECT_EQ(MVMEAS_SUCCESS, measured[0].status);
        EXPECT_NEAR(c.high / 2, measured[0].value, c.high * 1e-14);
        EXPECT_EQ(MVMEAS_SUCCESS, measured[1].status);
        EXPECT_NEAR(c.high * std::sqrt(0.5), measured[1].value, c.high * 1e-14);
    }
}

// A record scaled by a power of two gives its statistics scaled by the same
// power, bit for bit, whether its sums fit the doubles or must be taken
// scaled to its size.
TEST(MvMeasStatistics, StatisticsScaleWithTheRecordByPowersOfTwo)
{
    RandomChoices random(4711u);
    const std::vector<ViInt32> functions{StdDev, Average, Rms, CycleAverage, CycleRms};
    for (int32_t record = 0; record < 200; ++record) {
        SCOPED_TRACE(record);
        const double offset = random.Between(-1.0, 1.0);
        const std::vector<double> samples =
            WithNoise(SquareWave(1 + random.Below(20), 50 + random.Below(500), offset, offset + 1.0), 0.05,
                      random.Seed());
        const std::vector<Measured> plain =
            MeasureList(functions, samples, {offset + 0.5, 0.1, offset + 0.5, 0.1});
        const int exponent = random.Pick<int>({-1000, -700, -480, -200, 0, 200, 481, 700, 1000});
        SCOPED_TRACE(exponent);
        std::vector<double> scaled;
        for (const double sample : samples) {
            scaled.push_back(std::ldexp(sample, exponent));
        }
        const double level = std::ldexp(offset + 0.5, exponent);
        const double hysteresis = std::ldexp(0.1, exponent);
        const std::vector<Measured> measured =
            MeasureList(functions, scaled, {level, hysteresis, level, hysteresis});
        for (size_t i = 0; i < functions.size(); ++i) {
            SCOPED_TRACE(functions[i]);
            EXPECT_EQ(plain[i].status, measured[i].status);
            EXPECT_EQ(std::ldexp(plain[i].value, exponent), measured[i].value);
        }
    }
}

// Extremes further apart than the largest double, or infinite ones, gave an
// infinite peak-to-peak or one that is not a number as a valid value.
TEST(MvMeasStatistics, PeakToPeakPastTheLargestDoubleCannotBeEvaluated)
{
    const double infinity = std::numeric_limits<double>::infinity();
    const double largest = std::numeric_limits<double>::max();
    const std::vector<std::vector<double>> records{
        {-1e308, 1e308}, {largest, 0.0, -largest}, {0.0, infinity}, {infinity, infinity}, {-infinity, 1.0}};
    for (const std::vector<double>& samples : records) {
        SCOPED_TRACE(testing::Message() << samples[0] << ", " << samples[1]);
        const Measured measured = Measure(PeakPeak, samples);
        EXPECT_EQ(MVMEAS_ERR_COULD_NOT_EVALUATE, measured.status);
        EXPECT_EQ(0.0, measured.value);
    }
    const Measured widest = Measure(PeakPeak, {-largest / 2, largest / 2});
    EXPECT_EQ(MVMEAS_SUCCESS, widest.status);
    EXPECT_EQ(largest, widest.value);
}

// A first sample that is not a number was replaced by no other: the
// minimum and maximum read not a number as valid values, their times that
// of the first sample, though a sample that is not a number anywhere else
// changes no extreme.
TEST(MvMeasStatistics, ExtremesSkipLeadingSamplesThatAreNoNumbers)
{
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    struct ExtremesCase
    {
        std::vector<double> samples;
        double minimum;
        double maximum;
        int32_t minIndex;
        int32_t maxIndex;
    };
    const ExtremesCase cases[] = {
        {{notANumber, 0.5, 2.0, -1.0, 2.0, -1.0}, -1.0, 2.0, 3, 2},
        {{notANumber, notANumber, 3.5}, 3.5, 3.5, 2, 2},
        {{notANumber, -4.0, notANumber, 7.0}, -4.0, 7.0, 1, 3},
        {{0.5, notANumber, 2.0, -1.0}, -1.0, 2.0, 3, 2},
    };
    for (const ExtremesCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.samples.size() << " samples, the second " << c.samples[1]);
        const std::vector<Measured> measured =
            MeasureList({Minimum, Maximum, TMin, TMax, PeakPeak}, c.samples, {}, 0.5, 10.0);
        const double expected[] = {c.minimum, c.maximum, 10.0 + 0.5 * c.minIndex, 10.0 + 0.5 * c.maxIndex,
                                   c.maximum - c.minimum};
        for (size_t i = 0; i < measured.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(MVMEAS_SUCCESS, measured[i].status);
            EXPECT_EQ(expected[i], measured[i].value);
        }
    }
    // With no number at all the extremes stay at the first sample.
    const std::vector<Measured> none =
        MeasureList({TMin, TMax}, std::vector<double>(3, notANumber), {}, 0.5, 10.0);
    EXPECT_EQ(10.0, none[0].value);
    EXPECT_EQ(10.0, none[1].value);
}

// A record of nothing but samples that are not numbers has no extremes: the
// minimum and maximum read not a number as valid values, while its
// peak-to-peak, mean, base and top already could not be evaluated.
TEST(MvMeasStatistics, ExtremesOfSamplesThatAreNoNumbersCannotBeEvaluated)
{
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::vector<double>> records{
        {notANumber}, std::vector<double>(3, notANumber), {-notANumber, notANumber}};
    for (const std::vector<double>& samples : records) {
        SCOPED_TRACE(samples.size());
        const std::vector<Measured> measured = MeasureList({Minimum, Maximum, PeakPeak, Base}, samples, {});
        for (const Measured& each : measured) {
            EXPECT_EQ(MVMEAS_ERR_COULD_NOT_EVALUATE, each.status);
            EXPECT_EQ(0.0, each.value);
        }
    }
}

// Samples that are not numbers put before a record change none of its
// extremes, nor, on a time axis started that many steps earlier, their times.
TEST(MvMeasStatistics, LeadingSamplesThatAreNoNumbersLeaveTheExtremes)
{
    RandomChoices random(2027u);
    const std::vector<ViInt32> functions{Minimum, Maximum, TMin, TMax, PeakPeak};
    for (int32_t record = 0; record < 200; ++record) {
        SCOPED_TRACE(record);
        std::vector<double> samples = WithNoise(Sine(16 + random.Below(64), 1 + random.Below(5), 1.0, 0.0),
                                                random.Pick<double>({0.0, 0.1}), random.Seed());
        const std::vector<Measured> plain = MeasureList(functions, samples, {}, 0.25, 8.0);
        const int32_t lead = 1 + random.Below(4);
        samples.insert(samples.begin(), static_cast<size_t>(lead), std::numeric_limits<double>::quiet_NaN());
        const std::vector<Measured> measured = MeasureList(functions, samples, {}, 0.25, 8.0 - 0.25 * lead);
        for (size_t i = 0; i < functions.size(); ++i) {
            SCOPED_TRACE(functions[i]);
            EXPECT_EQ(plain[i].status, measured[i].status);
            EXPECT_EQ(plain[i].value, measured[i].value);
        }
    }
}

TEST(MvMeasStatistics, EqualExtremesGiveTheTimeOfTheFirst)
{
    const std::vector<double> samples{0.0, 2.0, 1.0, 2.0, 0.0, 1.0};
    EXPECT_EQ(10.5, Measure(TMax, samples, {}, 0.5, 10.0).value);
    EXPECT_EQ(10.0, Measure(TMin, samples, {}, 0.5, 10.0).value);
}
