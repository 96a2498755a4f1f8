#include "CallBeside.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// One helper serves one pair of calls after another, as a test of several
// cases on one instrument uses it: each use holds until its other call has
// ended. A thread made once the uses are over, which gets the id of a
// thread that has ended, holds nowhere and gives no other call again. The
// second use went on at once on what the first had left, and a late hold on
// the held thread's id ran the last other call a second time, on a thread
// nobody joined.
TEST(CallBesideTest, EachUseHoldsForItsOwnCallAndNoneReachesPastIt)
{
    CallBeside beside;
    std::atomic<int> seconds = 0;
    for (int use = 1; use <= 2; ++use) {
        SCOPED_TRACE(use);
        std::atomic<bool> secondEnded = false;
        bool endedBeforeTheHoldWentOn = false;
        beside.Run(
            [&] {
                beside.Hold();
                endedBeforeTheHoldWentOn = secondEnded;
            },
            [&] {
                ++seconds;
                secondEnded = true;
            });
        EXPECT_TRUE(endedBeforeTheHoldWentOn);
    }
    // Two at once: a thread made takes the id of the one that ended last,
    // and the held thread ended before its other call's.
    std::thread one([&] { beside.Hold(); });
    std::thread two([&] { beside.Hold(); });
    one.join();
    two.join();
    EXPECT_EQ(2, seconds);
}
