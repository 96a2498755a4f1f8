#include <gtest/gtest.h>

#include "TRcCalDescKX858.h"
#include "TRcCalFlags.h"
#include "TRcCalPartList.h"
#include "TRcCalSeqGLTDDR2.h"
#include "TRcCalSeqKX858ExtCk.h"
#include "TRcCalSeqKX858Fast.h"
#include "TRcCalSeqKX858Full.h"
#include "TRcCalSeqKX858LUV.h"
#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"
#include "TRcInstrSetup.h"
#include "TRcZkbus2ConfigStruct.h"
#include "TRcZkbusSetup.h"
#include "TestCalSeqSteps.h"
#include "TestKX823CalInstrument.h"
#include "TestRcDescField.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace cal_seq_kx858_test {

// A KX858 description of a type whose delays run twice, with its own
// frequency lists, the same on every path.
class SeqKx858Desc : public TRcCalDescKX858
{
public:
    SeqKx858Desc() : TRcCalDescKX858(1, 1) {}

    void GetTDCFrequencies(std::set<double>& frequencies) const override
    {
        frequencies.insert(tdcFrequencies.begin(), tdcFrequencies.end());
    }
    const std::set<double>& GetCalibrationFrequencies(const MvPath&, Freq kind) const override
    {
        return kind == FreqGainOffsetResync ? gainFrequencies : delayFrequencies;
    }
    bool GetSkipSampEffCal() const override { return skipSampEff; }
    bool GetSkipDelay() const override { return skipDelay; }
    TRcCalibratorIBias::CalConstants GetIbias() const override { return ibias; }

    std::set<double> tdcFrequencies = {1e9};
    std::set<double> gainFrequencies = {2e9, 1e9};
    std::set<double> delayFrequencies = {2e9};
    bool skipSampEff = true;
    bool skipDelay = false;
    TRcCalibratorIBias::CalConstants ibias = 0;
};

class Kx858SeqOnInstrument : public TestKX823CalInstrument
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

    // The user's bandwidth limit of channel 0 is the one its trigger
    // calibration takes.
    void SetUserBandwidthLikeTrigger() const
    {
        const TRcChanDesc& channel = *board->GetDigChanDesc(0);
        TRcChannelSetup& user = *channel.GetDigSetupUserP();
        TRcChannelSetup& calibration = *channel.GetDigSetupCalP();
        calibration.SetFullScale(user.GetFullScale(UTlVar::Status::Coherent));
        TRcCalibratorMeasuresA::SetCalImpIndex(channel, user.GetCalImpIndex());
        calibration.Update();
        user.SetBandWidthLimit(calibration.SetBandWidthLimitForTrigCal());
        user.Update();
    }

    SeqKx858Desc calDesc;
    TRcCalPartList parts;
    const TRcCalFlags allChannels{4, 0, 0, nullptr};
    // The user's channel 1, internal channel 0.
    std::unique_ptr<TRcCalFlags> channel0;
};

TEST_F(Kx858SeqOnInstrument, TheFastCalibrationOfOneChannelBuildsTheDocumentedSteps)
{
    SetTriggerType(2);
    SetUserBandwidthLikeTrigger();
    const TRcCalSeqKX858Fast sequence("1", 2, true, *measures, board->GetBoardDesc(), Desc(), calDesc, parts,
                                      *channel0);
    const std::vector<std::string> expected = {"31",      "32",      "7",       "0@1e+09", "5@2e+09",
                                               "3@2e+09", "3@1e+09", "5@2e+09", "12",      "16"};
    EXPECT_EQ(expected, TestStepNames(sequence));
    EXPECT_TRUE(sequence.GetIsValid());
    // The TDC on path 0 without a channel; the channel's steps carry the
    // user's settings.
    EXPECT_EQ("1=0 2=1e+09", TestStepSettings(std::next(sequence.GetSteps().begin(), 3)->second));
    const TRcChannelSetup& user = *board->GetDigChanDesc(0)->GetDigSetupUserP();
    std::ostringstream channel;
    channel << "1=0 0=" << user.GetMultiInput() << " 5=" << user.GetFullScale(UTlVar::Status::Coherent)
            << " 4=" << user.GetCalImpIndex() << " 3=0 7=" << user.GetBandWidthLimit();
    EXPECT_EQ(channel.str() + " 2=2e+09",
              TestStepSettings(TestStepsOf(sequence, TRcCal::IdBoard_CalDelay)[1]->second));

    // With sampling efficiency, its step comes between the gain steps and
    // the second delay pass.
    calDesc.skipSampEff = false;
    const TRcCalSeqKX858Fast withSampEff("1", 0, false, *measures, board->GetBoardDesc(), Desc(), calDesc,
                                         parts, *channel0);
    EXPECT_EQ((std::vector<std::string>{"0@1e+09", "5@2e+09", "3@2e+09", "3@1e+09", "6@2e+09", "5@2e+09",
                                        "12", "16"}),
              TestStepNames(withSampEff));
    EXPECT_FALSE(withSampEff.GetIsValid());
}

TEST_F(Kx858SeqOnInstrument, MemoryStepsOfZeroToThreeMemories)
{
    const std::vector<std::vector<std::string>> expected = {{"31"}, {"31"}, {"31", "32"}, {"31"}};
    for (int32_t memories = 0; memories <= 3; ++memories) {
        TRcCalSeqKX858 sequence("1", parts);
        EXPECT_FALSE(sequence.GetIsValid());
        sequence.AddDDR(memories);
        EXPECT_TRUE(sequence.GetIsValid()) << memories;
        EXPECT_EQ(expected[static_cast<size_t>(memories)], TestStepNames(sequence)) << memories;
        for (const TRcCalSeq::Step& step : sequence.GetSteps())
            EXPECT_EQ("", TestStepSettings(step.second));
    }
    const TRcCalSeqGLTDDR2 ddr2("1", parts);
    EXPECT_EQ((std::vector<std::string>{"31", "32"}), TestStepNames(ddr2));
    EXPECT_TRUE(ddr2.GetIsValid());

    // A frame without memories has no memory step.
    const TRcCalSeqKX858Fast none("1", 0, false, *measures, board->GetBoardDesc(), Desc(), calDesc, parts,
                                  *channel0);
    EXPECT_TRUE(TestStepsOf(none, TRcCal::IdDDrMemory00).empty());
    EXPECT_TRUE(TestStepsOf(none, TRcCal::IdBoard_CalGEn).empty());
}

TEST_F(Kx858SeqOnInstrument, TheFullSequenceRunsEachChannelsDelaysAroundItsGainSteps)
{
    SetTriggerType(2);
    calDesc.ibias = 3;
    const TRcCalSeqKX858Full sequence("1", 1, 1, 0, false, *measures, board->GetBoardDesc(), Desc(), calDesc,
                                      parts);
    EXPECT_TRUE(TestStepsOf(sequence, TRcCal::IdFEN863_BaseBoard_CalResync).empty());
    EXPECT_EQ(1u, TestStepsOf(sequence, TRcCal::IdFEN863_BaseBoard_CalTDC).size());
    // Per channel: a delay pass first and last, the gain steps with their
    // input-bias steps between.
    std::vector<int32_t> channels;
    const TRcCalSeq::Step* previous = nullptr;
    for (const TRcCalSeq::Step& step : sequence.GetSteps()) {
        if (step.first == TRcCal::IdBoard_CalDelay)
            channels.push_back(step.second.Get_s32(TRcCalSeqSetupItem::AttrChannel));
        if (step.first == TRcCal::IdBoard_CalIbias) {
            ASSERT_NE(nullptr, previous);
            EXPECT_EQ(TRcCal::IdBoard_CalAdcGainOffset, previous->first);
        }
        previous = &step;
    }
    EXPECT_EQ((std::vector<int32_t>{0, 0, 1, 1, 2, 2, 3, 3}), channels);
    const auto delays = TestStepsOf(sequence, TRcCal::IdBoard_CalDelay);
    const auto gains = TestStepsOf(sequence, TRcCal::IdBoard_CalAdcGainOffset);
    ASSERT_FALSE(gains.empty());
    EXPECT_EQ("1=0 3=0 2=2e+09", TestStepSettings(delays[0]->second));

    // The path sequence is the full one's on its path.
    const TRcCalSeqKX858LUV path("1", 0, 1, 1, 0, false, *measures, board->GetBoardDesc(), Desc(), calDesc,
                                 parts);
    EXPECT_EQ(TestStepNames(sequence), TestStepNames(path));

    // Without delays, and with sampling efficiency disabled, no delay steps
    // at all.
    calDesc.skipDelay = true;
    const TRcCalSeqKX858Full noDelay("1", 1, 1, 0, false, *measures, board->GetBoardDesc(), Desc(), calDesc,
                                     parts);
    EXPECT_TRUE(TestStepsOf(noDelay, TRcCal::IdBoard_CalDelay).empty());
}

TEST_F(Kx858SeqOnInstrument, FrontEndsWithoutTriggerAndClockSlavesLeaveStepsOut)
{
    SetTriggerType(2);
    for (const uint32_t frontEnd : {15u, 16u}) {
        TestRcDescField(Desc(), "feType", frontEnd);
        const TRcCalSeqKX858Fast fast("1", 0, false, *measures, board->GetBoardDesc(), Desc(), calDesc, parts,
                                      allChannels);
        for (const TRcCal::Id id :
             {TRcCal::IdJib368_00_CalTrigger, TRcCal::IdJib368_01_CalTrigger, TRcCal::IdTrigger_CalTrigger})
            EXPECT_TRUE(TestStepsOf(fast, id).empty()) << frontEnd;
        EXPECT_FALSE(TestStepsOf(fast, TRcCal::IdBoard_CalAdcGainOffset).empty());
    }
    TestRcDescField(Desc(), "feType", 6);
    MakeClockSlave();
    const TRcCalSeqKX858Fast slave("1", 1, true, *measures, board->GetBoardDesc(), Desc(), calDesc, parts,
                                   allChannels);
    EXPECT_TRUE(TestStepsOf(slave, TRcCal::IdFEN863_BaseBoard_CalTDC).empty());
    const std::vector<std::string> names = TestStepNames(slave);
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ((std::vector<std::string>{"31", "7"}),
              std::vector<std::string>(names.begin(), names.begin() + 2));
    const TRcCalSeqKX858ExtCk extCk("1", 0, false, *measures, board->GetBoardDesc(), Desc(), calDesc, parts,
                                    allChannels);
    EXPECT_TRUE(TestStepsOf(extCk, TRcCal::IdFEN863_BaseBoard_CalTDC).empty());
    EXPECT_FALSE(TestStepsOf(extCk, TRcCal::IdBoard_CalAdcGainOffset).empty());
}

TEST_F(Kx858SeqOnInstrument, TheExternalClockSequenceByChannelsAndTdcSteps)
{
    SetTriggerType(2);
    SetUserBandwidthLikeTrigger();
    struct Case
    {
        bool singleTdc;
        bool oneChannel;
        std::vector<std::string> start;
        bool externalTrigger;
    };
    const Case cases[] = {
        {false, false, {"31", "32", "7", "0", "0", "3"}, true},
        {true, false, {"31", "32", "7", "0", "3"}, true},
        {false, true, {"31", "32", "7", "3"}, false},
    };
    for (const Case& c : cases) {
        const TRcCalDescKX858 typed(c.singleTdc ? 2 : 1, 1);
        const TRcCalSeqKX858ExtCk sequence("1", 2, true, *measures, board->GetBoardDesc(), Desc(), typed,
                                           parts, c.oneChannel ? *channel0 : allChannels);
        const std::vector<std::string> names = TestStepNames(sequence);
        ASSERT_GE(names.size(), c.start.size());
        EXPECT_EQ(c.start, std::vector<std::string>(names.begin(), names.begin() + c.start.size()))
            << c.singleTdc << c.oneChannel;
        EXPECT_EQ(c.externalTrigger, names.back() == "16") << c.singleTdc << c.oneChannel;
        const auto tdc = TestStepsOf(sequence, TRcCal::IdFEN863_BaseBoard_CalTDC);
        if (!tdc.empty()) {
            EXPECT_EQ("8=1", TestStepSettings(tdc[0]->second));
            if (tdc.size() > 1) {
                EXPECT_EQ("8=2", TestStepSettings(tdc[1]->second));
            }
        }
        // The channel steps run on the user's external clock, at input 0,
        // without a clock of their own.
        const TRcChannelSetup& user = *board->GetDigChanDesc(0)->GetDigSetupUserP();
        std::ostringstream channel;
        channel << "8=0 1=0 0=0 5=" << user.GetFullScale(UTlVar::Status::Coherent)
                << " 4=" << user.GetCalImpIndex() << " 3=0 7=" << user.GetBandWidthLimit();
        EXPECT_EQ(channel.str(),
                  TestStepSettings(TestStepsOf(sequence, TRcCal::IdBoard_CalAdcGainOffset)[0]->second));
        std::set<int32_t> channels;
        for (const auto* step : TestStepsOf(sequence, TRcCal::IdBoard_CalAdcGainOffset))
            channels.insert(step->second.Get_s32(TRcCalSeqSetupItem::AttrChannel));
        const std::set<int32_t> expected =
            c.oneChannel ? std::set<int32_t>{0} : std::set<int32_t>{0, 1, 2, 3};
        EXPECT_EQ(expected, channels);
    }
}

TEST_F(Kx858SeqOnInstrument, ExternalClockChannelsOfSeveralConvertersAddDelayAndSamplingEfficiency)
{
    SetTriggerType(2);
    SetUserBandwidthLikeTrigger();
    conf->values.chanConf.nbrAdc = 2;
    const TRcCalDescKX858 typed(1, 1);
    const TRcCalSeqKX858ExtCk sequence("1", 0, false, *measures, board->GetBoardDesc(), Desc(), typed, parts,
                                       *channel0);
    EXPECT_EQ((std::vector<std::string>{"5", "3", "12", "6", "5"}), TestStepNames(sequence));

    TRcCalDescKX858 noSampEff(1, 1);
    noSampEff.DisableSamplEffCal();
    const TRcCalSeqKX858ExtCk without("1", 0, false, *measures, board->GetBoardDesc(), Desc(), noSampEff,
                                      parts, *channel0);
    EXPECT_EQ((std::vector<std::string>{"5", "3", "12"}), TestStepNames(without));

    conf->values.chanConf.nbrAdc = 1;
    const TRcCalSeqKX858ExtCk single("1", 0, false, *measures, board->GetBoardDesc(), Desc(), typed, parts,
                                     *channel0);
    EXPECT_EQ((std::vector<std::string>{"3", "12"}), TestStepNames(single));
}

} // namespace cal_seq_kx858_test
