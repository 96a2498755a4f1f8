#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "AWgSimulatedAW.h"
#include "DDrDeviceSim.h"
#include "MorvnG2Fixture.h"
#include "MvDrvD1Acquisition.h"

// A simulated generator whose generation runs until the test lets it end:
// the Main Status shows it running and the wait for its end holds until
// then.
class HeldGeneration
{
public:
    void Hold()
    {
        std::unique_lock lock(m_mutex);
        m_waiting = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
    }

    void WaitUntilHeld()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_waiting; });
    }

    void Release()
    {
        const std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

    bool IsReleased()
    {
        const std::lock_guard lock(m_mutex);
        return m_released;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_waiting = false;
    bool m_released = false;
};

namespace {

HeldGeneration* g_held = nullptr;

class HeldModule : public AWgSimulatedAW
{
public:
    using AWgSimulatedAW::AWgSimulatedAW;

    static std::unique_ptr<DDrDeviceSim> Make(DDrLogFile& logFile, const DDrModel& model,
                                              const DDrSimOptions& options, const UTlIniFile& iniFile)
    {
        return std::make_unique<HeldModule>(logFile, model, options, iniFile);
    }

    uint32_t WaitForAcqEnd(uint32_t) override
    {
        g_held->Hold();
        return 0;
    }

protected:
    void ReadFromControlRegister(uint32_t* out, uint32_t address, uint32_t count, bool advancing) override
    {
        AWgSimulatedAW::ReadFromControlRegister(out, address, count, advancing);
        if (address == MainStatus && !g_held->IsReleased()) {
            out[0] |= RunningBit;
        }
    }

private:
    static constexpr uint32_t MainStatus = 0x340;
    static constexpr uint32_t RunningBit = 0x10000;
};

} // namespace

class MorvnG2Wait : public MorvnG2Fixture
{
protected:
    void SetUp() override
    {
        MorvnG2Fixture::SetUp();
        g_held = &m_held;
        DDrDeviceSim::RegisterSimBoard(AWgFamily::DescKindAWg, &HeldModule::Make);
    }

    void TearDown() override
    {
        MorvnG2Fixture::TearDown();
        DDrDeviceSim::RegisterSimBoard(AWgFamily::DescKindAWg, &AWgSimulatedAW::Make);
        g_held = nullptr;
    }

    HeldGeneration m_held;
};

TEST_F(MorvnG2Wait, AnotherThreadStopsWhileOneWaits)
{
    const ViSession handle = Open("NF866");
    ASSERT_EQ(MorvnG2_startGeneration(handle), VI_SUCCESS);
    ViBoolean done = 1;
    EXPECT_EQ(MorvnG2_genDone(handle, &done), VI_SUCCESS);
    EXPECT_EQ(done, 0);
    ViStatus waited = -1;
    std::thread waiter([&] { waited = MorvnG2_waitForEndOfGeneration(handle, 5000); });
    m_held.WaitUntilHeld();
    // The wait gave the instrument up: the stop runs meanwhile.
    EXPECT_EQ(MorvnG2_stopGeneration(handle), VI_SUCCESS);
    EXPECT_EQ(MorvnG2_genDone(handle, &done), VI_SUCCESS);
    EXPECT_EQ(done, 1);
    m_held.Release();
    waiter.join();
    EXPECT_EQ(waited, VI_SUCCESS);
}

// The acquisition beside a generation starts in the one mode a running
// generation lets through.
TEST_F(MorvnG2Wait, ModeThreeAcquiresWhileTheGenerationRuns)
{
    const ViSession handle = Open("NF866");
    ASSERT_EQ(MorvnG2_configMode(handle, 3, 1, 0), VI_SUCCESS);
    const ViStatus start = MorvnG2_startGeneration(handle);
    EXPECT_GE(start, VI_SUCCESS) << std::hex << start;
    ViBoolean done = 1;
    EXPECT_EQ(MorvnG2_genDone(handle, &done), VI_SUCCESS);
    EXPECT_EQ(done, 0);
    m_held.Release();
    EXPECT_EQ(MorvnG2_stopGeneration(handle), VI_SUCCESS);
}

TEST_F(MorvnG2Wait, AFailingAcquisitionStartMakesTheGenerationStartAnError)
{
    const ViSession handle = Open("NF866");
    ASSERT_EQ(MorvnG2_configMode(handle, 3, 1, 0), VI_SUCCESS);
    // A program's locked acquisition refuses the generation's own start.
    constexpr ViInt32 LockFlag = 1;
    ASSERT_GE(MorvnD1_acquireEx(handle, 0, LockFlag, 0, 0), VI_SUCCESS);
    ASSERT_EQ(MorvnD1_stopAcquisition(handle), VI_SUCCESS);
    EXPECT_EQ(MorvnG2_startGeneration(handle), MORVANE_ERROR_INSTRUMENT_ACQ_LOCKED);
    ViBoolean done = 1;
    EXPECT_EQ(MorvnG2_genDone(handle, &done), VI_SUCCESS);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(MorvnD1_acquireExUnlock(handle), VI_SUCCESS);
    m_held.Release();
    EXPECT_EQ(MorvnG2_stopGeneration(handle), VI_SUCCESS);
}
