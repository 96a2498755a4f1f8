#include <gtest/gtest.h>

#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcSimBoardKXxxx.h"
#include "TRcSimChanDig.h"
#include "TestSb2Board.h"
#include "TestSb2Rig.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace zkbus2_e2e {

constexpr int32_t Samples = 256;

class TRcBoardZkbus2EndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_LE(m_rig.Open().GetSeverity(), 1);
        m_board = m_rig.board;
        m_sim = m_rig.sim;
    }

    TestSb2Rig m_rig;
    TestSb2Board* m_board = nullptr;
    TRcSimBoardKXxxx* m_sim = nullptr;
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
