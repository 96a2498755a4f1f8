#include "DDrSettlingTime.h"

#include <gtest/gtest.h>

namespace settling_time_test {

TEST(DDrSettlingTimeTest, CombiningKeepsTheLongestDelay)
{
    DDrSettlingTime settling(100);
    settling |= 30;
    EXPECT_EQ(settling.Get(), 100u);
    settling |= 300u;
    EXPECT_EQ(settling.Get(), 300u);
    settling |= DDrSettlingTime(200);
    EXPECT_EQ(settling.Get(), 300u);
    settling |= DDrSettlingTime(400);
    EXPECT_EQ(settling.Get(), 400u);
}

TEST(DDrSettlingTimeTest, NegativeDelayCountsAsItsUnsignedBits)
{
    DDrSettlingTime settling(100);
    settling |= int32_t{-1};
    EXPECT_EQ(settling.Get(), 0xFFFFFFFFu);
}

TEST(DDrSettlingTimeTest, SubtractingStopsAtZero)
{
    DDrSettlingTime settling(100);
    settling -= 30;
    EXPECT_EQ(settling.Get(), 70u);
    settling -= 300;
    EXPECT_EQ(settling.Get(), 0u);
}

TEST(DDrSettlingTimeTest, DefaultIsZeroAndCopiesCarryTheDelay)
{
    EXPECT_EQ(DDrSettlingTime().Get(), 0u);
    DDrSettlingTime settling;
    settling.Set(55);
    const DDrSettlingTime copy(settling);
    EXPECT_EQ(copy.Get(), 55u);
}

} // namespace settling_time_test
