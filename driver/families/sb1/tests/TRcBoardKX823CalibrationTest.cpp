#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "MvStatusCodes.h"
#include "TRcBoardKX823.h"
#include "TRcCalDelayIndex.h"
#include "TRcCalDelayMap.h"
#include "TRcCalibratorDelay.h"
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

} // namespace kx823_board_calibration_test
