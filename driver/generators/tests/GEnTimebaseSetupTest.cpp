#include <gtest/gtest.h>

#include "GEnTimebaseSetup.h"

namespace {

TEST(GEnTimebaseSetup, TheReferenceClockTakesOnlyItsListedSources)
{
    GEnTimebaseSetup setup;
    EXPECT_EQ(0, setup.GetRefClockSource());
    for (const int32_t source : {1, 101, 501, 502, 0}) {
        EXPECT_TRUE(setup.SetRefClockSource(source)) << source;
        EXPECT_EQ(source, setup.GetRefClockSource());
    }
    ASSERT_TRUE(setup.SetRefClockSource(501));
    for (const int32_t source : {-1, 2, 100, 500, 503}) {
        EXPECT_FALSE(setup.SetRefClockSource(source)) << source;
        EXPECT_EQ(501, setup.GetRefClockSource()) << source;
    }
}

} // namespace
