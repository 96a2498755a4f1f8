#include <gtest/gtest.h>

#include "DDrIOInterface.h"
#include "DDrModelList.h"
#include "DDrSimOptions.h"
#include "DTmFamily.h"
#include "DTmRamp.h"
#include "DTmSimBoardJR576.h"
#include "DTmSimBoardJR596.h"
#include "DTmSimBoardJR598.h"
#include "DTmSimRandom.h"
#include "DTmSimulatedDT.h"
#include "TestIniFile.h"
#include "TestWaitClock.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// A repeatable source of the C library's range.
std::atomic<uint32_t> s_state{1};
int Lcg()
{
    uint32_t state = s_state.load();
    state = state * 1103515245u + 12345u;
    s_state.store(state);
    return static_cast<int>(state >> 1);
}

int Highest()
{
    return 2147483647;
}

int Lowest()
{
    return 0;
}

// The simulation on a repeatable source and the test wait clock.
class DTmSimulationTest : public ::testing::Test
{
protected:
    DTmSimulationTest() : m_previous(DTmSimRandom::SetSource(&Lcg)) { s_state = 1; }
    ~DTmSimulationTest() override { DTmSimRandom::SetSource(m_previous); }

    static void Start(DTmSimBoardTDC& board)
    {
        const std::lock_guard lock(board.Mutex());
        board.WriteReg(DTmSimBoardTDC::RegTdcAcquire, 1);
        board.WriteReg(DTmSimBoardTDC::RegTdcAcquire, 0);
    }
    static uint32_t Read(DTmSimBoardTDC& board, uint32_t address)
    {
        const std::lock_guard lock(board.Mutex());
        uint32_t value = 0;
        board.ReadReg(address, &value);
        return value;
    }
    static void Write(DTmSimBoardTDC& board, uint32_t address, uint32_t value)
    {
        const std::lock_guard lock(board.Mutex());
        board.WriteReg(address, value);
    }

    TestWaitClock m_clock;

private:
    DTmSimRandom::Source m_previous;
};

TEST_F(DTmSimulationTest, RandomFunctionsAtTheEndsOfTheSource)
{
    DTmSimRandom::SetSource(&Highest);
    EXPECT_EQ(DTmSimRandom::Uniform(), 1.0);
    EXPECT_EQ(DTmSimRandom::Integer(20), 20);
    DTmSimRandom::SetSource(&Lowest);
    EXPECT_EQ(DTmSimRandom::Uniform(), 0.0);
    EXPECT_EQ(DTmSimRandom::Integer(20), 0);
    // No spread takes no draw and gives the mean.
    EXPECT_EQ(DTmSimRandom::Gauss(5e-7, 1e-16), 5e-7);
    DTmSimRandom::SetSource(&Lcg);
    double sum = 0.0;
    for (int k = 0; k < 2000; ++k) {
        const double value = DTmSimRandom::Gauss(127, 1);
        ASSERT_TRUE(std::isfinite(value));
        sum += value;
    }
    EXPECT_NEAR(sum / 2000, 127, 0.1);
    const struct
    {
        int64_t in;
        int32_t out;
    } clamps[] = {{-1, 0}, {0, 0}, {255, 255}, {256, 255}, {1000, 255}, {17, 17}};
    for (const auto& clamp : clamps) {
        EXPECT_EQ(DTmSimRandom::ClampToByte(clamp.in), clamp.out) << clamp.in;
    }
}

TEST_F(DTmSimulationTest, ChannelConstantsAndRampSettings)
{
    const DTmSimChannelTDC common(0);
    DTmSimChannelTDC stop(3);
    EXPECT_GE(stop.GetSlopeBase(), 90);
    EXPECT_LE(stop.GetSlopeBase(), 110);
    EXPECT_GE(stop.GetLevelBase(), 18);
    EXPECT_LE(stop.GetLevelBase(), 38);
    EXPECT_EQ(common.GetMeanTime(), 0.0);
    EXPECT_EQ(stop.GetMeanTime(), 5e-7);
    // Settings at 2047 shift to 31; a gain of 0 leaves the slope base less 39.
    const int32_t slope = stop.GetSlopeBase() - 8;
    const int32_t level = stop.GetLevelBase() - 9;
    int32_t first = 0;
    int32_t second = 0;
    stop.SamplesFromHit(10030, first, second);
    EXPECT_EQ(first, level + slope - 30);
    EXPECT_EQ(second, level + 2 * slope - 30);
    stop.SetRampGain(0);
    stop.SamplesFromHit(10030, first, second);
    EXPECT_EQ(second - first, stop.GetSlopeBase() - 39);
    // Hits carry the input number of the channel pair; channel 0's time is 0.
    EXPECT_EQ(common.CreateHit(), 0u);
    EXPECT_EQ(stop.CreateHit() >> 28, 2u);
    EXPECT_EQ(DTmSimChannelTDC(12).CreateHit() >> 28, 6u);
}

TEST_F(DTmSimulationTest, RampGainWrittenAsZeroGivesTheSlopeBaseLess39)
{
    DTmSimBoardJR596 board;
    Write(board, 0x460, 0x8000); // "Ramp1_Gain" 0
    Write(board, DTmSimBoardTDC::RegCalibration, 4);
    Start(board);
    ASSERT_EQ(board.WaitForAcqEnd(10), 0u);
    ASSERT_EQ(board.Buffer().size(), 13u);
    const uint32_t sample = board.Buffer()[1];
    EXPECT_EQ(sample >> 28, 1u);
    const int32_t difference =
        static_cast<int32_t>((sample >> 8) & 0xFF) - static_cast<int32_t>(sample & 0xFF);
    EXPECT_EQ(difference, board.Channel(1).GetSlopeBase() - 39);
}

TEST_F(DTmSimulationTest, AcquisitionStartsOnAFallingBitEndsAfterAMillisecondAndStops)
{
    DTmSimBoardJR596 board;
    Write(board, DTmSimBoardTDC::RegTdcControl, 0x100);
    Write(board, DTmSimBoardTDC::RegCalibration, 4);
    Start(board);
    EXPECT_EQ(Read(board, DTmSimBoardTDC::RegTdcStatus), 0x33u);
    // The wait sleeps the rest of the millisecond, then ends with fresh data.
    EXPECT_EQ(board.WaitForAcqEnd(5), 0u);
    EXPECT_EQ(TestWaitClock::Slept(), 1000000);
    EXPECT_EQ(Read(board, DTmSimBoardTDC::RegTdcStatus), 0xF34u);
    EXPECT_EQ(Read(board, DTmSimBoardTDC::RegSizeData), 1024u);
    EXPECT_EQ(board.Buffer().size(), 1024u * 13);

    // Bit 0 written set while it is set starts nothing.
    Write(board, DTmSimBoardTDC::RegTdcAcquire, 1);
    Write(board, DTmSimBoardTDC::RegTdcAcquire, 1);
    EXPECT_EQ(Read(board, DTmSimBoardTDC::RegTdcStatus), 0xF34u);

    // A time-out shorter than the acquisition sleeps it whole and answers so.
    Write(board, DTmSimBoardTDC::RegTdcControl, 0);
    Write(board, DTmSimBoardTDC::RegCalibration, 0);
    Start(board);
    const int64_t before = TestWaitClock::Slept();
    EXPECT_EQ(board.WaitForAcqEnd(0), DTmSimBoardTDC::WaitTimedOut);
    EXPECT_EQ(Read(board, DTmSimBoardTDC::RegTdcStatus), 3u);
    // A stop (bit 1 falling) moves the end to now: the next status read ends it.
    Write(board, DTmSimBoardTDC::RegTdcAcquire, 2);
    Write(board, DTmSimBoardTDC::RegTdcAcquire, 0);
    EXPECT_EQ(Read(board, DTmSimBoardTDC::RegTdcStatus), 0xF04u);
    EXPECT_EQ(TestWaitClock::Slept(), before);
    EXPECT_EQ(Read(board, DTmSimBoardTDC::RegSizeData), 1u);
    // The one group of ramps is written over the old samples; the words
    // behind it stay.
    const std::vector<uint32_t>& buffer = board.Buffer();
    ASSERT_EQ(buffer.size(), 1024u * 13);
    for (int32_t channel = 1; channel < 13; ++channel) {
        EXPECT_EQ(buffer[2 * channel + 1] >> 28, static_cast<uint32_t>(channel));
        EXPECT_NEAR(buffer[2 * channel], 100, 2);
    }
    EXPECT_EQ(buffer[27] >> 28, 1u);
}

// The ticks of a ramp record, from its coarse time and its first sample
// as the channel made it; -1 when the sample was clamped.
int64_t RampTicks(const DTmSimChannelTDC& channel, const uint32_t* words)
{
    const int64_t first = words[1] & 0xFF;
    const int64_t levelAndSlope = channel.GetLevelBase() - 9 + channel.GetSlopeBase() - 8;
    if (first <= 0 || first >= 255) {
        return -1;
    }
    return 100 * static_cast<int64_t>(words[0]) + levelAndSlope - first;
}

// Modules acquiring on two threads at once: every group's stops carry the
// start jitter of their own group, so a stop lies its mean time after its
// common record within a few spreads whatever the other module makes.
TEST_F(DTmSimulationTest, ModulesOnTwoThreadsKeepTheJitterOfTheirGroups)
{
    std::atomic<int64_t> farStops{0};
    const auto acquire = [&farStops] {
        DTmSimBoardJR596 board;
        Write(board, DTmSimBoardTDC::RegTdcControl, 0x100);
        for (int32_t k = 0; k < 40; ++k) {
            Start(board);
            ASSERT_EQ(board.WaitForAcqEnd(5), 0u);
            const std::vector<uint32_t>& buffer = board.Buffer();
            for (size_t group = 0; group + 26 <= buffer.size(); group += 26) {
                const int64_t common = RampTicks(board.Channel(0), &buffer[group]);
                for (int32_t channel = 1; channel < 13 && common >= 0; ++channel) {
                    const int64_t stop = RampTicks(board.Channel(channel), &buffer[group + 2 * channel]);
                    // 5e-7 s is 10000 ticks, its spread 10 ticks.
                    if (stop >= 0 && std::llabs(stop - common - 10000) > 70) {
                        ++farStops;
                    }
                }
            }
        }
    };
    std::thread other(acquire);
    acquire();
    other.join();
    EXPECT_EQ(farStops.load(), 0);
}

TEST_F(DTmSimulationTest, AWaitWithoutAStartEndsAtOnceWithFreshData)
{
    DTmSimBoardJR598 board;
    EXPECT_EQ(board.WaitForAcqEnd(1000), 0u);
    EXPECT_EQ(TestWaitClock::Slept(), 0);
    EXPECT_EQ(Read(board, DTmSimBoardTDC::RegTdcStatus), 0xF04u);
    EXPECT_EQ(Read(board, DTmSimBoardTDC::RegSizeData), 1u);
    ASSERT_EQ(board.Buffer().size(), 104u);
    // Each sine's samples swing about the offset.
    for (int32_t channel = 1; channel < 13; ++channel) {
        const uint32_t* sine = board.Buffer().data() + 8 * channel;
        EXPECT_NEAR(sine[0], 100, 2);
        int32_t low = 255;
        int32_t high = 0;
        for (int32_t sample = 0; sample < 28; ++sample) {
            const auto value = static_cast<int32_t>((sine[1 + sample / 4] >> (8 * (sample % 4))) & 0xFF);
            low = std::min(low, value);
            high = std::max(high, value);
        }
        EXPECT_GT(high - low, 100) << channel;
    }
    // A disabled pair writes zero records.
    Write(board, DTmSimBoardTDC::RegChannels0102, 0x10000);
    Write(board, DTmSimBoardTDC::RegTdcControl, 0x100);
    EXPECT_EQ(board.WaitForAcqEnd(1000), 0u);
    ASSERT_EQ(board.Buffer().size(), 64u * 104);
    for (int32_t word = 8; word < 16; ++word) {
        EXPECT_EQ(board.Buffer()[word], 0u);
    }
    EXPECT_NE(board.Buffer()[16], 0u);
}

struct EventCase
{
    uint32_t control;
    uint32_t maxEvents;
    uint32_t maxHits;
    uint32_t events;
    uint32_t reason;
};

TEST_F(DTmSimulationTest, JR576EventsByLimitsWithTrailerAndSize)
{
    const EventCase cases[] = {
        {0, 10000, 0x1FFFFF, 10000, 1},
        {0x2000, 10000, 699, 99, 2},
        {0, 100, 699, 99, 2},
        {0, 0, 0x1FFFFF, 0, 1},
        // 299593 events would need 8388608 bytes, which the size field reads as 0.
        {0x2000, 0, 0x1FFFFF, DTmSimBoardJR576::MaxEvents, 2},
    };
    for (const EventCase& run : cases) {
        SCOPED_TRACE(run.maxHits);
        DTmSimBoardJR576 board;
        Write(board, DTmSimBoardJR576::RegExtMemStatus2, 0xFF800000);
        Write(board, DTmSimBoardJR576::RegExtMemControl, run.control);
        Write(board, DTmSimBoardJR576::RegMaxEventCount, run.maxEvents);
        Write(board, DTmSimBoardJR576::RegMaxHitCount, run.maxHits);
        ASSERT_EQ(board.WaitForAcqEnd(1), 0u);
        const std::vector<uint32_t>& buffer = board.Buffer();
        ASSERT_EQ(buffer.size(), 7u * run.events + 1);
        EXPECT_EQ(buffer.back(), 0xF0000000 + run.reason);
        const uint32_t status = Read(board, DTmSimBoardJR576::RegExtMemStatus2);
        EXPECT_EQ(status & 0xFF800000, 0xFF800000u);
        EXPECT_EQ(status & 0x7FFFFF, 28 * run.events + 4);
        for (uint32_t event = 0; event < std::min(run.events, 4u); ++event) {
            EXPECT_EQ(buffer[7 * event], 0u);
            for (uint32_t input = 1; input <= 6; ++input) {
                EXPECT_EQ(buffer[7 * event + input] >> 28, input) << event;
                EXPECT_NEAR(buffer[7 * event + input] & 0x0FFFFFF, 10000, 100);
            }
        }
    }
}

// "No bank ready" (bit 24 of the memory status) is set from a start to the
// end of its acquisition, and by a start only: a write of the acquire
// register that starts nothing leaves it clear, and the bits 23-31 a host
// wrote itself are kept through an acquisition, also after one that the
// start marked.
TEST_F(DTmSimulationTest, JR576TellsNoBankReadyFromItsStartToItsEnd)
{
    constexpr uint32_t NoBankReady = 1u << 24;
    DTmSimBoardJR576 board;
    Write(board, DTmSimBoardTDC::RegTdcAcquire, 0);
    EXPECT_EQ(Read(board, DTmSimBoardJR576::RegExtMemStatus2) & NoBankReady, 0u) << "no start was made";
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        Start(board);
        EXPECT_NE(Read(board, DTmSimBoardJR576::RegExtMemStatus2) & NoBankReady, 0u)
            << "a bank while running";
        ASSERT_EQ(board.WaitForAcqEnd(5), 0u);
        EXPECT_EQ(Read(board, DTmSimBoardJR576::RegExtMemStatus2) & NoBankReady, 0u) << "no bank at the end";
    }
    Write(board, DTmSimBoardJR576::RegExtMemStatus2, 0xFF800000);
    Start(board);
    ASSERT_EQ(board.WaitForAcqEnd(5), 0u);
    EXPECT_EQ(Read(board, DTmSimBoardJR576::RegExtMemStatus2) & 0xFF800000, 0xFF800000u);
}

TEST_F(DTmSimulationTest, JR576MemorySelfTestAnswersZeroThenPassed)
{
    DTmSimBoardJR576 board;
    Write(board, DTmSimBoardJR576::RegExtMemStatus1, 7);
    Write(board, DTmSimBoardJR576::RegExtMemControl, 0x10);
    EXPECT_EQ(Read(board, DTmSimBoardJR576::RegExtMemStatus1), 0u);
    EXPECT_EQ(Read(board, DTmSimBoardJR576::RegExtMemStatus1), 0x100000u);
}

// The simulated device of a model made by the device layer.
class DTmSimulatedDeviceTest : public DTmSimulationTest
{
protected:
    void Make(const char* model)
    {
        DTmFamily::Register();
        DDrDevice* made = nullptr;
        ASSERT_EQ(DDrIOInterface::Get()
                      ->new_DDrDeviceSim(DDrModelList::GetModelFromName(model), DDrSimOptions(), m_ini, made)
                      .GetSeverity(),
                  0);
        device = dynamic_cast<DTmSimulatedDT*>(made);
        ASSERT_NE(device, nullptr);
        ASSERT_NE(device->GetDTmDesc(), nullptr);
    }
    ~DTmSimulatedDeviceTest() override { DDrIOInterface::Delete(false); }

    DTmSimulatedDT* device = nullptr;

private:
    TestIniFile m_ini;
};

TEST_F(DTmSimulatedDeviceTest, RequestsAreBoundedByTheirLengths)
{
    Make("JR596");
    uint32_t returned = 0;
    std::vector<uint32_t> out(8, 0xEEEEEEEE);
    // A batch that claims more commands than its input holds.
    const uint32_t claims[] = {3, 1, 0x10002118, 1};
    EXPECT_EQ(device->ReadWriteRegs(claims, sizeof claims, out.data(), 4, &returned),
              DDrDeviceSim::WinInvalidParameter);
    EXPECT_EQ(device->ReadWriteRegs(claims, 4, out.data(), 4, &returned), DDrDeviceSim::WinInvalidParameter);
    // A read of more words than the output holds stores what fits.
    const uint32_t batch[] = {2, 5, 0x00002164, 7, 0x20002164, 5};
    EXPECT_EQ(device->ReadWriteRegs(batch, sizeof batch, out.data(), 12, &returned),
              DDrDeviceSim::WinBufferTooSmall);
    EXPECT_EQ(returned, 12u);
    EXPECT_EQ(out[0], 7u);
    EXPECT_EQ(out[2], 7u);
    EXPECT_EQ(out[3], 0xEEEEEEEEu);
    EXPECT_EQ(device->ReadWriteRegs(batch, sizeof batch, out.data(), 32, &returned),
              DDrDeviceSim::WinSuccess);
    EXPECT_EQ(returned, 20u);

    // A full group of ramps is 26 words; a read asks more than its output holds.
    ASSERT_EQ(device->WaitForAcqEnd(1), 0u);
    const uint32_t read[] = {0, 26};
    std::vector<uint32_t> data(27, 0xEEEEEEEE);
    EXPECT_EQ(device->ReadData(read, 4, data.data(), 104, &returned), DDrDeviceSim::WinInvalidParameter);
    EXPECT_EQ(device->ReadData(read, sizeof read, data.data(), 40, &returned),
              DDrDeviceSim::WinBufferTooSmall);
    EXPECT_EQ(returned, 40u);
    EXPECT_EQ(data[10], 0xEEEEEEEEu);
    EXPECT_EQ(data[9], device->GetBoard().Buffer()[9]);
    // More words than the data set answers the data set.
    const uint32_t more[] = {0, 100};
    std::vector<uint32_t> large(100, 0xEEEEEEEE);
    EXPECT_EQ(device->ReadData(more, sizeof more, large.data(), 400, &returned), DDrDeviceSim::WinSuccess);
    EXPECT_EQ(returned, 104u);
    EXPECT_EQ(large[26], 0xEEEEEEEEu);
}

// A wait on one thread while another starts, stops and polls the module:
// the board's mutex guards each request, never the wait's sleep.
TEST_F(DTmSimulatedDeviceTest, AWaitAndAnotherThreadsRequestsShareTheBoard)
{
    Make("JR576");
    std::atomic<bool> done{false};
    std::thread poller([this, &done] {
        const uint32_t batch[] = {4, 1, 0x00002114, 3, 0x00002114, 0, 0x10002118, 1, 0x000021BC, 70};
        uint32_t out[1] = {};
        uint32_t returned = 0;
        while (!done.load()) {
            device->ReadWriteRegs(batch, sizeof batch, out, sizeof out, &returned);
        }
    });
    for (int k = 0; k < 200; ++k) {
        const uint32_t word = device->WaitForAcqEnd(1);
        EXPECT_TRUE(word == 0 || word == DTmSimBoardTDC::WaitTimedOut);
        const uint32_t read[] = {0, 71};
        uint32_t data[71] = {};
        uint32_t returned = 0;
        EXPECT_EQ(device->ReadData(read, sizeof read, data, sizeof data, &returned),
                  DDrDeviceSim::WinSuccess);
    }
    done = true;
    poller.join();
}

} // namespace
