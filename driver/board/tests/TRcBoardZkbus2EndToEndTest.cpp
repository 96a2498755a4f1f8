#include <gtest/gtest.h>

#include "DDrCalProgress.h"
#include "DDrGeoMap.h"
#include "DDrIOInterface.h"
#include "DDrInstrId.h"
#include "DDrInstrOptions.h"
#include "DDrModelList.h"
#include "DDrSettlingTime.h"
#include "DDrSimOptions.h"
#include "TRcBoardDelay.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcSimBoardKXxxx.h"
#include "TRcSimChanDig.h"
#include "TestIniFile.h"
#include "TestRcSetups.h"
#include "TestSb2Board.h"
#include "TestSb2Family.h"
#include "UTlAttrList.h"
#include "UTlLogFile.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace zkbus2_e2e {

constexpr int32_t Samples = 256;

int NoNoise()
{
    return TRcSimChanDig::NoNoise;
}

// A simulated board of the test sync-bus-2 family made by the device layer
// and the board factory, created, initialised and loaded with a setup of
// its channels, as an instrument does with its one board.
class TRcBoardZkbus2EndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TRcSimChanDig::SetRandomSource(&NoNoise);
        m_options.m_calSimulated = true;
        m_options.m_noSleep = true;
        DDrDevice* device = nullptr;
        const DDrModel model = DDrModelList::GetModelFromName(TestSb2Family::Model);
        ASSERT_LE(
            DDrIOInterface::Get()->new_DDrDeviceSim(model, DDrSimOptions(), m_ini, device).GetSeverity(), 1);
        m_sim = dynamic_cast<TRcSimBoardKXxxx*>(device);
        ASSERT_NE(m_sim, nullptr);
        DDrInstrId identifier;
        DDrBoard* made = nullptr;
        ASSERT_LE(m_boards.Create(*device, identifier, m_ini, m_geoMap, made).GetSeverity(), 1);
        m_board = dynamic_cast<TestSb2Board*>(made);
        ASSERT_NE(m_board, nullptr);
        ASSERT_LE(
            m_board->Create(m_list, m_log, m_progress, DDrBoard::RoleSingleMaster, 0, {}, 0, 0).GetSeverity(),
            1);
        TRcBoard::ChannelsByNumber byNumber;
        TRcBoard::ChannelsByName byName;
        TRcBoard::BoardsByNumber boardOfNumber;
        m_board->AddChannels(byNumber, byName, boardOfNumber);
        ASSERT_LE(m_board->Init(m_options, true).GetSeverity(), 2);
        m_setup = std::make_unique<TestRcInstrSetup>(m_setupList, m_board->GetTRcDesc());
        for (int32_t channel = 0; channel < m_board->GetTRcDesc().GetNbrOfDigChannels(); ++channel) {
            m_setup->AddChannel(m_board->GetChanDesc(channel));
        }
        m_setup->Update();
        ASSERT_LE(m_board->Init_Child(*m_setup, true).GetSeverity(), 1);
        DDrSettlingTime settling;
        TRcBoard::AfterLoadType after = TRcBoard::AfterLoadStart;
        const TRcBoardDelay delay;
        ASSERT_LE(m_board->LoadFull(m_setup.get(), &m_setup->conf, &settling, &delay, &after).GetSeverity(),
                  1);
    }

    void TearDown() override
    {
        TRcSimChanDig::SetRandomSource(nullptr);
        if (m_board != nullptr) {
            m_board->Clean();
            m_boards.Destroy(m_board);
        }
        DDrIOInterface::Delete(false);
    }

    TestSb2Family m_family;
    TestIniFile m_ini{""};
    DDrGeoMap m_geoMap{m_ini};
    DDrBoardList m_boards;
    TRcSimBoardKXxxx* m_sim = nullptr;
    TestSb2Board* m_board = nullptr;
    UTlAttrList m_list{1};
    UTlAttrList m_setupList{1};
    UTlLogFile m_log{"m_calLog", "calLog", 0, 0};
    DDrCalProgress m_progress;
    DDrInstrOptions m_options;
    std::unique_ptr<TestRcInstrSetup> m_setup;
};

// The readout word selects the channel's converter; the samples come back
// through the TOR866's port as the simulated input quantises its sine,
// from an aligned start inside a buffer that is not.
TEST_F(TRcBoardZkbus2EndToEnd, ReadArrayThroughTheTor866ReturnsTheQuantisedSine)
{
    const TRcChanConf conf;
    std::vector<int8_t> buffer(Samples + 64, 0);
    for (int32_t channel : {3, 1}) {
        int8_t* start = nullptr;
        ASSERT_LE(m_board
                      ->ReadArray(0, 0, m_board->GetChanDesc(channel), conf, 0, 0, Samples, 8,
                                  buffer.data() + 1, 0, &start, nullptr)
                      .GetSeverity(),
                  1);
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(start) % 8, 0u);
        EXPECT_EQ(m_sim->GetChannelMask(), 1u << channel);
        std::vector<uint8_t> wave(Samples);
        m_sim->GetInputChannel(channel)->GetWave(Samples / 4, 4, wave.data(), false);
        const std::vector<uint8_t> read(reinterpret_cast<uint8_t*>(start),
                                        reinterpret_cast<uint8_t*>(start) + Samples);
        EXPECT_EQ(read, wave) << "channel " << channel;
        EXPECT_NE(std::count(wave.begin(), wave.end(), wave.front()), Samples) << "a wave, not a level";
    }
}

} // namespace zkbus2_e2e
