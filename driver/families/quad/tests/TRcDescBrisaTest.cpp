#include "DDrDescManager.h"
#include "DDrModelList.h"
#include "MvModelOption.h"
#include "TRcDescBrisa.h"
#include "TRcFamilyQuad.h"
#include "TestRoundingMode.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>

namespace brisa_desc_test {

using Image = std::array<int32_t, 128>;

Image ImageOf(const DDrDesc& desc)
{
    Image image{};
    desc.CodeIntoRaw(image.data());
    return image;
}

class TRcDescBrisaTest : public testing::Test
{
protected:
    void SetUp() override { TRcFamilyQuad::Register(); }

    // A descriptor of the model as the factory builds it, with the model's
    // options.
    static std::unique_ptr<TRcDescBrisa> Built(uint32_t modelId, std::initializer_list<uint32_t> options)
    {
        const DDrModel model = DDrModelList::GetModel(modelId);
        auto desc = std::make_unique<TRcDescBrisa>(model.iface, model.devType);
        desc->BuildConfiguration("C06", 4, 0, model, nullptr, nullptr);
        for (const uint32_t option : options) {
            desc->AddOption(DDrModelList::GetOption(option));
        }
        return desc;
    }
    // The descriptor an image decodes to.
    static std::unique_ptr<TRcDescBrisa> Decoded(const Image& image)
    {
        auto desc = std::make_unique<TRcDescBrisa>(MvIface{}, MvDevTypeDigitizer);
        desc->DecodeFromRaw(image.data());
        return desc;
    }
};

// Words 32 to 46 of the family, bit for bit, for the defaults of model 87
// with its options "M256M", "Avg" and "PeakTDC".
TEST_F(TRcDescBrisaTest, FamilyWordsOfTheDefaultsAreCodedBitForBit)
{
    const Image image = ImageOf(*Built(87, {26, 70, 89}));
    const std::pair<int32_t, uint32_t> words[] = {
        {32, 0x00130004}, {33, 0x030B0102}, {34, 0x04000000}, {35, 0}, {36, 0x02000040}, {37, 0},
        {42, 0x00000001}, {43, 0x0102080D}, {44, 0x08012404}, {45, 0}, {46, 0x00002000},
    };
    for (const auto& [word, value] : words) {
        EXPECT_EQ(static_cast<uint32_t>(image[static_cast<size_t>(word)]), value) << "word " << word;
    }
}

TEST_F(TRcDescBrisaTest, TheFactoryDecodesAnImageOfKindZeroIntoTheSameDescriptor)
{
    const auto built = Built(91, {26});
    const Image image = ImageOf(*built);
    const std::unique_ptr<DDrDesc> decoded = DDrDescManager::new_DDrDesc(image.data());
    ASSERT_NE(dynamic_cast<TRcDescBrisa*>(decoded.get()), nullptr);
    EXPECT_EQ(ImageOf(*decoded), image);
    EXPECT_TRUE(decoded->IsCrcOk());
    EXPECT_TRUE(decoded->IsValid());
    EXPECT_TRUE(decoded->IsSupported());
    EXPECT_TRUE(built->IsSameVersion(*decoded));
    EXPECT_EQ(dynamic_cast<TRcDescBrisa&>(*decoded).GetDdrSizeInBytes(), 268435456);
    EXPECT_EQ(dynamic_cast<TRcDescBrisa&>(*decoded).GetMaxSegments(true), 25);
    EXPECT_EQ(Built(87, {})->GetMaxSegments(true), 1);
}

// Every variable of four bytes prints as "0x%.8lx  ".
TEST_F(TRcDescBrisaTest, WordInterpretationPrintsTheValuesInTheirSizes)
{
    const auto desc = Built(87, {});
    std::string text;
    desc->InterpretFromRaw(33, text);
    EXPECT_NE(text.find("0x02  "), std::string::npos) << text;
    EXPECT_NE(text.find("0x00000001  "), std::string::npos) << text;
    EXPECT_NE(text.find("0x0000000b  "), std::string::npos) << text;
    text.clear();
    desc->InterpretFromRaw(46, text);
    EXPECT_NE(text.find("0x00002000  "), std::string::npos) << text;
}

TEST_F(TRcDescBrisaTest, TheDdrSizeFollowsTheHighestMemoryOptionNotTheLargest)
{
    struct Case
    {
        std::initializer_list<uint32_t> options;
        int64_t bytes;
    };
    const Case cases[] = {
        {{}, 0}, {{26}, 268435456}, {{29}, 2147483648}, {{15, 16}, 8192}, {{89}, 0},
    };
    for (const Case& c : cases) {
        const auto desc = Built(87, c.options);
        EXPECT_EQ(desc->GetDdrSizeInBytes(), c.bytes);
        EXPECT_EQ(Decoded(ImageOf(*desc))->GetDdrSizeInBytes(), c.bytes);
    }
}

TEST_F(TRcDescBrisaTest, AnAveragerWithoutMemoryIsCodedWithTheSmallestDdr)
{
    const auto desc = Built(87, {70});
    EXPECT_EQ(desc->GetAnalyzerMemorySamplesPerChannel(TRcDescBoardA::AcqAverager), 0);
    const Image image = ImageOf(*desc);
    EXPECT_NE(static_cast<uint32_t>(image[34]) & (1u << 26), 0u);
    // The size the descriptor holds stays until the next decode.
    EXPECT_EQ(desc->GetDdrSizeInBytes(), 0);
    EXPECT_EQ(Decoded(image)->GetDdrSizeInBytes(), 268435456);
}

TEST_F(TRcDescBrisaTest, AnalyzerMemoryDividesByTheChannelsAndAnswersZeroWithoutChannels)
{
    auto image = ImageOf(*Built(87, {26}));
    const auto desc = Decoded(image);
    EXPECT_EQ(desc->GetAnalyzerMemorySamplesPerChannel(TRcDescBoardA::AcqAverager), 268435456 / 4 / 2);
    EXPECT_EQ(desc->GetAnalyzerMemorySamplesPerChannel(TRcDescBoardA::AcqPeakTDC), 0x2000 * 1024 / 4 / 2);
    EXPECT_EQ(desc->GetAnalyzerMemorySamplesPerChannel(TRcDescBoardA::AcqDigitizer), 8192);
    for (const int32_t channels : {0, 0xFF, 0x80}) {
        image[33] = (image[33] & ~0xFF) | channels;
        const auto none = Decoded(image);
        EXPECT_EQ(none->GetAnalyzerMemorySamplesPerChannel(TRcDescBoardA::AcqAverager), 0) << channels;
        EXPECT_EQ(none->GetAnalyzerMemorySamplesPerChannel(TRcDescBoardA::AcqPeakTDC), 0) << channels;
    }
}

// Versions below 2 answer the first boards' values whatever the EEPROM
// holds; the SRAM grows with its word only from version 3.
TEST_F(TRcDescBrisaTest, OldVersionsAnswerFixedValues)
{
    Image image = ImageOf(*Built(87, {}));
    image[43] = 0x04040A05;
    image[44] = 0;
    image[46] = 100;
    struct Case
    {
        int32_t version;
        int32_t combination;
        int32_t adcsPerChannel;
        int32_t bits;
        double maxFreq;
        int64_t sram;
    };
    const Case cases[] = {
        {1, 13, 2, 8, 4e9, 0x800000},
        {2, 5, 4, 10, 0.0, 0x800000},
        {3, 5, 4, 10, 0.0, 102400},
    };
    for (const Case& c : cases) {
        image[32] = (image[32] & ~0xFFFF) | c.version;
        const auto desc = Decoded(image);
        EXPECT_EQ(desc->GetChanCombination(), c.combination) << c.version;
        EXPECT_EQ(desc->GetNbrOfADCsPerChannel(), c.adcsPerChannel) << c.version;
        EXPECT_EQ(desc->GetNbrOfDataBits(), c.bits) << c.version;
        EXPECT_EQ(desc->GetIntCkMaxFreq(), c.maxFreq) << c.version;
        EXPECT_EQ(desc->GetSramSizeInBytes(), c.sram) << c.version;
        EXPECT_EQ(desc->GetDefaultFrontendType(), 19) << c.version;
        EXPECT_EQ(desc->GetNbrPhysicalADCs(), c.version < 2 ? 1 : 4) << c.version;
    }
    image[32] = image[32] & ~0xFFFF;
    image[42] = 0;
    const auto zero = Decoded(image);
    EXPECT_TRUE(zero->GetAvailableMode(TRcDescBoardA::AcqDigitizer));
    EXPECT_TRUE(zero->GetAvailableMode(TRcDescBoardA::AcqPeakTDC));
    EXPECT_FALSE(zero->GetAvailableMode(TRcDescBoardA::AcqAverager));
}

TEST_F(TRcDescBrisaTest, ValidityHasALenientAndAStrictBound)
{
    struct Case
    {
        int32_t word;
        uint32_t mask;
        uint32_t value;
        bool valid;
        bool supported;
    };
    const Case cases[] = {
        {32, 0xFFFF0000, 19u << 16, true, true},   {32, 0xFFFF0000, 20u << 16, true, false},
        {32, 0xFFFF0000, 25u << 16, false, false}, {32, 0xFFFF0000, 0, false, false},
        {32, 0x0000FFFF, 40, true, true},          {32, 0x0000FFFF, 41, false, false},
        {33, 0x000000FF, 8, true, true},           {33, 0x000000FF, 9, false, false},
        {33, 0x000000FF, 0xF8, true, true},        {33, 0x00FF0000, 14u << 16, true, false},
        {33, 0x00FF0000, 19u << 16, false, false}, {33, 0xFF000000, 5u << 24, true, false},
        {33, 0xFF000000, 10u << 24, false, false}, {33, 0xFF000000, 0, false, false},
    };
    const Image good = ImageOf(*Built(87, {}));
    for (const Case& c : cases) {
        Image image = good;
        image[static_cast<size_t>(c.word)] = static_cast<int32_t>(
            (static_cast<uint32_t>(image[static_cast<size_t>(c.word)]) & ~c.mask) | c.value);
        const auto desc = Decoded(image);
        EXPECT_EQ(desc->IsValid(), c.valid) << c.word << " " << std::hex << c.value;
        EXPECT_EQ(desc->IsSupported(), c.supported) << c.word << " " << std::hex << c.value;
    }
}

TEST_F(TRcDescBrisaTest, ModesAndReadsFollowTheFamilyTables)
{
    const auto desc = Built(87, {26, 70, 89});
    EXPECT_TRUE(desc->GetAvailableMode(TRcDescBoardA::AcqAverager));
    EXPECT_TRUE(desc->GetAvailableMode(TRcDescBoardA::AcqPeakTDC));
    EXPECT_FALSE(desc->GetAvailableMode(TRcDescBoardA::AcqRepeat));
    EXPECT_FALSE(Built(91, {26})->GetAvailableMode(TRcDescBoardA::AcqAverager));
    EXPECT_TRUE(desc->GetAvailableModeFlag(TRcDescBoardA::AcqAverager, TRcDescBoardA::FlagSAR));
    EXPECT_FALSE(desc->GetAvailableModeFlag(TRcDescBoardA::AcqDigitizer, TRcDescBoardA::FlagSAR));
    struct Case
    {
        TRcDescBoardA::AcqMode mode;
        MvReadDataMode read;
        std::array<bool, 4> types;
    };
    const Case cases[] = {
        {TRcDescBoardA::AcqDigitizer, ReadModeStdW, {true, false, false, true}},
        {TRcDescBoardA::AcqDigitizer, ReadModeSeqW, {true, false, false, true}},
        {TRcDescBoardA::AcqDigitizer, ReadModeSeqRawW, {true, false, false, false}},
        {TRcDescBoardA::AcqDigitizer, ReadModeAvgW, {false, false, false, false}},
        {TRcDescBoardA::AcqAverager, ReadModeStdW, {false, true, false, true}},
        {TRcDescBoardA::AcqAverager, ReadModeAvgW, {false, false, true, false}},
        {TRcDescBoardA::AcqPeakTDC, ReadModeStdW, {true, false, false, true}},
        {TRcDescBoardA::AcqPeakTDC, ReadModeHistogram, {false, false, true, false}},
        {TRcDescBoardA::AcqSimpleTDC, ReadModeStdW, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        for (int32_t type = 0; type < 4; ++type) {
            EXPECT_EQ(desc->GetReadTypeSupported(c.mode, c.read, type), c.types[static_cast<size_t>(type)])
                << c.mode << " " << c.read << " " << type;
        }
    }
}

// The clock limits come from a mantissa and a power of ten: whole
// frequencies whatever the rounding mode of the calling program.
TEST_F(TRcDescBrisaTest, ClockLimitsAreWholeInEveryRoundingMode)
{
    for (const int mode : TestRoundingMode::Modes) {
        const TestRoundingMode rounding(mode);
        const auto desc = Built(87, {});
        EXPECT_EQ(desc->GetIntCkMinFreq(), 100.0) << TestRoundingMode::Name(mode);
        EXPECT_EQ(desc->GetIntCkMaxFreq(), 4e9) << TestRoundingMode::Name(mode);
    }
}

TEST_F(TRcDescBrisaTest, FixedAnswers)
{
    const auto desc = Built(87, {});
    EXPECT_EQ(desc->GetTrigChannelDelay(-1), -179);
    EXPECT_EQ(desc->GetTrigChannelDelay(0), 0);
    EXPECT_EQ(
        desc->GetMemDepthPerChanInSamples(TRcDescBoardA::AcqAverager, TRcDescBoardA::FlagSAR, true, true),
        8192u);
    EXPECT_EQ(desc->GetNbrOfMezzanines(), 2);
    EXPECT_EQ(desc->GetIntCkMinFreq(), 100.0);
    EXPECT_EQ(desc->GetIntCkMaxFreq(), 4e9);
    EXPECT_EQ(desc->GetNbrLogDevs(0), 1);
    EXPECT_EQ(desc->GetNbrLogDevs(1), 0);
    EXPECT_EQ(desc->GetLogDevRegs0(), 3);
    EXPECT_EQ(desc->GetBoardType(), 2);
    EXPECT_EQ(desc->GetExtCkInitFreq(), 2e9);
    TRcDescChanA::BandwidthLimits limits{0};
    desc->GetBandwidthLimits(limits);
    EXPECT_EQ(limits, (TRcDescChanA::BandwidthLimits{0, 2, 3, 4}));
    std::vector<MvCkState> states;
    desc->GetCkStates(states);
    EXPECT_EQ(states.size(), 3u);
    std::string version;
    desc->GetEepromVersion(version);
    EXPECT_EQ(version.substr(version.size() - 4), "-D04");
}

TEST_F(TRcDescBrisaTest, InformationTextListsTheOptionsByName)
{
    std::string text;
    Built(87, {26, 70, 89})->GetEepromInfos(text);
    EXPECT_EQ(text.rfind("FeType  0x13 NbrChannels   2   DgType 0x0a     DxType 0x02  DxFactor 0x08\n"
                         "NbrBits 08   NbrADCsPerCh  2   NbrSamplesPerCh 8192\n"
                         "TbType  0x0b TrType 0x03       Eeprom 'D04'\n"
                         "Options: M256M, Avg, PeakTDC",
                         0),
              0u)
        << text;
}

TEST_F(TRcDescBrisaTest, FrequencyScalesOfEachCombineFactor)
{
    const auto desc = Built(87, {});
    const std::vector<TRcFreqScale>& factor2 = desc->GetIntCkScale(2, false);
    ASSERT_EQ(factor2.size(), 14u);
    EXPECT_EQ(factor2[0].maxFreq, 488281.25);
    EXPECT_EQ(factor2[0].sparserBin, 10);
    EXPECT_EQ(factor2[10].maxFreq, 5e8);
    EXPECT_EQ(factor2[13].maxFreq, 4e9);
    EXPECT_EQ(factor2[13].interleave, 4);
    EXPECT_EQ(factor2[13].reserved1, 2);
    for (const TRcFreqScale& row : desc->GetIntCkScale(0, false)) {
        EXPECT_EQ(row.reserved1, -100);
        EXPECT_EQ(row.minFreq, -1.0);
    }
    EXPECT_EQ(desc->GetIntCkScale(0, false)[11].maxFreq, 1e9);
    int32_t locked = 0;
    for (const TRcFreqScale& row : desc->GetIntCkScale(1, true)) {
        locked += row.reserved1 != -100 ? 1 : 0;
    }
    EXPECT_EQ(locked, 2);
    const struct
    {
        MvCombineFactor factor;
        double first;
        double last;
    } ratios[] = {{0, 1.0 / 8192, 1.0}, {1, 1.0 / 4096, 2.0}, {2, 1.0 / 8192, 1.0}};
    for (const auto& r : ratios) {
        const std::vector<TRcExtCkScale>& list = desc->GetExtCkScale(r.factor);
        ASSERT_EQ(list.size(), 14u);
        EXPECT_DOUBLE_EQ(list.front().ratio, r.first) << r.factor;
        EXPECT_DOUBLE_EQ(list.back().ratio, r.last) << r.factor;
    }
    const TRcExtCkScale& top = desc->GetExtCkScale(2).back();
    EXPECT_EQ(top.reserved4, 4);
    EXPECT_TRUE(top.usable);
    EXPECT_EQ(top.state, 2);
    EXPECT_FALSE(desc->GetExtCkScale(1).back().usable);
}

} // namespace brisa_desc_test
