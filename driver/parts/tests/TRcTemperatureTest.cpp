#include <gtest/gtest.h>

#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_RegisterA.h"
#include "MvStatusCodes.h"
#include "TRcTempFpgaCntrl.h"
#include "TRcTempMAXIM662XCntrl.h"
#include "TRcTempTreshChipCntrl.h"
#include "TestPartsDesc.h"
#include "TestTraceDevice.h"
#include "UTlAttrList.h"

#include <algorithm>
#include <string>
#include <vector>

namespace temperature_test {

using Trace = std::vector<std::string>;

// A threshold chip at a temperature, given as the threshold code it equals:
// above it while the threshold code is lower; the window's upper limit
// reached from two degrees (five codes) above it on.
void ModelThresholdChip(TestTraceDevice& device, double temperatureCode, bool window = true)
{
    device.interruptStatus = [&device, temperatureCode, window] {
        const uint32_t code = (device.LastWritten(0xA80) >> 20) & 0xFF;
        uint32_t status = 0;
        if (temperatureCode > code) {
            status |= TRcTempTreshChipCntrl::AboveBit;
        }
        if (window && code >= temperatureCode + 5.0) {
            status |= TRcTempTreshChipCntrl::WindowBit;
        }
        return status;
    };
}

long CountOf(const Trace& trace, const std::string& prefix)
{
    return std::count_if(trace.begin(), trace.end(),
                         [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

TEST(TRcTempTreshChipCntrl, ThresholdsAreCodedInBits27To20AndLimited)
{
    TestTraceDevice device;
    TestPartsDesc desc;
    UTlAttrList list(1);
    TRcTempTreshChipCntrl chip(list, desc, &device.GetControl(), 0);
    chip.AddToLoadLists(&device.GetControl());
    device.interruptStatus = [] { return 0x00600000u; };
    for (const auto& [degrees, value] : {std::pair{-3, "00000000"},
                                         {0, "00700000"},
                                         {99, "0FE00000"},
                                         {100, "0FF00000"},
                                         {-100, "00000000"}}) {
        uint32_t status = 0;
        EXPECT_EQ(chip.SetTemperatureThreshold(&device, degrees, &status).GetCode(), VI_SUCCESS);
        EXPECT_EQ(status, 0x00600000u);
        EXPECT_EQ(device.TakeTrace(),
                  (Trace{std::string("W 0A80 ") + value, "sleep 100", "interrupt = 00600000"}));
    }
    uint32_t status = 0;
    EXPECT_EQ(chip.SetTemperatureThreshold(nullptr, 0, &status).GetCode(), VI_ERROR_PARAMETER1);
    EXPECT_EQ(chip.SetTemperatureThreshold(&device, 0, nullptr).GetCode(), VI_ERROR_PARAMETER3);
    EXPECT_TRUE(device.TakeTrace().empty());
}

TEST(TRcTempTreshChipCntrl, TheSearchStepsByEightThenByOneThenWalksTheWindow)
{
    TestPartsDesc desc;
    UTlAttrList list(1);
    // 37.3 degrees: coarse clears at 40, fine at 38, the window's limit is
    // reached at 40, two steps on.
    TestTraceDevice device;
    TRcTempTreshChipCntrl chip(list, desc, &device.GetControl(), 0);
    chip.AddToLoadLists(&device.GetControl());
    ModelThresholdChip(device, 2.5 * 37.3 + 7.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(chip.GetMainBoardTemperature(&device)), 39.0);
    const Trace trace = device.TakeTrace();
    EXPECT_EQ(CountOf(trace, "interrupt"), 6 + 7 + 3);
    EXPECT_EQ(trace[3 * 5], "W 0A80 06B00000");

    // Above every threshold, no window: 96 + 9 + 7 / 2.
    TestTraceDevice hot;
    TRcTempTreshChipCntrl hotChip(list, desc, &hot.GetControl(), 0);
    hotChip.AddToLoadLists(&hot.GetControl());
    ModelThresholdChip(hot, 1000.0, false);
    EXPECT_DOUBLE_EQ(static_cast<double>(hotChip.GetMainBoardTemperature(&hot)), 108.0);
    EXPECT_EQ(CountOf(hot.TakeTrace(), "interrupt"), 13 + 9 + 7);

    // Below every threshold, with the window's limit at once: 0.
    ModelThresholdChip(hot, 0.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(hotChip.GetMainBoardTemperature(&hot)), 0.0);
}

TEST(TRcTempTreshChipCntrl, AStatusThatCannotBeReadMakesTheSensorMissing)
{
    TestPartsDesc desc;
    UTlAttrList list(1);
    for (const uint32_t failing : {1u, 9u, 30u}) {
        SCOPED_TRACE(failing);
        TestTraceDevice device;
        TRcTempTreshChipCntrl chip(list, desc, &device.GetControl(), 0);
        chip.AddToLoadLists(&device.GetControl());
        ModelThresholdChip(device, 2.5 * 37.3 + 7.0);
        device.FailRequest(failing, MORVANE_ERROR_IO_READ);
        EXPECT_DOUBLE_EQ(static_cast<double>(chip.GetMainBoardTemperature(&device)), -1.0);
    }
    // A device that answers no interrupt status.
    TestTraceDevice silent;
    TRcTempTreshChipCntrl chip(list, desc, &silent.GetControl(), 0);
    EXPECT_DOUBLE_EQ(static_cast<double>(chip.GetMainBoardTemperature(&silent)), -1.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(chip.GetMainBoardTemperature(nullptr)), -1.0);
}

TEST(TRcTempMAXIM662XCntrl, TheSecondOfTwoReadingsCountsAndPositionsWithoutARegisterAreMissing)
{
    TestTraceDevice device;
    TestPartsDesc desc;
    UTlAttrList list(1);
    const int32_t addresses[] = {0xB40, 0xB48, 0xB50, 0xB54, 0xB58, 0xB5C};
    for (int32_t position = 0; position < 6; ++position) {
        TRcTempMAXIM662XCntrl sensor(list, desc, &device.GetControl(), position);
        const auto address = static_cast<uint32_t>(addresses[position]);
        device.Script(address, {0x12345678, 400u << 19 | 0x7FFFF});
        EXPECT_DOUBLE_EQ(static_cast<double>(sensor.GetMainBoardTemperature(&device)), 25.0);
        char first[32];
        std::snprintf(first, sizeof first, "R %04X = 12345678", address);
        EXPECT_EQ(device.TakeTrace(),
                  (Trace{first, "wait 30", std::string(first).substr(0, 9) + "0C87FFFF", "wait 30"}));
    }
    TRcTempMAXIM662XCntrl bus(list, desc, &device.GetControl(), 10);
    device.Script(0xB44, {0xFFF80000});
    EXPECT_DOUBLE_EQ(static_cast<double>(bus.GetMainBoardTemperature(&device)), -0.0625);
    EXPECT_TRUE(bus.HasRegister());
    device.TakeTrace();

    for (const int32_t position : {6, 9, 11, -1}) {
        TRcTempMAXIM662XCntrl none(list, desc, &device.GetControl(), position);
        EXPECT_FALSE(none.HasRegister());
        EXPECT_DOUBLE_EQ(static_cast<double>(none.GetMainBoardTemperature(&device)), -1.0);
    }
    EXPECT_TRUE(device.TakeTrace().empty());

    TRcTempMAXIM662XCntrl main(list, desc, &device.GetControl(), 0);
    device.FailRequest(0, MORVANE_ERROR_IO_READ);
    EXPECT_DOUBLE_EQ(static_cast<double>(main.GetMainBoardTemperature(&device)), -1.0);
}

// The count in bits 31 to 19 is two's complement, as the sensor gives it:
// a board below zero reads its degrees, not some 500 degrees.
TEST(TRcTempMAXIM662XCntrl, TheCountIsTwosComplementSoAColdBoardReadsBelowZero)
{
    TestTraceDevice device;
    TestPartsDesc desc;
    UTlAttrList list(1);
    TRcTempMAXIM662XCntrl sensor(list, desc, &device.GetControl(), 0);
    const std::vector<std::pair<uint32_t, double>> readings{
        {400u << 19, 25.0},
        {2400u << 19, 150.0},
        {0x0FFFu << 19, 4095 * 0.0625},
        {0x1FF0u << 19, -1.0},
        {0x1FFFu << 19 | 0x7FFFF, -0.0625},
        {0x1E70u << 19, -25.0},
        {0x1C90u << 19, -55.0},
        {0x1000u << 19, -4096 * 0.0625},
    };
    for (const auto& [value, degrees] : readings) {
        device.Script(0xB40, {0, value});
        EXPECT_DOUBLE_EQ(static_cast<double>(sensor.GetMainBoardTemperature(&device)), degrees)
            << std::hex << value;
    }
}

TEST(TRcTempFpgaCntrl, TheSensorIsStartedAndReadsATwosComplementCount)
{
    TestTraceDevice device;
    UTlAttrList list(1);
    TRcTempFpgaCntrl sensor(list, &device.GetControl(), 1, 0xB68);
    HW_ListExec init("init");
    EXPECT_EQ(sensor.ConfigureForInit(init).Get(), 0u);
    EXPECT_EQ(init.Execute(device).GetCode(), VI_SUCCESS);
    EXPECT_EQ(device.TakeTrace(), Trace{"W 0B68 80000000"});
    const std::vector<std::pair<uint32_t, double>> readings{
        {400u << 16, 25.0}, {8176u << 16, -1.0}, {0xE0001234, 0.0}, {0x0FFF0000, 4095 * 0.0625}};
    std::vector<uint32_t> script;
    for (const auto& reading : readings) {
        script.push_back(reading.first);
    }
    device.Script(0xB68, script);
    for (const auto& [value, degrees] : readings) {
        double read = 99.0;
        EXPECT_EQ(sensor.ReadTemperature(&read), 0);
        EXPECT_DOUBLE_EQ(read, degrees) << value;
    }
    device.FailRequest(0, MORVANE_ERROR_IO_READ);
    double read = 99.0;
    EXPECT_EQ(sensor.ReadTemperature(&read), MORVANE_ERROR_IO_READ);
    EXPECT_DOUBLE_EQ(read, -1.0);
    EXPECT_EQ(sensor.ReadTemperature(nullptr), VI_ERROR_PARAMETER1);
    EXPECT_EQ(sensor.GetFpgaIndex(), 1);
    const auto& registers = device.GetControl().GetRegisters();
    ASSERT_GE(registers.size(), 2u);
    EXPECT_EQ(registers[registers.size() - 2]->GetName(), "FPGA 1 Temperature Sensor");
    EXPECT_EQ(registers.back()->GetName(), "FPGA 1 Temperature Alarm");
    EXPECT_EQ(registers.back()->GetAddress(), 0xB6C);
}

} // namespace temperature_test
