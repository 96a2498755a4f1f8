#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "DDrInstrMutex.h"

namespace {

// Whether another thread may take the lock now, without waiting.
bool FreeForAnotherThread(DDrInstrMutex& mutex)
{
    bool taken = false;
    std::thread other([&] {
        taken = mutex.TryLockAPI();
        if (taken) {
            mutex.UnlockAPI();
        }
    });
    other.join();
    return taken;
}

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
    mutex.UnlockBeforeInterrupt();
    mutex.LockAfterInterrupt();
    EXPECT_TRUE(FreeForAnotherThread(mutex));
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
    EXPECT_TRUE(FreeForAnotherThread(mutex));

    // Nested twice: one level is given up and taken back.
    mutex.LockAPI();
    mutex.LockAPI();
    mutex.UnlockBeforeInterrupt();
    EXPECT_FALSE(FreeForAnotherThread(mutex));
    mutex.LockAfterInterrupt();
    EXPECT_EQ(1, mutex.UnlockAPI());
    EXPECT_FALSE(FreeForAnotherThread(mutex));
    EXPECT_EQ(0, mutex.UnlockAPI());
    EXPECT_TRUE(FreeForAnotherThread(mutex));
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

// A thread that runs the actions given to it one at a time, each to its end
// before Run returns: one caller's calls on the lock spread over a test's
// steps, with other threads' steps in between.
class CallerThread
{
public:
    CallerThread()
        : m_thread([this] {
              for (;;) {
                  std::function<void()> action;
                  {
                      std::unique_lock lock(m_mutex);
                      m_changed.wait(lock, [this] { return m_action || m_end; });
                      if (!m_action) {
                          return;
                      }
                      action = m_action;
                  }
                  // Outside the fixture's own mutex: the action takes the
                  // lock under test, which the fixture's waits must not nest.
                  action();
                  const std::lock_guard lock(m_mutex);
                  m_action = nullptr;
                  m_changed.notify_all();
              }
          })
    {}
    ~CallerThread()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_end = true;
            m_changed.notify_all();
        }
        m_thread.join();
    }
    CallerThread(const CallerThread&) = delete;
    CallerThread& operator=(const CallerThread&) = delete;

    void Run(std::function<void()> action)
    {
        std::unique_lock lock(m_mutex);
        m_action = std::move(action);
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_action; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> m_action;
    bool m_end = false;
    std::thread m_thread;
};

// An open in another thread applies its lock option while a call holds the
// lock, or runs without it: the call's release gives back what the call
// took, whatever the option is by then. A hold left behind keeps the mutex
// for a thread that no longer calls, and every caller waits for ever once
// the lock is on again; a release of a hold never taken takes the level of
// the thread that holds the lock now.
TEST(DDrInstrMutex, CallSpanningASwitchOfTheLockGivesBackWhatItTook)
{
    struct Case
    {
        const char* name;
        bool enabledAtTheCall;
    };
    const Case cases[] = {
        {"switched off during a call", true},
        {"switched on during a call", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DDrInstrMutex mutex;
        mutex.SetEnabled(c.enabledAtTheCall);
        {
            CallerThread caller;
            caller.Run([&] { mutex.LockAPI(); });
            mutex.SetEnabled(!c.enabledAtTheCall);
            // The opener switching the lock on takes it for its own work.
            const bool openerHolds = !c.enabledAtTheCall;
            if (openerHolds) {
                mutex.LockAPI();
            }
            caller.Run([&] { mutex.UnlockAPI(); });
            if (openerHolds) {
                EXPECT_EQ(1, mutex.GetUsers());
                EXPECT_FALSE(FreeForAnotherThread(mutex));
                EXPECT_EQ(0, mutex.UnlockAPI());
            }
        }
        mutex.SetEnabled(true);
        EXPECT_EQ(0, mutex.GetUsers());
        EXPECT_FALSE(mutex.IsAPIInUse(0, DDrInstrMutex::AnyUser));
        EXPECT_TRUE(FreeForAnotherThread(mutex));
    }
}

// An open in another thread switches the lock off while a call waits for an
// interrupt with its level given up: the call takes that level back after
// the wait, so that its release gives back the hold its entry took. A level
// not taken back left the call's hold counted for good, and the instrument
// in use for ever once the lock is on again.
TEST(DDrInstrMutex, AWaitSpanningASwitchOffTakesBackTheLevelItGaveUp)
{
    DDrInstrMutex mutex;
    {
        CallerThread caller;
        caller.Run([&] {
            mutex.LockAPI();
            mutex.UnlockBeforeInterrupt();
        });
        EXPECT_TRUE(FreeForAnotherThread(mutex));
        mutex.SetEnabled(false);
        caller.Run([&] {
            mutex.LockAfterInterrupt();
            EXPECT_EQ(0, mutex.UnlockAPI());
        });
    }
    mutex.SetEnabled(true);
    EXPECT_EQ(0, mutex.GetUsers());
    EXPECT_FALSE(mutex.IsAPIInUse(0, DDrInstrMutex::AnyUser));
    EXPECT_TRUE(FreeForAnotherThread(mutex));
}

// With the lock switched off, a call runs without it, and its interrupt
// wait gives up nothing and takes nothing back: that another call waits
// with its level given up does not make this one wait for the lock, which
// a third thread may hold from before the switch for as long as it likes.
TEST(DDrInstrMutex, AWaitThatGaveUpNothingTakesNothingBackWhileAnotherDid)
{
    DDrInstrMutex mutex;
    CallerThread waiter;
    CallerThread holder;
    waiter.Run([&] {
        mutex.LockAPI();
        mutex.UnlockBeforeInterrupt();
    });
    holder.Run([&] { mutex.LockAPI(); });
    mutex.SetEnabled(false);
    std::promise<void> taken;
    std::future<void> done = taken.get_future();
    std::thread unlocked([&] {
        mutex.LockAPI();
        mutex.UnlockBeforeInterrupt();
        mutex.LockAfterInterrupt();
        mutex.UnlockAPI();
        taken.set_value();
    });
    // Only a call that waits for the holder can keep this from being ready;
    // the holder lets go after the answer either way, so nothing hangs.
    const bool returned = done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    holder.Run([&] { mutex.UnlockAPI(); });
    unlocked.join();
    EXPECT_TRUE(returned) << "the call without the lock waited for the holder's release";
    waiter.Run([&] {
        mutex.LockAfterInterrupt();
        mutex.UnlockAPI();
    });
    mutex.SetEnabled(true);
    EXPECT_EQ(0, mutex.GetUsers());
    EXPECT_TRUE(FreeForAnotherThread(mutex));
}

} // namespace
