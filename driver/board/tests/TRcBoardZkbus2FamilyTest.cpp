#include <gtest/gtest.h>

#include "TRcBoardZkbus2.h"
#include "TestSb2Board.h"
#include "TestSb2Family.h"
#include "TestZkbus2EndToEndCases.h"

#include <cstddef>
#include <cstdint>

namespace zkbus2_family {

// The test family's detection cases: its boards count their loads.
struct TestSb2Detection
{
    using Entry = TestSb2Family;
    using Board = TestSb2Board;
    static constexpr size_t MostInChain = 7;
    static constexpr const char* Model = TestSb2Family::Model;

    static int32_t ConfsMade() { return TestSb2Family::NbrConfsMade(); }
    static int32_t Loads(const TestSb2Board& board) { return board.nbrLoads; }
};

INSTANTIATE_TYPED_TEST_SUITE_P(TestSb2Family, TestZkbus2Detection, ::testing::Types<TestSb2Detection>);

TEST(TRcBoardZkbus2FamilyEntry, TheFamilyPutsBackWhatItReplaced)
{
    const TRcBoardZkbus2::BoardConfHook before = TRcBoardZkbus2::GetBoardConfHook();
    {
        const TestSb2Family family;
        EXPECT_NE(TRcBoardZkbus2::GetBoardConfHook(), before);
    }
    EXPECT_EQ(TRcBoardZkbus2::GetBoardConfHook(), before);
}

} // namespace zkbus2_family
