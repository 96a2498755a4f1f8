#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "RcSetupTestSupport.h"
#include "TRcChanDesc.h"
#include "TRcLUVSetup.h"
#include "UTlAttrList.h"

namespace {

// A board of that many channels whose converters combine up to that many per
// channel (combination 2 is four, 1 is two).
std::unique_ptr<RcDesc> RcCombiningBoard(uint32_t channels, uint32_t combination)
{
    auto desc = RcDesc::Digitizer();
    desc->Field("nbrDigChan", channels).Field("chIleave", combination);
    return desc;
}

TEST(TRcLUVSetup, CombinationsOfFourChannels)
{
    struct Case
    {
        int32_t converters;
        int32_t mask;
        int32_t status;
        int32_t requestedConverters;
        int32_t requestedMask;
        int32_t coherentConverters;
        const char* path;
    };
    const Case cases[] = {
        {1, 0xF, 0, 1, 0xF, 1, "Combine1"},
        {2, 0xF, MORVANE_WARN_SETUP_ADAPTED, 2, 0x3, 2, "Combine2Ch1Ch2"},
        {2, 0xA, 0, 2, 0xA, 2, "Combine2Ch2Ch4"},
        {2, 0x8, MORVANE_WARN_SETUP_ADAPTED, 2, 0x9, 2, "Combine2Ch1Ch4"},
        {4, 0x0, MORVANE_WARN_SETUP_ADAPTED, 4, 0x1, 4, "Combine4Ch1"},
        {4, 0x4, 0, 4, 0x4, 4, "Combine4Ch3"},
        {3, 0x1, MORVANE_WARN_SETUP_ADAPTED, 4, 0x1, 4, "Combine4Ch1"},
        {0, 0x1, MORVANE_WARN_SETUP_ADAPTED, 1, 0xF, 1, "Combine1"},
        {9, 0x12, MORVANE_WARN_SETUP_ADAPTED, 4, 0x2, 4, "Combine4Ch2"},
        {1, 0x3, MORVANE_WARN_SETUP_ADAPTED, 1, 0xF, 1, "Combine1"},
    };
    const auto desc = RcCombiningBoard(4, 2);
    for (const Case& c : cases) {
        UTlAttrList list(1);
        TRcLUVSetup luv(list, *desc, RcPublish, true);
        RcClient client(list);
        EXPECT_EQ(c.status, luv.SetChannelCombination(c.converters, c.mask).GetCode()) << c.converters;
        EXPECT_EQ(c.requestedConverters, luv.GetConvertersPerChannel(RcView::Requested)) << c.converters;
        EXPECT_EQ(0, luv.Update().GetCode());
        EXPECT_EQ(c.requestedMask, client.Long("input")) << c.converters << ' ' << c.mask;
        EXPECT_EQ(c.coherentConverters, client.Long("convertersPerChan")) << c.converters << ' ' << c.mask;
        EXPECT_STREQ(c.path, luv.GetString());
        EXPECT_EQ(luv.GetPathFromString(c.path), luv.GetPath());
        int32_t converters = 0;
        int32_t mask = 0;
        EXPECT_EQ(c.requestedMask, luv.GetChannelCombination(&converters, &mask));
        EXPECT_EQ(c.coherentConverters, converters);
        EXPECT_EQ(c.requestedMask, mask);
        EXPECT_EQ(c.coherentConverters == 4 ? 2 : c.coherentConverters - 1,
                  luv.GetCombineFactorIndex(RcView::Coherent));
    }
}

TEST(TRcLUVSetup, StartStopClockLeavesOneConverterAndAllChannels)
{
    const auto desc = RcCombiningBoard(4, 2);
    UTlAttrList list(1);
    TRcLUVSetup luv(list, *desc, RcPublish, true);
    list.InstallCoertionSetup(&luv);
    RcClient client(list);
    EXPECT_EQ(0, client.SetLong("input", 0x4));
    EXPECT_EQ(4, client.Long("convertersPerChan"));
    luv.SetStartStop(true);
    luv.Update();
    EXPECT_EQ(0xF, client.Long("input"));
    EXPECT_EQ(1, client.Long("convertersPerChan"));
    EXPECT_EQ(MORVANE_WARN_SETUP_ADAPTED, client.SetLong("input", 0x3));
    EXPECT_EQ(0xF, client.Long("input"));
    luv.SetStartStop(false);
    EXPECT_EQ(0, client.SetLong("input", 0x3));
    EXPECT_EQ(2, client.Long("convertersPerChan"));
    EXPECT_EQ(MORVANE_ERROR_ATTR_IS_READ_ONLY, client.SetLong("convertersPerChan", 1));
}

TEST(TRcLUVSetup, TwoChannelsOneUsed)
{
    const auto desc = RcCombiningBoard(2, 1);
    UTlAttrList list(1);
    TRcLUVSetup luv(list, *desc, RcPublish, true);
    list.InstallCoertionSetup(&luv);
    RcClient client(list);
    EXPECT_EQ(0, client.SetLong("input", 2));
    EXPECT_EQ(2, client.Long("convertersPerChan"));
    EXPECT_STREQ("Combine2Ch2", luv.GetString());
    EXPECT_EQ(MvPath{2}, luv.GetPath());
    const TRcChanDesc channel1(*desc, *desc, nullptr, 1, 1, -1);
    const TRcChanDesc channel2(*desc, *desc, nullptr, 0, 1, -1);
    const TRcChanDesc trigger(*desc, *desc, nullptr, -1, 1, -1);
    ASSERT_EQ(1, channel1.GetUserChanNbr());
    EXPECT_FALSE(luv.IsChannelValid(channel1));
    EXPECT_TRUE(luv.IsChannelValid(channel2));
    EXPECT_FALSE(luv.IsChannelValid(trigger));
    std::map<int32_t, int32_t> map{{7, 7}};
    luv.GetAvailChanMap(map);
    EXPECT_EQ((std::map<int32_t, int32_t>{{0, 2}, {1, 0}, {7, 7}}), map);
    EXPECT_EQ(2, luv.GetTotNbrTORsPerSignal());
    // "Ch3" is no choice of a board of two channels.
    EXPECT_EQ(MORVANE_WARN_SETUP_ADAPTED, client.SetLong("input", 4));
    EXPECT_EQ(3, client.Long("input"));
}

TEST(TRcLUVSetup, PathTables)
{
    const auto four = RcCombiningBoard(4, 2);
    const auto one = RcCombiningBoard(4, 0);
    const auto unusual = RcCombiningBoard(4, 7);
    UTlAttrList list;
    const TRcLUVSetup luv(list, *four, RcPublish, true);
    const TRcLUVSetup single(list, *one, RcPublish, true);
    EXPECT_EQ(9, luv.GetPathFromString("Combine4Ch3"));
    EXPECT_EQ(-1, luv.GetPathFromString("Combine4Ch5"));
    EXPECT_EQ(-1, luv.GetPathFromString(nullptr));
    EXPECT_EQ(-1, single.GetPathFromString("Combine2Ch1Ch2"));
    EXPECT_STREQ("Combine2Ch3Ch4", luv.GetStringFromPath(6));
    EXPECT_STREQ("", luv.GetStringFromPath(11));
    EXPECT_STREQ("", luv.GetStringFromPath(-1));
    int32_t converters = -1;
    int32_t mask = -1;
    luv.GetChanCombFromIndex(8, &converters, &mask);
    EXPECT_EQ(4, converters);
    EXPECT_EQ(0x2, mask);
    luv.GetChanCombFromIndex(11, &converters, &mask);
    EXPECT_EQ(4, converters) << "a row beyond the table writes nothing";
    // Combination 7 counts one converter per signal, whatever the setting.
    const TRcLUVSetup seven(list, *unusual, RcPublish, true);
    EXPECT_EQ(1, seven.GetTotNbrTORsPerSignal());
}

TEST(TRcLUVSetup, ChannelCountsOutsideTheMask)
{
    struct Case
    {
        uint32_t channels;
        int32_t validUpTo;
        std::size_t mapEntries;
    };
    // No channel, a negative count from the EEPROM, and more channels than
    // the 32 bits of a mask hold: bits are never tested beyond bit 31.
    const Case cases[] = {{0, 0, 0}, {0xFF, 0, 0}, {40, 8, 32}};
    for (const Case& c : cases) {
        const auto desc = RcCombiningBoard(c.channels, 2);
        UTlAttrList list(1);
        TRcLUVSetup luv(list, *desc, RcPublish, true);
        list.InstallCoertionSetup(&luv);
        RcClient client(list);
        client.SetLong("input", 255);
        for (int32_t internal = 0; internal < 40; ++internal) {
            const TRcChanDesc channel(*desc, *desc, nullptr, internal, 1, -1);
            const int32_t user = channel.GetUserChanNbr();
            EXPECT_EQ(user >= 1 && user <= c.validUpTo, luv.IsChannelValid(channel))
                << c.channels << ' ' << user;
        }
        std::map<int32_t, int32_t> map;
        luv.GetAvailChanMap(map);
        EXPECT_EQ(c.mapEntries, map.size()) << c.channels;
    }
}

TEST(TRcLUVSetup, CopyAndSetupCycle)
{
    const auto desc = RcCombiningBoard(4, 2);
    UTlAttrList list(1);
    RcClient client(list);
    TRcLUVSetup copy(list, *desc, RcCalibration, true);
    {
        TRcLUVSetup luv(list, *desc, RcPublish, true);
        luv.SetChannelCombination(2, 0xC);
        luv.Update();
        luv.SaveSetup();
        luv.SetChannelCombination(4, 0x1);
        luv.Update();
        EXPECT_EQ(1, luv.GetCombineFactorIndex(RcView::Saved));
        EXPECT_EQ(2, luv.GetCombineFactorIndex(RcView::Coherent));
        luv.SetChannelCombination(1, 0xF);
        luv.BackAnnotate();
        EXPECT_EQ(4, luv.GetConvertersPerChannel(RcView::Requested));
        copy.Copy(luv);
    }
    EXPECT_FALSE(client.Has("input"));
    EXPECT_EQ(4, copy.GetConvertersPerChannel(RcView::Coherent));
    EXPECT_STREQ("Combine4Ch1", copy.GetString());
    EXPECT_EQ(2, copy.GetConvertersPerChannel(RcView::Saved));
}

} // namespace
