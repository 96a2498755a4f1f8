#include "MvStatusCodes.h"
#include "TRcSerializedCal.h"

#include <gtest/gtest.h>

#include <algorithm>

using Serialized = TRcSerializedCal;

TEST(TRcSerializedCal, HasTenBoardWordsAndFivePerChannel)
{
    const Serialized block(2, Serialized::Version1);
    EXPECT_EQ(block.GetWordCount(), 20);
    for (int i = 0; i < block.GetWordCount(); ++i)
        EXPECT_EQ(block.GetWords()[i], 0u);
}

TEST(TRcSerializedCal, PacksTheDdr2RecordsFourPerWord)
{
    Serialized block(1, Serialized::Version1);
    Serialized::BoardCalInfo board;
    for (int32_t lane = 0; lane < 8; ++lane) {
        board.ddr2[0][lane] = {static_cast<int8_t>(2 * lane + 1), static_cast<int8_t>(2 * lane + 2)};
        board.ddr2[1][lane] = {static_cast<int8_t>(-1 - 2 * lane), static_cast<int8_t>(-2 - 2 * lane)};
    }
    EXPECT_EQ(block.SetBoardCal(&board), VI_SUCCESS);
    EXPECT_EQ(block.GetWords()[0], 0xE0000001u);
    EXPECT_EQ(block.GetWords()[1], 0x01020304u);
    EXPECT_EQ(block.GetWords()[4], 0x0D0E0F10u);
    EXPECT_EQ(block.GetWords()[5], 0xFFFEFDFCu);
    EXPECT_EQ(block.GetWords()[9], 0u);

    Serialized::BoardCalInfo read;
    EXPECT_EQ(block.GetBoardCal(&read), VI_SUCCESS);
    EXPECT_EQ(read.ddr2, board.ddr2);
    EXPECT_EQ(block.GetBoardCal(nullptr), VI_ERROR_PARAMETER1);
    EXPECT_EQ(block.SetBoardCal(nullptr), VI_ERROR_PARAMETER1);
}

TEST(TRcSerializedCal, DigitizerGainsAreUnsignedAndOffsetsSignedSixteenBits)
{
    Serialized block(3, Serialized::Version1);
    const Serialized::DigChannelCalInfo values{70000, 1234, 42, 32767};
    EXPECT_EQ(block.SetDigChannelCal(2, &values), VI_SUCCESS);
    EXPECT_EQ(block.GetWords()[20], 0xE0020001u);
    EXPECT_EQ(block.GetWords()[21], (65535u << 16) | 1234u);
    EXPECT_EQ(block.GetWords()[22], (42u << 16) | 32767u);

    Serialized::DigChannelCalInfo read;
    EXPECT_EQ(block.GetDigChannelCal(2, &read), VI_SUCCESS);
    EXPECT_EQ(read.gain2GHz, 65535);
    EXPECT_EQ(read.offset2GHz, 1234);
    EXPECT_EQ(read.gain1GHz, 42);
    EXPECT_EQ(read.offset1GHz, 32767);
}

// Offsets are signed DAC-code deltas that the correction subtracts: a negative
// one must come back negative, not as zero.
TEST(TRcSerializedCal, DigitizerOffsetsKeepTheirSignAndClipToSixteenBits)
{
    struct Case
    {
        int32_t offset;
        uint32_t field;
        int32_t read;
        int32_t status;
    };
    const Case cases[] = {
        {-1, 0xFFFFu, -1, VI_SUCCESS},
        {-250, 0xFF06u, -250, VI_SUCCESS},
        {-32768, 0x8000u, -32768, VI_SUCCESS},
        {-32769, 0x8000u, -32768, MORVANE_WARN_NUMERIC_OVERFLOW},
        {0, 0x0000u, 0, VI_SUCCESS},
        {32767, 0x7FFFu, 32767, VI_SUCCESS},
        {32768, 0x7FFFu, 32767, MORVANE_WARN_NUMERIC_OVERFLOW},
        {65535, 0x7FFFu, 32767, MORVANE_WARN_NUMERIC_OVERFLOW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        Serialized block(1, Serialized::Version1);
        const Serialized::DigChannelCalInfo values{100, c.offset, 200, -c.offset / 2};
        EXPECT_EQ(block.SetDigChannelCal(0, &values), c.status);
        EXPECT_EQ(block.GetWords()[11], (100u << 16) | c.field);
        Serialized::DigChannelCalInfo read;
        ASSERT_EQ(block.GetDigChannelCal(0, &read), VI_SUCCESS);
        EXPECT_EQ(read.gain2GHz, 100);
        EXPECT_EQ(read.offset2GHz, c.read);
        EXPECT_EQ(read.gain1GHz, 200);
        EXPECT_EQ(read.offset1GHz, std::clamp(-c.offset / 2, -32768, 32767));
    }

    // Gains stay unsigned: a negative gain clips to zero without a warning.
    Serialized block(1, Serialized::Version1);
    const Serialized::DigChannelCalInfo negativeGain{-5, 3, 0x1FFFF, -3};
    EXPECT_EQ(block.SetDigChannelCal(0, &negativeGain), VI_SUCCESS);
    Serialized::DigChannelCalInfo read;
    ASSERT_EQ(block.GetDigChannelCal(0, &read), VI_SUCCESS);
    EXPECT_EQ(read.gain2GHz, 0);
    EXPECT_EQ(read.gain1GHz, 65535);
    EXPECT_EQ(read.offset1GHz, -3);
}

TEST(TRcSerializedCal, GeneratorCorrectionsAreSignedNibbles)
{
    Serialized block(2, Serialized::Version1);
    Serialized::GenChannelCalInfo values;
    values.groupOfEight = {-8, 7, 0, -1, 1, 2, -2, 3};
    values.groupOfSix = {4, -4, 5, -5, 6, -6};
    values.single = 8;
    EXPECT_EQ(block.SetGenChannelCal(1, &values), VI_SUCCESS);
    EXPECT_EQ(block.GetWords()[15], 0xE0010001u);
    EXPECT_EQ(block.GetWords()[16], 0x870F12E3u);
    EXPECT_EQ(block.GetWords()[17], 0x4C5B6A08u);

    Serialized::GenChannelCalInfo read;
    EXPECT_EQ(block.GetGenChannelCal(1, &read), VI_SUCCESS);
    EXPECT_EQ(read.groupOfEight, values.groupOfEight);
    EXPECT_EQ(read.groupOfSix, values.groupOfSix);
    // 8 does not fit four signed bits and comes back as -8.
    EXPECT_EQ(read.single, -8);
}

TEST(TRcSerializedCal, RefusesWrongSlotsAndForeignBlocks)
{
    Serialized block(2, Serialized::Version1);
    Serialized::DigChannelCalInfo dig{1, 2, 3, 4};
    Serialized::GenChannelCalInfo gen;
    EXPECT_EQ(block.SetDigChannelCal(2, &dig), VI_ERROR_PARAMETER1);
    EXPECT_EQ(block.SetDigChannelCal(-1, &dig), VI_ERROR_PARAMETER1);
    EXPECT_EQ(block.SetDigChannelCal(0, nullptr), VI_ERROR_PARAMETER2);
    EXPECT_EQ(block.GetGenChannelCal(2, &gen), VI_ERROR_PARAMETER1);
    EXPECT_EQ(block.GetGenChannelCal(0, nullptr), VI_ERROR_PARAMETER2);

    ASSERT_EQ(block.SetDigChannelCal(0, &dig), VI_SUCCESS);
    gen.single = 5;
    EXPECT_EQ(block.GetGenChannelCal(0, &gen), MORVANE_ERROR_EEPROM2_DATA_INVALID);
    EXPECT_EQ(gen.single, 5);
    EXPECT_EQ(block.GetDigChannelCal(1, &dig), MORVANE_ERROR_EEPROM2_DATA_INVALID);
    Serialized::BoardCalInfo board;
    EXPECT_EQ(block.GetBoardCal(&board), MORVANE_ERROR_EEPROM2_DATA_INVALID);
}

TEST(TRcSerializedCal, ValidatesOnlyTheFirstVersion)
{
    Serialized written(1, static_cast<Serialized::Version>(2));
    Serialized::BoardCalInfo board;
    ASSERT_EQ(written.SetBoardCal(&board), VI_SUCCESS);
    EXPECT_EQ(written.GetWords()[0], 0xE0000002u);
    EXPECT_EQ(written.Validate(), MORVANE_ERROR_EEPROM2_DATA_INVALID);

    Serialized read(1, static_cast<Serialized::Version>(0));
    read.GetWords()[0] = 0xE0000001u;
    EXPECT_EQ(read.Validate(), VI_SUCCESS);
    EXPECT_EQ(read.GetVersion(), Serialized::Version1);
}
