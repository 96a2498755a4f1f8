#include <gtest/gtest.h>

#include "DDrBoardId.h"
#include "UTlAttrList.h"
#include "TRcChanDesc.h"
#include "TestPartsDesc.h"
#include "TestRcSetups.h"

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

} // namespace trigger_setup_test
