#include <gtest/gtest.h>

#include "DDrBoardId.h"
#include "UTlAttrList.h"
#include "TRcChanDesc.h"
#include "TestPartsDesc.h"
#include "TestRcBoard.h"
#include "TestRcBoardConf.h"
#include "TestRcSetups.h"
#include "TestTraceDevice.h"
#include "TRcTimebaseCntrlA.h"
#include "TRcTriggerSetup.h"
#include "TRcTriggerSource.h"
#include "TRcZkbus2ConfigStruct.h"
#include "TestIniFile.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace trigger_setup_test {

// The four channels of a module (internal 0 to 3, user 4 to 1) and its two
// external inputs.
class TriggerRig
{
public:
    TriggerRig()
    {
        for (int32_t channel = 0; channel < 4; ++channel) {
            channels.emplace_back(desc, desc, nullptr, channel, 1, -1);
        }
        channels.emplace_back(desc, desc, nullptr, -1, 1, -1);
        channels.emplace_back(desc, desc, nullptr, -2, 1, -1);
    }

    TestPartsDesc desc;
    std::vector<TRcChanDesc> channels;
};

TEST(TRcTriggerSetup, TheCurrentSourceIsTheFirstEnabledChannelOfThePatternsModuleElseAnExternalInput)
{
    TriggerRig rig;
    TestTriggerSetup setup(1);
    std::vector<TestTriggerSource*> sources;
    for (const TRcChanDesc& channel : rig.channels) {
        sources.push_back(channel.GetIntChanNbr() >= 0 ? &setup.AddInternal(0, channel)
                                                       : &setup.AddExternal(0, channel));
    }
    const DDrBoardId module(0);
    EXPECT_EQ(setup.GetNbrOfInternalTrigSources(module), 4);
    EXPECT_EQ(setup.GetNbrOfExternalTrigSources(module), 2);
    EXPECT_EQ(setup.GetSource(module, 3), sources[3]);
    EXPECT_EQ(setup.GetSource(module, -1), sources[4]);
    EXPECT_EQ(setup.GetSource(module, -2), sources[5]);
    EXPECT_EQ(setup.GetSource(module, 4), nullptr);
    EXPECT_EQ(setup.GetSource(module, -3), nullptr);
    EXPECT_EQ(setup.GetSource(DDrBoardId(1), 0), nullptr);
    EXPECT_EQ(setup.GetSetupOfTrigSource(rig.channels[3]), sources[3]);

    int32_t hw = -1;
    TRcTriggerSource* current = nullptr;
    sources[2]->SetEnabled(true);
    sources[1]->SetEnabled(true);
    EXPECT_EQ(setup.GetTrigSourcePattern(), 0x6u);
    setup.GetCurrentTrigSrc(&hw, &current);
    EXPECT_EQ(hw, 1);
    EXPECT_EQ(current, sources[1]);

    for (TestTriggerSource* source : sources) {
        source->SetEnabled(false);
    }
    sources[5]->SetEnabled(true);
    EXPECT_EQ(setup.GetTrigSourcePattern(), 0x40000000u);
    setup.GetCurrentTrigSrc(&hw, &current);
    EXPECT_EQ(hw, 6);
    EXPECT_EQ(current, sources[5]);
    sources[5]->SetEnabled(false);
    setup.GetCurrentTrigSrc(&hw, &current);
    EXPECT_EQ(hw, 7);
    EXPECT_EQ(current, sources[4]);
}

TEST(TRcTriggerSource, CouplingAndImpedanceMakeOneCodeAsTheInputOffersThem)
{
    TriggerRig rig;
    TestTriggerSource source(rig.channels[4]);
    struct Case
    {
        bool both;
        int32_t coupling;
        int32_t impedance;
        int32_t code;
    };
    for (const Case& c :
         {Case{true, 1, 1, 0}, Case{true, 2, 1, 1}, Case{true, 3, 1, 2}, Case{true, 1, 2, 3},
          Case{true, 2, 2, 4}, Case{false, 1, 2, 0}, Case{false, 2, 2, 1}, Case{false, 3, 2, 2},
          Case{true, 0, 1, 0}, Case{true, 3, 0, 2}, Case{true, 2, 0, 0}}) {
        source.m_hasBothImpedances = c.both;
        source.m_trigCoupling = c.coupling;
        source.m_trigImpedance = c.impedance;
        EXPECT_EQ(source.GetOldCouplAndImp(), c.code) << c.both << c.coupling << c.impedance;
    }
    source.m_trigImpedance = 1;
    EXPECT_EQ(source.GetCalImpIndex(), 1);
    source.m_trigImpedance = 2;
    EXPECT_EQ(source.GetCalImpIndex(), 0);
}

TEST(TRcSupportSetup, ConnectorsAnswerTheirSettingsAndAbsentOnesNothing)
{
    TestSupportSetup support;
    TestSupportControlIO& trigOut = support.AddControlIO(9, TRcSupportControlIO::KindTrigOut);
    trigOut.m_signal = 1.2345;
    EXPECT_EQ(trigOut.GetSignal(), 1235);
    EXPECT_FALSE(support.GetTrigOutResync());
    trigOut.m_qual1 = 1;
    EXPECT_TRUE(support.GetTrigOutResync());
    EXPECT_FALSE(support.GetSystemBus10MHz());
    support.AddControlIO(11, 6).m_signalLong = 1;
    EXPECT_TRUE(support.GetSystemBus10MHz());
    TestSupportControlIO& slow = support.AddControlIO(1, 1);
    EXPECT_EQ(slow.GetSignal(), 0);
    EXPECT_DOUBLE_EQ(slow.GetQual2(), 0.0);
    slow.m_signalLong = 8;
    EXPECT_EQ(slow.GetSignal(), 8);
    support.AddControlIO(0, 0);
    for (const int32_t absent : {0, 2, 18, 19, -1}) {
        EXPECT_FALSE(support.ControlIOExists(absent)) << absent;
        EXPECT_EQ(support.GetSetupOfControlIO(absent), nullptr) << absent;
    }
}

TEST(TRcInstrSetup, ModulesOutOfTheInstrumentHaveNoSetups)
{
    TestPartsDesc desc;
    UTlAttrList list(1);
    TestRcInstrSetup setup(list, desc);
    const TRcChanDesc channel(desc, desc, nullptr, 2, 1, -1);
    const TRcChanDesc trigIn(desc, desc, nullptr, -1, 1, -1);
    TRcChannelSetup& channelSetup = setup.AddChannel(channel);
    TRcChannelSetup& trigInSetup = setup.AddChannel(trigIn);
    EXPECT_EQ(setup.GetSetupOfChannel_IntNb(DDrBoardId(0), 2), &channelSetup);
    EXPECT_EQ(setup.GetSetupOfChannel_IntNb(DDrBoardId(0), -1), &trigInSetup);
    EXPECT_EQ(setup.GetSetupOfChannel_IntNb(DDrBoardId(0), 1), nullptr);
    EXPECT_EQ(setup.GetSetupOfChannel_IntNb(DDrBoardId(0), 8), nullptr);
    EXPECT_EQ(setup.GetSetupOfChannel_IntNb(DDrBoardId(1), 2), nullptr);
    EXPECT_EQ(setup.GetSupportSetup(DDrBoardId(0)), &setup.support);
    EXPECT_EQ(setup.GetSupportSetup(DDrBoardId(1)), nullptr);
    EXPECT_EQ(setup.GetZkbusSetup(DDrBoardId(20)), nullptr);
    EXPECT_EQ(setup.GetFCounterSetup(), nullptr);
    setup.UseFCounter(true);
    EXPECT_EQ(setup.GetFCounterSetup(), &setup.fcounter);
}

// A trigger descriptor whose classes a test sets, with two external inputs.
class SetupTrigDesc : public TRcDescTrigA
{
public:
    int32_t GetNbrExternalTriggers() const override { return externals; }
    int32_t GetTrigCouplingInternal() const override { return 0x1F; }
    int32_t GetTrigCouplingExternal() const override { return 0x1F; }
    int32_t GetTrigSlopeInternal() const override { return 0x3; }
    int32_t GetTrigSlopeExternal() const override { return 0x3; }
    int32_t GetTrigClasses() const override { return classes; }
    int32_t GetTrigInternalRange() const override { return 1000; }
    int32_t GetTrigExternalRange() const override { return 3000; }
    int32_t GetTrigHoldOffTypes() const override { return holdOffTypes; }

    int32_t externals = 2;
    int32_t classes = 0x7F;
    int32_t holdOffTypes = 0x3;
};

// A master board descriptor whose demultiplexer type a test sets.
class DemuxDesc : public TestPartsDesc
{
public:
    DemuxType GetDemuxType() const override { return demux; }

    DemuxType demux = 0;
};

// A timebase control with a base delay on the synchronisation bus.
class BusTimebase : public TRcTimebaseCntrlA
{
public:
    using TRcTimebaseCntrlA::TRcTimebaseCntrlA;

    void AddToLoadLists(HW_Control* control) override { TRcTimebaseCntrlA::AddToLoadLists(control); }
    DDrSettlingTime ConfigureForNewSetup(HW_ListExec*, const TRcInstrSetup&, const TRcBoardConfA&,
                                         const TRcCalibratorA*, RequiredOperation*) override
    {
        return DDrSettlingTime();
    }
    DDrStatus ForceTriggerHWLike(const HWTrigType&) override { return DDrStatus(); }
    double GetBaseTrigDelayOnZKBus() override { return baseDelay; }
    int32_t GetFENCtrl(int32_t) override { return 0; }

    double baseDelay = 1.5;
};

// One module: a board that numbers its channels' patterns, its four
// channels (internal 0 to 3) and two external inputs, its sync-bus setup.
class SetupModule
{
public:
    SetupModule(uint32_t index, UTlAttrList& list, const TestPartsDesc& busDesc, int32_t nbrChannels)
        : board(index), zkbus(list, busDesc, static_cast<int32_t>(index), UTlSetupBase::Visibility::Private)
    {
        const auto userBase = static_cast<int32_t>(1 + nbrChannels * index);
        const auto trigBase = static_cast<int32_t>(-1 - 2 * index);
        for (int32_t channel = 0; channel < nbrChannels; ++channel) {
            channels.push_back(std::make_unique<TRcChanDesc>(board.GetBoardDesc(), board.GetChannelsDesc(),
                                                             &board, channel, userBase, trigBase));
        }
        first = std::make_unique<TRcChanDesc>(board.GetBoardDesc(), board.GetChannelsDesc(), &board, -1,
                                              userBase, trigBase);
        second = std::make_unique<TRcChanDesc>(board.GetBoardDesc(), board.GetChannelsDesc(), &board, -2,
                                               userBase, trigBase);
    }

    // Puts the module on the synchronisation bus.
    void JoinBus()
    {
        zkbus.SetZKBus2Config(TRcZkbus2ConfigStruct{1, 0, 0});
        zkbus.Update();
    }

    TestRcBoard board;
    TRcZkbusSetup zkbus;
    std::vector<std::unique_ptr<TRcChanDesc>> channels;
    std::unique_ptr<TRcChanDesc> first;
    std::unique_ptr<TRcChanDesc> second;
};

// The trigger setup of an instrument of one or more modules.
class SetupRig
{
public:
    explicit SetupRig(uint32_t nbrModules, int32_t nbrChannels = 4) : conf(list)
    {
        busDesc.values.autoSyncBus = true;
        for (uint32_t index = 0; index < nbrModules; ++index) {
            modules.push_back(std::make_unique<SetupModule>(index, list, busDesc, nbrChannels));
        }
    }

    TRcTriggerSetup& Make(uint32_t master = 0)
    {
        std::vector<TRcTriggerSetup::Module> records;
        for (uint32_t index = 0; index < modules.size(); ++index) {
            const SetupModule& module = *modules[index];
            TRcTriggerSetup::Module record;
            record.boardId = DDrBoardId(index);
            for (const auto& channel : module.channels) {
                record.channels.push_back(channel.get());
            }
            record.firstExternal = module.first.get();
            record.secondExternal = module.second.get();
            record.zkbusSetup = &modules[index]->zkbus;
            record.posInCrate = static_cast<int32_t>(index) * positionStep;
            record.timebaseCntrl = &timebase;
            records.push_back(record);
        }
        setup.reset();
        setup = std::make_unique<TRcTriggerSetup>(list, records, master, masterDesc, trig, &conf, nullptr,
                                                  UTlSetupBase::Visibility::Publish);
        return *setup;
    }
    TRcTriggerSource& Source(uint32_t module, int32_t index) const
    {
        return *setup->GetSource(DDrBoardId(module), index);
    }
    // The sources enabled now, as (module, index) with -1 and -2 the
    // external inputs.
    std::vector<std::pair<uint32_t, int32_t>> Current() const
    {
        std::vector<std::pair<uint32_t, int32_t>> current;
        for (uint32_t module = 0; module < modules.size(); ++module) {
            for (int32_t index = -2; index < setup->GetNbrOfInternalTrigSources(DDrBoardId(module));
                 ++index) {
                const TRcTriggerSource* source = setup->GetSource(DDrBoardId(module), index);
                if (source != nullptr && source->GetIsCurrentEnabled()) {
                    current.emplace_back(module, index);
                }
            }
        }
        return current;
    }
    void Request(uint32_t module, int32_t index)
    {
        list.SetAttrLong(User(module, index), "trSrcEnabled", 1, false);
    }
    int32_t User(uint32_t module, int32_t index) const
    {
        return Source(module, index).GetChanDesc()->GetUserChanNbr();
    }

    UTlAttrList list{1};
    TestPartsDesc busDesc;
    DemuxDesc masterDesc;
    SetupTrigDesc trig;
    TestRcBoardConf conf;
    TestTraceDevice device;
    TestIniFile ini;
    BusTimebase timebase{masterDesc, &device.GetControl(), ini};
    int32_t positionStep = 1;
    std::vector<std::unique_ptr<SetupModule>> modules;
    std::unique_ptr<TRcTriggerSetup> setup;
};

using Pairs = std::vector<std::pair<uint32_t, int32_t>>;

TEST(TRcTriggerSetup, ANewSetupIsEdgeOnChannelOneWithTheSourcesOfEveryModule)
{
    SetupRig rig(2);
    TRcTriggerSetup& setup = rig.Make();
    EXPECT_EQ(setup.GetTrigClass(), 0);
    EXPECT_EQ(setup.GetTrigSourcePattern(), 0x1u);
    int32_t pattern = 0;
    EXPECT_EQ(rig.list.GetAttrLong(0, "sourcePattern", &pattern).GetCode(), 0);
    EXPECT_EQ(pattern, 1);
    EXPECT_EQ(rig.list.SetAttrLong(0, "sourcePattern", 2, false).GetCode(), static_cast<int32_t>(0xBFFA4B02));
    EXPECT_EQ(rig.Current(), (Pairs{{0, 3}}));
    EXPECT_EQ(setup.GetNbrOfInternalTrigSources(), 8);
    EXPECT_EQ(setup.GetNbrOfExternalTrigSources(), 4);
    EXPECT_EQ(setup.GetSetupOfTrigSource_UserNbr(5), &rig.Source(1, 3));
    EXPECT_EQ(setup.GetSetupOfTrigSource_UserNbr(-4), &rig.Source(1, -2));
    EXPECT_EQ(setup.GetSetupOfTrigSource_UserNbr(9), nullptr);
    EXPECT_EQ(setup.GetSetupOfTrigSourceFromString("CH-3", 2), &rig.Source(1, -1));
    EXPECT_EQ(setup.GetSetupOfTrigSourceFromString("CHx", 2), nullptr);
    EXPECT_EQ(setup.GetSetupOfTrigSourceFromString("CH", 5), nullptr);
    // The number may start the text.
    EXPECT_EQ(setup.GetSetupOfTrigSourceFromString("-3", 0), &rig.Source(1, -1));
    EXPECT_EQ(rig.Source(0, -1).GetTrgType(), TRcTriggerSource::TrgTypeExternal);
    EXPECT_EQ(rig.Source(0, -2).GetTrgType(), TRcTriggerSource::TrgTypePxiStar);
    int32_t value = 0;
    EXPECT_EQ(rig.list.GetAttrLong(0, "trHoldOffEvents", &value).GetCode(), 0);

    // Without hold-off by events its two attributes are not listed, and
    // without low class bits only "Edge" is offered.
    rig.trig.holdOffTypes = 0x1;
    rig.trig.classes = 0x10000;
    TRcTriggerSetup& plain = rig.Make();
    EXPECT_NE(rig.list.GetAttrLong(0, "trHoldOffEvents", &value).GetCode(), 0);
    EXPECT_EQ(plain.GetAvailableTriggerClasses(), 1);
    EXPECT_EQ(plain.SetTrigHoldByEventsValue(10).GetCode(), 0);
    plain.Update();
}

TEST(TRcTriggerSetup, ExternalInputsAreOnAChannelForTriggerTypesTwoAndFour)
{
    struct Case
    {
        TRcDescBoardA::TrigType trigType;
        MvDelayCase delayCase;
        bool onChannel;
    };
    // The delay case the board configuration has at that time does not
    // count: it is set only when the configuration is prepared.
    const Case cases[] = {
        {0, 0, false}, {1, 2, false}, {1, 4, false}, {2, 0, true},  {2, -100, true},
        {3, 4, false}, {4, 1, true},  {4, 2, true},  {5, 2, false},
    };
    for (const Case& c : cases) {
        SetupRig rig(1);
        rig.masterDesc.values.triggerType = c.trigType;
        rig.conf.values.delayCase = c.delayCase;
        rig.Make();
        EXPECT_EQ(rig.Source(0, -1).GetTrgType(), c.onChannel ? TRcTriggerSource::TrgTypeExternalOnChannel
                                                              : TRcTriggerSource::TrgTypeExternal)
            << c.trigType << " " << c.delayCase;
        EXPECT_EQ(rig.Source(0, -2).GetTrgType(), TRcTriggerSource::TrgTypePxiStar);
    }
    SetupRig single(1);
    single.trig.externals = 1;
    EXPECT_EQ(single.Make().GetNbrOfExternalTrigSources(DDrBoardId(0)), 1);
}

TEST(TRcTriggerSetup, APatternEnablesTheMatchingSourcesOfItsModule)
{
    SetupRig rig(2);
    TRcTriggerSetup& setup = rig.Make();
    EXPECT_EQ(setup.SetTrigSrcPattern(0x80000000).GetCode(), 0);
    EXPECT_EQ(rig.Current(), (Pairs{{0, -1}}));
    EXPECT_EQ(setup.SetTrigSrcPattern(0x10000).GetCode(), 0);
    EXPECT_EQ(rig.Current(), (Pairs{{1, 3}}));
    EXPECT_EQ(setup.SetTrigSrcPattern(0x10000).GetCode(), 0);
    EXPECT_EQ(rig.Current(), (Pairs{{1, 3}}));
    EXPECT_EQ(setup.SetTrigSrcPattern(0x10003).GetCode(), 0);
    EXPECT_EQ(rig.Current(), (Pairs{{1, 2}, {1, 3}}));
    for (const uint32_t refused : {0x0u, 0x20000u, 0x100u, 0x30001u}) {
        EXPECT_EQ(setup.SetTrigSrcPattern(refused).GetCode(), static_cast<int32_t>(0xBFFA4880)) << refused;
        EXPECT_EQ(rig.Current(), (Pairs{{1, 2}, {1, 3}})) << refused;
    }
}

TEST(TRcTriggerSetup, EdgeKeepsOneSourceTheNewestRequestWinningOverThePreviousOne)
{
    SetupRig rig(1);
    TRcTriggerSetup& setup = rig.Make();
    setup.SetTrigSrcPattern(0x3);
    setup.Update();
    EXPECT_EQ(rig.Current().size(), 1u);
    // Channel 1 (internal 3) was current; a request of channel 2 as well
    // takes over, the external inputs coming first in the visit.
    rig.Request(0, 2);
    rig.Request(0, -1);
    setup.Update();
    EXPECT_EQ(rig.Current(), (Pairs{{0, -1}}));
    // Nothing requested: the previous source stays.
    for (int32_t index = -2; index < 4; ++index) {
        rig.list.SetAttrLong(rig.User(0, index), "trSrcEnabled", 0, false);
    }
    setup.Update();
    EXPECT_EQ(rig.Current(), (Pairs{{0, -1}}));
    EXPECT_EQ(setup.GetTrigSlope(), 0);
}

TEST(TRcTriggerSetup, ALogicalClassEnablesTheRequestsOfTheNewestModuleButNeverTheStarInput)
{
    SetupRig rig(2);
    rig.modules[0]->JoinBus();
    rig.modules[1]->JoinBus();
    TRcTriggerSetup& setup = rig.Make();
    rig.list.SetAttrLong(0, "trClass", 3, false);
    setup.Update();
    EXPECT_EQ(rig.Current(), (Pairs{{0, 3}}));
    rig.Request(0, 2);
    rig.Request(1, 0);
    rig.Request(1, 1);
    rig.Request(1, -2);
    setup.Update();
    EXPECT_EQ(rig.Current(), (Pairs{{1, 0}, {1, 1}}));
    EXPECT_EQ(setup.GetZKBusTrigger(DDrBoardId(1)), 2);
    EXPECT_EQ(setup.GetZKBusTrigger(DDrBoardId(0)), 1);
    EXPECT_EQ(rig.Source(1, -2).GetIsRequested(), false);
}

TEST(TRcTriggerSetup, WithDelayCaseThreeOneChannelJoinsTheExternalInputsThePreviousOneFirst)
{
    SetupRig rig(1);
    rig.conf.values.delayCase = 3;
    TRcTriggerSetup& setup = rig.Make();
    rig.list.SetAttrLong(0, "trClass", 5, false);
    rig.Request(0, 2);
    rig.Request(0, -1);
    setup.Update();
    EXPECT_EQ(rig.Current(), (Pairs{{0, -1}, {0, 3}}));

    // No channel was current: of the new ones the last in scan order wins,
    // the same on every run.
    setup.SetTrigSrcPattern(0x80000000);
    setup.Update();
    rig.Request(0, 0);
    rig.Request(0, 1);
    rig.Request(0, 2);
    setup.Update();
    EXPECT_EQ(rig.Current(), (Pairs{{0, -1}, {0, 2}}));
}

TEST(TRcTriggerSetup, RolesOnTheBusFollowTheTriggerModule)
{
    SetupRig rig(3);
    rig.modules[0]->JoinBus();
    rig.modules[2]->JoinBus();
    TRcTriggerSetup& setup = rig.Make();
    setup.SetTrigSrcPattern(0x20001);
    setup.Update();
    EXPECT_EQ(setup.GetZKBusTrigger(DDrBoardId(2)), 2);
    EXPECT_EQ(setup.GetZKBusTrigger(DDrBoardId(0)), 1);
    EXPECT_EQ(setup.GetZKBusTrigger(DDrBoardId(1)), 0);
    EXPECT_EQ(std::string(rig.modules[0]->zkbus.s_triggerNames[1]), "ZKBUSTrigSlave");
    EXPECT_EQ(setup.SetZKBusTrigger(DDrBoardId(3), 1).GetCode(), static_cast<int32_t>(0xBFFA4805));
    EXPECT_EQ(setup.GetZKBusTrigger(DDrBoardId(3)), 0);
}

TEST(TRcTriggerSetup, TheBusDelayGrowsWithTheDistanceToTheMasterAndIsHeldAtTwentyNanoseconds)
{
    struct Case
    {
        int32_t demux;
        int32_t positionStep;
        double baseDelay;
        double delay;
    };
    for (const Case& c : {Case{0, 2, 1.5, 2.2e-9}, Case{1, 2, 1.5, 3e-9}, Case{0, 0, 1.5, 0.0},
                          Case{1, 2, 30.0, 2e-8}, Case{0, -2, 1.5, 2.2e-9}}) {
        SetupRig rig(2);
        rig.masterDesc.demux = c.demux;
        rig.positionStep = c.positionStep;
        rig.timebase.baseDelay = c.baseDelay;
        TRcTriggerSetup& setup = rig.Make();
        setup.SetTrigSrcPattern(0x10001);
        setup.Update();
        EXPECT_NEAR(setup.GetZkbusTrigDelay(), c.delay, 1e-18) << c.demux << " " << c.positionStep;
        EXPECT_DOUBLE_EQ(setup.GetSourcesTrigDelay(), 0.0);
    }
}

TEST(TRcTriggerSetup, InformationRowsAnswerByPrefixAndUserNumber)
{
    SetupRig rig(1);
    rig.trig.classes = 0x3;
    TRcTriggerSetup& setup = rig.Make();
    int32_t mask = 0;
    EXPECT_EQ(setup.GetInfo("TRIGCLASSES", &mask).GetCode(), 0);
    EXPECT_EQ(mask, 3);
    EXPECT_EQ(setup.GetInfo("TRIGSLOPES2", &mask).GetCode(), 0);
    EXPECT_EQ(mask, 3);
    EXPECT_EQ(setup.GetInfo("TRIGCOUPLINGS1", &mask).GetCode(), 0);
    EXPECT_EQ(mask, 0x1F);
    double range = 0.0;
    EXPECT_EQ(setup.GetInfo("TRIGLEVELRANGE-1", &range).GetCode(), 0);
    EXPECT_DOUBLE_EQ(range, 1500.0);
    mask = -7;
    for (const char* refused : {"TRIGSLOPES9", "TRIGSLOPES", "TRIGSLOPESX", "TRIGGER", "NBRCHANNELS"}) {
        EXPECT_EQ(setup.GetInfo(refused, &mask).GetCode(), static_cast<int32_t>(0xBFFA48CA)) << refused;
    }
    EXPECT_EQ(mask, -7);
    EXPECT_EQ(setup.GetInfo(nullptr, &mask).GetCode(), static_cast<int32_t>(0xBFFA48CA));

    EXPECT_EQ(setup.GetSettingsInfo(*rig.modules[0]->first), "External Trig");
    rig.list.SetAttrLong(1, "trSlope", 1, false);
    setup.GetSetupOfTrigSource_UserNbr(1)->SetOldCouplAndImp(4);
    setup.Update();
    EXPECT_EQ(setup.GetSettingsInfo(*rig.modules[0]->channels[3]), "Neg AC");
    rig.conf.values.delayCase = 3;
    EXPECT_EQ(setup.GetSettingsInfo(*rig.modules[0]->channels[3]), "Neg AC 50");
    EXPECT_EQ(setup.ListFScalesForCalibration(nullptr), 0);
}

TEST(TRcTriggerSetup, CopyTakesTheSourcesClassAndDelays)
{
    SetupRig rig(2);
    rig.positionStep = 3;
    TRcTriggerSetup& setup = rig.Make();
    UTlAttrList otherList(1);
    TRcTriggerSetup copy(otherList, std::vector<TRcTriggerSetup::Module>(2), 0, rig.masterDesc, rig.trig,
                         &rig.conf, nullptr, UTlSetupBase::Visibility::Calibration);
    rig.list.SetAttrLong(0, "trClass", 1, false);
    setup.SetTrigSrcPattern(0x10001);
    setup.Update();
    setup.SaveSetup();
    setup.BackAnnotate();
    copy.Copy(setup);
    EXPECT_EQ(copy.GetTrigClass(), 1);
    EXPECT_DOUBLE_EQ(copy.GetZkbusTrigDelay(), setup.GetZkbusTrigDelay());
    EXPECT_GT(copy.GetZkbusTrigDelay(), 0.0);
}

TEST(TRcTriggerSetup, AModuleOfManyChannelsGetsASourceForEach)
{
    SetupRig rig(1, 12);
    TRcTriggerSetup& setup = rig.Make();
    EXPECT_EQ(setup.GetNbrOfInternalTrigSources(DDrBoardId(0)), 12);
    EXPECT_NE(setup.GetSource(DDrBoardId(0), 11), nullptr);
    EXPECT_EQ(setup.GetSource(DDrBoardId(0), 12), nullptr);
    setup.Update();
    EXPECT_EQ(rig.Current().size(), 1u);
}

} // namespace trigger_setup_test
