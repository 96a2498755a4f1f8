#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "DDrInstrMutex.h"

namespace {

TEST(DDrInstrMutex, CountsUsersAndHolds)
{
    DDrInstrMutex mutex;
    EXPECT_FALSE(mutex.IsAPIInUse(0, DDrInstrMutex::AnyUser));
    EXPECT_EQ(1, mutex.LockAPI());
    EXPECT_TRUE(mutex.IsAPIInUse(0, DDrInstrMutex::AnyUser));
    EXPECT_FALSE(mutex.IsAPIInUse(0, DDrInstrMutex::HeldTwice));
    EXPECT_EQ(2, mutex.LockAPI());
    EXPECT_TRUE(mutex.IsAPIInUse(0, DDrInstrMutex::HeldTwice));
    EXPECT_EQ(1, mutex.UnlockAPI());
    EXPECT_EQ(0, mutex.UnlockAPI());
    EXPECT_FALSE(mutex.IsAPIInUse(5, DDrInstrMutex::AnyUser));
}

TEST(DDrInstrMutex, WaitingCallerCountsAsUserButNotAsHold)
{
    DDrInstrMutex mutex;
    mutex.LockAPI();
    std::atomic<bool> done{false};
    std::thread other([&] {
        mutex.LockAPI();
        done = true;
        mutex.UnlockAPI();
    });
    while (mutex.GetUsers() < 2) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(mutex.IsAPIInUse(0, DDrInstrMutex::HeldTwice));
    EXPECT_FALSE(done);
    mutex.UnlockAPI();
    other.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(0, mutex.GetUsers());
}

TEST(DDrInstrMutex, WaitForInterruptLetsAnotherCallerIn)
{
    DDrInstrMutex mutex;
    mutex.LockAPI();
    mutex.UnlockBeforeInterrupt();
    std::atomic<bool> heldTwiceSeen{false};
    std::thread other([&] {
        mutex.LockAPI();
        heldTwiceSeen = mutex.IsAPIInUse(0, DDrInstrMutex::HeldTwice);
        mutex.UnlockAPI();
    });
    other.join();
    EXPECT_TRUE(heldTwiceSeen);
    mutex.LockAfterInterrupt();
    EXPECT_EQ(0, mutex.UnlockAPI());
}

TEST(DDrInstrMutex, DisabledLockIsNeverInUse)
{
    DDrInstrMutex mutex;
    mutex.SetEnabled(false);
    EXPECT_EQ(0, mutex.LockAPI());
    EXPECT_EQ(0, mutex.LockAPI());
    EXPECT_FALSE(mutex.IsAPIInUse(0, DDrInstrMutex::AnyUser));
    EXPECT_FALSE(mutex.IsAPIInUse(0, DDrInstrMutex::HeldTwice));
    EXPECT_EQ(0, mutex.UnlockAPI());
}

} // namespace
