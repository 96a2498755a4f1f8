#include <gtest/gtest.h>

#include "DDrBoardList.h"
#include "DDrGeoMap.h"
#include "DDrIOInterface.h"
#include "DDrInstrId.h"
#include "DDrModelList.h"
#include "DDrSimOptions.h"
#include "TRcBoardZkbus2.h"
#include "TRcZkbus2Config.h"
#include "TestIniFile.h"
#include "TestSb2Board.h"
#include "TestSb2Family.h"

#include <memory>
#include <string>
#include <vector>

namespace zkbus2_family {

// A group of simulated boards of the test sync-bus-2 family, made by the
// device layer and the board factory as the manager makes them before its
// detection.
class TRcBoardZkbus2Family : public ::testing::Test
{
protected:
    ~TRcBoardZkbus2Family() override
    {
        m_boards.DestroyAll();
        DDrIOInterface::Delete(false);
    }

    void MakeGroup(size_t count)
    {
        const DDrModel model = DDrModelList::GetModelFromName(TestSb2Family::Model);
        for (size_t index = 0; index < count; ++index) {
            DDrDevice* device = nullptr;
            ASSERT_LE(
                DDrIOInterface::Get()->new_DDrDeviceSim(model, DDrSimOptions(), m_ini, device).GetSeverity(),
                1);
            ASSERT_NE(device, nullptr);
            DDrInstrId identifier;
            DDrBoard* made = nullptr;
            ASSERT_LE(m_boards.Create(*device, identifier, m_ini, m_geoMap, made).GetSeverity(), 1);
            auto* board = dynamic_cast<TestSb2Board*>(made);
            ASSERT_NE(board, nullptr);
            m_group.push_back(board);
            m_made.push_back(board);
        }
    }

    static DDrSimOptions Options(const char* text)
    {
        DDrSimOptions options;
        options.DecodeSimulatedOptionsString(text);
        return options;
    }

    TestSb2Family m_family;
    TestIniFile m_ini{""};
    DDrGeoMap m_geoMap{m_ini};
    DDrBoardList m_boards;
    DDrBoards m_group;
    std::vector<TestSb2Board*> m_made;
};

// Under the simulation's sync bus the boards join the first one at its left
// in list order until the chain holds the most the bus takes; the rest stay
// in the group. Every board of the reference's crate was loaded with the
// family's configuration, the one of the next crate never; all are cleaned
// again.
TEST_F(TRcBoardZkbus2Family, SimulatedBoardsJoinAtLeftUntilTheChainIsFull)
{
    ASSERT_NO_FATAL_FAILURE(MakeGroup(9));
    const auto maximum = static_cast<size_t>(m_made.front()->GetMaxNbrZkbusModules());
    ASSERT_EQ(maximum, 7u);
    DDrBoards chain;
    EXPECT_LE(TRcBoardZkbus2::GetZKBUS2Connected(Options("ZKBUSSIM"), m_group, chain).GetSeverity(), 1);
    EXPECT_EQ(chain, DDrBoards(m_made.begin(), m_made.begin() + 7));
    EXPECT_EQ(m_group, DDrBoards(m_made.begin() + 7, m_made.end()));
    EXPECT_EQ(TestSb2Family::NbrConfsMade(), 1);
    for (const TestSb2Board* board : m_made) {
        const bool sameCrate = board->GetCrateNbr() == m_made.front()->GetCrateNbr();
        EXPECT_EQ(board->nbrLoads > 0, sameCrate)
            << "only the compatible boards are loaded: " << board->GetSerial();
        EXPECT_EQ(board->GetHW_Control(), nullptr) << board->GetSerial();
    }
    EXPECT_NE(m_made.back()->GetCrateNbr(), m_made.front()->GetCrateNbr()) << "a crate holds eight";
    const int32_t position = TRcZkbus2Config::GetZKBus2MasterPos(m_made.front()->GetTRcDesc(), 7);
    EXPECT_EQ(TRcBoardZkbus2::GetMaster(chain), chain[position > 0 ? static_cast<size_t>(position) : 0]);
}

// Without the simulation's acceptance no board joins: the forced triggers
// of a simulated board never toggle its neighbour's. A pair's connection
// answer holds the reference alone and so stays true unless the simulation
// says its boards are not connected.
TEST_F(TRcBoardZkbus2Family, NoBoardJoinsWithoutTheSimulatedBusOrWithNoConnect)
{
    for (const char* text : {"ZKBUSSIMNOCONNECT", ""}) {
        m_group.clear();
        m_made.clear();
        m_boards.DestroyAll();
        ASSERT_NO_FATAL_FAILURE(MakeGroup(3));
        DDrBoards chain;
        EXPECT_LE(TRcBoardZkbus2::GetZKBUS2Connected(Options(text), m_group, chain).GetSeverity(), 1) << text;
        EXPECT_EQ(chain, DDrBoards{m_made.front()}) << text;
        EXPECT_EQ(m_group, DDrBoards(m_made.begin() + 1, m_made.end())) << text;
        EXPECT_GT(m_made[2]->nbrLoads, 0) << "the candidates were tried: " << text;
    }
    EXPECT_FALSE(m_made[1]->ZKBUSConnectionExistWith(m_made[2], Options("ZKBUSSIMNOCONNECT")));
    EXPECT_TRUE(m_made[1]->ZKBUSConnectionExistWith(m_made[2], Options("")));
    EXPECT_TRUE(m_made[1]->ZKBUSConnectionExistWith(m_made[2], Options("ZKBUSSIM")));
}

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
