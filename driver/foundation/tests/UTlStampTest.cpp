#include "UTlStamp.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace stamp_test {

TEST(UTlStampTest, LaterUpdatesAreNeverOlder)
{
    const UTlStamp fresh;
    UTlStamp first;
    first.Update();
    UTlStamp second;
    second.Update();
    EXPECT_TRUE(fresh.IsOlderThan(first));
    EXPECT_TRUE(first.IsOlderThan(second));
    EXPECT_FALSE(second.IsOlderThan(first));
    EXPECT_FALSE(first.IsOlderThan(first));
    EXPECT_FALSE(fresh.IsOlderThan(UTlStamp()));

    const UTlStamp copy = second;
    EXPECT_FALSE(copy.IsOlderThan(second));
    EXPECT_FALSE(second.IsOlderThan(copy));
}

TEST(UTlStampTest, StampsOfConcurrentThreadsAreDistinct)
{
    constexpr int Threads = 4;
    constexpr int StampsPerThread = 200;
    std::vector<std::vector<UTlStamp>> stamps(Threads, std::vector<UTlStamp>(StampsPerThread));
    std::vector<std::thread> threads;
    for (auto& own : stamps) {
        threads.emplace_back([&own] {
            for (UTlStamp& stamp : own) {
                stamp.Update();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::vector<UTlStamp> all;
    for (const auto& own : stamps) {
        for (size_t i = 1; i < own.size(); ++i) {
            ASSERT_TRUE(own[i - 1].IsOlderThan(own[i]));
        }
        all.insert(all.end(), own.begin(), own.end());
    }
    for (size_t i = 0; i < all.size(); ++i) {
        for (size_t j = i + 1; j < all.size(); ++j) {
            ASSERT_TRUE(all[i].IsOlderThan(all[j]) || all[j].IsOlderThan(all[i]));
        }
    }
}

} // namespace stamp_test
