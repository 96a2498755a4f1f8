#include <gtest/gtest.h>

#include <cstdint>

#include "DDrStatus.h"
#include "TRcSqnceAddress.h"
#include "TRcWformAddress.h"

namespace {

TEST(TRcWformAddress, HoldsOnlyTheSegmentItWasFilledFor)
{
    TRcWformAddress address;
    EXPECT_FALSE(address.Holds(0));
    address.m_valid = true;
    address.m_segment = 3;
    EXPECT_TRUE(address.Holds(3));
    EXPECT_FALSE(address.Holds(4));
    address.Invalidate();
    EXPECT_FALSE(address.Holds(3));
}

TEST(TRcSqnceAddress, ArraysGrowOnlyAndAClearZeroesTheirEntries)
{
    TRcSqnceAddress address;
    ASSERT_EQ(0, address.Reserve(10).GetCode());
    EXPECT_EQ(10, address.GetCapacity());
    address.GetStartIndices()[9] = 77;
    address.GetHorPos()[9] = 1.5;
    address.GetTimeStampsLo()[9] = 5;
    address.GetTimeStampsHi()[9] = 6;
    address.SetValid();

    ASSERT_EQ(0, address.Reserve(5).GetCode());
    EXPECT_EQ(10, address.GetCapacity());
    EXPECT_TRUE(address.IsValid());
    EXPECT_EQ(77, address.GetStartIndex(9));

    // Growing replaces the arrays and drops what they held.
    ASSERT_EQ(0, address.Reserve(20).GetCode());
    EXPECT_EQ(20, address.GetCapacity());
    EXPECT_FALSE(address.IsValid());
    address.GetStartIndices()[19] = 8;
    address.GetHorPos()[19] = 2.5;
    address.GetTimeStampsLo()[19] = 9;
    address.GetTimeStampsHi()[19] = 10;
    address.Clear(20);
    EXPECT_EQ(0, address.GetStartIndex(19));
    EXPECT_EQ(0.0, address.GetHorPos(19));
    EXPECT_EQ(0U, address.GetTimeStampLo(19));
    EXPECT_EQ(0U, address.GetTimeStampHi(19));
}

} // namespace
