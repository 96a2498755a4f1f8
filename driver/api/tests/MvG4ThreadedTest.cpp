// The processing wait gives the instrument's API lock up while it waits:
// another thread's calls on the same generator go through meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "MvG4Fixture.h"

namespace mv_g4_threaded_test {

using MvG4ThreadedTest = MvG4Fixture;

TEST_F(MvG4ThreadedTest, CallsGoThroughWhileAnotherThreadWaitsForTheProcessing)
{
    const ViSession vi = Open("ZNT8966");
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::thread waiter([&] {
        for (int round = 0; round < 50; ++round) {
            if (MvG4_WaitForEndOfProcessing(vi, 1) != VI_SUCCESS) {
                ++failures;
            }
        }
        done = true;
    });
    int calls = 0;
    while (!done || calls < 20) {
        ViInt32 count = 0;
        EXPECT_EQ(MvG4_GetAttributeViInt32(vi, "", MVG4_ATTR_GEN_CHANNEL_COUNT, &count), VI_SUCCESS);
        EXPECT_EQ(count, 2);
        EXPECT_EQ(MvG4_InitiateGeneration(vi), VI_SUCCESS);
        EXPECT_EQ(MvG4_SendSoftwareTrigger(vi), VI_SUCCESS);
        EXPECT_EQ(MvG4_AbortGeneration(vi), VI_SUCCESS);
        ++calls;
    }
    waiter.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(MvG4_close(vi), VI_SUCCESS);
}

} // namespace mv_g4_threaded_test
