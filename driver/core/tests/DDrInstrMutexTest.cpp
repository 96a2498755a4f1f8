#include <gtest/gtest.h>

#include <atomic>
#include <future>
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

// A wait for an interrupt by a caller that does not hold the lock gives
// nothing up, whoever holds it, and takes nothing: after it the lock is as
// free as before. The caller either holds nothing or, nested, two levels.
TEST(DDrInstrMutex, WaitForInterruptWithoutTheLockTakesNothing)
{
    DDrInstrMutex mutex;
    const auto freeForAnother = [&mutex] {
        bool taken = false;
        std::thread other([&] {
            taken = mutex.TryLockAPI();
            if (taken) {
                mutex.UnlockAPI();
            }
        });
        other.join();
        return taken;
    };
    mutex.UnlockBeforeInterrupt();
    mutex.LockAfterInterrupt();
    EXPECT_TRUE(freeForAnother());
    EXPECT_EQ(0, mutex.GetUsers());

    // Held by another thread meanwhile: its hold stays whole.
    std::promise<void> held;
    std::promise<void> waited;
    std::thread holder([&] {
        mutex.LockAPI();
        held.set_value();
        waited.get_future().wait();
        EXPECT_TRUE(mutex.IsAPIInUse(0, DDrInstrMutex::AnyUser));
        mutex.UnlockAPI();
    });
    held.get_future().wait();
    mutex.UnlockBeforeInterrupt();
    EXPECT_FALSE(mutex.TryLockAPI());
    waited.set_value();
    mutex.LockAfterInterrupt();
    holder.join();
    EXPECT_TRUE(freeForAnother());

    // Nested twice: one level is given up and taken back.
    mutex.LockAPI();
    mutex.LockAPI();
    mutex.UnlockBeforeInterrupt();
    EXPECT_FALSE(freeForAnother());
    mutex.LockAfterInterrupt();
    EXPECT_EQ(1, mutex.UnlockAPI());
    EXPECT_FALSE(freeForAnother());
    EXPECT_EQ(0, mutex.UnlockAPI());
    EXPECT_TRUE(freeForAnother());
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
