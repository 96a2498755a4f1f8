#include <gtest/gtest.h>

#include <string>

#include "DDrIOInterface.h"
#include "TRcChanDesc.h"
#include "TRcDescTestSupport.h"
#include "TestRcBoard.h"

namespace {

std::unique_ptr<TRcDesc> RcChanBoard(const std::function<void(RcImage&)>& change)
{
    RcImage image = RcDigitizerImage();
    change(image);
    return RcDecoded(image);
}

TRcChanDesc RcChannel(const TRcDesc& desc, int32_t channel, int32_t userBase = 1, int32_t trigBase = -1)
{
    return TRcChanDesc(desc, desc, nullptr, channel, userBase, trigBase);
}

TEST(TRcChanDesc, NumbersNamesAndPatterns)
{
    struct Case
    {
        std::function<void(RcImage&)> board;
        int32_t channel;
        int32_t userBase;
        int32_t user;
        uint32_t pattern;
        const char* name;
        int32_t position;
        int32_t frontEnd;
        const char* type;
    };
    const auto plain = [](RcImage&) {};
    // Two digitizer channels and a generator behind the sampler front end.
    const auto withGenerator = [](RcImage& i) {
        i.Field(24, 8, 8, 2).Field(78, 16, 8, 1).Field(24, 0, 8, 15);
    };
    const Case cases[] = {
        {plain, 3, 1, 1, 0x1, "INPUT 1", 3, 1, "1GHz"},
        {plain, 0, 1, 4, 0x8, "INPUT 4", 0, 1, "1GHz"},
        {plain, 0, 5, 8, 0x8, "INPUT 4", 0, 1, "1GHz"},
        {plain, -1, 1, -1, 0x80000000, "EXTERNAL", -1, 0, "Trigger"},
        {plain, -2, 1, -2, 0x40000000, "PXI Star TRG", -2, 0, "Trigger"},
        {plain, -7, 1, -7, 0x40000000, "PXI Star TRG", -7, 0, "Trigger"},
        {[](RcImage& i) { i.Field(64, 0, 16, 6000); }, -1, 1, -1, 0x80000000, "EXT TRIGGER", -1, 0,
         "Trigger"},
        {[](RcImage& i) { i.Field(60, 0, 8, 2); }, -1, 1, -1, 0x80000000, "TRIGGER IN", -1, 0, "Trigger"},
        {withGenerator, 0, 1, 3, 0, "INPUT 2", 0, 15, "SamplerVex"},
        {withGenerator, 1, 1, 2, 0, "INPUT 1", 1, 15, "SamplerVex"},
        {withGenerator, 2, 1, 1, 0, "OUTPUT 1", 2, 15, "SamplerVex"},
        {withGenerator, 1, 2, 0, 0, "INPUT 1", 3, 15, "SamplerVex"},
        {[](RcImage& i) { i.Field(44, 8, 8, 4); }, 1, 1, 3, 0x4, "INPUT 3", 3, 1, "1GHz"},
        {[](RcImage& i) { i.Field(44, 8, 8, 3); }, 1, 1, 3, 0x4, "INPUT 3", 3, 1, "1GHz"},
        {[](RcImage& i) { i.Field(24, 8, 8, 9); }, 0, 1, 9, 0x100, "invalid", 0, 1, "1GHz"},
        {[](RcImage& i) { i.Field(24, 0, 8, 10); }, 2, 1, 2, 0x2, "INPUT 2", 2, 1, "invalid"},
        {[](RcImage& i) { i.Field(24, 0, 8, 0); }, 2, 1, 2, 0, "INPUT 2", 2, -1, "invalid"},
        {[](RcImage& i) { i.Field(24, 0, 8, 1); }, 2, 1, 2, 0x2, "INPUT 2", 2, 10000, "Std"},
        {[](RcImage& i) { i.Field(24, 0, 8, 77); }, 2, 1, 2, 0x2, "INPUT 2", 2, 1, "invalid"},
    };
    for (const Case& c : cases) {
        const auto desc = RcChanBoard(c.board);
        const TRcChanDesc chan = RcChannel(*desc, c.channel, c.userBase);
        EXPECT_EQ(c.user, chan.GetUserChanNbr()) << c.channel << ' ' << c.name;
        EXPECT_EQ(c.pattern, chan.GetTrigSrcPattern()) << c.channel << ' ' << c.name;
        EXPECT_STREQ(c.name, chan.GetName()) << c.channel;
        EXPECT_EQ(c.position, chan.GetPhysicalPosition()) << c.channel << ' ' << c.name;
        EXPECT_EQ(c.frontEnd, chan.GetFrontEndType()) << c.channel << ' ' << c.name;
        EXPECT_STREQ(c.type, chan.GetType()) << c.channel;
        EXPECT_EQ(c.channel, chan.GetIntChanNbr());
        EXPECT_FALSE(chan.GetHasAnError());
    }
}

// The count of channels comes from the EEPROM: a channel whose bit would
// fall outside the channels' sixteen gets none.
TEST(TRcChanDesc, PatternBitsStayBelowTheModuleIndex)
{
    const auto desc = RcChanBoard([](RcImage& i) { i.Field(24, 8, 8, 20); });
    for (const auto& [channel, pattern] :
         {std::pair{0, 0u}, std::pair{3, 0u}, std::pair{4, 0x8000u}, std::pair{19, 1u}, std::pair{25, 0u}}) {
        const TRcChanDesc chan = RcChannel(*desc, channel);
        EXPECT_EQ(pattern, chan.GetTrigSrcPattern()) << channel;
        EXPECT_FALSE(chan.ContainsMyTrigPattern(0xFFFF0000u)) << channel;
    }
}

TEST(TRcChanDesc, ModuleIndexFillsBitsSixteenToNineteen)
{
    for (const uint32_t module : {0u, 2u, 15u}) {
        TestRcBoard board(module);
        ASSERT_EQ(DDrBoard::Created, board.GetStatus());
        for (const int32_t channel : {-2, -1, 0, 3}) {
            const TRcChanDesc chan(board.GetBoardDesc(), board.GetChannelsDesc(), &board, channel, 1, -1);
            EXPECT_EQ(module, (chan.GetTrigSrcPattern() >> 16) & 0xF) << module << ' ' << channel;
            EXPECT_EQ(&board, chan.GetBoardP());
            EXPECT_FALSE(chan.ContainsMyTrigPattern(0x10000)) << module << ' ' << channel;
            EXPECT_FALSE(chan.ContainsMyTrigPattern(module << 16)) << module << ' ' << channel;
            EXPECT_TRUE(chan.ContainsMyTrigPattern(chan.GetTrigSrcPattern())) << module << ' ' << channel;
        }
    }
    DDrIOInterface::Delete(false);
}

TEST(TRcChanDesc, FromTheBoardDescriptor)
{
    const auto desc = RcChanBoard([](RcImage& i) {
        i.Field(31, 12, 1, 1).Field(31, 21, 1, 1).Field(82, 16, 16, 0xFFF6).Field(46, 14, 1, 1);
        i.Field(65, 0, 8, 8).Field(65, 8, 8, 20).Field(65, 16, 8, 22);
    });
    const TRcChanDesc chan = RcChannel(*desc, 1);
    EXPECT_EQ("13:22 15:22 17:22 20:22 22:25 24:25 27:25 ", RcMapText(chan.GetFullScales50()));
    EXPECT_EQ("", RcMapText(chan.GetFullScales1M()));
    EXPECT_EQ("2 3 4 ", RcListText(chan.GetBandwidthLimits()));
    EXPECT_EQ(24, chan.GetCoupling());
    EXPECT_EQ(-10.0, chan.GetTriggerDelay());
    EXPECT_EQ(3, chan.GetReducedTo());
    EXPECT_TRUE(chan.GetHasCalSignalInFe());
    EXPECT_EQ(8, chan.GetNbrOfDataBits());
    EXPECT_EQ(3500, chan.GetCalTimeEstimate());
    EXPECT_EQ(5.0, chan.GetOffDACScale());
    EXPECT_EQ(0x10000, chan.GetOffDACCodes());
    EXPECT_TRUE(chan.GetIsDigitizer() && chan.GetIsTrigger() && !chan.GetIsGenerator());
    EXPECT_EQ(nullptr, chan.GetDigSetupUserP());
    EXPECT_EQ(0, chan.GetEntry());

    const TRcChanDesc trigger = RcChannel(*desc, -1);
    EXPECT_EQ("20:0 22:0 ", RcMapText(trigger.GetFullScales50()));
    EXPECT_EQ(RcMapText(trigger.GetFullScales50()), RcMapText(trigger.GetFullScales1M()));
    EXPECT_EQ(8, trigger.GetCoupling());
    EXPECT_TRUE(trigger.GetIsTrigger() && !trigger.GetIsDigitizer());

    const TRcChanDesc standard = RcChannel(*RcChanBoard([](RcImage& i) { i.Field(24, 0, 8, 1); }), 0);
    EXPECT_TRUE(standard.GetUse50OhmAs1MOhmValues());
    EXPECT_EQ(800, standard.GetCalTimeEstimate());

    const TRcChanDesc input =
        TRcChanDesc(RcChannel(*RcChanBoard([](RcImage& i) { i.Field(31, 8, 1, 1); }), 2), 1, 0, 0);
    EXPECT_EQ((std::array<int32_t, 3>{1, 0, 0}),
              (std::array<int32_t, 3>{input.GetEntry(), input.GetPhysicalPosition(), input.GetIntChanNbr()}));
    EXPECT_STREQ("INPUT 2", input.GetName());
}

TEST(TRcChanDesc, RepeaterBoards)
{
    const auto desc = RcDigitizer();
    desc->BuildNewFrontend(13, 1);
    const char* names[] = {"INPUT", "OUTPUT", "INPUT 2"};
    const int32_t types[] = {14, 13, -2};
    const int32_t users[] = {1, 2, 3};
    const uint32_t patterns[] = {1, 0, 0x4};
    for (int32_t channel = 0; channel < 3; ++channel) {
        const TRcChanDesc chan = RcChannel(*desc, channel);
        EXPECT_STREQ(names[channel], chan.GetName()) << channel;
        EXPECT_EQ(types[channel], chan.GetFrontEndType()) << channel;
        EXPECT_EQ(users[channel], chan.GetUserChanNbr()) << channel;
        EXPECT_EQ(patterns[channel], chan.GetTrigSrcPattern()) << channel;
    }
}

TEST(TRcChanDesc, OverlaysOfFrontEndKinds)
{
    struct Case
    {
        std::function<void(RcImage&)> board;
        TRcChanDesc::FrontEndType kind;
        TRcChanDesc::FrontEndType frontEnd;
        const char* type;
        const char* fullScales1M;
        const char* limits;
        int32_t dataBits;
        double offDACScale;
        bool error;
    };
    const auto plain = [](RcImage&) {};
    const auto twoLimits = [](RcImage& i) { i.Field(32, 0, 32, 0x0302); };
    const Case cases[] = {
        {plain, 25, 1, "1GHz", "", "2 3 4 ", 8, 5.0, true},
        {twoLimits, 11, 11, "1GHz 2 input", "", "2 3 ", 8, 5.0, false},
        {plain, 16, 16, "12Bits", "", "", 12, 5.0, false},
        {plain, 4, 4, "1GHz 50/1MOhm", "13:22 15:22 17:22 20:22 22:31 24:31 27:31 29:40 31:40 34:40 ",
         "2 3 4 ", 8, 5.0, false},
        {plain, 13, 13, "Gen 14Bits DAC", "", "", 14, 1.25, false},
        {plain, 9, 9, "", "", "", 8, 0.0, false},
        {plain, 10, 10, "", "", "", 8, 0.0, false},
        {[](RcImage& i) { i.Field(24, 0, 8, 0); }, -1, -1, "invalid", "", "2 3 4 ", 8, 5.0, true},
    };
    for (const Case& c : cases) {
        const auto desc = RcChanBoard(c.board);
        const TRcChanDesc chan(*desc, *desc, nullptr, 2, 1, -1, c.kind);
        EXPECT_EQ(c.frontEnd, chan.GetFrontEndType()) << c.kind;
        EXPECT_STREQ(c.type, chan.GetType()) << c.kind;
        EXPECT_EQ(c.fullScales1M, RcMapText(chan.GetFullScales1M())) << c.kind;
        EXPECT_EQ(c.limits, RcListText(chan.GetBandwidthLimits())) << c.kind;
        EXPECT_EQ(c.dataBits, chan.GetNbrOfDataBits()) << c.kind;
        EXPECT_EQ(c.offDACScale, chan.GetOffDACScale()) << c.kind;
        EXPECT_EQ(c.error, chan.GetHasAnError()) << c.kind;
        EXPECT_STREQ("INPUT 2", chan.GetName()) << c.kind;
        EXPECT_EQ(2, chan.GetUserChanNbr()) << c.kind;
    }
    const TRcChanDesc reserved(*RcDigitizer(), *RcDigitizer(), nullptr, 1, 1, -1, 9);
    EXPECT_TRUE(reserved.GetFullScales50().empty());
    EXPECT_FALSE(reserved.GetIsDigitizer() || reserved.GetIsGenerator() || reserved.GetIsTrigger());
    EXPECT_EQ(0, reserved.GetOffDACCodes());

    // A board of two-input front ends makes the channel one input of its own.
    const auto dual = RcChanBoard([](RcImage& i) { i.Field(31, 8, 1, 1); });
    const TRcChanDesc input(*dual, *dual, nullptr, 0, 1, -1, 2);
    EXPECT_TRUE(input.GetDualInput());
    EXPECT_FALSE(input.GetDualChannelFE());
    EXPECT_EQ(2, input.GetEntry());
}

TEST(TRcChanDesc, AddressesAndAttenuation)
{
    struct Case
    {
        std::function<void(RcImage&)> board;
        TRcChanDesc::FrontEndType kind;
        int32_t channel;
        int32_t mezzanine;
        int32_t adc;
    };
    const auto plain = [](RcImage&) {};
    const Case cases[] = {
        {plain, 3, 2, 0x880, 0x880},    {plain, 11, 3, 0x4060, 0x4060},
        {plain, 14, 2, 0x4800, 0x4800}, {plain, 17, 3, 0x4400, 0x4420},
        {plain, 18, 3, 0x4000, 0x4060}, {plain, 1, 1, 0x820, 0x820},
        {plain, 2, 3, 0x8A0, 0x8A0},    {plain, 2, 2, 0x820, 0x820},
        {plain, 0, -1, 0x7E0, 0x7E0},   {[](RcImage& i) { i.Field(24, 0, 8, 1); }, -5, 2, 0x840, 0x840},
    };
    for (const Case& c : cases) {
        const auto desc = RcChanBoard(c.board);
        const TRcChanDesc chan(*desc, *desc, nullptr, c.channel, 1, -1, c.kind);
        EXPECT_EQ(c.mezzanine, chan.GetMezzanineAddress()) << c.kind << ' ' << c.channel;
        EXPECT_EQ(c.adc, chan.GetADCAddress()) << c.kind << ' ' << c.channel;
    }
    const auto desc = RcDigitizer();
    struct Attenuation
    {
        TRcChanDesc::FrontEndType kind;
        MvFixedFS fullScale;
        double attenuation;
    };
    const Attenuation attenuations[] = {{3, 20, 2.0},   {3, 22, 1.0}, {1, 20, 1.0}, {1, 24, 10.0},
                                        {1, 34, 100.0}, {6, 34, 2.0}, {14, 13, 2.0}};
    for (const Attenuation& a : attenuations) {
        const TRcChanDesc chan(*desc, *desc, nullptr, 0, 1, -1, a.kind);
        EXPECT_EQ(a.attenuation, chan.GetAttenuation(a.fullScale)) << a.kind << ' ' << a.fullScale;
        EXPECT_EQ(a.kind != 4, chan.GetHas700MHzBWAt100V());
    }
}

} // namespace
