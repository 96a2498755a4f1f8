#include "BrisaBoardRig.h"
#include "DDrInstrOptions.h"
#include "MvStatusCodes.h"
#include "TRcAveragerCntrlBrisa.h"
#include "TRcBaseCntrl.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcMezzanineA.h"
#include "TRcSystemMonitor.h"
#include "TRcTOR166.h"
#include "TRcTimebaseCntrlBrisa.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brisa_board_test {

TEST(TRcBoardBrisaTest, CreationBuildsEveryPartAndLeavesDmaOn)
{
    BrisaBoardRig rig;
    ASSERT_LT(rig.created.GetSeverity(), 2) << std::hex << rig.created.GetCode();
    TRcBoardBrisa& board = *rig.board;
    EXPECT_NE(board.GetTimebaseBrisa(), nullptr);
    EXPECT_NE(board.GetTor(), nullptr);
    EXPECT_NE(board.GetFirmware(), nullptr);
    EXPECT_NE(board.GetMezzanine(0), nullptr);
    EXPECT_EQ(board.GetMezzanine(1), nullptr);
    EXPECT_NE(board.GetMeasures(), nullptr);
    EXPECT_NE(board.GetCalibrator(), nullptr);
    EXPECT_NE(board.GetSystemMonitor(), nullptr);
    EXPECT_NE(board.GetChannelCntrl(0), nullptr);
    EXPECT_NE(board.GetChannelCntrl(1), nullptr);
    EXPECT_EQ(board.GetChannelCntrl(2), nullptr);
    EXPECT_EQ(board.GetCurrentPath(), -1);
    DDrDevice::DMALimitType limit = DDrDevice::DMANever;
    DDrDevice::DMATransferSize size = -1;
    rig.device->GetDMAPermission(&limit, &size);
    EXPECT_EQ(limit, DDrDevice::DMAAlways);
    EXPECT_EQ(size, 0);
    board.SetDMAPermission(true);
    rig.device->GetDMAPermission(&limit, &size);
    EXPECT_EQ(limit, DDrDevice::DMANever);
    EXPECT_EQ(size, 1);
}

TEST(TRcBoardBrisaTest, FullLoadsAdjustTheCaptureWhenTheClockRestarts)
{
    BrisaBoardRig rig;
    ASSERT_LT(rig.created.GetSeverity(), 2);
    DDrInstrOptions options;
    ASSERT_LT(rig.board->Init(options, false).GetSeverity(), 2);
    ASSERT_LT(rig.board->Init_Child(*rig.setup, false).GetSeverity(), 2);
    TRcBoard::AfterLoadType after = TRcBoard::AfterLoadNothing;
    EXPECT_LT(rig.LoadFull(&after).GetSeverity(), 2);
    EXPECT_EQ(after, 2);
    EXPECT_LT(rig.LoadFull(&after).GetSeverity(), 2);
    EXPECT_EQ(after, TRcBoard::AfterLoadStart);
}

} // namespace brisa_board_test

namespace brisa_board_test {

TEST(TRcBoardBrisaTest, TheImageFieldsReachTheDescriptor)
{
    BrisaBoardRig rig([](BrisaBoardRig::Image& image) {
        BrisaBoardRig::SetNbrDigChannels(image, 1);
        BrisaBoardRig::SetTimebaseType(image, 3);
    });
    EXPECT_EQ(rig.Desc().GetNbrOfDigChannels(), 1);
    EXPECT_EQ(rig.Desc().GetTimebaseType(), 3);
}

} // namespace brisa_board_test
