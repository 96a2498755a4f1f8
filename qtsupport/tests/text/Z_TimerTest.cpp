#include "Z_Sleep.h"
#include "Z_Timer.h"
#include "Z_Timing.h"

#include "PerformanceCounterHold.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(Z_Timer, MarksAreClampedAndMeasuredInSeconds)
{
    PerformanceCounterHold counter(1000);
    Z_Timer timer;
    ASSERT_TRUE(timer.IsValid());
    counter.AdvanceSeconds(1.0);
    timer.Mark(-5);
    counter.AdvanceSeconds(0.5);
    timer.Mark(40);
    counter.AdvanceSeconds(0.25);
    EXPECT_DOUBLE_EQ(timer.Elapsed(0), 0.75);
    EXPECT_DOUBLE_EQ(timer.Elapsed(31), 0.25);
    EXPECT_DOUBLE_EQ(timer.Elapsed(99), 0.25);
    EXPECT_DOUBLE_EQ(timer.Elapsed(-1), 0.75);
    EXPECT_DOUBLE_EQ(timer.Elapsed(1), 1.75);

    timer.MarkMask(0x5);
    counter.AdvanceSeconds(2.0);
    EXPECT_DOUBLE_EQ(timer.Elapsed(0), 2.0);
    EXPECT_DOUBLE_EQ(timer.Elapsed(2), 2.0);
    EXPECT_DOUBLE_EQ(timer.Elapsed(1), 3.75);
    timer.Reset();
    EXPECT_DOUBLE_EQ(timer.Elapsed(17), 0.0);
}

TEST(Z_Timer, WithoutACounterNothingIsMeasured)
{
    PerformanceCounterHold outage(0, false);
    Z_Timing timing;
    EXPECT_FALSE(timing.IsValid());
    timing.Mark(0);
    timing.MarkMask(0xFFFFFFFFu);
    timing.ResetStatistics(0);
    EXPECT_EQ(timing.Elapsed(0), -1.0);
    Z_TimingStatistics statistics{};
    statistics.count = 77;
    EXPECT_EQ(timing.Statistics(0, statistics), 0);
    EXPECT_EQ(statistics.count, 77);
}

TEST(Z_Timing, StatisticsOfOneTwoAndManyIntervals)
{
    PerformanceCounterHold counter(0);
    Z_Timing timing;
    Z_TimingStatistics statistics{};
    EXPECT_EQ(timing.Statistics(31, statistics), 0);

    counter.AdvanceSeconds(2.0);
    EXPECT_DOUBLE_EQ(timing.Elapsed(31), 2.0);
    ASSERT_EQ(timing.Statistics(31, statistics), 1);
    EXPECT_DOUBLE_EQ(statistics.first, 2.0);
    EXPECT_DOUBLE_EQ(statistics.minimum, 2.0);
    EXPECT_DOUBLE_EQ(statistics.maximum, 2.0);
    EXPECT_DOUBLE_EQ(statistics.sum, 2.0);
    EXPECT_EQ(statistics.sumOfSquares, 0.0);
    EXPECT_EQ(statistics.sumAfterFirst, 0.0);
    EXPECT_EQ(statistics.sumOfSquaresAfterFirst, 0.0);

    counter.AdvanceSeconds(2.0);
    EXPECT_DOUBLE_EQ(timing.Elapsed(31), 4.0);
    ASSERT_EQ(timing.Statistics(31, statistics), 2);
    EXPECT_DOUBLE_EQ(statistics.sum, 3.0);
    EXPECT_DOUBLE_EQ(statistics.sumOfSquares, std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(statistics.sumAfterFirst, 4.0);
    EXPECT_EQ(statistics.sumOfSquaresAfterFirst, 0.0);

    // Indices beyond the marks mean the last one.
    timing.Mark(31);
    counter.AdvanceSeconds(1.0);
    EXPECT_DOUBLE_EQ(timing.Elapsed(35), 1.0);
    ASSERT_EQ(timing.Statistics(40, statistics), 3);
    EXPECT_DOUBLE_EQ(statistics.first, 2.0);
    EXPECT_DOUBLE_EQ(statistics.minimum, 1.0);
    EXPECT_DOUBLE_EQ(statistics.maximum, 4.0);
    EXPECT_DOUBLE_EQ(statistics.sum, 7.0 / 3.0);
    EXPECT_DOUBLE_EQ(statistics.sumOfSquares, std::sqrt(7.0 / 3.0));
    EXPECT_DOUBLE_EQ(statistics.sumAfterFirst, 2.5);
    EXPECT_DOUBLE_EQ(statistics.sumOfSquaresAfterFirst, std::sqrt(4.5));

    timing.ResetStatistics(3);
    EXPECT_EQ(timing.Statistics(31, statistics), 3);
    timing.ResetStatistics(99);
    EXPECT_EQ(timing.Statistics(31, statistics), 0);
}

TEST(Z_Timing, EqualIntervalsHaveNoDeviationDespiteRounding)
{
    PerformanceCounterHold counter(0);
    Z_Timing timing;
    for (int k = 0; k < 4; ++k) {
        timing.Mark(0);
        counter.AdvanceSeconds(0.1);
        timing.Elapsed(0);
    }
    Z_TimingStatistics statistics{};
    ASSERT_EQ(timing.Statistics(0, statistics), 4);
    EXPECT_EQ(statistics.sumOfSquares, 0.0);
    EXPECT_EQ(statistics.sumOfSquaresAfterFirst, 0.0);
}

TEST(Z_Sleep, ANegativeCountDoesNotSleep)
{
    Z_Sleep(-1);
    Z_Sleep(0);
}

// A small jitter on long intervals: the counter alternates a little above
// and below the period, and the deviations come out as the intervals'
// own, with or without the first.
TEST(Z_Timing, SmallJitterOnLongIntervalsKeepsItsDeviation)
{
    struct JitterCase
    {
        int64_t periodTicks;
        int64_t jitterTicks;
    };
    const JitterCase cases[] = {{1000000, 1}, {1000000000, 100}, {10000000000, 1000}};
    constexpr int intervals = 100000;
    for (const JitterCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.periodTicks << " +- " << c.jitterTicks << " ticks");
        PerformanceCounterHold counter(0);
        Z_Timing timing;
        std::vector<double> measured;
        for (int k = 0; k < intervals; ++k) {
            timing.Mark(5);
            counter.Advance(c.periodTicks + (k % 2 == 0 ? c.jitterTicks : -c.jitterTicks));
            measured.push_back(timing.Elapsed(5));
        }
        const auto deviation = [&](size_t first) {
            double mean = 0.0;
            for (size_t k = first; k < measured.size(); ++k) {
                mean += measured[k];
            }
            mean /= static_cast<double>(measured.size() - first);
            double squares = 0.0;
            for (size_t k = first; k < measured.size(); ++k) {
                squares += (measured[k] - mean) * (measured[k] - mean);
            }
            return std::sqrt(squares / static_cast<double>(measured.size() - first - 1));
        };
        Z_TimingStatistics statistics{};
        ASSERT_EQ(timing.Statistics(5, statistics), intervals);
        const double all = deviation(0);
        const double afterFirst = deviation(1);
        EXPECT_NEAR(all, statistics.sumOfSquares, all * 1e-6);
        EXPECT_NEAR(afterFirst, statistics.sumOfSquaresAfterFirst, afterFirst * 1e-6);
    }
}
