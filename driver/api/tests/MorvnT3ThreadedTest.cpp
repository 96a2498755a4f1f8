#include <gtest/gtest.h>

#include "MorvnT3Fixture.h"
#include "TestTdcModule.h"

#include <future>
#include <thread>
#include <vector>

// The end-of-acquisition wait gives up the instrument's lock: another thread
// polls and stops the acquisition meanwhile, and the waiting call then
// reports that the operation was stopped.
namespace {

using MorvnT3Threaded = MorvnT3Fixture;

// A wait for the end of the acquisition on the recording module, running on
// another thread and held inside the module's wait until released.
class HeldWait
{
public:
    HeldWait(TestTdcModule* module, ViSession handle) : m_module(module)
    {
        std::shared_future<void> released = m_release.get_future().share();
        m_module->duringWait = [this, released] {
            m_waiting.set_value();
            released.wait();
        };
        m_waited = std::async(std::launch::async,
                              [handle] { return MorvnT3_waitForEndOfAcquisition(handle, 1000); });
        m_waiting.get_future().wait();
    }

    // A test that ended early still lets the wait end.
    ~HeldWait()
    {
        if (m_waited.valid()) {
            Release();
        }
    }

    HeldWait(const HeldWait&) = delete;
    HeldWait& operator=(const HeldWait&) = delete;

    // Lets the wait go on; what it answered.
    ViStatus Release()
    {
        m_release.set_value();
        const ViStatus status = m_waited.get();
        m_module->duringWait = nullptr;
        return status;
    }

private:
    TestTdcModule* m_module;
    std::promise<void> m_waiting;
    std::promise<void> m_release;
    std::future<ViStatus> m_waited;
};

// A JR596 on the recording module, whose wait blocks until the test releases
// it.
TEST_F(MorvnT3Threaded, AStopFromAnotherThreadEndsTheWait)
{
    const TestTdcModuleEntry entry;
    const ViSession handle = Open("PCI::JR596");
    TestTdcModule* const module = TestTdcModule::Last();
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(MorvnT3_acquire(handle), VI_SUCCESS);

    HeldWait wait(module, handle);

    ViInt32 state = -1;
    ViBoolean locked = 1;
    ViInt32 third = 0;
    EXPECT_EQ(MorvnT3_getAcqStatus(handle, &state, &locked, &third), VI_SUCCESS);
    // The converter still reports a run in progress: not done yet.
    module->Script(0x2118, {1});
    ViBoolean doneWhileWaiting = 1;
    EXPECT_EQ(MorvnT3_acqDone(handle, &doneWhileWaiting), VI_SUCCESS);
    EXPECT_EQ(doneWhileWaiting, 0);
    EXPECT_EQ(MorvnT3_stopAcquisition(handle), VI_SUCCESS);
    EXPECT_EQ(wait.Release(), MORVANE_ERROR_INSTRUMENT_STOPPED);

    ViBoolean done = 0;
    EXPECT_EQ(MorvnT3_acqDone(handle, &done), VI_SUCCESS);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(MorvnT3_waitForEndOfAcquisition(handle, 1), MORVANE_ERROR_INSTRUMENT_STOPPED);
}

// Another thread stops the acquisition and starts the next one while the
// wait has the lock given up: the wait reports the stop of the acquisition
// it waited for, and the next one runs on until a stop.
TEST_F(MorvnT3Threaded, AWaitOverAStopAndAStartLeavesTheNextAcquisitionRunning)
{
    const TestTdcModuleEntry entry;
    const ViSession handle = Open("PCI::JR596");
    TestTdcModule* const module = TestTdcModule::Last();
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(MorvnT3_acquire(handle), VI_SUCCESS);

    HeldWait wait(module, handle);
    EXPECT_EQ(MorvnT3_stopAcquisition(handle), VI_SUCCESS);
    EXPECT_EQ(MorvnT3_acquire(handle), VI_SUCCESS);
    // The converter reports the next acquisition in progress.
    module->Script(0x2118, {1});
    EXPECT_EQ(wait.Release(), MORVANE_ERROR_INSTRUMENT_STOPPED);

    ViBoolean done = 1;
    EXPECT_EQ(MorvnT3_acqDone(handle, &done), VI_SUCCESS);
    EXPECT_EQ(done, 0);
    std::vector<ViInt32> hits(64);
    MvT3ReadParameters request =
        Request(hits.data(), static_cast<ViUInt32>(hits.size() * sizeof(ViInt32)), 0, 0);
    MvT3DataDescriptor descriptor{};
    EXPECT_EQ(MorvnT3_readData(handle, 0, &request, &descriptor), MORVANE_ERROR_INSTRUMENT_RUNNING);
    EXPECT_EQ(MorvnT3_stopAcquisition(handle), VI_SUCCESS);
}

// Two threads acquire, wait, poll and read the simulated converter at once:
// each call runs whole under the lock, and the simulated module is
// guarded per request.
TEST_F(MorvnT3Threaded, PollingWhileAnotherThreadAcquires)
{
    const ViSession handle = Open("PCI::JR596");
    ASSERT_EQ(MorvnT3_configMode(handle, 1, 1, 0), VI_SUCCESS);
    std::thread poller([handle] {
        for (int poll = 0; poll < 200; ++poll) {
            ViInt32 state = 0;
            ViBoolean locked = 0;
            ViInt32 third = 0;
            const ViStatus status = MorvnT3_getAcqStatus(handle, &state, &locked, &third);
            EXPECT_GE(status, VI_SUCCESS) << status;
        }
    });
    for (int run = 0; run < 5; ++run) {
        ASSERT_EQ(MorvnT3_acquire(handle), VI_SUCCESS);
        const ViStatus waited = MorvnT3_waitForEndOfAcquisition(handle, 1000);
        EXPECT_EQ(waited, VI_SUCCESS);
        EXPECT_EQ(MorvnT3_stopAcquisition(handle), VI_SUCCESS);
    }
    poller.join();
}

} // namespace
