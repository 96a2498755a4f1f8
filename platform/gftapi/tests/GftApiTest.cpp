#include "EnvironmentVariableHold.h"
#include "GftApi.h"
#include "GftSimulatedDevice.h"
#include "GftSimulation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr uint32_t Serial = 4711;

class GftApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GftSimulation::Reset();
        GftSimulation::SetDevices({{Serial, GFT_BOARD_GFT1208, 3, 5, "rack-1"}});
        ASSERT_EQ(Gft1208DeviceList(&m_list, &m_count, 0), GFT_SUCCESS);
        ASSERT_EQ(m_count, 1u);
        ASSERT_EQ(Gft1208DeviceOpen(&m_list[0], &m_handle), GFT_SUCCESS);
    }
    void TearDown() override
    {
        Gft1208DeviceClose(m_handle);
        Gft1208DeviceListFree(m_list);
        GftSimulation::Reset();
    }

    uint16_t Status() const
    {
        uint16_t status = 0xFFFF;
        EXPECT_EQ(Gft1208CrRead(m_handle, &status), GFT_SUCCESS);
        return status;
    }
    int32_t Armed() const
    {
        int32_t armed = -1;
        EXPECT_EQ(Gft1208IsArmed(m_handle, &armed), GFT_SUCCESS);
        return armed;
    }

    // Started at 50 kHz, the internal rate's first pulse comes 20 us after
    // the start; the wait only ends well past it, however slow the run.
    static void WaitPastTheFirstPulse()
    {
        const auto started = GftSimulatedDevice::Clock::now();
        while (GftSimulatedDevice::Clock::now() - started < std::chrono::microseconds(100)) {
        }
    }

    GftDeviceRecord* m_list = nullptr;
    uint32_t m_count = 0;
    GftHandle m_handle = 0;
};

TEST_F(GftApiTest, ListsTheScriptedDeviceWithItsRecord)
{
    EXPECT_EQ(m_list[0].bus, 3);
    EXPECT_EQ(m_list[0].logicalDevice, 5);
    EXPECT_EQ(m_list[0].boardType, static_cast<uint32_t>(GFT_BOARD_GFT1208));
    EXPECT_EQ(m_list[0].serialNumber, Serial);
    EXPECT_STREQ(m_list[0].hostName, "rack-1");
    GftHandle second = 0;
    EXPECT_NE(Gft1208DeviceOpen(&m_list[0], &second), GFT_SUCCESS) << "a device opens once";
    EXPECT_EQ(GftSimulation::OpenHandles(), 1);
}

TEST_F(GftApiTest, OutputsFireByTheirSelectionAndTheInput)
{
    struct Case
    {
        int32_t input;
        std::vector<int32_t> selections; // outputs 1, 2, 3
        uint16_t fired;
    };
    const Case cases[] = {
        {0, {1, 0, 1}, 0b101},
        {0, {1, 3, 7}, 0b001}, // local input: only "Elec"
        {1, {1, 3, 0}, 0b011}, // optical input: any selection
        {1, {0, 0, 0}, 0b000},
    };
    for (const Case& item : cases) {
        ASSERT_EQ(Gft1208TrigInputWrite(m_handle, item.input), GFT_SUCCESS);
        for (int32_t channel = 1; channel <= GFT_CHANNELS; ++channel) {
            const size_t index = static_cast<size_t>(channel - 1);
            ASSERT_EQ(Gft1208TrigWrite(m_handle, channel, index < 3 ? item.selections[index] : 0),
                      GFT_SUCCESS);
        }
        ASSERT_EQ(Gft1208Start(m_handle), GFT_SUCCESS);
        GftSimulation::Trigger(Serial);
        EXPECT_EQ(Status(), item.fired) << "input " << item.input;
        ASSERT_EQ(Gft1208Stop(m_handle), GFT_SUCCESS);
        EXPECT_EQ(Status(), 0) << "a stop clears the status";
    }
}

TEST_F(GftApiTest, SingleShotFiresOncePerStartAndDisarms)
{
    ASSERT_EQ(Gft1208TrigWrite(m_handle, 2, 1), GFT_SUCCESS);
    ASSERT_EQ(Gft1208TrigModeWrite(m_handle, 1), GFT_SUCCESS);
    EXPECT_EQ(Armed(), 0);
    GftSimulation::Trigger(Serial);
    EXPECT_EQ(Status(), 0) << "a trigger before the start is lost";
    ASSERT_EQ(Gft1208Start(m_handle), GFT_SUCCESS);
    int32_t mode = -1;
    ASSERT_EQ(Gft1208ModeRead(m_handle, &mode), GFT_SUCCESS);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(Armed(), 1);
    GftSimulation::Trigger(Serial, true);
    EXPECT_EQ(Status(), 0) << "the push button is not the selected command";
    GftSimulation::Trigger(Serial);
    EXPECT_EQ(Status(), 0b10);
    EXPECT_EQ(Armed(), 0);
    ASSERT_EQ(Gft1208Stop(m_handle), GFT_SUCCESS);
    ASSERT_EQ(Gft1208ModeRead(m_handle, &mode), GFT_SUCCESS);
    EXPECT_EQ(mode, 1);
}

// The status tells the outputs fired since the last start: a start given
// to a running device (a single shot asked for again after its outputs
// fired) begins with none, and a trigger held for it still counts.
TEST_F(GftApiTest, AStartWhileRunningBeginsWithNoOutputFired)
{
    ASSERT_EQ(Gft1208TrigWrite(m_handle, 2, 1), GFT_SUCCESS);
    ASSERT_EQ(Gft1208TrigModeWrite(m_handle, 1), GFT_SUCCESS);
    ASSERT_EQ(Gft1208Start(m_handle), GFT_SUCCESS);
    GftSimulation::Trigger(Serial);
    ASSERT_EQ(Status(), 0b10);
    ASSERT_EQ(Armed(), 0);
    ASSERT_EQ(Gft1208Start(m_handle), GFT_SUCCESS);
    EXPECT_EQ(Status(), 0) << "the earlier run's outputs";
    EXPECT_EQ(Armed(), 1);
    GftSimulation::Trigger(Serial);
    EXPECT_EQ(Status(), 0b10);
    GftSimulation::TriggerAtNextStart(Serial);
    ASSERT_EQ(Gft1208ModeWrite(m_handle, 0), GFT_SUCCESS);
    EXPECT_EQ(Status(), 0b10) << "the trigger that came with the start";
    EXPECT_EQ(Armed(), 0);
}

TEST_F(GftApiTest, HeldTriggerArrivesWithTheStartAndInternalRateFires)
{
    ASSERT_EQ(Gft1208TrigWrite(m_handle, 1, 1), GFT_SUCCESS);
    GftSimulation::TriggerAtNextStart(Serial);
    ASSERT_EQ(Gft1208Start(m_handle), GFT_SUCCESS);
    EXPECT_EQ(Status(), 1);
    ASSERT_EQ(Gft1208Stop(m_handle), GFT_SUCCESS);
    ASSERT_EQ(Gft1208TrigSourceWrite(m_handle, 1), GFT_SUCCESS);
    ASSERT_EQ(Gft1208FrequencyWrite(m_handle, 50000.0), GFT_SUCCESS);
    ASSERT_EQ(Gft1208Start(m_handle), GFT_SUCCESS);
    while (Status() == 0) {
    }
    EXPECT_EQ(Status(), 1);
}

// A pulse of the internal rate fires the outputs selected when it comes: a
// setting written after it holds for the pulses after it, and the status
// read later still shows the outputs that pulse fired.
TEST_F(GftApiTest, AnInternalPulseFiresTheOutputsSelectedWhenItCame)
{
    struct Case
    {
        const char* name;
        int32_t input;
        int32_t selection; // of output 1
        int32_t (*write)(GftHandle);
    };
    const Case cases[] = {
        {"selection", 0, 1, [](GftHandle h) { return Gft1208TrigWrite(h, 1, 0); }},
        {"input", 1, 3, [](GftHandle h) { return Gft1208TrigInputWrite(h, 0); }},
        {"source", 0, 1, [](GftHandle h) { return Gft1208TrigSourceWrite(h, 0); }},
        {"rate", 0, 1, [](GftHandle h) { return Gft1208FrequencyWrite(h, 0.05); }},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        ASSERT_EQ(Gft1208TrigInputWrite(m_handle, item.input), GFT_SUCCESS);
        ASSERT_EQ(Gft1208TrigSourceWrite(m_handle, 1), GFT_SUCCESS);
        ASSERT_EQ(Gft1208TrigWrite(m_handle, 1, item.selection), GFT_SUCCESS);
        ASSERT_EQ(Gft1208FrequencyWrite(m_handle, 50000.0), GFT_SUCCESS);
        ASSERT_EQ(Gft1208Start(m_handle), GFT_SUCCESS);
        WaitPastTheFirstPulse();
        ASSERT_EQ(item.write(m_handle), GFT_SUCCESS);
        EXPECT_EQ(Status() & 1, 1) << "output 1 fired before the write";
        ASSERT_EQ(Gft1208Stop(m_handle), GFT_SUCCESS);
    }
}

// A single shot at the internal rate is over once its pulse came, whether
// or not the status was read since.
TEST_F(GftApiTest, ASingleShotAtTheInternalRateIsNotArmedAfterItsPulse)
{
    ASSERT_EQ(Gft1208TrigWrite(m_handle, 1, 1), GFT_SUCCESS);
    ASSERT_EQ(Gft1208TrigModeWrite(m_handle, 1), GFT_SUCCESS);
    ASSERT_EQ(Gft1208TrigSourceWrite(m_handle, 1), GFT_SUCCESS);
    ASSERT_EQ(Gft1208FrequencyWrite(m_handle, 50000.0), GFT_SUCCESS);
    ASSERT_EQ(Gft1208Start(m_handle), GFT_SUCCESS);
    WaitPastTheFirstPulse();
    EXPECT_EQ(Armed(), 0);
    EXPECT_EQ(Status(), 1);
}

TEST_F(GftApiTest, ScriptedFailuresAndArgumentChecks)
{
    GftSimulation::SetFailure(Serial, "Gft1208DelayRead", 1005, 2);
    double delay = 0.0;
    EXPECT_EQ(Gft1208DelayRead(m_handle, 1, &delay), GFT_SUCCESS);
    EXPECT_EQ(Gft1208DelayRead(m_handle, 2, &delay), GFT_SUCCESS);
    EXPECT_EQ(Gft1208DelayRead(m_handle, 3, &delay), 1005);
    EXPECT_STREQ(GftErrorString(1005, nullptr), "Device not responding");
    GftSimulation::ClearFailures();
    EXPECT_EQ(Gft1208DelayRead(m_handle, 9, &delay), 1003);
    EXPECT_EQ(Gft1208WidthWrite(m_handle, 10, 500), 1003);
    EXPECT_EQ(Gft1208WidthWrite(m_handle, 9, 1201), 1004);
    EXPECT_EQ(Gft1208AmpWrite(m_handle, 2499), 1004);
    EXPECT_EQ(Gft1208CrRead(m_handle, nullptr), 1002);
    EXPECT_EQ(Gft1208Start(m_handle + 100), 1001);
    uint8_t block[GFT_STATUS_BLOCK_SIZE] = {};
    EXPECT_EQ(Gft1208StatRead(m_handle, block), GFT_SUCCESS);
    EXPECT_EQ(block[10] | (block[11] << 8), 251);
    ASSERT_EQ(Gft1208Start(m_handle), GFT_SUCCESS);
    EXPECT_EQ(Gft1208StatRead(m_handle, block), 1022) << "no status block while running";
}

TEST(GftApiDevicesTest, NoDeviceUnlessNamedInTheEnvironment)
{
    GftSimulation::Reset();
    const EnvironmentVariableHold devices(GftSimulation::DevicesVariable, nullptr);
    GftDeviceRecord* list = nullptr;
    uint32_t count = 7;
    ASSERT_EQ(Gft1208DeviceList(&list, &count, 0), GFT_SUCCESS);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(list, nullptr);

    GftSimulation::Reset();
    devices.Set("12,x,0,34");
    ASSERT_EQ(Gft1208DeviceList(&list, &count, 0), GFT_SUCCESS);
    devices.Set(nullptr);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(list[0].serialNumber, 12u);
    EXPECT_EQ(list[1].serialNumber, 34u);
    EXPECT_EQ(list[1].hostName, nullptr);
    EXPECT_EQ(Gft1208DeviceListFree(list), GFT_SUCCESS);
    EXPECT_NE(Gft1208DeviceListFree(list), GFT_SUCCESS) << "a list is given back once";
    GftSimulation::Reset();
}

// A host's threads may still call the library while the process ends and
// its static objects go (the in-process server's machines live on to the
// program's end). An exit handler entered before the library's first use
// runs after everything built later is destroyed: its call must still find
// the open device. The child process is a fresh run of this test alone, so
// the library is first used inside it.
GftHandle g_handleAtProcessEnd = 0;

void CallAtProcessEnd()
{
    int32_t armed = -1;
    uint16_t status = 0xFFFF;
    if (Gft1208IsArmed(g_handleAtProcessEnd, &armed) != GFT_SUCCESS || armed != 0 ||
        Gft1208CrRead(g_handleAtProcessEnd, &status) != GFT_SUCCESS ||
        Gft1208DeviceClose(g_handleAtProcessEnd) != GFT_SUCCESS) {
        std::_Exit(3);
    }
}

TEST(GftApiProcessEndTest, ACallAfterTheStaticObjectsWentStillFindsTheOpenDevice)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit(&CallAtProcessEnd);
            GftSimulation::SetDevices({{Serial, GFT_BOARD_GFT1208, 3, 5, "rack-1"}});
            GftDeviceRecord* list = nullptr;
            uint32_t count = 0;
            if (Gft1208DeviceList(&list, &count, 0) != GFT_SUCCESS || count != 1 ||
                Gft1208DeviceOpen(&list[0], &g_handleAtProcessEnd) != GFT_SUCCESS) {
                std::_Exit(2);
            }
            Gft1208DeviceListFree(list);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
