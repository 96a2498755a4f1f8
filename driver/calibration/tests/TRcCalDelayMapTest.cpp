#include <gtest/gtest.h>

#include "CalibrationTestFiles.h"
#include "DDrPartList.h"
#include "MvStatusCodes.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalDelayIndex.h"
#include "TRcCalDelayMap.h"
#include "TRcDesc.h"
#include "TestCalDesc.h"
#include "UTlAttrList.h"
#include "UTlTimer.h"

namespace cal_delay_map_test {

// Until the delay calibration is built, the map finds no cell, saves nothing
// and refuses a file that holds its own block.
TEST(TRcCalDelayMap, HoldsNoCalibratorYet)
{
    UTlAttrList list{1};
    DDrPartList parts;
    UTlTimer timer("delay");
    TestCalDesc calDesc;
    TRcDesc boardDesc{MvIfaceStandardLoad, MvDevTypeDigitizer};
    TRcCalDelayMap map(list, parts, TRcCal::IdBoard_CalDelay, timer, calDesc, boardDesc);
    EXPECT_EQ(map.Get(TRcCalDelayIndex(0, 1)), nullptr);
    EXPECT_EQ(map.Get(TRcCalDelayIndex(10, 6)), nullptr);
    TRcCalBinFileBufferOut out;
    EXPECT_EQ(map.CalSaveTo(out).GetCode(), VI_SUCCESS);
    EXPECT_EQ(out.GetLength(), 0u);

    CalibrationTestFolder folder;
    const auto load = [&](const CalibrationBytes& payload) {
        const std::string path = folder.Path("cal.bin");
        WriteCalibrationBytes(
            path, CalibrationFile(CalibrationHeaderBlock(CalibrationHeaderText("1", 1, "x")), payload));
        TRcCalBinFileBufferIn in;
        EXPECT_EQ(in.Open(path).GetCode(), VI_SUCCESS);
        return map.CalLoadFrom(in).GetCode();
    };
    EXPECT_EQ(load({TRcCal::IdBoard_CalDelay, 0}), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(load({0x0A}), VI_SUCCESS);
}

} // namespace cal_delay_map_test
