#include "CommaLocale.h"
#include "DDrStatus.h"
#include "MissingTool.h"
#include "MvStatusCodes.h"
#include "UTlAttrList.h"
#include "UTlTimer.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <string>

namespace timer_test {

// A timer on a clock the test moves by hand.
class ManualTimer : public UTlTimer
{
public:
    using UTlTimer::UTlTimer;

    void Run(int64_t microseconds)
    {
        Start();
        m_now += microseconds;
        Stop();
    }

    int64_t m_now = 1000;

protected:
    int64_t Now() const override { return m_now; }
};

constexpr int64_t SecondsToMicroseconds = 1000000;

TEST(UTlTimerTest, FreshTimerIsEmpty)
{
    const UTlTimer timer;
    EXPECT_FALSE(timer.IsStarted());
    EXPECT_STREQ(timer.GetTotalTimeString(UTlTimer::HideName), "Empty\n");
    EXPECT_EQ(timer.GetMin(), 4294967295.0);
    EXPECT_EQ(timer.GetMax(), 0.0);
    EXPECT_EQ(timer.GetTotCalls(), 0.0);
    EXPECT_EQ(timer.GetMean(), 0.0);
}

TEST(UTlTimerTest, RunWithoutMeasurableTimeCountsThirtyMicroseconds)
{
    ManualTimer timer;
    timer.Run(0);
    EXPECT_EQ(timer.GetTotalTime(), 30u);
    EXPECT_EQ(timer.GetMin(), 30.0);
    EXPECT_EQ(timer.GetSdev(), 0.0);
}

TEST(UTlTimerTest, SingleRunPrintsSecondsWithOrWithoutName)
{
    ManualTimer timer("acqTiming");
    timer.Run(1500000);
    EXPECT_STREQ(timer.GetTotalTimeString(UTlTimer::HideName), "1.500 [sec]\n");
    EXPECT_STREQ(timer.GetTotalTimeString(UTlTimer::ShowName), "acqTiming: 1.500 [sec]\n");
}

TEST(UTlTimerTest, TwoRunsGiveTheFullStatistics)
{
    ManualTimer timer;
    timer.Run(100);
    timer.Run(300);
    EXPECT_EQ(timer.GetMean(), 200.0);
    EXPECT_EQ(timer.GetSdev(), 100.0);
    EXPECT_EQ(timer.GetMin(), 100.0);
    EXPECT_EQ(timer.GetMax(), 300.0);
    EXPECT_EQ(timer.GetTotCalls(), 2.0);
    EXPECT_STREQ(timer.GetTotalTimeString(UTlTimer::ShowName),
                 "total: 0.000[sec], called: 2 times, average: 200[us], sdev: 100.000000, min: 100[us], "
                 "max: 300[us]\n");
}

// The summaries go into logs; they read the same in a program that set a
// locale with a decimal comma.
TEST(UTlTimerTest, SummariesKeepTheDecimalPointInACommaLocale)
{
    const CommaLocale comma;
    if (!comma.Active()) {
        MV_SKIP_FOR_MISSING_TOOL() << "localedef or the locale sources are missing";
    }
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    ManualTimer single("acqTiming");
    single.Run(1500000);
    EXPECT_STREQ(single.GetTotalTimeString(UTlTimer::ShowName), "acqTiming: 1.500 [sec]\n");
    ManualTimer twice;
    twice.Run(1500);
    twice.Run(3500500);
    EXPECT_STREQ(twice.GetTotalTimeString(UTlTimer::HideName),
                 "total: 3.502[sec], called: 2 times, average: 1.751e+06[us], sdev: 1749500.000000, "
                 "min: 1500[us], max: 3500500[us]\n");
}

TEST(UTlTimerTest, StopWithoutStartChangesNothing)
{
    ManualTimer timer;
    timer.Run(100);
    timer.m_now += 5000;
    timer.Stop();
    EXPECT_EQ(timer.GetTotalTime(), 100u);
    EXPECT_FALSE(timer.IsStarted());
}

TEST(UTlTimerTest, RestartCountsAFurtherStartAndMeasuresFromTheLast)
{
    ManualTimer timer;
    timer.Start();
    timer.m_now += 700;
    timer.Start();
    EXPECT_TRUE(timer.IsStarted());
    timer.m_now += 200;
    timer.Stop();
    EXPECT_EQ(timer.GetTotalTime(), 200u);
    EXPECT_EQ(timer.GetTotCalls(), 2.0);
    EXPECT_EQ(timer.GetMean(), 100.0);
}

TEST(UTlTimerTest, LongRunsNeitherWrapNorLoseTheMinimum)
{
    ManualTimer timer;
    const int64_t twoHours = 2 * 3600 * SecondsToMicroseconds;
    timer.Run(twoHours);
    EXPECT_EQ(timer.GetMin(), static_cast<double>(twoHours));
    timer.Run(twoHours + 1);
    EXPECT_EQ(timer.GetTotalTime(), static_cast<uint64_t>(2 * twoHours + 1));
    EXPECT_EQ(timer.GetMax(), static_cast<double>(twoHours + 1));
    EXPECT_EQ(timer.GetMin(), static_cast<double>(twoHours));
    EXPECT_EQ(timer.GetMean(), static_cast<double>(twoHours) + 0.5);
    // Squares of this size cancel in double precision; the deviation may be
    // off but never NaN.
    EXPECT_GE(timer.GetSdev(), 0.0);
    const std::string summary = timer.GetTotalTimeString(UTlTimer::HideName);
    EXPECT_EQ(summary.rfind("total: 14400.000[sec], called: 2 times, ", 0), 0u) << summary;
    EXPECT_NE(summary.find(", min: 7200000000[us], max: 7200000001[us]\n"), std::string::npos) << summary;
}

TEST(UTlTimerTest, EqualRunsGiveAZeroDeviationNeverNotANumber)
{
    ManualTimer timer;
    for (int run = 0; run < 7; ++run) {
        timer.Run(333333);
    }
    EXPECT_EQ(timer.GetSdev(), 0.0);
}

TEST(UTlTimerTest, ResetClearsEveryStatistic)
{
    ManualTimer timer;
    timer.Run(100);
    timer.Run(300);
    timer.Start();
    timer.Reset();
    EXPECT_FALSE(timer.IsStarted());
    EXPECT_EQ(timer.GetTotalTime(), 0u);
    EXPECT_EQ(timer.GetMin(), 4294967295.0);
    EXPECT_EQ(timer.GetMax(), 0.0);
    EXPECT_STREQ(timer.GetTotalTimeString(UTlTimer::HideName), "Empty\n");
}

TEST(UTlTimerTest, RealClockMeasuresAPositiveDuration)
{
    UTlTimer timer;
    timer.Start();
    EXPECT_TRUE(timer.IsStarted());
    timer.Stop();
    EXPECT_GT(timer.GetTotalTime(), 0u);
    EXPECT_EQ(timer.GetTotCalls(), 1.0);
}

TEST(UTlTimerTest, NamedTimerPublishesReadOnlyProfilingAttributes)
{
    UTlAttrList list(1);
    ManualTimer timer("acqTiming");
    timer.AddAttributes(list);
    timer.Run(100);
    timer.Run(300);

    const struct
    {
        const char* name;
        double value;
    } expected[] = {{"acqTiming_TotTime", 400.0}, {"acqTiming_TotCalls", 2.0}, {"acqTiming_Mean", 200.0},
                    {"acqTiming_Min", 100.0},     {"acqTiming_Max", 300.0},    {"acqTiming_Sdev", 100.0}};
    for (const auto& entry : expected) {
        SCOPED_TRACE(entry.name);
        double value = -1.0;
        EXPECT_EQ(list.GetAttrDouble(0, entry.name, &value).GetCode(), VI_SUCCESS);
        EXPECT_EQ(value, entry.value);
        MvAttrDescStruct descriptor{};
        ASSERT_EQ(list.GetAttrDescriptor(0, entry.name, &descriptor).GetCode(), VI_SUCCESS);
        EXPECT_EQ(descriptor.access, MvAttrAccessReadOnly);
        EXPECT_EQ(descriptor.category, MvAttrCategoryProfiling);
        EXPECT_EQ(descriptor.visibility, MvAttrVisibilityPrivate);
        EXPECT_EQ(list.SetAttrDouble(0, entry.name, 1.0, false).GetCode(), MORVANE_ERROR_ATTR_IS_READ_ONLY);
    }
    timer.RemoveAttributes(list);
    double value = 0.0;
    EXPECT_EQ(list.GetAttrDouble(0, "acqTiming_Mean", &value).GetCode(), MORVANE_ERROR_ATTR_NOT_FOUND);
}

TEST(UTlTimerTest, UnnamedTimerRegistersNothing)
{
    UTlAttrList list(1);
    UTlTimer timer;
    timer.AddAttributes(list);
    list.FillBuffers();
    EXPECT_EQ(list.GetAllDescriptors(), nullptr);
    timer.RemoveAttributes(list);
}

TEST(UTlTimerTest, PrintAtEndWritesTheSummaryOnStandardOutput)
{
    testing::internal::CaptureStdout();
    {
        UTlTimer timer(true);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "UTlTimer: Empty\n\n");
}

} // namespace timer_test
