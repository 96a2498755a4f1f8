#include <gtest/gtest.h>

#include "DDrSimOptions.h"
#include "MvStatusCodes.h"
#include "TRcBoardZkbus2.h"
#include "TRcDesc.h"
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

// The chain's length by timebase: the wide timebases take seven boards, the
// fast one five (three in its paired-channel combinations), any other only
// itself.
TEST(TRcBoardZkbus2, MostBoardsOfAChainByTimebase)
{
    struct Case
    {
        int32_t which;
        int32_t timebaseType;
        int32_t modules;
    };
    for (const Case& c : {Case{0, 1, 7}, Case{3, 5, 7}, Case{6, 4, 7}, Case{7, 6, 5}, Case{9, 9, 1}}) {
        const TestRcBoardZkbus2 board([&](TRcDesc& desc) {
            TestRcBoard::DefaultBuild(desc);
            desc.BuildNewTimebase(c.which, 105, 1);
        });
        ASSERT_EQ(board.GetTRcDesc().GetTimebaseType(), c.timebaseType) << c.which;
        EXPECT_EQ(board.GetMaxNbrZkbusModules(), c.modules) << c.which;
    }
}

// A board's kernel driver is asked only in the strict check of the PCI
// Express interfaces ("KX858"), and must be 1.4 or later.
TEST(TRcBoardZkbus2, KernelDriverOneFourOrLater)
{
    struct Case
    {
        uint32_t word;
        bool compatible;
    };
    TestRcBoardZkbus2 board(TestRcBoard::DefaultBuild, "KX858");
    ASSERT_EQ(board.GetTRcDesc().GetInterfaceType(), 5);
    for (const Case& c : {Case{0x0103, false}, Case{0x0003, false}, Case{0x0104, true}, Case{0x0200, true},
                          Case{0x0100, false}}) {
        board.GetSimBoard().kernelVersion = c.word;
        EXPECT_EQ(board.IsKernelCompatible(true), c.compatible) << std::hex << c.word;
        EXPECT_TRUE(board.IsKernelCompatible(false)) << std::hex << c.word;
    }
    board.GetSimBoard().kernelVersion = 0x0103;
    board.GetSimBoard().versionFails = true;
    EXPECT_TRUE(board.IsKernelCompatible(true)) << "a version that cannot be read is not held against it";
    TestRcBoardZkbus2 other(TestRcBoard::DefaultBuild, "NF866");
    other.GetSimBoard().kernelVersion = 0x0103;
    EXPECT_TRUE(other.IsKernelCompatible(true)) << "not a PCI Express interface";
}

} // namespace zkbus2_test
