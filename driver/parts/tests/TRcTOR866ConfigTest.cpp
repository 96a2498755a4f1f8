#include <gtest/gtest.h>

#include "DDrStatus.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcTOR866ConfigA.h"
#include "TRcTOR866LookUpTable.h"
#include "TRcTor866CaliberDMY.h"
#include "TestLogLines.h"
#include "TestPartsDesc.h"
#include "TestRcBoardConf.h"
#include "TestRcSetups.h"
#include "TestTempFolder.h"
#include "UTlAttrList.h"

#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tor866_config_test {

using Words = std::array<uint32_t, TRcTOR866ConfigA::NbrWords>;

Words WordsOf(const TRcTOR866ConfigA& config)
{
    Words words{};
    for (int32_t i = 0; i < TRcTOR866ConfigA::NbrWords; ++i) {
        words[i] = config.GetWord(i);
    }
    return words;
}

class Tor866Config : public ::testing::Test
{
protected:
    Tor866Config() { conf.values.torInputMode = 1, conf.values.torSlaveMode = 2; }

    UTlAttrList list{1};
    TestRcBoardConf conf{list};
};

// The standard words of every type: input mode 1, slave mode 2, FIR 0xABC.
TEST_F(Tor866Config, StandardWordsPerType)
{
    constexpr uint32_t setting = 0x05C03800;
    constexpr uint32_t processing = 0x0ABC0FFF;
    struct Case
    {
        TRcTOR866ConfigA::Type type;
        Words words;
    };
    const Case cases[] = {
        {TRcTOR866ConfigA::Single_x1, {0x1001F, setting | 1, processing, 0, 0}},
        {TRcTOR866ConfigA::Generator, {0x1001F, setting | 1, processing, 0, 0}},
        {TRcTOR866ConfigA::CascadedMaster, {0x1001F, setting | 1, processing, 0xFFF, 6u << 1}},
        {TRcTOR866ConfigA::CascadedSlave_Pos1,
         {0x67FE0, setting | 0x4000 | 0x40 | 2, processing, 0xFFF, 7u << 1}},
        {TRcTOR866ConfigA::CascadedSlave_Pos1_Last, {0x67FE0, setting | 0x4000 | 0x40 | 2, processing, 0, 0}},
        {TRcTOR866ConfigA::CascadedSlave_Pos2, {0x67FE0, setting | 0x40 | 2, processing, 0xFFF, 7u << 1}},
        {TRcTOR866ConfigA::CascadedSlave_Pos2_Last, {0x67FE0, setting | 0x40 | 2, processing, 0, 0}},
        {TRcTOR866ConfigA::CascadedSlave_Pos3_Last, {0x67FE0, setting | 0x4000 | 0x40 | 2, processing, 0, 0}},
    };
    for (const Case& c : cases) {
        TRcTOR866ConfigStd config(c.type, conf, 0x1ABC);
        EXPECT_EQ(WordsOf(config), c.words) << c.type;
        EXPECT_EQ(config.GetType(), c.type);
    }
}

TEST_F(Tor866Config, BoardKindWords)
{
    conf.values.torInputMode = 7;
    EXPECT_EQ(WordsOf(TRcTOR866ConfigQW1066(TRcTOR866ConfigA::Single_x1, conf)),
              (Words{0x87FE0, 0x02008063, 0x10000000, 0, 0}));
    EXPECT_EQ(WordsOf(TRcTOR866ConfigQNT8677(TRcTOR866ConfigA::Single_x1, conf)),
              (Words{0x87FE0, 0x00008063, 0x10000000, 0, 0}));
    conf.values.interleaveFactor = 1;
    EXPECT_EQ(WordsOf(TRcTOR866ConfigKV3966(TRcTOR866ConfigA::Single_x1, conf)),
              (Words{0x87FE0, 0x01000063, 0x20000000, 0, 0}));
    conf.values.interleaveFactor = 2;
    EXPECT_EQ(WordsOf(TRcTOR866ConfigKV3966(TRcTOR866ConfigA::Single_x1, conf)),
              (Words{0x87FE0, 0x01004063, 0, 0, 0}));
}

TEST_F(Tor866Config, GeneratorWordsTakeTheSparserTwice)
{
    const TRcTOR866ConfigGEn config(TRcTOR866ConfigA::Generator, 5);
    EXPECT_EQ(WordsOf(config),
              (Words{0x80000, 0, 0, 0xBFF, 3u | 5u << 4 | 5u << 8 | 1u << 15 | 10u << 16 | 1u << 26}));
    EXPECT_EQ(WordsOf(TRcTOR866ConfigGEn(TRcTOR866ConfigA::Generator, 0xD)).at(4) & 0x770u, 0x550u);
}

TEST_F(Tor866Config, PortYDisabledClearsItsPowerBits)
{
    TRcTOR866ConfigA config(TRcTOR866ConfigA::Generator);
    config.EnablePortY(false);
    EXPECT_EQ(config.GetWord(TRcTOR866ConfigA::YPortPowerEnable), 0xFFFu);
    config.EnablePortY(true);
    EXPECT_EQ(config.GetWord(TRcTOR866ConfigA::YPortPowerEnable), 0u);
}

TEST_F(Tor866Config, InfoNamesTheType)
{
    const std::pair<int32_t, const char*> cases[] = {
        {0, "Invalid"},    {1, "Single_x1"}, {9, "CascadedSlave_Pos3_Last"},
        {12, "Generator"}, {13, "Invalid"},  {-1, "Invalid"},
    };
    for (const auto& [type, name] : cases) {
        TRcTOR866ConfigA config(static_cast<TRcTOR866ConfigA::Type>(type));
        EXPECT_EQ(config.GetInfo(), name);
        EXPECT_EQ(config.GetText(), name);
    }
}

TEST(Tor866LookUpTable, EntriesMovedToTheSampleTop)
{
    const TRcTOR866LookUpTable bytes(3, 10, true);
    EXPECT_EQ(bytes.GetValues()[510], 0x7F00u);
    EXPECT_EQ(bytes.GetValues()[511], 0x7FC0u);
    EXPECT_EQ(bytes.GetValues()[512], 0x8000u);
    EXPECT_EQ(bytes.GetId(), 3);
    EXPECT_FALSE(bytes.GetLoaded());
    const TRcTOR866LookUpTable words(0, 16, false);
    EXPECT_EQ(words.GetValues()[1023], 1023u);
}

// A bit count outside 1 to 16 would shift by a negative or too large count.
TEST(Tor866LookUpTable, BitCountOutsideTheSampleIsClamped)
{
    EXPECT_EQ(TRcTOR866LookUpTable(0, 0, false).GetValues()[1], 0x8000u);
    EXPECT_EQ(TRcTOR866LookUpTable(0, 40, false).GetValues()[1023], 1023u);
    EXPECT_EQ(TRcTOR866LookUpTable(0, -5, false).GetValues()[3], 0x18000u);
}

TEST(Tor866CaliberDMY, SavesTwentyBytesAndOneCsvLineEach)
{
    TRcTor866CaliberDMY record;
    for (int32_t i = 0; i < TRcTor866CaliberDMY::NbrValues; ++i) {
        record.SetValue(i, static_cast<int8_t>(i * 13 - 128));
    }
    TRcCalBinFileBufferOut out;
    EXPECT_EQ(record.CalSaveTo(out).GetCode(), 0);
    TestTempFolder folder;
    const std::string path = folder.PathOf("dmy.bin");
    ASSERT_EQ(out.Save(path).GetCode(), 0);
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    ASSERT_EQ(bytes.size(), 20u);
    for (int32_t i = 0; i < TRcTor866CaliberDMY::NbrValues; ++i) {
        EXPECT_EQ(static_cast<int8_t>(bytes[i]), static_cast<int8_t>(i * 13 - 128));
    }

    TestLogLines log;
    UTlAttrList list{1};
    const TestPartsDesc desc;
    const TestRcInstrSetup setup(list, desc);
    record.CalCsvOutput(setup.luv, log);
    ASSERT_EQ(log.lines.size(), 20u);
    EXPECT_EQ(log.lines[0], ",,,,,,,,0,Tor866Caliber,DMY,,,,,,-128\n");
    EXPECT_EQ(log.lines[19], ",,,,,,,,19,Tor866Caliber,DMY,,,,,,119\n");
}

TEST(Tor866CaliberDMY, FailedLoadKeepsTheValues)
{
    TRcTor866CaliberDMY record;
    record.SetValue(0, 7);
    record.SetValue(19, -7);
    TRcCalBinFileBufferIn empty;
    EXPECT_GT(record.CalLoadFrom(empty).GetSeverity(), 1);
    EXPECT_EQ(record.GetValue(0), 7);
    EXPECT_EQ(record.GetValue(19), -7);
}

} // namespace tor866_config_test
