#pragma once

#include <gtest/gtest.h>

#include "DDrBoardList.h"
#include "DDrGeoMap.h"
#include "DDrIOInterface.h"
#include "DDrInstrId.h"
#include "DDrModelList.h"
#include "DDrSimOptions.h"
#include "TRcBoardZkbus2.h"
#include "TRcChanConf.h"
#include "TRcDesc.h"
#include "TRcLUVCntrl.h"
#include "TRcSimBoardKXxxx.h"
#include "TRcSimChanDig.h"
#include "TRcZkbus2Config.h"
#include "TestIniFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// The end-to-end cases of a sync-bus-2 family, written once and run on
// every family a test executable instantiates them for.
//
// TestZkbus2ReadArray<Rig>: a rig of the family (TestZkbus2Rig) opened.
//
// TestZkbus2Detection<Family>: simulated boards of the family made by the
// device layer and the board factory, as the manager makes them before its
// detection. Family gives:
//   Entry       an object that enters the family while it lives, counting
//               the board configurations the detection asks for;
//   Board       the family's board class;
//   Model       the model name of its modules;
//   MostInChain how many of its modules the bus joins at the most;
//   ConfsMade() the count since the entry was made;
//   Loads(board) the full loads a board had, or -1 where the family does
//               not count them.

template <class Rig> class TestZkbus2ReadArray : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_LE(m_rig.Open().GetSeverity(), 1); }

    Rig m_rig;
};

TYPED_TEST_SUITE_P(TestZkbus2ReadArray);

// The readout word selects the digitizer the path selector loads with the
// channel; the samples come back
// through the TOR866's port as the simulated input quantises its sine,
// from an aligned start inside a buffer that is not.
TYPED_TEST_P(TestZkbus2ReadArray, ReadArrayThroughTheTor866ReturnsTheQuantisedSine)
{
    constexpr int32_t Samples = 256;
    auto& rig = this->m_rig;
    const TRcChanConf conf;
    std::vector<int8_t> buffer(Samples + 64, 0);
    for (int32_t channel : {3, 1}) {
        int32_t count = 0;
        int32_t digitizers[8] = {};
        rig.zkbus->GetLUVCntrl()->GetLoadedDigitizerNbrs(rig.GetChanDesc(channel), &count, digitizers, 8);
        ASSERT_GE(count, 1) << "channel " << channel;
        int8_t* start = nullptr;
        ASSERT_LE(rig.zkbus
                      ->ReadArray(0, 0, rig.GetChanDesc(channel), conf, 0, 0, Samples, 8, buffer.data() + 1,
                                  0, &start, nullptr)
                      .GetSeverity(),
                  1);
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(start) % 8, 0u);
        EXPECT_EQ(rig.sim->GetChannelMask(), 1u << digitizers[0]) << "channel " << channel;
        std::vector<uint8_t> wave(Samples);
        rig.sim->GetInputChannel(channel)->GetWave(Samples / 4, 4, wave.data(), false);
        const std::vector<uint8_t> read(reinterpret_cast<uint8_t*>(start),
                                        reinterpret_cast<uint8_t*>(start) + Samples);
        EXPECT_EQ(read, wave) << "channel " << channel;
        EXPECT_NE(std::count(wave.begin(), wave.end(), wave.front()), Samples) << "a wave, not a level";
    }
}

REGISTER_TYPED_TEST_SUITE_P(TestZkbus2ReadArray, ReadArrayThroughTheTor866ReturnsTheQuantisedSine);

template <class Family> class TestZkbus2Detection : public ::testing::Test
{
protected:
    using Board = typename Family::Board;

    ~TestZkbus2Detection() override
    {
        m_boards.DestroyAll();
        DDrIOInterface::Delete(false);
    }

    void MakeGroup(size_t count)
    {
        const DDrModel model = DDrModelList::GetModelFromName(Family::Model);
        for (size_t index = 0; index < count; ++index) {
            DDrDevice* device = nullptr;
            ASSERT_LE(
                DDrIOInterface::Get()->new_DDrDeviceSim(model, DDrSimOptions(), m_ini, device).GetSeverity(),
                1);
            ASSERT_NE(device, nullptr);
            DDrInstrId identifier;
            DDrBoard* made = nullptr;
            ASSERT_LE(m_boards.Create(*device, identifier, m_ini, m_geoMap, made).GetSeverity(), 1);
            auto* board = dynamic_cast<Board*>(made);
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

    typename Family::Entry m_family;
    TestIniFile m_ini{""};
    DDrGeoMap m_geoMap{m_ini};
    DDrBoardList m_boards;
    DDrBoards m_group;
    std::vector<Board*> m_made;
};

TYPED_TEST_SUITE_P(TestZkbus2Detection);

// Under the simulation's sync bus the boards join the first one at its left
// in list order until the chain holds the most the bus takes; the rest stay
// in the group. Every board of the reference's crate was loaded with the
// family's configuration, the one of the next crate never; all are cleaned
// again.
TYPED_TEST_P(TestZkbus2Detection, SimulatedBoardsJoinAtLeftUntilTheChainIsFull)
{
    auto& made = this->m_made;
    ASSERT_NO_FATAL_FAILURE(this->MakeGroup(9));
    const auto maximum = static_cast<size_t>(made.front()->GetMaxNbrZkbusModules());
    ASSERT_EQ(maximum, TypeParam::MostInChain);
    DDrBoards chain;
    EXPECT_LE(
        TRcBoardZkbus2::GetZKBUS2Connected(this->Options("ZKBUSSIM"), this->m_group, chain).GetSeverity(), 1);
    const auto full = static_cast<std::ptrdiff_t>(maximum);
    EXPECT_EQ(chain, DDrBoards(made.begin(), made.begin() + full));
    EXPECT_EQ(this->m_group, DDrBoards(made.begin() + full, made.end()));
    EXPECT_EQ(TypeParam::ConfsMade(), 1);
    for (const auto* board : made) {
        const bool sameCrate = board->GetCrateNbr() == made.front()->GetCrateNbr();
        if (TypeParam::Loads(*board) >= 0) {
            EXPECT_EQ(TypeParam::Loads(*board) > 0, sameCrate)
                << "only the compatible boards are loaded: " << board->GetSerial();
        }
        EXPECT_EQ(board->GetHW_Control(), nullptr) << board->GetSerial();
    }
    EXPECT_NE(made.back()->GetCrateNbr(), made.front()->GetCrateNbr()) << "a crate holds eight";
    const int32_t position =
        TRcZkbus2Config::GetZKBus2MasterPos(made.front()->GetTRcDesc(), static_cast<int32_t>(maximum));
    EXPECT_EQ(TRcBoardZkbus2::GetMaster(chain), chain[position > 0 ? static_cast<size_t>(position) : 0]);
}

// Without the simulation's acceptance no board joins: the forced triggers
// of a simulated board never toggle its neighbour's. A pair's connection
// answer holds the reference alone and so stays true unless the simulation
// says its boards are not connected.
TYPED_TEST_P(TestZkbus2Detection, NoBoardJoinsWithoutTheSimulatedBusOrWithNoConnect)
{
    auto& made = this->m_made;
    for (const char* text : {"ZKBUSSIMNOCONNECT", ""}) {
        this->m_group.clear();
        made.clear();
        this->m_boards.DestroyAll();
        ASSERT_NO_FATAL_FAILURE(this->MakeGroup(3));
        DDrBoards chain;
        EXPECT_LE(TRcBoardZkbus2::GetZKBUS2Connected(this->Options(text), this->m_group, chain).GetSeverity(),
                  1)
            << text;
        EXPECT_EQ(chain, DDrBoards{made.front()}) << text;
        EXPECT_EQ(this->m_group, DDrBoards(made.begin() + 1, made.end())) << text;
        if (TypeParam::Loads(*made[2]) >= 0) {
            EXPECT_GT(TypeParam::Loads(*made[2]), 0) << "the candidates were tried: " << text;
        }
    }
    EXPECT_FALSE(made[1]->ZKBUSConnectionExistWith(made[2], this->Options("ZKBUSSIMNOCONNECT")));
    EXPECT_TRUE(made[1]->ZKBUSConnectionExistWith(made[2], this->Options("")));
    EXPECT_TRUE(made[1]->ZKBUSConnectionExistWith(made[2], this->Options("ZKBUSSIM")));
}

REGISTER_TYPED_TEST_SUITE_P(TestZkbus2Detection, SimulatedBoardsJoinAtLeftUntilTheChainIsFull,
                            NoBoardJoinsWithoutTheSimulatedBusOrWithNoConnect);
