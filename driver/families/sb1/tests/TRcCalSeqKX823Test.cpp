#include <gtest/gtest.h>

#include "TestKX823CalInstrument.h"
#include "TRcCalFlags.h"
#include "TRcCalPartList.h"
#include "TRcCalSeqKX823ExtCk.h"
#include "TRcCalSeqKX823Fast.h"
#include "TRcCalSeqKX823Full.h"
#include "TRcCalSeqKX823LUV.h"
#include "TRcChanDesc.h"
#include "TRcChannelCntrlA.h"
#include "TRcChannelSetup.h"
#include "TRcInstrSetup.h"
#include "TRcLUVSetup.h"
#include "TRcZkbus2ConfigStruct.h"
#include "TRcZkbusSetup.h"
#include "TestCalDesc.h"
#include "TestCalSeqSteps.h"
#include "TestRcDescField.h"

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace cal_seq_kx823_test {

// A description with its own gain/offset and delay lists, the same on
// every path.
class SeqCalDesc : public TestCalDesc
{
public:
    SeqCalDesc()
    {
        values.adcFreqForSampEffCal = 1e9;
        tdcFrequencies = {500e6};
        gainFrequencies = {1e9, 500e6};
        delayFrequencies = {1e9};
    }

    const std::set<double>& GetCalibrationFrequencies(const MvPath&, Freq kind) const override
    {
        return kind == FreqGainOffsetResync ? gainFrequencies : delayFrequencies;
    }

    std::set<double> gainFrequencies;
    std::set<double> delayFrequencies;
};

class SeqOnInstrument : public TestKX823CalInstrument
{
protected:
    void SetUp() override
    {
        TestKX823CalInstrument::SetUp();
        if (board != nullptr)
            channel0 = std::make_unique<TRcCalFlags>(4, 1, 0, board->GetDigChanDesc(0));
    }

    void SetTriggerType(int32_t type) const
    {
        TestRcDescField(Desc(), "trType", static_cast<uint32_t>(type));
    }

    void MakeClockSlave() const
    {
        TRcZkbusSetup* zkbus =
            instrument->GetSetupP(TRcInstr::SetupCalibration)->GetZkbusSetup(board->GetBoardId());
        ASSERT_NE(nullptr, zkbus);
        zkbus->SetZKBus2Config({2, 0, 0});
        ASSERT_TRUE(measures->IsAnZKBUSSlave());
    }

    // The user's bandwidth limit of channel 0: the one a trigger calibration
    // takes at its full scale and impedance, or another one.
    void SetUserBandwidth(bool likeTrigger) const
    {
        const TRcChanDesc& channel = *board->GetDigChanDesc(0);
        TRcChannelSetup& user = *channel.GetDigSetupUserP();
        TRcChannelSetup& calibration = *channel.GetDigSetupCalP();
        calibration.SetFullScale(user.GetFullScale(UTlVar::Status::Coherent));
        TRcCalibratorMeasuresA::SetCalImpIndex(channel, user.GetCalImpIndex());
        calibration.Update();
        const MvBandWidthLimit trigger = calibration.SetBandWidthLimitForTrigCal();
        MvBandWidthLimit limits[TRcChannelSetup::NbrBandwidthLimits] = {};
        const int32_t count = user.ListBWLimitsForCalibration(limits);
        MvBandWidthLimit chosen = trigger;
        for (int32_t i = 0; i < count && !likeTrigger; ++i) {
            if (limits[i] != trigger)
                chosen = limits[i];
        }
        ASSERT_EQ(likeTrigger, chosen == trigger);
        user.SetBandWidthLimit(chosen);
        user.Update();
        ASSERT_EQ(chosen, user.GetBandWidthLimit());
    }

    SeqCalDesc calDesc;
    TRcCalPartList parts;
    const TRcCalFlags allChannels{4, 0, 0, nullptr};
    // The user's channel 1, internal channel 0.
    std::unique_ptr<TRcCalFlags> channel0;
};

TEST_F(SeqOnInstrument, AFastCalibrationOfOneChannelRunsTheStepsInTheirOrder)
{
    SetTriggerType(2);
    SetUserBandwidth(true);
    const TRcCalSeqKX823Fast sequence("1", true, *measures, board->GetBoardDesc(), calDesc, parts, *channel0);
    const std::vector<std::string> expected = {"31",      "1@5e+08", "0@5e+08", "1@1e+09",
                                               "1@5e+08", "3@1e+09", "3@5e+08", "6@1e+09",
                                               "5@1e+09", "12",      "16"};
    EXPECT_EQ(expected, TestStepNames(sequence));
    // The TDC's resynchronisation runs on channel 0 of path 0; the channel
    // steps carry the user's settings of the channel.
    const auto& steps = sequence.GetSteps();
    auto step = std::next(steps.begin());
    EXPECT_EQ("1=0 2=5e+08 3=0", TestStepSettings(step->second));
    EXPECT_EQ("1=0 2=5e+08", TestStepSettings(std::next(step)->second));
    const TRcChannelSetup& user = *board->GetDigChanDesc(0)->GetDigSetupUserP();
    std::ostringstream channel;
    channel << "1=0 0=" << user.GetMultiInput() << " 5=" << user.GetFullScale(UTlVar::Status::Coherent)
            << " 4=" << user.GetCalImpIndex() << " 3=0 7=" << user.GetBandWidthLimit();
    EXPECT_EQ(channel.str() + " 2=1e+09",
              TestStepSettings(TestStepsOf(sequence, TRcCal::IdBoard_CalAdcGainOffset)[0]->second));
    EXPECT_EQ(channel.str(),
              TestStepSettings(TestStepsOf(sequence, TRcCal::IdJib368_00_CalTrigger)[0]->second));
}

TEST_F(SeqOnInstrument, ATriggerBandwidthUnlikeTheUsersAddsASecondGainPassAndLeadsTheLaterSteps)
{
    SetUserBandwidth(false);
    const MvBandWidthLimit userLimit = board->GetDigChanDesc(0)->GetDigSetupUserP()->GetBandWidthLimit();
    const TRcCalSeqKX823Fast sequence("1", false, *measures, board->GetBoardDesc(), calDesc, parts,
                                      *channel0);
    const auto gain = TestStepsOf(sequence, TRcCal::IdBoard_CalAdcGainOffset);
    ASSERT_EQ(4u, gain.size());
    EXPECT_EQ(userLimit, gain[0]->second.Get_s32(TRcCalSeqSetupItem::AttrBwLimit));
    const int32_t triggerLimit = gain[2]->second.Get_s32(TRcCalSeqSetupItem::AttrBwLimit);
    EXPECT_NE(userLimit, triggerLimit);
    // The replaced limit applies last, before the step's own clock.
    const auto& items = gain[2]->second.GetItems();
    EXPECT_EQ(TRcCalSeqSetupItem::AttrBwLimit, std::prev(items.end(), 2)->attribute);
    for (const TRcCal::Id id :
         {TRcCal::IdBoard_CalSampEfficiency, TRcCal::IdBoard_CalDelay, TRcCal::IdTrigger_CalTrigger}) {
        ASSERT_EQ(1u, TestStepsOf(sequence, id).size()) << id;
        EXPECT_EQ(triggerLimit, TestStepsOf(sequence, id)[0]->second.Get_s32(TRcCalSeqSetupItem::AttrBwLimit))
            << id;
    }
}

TEST_F(SeqOnInstrument, TheTriggerTypeChoosesTheTriggerStepsAndTheExternalTrigger)
{
    struct Case
    {
        int32_t triggerType;
        TRcCal::Id trigger;
        bool externalTrigger;
    };
    const Case cases[] = {
        {1, TRcCal::IdTrigger_CalTrigger, false},   {2, TRcCal::IdJib368_00_CalTrigger, true},
        {3, TRcCal::IdJib368_00_CalTrigger, false}, {4, TRcCal::IdJib368_00_CalTrigger, true},
        {5, TRcCal::IdTrigger_CalTrigger, true},    {0, TRcCal::IdTrigger_CalTrigger, true}};
    for (const Case& c : cases) {
        SetTriggerType(c.triggerType);
        const TRcCalSeqKX823Fast sequence("1", false, *measures, board->GetBoardDesc(), calDesc, parts,
                                          *channel0);
        EXPECT_EQ(c.trigger, std::next(sequence.GetSteps().rbegin(), c.externalTrigger ? 1 : 0)->first)
            << c.triggerType;
        EXPECT_EQ(c.externalTrigger ? 1u : 0u, TestStepsOf(sequence, TRcCal::IdTrigExt1_CalTrigger).size())
            << c.triggerType;
    }
}

TEST_F(SeqOnInstrument, ANamedChannelIsTheOnlyOneCalibrated)
{
    SetTriggerType(4);
    const TRcChanDesc* channel2 = board->GetDigChanDesc(2);
    const TRcCalFlags oneChannel(4, 2, 0, channel2);
    const TRcCalSeqKX823Fast named("1", false, *measures, board->GetBoardDesc(), calDesc, parts, oneChannel);
    std::set<int32_t> channels;
    for (const auto* step : TestStepsOf(named, TRcCal::IdBoard_CalAdcGainOffset))
        channels.insert(step->second.Get_s32(TRcCalSeqSetupItem::AttrChannel));
    EXPECT_EQ(std::set<int32_t>{2}, channels);
    EXPECT_EQ(1u, TestStepsOf(named, TRcCal::IdJib368_02_CalTrigger).size());

    // Without a channel, every channel of the user's combination.
    const TRcCalSeqKX823Fast all("1", false, *measures, board->GetBoardDesc(), calDesc, parts, allChannels);
    for (const TRcCal::Id id : {TRcCal::IdJib368_00_CalTrigger, TRcCal::IdJib368_01_CalTrigger,
                                TRcCal::IdJib368_02_CalTrigger, TRcCal::IdJib368_03_CalTrigger})
        EXPECT_EQ(1u, TestStepsOf(all, id).size()) << id;
}

TEST_F(SeqOnInstrument, TheSamplingEfficiencyStepNeedsTheExactFrequencyInTheDelayList)
{
    struct Case
    {
        int32_t nbrTor;
        std::set<double> delayFrequencies;
        bool skip;
        bool expected;
    };
    // 1 GHz times the channel's memory controllers, to the hertz, and not
    // skipped by the description.
    const Case cases[] = {{1, {1e9}, false, true},  {2, {1e9, 2e9}, false, true},
                          {2, {1e9}, false, false}, {1, {1e9 + 1.0}, false, false},
                          {1, {1e9}, true, false},  {0, {1e9}, false, false}};
    for (const Case& c : cases) {
        conf->values.chanConf.nbrTor = c.nbrTor;
        calDesc.delayFrequencies = c.delayFrequencies;
        calDesc.values.skipSampEffCal = c.skip;
        const TRcCalSeqKX823Fast sequence("1", false, *measures, board->GetBoardDesc(), calDesc, parts,
                                          *channel0);
        const auto sampEff = TestStepsOf(sequence, TRcCal::IdBoard_CalSampEfficiency);
        ASSERT_EQ(c.expected ? 1u : 0u, sampEff.size()) << c.nbrTor;
        if (c.expected) {
            EXPECT_EQ(1e9 * c.nbrTor, sampEff[0]->second.Get_f64(TRcCalSeqSetupItem::AttrIntClockFreq));
        }
    }
}

TEST_F(SeqOnInstrument, AClockSlaveHasNoTdcNoResynchronisationAndNoExternalClockStep)
{
    SetTriggerType(2);
    MakeClockSlave();
    const TRcCalSeqKX823Fast fast("1", true, *measures, board->GetBoardDesc(), calDesc, parts, allChannels);
    const TRcCalSeqKX823Full full("1", 1, 1, true, *measures, board->GetBoardDesc(), calDesc, parts);
    const TRcCalSeqKX823ExtCk extCk("1", *measures, parts);
    for (const TRcCalSeqKX823* sequence :
         {static_cast<const TRcCalSeqKX823*>(&fast), static_cast<const TRcCalSeqKX823*>(&full)}) {
        EXPECT_TRUE(TestStepsOf(*sequence, TRcCal::IdFEN863_BaseBoard_CalTDC).empty());
        EXPECT_TRUE(TestStepsOf(*sequence, TRcCal::IdFEN863_BaseBoard_CalResync).empty());
        EXPECT_EQ(TRcCal::IdDDrMemory00, sequence->GetSteps().front().first);
        EXPECT_FALSE(TestStepsOf(*sequence, TRcCal::IdBoard_CalAdcGainOffset).empty());
    }
    EXPECT_TRUE(extCk.GetSteps().empty());
}

TEST_F(SeqOnInstrument, TheExternalClockSequenceIsResyncTdcResync)
{
    const TRcCalSeqKX823ExtCk sequence("1", *measures, parts);
    ASSERT_EQ((std::vector<std::string>{"1", "0", "1"}), TestStepNames(sequence));
    for (const TRcCalSeq::Step& step : sequence.GetSteps())
        EXPECT_EQ("1=0 8=3 3=0", TestStepSettings(step.second));
}

TEST_F(SeqOnInstrument, TheFullSequenceWalksChannelsAndFullScalesFromTheHighestDown)
{
    SetTriggerType(2);
    calDesc.values.ibias = 3;
    const TRcCalSeqKX823Full sequence("1", 1, 1, false, *measures, board->GetBoardDesc(), calDesc, parts);
    const TRcChanDesc& channel0 = board->GetChannelCntrl(0)->GetChanDesc();
    const auto& fullScales = channel0.GetFullScales50();
    ASSERT_GT(fullScales.size(), 1u);

    // TDC, then the path's resynchronisation once, on its first channel.
    const auto resync = TestStepsOf(sequence, TRcCal::IdFEN863_BaseBoard_CalResync);
    ASSERT_EQ(3u, resync.size());
    EXPECT_EQ("1=0 3=0 2=1e+09", TestStepSettings(resync[1]->second));
    EXPECT_EQ("1=0 3=0 2=5e+08", TestStepSettings(resync[2]->second));

    // Every gain step is followed by its input-bias step; within a channel
    // the full scales fall and the clock falls within each full scale.
    std::vector<std::pair<int32_t, int32_t>> order;
    const TRcCalSeq::Step* previous = nullptr;
    for (const TRcCalSeq::Step& step : sequence.GetSteps()) {
        if (step.first == TRcCal::IdBoard_CalIbias) {
            ASSERT_NE(nullptr, previous);
            EXPECT_EQ(TRcCal::IdBoard_CalAdcGainOffset, previous->first);
            EXPECT_EQ(TestStepSettings(previous->second), TestStepSettings(step.second));
        }
        if (step.first == TRcCal::IdBoard_CalAdcGainOffset &&
            step.second.Get_f64(TRcCalSeqSetupItem::AttrIntClockFreq) == 1e9)
            order.emplace_back(step.second.Get_s32(TRcCalSeqSetupItem::AttrChannel),
                               step.second.Get_s32(TRcCalSeqSetupItem::AttrFullScale));
        previous = &step;
    }
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(std::make_pair(0, fullScales.rbegin()->first), order.front());
    for (size_t i = 1; i < order.size(); ++i) {
        EXPECT_TRUE(order[i - 1].first < order[i].first ||
                    (order[i - 1].first == order[i].first && order[i - 1].second >= order[i].second))
            << i;
    }
    EXPECT_EQ(3, order.back().first);

    // Each channel ends with its sampling-efficiency and delay steps.
    const auto delay = TestStepsOf(sequence, TRcCal::IdBoard_CalDelay);
    ASSERT_EQ(4u, delay.size());
    EXPECT_EQ("1=0 3=1 2=1e+09", TestStepSettings(delay[1]->second));
    EXPECT_EQ(4u, TestStepsOf(sequence, TRcCal::IdBoard_CalSampEfficiency).size());
}

TEST_F(SeqOnInstrument, AChannelWithoutOneMegOhmFullScalesGetsNoImpedance1Steps)
{
    // The test family's front ends have no 1 MOhm full scales; channel 0
    // gets some.
    TRcChanDesc& withOneMegOhm = board->GetChannelCntrl(0)->GetChanDesc();
    TestRcDescField(Desc(), "minFS1M", 13);
    TestRcDescField(Desc(), "maxFS1M", 20);
    TRcChannelSetup* user = withOneMegOhm.GetDigSetupUserP();
    TRcChannelSetup* calibration = withOneMegOhm.GetDigSetupCalP();
    withOneMegOhm.Initialize(Desc(), Desc(), board, 0, 1, -1);
    withOneMegOhm.SetDigSetupP(user, UTlSetupBase::Visibility::Publish);
    withOneMegOhm.SetDigSetupP(calibration, UTlSetupBase::Visibility::Calibration);
    ASSERT_FALSE(withOneMegOhm.GetFullScales1M().empty());
    ASSERT_TRUE(board->GetChannelCntrl(1)->GetChanDesc().GetFullScales1M().empty());

    const TRcCalSeqKX823LUV sequence("1", 0, 1, 2, false, *measures, board->GetBoardDesc(), calDesc, parts);
    std::set<std::pair<int32_t, int32_t>> impedances;
    for (const auto* step : TestStepsOf(sequence, TRcCal::IdBoard_CalAdcGainOffset))
        impedances.emplace(step->second.Get_s32(TRcCalSeqSetupItem::AttrChannel),
                           step->second.Get_s32(TRcCalSeqSetupItem::AttrImpIndex));
    const std::set<std::pair<int32_t, int32_t>> expected = {{0, 0}, {0, 1}, {1, 0}, {2, 0}, {3, 0}};
    EXPECT_EQ(expected, impedances);
}

} // namespace cal_seq_kx823_test
