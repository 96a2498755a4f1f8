#include "KMoDriver.h"

#include <gtest/gtest.h>

TEST(KMoSmoke, Links)
{
    EXPECT_NE(&DriverEntry, nullptr);
}
