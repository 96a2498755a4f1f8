#include <gtest/gtest.h>

#include "DDrSimOptions.h"
#include "MvStatusCodes.h"
#include "TRcBoardZkbus2.h"
#include "TRcZkbus2Config.h"
#include "TestRcBoardZkbus2.h"

#include <memory>
#include <vector>

namespace zkbus2_test {

// A detection keeps the reference board for its chain; without the family's
// board configuration no candidate is loaded or tested, so none joins, and every board is
// cleaned again.
TEST(TRcBoardZkbus2, DetectionWithoutFamilySetupKeepsTheReferenceAlone)
{
    ASSERT_EQ(TRcBoardZkbus2::GetBoardConfHook(), nullptr);
    TestRcBoardZkbus2 first;
    TestRcBoardZkbus2 second;
    DDrBoards group{&first, &second};
    DDrBoards chain;
    DDrSimOptions options;
    EXPECT_EQ(TRcBoardZkbus2::GetZKBUS2Connected(options, group, chain).GetSeverity() < 2, true);
    EXPECT_EQ(chain, (DDrBoards{&first}));
    EXPECT_EQ(group, (DDrBoards{&second}));
    EXPECT_EQ(first.GetHW_Control(), nullptr);
    EXPECT_EQ(second.GetHW_Control(), nullptr);

    DDrBoards single{&second};
    chain.clear();
    EXPECT_EQ(TRcBoardZkbus2::GetZKBUS2Connected(options, single, chain).GetSeverity() < 2, true);
    EXPECT_EQ(chain, (DDrBoards{&second}));
    EXPECT_TRUE(single.empty());
    EXPECT_FALSE(first.ZKBUSConnectionExistWith(nullptr, options));
}

TEST(TRcBoardZkbus2, MasterOfTheChain)
{
    DDrBoards none;
    EXPECT_EQ(TRcBoardZkbus2::GetMaster(none), nullptr);
    TestRcBoardZkbus2 first;
    TestRcBoardZkbus2 second;
    DDrBoards boards{&first, &second};
    const int32_t position = TRcZkbus2Config::GetZKBus2MasterPos(first.GetTRcDesc(), 2);
    EXPECT_EQ(TRcBoardZkbus2::GetMaster(boards), boards[position > 0 ? position : 0]);
    DDrBoards alone{&second};
    EXPECT_EQ(TRcBoardZkbus2::GetMaster(alone), alone.front());
}

// Raw 32-bit reads take four bytes a sample, 9 to 12 data bits two.
TEST(TRcBoardZkbus2, SampleSizeOfARead)
{
    TestRcBoardZkbus2 board;
    struct Case
    {
        MvReadType type;
        int32_t bits;
        int32_t size;
    };
    for (const Case& c : {Case{2, 8, 4}, Case{2, 14, 4}, Case{1, 12, 2}, Case{1, 9, 2}, Case{0, 12, 1},
                          Case{1, 8, 1}, Case{1, 14, 1}}) {
        EXPECT_EQ(board.SampleSizeOf(c.type, c.bits), c.size) << c.type << ' ' << c.bits;
    }
    EXPECT_EQ(board.GetZKBusType(), board.GetTRcDesc().GetAutoSyncBus() ? 2 : 0);
    EXPECT_EQ(board.InitFlash(nullptr).GetCode(), VI_SUCCESS);
}

} // namespace zkbus2_test
