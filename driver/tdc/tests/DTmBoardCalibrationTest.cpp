#include <gtest/gtest.h>

#include "DDrCalFlags.h"
#include "DTmSimulatedBoardTest.h"
#include "MvStatusCodes.h"

#include <cstring>

namespace {

class DTmBoardCalibrationTest : public DTmSimulatedBoardTest
{
};

// The board runs its model's calibration and keeps the caliber it finds.
TEST_F(DTmBoardCalibrationTest, JR596KeepsTheCaliberItFinds)
{
    Make("JR596");
    const DTmCaliberTDC before = board->GetCaliber();
    ASSERT_EQ(
        board->Calibrate(DTmParametersTDC::MakeDefault(), DDrCalFlags(0, 0, 0), progress, log).GetCode(), 0);
    EXPECT_NE(board->GetCaliber(), before);
    for (const DTmCaliberTDC::Pair& pair : board->GetCaliber().pairs) {
        EXPECT_GT(pair.gain, 0);
        EXPECT_LT(pair.gain, 4095);
    }
}

// A cancelled calibration keeps the calibers: the ramp caliber on a JR596;
// on a JR598 the ramp pairs (2559, 2559) are loaded and the sine caliber,
// without a single fit, stays as it was.
TEST_F(DTmBoardCalibrationTest, ACancelledCalibrationKeepsTheCalibers)
{
    for (const char* model : {"JR596", "JR598"}) {
        SCOPED_TRACE(model);
        if (board != nullptr) {
            board->Clean();
            board = nullptr;
            boards.DestroyAll();
        }
        Make(model);
        const DTmCaliberTDC before = board->GetCaliber();
        const DTmCaliberSine sineBefore = board->GetCaliberSine();
        progress.Start();
        progress.Cancel();
        const DDrStatus status =
            board->Calibrate(DTmParametersTDC::MakeDefault(), DDrCalFlags(0, 0, 0), progress, log);
        progress.End();
        EXPECT_GT(status.GetSeverity(), 1);
        EXPECT_TRUE(board->GetCaliberSine() == sineBefore);
        if (std::strcmp(model, "JR598") == 0) {
            EXPECT_EQ(status.GetCode(), MORVANE_ERROR_CALIBRATION_FAILED);
            EXPECT_EQ(board->GetCaliber(), DTmCaliberTDC(2559, 2559));
        } else {
            EXPECT_EQ(status.GetCode(), MORVANE_ERROR_OPERATION_CANCELLED);
            EXPECT_EQ(board->GetCaliber(), before);
        }
    }
}

} // namespace
