#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "MvModelOption.h"
#include "TRcDescTestSupport.h"

namespace {

// The digitizer fields of a valid and supported module, at their words on
// the standard header (shift 0) or five words on with the extended one.
RcImage RcValidImage(int32_t shift = 0)
{
    RcImage image;
    image.Field(24 + shift, 0, 8, 2).Field(24 + shift, 8, 8, 4);
    image.Field(36 + shift, 0, 8, 1).Field(72 + shift, 0, 8, 1);
    image.Field(44 + shift, 0, 8, 1).Field(60 + shift, 0, 8, 1);
    return image;
}

TEST(TRcDescImage, FieldsSitAtTheirWordsAndAllButTwoMoveWithTheExtendedHeader)
{
    for (const int32_t shift : {0, 5}) {
        RcImage image = RcValidImage(shift);
        image
            .Field(79 + shift, 0, 16, 9)          // "trcVersn"
            .Field(26 + shift, 8, 8, 0xEA)        // "extraFS" element 0: -22
            .Field(25 + shift, 0, 8, 13)          // "minFS50"
            .Field(25 + shift, 8, 8, 27)          // "maxFS50"
            .Field(27 + shift, 0, 32, 0x1F1F1F1F) // "offRange" 0-3
            .Field(28 + shift, 0, 32, 0x19191919) // "offRange" 4-7
            .Field(48 + shift, 24, 8, 91)         // "commSR" element 0
            .Field(49 + shift, 24, 8, 95)         // "commSR" element 4
            .Field(76 + shift, 31, 1, 1)          // "mode" bit 31
            .Field(86 + shift, 16, 16, 0x8000)    // "trChDel" element 9
            .Field(73 + shift, 24, 2, 2)          // "devProg" element 0
            .Field(72 + shift, 28, 4, 7)          // "nbrDevs" element 3
            .Field(93, 0, 8, 2)                   // "customBW", never moved
            .Field(94, 0, 32, 3)                  // "board", never moved
            .Field(36 + shift, 8, 8, 1);          // "dmxType"
        const auto desc = RcDecoded(image, shift == 0 ? MvIfaceStandardLoad : MvIfaceExtraLongLoad);
        EXPECT_EQ(9, desc->GetVersionTRcEeprom()) << shift;
        EXPECT_EQ(2, desc->GetDefaultFrontendType());
        EXPECT_EQ(4, desc->GetNbrOfDigChannels());
        TRcDescChanA::FullScaleMap fullScales;
        desc->GetFullScales50(fullScales);
        EXPECT_EQ("13:31 15:31 17:31 20:31 24:25 27:25 ", RcMapText(fullScales)) << shift;
        EXPECT_EQ(91, desc->GetCommonSRate(0));
        EXPECT_EQ(95, desc->GetCommonSRate(4));
        EXPECT_TRUE(desc->GetAvailableMode(static_cast<TRcDescBoardA::AcqMode>(31)));
        EXPECT_TRUE(desc->GetAvailableMode(static_cast<TRcDescBoardA::AcqMode>(40)));
        EXPECT_EQ(-32768, desc->GetTrigChannelDelay(7));
        EXPECT_EQ(2, desc->GetLogDevProg(0));
        EXPECT_EQ(7, desc->GetNbrLogDevs(3));
        EXPECT_EQ(2, desc->GetCustomBW());
        EXPECT_EQ(3, desc->GetBoardType());
        EXPECT_EQ(image.words, RcCoded(*desc).words);
    }
}

TEST(TRcDescImage, DeviceTypes2And3HaveNoCustomBandwidthNorBoardWord)
{
    RcImage image = RcValidImage();
    image.Field(36, 8, 8, 1).Field(77, 16, 4, 3).Field(93, 0, 8, 2).Field(94, 0, 32, 2);
    EXPECT_EQ(2, RcDecoded(image, MvIfaceStandardLoad, MvDevTypeDigitizer)->GetBoardType());
    for (const MvDevType devType : {MvDevTypeGeneratorG2, MvDevTypeDigitizerGeneratorG2}) {
        const auto desc = RcDecoded(image, MvIfaceStandardLoad, devType);
        EXPECT_EQ(0, desc->GetCustomBW()) << devType;
        EXPECT_EQ(1, desc->GetBoardType()) << devType;
        desc->AddOption({79, "BW700MHz", 1});
        EXPECT_EQ(1, desc->GetCustomBW());
        const RcImage coded = RcCoded(*desc);
        EXPECT_EQ(0, coded.words[93]);
        EXPECT_EQ(0, coded.words[94]);
        EXPECT_EQ(0, RcDecoded(coded, MvIfaceStandardLoad, devType)->GetCustomBW());
    }
}

TEST(TRcDescImage, RangeChecksDecideValidityAndSupport)
{
    struct Case
    {
        const char* what;
        std::function<void(RcImage&)> change;
        bool valid;
        bool supported;
    };
    const Case cases[] = {
        {"as built", [](RcImage&) {}, true, true},
        {"layout version 40", [](RcImage& i) { i.Field(79, 0, 16, 40); }, true, true},
        {"layout version 41", [](RcImage& i) { i.Field(79, 0, 16, 41); }, false, false},
        {"layout version -1", [](RcImage& i) { i.Field(79, 0, 16, 0xFFFF); }, true, true},
        {"front end 0", [](RcImage& i) { i.Field(24, 0, 8, 0); }, false, false},
        {"front end 20", [](RcImage& i) { i.Field(24, 0, 8, 20); }, true, false},
        {"front end 24", [](RcImage& i) { i.Field(24, 0, 8, 24); }, true, false},
        {"front end 25", [](RcImage& i) { i.Field(24, 0, 8, 25); }, false, false},
        {"digitizer 11", [](RcImage& i) { i.Field(36, 0, 8, 11); }, true, false},
        {"digitizer 16", [](RcImage& i) { i.Field(36, 0, 8, 16); }, false, false},
        {"digitizer 0", [](RcImage& i) { i.Field(36, 0, 8, 0); }, false, false},
        {"no channel, digitizer 0", [](RcImage& i) { i.Field(24, 8, 8, 0).Field(36, 0, 8, 0); }, true, true},
        {"-128 channels, digitizer 0", [](RcImage& i) { i.Field(24, 8, 8, 0x80).Field(36, 0, 8, 0); }, true,
         true},
        {"support 3", [](RcImage& i) { i.Field(72, 0, 8, 3); }, true, false},
        {"support 8", [](RcImage& i) { i.Field(72, 0, 8, 8); }, false, false},
        {"timebase 14", [](RcImage& i) { i.Field(44, 0, 8, 14); }, true, false},
        {"timebase 19", [](RcImage& i) { i.Field(44, 0, 8, 19); }, false, false},
        {"trigger 5", [](RcImage& i) { i.Field(60, 0, 8, 5); }, true, false},
        {"trigger 10", [](RcImage& i) { i.Field(60, 0, 8, 10); }, false, false},
        {"trigger 0", [](RcImage& i) { i.Field(60, 0, 8, 0); }, false, false},
        {"foreign vendor", [](RcImage& i) { i.Field(0, 0, 16, 0x1234); }, false, false},
    };
    for (const Case& c : cases) {
        RcImage image = RcValidImage();
        c.change(image);
        const auto desc = RcDecoded(image);
        EXPECT_EQ(c.valid, desc->IsValid()) << c.what;
        EXPECT_EQ(c.supported, desc->IsSupported()) << c.what;
    }
    EXPECT_FALSE(RcDecoded(RcImage())->IsValid());
    EXPECT_FALSE(TRcDesc(MvIfaceStandardLoad, MvDevTypeDigitizer).IsValid());
}

TEST(TRcDescImage, BoardTypeFollowsDemultiplexerAveragerAndLinks)
{
    struct Case
    {
        uint32_t dmxType;
        uint32_t avgMem;
        uint32_t digType;
        uint32_t notRevA;
        uint32_t board;
        uint32_t links;
        int32_t boardType;
    };
    const Case cases[] = {
        {0, 5, 3, 1, 2, 3, -5}, {0, 0, 3, 0, 2, 3, -4},         {0, 0, 3, 1, 0, 0, -3},
        {0, 0, 1, 1, 2, 3, -6}, {1, 0, 3, 0, 2, 0, 2},          {2, 0, 0, 0, 3, 0, 3},
        {1, 0, 0, 0, 4, 3, 0},  {1, 0, 0, 0, 0xFFFFFFFF, 3, 0}, {1, 0, 0, 0, 0, 3, 1},
        {1, 0, 0, 0, 0, 2, -2},
    };
    for (const Case& c : cases) {
        RcImage image = RcValidImage();
        image.Field(36, 8, 8, c.dmxType).Field(75, 0, 32, c.avgMem).Field(36, 0, 8, c.digType);
        image.Field(58, 9, 1, c.notRevA).Field(94, 0, 32, c.board).Field(77, 16, 4, c.links);
        EXPECT_EQ(c.boardType, RcDecoded(image)->GetBoardType())
            << c.dmxType << ' ' << c.avgMem << ' ' << c.digType << ' ' << c.board << ' ' << c.links;
    }
}

TEST(TRcDescImage, EveryBuildingBlockSurvivesARoundTrip)
{
    struct Block
    {
        const char* kind;
        int32_t selectors;
        std::function<void(TRcDesc&, int32_t)> build;
    };
    const Block blocks[] = {
        {"front end", 16, [](TRcDesc& d, int32_t which) { d.BuildNewFrontend(which, 2); }},
        {"digitizer", 11, [](TRcDesc& d, int32_t which) { d.BuildNewDigitizer(which, 2); }},
        {"timebase", 11, [](TRcDesc& d, int32_t which) { d.BuildNewTimebase(which, 103, 1); }},
        {"trigger", 7, [](TRcDesc& d, int32_t which) { d.BuildNewTrigger(which, 2); }},
        {"support", 6, [](TRcDesc& d, int32_t which) { d.BuildNewSupport(which); }},
    };
    for (const MvIface iface : {MvIfaceStandardLoad, MvIfaceExtraLongLoad}) {
        for (const Block& block : blocks) {
            for (int32_t which = 0; which < block.selectors; ++which) {
                const auto built = RcDigitizer(iface);
                block.build(*built, which);
                const RcImage image = RcCoded(*built);
                const auto decoded = RcDecoded(image, iface);
                EXPECT_EQ(RcAnswers(*built), RcAnswers(*decoded))
                    << block.kind << ' ' << which << ' ' << iface;
                EXPECT_EQ(image.words, RcCoded(*decoded).words) << block.kind << ' ' << which << ' ' << iface;
            }
        }
    }
}

// An image of any bits, as an EEPROM written by another program or worn may
// hold, decodes to fields whose image decodes to the same fields again: the
// coder writes back every field the decoder took, on either header.
TEST(TRcDescImage, AnyImageReadsBackAsItsDecodedFieldsWrote)
{
    std::mt19937 random(20261231);
    for (const MvIface iface : {MvIfaceStandardLoad, MvIfaceExtraLongLoad}) {
        for (int round = 0; round < 400; ++round) {
            RcImage image;
            for (int32_t& word : image.words) {
                word = static_cast<int32_t>(random());
            }
            const auto decoded = RcDecoded(image, iface);
            const RcImage coded = RcCoded(*decoded);
            const auto again = RcDecoded(coded, iface);
            EXPECT_EQ(RcAnswers(*again), RcAnswers(*decoded)) << iface << ' ' << round;
            EXPECT_EQ(RcCoded(*again).words, coded.words) << iface << ' ' << round;
        }
    }
}

TEST(TRcDescImage, SameVersionIsTheSameLayoutVersionOfADigitizerDescriptor)
{
    RcImage image = RcValidImage();
    const auto version9 = RcDecoded(image.Field(79, 0, 16, 9));
    const auto other9 = RcDecoded(image.Field(24, 0, 8, 5));
    const auto version10 = RcDecoded(image.Field(79, 0, 16, 10));
    EXPECT_TRUE(version9->IsSameVersion(*other9));
    EXPECT_FALSE(version9->IsSameVersion(*version10));
    const DDrDescPCI plain(MvIfaceStandardLoad, MvDevTypeDigitizer);
    EXPECT_FALSE(TRcDesc(MvIfaceStandardLoad, MvDevTypeDigitizer).IsSameVersion(plain));
}

TEST(TRcDescImage, InformationAndVersionTexts)
{
    RcImage image = RcValidImage();
    image
        .Field(22, 16, 16, 6) // common layout version
        .Field(36, 8, 8, 1)
        .Field(36, 16, 8, 16)
        .Field(36, 24, 8, 10)
        .Field(37, 0, 8, 1)
        .Field(38, 0, 32, 2)
        .Field(79, 0, 16, 7);
    const auto desc = RcDecoded(image);
    std::string infos = "<";
    desc->GetEepromInfos(infos);
    // The demultiplexing factor 16 prints in decimal after "0x".
    EXPECT_EQ("<FeType  0x02 NbrChannels   4   DgType 0x01     DxType 0x01  DxFactor 0x16\n"
              "NbrBits 10   NbrADCsPerCh  1   NbrSamplesPerCh 2147483647\n"
              "TbType  0x01 TrType 0x01       Eeprom 'D07'\n"
              "TrigDelays: -7.50 ns   -18.00 ns   -23.00 ns   ",
              infos);
    std::string version;
    EXPECT_EQ("C06-D07", desc->GetEepromVersion(version));
}

} // namespace
