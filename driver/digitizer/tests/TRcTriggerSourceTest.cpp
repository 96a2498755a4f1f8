#include <gtest/gtest.h>

#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"
#include "TRcTriggerSource.h"
#include "TestPartsDesc.h"
#include "UTlAttrList.h"

#include <memory>
#include <string>

namespace trigger_source_test {

using View = UTlVar::Status;
constexpr UTlSetupBase::Visibility Publish = UTlSetupBase::Visibility::Publish;

// A trigger descriptor whose masks and ranges a test sets.
class TrigDesc : public TRcDescTrigA
{
public:
    int32_t GetNbrExternalTriggers() const override { return 2; }
    int32_t GetTrigCouplingInternal() const override { return couplingInternal; }
    int32_t GetTrigCouplingExternal() const override { return couplingExternal; }
    int32_t GetTrigSlopeInternal() const override { return slopeInternal; }
    int32_t GetTrigSlopeExternal() const override { return slopeExternal; }
    int32_t GetTrigClasses() const override { return classes; }
    int32_t GetTrigInternalRange() const override { return internalRange; }
    int32_t GetTrigExternalRange() const override { return externalRange; }
    int32_t GetTrigHoldOffTypes() const override { return 0x1; }

    int32_t couplingInternal = 0x1F;
    int32_t couplingExternal = 0x1F;
    int32_t slopeInternal = 0x3;
    int32_t slopeExternal = 0x3;
    int32_t classes = 0x1;
    int32_t internalRange = 1000;
    int32_t externalRange = 3000;
};

// The channels of a four-channel module (internal 3 is user channel 1)
// and its first and second external inputs, with sources built on them.
class SourceRig
{
public:
    SourceRig()
        : channel1(desc, desc, nullptr, 3, 1, -1), channel2(desc, desc, nullptr, 2, 1, -1),
          external(desc, desc, nullptr, -1, 1, -1), star(desc, desc, nullptr, -2, 1, -1)
    {}

    TRcTriggerSource& Make(const TRcChanDesc& chanDesc, TRcTriggerSource::TrgType type,
                           const UTlSetupBase::Visibility& visibility = Publish)
    {
        source.reset();
        source = std::make_unique<TRcTriggerSource>(list, chanDesc, DDrBoardId(0), trig, type, visibility,
                                                    nullptr);
        return *source;
    }
    bool Listed(int32_t channel, const char* name) const
    {
        UTlAttrA* attribute = nullptr;
        return list.GetAttr(channel, name, MvAttrVisibilityPrivate, attribute).GetCode() == 0;
    }

    TestPartsDesc desc;
    TrigDesc trig;
    UTlAttrList list{1};
    TRcChanDesc channel1;
    TRcChanDesc channel2;
    TRcChanDesc external;
    TRcChanDesc star;
    std::unique_ptr<TRcTriggerSource> source;
};

TEST(TRcTriggerSource, TheCouplingMaskOffersCouplingsAndImpedancesAndTheirCodes)
{
    struct Case
    {
        int32_t mask;
        int32_t available;
        int32_t code0Coupling;
        int32_t code0Impedance;
    };
    for (const Case& c : {Case{0x3, 0x3, 1, 2}, Case{0x1F, 0x1F, 1, 1}, Case{0x0, 0x0, 1, 2}}) {
        SourceRig rig;
        rig.trig.couplingInternal = c.mask;
        TRcTriggerSource& source = rig.Make(rig.channel2, TRcTriggerSource::TrgTypeInternal);
        EXPECT_EQ(source.GetAvailableCouplings(), c.available) << c.mask;
        TRcTriggerSource::TrgCoupling coupling = 0;
        TRcTriggerSource::Impedance impedance = 0;
        source.FromOldToNew(0, coupling, impedance);
        EXPECT_EQ(coupling, c.code0Coupling) << c.mask;
        EXPECT_EQ(impedance, c.code0Impedance) << c.mask;
        TRcDescTrigA::TrgCouplAndImp code = -1;
        source.FromNewToOld(coupling, impedance, code);
        EXPECT_EQ(code, 0) << c.mask;
    }

    SourceRig rig;
    TRcTriggerSource& source = rig.Make(rig.channel2, TRcTriggerSource::TrgTypeInternal);
    TRcDescTrigA::TrgCouplAndImp code = -1;
    source.FromNewToOld(1, 2, code);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(source.SetOldCouplAndImp(4).GetCode(), 0);
    source.Update();
    EXPECT_EQ(source.GetCoupling(), 2);
    EXPECT_EQ(source.GetImpedance(), 2);
    EXPECT_EQ(source.GetOldCouplAndImp(), 4);
    EXPECT_EQ(source.GetCalImpIndex(), 0);
    source.SetOldCouplAndImp(9);
    source.Update();
    EXPECT_EQ(source.GetOldCouplAndImp(), 0);
    EXPECT_EQ(source.GetCalImpIndex(), 1);
}

TEST(TRcTriggerSource, ARequestNotOfferedIsAdaptedAtUpdate)
{
    SourceRig rig;
    rig.trig.couplingInternal = 0x3;
    rig.trig.slopeInternal = 0x5;
    TRcTriggerSource& source = rig.Make(rig.channel2, TRcTriggerSource::TrgTypeInternal);
    source.Update();
    EXPECT_EQ(source.GetImpedance(), 2);
    EXPECT_EQ(source.GetAvailableSlopes(), 0x5);
    rig.list.SetAttrLong(2, "trCoupling", 3, false);
    rig.list.SetAttrLong(2, "trSlope", 1, false);
    rig.list.SetAttrDouble(2, "trLevel1", 600.0, false);
    rig.list.SetAttrLong(2, "trHysteresis", 300, false);
    source.Update();
    EXPECT_NE(source.GetCoupling(), 3);
    EXPECT_NE(source.GetTrigSlope(), 1);
    EXPECT_DOUBLE_EQ(source.GetTrigLevel(), 500.0);
    EXPECT_EQ(source.GetTrigHysteresis(), 255);
}

TEST(TRcTriggerSource, LevelRangesByKind)
{
    SourceRig rig;
    rig.trig.internalRange = 999;
    rig.trig.externalRange = -3001;
    EXPECT_DOUBLE_EQ(rig.Make(rig.channel2, TRcTriggerSource::TrgTypeInternal).GetLevelRange(), 499.0);
    EXPECT_DOUBLE_EQ(rig.Make(rig.external, TRcTriggerSource::TrgTypeExternal).GetLevelRange(), -1500.0);
    // A range above the 16 bits wraps as the descriptor's signed field does.
    rig.trig.internalRange = 0x18000;
    EXPECT_DOUBLE_EQ(rig.Make(rig.channel2, TRcTriggerSource::TrgTypeInternal).GetLevelRange(), -16384.0);
}

TEST(TRcTriggerSource, AStarInputHasOnlySlopeEnableAndNameAndNoLevels)
{
    SourceRig rig;
    rig.trig.slopeExternal = 0x3F;
    TRcTriggerSource& star = rig.Make(rig.star, TRcTriggerSource::TrgTypePxiStar);
    EXPECT_DOUBLE_EQ(star.GetLevelRange(), 0.0);
    EXPECT_EQ(star.GetAvailableSlopes(), 0x3);
    const int32_t user = rig.star.GetUserChanNbr();
    EXPECT_TRUE(rig.Listed(user, "trSlope"));
    EXPECT_TRUE(rig.Listed(user, "trSrcEnabled"));
    char name[64] = {};
    EXPECT_EQ(rig.list.GetAttrString(user, "chConnectorName", name, sizeof name).GetCode(), 0);
    EXPECT_STREQ(name, "PXI Star TRG");
    for (const char* absent :
         {"trCoupling", "trLevel1", "trLevel2", "trHysteresis", "chImpedance", "trTVStd"}) {
        EXPECT_FALSE(rig.Listed(user, absent)) << absent;
    }
}

TEST(TRcTriggerSource, AttributesAreListedByKindOnlyForTheUsersSetupAndLeaveWithTheSource)
{
    SourceRig rig;
    rig.trig.classes = 0x3;
    rig.Make(rig.external, TRcTriggerSource::TrgTypeExternal);
    for (const char* name :
         {"chImpedance", "trCoupling", "trLevel1", "trHysteresis", "trTVStd", "trTVField", "trTVLine"}) {
        EXPECT_TRUE(rig.Listed(-1, name)) << name;
    }
    rig.Make(rig.channel2, TRcTriggerSource::TrgTypeInternal);
    EXPECT_FALSE(rig.Listed(-1, "trSlope"));
    EXPECT_FALSE(rig.Listed(2, "chImpedance"));
    EXPECT_FALSE(rig.Listed(2, "trTVStd"));
    EXPECT_FALSE(rig.Listed(2, "chConnectorName"));
    EXPECT_TRUE(rig.Listed(2, "trLevel2"));
    rig.Make(rig.channel1, TRcTriggerSource::TrgTypeInternal, UTlSetupBase::Visibility::Calibration);
    EXPECT_FALSE(rig.Listed(1, "trSlope"));
    EXPECT_FALSE(rig.Listed(2, "trSlope"));
}

TEST(TRcTriggerSource, TheTVLineFollowsStandardAndField)
{
    SourceRig rig;
    rig.trig.classes = 0x3;
    TRcTriggerSource& source = rig.Make(rig.external, TRcTriggerSource::TrgTypeExternal);
    ASSERT_TRUE(source.GetIsTvCapable());
    struct Case
    {
        int32_t standard;
        int32_t field;
        int32_t line;
        int32_t coherent;
        int32_t minimum;
        int32_t maximum;
    };
    for (const Case& c : {Case{0, 2, 100, 314, 314, 625}, Case{2, 1, 300, 263, 1, 263},
                          Case{2, 2, 300, 262, 1, 262}, Case{0, 1, 400, 313, 1, 313}}) {
        rig.list.SetAttrLong(-1, "trTVStd", c.standard, false);
        rig.list.SetAttrLong(-1, "trTVField", c.field, false);
        rig.list.SetAttrLong(-1, "trTVLine", c.line, false);
        EXPECT_EQ(source.Update().GetCode(), 0);
        EXPECT_EQ(source.GetTVLine(), c.coherent) << c.standard << c.field;
        EXPECT_EQ(source.MinTVLineNbr(), c.minimum);
        EXPECT_EQ(source.MaxTVLineNbr(), c.maximum);
    }
    // "NotUsed" and the empty field are never offered.
    rig.list.SetAttrLong(-1, "trTVStd", 1, false);
    rig.list.SetAttrLong(-1, "trTVField", 0, false);
    source.Update();
    EXPECT_NE(source.GetTVStd(), 1);
    EXPECT_NE(source.GetTVField(), 0);

    rig.trig.classes = 0x1;
    EXPECT_FALSE(rig.Make(rig.external, TRcTriggerSource::TrgTypeExternal).GetIsTvCapable());
    rig.trig.classes = 0x3;
    EXPECT_FALSE(rig.Make(rig.channel2, TRcTriggerSource::TrgTypeInternal).GetIsTvCapable());
}

TEST(TRcTriggerSource, ChannelOneStartsEnabledAndOnlyOnMakesASourceCurrent)
{
    SourceRig rig;
    TRcTriggerSource& first = rig.Make(rig.channel1, TRcTriggerSource::TrgTypeInternal);
    EXPECT_TRUE(first.GetIsCurrentEnabled());
    EXPECT_TRUE(first.GetIsRequested());
    EXPECT_EQ(first.GetTrigEnabled(), 1);
    first.SetEnabled(false);
    EXPECT_FALSE(first.GetIsCurrentEnabled());
    EXPECT_FALSE(first.GetIsRequested());
    first.Update();
    EXPECT_EQ(first.GetTrigEnabled(), 0);

    TRcTriggerSource& second = rig.Make(rig.channel2, TRcTriggerSource::TrgTypeInternal);
    EXPECT_FALSE(second.GetIsCurrentEnabled());
    EXPECT_FALSE(second.GetIsRequested());
    second.SetEnabled(true);
    EXPECT_TRUE(second.GetIsCurrentEnabled());
    // Only "On" is offered: a client asking for "Off" is adapted back.
    rig.list.SetAttrLong(2, "trSrcEnabled", 0, false);
    second.Update();
    EXPECT_EQ(second.GetTrigEnabled(), 1);
}

TEST(TRcTriggerSource, AnInputOnAChannelTakesHalfTheChannelsFullScaleInMillivolts)
{
    SourceRig rig;
    UTlAttrList channelList(1);
    TRcChannelSetup channel(channelList, rig.external, Publish);
    channelList.SetAttrDouble(-1, "chFullScale", 1.0, false);
    channel.Update();
    TRcTriggerSource& source = rig.Make(rig.external, TRcTriggerSource::TrgTypeExternalOnChannel);
    EXPECT_EQ(source.UpdateExtChan(channel).GetCode(), 0);
    EXPECT_DOUBLE_EQ(source.GetLevelRange(), 500.0);
    rig.list.SetAttrDouble(-1, "trLevel1", -700.0, false);
    source.Update();
    EXPECT_DOUBLE_EQ(source.GetTrigLevel(), -500.0);

    // An input with its own front end keeps the descriptor's range.
    TRcTriggerSource& own = rig.Make(rig.external, TRcTriggerSource::TrgTypeExternal);
    own.UpdateExtChan(channel);
    EXPECT_DOUBLE_EQ(own.GetLevelRange(), 1500.0);
}

TEST(TRcTriggerSource, CopyTakesTheCoherentStateAndTheEnabledOffer)
{
    SourceRig rig;
    UTlAttrList otherList(1);
    TRcTriggerSource& mine = rig.Make(rig.channel2, TRcTriggerSource::TrgTypeInternal);
    auto other = std::make_unique<TRcTriggerSource>(otherList, rig.channel2, DDrBoardId(0), rig.trig,
                                                    TRcTriggerSource::TrgTypeInternal, Publish, nullptr);
    otherList.SetAttrLong(2, "trSlope", 1, false);
    otherList.SetAttrDouble(2, "trLevel1", 12.5, false);
    other->SetEnabled(true);
    other->Update();
    mine.Copy(*other);
    other.reset();
    EXPECT_EQ(mine.GetTrigSlope(), 1);
    EXPECT_DOUBLE_EQ(mine.GetTrigLevel(), 12.5);
    EXPECT_TRUE(mine.GetIsCurrentEnabled());
    mine.SaveSetup();
    mine.BackAnnotate();
    mine.Update();
    EXPECT_EQ(mine.GetTrigSlope(), 1);
}

} // namespace trigger_source_test
