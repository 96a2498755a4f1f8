#include <gtest/gtest.h>

#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_RegisterA.h"
#include "MvStatusCodes.h"
#include "PartsTestBoard.h"
#include "TRcADC10Bits_AT84AS008.h"
#include "TRcADC12Bits_ADS5463.h"
#include "TRcADCDual_PN59653.h"
#include "TRcCalAdcMap.h"
#include "TRcCalDelayIndex.h"
#include "TRcCalDelayMap.h"
#include "TRcCalibratorDelay.h"
#include "TRcChanDesc.h"
#include "TRcQW1066ADCDelays.h"
#include "TestIniFile.h"
#include "TestRcSetups.h"
#include "UTlTimer.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace adc_drivers_test {

using Trace = std::vector<std::string>;

// The converters of channel 0 of a board whose calibration maps hold no
// entry yet.
class AdcRig : public ::testing::Test
{
protected:
    std::map<std::string, uint32_t> Requested() const
    {
        std::map<std::string, uint32_t> values;
        for (HW_RegisterA* reg : board.device.GetControl().GetRegisters()) {
            values[reg->GetName()] = reg->RequestedVal();
        }
        return values;
    }

    PartsTestBoard board;
    TestIniFile ini;
    UTlTimer timer{"delay"};
    TRcCalAdcMap adcMap{board.parts, TRcCal::IdBoard_CalAdcGainOffset, board.timers, board.calDesc,
                        board.desc};
    TRcCalDelayMap delayMap{board.list, board.parts,   TRcCal::IdBoard_CalDelay,
                            timer,      board.calDesc, board.desc};
    TRcChanDesc chanDesc{board.desc, board.desc, nullptr, 0, 1, -1};
    TestRcInstrSetup setup{board.setupList, board.desc};
    TRcChannelSetup& channel = setup.AddChannel(chanDesc);
};

TEST_F(AdcRig, PairWithoutCalibration)
{
    struct Case
    {
        bool notRevA;
        uint32_t delayWord;
    };
    // The dual converters' delay set starts at delay 16, code 0; a
    // revision-A board adds 9: delay 25, code 9.
    board.calDesc.values.delay = 9;
    TRcCalDelayMap dualDelays{board.list, board.parts,   TRcCal::IdBoard_CalDelay,
                              timer,      board.calDesc, board.desc};
    for (const Case& c : {Case{true, 0x00120000u | (0u << 22)}, Case{false, 0x00260000u | (9u << 22)}}) {
        board.desc.values.isNotRevA = c.notRevA;
        TRcADCDual_PN59653 pair(ini, board.desc, chanDesc, adcMap, dualDelays, &board.device.GetControl());
        pair.AddToLoadLists(&board.device.GetControl());
        EXPECT_EQ(pair.ConfigureForNewSetup(channel, channel, setup.luv, setup.conf, nullptr).Get(), 0u);
        const std::map<std::string, uint32_t> values = Requested();
        const uint32_t control = setup.luv.GetPath() == 0   ? 0x00B40000
                                 : setup.luv.GetPath() == 2 ? 0x00240000
                                                            : 0x00040000;
        EXPECT_EQ(values.at("ADC0+1 Control"), control);
        EXPECT_EQ(values.at("ADC0+1 Offset DAC"), 0x80800000u);
        EXPECT_EQ(values.at("ADC0+1 Gain DAC"), 0x80800000u);
        EXPECT_EQ(values.at("ADC0+1 Data Ready and Delay DAC"), c.delayWord);
        EXPECT_EQ(values.at("ADC0+1 Gain Compensation"), 0x00400000u);
        EXPECT_EQ(values.at("ADC0+1 Internal settling adjustment"), 0x84240000u);
        EXPECT_EQ(values.at("ADC0+1 Build-In Test"), 0u);
        EXPECT_EQ(board.device.GetControl().GetList("FullSetup")->size(), 8u);
    }
}

// A calibration file may hold any delay: one at the highest code, which a
// revision-A board moves 9 further, takes the last code as every delay
// past the range does.
TEST_F(AdcRig, ARevisionAPairAtTheHighestDelayTakesTheLastCode)
{
    board.calDesc.values.delay = 9;
    TRcCalDelayMap dualDelays{board.list, board.parts,   TRcCal::IdBoard_CalDelay,
                              timer,      board.calDesc, board.desc};
    TRcCalibratorDelay* delays =
        dualDelays.Get(TRcCalDelayIndex(setup.luv.GetPath(), setup.conf.GetDelayCase()));
    ASSERT_NE(delays, nullptr);
    delays->SetCorrDelay(1, setup.conf.GetADCSampleRate(), INT32_MAX);
    board.desc.values.isNotRevA = false;
    TRcADCDual_PN59653 pair(ini, board.desc, chanDesc, adcMap, dualDelays, &board.device.GetControl());
    pair.ConfigureForNewSetup(channel, channel, setup.luv, setup.conf, nullptr);
    EXPECT_EQ(Requested().at("ADC0+1 Data Ready and Delay DAC"), 0x00260000u | (15u << 22));
}

TEST(TRcADCDual_PN59653, OffsetBytesAndDelayCodes)
{
    for (const auto& [offset, byte] : std::map<int32_t, uint32_t>{{128, 0x80},
                                                                  {129, 0x01},
                                                                  {0, 0xFF},
                                                                  {300, 0x7F},
                                                                  {-500, 0xFF},
                                                                  {INT32_MAX, 0x7F},
                                                                  {INT32_MIN, 0xFF}}) {
        EXPECT_EQ(TRcADCDual_PN59653::OffsetByte(offset), byte) << offset;
    }
    for (const auto& [delay, code] : std::map<int32_t, uint32_t>{
             {0, 31}, {10, 21}, {15, 16}, {16, 0}, {19, 3}, {31, 15}, {40, 15}, {-3, 31}}) {
        EXPECT_EQ(TRcADCDual_PN59653::DelayCode(delay), code) << delay;
    }
}

TEST_F(AdcRig, TenBitConverterWithoutCalibration)
{
    TRcADC10Bits_AT84AS008 adc(ini, board.desc, chanDesc, adcMap, &board.device.GetControl());
    adc.AddToLoadLists(&board.device.GetControl());
    adc.ConfigureForNewSetup(channel, setup.luv, setup.conf, nullptr);
    std::map<std::string, uint32_t> values = Requested();
    EXPECT_EQ(values.at("ADC0 Gain DAC"), 0u);
    EXPECT_EQ(values.count("ADC0 Offset DAC"), 1u);
    EXPECT_EQ(values.count("ADC0 Setting"), 0u);
    EXPECT_EQ(board.device.GetControl().GetList("FullSetup")->size(), 2u);

    // Behind the "HighFreq QW8066" front end there is no offset DAC.
    const TRcChanDesc highFreq(board.desc, board.desc, nullptr, 1, 1, -1, 14);
    TRcADC10Bits_AT84AS008 other(ini, board.desc, highFreq, adcMap, &board.device.GetControl());
    other.ConfigureForNewSetup(channel, setup.luv, setup.conf, nullptr);
    values = Requested();
    EXPECT_EQ(values.count("ADC1 Offset DAC"), 0u);
    EXPECT_EQ(values.count("ADC1 Setting"), 1u);
    EXPECT_EQ(values.count("ADC1 Temperature"), 1u);
}

TEST_F(AdcRig, TwelveBitDelaysInMezzanineOrder)
{
    TRcQW1066ADCDelays delays;
    const int32_t values[4] = {0x100, 0x200, 0x300, 0x400};
    delays.LoadFromValues32(values, 4);
    const TRcChanDesc second(board.desc, board.desc, nullptr, 1, 1, -1);
    TRcADC12Bits_ADS5463 adc(board.parts, ini, board.desc, second, &board.device.GetControl());
    EXPECT_EQ(adc.GetValue(1), 60);
    board.device.TakeTrace();
    EXPECT_EQ(adc.LoadADCDelays(delays, 0).GetCode(), VI_SUCCESS);
    char line[32];
    std::snprintf(line, sizeof line, "W %04X 00000300", second.GetADCAddress() + 0x48);
    EXPECT_EQ(board.device.TakeTrace(), (Trace{line, "wait 30"}));
    board.device.FailRequest(0, MORVANE_ERROR_IO_WRITE);
    EXPECT_EQ(adc.LoadADCDelays(delays, 0).GetCode(), MORVANE_ERROR_IO_WRITE);
}

} // namespace adc_drivers_test
