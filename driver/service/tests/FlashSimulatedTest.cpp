#include "DDrDevProgress.h"
#include "DDrLogicDevFlashFPGA.h"
#include "DDrLogicDevFlashRegisters.h"
#include "FlashController.h"
#include "MvStatusCodes.h"
#include "TestSafetyKey.h"
#include "TestTraceDevice.h"
#include "UTlFunc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace flash_simulated_test {

using Controller = pcimodel::FlashController;

// The flash classes on a simulated module: its waits are faked and the
// hardware checks skipped; a flash controller model stands behind its
// registers.
class FlashSimulatedTest : public testing::Test
{
protected:
    FlashSimulatedTest()
        : device(DDrDevice::BusSimulated), registers(&device.GetControl()), storage(progress, &registers, 0),
          fpga(progress, &registers)
    {
        device.written = [this](uint32_t address, uint32_t value) {
            if (Controller::Handles(address)) {
                flash.Write(address, value);
            }
        };
        device.answer = [this](uint32_t address) -> std::optional<uint32_t> {
            if (!Controller::Handles(address)) {
                return std::nullopt;
            }
            return flash.Read(address);
        };
    }

    // The list waits the trace holds, which starts again empty.
    size_t TakeWaits()
    {
        const std::vector<std::string> trace = device.TakeTrace();
        return static_cast<size_t>(std::count_if(
            trace.begin(), trace.end(), [](const std::string& line) { return line.starts_with("wait"); }));
    }

    TestSafetyKey key;
    Controller flash;
    TestTraceDevice device;
    DDrDevProgress progress;
    DDrLogicDevFlashRegisters registers;
    DDrLogicDevFlashStorage storage;
    DDrLogicDevFlashFPGA fpga;
};

TEST_F(FlashSimulatedTest, ZonesAreWrittenAndReadBack)
{
    flash.SetZoneSize(14, 64);
    std::vector<int32_t> words(16);
    for (size_t k = 0; k < words.size(); ++k) {
        words[k] = static_cast<int32_t>(0x01010101u * static_cast<uint32_t>(k));
    }
    ASSERT_TRUE(registers.IsSimulated());
    ASSERT_EQ(storage.WriteZone(words.data(), 16, 1).GetCode(), VI_SUCCESS);
    std::vector<int32_t> back(16);
    ASSERT_EQ(storage.ReadZone(back.data(), 16, 1).GetCode(), VI_SUCCESS);
    EXPECT_EQ(back, words);
}

// A load from flash cannot be told on a simulated module: it answers a
// time-out, whether the model's load finishes or never ends, after a
// second of faked polls.
TEST_F(FlashSimulatedTest, AnFpgaLoadAlwaysTimesOut)
{
    flash.SetZone(0, {1, 2, 3});
    for (const uint32_t reads : {1u, Controller::LoadNeverEnds}) {
        SCOPED_TRACE(reads);
        flash.SetLoadReads(reads);
        TakeWaits();
        EXPECT_EQ(fpga.ProgramFPGA(1, 1).GetCode(), MORVANE_ERROR_FLASH_ACCESS_TIMEOUT);
        EXPECT_LE(TakeWaits(), 1000000u / DDrLogicDevFlashRegisters::PollWait(1000) + 3);
    }
    EXPECT_EQ(flash.Loads().size(), 2u);
}

TEST_F(FlashSimulatedTest, HardwareChecksAreSkipped)
{
    std::vector<std::string> messages;
    const UTlFunc::HWAssertObserver previous = UTlFunc::SetHWAssertObserver(
        [&messages](const char*, const char*, int, const char* message) { messages.emplace_back(message); });
    flash.SetState(0);
    flash.AwaitTable();
    bool fromBackplane = true;
    EXPECT_EQ(storage.InitFlash(&fromBackplane).GetCode(), VI_SUCCESS) << "never idle";
    EXPECT_FALSE(fromBackplane);
    flash.SetState(Controller::IdleState);
    EXPECT_EQ(storage.UpdateTranslationTable().GetCode(), VI_SUCCESS);
    EXPECT_EQ(flash.TablesReceived(), 1u);
    flash.SetStuckBusy(true, true);
    EXPECT_EQ(storage.ClearTranslationTable().GetCode(), VI_SUCCESS) << "waits succeed with faked values";
    EXPECT_TRUE(messages.empty());
    UTlFunc::SetHWAssertObserver(previous);
}

} // namespace flash_simulated_test
