#include "IS_NextSetupNumber.h"

#include "QtTestEnvironment.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cstdlib>

// The numbers of generated setup names start at 1 in each process and go
// up by one per call. A child process of its own sees the first ones, for
// the tests before this one may have taken numbers already.
TEST(IS_NextSetupNumber, NumbersStartAtOneInEachProcessAndGoUpByOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const int32_t first = IS_NextSetupNumber();
            const int32_t second = IS_NextSetupNumber();
            // The child ends without the test environment's tear-down: its
            // own temporary folder goes here.
            QDir(QtTestEnvironment::Folder()).removeRecursively();
            std::_Exit(first == 1 && second == 2 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    const int32_t before = IS_NextSetupNumber();
    EXPECT_GE(before, 1);
    EXPECT_EQ(before + 1, IS_NextSetupNumber());
}
