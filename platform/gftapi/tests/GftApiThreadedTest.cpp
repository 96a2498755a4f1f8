#include "GftApi.h"
#include "GftSimulation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <new>
#include <thread>

namespace {

constexpr uint32_t Serial = 4711;

// What the threads of a test share; they are left running when the test
// fails, so they hold it themselves.
struct Shared
{
    std::promise<void> inHook;
    std::promise<void> resetDone;
    std::atomic<bool> hookRan{false};
};

thread_local bool insideHook = false;

// A hook that calls the library itself (a test's hook setting a failure or
// firing a trigger) may still run on a host thread when a test resets the
// library. The reset waits for that hook; the hook's own call of the library
// must not wait for the reset in turn.
TEST(GftApiThreadedTest, AResetWaitsForAHookThatCallsTheLibrary)
{
    GftSimulation::Reset();
    GftSimulation::SetDevices({{Serial, GFT_BOARD_GFT1208, 3, 5, "rack-1"}});
    GftDeviceRecord* list = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(Gft1208DeviceList(&list, &count, 0), GFT_SUCCESS);
    GftHandle handle = 0;
    ASSERT_EQ(Gft1208DeviceOpen(&list[0], &handle), GFT_SUCCESS);
    ASSERT_EQ(Gft1208DeviceListFree(list), GFT_SUCCESS);

    const auto shared = std::make_shared<Shared>();
    GftSimulation::SetCallHook([shared](const char* function) {
        if (insideHook) {
            shared->hookRan = true;
            return;
        }
        if (std::strcmp(function, "Gft1208Stop") != 0) {
            return;
        }
        insideHook = true;
        shared->inHook.set_value();
        // Calls the library until the reset has taken the hook away.
        do {
            shared->hookRan = false;
            int32_t armed = 0;
            Gft1208IsArmed(0, &armed);
        } while (shared->hookRan);
        insideHook = false;
    });
    std::thread([shared, handle] { Gft1208Stop(handle); }).detach();
    shared->inHook.get_future().wait();
    std::future<void> done = shared->resetDone.get_future();
    std::thread([shared] {
        GftSimulation::Reset();
        shared->resetDone.set_value();
    }).detach();

    ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "the reset and the hook wait for each other";
    EXPECT_EQ(GftSimulation::OpenHandles(), 0);
}

// A hook that throws (a test's allocation failure inside a call) has ended
// too: another thread's replacement of it does not wait for it.
TEST(GftApiThreadedTest, AHookThatThrowsHoldsNoLaterReplacement)
{
    GftSimulation::Reset();
    GftSimulation::SetCallHook([](const char* function) {
        if (std::strcmp(function, "Gft1208Stop") == 0) {
            throw std::bad_alloc();
        }
    });
    EXPECT_THROW(Gft1208Stop(0), std::bad_alloc);

    const auto shared = std::make_shared<Shared>();
    std::future<void> done = shared->resetDone.get_future();
    std::thread([shared] {
        GftSimulation::SetCallHook(nullptr);
        shared->resetDone.set_value();
    }).detach();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "the replacement waits for a hook that has thrown";
    EXPECT_EQ(Gft1208Stop(0), GFT_ERROR_INVALID_HANDLE);
}

} // namespace
