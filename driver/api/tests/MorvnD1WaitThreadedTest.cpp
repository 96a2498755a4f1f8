// A simulated digitizer whose acquisition never triggers, waited for in one
// thread while another thread configures, reads, stops, closes it or closes
// all: the wait has given the instrument's lock up, so each call runs and
// answers as it does beside a wait, the wait then ends, and the instrument
// acquires and reads again. The waiting thread's sleeps are held until the
// other call is done; every other sleep costs nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "DDrIOInterface.h"
#include "DDrManager.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MvDrvD1Service.h"
#include "MvDrvD1Trigger.h"
#include "MvDrvGeneric.h"
#include "MvDrvLibrary.h"
#include "MvReadTypes.h"
#include "MvStatusCodes.h"
#include "TestTraceFile.h"

namespace d1_wait_threaded {

// The device layer's clock: a sleep of the thread that is held stands still
// until it is let go; any other sleep, and that thread's once let go, ends
// at its deadline at once.
class HeldThreadClock
{
public:
    HeldThreadClock() { DDrIOInterface::SetWaitClock(&m_clock); }
    ~HeldThreadClock() { DDrIOInterface::SetWaitClock(nullptr); }
    HeldThreadClock(const HeldThreadClock&) = delete;
    HeldThreadClock& operator=(const HeldThreadClock&) = delete;

    // Before the thread to hold starts; it names itself.
    static void Prepare()
    {
        const std::lock_guard<std::mutex> lock(s_mutex);
        s_held = std::thread::id();
        s_holding = true;
        s_asleep = false;
    }
    static void HoldThisThread()
    {
        const std::lock_guard<std::mutex> lock(s_mutex);
        s_held = std::this_thread::get_id();
    }
    static bool WaitUntilAsleep()
    {
        std::unique_lock<std::mutex> lock(s_mutex);
        return s_changed.wait_for(lock, std::chrono::seconds(60), [] { return s_asleep; });
    }
    static void LetGo()
    {
        const std::lock_guard<std::mutex> lock(s_mutex);
        s_holding = false;
        s_changed.notify_all();
    }

private:
    static int64_t Now() { return s_now.load(); }
    static void SleepUntil(int64_t deadline)
    {
        std::unique_lock<std::mutex> lock(s_mutex);
        if (s_holding && std::this_thread::get_id() == s_held) {
            s_asleep = true;
            s_changed.notify_all();
            s_changed.wait(lock, [] { return !s_holding; });
        }
        s_now.store(std::max(s_now.load(), deadline));
    }

    static inline std::atomic<int64_t> s_now{0};
    static inline std::mutex s_mutex;
    static inline std::condition_variable s_changed;
    static inline std::thread::id s_held;
    static inline bool s_holding = false;
    static inline bool s_asleep = false;
    const DDrIOInterface::WaitClock m_clock{&Now, &SleepUntil};
};

ViStatus ReadSome(ViSession handle)
{
    std::vector<ViReal64> wave(1 << 16);
    ViReal64 horPos = 0.0;
    ViReal64 sampInterval = 0.0;
    ViUInt32 stampLo = 0;
    ViUInt32 stampHi = 0;
    return MorvnD1_readRealSequence(handle, 1, 0, 1, 0, 100, 100, static_cast<ViInt32>(wave.size()),
                                    wave.data(), &horPos, &sampInterval, &stampLo, &stampHi);
}

class MorvnD1WaitThreaded : public testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        Morvn_closeAll();
        DDrMgrDelete();
        DDrIOInterface::Delete(false);
        m_trace.emplace();
        m_clock.emplace();
        MvDrvLibrary::Register();
        ASSERT_EQ(VI_SUCCESS, Morvn_setSimulationOptions("M256M PeakTDC Avg"));
        Open();
    }
    void TearDown() override
    {
        HeldThreadClock::LetGo();
        Morvn_closeAll();
        Morvn_setSimulationOptions("");
        DDrMgrDelete();
        DDrIOInterface::Delete(false);
        m_clock.reset();
        m_trace.reset();
    }
    void Open()
    {
        const ViStatus opened =
            MorvnD1_InitWithOptions(GetParam(), VI_FALSE, VI_FALSE, "simulate=1,CalSim=1,Cal=0", &m_handle);
        ASSERT_TRUE(opened == VI_SUCCESS || opened == MORVANE_ERROR_NO_ACCESS) << std::hex << opened;
        ASSERT_EQ(MorvnD1_setAttrDouble(m_handle, 0, "simTrigRate", 0.0, 0), VI_SUCCESS);
    }
    // A first start may follow a capture adjustment, after which the
    // simulated acquisition ends at once; the second one waits for its
    // trigger.
    void Start()
    {
        for (int32_t start = 0; start < 2; ++start) {
            EXPECT_EQ(MorvnD1_stopAcquisition(m_handle), VI_SUCCESS);
            const ViStatus started = MorvnD1_acquire(m_handle);
            EXPECT_TRUE(started == VI_SUCCESS || started == MORVANE_WARN_NOT_CALIBRATED)
                << std::hex << started;
        }
    }
    // The other call's answer and the wait's, the call made while the wait
    // sleeps with the instrument's lock given up.
    std::pair<ViStatus, ViStatus> WaitWhile(ViStatus (*call)(ViSession))
    {
        Start();
        ViStatus waited = VI_ERROR_PARAMETER1;
        HeldThreadClock::Prepare();
        std::thread waiter([this, &waited] {
            HeldThreadClock::HoldThisThread();
            waited = MorvnD1_waitForEndOfAcquisition(m_handle, 10000);
        });
        const bool asleep = HeldThreadClock::WaitUntilAsleep();
        EXPECT_TRUE(asleep) << "the wait never slept";
        const ViStatus answered = asleep ? call(m_handle) : VI_ERROR_PARAMETER1;
        HeldThreadClock::LetGo();
        waiter.join();
        return {answered, waited};
    }
    // A start, a forced trigger and a read go through.
    void ExpectUsable()
    {
        Start();
        EXPECT_EQ(MorvnD1_forceTrigEx(m_handle, 0, 0, 0), VI_SUCCESS);
        ViBoolean done = 0;
        EXPECT_EQ(MorvnD1_acqDone(m_handle, &done), VI_SUCCESS);
        EXPECT_TRUE(done);
        EXPECT_EQ(ReadSome(m_handle), VI_SUCCESS);
    }

    std::optional<TestTraceFile> m_trace;
    std::optional<HeldThreadClock> m_clock;
    ViSession m_handle = 0;
};

TEST_P(MorvnD1WaitThreaded, CallsFromAnotherThreadDuringTheWaitLeaveTheInstrumentUsable)
{
    struct Case
    {
        const char* name;
        ViStatus (*call)(ViSession);
        ViStatus answered;
        ViStatus waited;
    };
    // A stop ends the wait; after any other call the wait runs to its
    // time-out, as the acquisition never triggers.
    const Case cases[] = {
        {"horizontal", [](ViSession h) { return MorvnD1_configHorizontal(h, 1e-9, 1e-7); }, VI_SUCCESS,
         MORVANE_ERROR_ACQ_TIMEOUT},
        {"vertical", [](ViSession h) { return MorvnD1_configVertical(h, 1, 0.5, 0.1, 3, 0); }, VI_SUCCESS,
         MORVANE_ERROR_ACQ_TIMEOUT},
        {"memory", [](ViSession h) { return MorvnD1_configMemory(h, 500, 1); }, VI_SUCCESS,
         MORVANE_ERROR_ACQ_TIMEOUT},
        {"trigger source", [](ViSession h) { return MorvnD1_configTrigSource(h, 1, 0, 1, 0.05, 0.0); },
         VI_SUCCESS, MORVANE_ERROR_ACQ_TIMEOUT},
        {"read", &ReadSome, MORVANE_ERROR_INSTRUMENT_RUNNING, MORVANE_ERROR_ACQ_TIMEOUT},
        {"stop", &MorvnD1_stopAcquisition, VI_SUCCESS, VI_SUCCESS},
        {"close", &Morvn_close, MORVANE_ERROR_INSTRUMENT_IN_USE, MORVANE_ERROR_ACQ_TIMEOUT},
        {"close all", [](ViSession) { return Morvn_closeAll(); }, MORVANE_WARN_INSTRUMENT_IN_USE,
         MORVANE_ERROR_ACQ_TIMEOUT},
        {"close all digitizers", [](ViSession) { return MorvnD1_closeAll(); }, MORVANE_WARN_INSTRUMENT_IN_USE,
         MORVANE_ERROR_ACQ_TIMEOUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [answered, waited] = WaitWhile(c.call);
        EXPECT_EQ(answered, c.answered) << std::hex << answered;
        EXPECT_EQ(waited, c.waited) << std::hex << waited;
        ExpectUsable();
    }
    // The instrument the close-alls kept closes once no other call is in it.
    EXPECT_EQ(Morvn_close(m_handle), VI_SUCCESS);
    EXPECT_EQ(MorvnD1_stopAcquisition(m_handle), VI_ERROR_PARAMETER1);
}

// What a read of channel 1 tells of one acquisition: its descriptors, its
// codes and its volts.
struct Reading
{
    MvDataDescriptor codesDesc{};
    MvDataDescriptor voltsDesc{};
    MvSegmentDescriptor codesSeg{};
    MvSegmentDescriptor voltsSeg{};
    std::vector<ViInt8> codes;
    std::vector<ViReal64> volts;
};

Reading ReadChannel1(ViSession handle, ViInt32 samples)
{
    Reading r;
    r.codes.resize(static_cast<size_t>(samples) + 64);
    r.volts.resize(static_cast<size_t>(samples) + 64);
    MvReadParameters request{};
    request.dataType = ReadInt8;
    request.readMode = ReadModeStdW;
    request.nbrSegments = 1;
    request.nbrSamplesPerSeg = samples;
    request.dataArraySize = static_cast<ViInt32>(r.codes.size());
    request.segDescArraySize = sizeof(MvSegmentDescriptor);
    EXPECT_EQ(MorvnD1_readData(handle, 1, &request, r.codes.data(), &r.codesDesc, &r.codesSeg), VI_SUCCESS);
    request.dataType = ReadReal64;
    request.dataArraySize = static_cast<ViInt32>(r.volts.size() * sizeof(ViReal64));
    EXPECT_EQ(MorvnD1_readData(handle, 1, &request, r.volts.data(), &r.voltsDesc, &r.voltsSeg), VI_SUCCESS);
    return r;
}

// Settings written while the wait sleeps, before the trigger, reach the
// hardware at the next start: the acquisition the wait ends on reads with
// the descriptors, samples and volts it was acquired with.
TEST_P(MorvnD1WaitThreaded, SettingsWrittenDuringTheWaitLeaveTheReadDescribingTheAcquisition)
{
    constexpr ViInt32 samples = 2000;
    ASSERT_EQ(MorvnD1_configVertical(m_handle, 1, 1.0, 0.0, 3, 0), VI_SUCCESS);
    ASSERT_EQ(MorvnD1_configHorizontal(m_handle, 1e-9, 0.0), VI_SUCCESS);
    ASSERT_EQ(MorvnD1_configMemory(m_handle, samples, 1), VI_SUCCESS);
    // The same acquisition with nothing written during it.
    Start();
    ASSERT_EQ(MorvnD1_forceTrigEx(m_handle, 0, 0, 0), VI_SUCCESS);
    const Reading before = ReadChannel1(m_handle, samples);
    ASSERT_EQ(before.codesDesc.nbrReturnedSamples, samples);

    Start();
    HeldThreadClock::Prepare();
    ViStatus waited = VI_ERROR_PARAMETER1;
    std::thread waiter([this, &waited] {
        HeldThreadClock::HoldThisThread();
        waited = MorvnD1_waitForEndOfAcquisition(m_handle, 10000);
    });
    const bool asleep = HeldThreadClock::WaitUntilAsleep();
    EXPECT_TRUE(asleep) << "the wait never slept";
    if (asleep) {
        EXPECT_EQ(MorvnD1_configVertical(m_handle, 1, 0.5, 0.1, 3, 0), VI_SUCCESS);
        EXPECT_EQ(MorvnD1_configHorizontal(m_handle, 2e-9, 1e-7), VI_SUCCESS);
        EXPECT_EQ(MorvnD1_configMemory(m_handle, 500, 1), VI_SUCCESS);
        const ViStatus combined = MorvnD1_configChannelCombination(m_handle, 2, 1);
        EXPECT_TRUE(combined == VI_SUCCESS || combined == MORVANE_WARN_SETUP_ADAPTED) << std::hex << combined;
        EXPECT_EQ(MorvnD1_forceTrigEx(m_handle, 0, 0, 0), VI_SUCCESS);
    }
    HeldThreadClock::LetGo();
    waiter.join();
    EXPECT_EQ(waited, VI_SUCCESS) << std::hex << waited;

    const Reading after = ReadChannel1(m_handle, samples);
    for (const MvDataDescriptor* d : {&after.codesDesc, &after.voltsDesc}) {
        EXPECT_EQ(d->nbrReturnedSamples, samples);
        EXPECT_EQ(d->sampInterval, before.codesDesc.sampInterval);
    }
    EXPECT_EQ(after.codesDesc.vGain, before.codesDesc.vGain);
    EXPECT_EQ(after.codesDesc.vOffset, before.codesDesc.vOffset);
    EXPECT_EQ(after.voltsDesc.vGain, before.voltsDesc.vGain);
    EXPECT_EQ(after.voltsDesc.vOffset, before.voltsDesc.vOffset);
    EXPECT_EQ(after.codesSeg.horPos, before.codesSeg.horPos);
    EXPECT_EQ(after.voltsSeg.horPos, before.voltsSeg.horPos);
    for (ViInt32 i = 0; i < samples; ++i) {
        const ViInt8 code = after.codes[static_cast<size_t>(after.codesDesc.indexFirstPoint + i)];
        ASSERT_EQ(code, before.codes[static_cast<size_t>(before.codesDesc.indexFirstPoint + i)])
            << "sample " << i;
        ASSERT_EQ(after.volts[static_cast<size_t>(after.voltsDesc.indexFirstPoint + i)],
                  before.codesDesc.vGain * code - before.codesDesc.vOffset)
            << "sample " << i;
    }
    std::vector<ViReal64> wave(1 << 16);
    ViReal64 horPos = -1.0;
    ViReal64 sampInterval = 0.0;
    ViUInt32 stampLo = 0;
    ViUInt32 stampHi = 0;
    EXPECT_EQ(MorvnD1_readRealSequence(m_handle, 1, 0, 1, 0, samples, samples,
                                       static_cast<ViInt32>(wave.size()), wave.data(), &horPos, &sampInterval,
                                       &stampLo, &stampHi),
              VI_SUCCESS);
    EXPECT_EQ(sampInterval, before.voltsDesc.sampInterval);
    EXPECT_EQ(horPos, before.voltsSeg.horPos);

    // The next start takes what was written.
    Start();
    EXPECT_EQ(MorvnD1_forceTrigEx(m_handle, 0, 0, 0), VI_SUCCESS);
    const Reading next = ReadChannel1(m_handle, 500);
    EXPECT_EQ(next.voltsDesc.nbrReturnedSamples, 500);
    EXPECT_EQ(next.voltsDesc.sampInterval, 2e-9);
    EXPECT_EQ(next.voltsDesc.vGain, before.voltsDesc.vGain / 2.0);
    EXPECT_NE(next.voltsDesc.vOffset, before.voltsDesc.vOffset);
}

INSTANTIATE_TEST_SUITE_P(Models, MorvnD1WaitThreaded, testing::Values("PCI::KX823", "PCI::R3659E663"));

} // namespace d1_wait_threaded
