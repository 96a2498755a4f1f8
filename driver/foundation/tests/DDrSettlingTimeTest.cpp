#include "DDrSettlingTime.h"

#include <gtest/gtest.h>

TEST(DDrSettlingTime, AccumulatingKeepsTheLongestDelay)
{
    DDrSettlingTime settling;
    EXPECT_EQ(settling.Get(), 0u);
    settling |= 100u;
    settling |= 40u;
    EXPECT_EQ(settling.Get(), 100u);
    settling |= DDrSettlingTime(250);
    EXPECT_EQ(settling.Get(), 250u);
}

TEST(DDrSettlingTime, SignedValuesCompareAsUnsigned)
{
    DDrSettlingTime settling(1000);
    settling |= int32_t{-1};
    EXPECT_EQ(settling.Get(), 0xFFFFFFFFu);
}

TEST(DDrSettlingTime, SubtractingStopsAtZero)
{
    DDrSettlingTime settling(100);
    settling -= 30u;
    EXPECT_EQ(settling.Get(), 70u);
    settling -= 71u;
    EXPECT_EQ(settling.Get(), 0u);
    settling.Set(5);
    EXPECT_EQ(settling.Get(), 5u);
}
