#include "UTlDebug.h"
#include "UTlMutex.h"
#include "UTlMutexLocker.h"
#include "UnderThreadSanitizer.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

bool TryLockFromOtherThread(UTlMutex& mutex)
{
    bool taken = false;
    std::thread other([&] {
        taken = mutex.tryLock();
        if (taken) {
            mutex.unlock();
        }
    });
    other.join();
    return taken;
}

TEST(UTlMutexTest, RecursiveHoldIsReleasedByTheLastUnlock)
{
    UTlMutex mutex("recursive");
    for (int level = 0; level < 3; ++level) {
        EXPECT_EQ(mutex.lock(), 0);
    }
    EXPECT_FALSE(TryLockFromOtherThread(mutex));
    EXPECT_EQ(mutex.unlock(), 0);
    EXPECT_EQ(mutex.unlock(), 0);
    EXPECT_FALSE(TryLockFromOtherThread(mutex));
    EXPECT_EQ(mutex.unlock(), 0);
    EXPECT_TRUE(TryLockFromOtherThread(mutex));
}

TEST(UTlMutexTest, TryLockByTheHolderAddsALevel)
{
    UTlMutex mutex(nullptr);
    mutex.lock();
    EXPECT_TRUE(mutex.tryLock());
    mutex.unlock();
    EXPECT_FALSE(TryLockFromOtherThread(mutex));
    mutex.unlock();
    EXPECT_TRUE(TryLockFromOtherThread(mutex));
}

TEST(UTlMutexTest, UnlockByAThreadThatDoesNotHoldItFails)
{
    if (underThreadSanitizer) {
        GTEST_SKIP() << "ThreadSanitizer reports the unlock by a thread that does not hold the mutex, "
                        "which this test makes on purpose";
    }
    UTlMutex mutex("held");
    mutex.lock();
    int result = 0;
    std::thread other([&] { result = mutex.unlock(); });
    other.join();
    EXPECT_NE(result, 0);
    EXPECT_FALSE(TryLockFromOtherThread(mutex));
    mutex.unlock();
}

TEST(UTlMutexTest, LockerHoldsForItsScope)
{
    UTlMutex mutex("scoped");
    {
        UTlMutexLocker locker(&mutex);
        EXPECT_FALSE(TryLockFromOtherThread(mutex));
    }
    EXPECT_TRUE(TryLockFromOtherThread(mutex));
    try {
        UTlMutexLocker locker(&mutex);
        throw 1;
    } catch (int) {
    }
    EXPECT_TRUE(TryLockFromOtherThread(mutex));
    UTlMutexLocker nothing(nullptr);
}

TEST(UTlMutexTest, CallTraceIsSilent)
{
    static_assert(!UTlDebug::LogCalls);
    testing::internal::CaptureStderr();
    {
        UTlMutex mutex("traced");
        mutex.lock();
        mutex.unlock();
        UTlDebug::LogCall("line %d\n", 1);
        UTlDebug::OutputString("debug output\n");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

} // namespace
