#include <gtest/gtest.h>

#include <atomic>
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

// While the generation runs only acquire mode 256 starts an acquisition
// beside it: the others, the one that returns once armed included, are
// refused and start nothing.
TEST_F(MorvnG2Wait, OnlyModeTwoFiftySixStartsWhileTheGenerationRuns)
{
    const ViSession handle = Open("NF866");
    ASSERT_EQ(MorvnG2_startGeneration(handle), VI_SUCCESS);
    constexpr ViInt32 Idle = 5;
    for (const ViInt32 mode : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "acquire mode " << mode);
        EXPECT_EQ(MorvnD1_acquireEx(handle, mode, 0, 0, 0), MORVANE_ERROR_INSTRUMENT_RUNNING);
        ViInt32 state = -1;
        ViBoolean locked = 1;
        ViInt32 third = 0;
        ASSERT_EQ(MorvnD1_getAcqStatus(handle, &state, &locked, &third), VI_SUCCESS);
        EXPECT_EQ(state, Idle);
    }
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

namespace {

// A simulated generator that generates from a write of the start bit into
// its Main Control until a write of the stop bit, as its Main Status shows;
// its wait for the end holds until the test lets it go, then answers that a
// generation ended.
class GeneratingModule : public AWgSimulatedAW
{
public:
    using AWgSimulatedAW::AWgSimulatedAW;

    static std::unique_ptr<DDrDeviceSim> Make(DDrLogFile& logFile, const DDrModel& model,
                                              const DDrSimOptions& options, const UTlIniFile& iniFile)
    {
        auto module = std::make_unique<GeneratingModule>(logFile, model, options, iniFile);
        s_last = module.get();
        return module;
    }
    static GeneratingModule* Last() { return s_last; }

    uint32_t WaitForAcqEnd(uint32_t) override
    {
        g_held->Hold();
        return 0;
    }
    bool Generating() const { return m_generating; }

protected:
    void ReadFromControlRegister(uint32_t* out, uint32_t address, uint32_t count, bool advancing) override
    {
        AWgSimulatedAW::ReadFromControlRegister(out, address, count, advancing);
        if (address == MainRegister) {
            out[0] = m_generating ? out[0] | RunningBit : out[0] & ~RunningBit;
        }
    }
    void WriteToControlRegister(uint32_t address, uint32_t value) override
    {
        AWgSimulatedAW::WriteToControlRegister(address, value);
        if (address == MainRegister && (value & StopBit) != 0) {
            m_generating = false;
        } else if (address == MainRegister && (value & StartBit) != 0) {
            m_generating = true;
        }
    }

private:
    static constexpr uint32_t MainRegister = 0x340;
    static constexpr uint32_t RunningBit = 0x10000;
    static constexpr uint32_t StartBit = 0x10000;
    static constexpr uint32_t StopBit = 0x800000;
    static inline GeneratingModule* s_last = nullptr;
    std::atomic<bool> m_generating{false};
};

} // namespace

class MorvnG2GeneratingWait : public MorvnG2Fixture
{
protected:
    void SetUp() override
    {
        MorvnG2Fixture::SetUp();
        g_held = &m_held;
        DDrDeviceSim::RegisterSimBoard(AWgFamily::DescKindAWg, &GeneratingModule::Make);
    }

    void TearDown() override
    {
        m_held.Release();
        MorvnG2Fixture::TearDown();
        DDrDeviceSim::RegisterSimBoard(AWgFamily::DescKindAWg, &AWgSimulatedAW::Make);
        g_held = nullptr;
    }

    HeldGeneration m_held;
};

// Another thread starts the generation again while one waits: the start
// stops the running generation, whose end the wait then sees, and begins
// the next one, which the end of the wait leaves running and a stop ends.
TEST_F(MorvnG2GeneratingWait, AGenerationStartedAgainDuringTheWaitKeepsRunningTillItsStop)
{
    const ViSession handle = Open("NF866");
    GeneratingModule* const module = GeneratingModule::Last();
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(MorvnG2_startGeneration(handle), VI_SUCCESS);
    ASSERT_TRUE(module->Generating());
    ViStatus waited = -1;
    std::thread waiter([&] { waited = MorvnG2_waitForEndOfGeneration(handle, 5000); });
    m_held.WaitUntilHeld();
    EXPECT_EQ(MorvnG2_startGeneration(handle), VI_SUCCESS);
    m_held.Release();
    waiter.join();
    EXPECT_EQ(waited, VI_SUCCESS);

    EXPECT_TRUE(module->Generating());
    ViBoolean done = 1;
    EXPECT_EQ(MorvnG2_genDone(handle, &done), VI_SUCCESS);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(MorvnG2_stopGeneration(handle), VI_SUCCESS);
    EXPECT_FALSE(module->Generating());
    EXPECT_EQ(MorvnG2_genDone(handle, &done), VI_SUCCESS);
    EXPECT_EQ(done, 1);
}
