#include "UTlOnException.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <type_traits>

namespace {

using Guard = UTlOnException<void (*)()>;
static_assert(!std::is_copy_constructible_v<Guard> && !std::is_copy_assignable_v<Guard>);

bool RanOnLeave(bool throwing)
{
    bool ran = false;
    try {
        const UTlOnException guard([&ran] { ran = true; });
        if (throwing) {
            throw std::runtime_error("left by an exception");
        }
    } catch (const std::runtime_error&) {
    }
    return ran;
}

// Opens the guarded scope in a destructor that runs while an exception
// leaves the scope around it.
struct ScopeDuringUnwinding
{
    bool throwing;
    bool& ran;
    ~ScopeDuringUnwinding() { ran = RanOnLeave(throwing); }
};

bool RanOnLeaveDuringUnwinding(bool throwing)
{
    bool ran = false;
    try {
        const ScopeDuringUnwinding scope{throwing, ran};
        throw std::logic_error("in flight");
    } catch (const std::logic_error&) {
    }
    return ran;
}

} // namespace

TEST(UTlOnException, RunsOnlyWhenAnExceptionLeavesTheScope)
{
    EXPECT_TRUE(RanOnLeave(true));
    EXPECT_FALSE(RanOnLeave(false));
}

TEST(UTlOnException, AnExceptionAlreadyInFlightWhenTheScopeWasEnteredIsNotOneLeavingIt)
{
    EXPECT_FALSE(RanOnLeaveDuringUnwinding(false));
    EXPECT_TRUE(RanOnLeaveDuringUnwinding(true));
}

TEST(UTlOnException, RunsOnceWhileTheExceptionIsInFlight)
{
    int runs = 0;
    int inFlight = 0;
    EXPECT_THROW(
        {
            const UTlOnException guard([&] {
                ++runs;
                inFlight = std::uncaught_exceptions();
            });
            throw std::runtime_error("left by an exception");
        },
        std::runtime_error);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(inFlight, 1);
}
