#include <gtest/gtest.h>

#include "TRcCalTimers.h"
#include "TestLogLines.h"
#include "UTlAttrList.h"
#include "UTlTimer.h"

TEST(TRcCalTimers, OnlyTheTimersThatRanAreWrittenInTableOrderUnderTheirNames)
{
    UTlAttrList list(1);
    TRcCalTimers timers(list);
    TestLogLines log;
    timers.Output(log);
    EXPECT_TRUE(log.lines.empty());

    for (const auto kind : {TRcCalTimers::TimerTrigger, TRcCalTimers::TimerGain}) {
        timers.Get(kind)->Start();
        timers.Get(kind)->Stop();
    }
    timers.Output(log);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0].rfind("TRcCalibratorGain: ", 0), 0u) << log.lines[0];
    EXPECT_EQ(log.lines[1].rfind("TRcCalibratorTrigger: ", 0), 0u) << log.lines[1];

    log.lines.clear();
    timers.Reset();
    timers.Output(log);
    EXPECT_TRUE(log.lines.empty());
}

TEST(TRcCalTimers, EveryKindHasItsOwnTimerAndAKindOutOfTheTableNone)
{
    UTlAttrList list(1);
    TRcCalTimers timers(list);
    for (int32_t kind = 0; kind < TRcCalTimers::NbrTimers; ++kind) {
        ASSERT_NE(timers.Get(static_cast<TRcCalTimers::Timer>(kind)), nullptr);
        for (int32_t other = 0; other < kind; ++other) {
            EXPECT_NE(timers.Get(static_cast<TRcCalTimers::Timer>(kind)),
                      timers.Get(static_cast<TRcCalTimers::Timer>(other)));
        }
    }
    EXPECT_EQ(timers.Get(static_cast<TRcCalTimers::Timer>(13)), nullptr);
    EXPECT_EQ(timers.Get(static_cast<TRcCalTimers::Timer>(-1)), nullptr);
    EXPECT_STREQ(TRcCalTimers::s_timerNames[TRcCalTimers::TimerOffsetRelAndGain],
                 "TRcCalibratorOffsetRelAndGain");
}
