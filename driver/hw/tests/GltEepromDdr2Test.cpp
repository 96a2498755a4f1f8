#include "Glt9066Card.h"
#include "MvStatusCodes.h"
#include "MvVmeBoards.h"
#include "MvVmeBridge.h"
#include "TestGltRig.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

class GltEepromTest : public ::testing::Test
{
protected:
    pcimodel::SerialEepromSpi& Eeprom() { return rig.card->Eeprom(); }
    void SetBytes(uint32_t address, const std::string& bytes)
    {
        for (size_t i = 0; i < bytes.size(); ++i) {
            Eeprom().SetByte(address + static_cast<uint32_t>(i), static_cast<uint8_t>(bytes[i]));
        }
    }

    TestGltRig rig;
};

TEST_F(GltEepromTest, WordsRoundTripMostSignificantByteFirstAcrossPages)
{
    std::mt19937 random(7);
    std::vector<uint32_t> words(40);
    for (uint32_t& word : words) {
        word = random();
    }
    ASSERT_EQ(glt9066_eeprom_write(rig.regs, 0x7F00, words.data(), 160), 0);
    EXPECT_EQ(Eeprom().Byte(0x7F00), words[0] >> 24);
    EXPECT_EQ(Eeprom().Byte(0x7F03), words[0] & 0xFF);
    std::vector<uint32_t> read(40);
    ASSERT_EQ(glt9066_eeprom_read(rig.regs, 0x7F00, read.data(), 160), 0);
    EXPECT_EQ(read, words);
    const auto& cycles = Eeprom().WriteCycles();
    ASSERT_EQ(cycles.size(), 3u);
    EXPECT_EQ(cycles[0].address, 0x7F00u);
    EXPECT_EQ(cycles[2].bytes, 32u);
}

TEST_F(GltEepromTest, AWriteAcrossAPageEndTakesTwoPageParts)
{
    const std::array<uint32_t, 2> words{0x01020304, 0x05060708};
    ASSERT_EQ(glt9066_eeprom_write(rig.regs, 60, words.data(), 8), 0);
    const auto& cycles = Eeprom().WriteCycles();
    ASSERT_EQ(cycles.size(), 2u);
    EXPECT_EQ(cycles[0].address, 60u);
    EXPECT_EQ(cycles[0].bytes, 4u);
    EXPECT_EQ(cycles[1].address, 64u);
    EXPECT_EQ(cycles[1].bytes, 4u);
}

TEST_F(GltEepromTest, AddressesAndLengthsAreChecked)
{
    std::array<uint32_t, 4> words{};
    struct Case
    {
        int32_t address;
        int32_t length;
        ViInt32 expected;
    };
    for (const Case& c :
         {Case{0x8000, 0, 0}, Case{2, 4, UD_ERROR_EEPROM_INVALID_ADDRESS},
          Case{0x8004, 0, UD_ERROR_EEPROM_INVALID_ADDRESS}, Case{0x7FFC, 8, UD_ERROR_EEPROM_INVALID_SIZE},
          Case{0, 6, UD_ERROR_EEPROM_INVALID_SIZE}, Case{0, 0x8004, UD_ERROR_EEPROM_INVALID_SIZE},
          Case{-4, 4, -1}, Case{0, -4, -1}}) {
        EXPECT_EQ(glt9066_eeprom_read(rig.regs, c.address, words.data(), c.length), c.expected) << c.address;
        EXPECT_EQ(glt9066_eeprom_write(rig.regs, c.address, words.data(), c.length), c.expected) << c.address;
    }
    EXPECT_EQ(glt9066_eeprom_read(nullptr, 0, words.data(), 4), -1);
    EXPECT_EQ(glt9066_eeprom_read(rig.regs, 0, nullptr, 4), -1);
    EXPECT_TRUE(Eeprom().WriteCycles().empty());
}

TEST_F(GltEepromTest, APageThatNeverEndsIsReportedAndTheNextPagesAreWritten)
{
    Eeprom().SetWriteNeverEnds(true);
    std::vector<uint32_t> words(32, 0xA5A5A5A5);
    const int64_t before = TestWaitClock::Slept();
    EXPECT_EQ(glt9066_eeprom_write(rig.regs, 0, words.data(), 128), UD_ERROR_EEPROM_WRITE_TIMEOUT);
    EXPECT_GE(TestWaitClock::Slept() - before, 2 * 500 * 10000) << "both pages polled 500 times";
}

TEST_F(GltEepromTest, TheIdentificationComesAsSevenTextsReversedPerWord)
{
    SetBytes(0, std::string("\x43\xBA\x00\x80", 4));
    SetBytes(4, "ABCDEFGHIJKLMNOP");
    SetBytes(20, "serial-12345");
    SetBytes(80, "abcdefghijklmnopqrst");
    std::array<char, 103> text{};
    ASSERT_EQ(glt9066_read_identification(rig.regs, text.data(), 103), 0);
    EXPECT_STREQ(text.data(), "DCBAHGFELKJIPONM");
    EXPECT_STREQ(text.data() + 17, "ires1-la5432");
    EXPECT_STREQ(text.data() + 82, "dcbahgfelkjiponmtsrq");
    EXPECT_EQ(text[102], '\0');
    EXPECT_EQ(glt9066_read_identification(rig.regs, text.data(), 102), UD_ERROR_IDENTIFICATION_SIZE);
    Eeprom().SetByte(1, 0xBB);
    EXPECT_EQ(glt9066_read_identification(rig.regs, text.data(), 103), UD_ERROR_IDENTIFICATION_ABSENT);
}

TEST_F(GltEepromTest, TheDdr2CaliberRecordLiesAtByte128AndBothSelectFieldsReachTheEeprom)
{
    const std::array<uint32_t, 9> record{1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_EQ(glt9066_ddr2_eeprom_write_caliber(rig.regs, record.data()), 0);
    EXPECT_EQ(Eeprom().Byte(128 + 35), 9u);
    std::array<uint32_t, 9> read{};
    ASSERT_EQ(glt9066_ddr2_eeprom_read_caliber(rig.regs, read.data()), 0);
    EXPECT_EQ(read, record);
    // The driver's EEPROM service drives the select field as 1.
    io_vme_write32(static_cast<uint8_t*>(rig.regs) + 0xB14, (1u << 20) | (1u << 18));
    ASSERT_EQ(write_op_code(rig.regs, 3), 0);
    ASSERT_EQ(write_data_(rig.regs, 128 + 32, 16), 0);
    EXPECT_EQ(read_data(rig.regs, 32), 9u);
    EXPECT_EQ(glt9066_ddr2_eeprom_read_caliber(rig.regs, nullptr), -1);
}

class GltDdr2Test : public ::testing::Test
{
protected:
    TestGltRig rig;
};

TEST_F(GltDdr2Test, ThePortAndTheBlocksMoveTheSameWords)
{
    std::mt19937 random(11);
    for (int round = 0; round < 8; ++round) {
        const int32_t bank = round % 2;
        const uint32_t address = 32 * (random() % 4096);
        std::array<uint32_t, 8> block{};
        for (uint32_t& word : block) {
            word = random();
        }
        ASSERT_EQ(glt9066_ddr2_write_data_block(rig.regs, bank, address, block.data()), 0);
        std::array<uint32_t, 8> viaPort{};
        ASSERT_EQ(glt9066_ddr2_read_data(rig.regs, bank, address, viaPort.data(), 32), 0);
        EXPECT_EQ(viaPort, block);
        for (uint32_t& word : block) {
            word = random();
        }
        ASSERT_EQ(glt9066_ddr2_write_data(rig.regs, bank, address, block.data(), 32), 0);
        std::array<uint32_t, 8> viaBlock{};
        ASSERT_EQ(glt9066_ddr2_read_data_block(rig.regs, bank, address, viaBlock.data()), 0);
        EXPECT_EQ(viaBlock, block);
    }
}

TEST_F(GltDdr2Test, APartWordCountsAsAWord)
{
    const std::array<uint32_t, 3> words{1, 2, 3};
    rig.card->Record(0x2600);
    ASSERT_EQ(glt9066_ddr2_write_data(rig.regs, 1, 0x100, words.data(), 10), 0);
    EXPECT_EQ(rig.card->Writes(0x2600).size(), 3u);
    EXPECT_EQ(rig.card->Ddr2Word(1, 0x108), 3u);
    EXPECT_EQ(rig.card->Register(0x2624), 0u) << "closed again";
}

TEST_F(GltDdr2Test, ABlockThatNeverEndsIsAFailureAndLeavesTheWordsAlone)
{
    // The block read used to answer 0 with the stale words of the register.
    rig.card->SetBlockNeverEnds(true);
    std::array<uint32_t, 8> words{};
    words.fill(0xDEADBEEF);
    EXPECT_EQ(glt9066_ddr2_read_data_block(rig.regs, 0, 0, words.data()), -1);
    EXPECT_EQ(words[0], 0xDEADBEEFu);
    EXPECT_EQ(glt9066_ddr2_write_data_block(rig.regs, 1, 0, words.data()), -1);
    EXPECT_EQ(glt9066_ddr2_read_data_block(nullptr, 0, 0, words.data()), -1);
    EXPECT_EQ(glt9066_ddr2_write_data(rig.regs, 0, 0, words.data(), -4), -1);
}

TEST_F(GltDdr2Test, InitLockAndReleaseFollowTheControllers)
{
    EXPECT_EQ(glt9066_ddr2_init(rig.regs), 0);
    EXPECT_EQ(glt9066_ddr2_get_lock(rig.regs), 0);
    EXPECT_EQ(glt9066_ddr2_release_lock(rig.regs), 0);
    EXPECT_EQ(glt9066_ddr2_test(rig.regs), 0);
    rig.card->Pin(0x26AC, 0x1400);
    EXPECT_EQ(glt9066_ddr2_init(rig.regs), -1) << "bank B does not answer";
    EXPECT_EQ(rig.card->Register(0x2624), 1u) << "left open";
}

TEST_F(GltDdr2Test, CaliberTapsMoveFromTheNominalDelays)
{
    std::array<uint32_t, 9> record{};
    for (uint32_t word = 1; word < 9; ++word) {
        record[word] = 0x04060406;
    }
    record[1] = 0x02090406; // bank A lane 0: coarse 2, fine 9
    record[8] = 0x04060703; // bank B lane 7: coarse 7, fine 3
    rig.card->Record(0x2680);
    ASSERT_EQ(glt9066_ddr2_set_caliber(rig.regs, record.data()), 0);
    EXPECT_EQ(rig.card->LaneTap(0, 0).coarse, 2);
    EXPECT_EQ(rig.card->LaneTap(0, 0).fine, 9);
    EXPECT_EQ(rig.card->LaneTap(1, 7).coarse, 7);
    EXPECT_EQ(rig.card->LaneTap(1, 7).fine, 3);
    EXPECT_EQ(rig.card->Writes(0x2680).size(), 8u + 2u + 3u);
    record[1] = 0x04060406;
    record[8] = 0x04060406;
    rig.card->Record(0x26A4);
    ASSERT_EQ(glt9066_ddr2_set_caliber(rig.regs, record.data()), 0);
    EXPECT_EQ(rig.card->Writes(0x26A4).size(), 8u) << "nominal lanes: only the resets";
}
