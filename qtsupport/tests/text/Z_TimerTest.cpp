#include "Z_Sleep.h"
#include "Z_Timer.h"
#include "Z_Timing.h"

#include "PerformanceCounterHold.h"

#include <gtest/gtest.h>

#include <cmath>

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
