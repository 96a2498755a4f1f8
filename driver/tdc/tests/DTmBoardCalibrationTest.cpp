#include <gtest/gtest.h>

#include "DDrCalFlags.h"
#include "DTmBoardRig.h"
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

// A ramp calibration cancelled during its first acquisition has already
// loaded a caliber of its grid: the board keeps and loads again the caliber
// it had before, not that one. The cancel comes from inside the module's
// wait, where another thread's request would land.
TEST(DTmBoardCalibration, ACalibrationCancelledMidwayLoadsTheCaliberItHadBefore)
{
    constexpr uint32_t RampComAddress = 0x468;
    DTmBoardRig rig("JR596");
    ASSERT_EQ(rig.created.GetCode(), 0);
    rig.module->Script(0xC00, {1u << 18});
    ASSERT_EQ(rig.Initialise().GetCode(), 0);
    const DTmCaliberTDC before = rig.board->GetCaliber();
    ASSERT_EQ(before, DTmCaliberTDC(2047, 2047));
    rig.module->duringWait = [&rig] { rig.progress.Cancel(); };
    rig.progress.Start();
    const DDrStatus status =
        rig.board->Calibrate(DTmParametersTDC::MakeDefault(), DDrCalFlags(0, 0, 0), rig.progress, rig.log);
    rig.progress.End();
    EXPECT_GT(status.GetSeverity(), 1);
    EXPECT_EQ(rig.board->GetCaliber(), before);
    // The last write to the common channel's converters is its offset code.
    EXPECT_EQ(rig.module->Written(RampComAddress), 0x80000000u | 2047u << 16);
}

} // namespace
