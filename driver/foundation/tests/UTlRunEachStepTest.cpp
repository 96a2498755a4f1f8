#include "UTlRunEachStep.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

TEST(UTlRunEachStep, RunsEveryStepOnceInOrderWhenNoneThrows)
{
    std::vector<int> ran;
    UTlRunEachStep([&] { ran.push_back(0); }, [&] { ran.push_back(1); }, [&] { ran.push_back(2); });
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
}

TEST(UTlRunEachStep, RunsTheStepsAfterThoseThatThrowThenRethrowsTheFirstException)
{
    std::vector<int> ran;
    try {
        UTlRunEachStep(
            [&] {
                ran.push_back(0);
                throw std::runtime_error("first");
            },
            [&] { ran.push_back(1); },
            [&] {
                ran.push_back(2);
                throw std::logic_error("second");
            },
            [&] { ran.push_back(3); });
        ADD_FAILURE() << "no exception went on";
    } catch (const std::runtime_error& exception) {
        EXPECT_STREQ(exception.what(), "first");
    }
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3}));
}

TEST(UTlRunEachStep, AThrowingLastStepIsTheOneThatGoesOn)
{
    std::vector<int> ran;
    EXPECT_THROW(UTlRunEachStep([&] { ran.push_back(0); },
                                [&] {
                                    ran.push_back(1);
                                    throw std::logic_error("last");
                                }),
                 std::logic_error);
    EXPECT_EQ(ran, (std::vector<int>{0, 1}));
}

TEST(UTlRunEachStep, OnARangeRunsTheStepOnEveryItemThenRethrowsTheFirstException)
{
    const std::vector<int> items{0, 1, 2, 3};
    std::vector<int> ran;
    try {
        UTlRunEachStepOn(items, [&](int item) {
            ran.push_back(item);
            if (item == 1) {
                throw std::runtime_error("first");
            }
            if (item == 2) {
                throw std::logic_error("second");
            }
        });
        ADD_FAILURE() << "no exception went on";
    } catch (const std::runtime_error& exception) {
        EXPECT_STREQ(exception.what(), "first");
    }
    EXPECT_EQ(ran, items);
    ran.clear();
    UTlRunEachStepOn(items, [&](int item) { ran.push_back(item); });
    EXPECT_EQ(ran, items);
}
