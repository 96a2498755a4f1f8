#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "DDrLookUpGate.h"
#include "DDrManager.h"

namespace lookupgate_test {

template <typename Condition> void WaitUntil(Condition condition)
{
    while (!condition()) {
        std::this_thread::yield();
    }
}

// What a thread-exit hook of another library does when it calls into the
// driver after the thread's own slot was given back: a look-up, here held
// open until the test lets it go.
struct ExitHook
{
    std::atomic<bool> passOpen{false};
    std::atomic<bool> release{false};
    std::atomic<bool> done{false};
};

ExitHook* exitHook = nullptr;
pthread_key_t exitKey{};

void LookUpAtThreadExit(void* /*unused*/)
{
    {
        const DDrLookUpGate::Pass pass;
        exitHook->passOpen = true;
        WaitUntil([] { return exitHook->release.load(); });
    }
    exitHook->done = true;
}

// A thread that ends gives its reader slot to the next thread; a look-up it
// still makes on its way out (from another library's thread-exit hook, run
// after the slot went back) must stay visible to a holder of the init mutex,
// also once a new thread has taken that slot and left it.
TEST(DDrLookUpGate, ALookUpMadeWhileAThreadEndsIsWaitedFor)
{
    ExitHook hook;
    exitHook = &hook;
    std::thread ending([] {
        // The thread takes its slot, and the driver's release of it comes
        // before the hook of a key made after it.
        {
            const DDrLookUpGate::Pass first;
        }
        ASSERT_EQ(0, pthread_key_create(&exitKey, &LookUpAtThreadExit));
        pthread_setspecific(exitKey, &exitKey);
    });
    WaitUntil([&] { return hook.passOpen.load(); });
    std::thread next([] { const DDrLookUpGate::Pass pass; });
    next.join();

    std::atomic<bool> waited{false};
    std::thread holder([&] {
        ASSERT_EQ(0, DDrManager::Lock());
        DDrLookUpGate::WaitForReaders();
        waited = true;
        DDrManager::Unlock();
    });
    // The holder may only come through once the look-up is over; a holder
    // that does not see it comes through at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(waited.load()) << "the holder did not wait for the look-up of the ending thread";
    hook.release = true;
    holder.join();
    ending.join();
    EXPECT_TRUE(waited.load());
    EXPECT_TRUE(hook.done.load());
    pthread_key_delete(exitKey);
    exitHook = nullptr;
}

} // namespace lookupgate_test
