#include "DDrDeviceSim.h"
#include "DDrIOInterface.h"
#include "DDrModelList.h"
#include "DDrSimOptions.h"
#include "SettingHold.h"
#include "TRcDescBrisa.h"
#include "TRcFamilyQuad.h"
#include "TRcSimBoardBrisa.h"
#include "TRcSimChanDig.h"
#include "TestIniFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace brisa_simboard_test {

constexpr uint32_t Write = 0x00000000;
constexpr uint32_t ReadAdvancing = 0x10000000;

class TRcSimBoardBrisaTest : public testing::Test
{
protected:
    TRcSimBoardBrisaTest()
    {
        TRcFamilyQuad::Register();
        MakeBoard();
    }

    // The channels draw their waves' seeds from the process-wide generator:
    // a board made while a fixed source is in force has the same waves
    // whatever ran before it.
    void MakeBoard()
    {
        board = DDrDeviceSim::NewSimBoard(DDrIOInterface::Get()->GetLogFile(),
                                          DDrModelList::GetModel(TRcDescBrisa::ModelR3659E663),
                                          DDrSimOptions(), ini);
        brisa = dynamic_cast<TRcSimBoardBrisa*>(board.get());
    }

    std::vector<uint32_t> Batch(std::vector<uint32_t> input, size_t words)
    {
        std::vector<uint32_t> output(words, 0xDEAD);
        uint32_t returned = 0;
        EXPECT_EQ(board->ReadWriteRegs(input.data(), static_cast<uint32_t>(4 * input.size()), output.data(),
                                       static_cast<uint32_t>(4 * output.size()), &returned),
                  0u);
        return output;
    }
    void Set(uint32_t address, uint32_t value) { Batch({1, 0, Write | address, value}, 0); }
    std::vector<uint32_t> Data(uint32_t address, uint32_t words)
    {
        std::vector<uint32_t> input{address, words};
        std::vector<uint32_t> output(words, 0);
        uint32_t returned = 0;
        board->ReadData(input.data(), 8, output.data(), 4 * words, &returned);
        return output;
    }
    static bool IsRamp(const std::vector<uint32_t>& words, uint32_t first = 0)
    {
        for (size_t i = 0; i < words.size(); ++i) {
            if (words[i] != first + i) {
                return false;
            }
        }
        return true;
    }

    TestIniFile ini;
    std::unique_ptr<DDrDeviceSim> board;
    TRcSimBoardBrisa* brisa = nullptr;
};

TEST_F(TRcSimBoardBrisaTest, TheFamilyCodeMakesTheBrisaBoardWithItsDescriptor)
{
    ASSERT_NE(brisa, nullptr);
    EXPECT_NE(brisa->GetBrisaDesc(), nullptr);
    EXPECT_EQ(brisa->GetNbrDigChannels(), 2);
    EXPECT_EQ(brisa->GetMainControl3Bits(), 1u);
    Set(0x308, 0x00AB0000);
    EXPECT_EQ(brisa->GetMainControl3Bits(), 0xABu);
}

TEST_F(TRcSimBoardBrisaTest, OnlyASingleReadOfTheCapabilitiesAnswersTheBrisaWord)
{
    EXPECT_EQ(Batch({1, 1, ReadAdvancing | 0x31C, 1}, 1)[0], 0xC0030000u);
    EXPECT_EQ(Batch({1, 2, ReadAdvancing | 0x31C, 2}, 2), (std::vector<uint32_t>{0x31C0000, 0x31C0000}));
}

TEST_F(TRcSimBoardBrisaTest, IndirectDataReadsServeTheChannelTheRoutingNames)
{
    struct Case
    {
        uint32_t bufferId;
        uint32_t readSetting;
        uint32_t quadAdc;
        bool ramp;
    };
    const Case cases[] = {
        {1, 0x22, 0, false}, {1, 0x00, 0x0B, false}, {1, 0x00, 0x0A, false},
        {0, 0x22, 0, true},  {1, 0x04, 0, true},
    };
    for (const Case& c : cases) {
        Set(0x8008, c.bufferId);
        Set(0x1140, c.readSetting);
        Set(0x4204, c.quadAdc);
        EXPECT_EQ(IsRamp(Data(0x8000, 64)), c.ramp) << std::hex << c.readSetting << " " << c.quadAdc;
    }
    Set(0x8008, 1);
    Set(0x1140, 0);
    EXPECT_TRUE(IsRamp(Data(0x8004, 64)));
}

// A buffer without a channel reads as the ramp counted from the word of its
// start address (0x8004, in bytes): the words of a later part of the buffer
// read alone are those of a read from its start.
TEST_F(TRcSimBoardBrisaTest, ABufferReadFromAnOffsetGoesOnWithTheRampOfItsStart)
{
    Set(0x8008, 32);
    Set(0x8004, 0);
    const std::vector<uint32_t> whole = Data(0x8000, 12);
    EXPECT_TRUE(IsRamp(whole));
    Set(0x8004, 3 * 8);
    EXPECT_EQ(Data(0x8000, 6), std::vector<uint32_t>(whole.begin() + 6, whole.end()));
    // Another address keeps the plain ramp.
    EXPECT_TRUE(IsRamp(Data(0x8010, 6)));
}

// A read that a channel serves is that channel's wave: the quad-ADC word's
// low four bits choose it when the read setting names none, and only a
// buffer without a channel counts from its start.
TEST_F(TRcSimBoardBrisaTest, ChannelReadsServeTheRoutedChannelsWaveWhereverTheBufferStarts)
{
    const SettingHold noNoise(&TRcSimChanDig::SetRandomSource, [] { return int{TRcSimChanDig::NoNoise}; });
    MakeBoard();
    ASSERT_NE(brisa, nullptr);
    for (int32_t channel = 0; channel < 2; ++channel) {
        brisa->GetInputChannel(channel)->SetVertical(1.0, 0.1 * (channel + 1));
    }
    Set(0x8008, 1);
    Set(0x4204, 0);
    Set(0x8004, 0);
    Set(0x1140, 0x02);
    const std::vector<uint32_t> channel0 = Data(0x8000, 16);
    Set(0x1140, 0x22);
    const std::vector<uint32_t> channel1 = Data(0x8000, 16);
    ASSERT_NE(channel0, channel1);
    EXPECT_FALSE(IsRamp(channel0));
    struct Case
    {
        uint32_t quadAdc;
        const std::vector<uint32_t>* wave;
    };
    const Case cases[] = {{0x0B, &channel1}, {0x1B, &channel1}, {0x0A, &channel0}, {0x00, &channel0}};
    Set(0x1140, 0x00);
    for (const Case& c : cases) {
        Set(0x4204, c.quadAdc);
        EXPECT_EQ(Data(0x8000, 16), *c.wave) << std::hex << c.quadAdc;
    }
    Set(0x8004, 3 * 8);
    Set(0x4204, 0x0A);
    EXPECT_EQ(Data(0x8000, 16), channel0);
    Set(0x1140, 0x22);
    EXPECT_EQ(Data(0x8000, 16), channel1);
}

} // namespace brisa_simboard_test
