#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "MvStatusCodes.h"
#include "TRcBoardKX823.h"
#include "TRcCalAdcIndex.h"
#include "TRcCalAdcMap.h"
#include "TRcCalDelayIndex.h"
#include "TRcCalDelayMap.h"
#include "TRcCalibratorDelay.h"
#include "TRcCalibratorGain.h"
#include "TRcCalibratorOffsetRelAndGain.h"
#include "TRcCalibratorOffsetRelative.h"
#include "TRcChannelSetup.h"
#include "TestKX823BoardRig.h"

namespace kx823_board_calibration_test {

using Trace = std::vector<std::string>;

// The writes of a full load to the addresses asked, in the order written.
Trace LoadWritesTo(TestKX823BoardRig& rig, const std::vector<uint32_t>& addresses)
{
    rig.sim->Take();
    EXPECT_EQ(VI_SUCCESS, rig.LoadFull().GetCode());
    Trace writes;
    for (const std::string& line : rig.sim->Take()) {
        if (line.rfind("W ", 0) != 0) {
            continue;
        }
        const auto address = static_cast<uint32_t>(std::stoul(line.substr(2, 4), nullptr, 16));
        for (const uint32_t wanted : addresses) {
            if (address == wanted) {
                writes.push_back(line);
            }
        }
    }
    return writes;
}

// The KX823's four converters, one a channel, have their delay DACs from
// 0x968 down in steps of 32, the code in bits 20 up. Uncalibrated they
// take the middle code 128; with entries of the path and delay case at the
// converters' rate they take the calibrated codes; another delay case
// keeps the middle.
TEST(TRcBoardKX823Calibration, DelayEntriesReachTheDelayDacs)
{
    TestKX823BoardRig rig;
    ASSERT_LE(rig.created.GetSeverity(), 1);
    rig.setup->conf.values.delayCase = 1;
    rig.setup->conf.values.adcSampleRate = 1e9;
    const std::vector<uint32_t> delayDacs{0x968, 0x948, 0x928, 0x908};
    EXPECT_EQ((Trace{"W 0968 08000000", "W 0948 08000000", "W 0928 08000000", "W 0908 08000000"}),
              LoadWritesTo(rig, delayDacs));

    TRcCalibratorDelay* entry = rig.board->GetCalDelay()->Get(TRcCalDelayIndex(0, 1));
    ASSERT_NE(nullptr, entry);
    for (int32_t adc = 0; adc < 4; ++adc) {
        entry->SetCorrDelay(adc, 1e9, 101 + adc);
    }
    EXPECT_EQ((Trace{"W 0968 06500000", "W 0948 06600000", "W 0928 06700000", "W 0908 06800000"}),
              LoadWritesTo(rig, delayDacs));

    rig.setup->conf.values.delayCase = 2;
    EXPECT_EQ((Trace{"W 0968 08000000", "W 0948 08000000", "W 0928 08000000", "W 0908 08000000"}),
              LoadWritesTo(rig, delayDacs));
}

// The gain DACs of the four converters from 0x900 in steps of 32 and their
// relative offsets shared two by two in 0xB04 and 0xB08 (even converter
// bits 16-23, odd 24-31) take the codes of the ADC map's entry for the
// channels' setting, path and delay case at the converters' rate; without
// an entry they take the middle codes.
TEST(TRcBoardKX823Calibration, AmplitudeEntriesReachTheGainAndOffsetDacs)
{
    TestKX823BoardRig rig;
    ASSERT_LE(rig.created.GetSeverity(), 1);
    rig.setup->conf.values.adcSampleRate = 1e9;
    const std::vector<uint32_t> dacs{0x900, 0x920, 0x940, 0x960, 0xB04, 0xB08};
    EXPECT_EQ((Trace{"W 0900 08000000", "W 0B04 80800000", "W 0920 08000000", "W 0940 08000000",
                     "W 0B08 80800000", "W 0960 08000000"}),
              LoadWritesTo(rig, dacs));

    const TRcChannelSetup& channel = *rig.setup->GetSetupOfChannel_IntNb(rig.board->GetBoardId(), 0);
    TRcCalibratorOffsetRelAndGain* entry = rig.board->GetCalAdc()->GetCalVal(
        TRcCalAdcIndex(channel.GetMultiInput(), channel.GetCalImpIndex(), 0, channel.GetBandWidthLimit(),
                       channel.GetFullScale(UTlVar::Status::Coherent), 0));
    ASSERT_NE(nullptr, entry);
    for (int32_t adc = 0; adc < 4; ++adc) {
        entry->GetGain(adc)->SetGain(adc, 1e9, 90 + adc);
        entry->GetOffsetRel(adc)->SetDeltaOffset(1e9, 60 + adc);
    }
    EXPECT_EQ((Trace{"W 0900 05A00000", "W 0B04 3D3C0000", "W 0920 05B00000", "W 0940 05C00000",
                     "W 0B08 3F3E0000", "W 0960 05D00000"}),
              LoadWritesTo(rig, dacs));
}

} // namespace kx823_board_calibration_test
