#include <gtest/gtest.h>

#include "RcAveragerLevelCases.h"
#include "RcSetupTestSupport.h"
#include "TRcAveragerChannelSetupBrisa.h"
#include "TRcAveragerSetupBrisa.h"
#include "TRcChanDesc.h"
#include "TestPartsDesc.h"
#include "TestRcBoard.h"
#include "TestRoundingMode.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace averager_brisa_test {

// A four-channel Brisa descriptor offering "Averager" and "PeakTDC" with
// an analyzer memory a test sets, two converters per channel group.
class BrisaDesc : public TestPartsDesc
{
public:
    bool GetAvailableMode(AcqMode mode) const override
    {
        return mode == AcqDigitizer || mode == AcqAverager || mode == AcqPeakTDC;
    }
    int64_t GetAnalyzerMemorySamplesPerChannel(const AcqMode&) const override { return analyzer; }
    int32_t GetDigMuxFactor() const override { return 2; }
    int32_t GetNbrOfADCsPerChannel() const override { return 1; }
    int32_t GetNbrOfDigChannels() const override { return channels; }

    int64_t analyzer = 1 << 20;
    int32_t channels = 4;
};

// The firmware of every test board holds 2^24 samples.
class BrisaRig
{
public:
    BrisaRig() : acq(list, desc, false, false, RcPublish), luv(list, desc, RcPublish, true), board(0)
    {
        list.SetAttrOption("disableUpdate", 1, nullptr);
        TRcAveragerSetupBrisa::SetFirmwareMemoryHook(
            [](const TRcBoard&, const TRcDescBoardA::AcqMode&) { return uint64_t{1} << 24; });
    }
    ~BrisaRig() { TRcAveragerSetupBrisa::SetFirmwareMemoryHook(nullptr); }

    TRcAveragerSetupBrisa& Make()
    {
        setup.reset();
        setup = std::make_unique<TRcAveragerSetupBrisa>(list, desc, board, acq, luv, RcPublish);
        return *setup;
    }
    void Mode(int32_t mode)
    {
        list.SetAttrLong(0, "mode", mode, false);
        acq.Update(false);
    }

    UTlAttrList list{1};
    BrisaDesc desc;
    TRcAcqSetup acq;
    TRcLUVSetup luv;
    TestRcBoard board;
    std::unique_ptr<TRcAveragerSetupBrisa> setup;
};

TEST(TRcAveragerSetupBrisa, OutsideTheAveragingModesNothingChanges)
{
    BrisaRig rig;
    TRcAveragerSetupBrisa& setup = rig.Make();
    rig.list.SetAttrLong(0, "axNbrWaveforms", 0, false);
    EXPECT_EQ(setup.Update().GetCode(), 0);
    EXPECT_EQ(setup.GetNbrWaveforms(RcView::Coherent), 1);
    EXPECT_EQ(setup.GetNbrWaveforms(RcView::Requested), 0);
}

TEST(TRcAveragerSetupBrisa, InterpolatedPeaksShrinkTheWaveformsByTheVerticalResolution)
{
    BrisaRig rig;
    TRcAveragerSetupBrisa& setup = rig.Make();
    rig.Mode(TRcDescBoardA::AcqPeakTDC);
    rig.list.SetAttrLong(0, "axInterpEnable", 1, false);
    rig.list.SetAttrLong(0, "axTdcHistogramVerticalResolution", 4, false);
    setup.SetNbrWaveforms(16777216);
    setup.Update();
    EXPECT_EQ(setup.GetNbrWaveforms(RcView::Coherent), 1048576);
    rig.list.SetAttrLong(0, "axInterpEnable", 0, false);
    setup.Update();
    EXPECT_EQ(setup.GetNbrWaveforms(RcView::Coherent), 16777216);
}

// The peak-TDC histogram that the controller clears and the read returns
// is the record times 2^horizontal resolution, whether interpolated or
// not: the longest record of every resolution keeps that histogram inside
// the channel's share of the memory.
TEST(TRcAveragerSetupBrisa, TheLongestPeakHistogramStaysInsideTheChannelsMemory)
{
    BrisaRig rig;
    TRcAveragerSetupBrisa& setup = rig.Make();
    rig.Mode(TRcDescBoardA::AcqPeakTDC);
    for (const int32_t interpolation : {0, 1}) {
        for (int32_t horizontal = 0; horizontal <= 4; ++horizontal) {
            SCOPED_TRACE("interpolation " + std::to_string(interpolation) + ", horizontal " +
                         std::to_string(horizontal));
            rig.list.SetAttrLong(0, "axInterpEnable", interpolation, false);
            rig.list.SetAttrLong(0, "axTdcHistogramHorizontalResolution", horizontal, false);
            setup.SetMemSamples(std::numeric_limits<int32_t>::max());
            setup.Update();
            ASSERT_EQ(setup.GetHistoResoHorz(RcView::Coherent), horizontal);
            const int64_t histogram = int64_t{setup.GetMemSamples(RcView::Coherent)} << horizontal;
            EXPECT_LE(histogram, rig.desc.analyzer);
            // The longest record, not a shorter one.
            EXPECT_GT(histogram + (int64_t{2} << horizontal), rig.desc.analyzer);
        }
    }
}

TEST(TRcAveragerSetupBrisa, TheRecordLengthStepsByConverterGranularityOrTheAveragersShare)
{
    BrisaRig rig;
    TRcAveragerSetupBrisa& setup = rig.Make();
    rig.Mode(TRcDescBoardA::AcqAverager);
    setup.SetMemSamples(1000);
    EXPECT_EQ(setup.Update().GetCode() & 0x80000000, 0);
    // 512 over four channels: steps of 128.
    EXPECT_EQ(setup.GetMemSamples(RcView::Coherent), 896);
    rig.Mode(TRcDescBoardA::AcqPeakTDC);
    setup.SetMemSamples(1001);
    setup.Update();
    EXPECT_EQ(setup.GetMemSamples(RcView::Coherent), 1000);
    setup.SetStartDelay(7);
    setup.Update();
    EXPECT_EQ(setup.GetStartDelay(RcView::Coherent), 6);

    // Without analyzer memory the record is exactly one step.
    rig.desc.analyzer = 0;
    setup.SetMemSamples(5000);
    setup.SetMemSegments(9);
    setup.Update();
    EXPECT_EQ(setup.GetMemSamples(RcView::Coherent), 2);
    EXPECT_EQ(setup.GetMemSegments(RcView::Coherent), 1);
}

TEST(TRcAveragerSetupBrisa, AZeroChannelCountNeverDividesByZero)
{
    BrisaRig rig;
    rig.desc.channels = 0;
    TRcAveragerSetupBrisa& setup = rig.Make();
    rig.Mode(TRcDescBoardA::AcqAverager);
    setup.SetMemSegments(3);
    EXPECT_EQ(setup.Update().GetCode() & 0x80000000, 0);
    EXPECT_EQ(setup.GetMemSegments(RcView::Coherent), 3);
}

TEST(TRcAveragerSetupBrisa, CopySaveAndBackAnnotateTakeEveryValue)
{
    BrisaRig rig;
    TRcAveragerSetupBrisa& setup = rig.Make();
    rig.Mode(TRcDescBoardA::AcqAverager);
    rig.list.SetAttrLong(0, "axDitherRange", 40, false);
    rig.list.SetAttrLong(0, "axTrigAlways", 1, false);
    setup.Update();
    EXPECT_EQ(setup.GetDitherRange(UTlVar::Status::Coherent), 31);
    UTlAttrList otherList(1);
    auto copy = std::make_unique<TRcAveragerSetupBrisa>(otherList, rig.desc, rig.board, rig.acq, rig.luv,
                                                        RcCalibration);
    copy->Copy(setup);
    EXPECT_EQ(copy->GetDitherRange(UTlVar::Status::Coherent), 31);
    EXPECT_TRUE(copy->GetTrigAlways(UTlVar::Status::Coherent));
    setup.SaveSetup();
    EXPECT_EQ(setup.GetMemSamples(RcView::Saved), setup.GetMemSamples(RcView::Coherent));
    setup.BackAnnotate();
    EXPECT_EQ(setup.GetNbrWaveforms(RcView::Requested), setup.GetNbrWaveforms(RcView::Coherent));
}

// A channel averager setup of the rig's descriptor, tied to its
// acquisition-mode setup.
class ChannelRig : public BrisaRig
{
public:
    ChannelRig() : chanDesc(desc, desc, nullptr, 0, 1, -1)
    {
        channel = std::make_unique<TRcAveragerChannelSetupBrisa>(list, chanDesc, RcPublish);
        channel->AssignSetupDependencies(acq);
        user = chanDesc.GetUserChanNbr();
    }

    TRcChanDesc chanDesc;
    std::unique_ptr<TRcAveragerChannelSetupBrisa> channel;
    int32_t user = 0;
};

TEST(TRcAveragerChannelSetupBrisa, TheEmptyIncrementIsNeverOfferedAndPeaksCountInConverterCodes)
{
    ChannelRig rig;
    TRcAveragerChannelSetupBrisa& channel = *rig.channel;
    EXPECT_EQ(channel.GetIncrement(UTlVar::Status::Coherent), 2);
    rig.list.SetAttrLong(rig.user, "chAxTDCHistoIncr", 0, false);
    channel.Update();
    EXPECT_EQ(channel.GetIncrement(UTlVar::Status::Coherent), 1);
    EXPECT_EQ(channel.GetValidPeakAdcCodes(), 5);
    EXPECT_EQ(channel.GetStartPeakAdcCodes(), 5);
    const int32_t codes = 1 << std::clamp(rig.chanDesc.GetNbrOfDataBits(), 1, 16);
    rig.list.SetAttrDouble(rig.user, "axValidDeltaPosPeakV", 1e6, false);
    rig.list.SetAttrDouble(rig.user, "axStartDeltaPosPeakV", -1.0, false);
    channel.Update();
    EXPECT_EQ(channel.GetValidPeakAdcCodes(), codes - 1);
    EXPECT_EQ(channel.GetStartPeakAdcCodes(), 1);
}

TEST(TRcAveragerChannelSetupBrisa, InTheAveragerTheNoiseBaseNeedsTheThresholdAndStaysBelowIt)
{
    ChannelRig rig;
    TRcAveragerChannelSetupBrisa& channel = *rig.channel;
    rig.Mode(TRcDescBoardA::AcqAverager);
    rig.list.SetAttrLong(rig.user, "chAxNoiseBaseEnable", 1, false);
    channel.Update();
    EXPECT_FALSE(channel.GetNoiseBaseEnabled(UTlVar::Status::Coherent));
    rig.list.SetAttrLong(rig.user, "chAxThresholdEnable", 1, false);
    rig.list.SetAttrDouble(rig.user, "chAxThreshold", -1e6, false);
    rig.list.SetAttrDouble(rig.user, "chAxNoiseBase", 1e6, false);
    channel.Update();
    channel.Update();
    EXPECT_TRUE(channel.GetNoiseBaseEnabled(UTlVar::Status::Coherent));
    EXPECT_EQ(channel.GetThresholdIndex(), 0);
    // The threshold at its lowest point leaves a noise base of one point.
    EXPECT_DOUBLE_EQ(channel.GetNoiseBase(UTlVar::Status::Coherent),
                     channel.GetThreshold(UTlVar::Status::Coherent));
    EXPECT_EQ(channel.GetNoiseBaseIndex(), 0);

    // Outside the averager the noise base is always offered and spans the
    // lower half of the range.
    rig.Mode(TRcDescBoardA::AcqPeakTDC);
    rig.list.SetAttrLong(rig.user, "chAxThresholdEnable", 0, false);
    channel.Update();
    EXPECT_TRUE(channel.GetNoiseBaseEnabled(UTlVar::Status::Coherent));
    EXPECT_LE(channel.GetNoiseBase(UTlVar::Status::Coherent), channel.GetOffset());
}

// The offset is the threshold's middle code. With the data inverted a
// threshold on that code keeps the noise base at or above it, also where
// the threshold, computed from the full scale and the offset, comes out a
// unit in the last place below the offset.
TEST(TRcAveragerChannelSetupBrisa, AnInvertedNoiseBaseStaysAtAThresholdOnTheOffset)
{
    for (const double offset : {0.1, -0.1, 0.05, -0.05, 0.15, -0.13, 0.07, 0.11, 0.2, -0.2}) {
        ChannelRig rig;
        TRcAveragerChannelSetupBrisa& channel = *rig.channel;
        rig.Mode(TRcDescBoardA::AcqAverager);
        rig.list.SetAttrLong(rig.user, "chAxInvertData", 1, false);
        rig.list.SetAttrLong(rig.user, "chAxThresholdEnable", 1, false);
        rig.list.SetAttrLong(rig.user, "chAxNoiseBaseEnable", 1, false);
        rig.list.SetAttrDouble(rig.user, "chOffset", offset, false);
        channel.Update();
        ASSERT_EQ(channel.GetOffset(), offset);
        rig.list.SetAttrDouble(rig.user, "chAxThreshold", offset, false);
        rig.list.SetAttrDouble(rig.user, "chAxNoiseBase", -1e6, false);
        channel.Update();
        channel.Update();
        const int32_t codes = 1 << std::clamp(rig.chanDesc.GetNbrOfDataBits(), 1, 16);
        ASSERT_EQ(channel.GetThresholdIndex(), codes / 2) << offset;
        EXPECT_GE(channel.GetNoiseBase(UTlVar::Status::Coherent),
                  channel.GetThreshold(UTlVar::Status::Coherent))
            << "offset " << offset;
        EXPECT_EQ(channel.GetNoiseBaseIndex(), 0) << offset;
    }
}

// A channel's threshold, noise base and peak levels read back as rounding
// to nearest gives them, in every rounding mode of the calling program:
// the ends of their code scales were worked out from the full scale and the
// offset in the caller's mode, so every point of a scale moved with them.
// Requests on codes across the scales and a unit of the last place beside,
// the data straight and inverted, full scales and offsets of no exact
// binary value.
TEST(TRcAveragerChannelSetupBrisa, TheLevelsAreTheSameInEveryRoundingMode)
{
    const auto read = [](const RcAveragerLevelCase& c, const std::vector<RcAveragerLevelRequest>& asked) {
        ChannelRig rig;
        TRcAveragerChannelSetupBrisa& channel = *rig.channel;
        rig.Mode(TRcDescBoardA::AcqAverager);
        rig.list.SetAttrLong(rig.user, "chAxInvertData", c.inverted, false);
        rig.list.SetAttrLong(rig.user, "chAxThresholdEnable", 1, false);
        rig.list.SetAttrLong(rig.user, "chAxNoiseBaseEnable", 1, false);
        channel.SetFullScale(c.fullScale);
        channel.SetOffset(c.offset);
        channel.Update();
        std::vector<double> levels;
        for (const RcAveragerLevelRequest& request : asked) {
            rig.list.SetAttrDouble(rig.user, "chAxThreshold", request.level, false);
            rig.list.SetAttrDouble(rig.user, "chAxNoiseBase", request.noiseBase, false);
            rig.list.SetAttrDouble(rig.user, "axStartDeltaPosPeakV", request.peak, false);
            rig.list.SetAttrDouble(rig.user, "axValidDeltaPosPeakV", request.peak, false);
            channel.Update();
            channel.Update();
            levels.insert(levels.end(), {channel.GetThreshold(UTlVar::Status::Coherent),
                                         channel.GetNoiseBase(UTlVar::Status::Coherent),
                                         channel.GetStartPeak(UTlVar::Status::Coherent),
                                         channel.GetValidPeak(UTlVar::Status::Coherent)});
        }
        return levels;
    };
    const int32_t codes = 1 << std::clamp(ChannelRig().chanDesc.GetNbrOfDataBits(), 1, 16);
    for (const RcAveragerLevelCase& c : RcAveragerLevelCases) {
        const std::vector<RcAveragerLevelRequest> asked = RcAveragerLevelRequests(c, codes);
        EXPECT_EQ("", TestRoundingMode::FirstDifferenceInAnyMode([&] { return read(c, asked); }))
            << "full scale " << c.fullScale << ", offset " << c.offset << ", inverted " << c.inverted;
    }
}

TEST(TRcAveragerChannelSetupBrisa, CopyTakesTheValuesAndTheScalesOfAnotherBrisaChannel)
{
    ChannelRig rig;
    rig.Mode(TRcDescBoardA::AcqAverager);
    rig.list.SetAttrLong(rig.user, "chAxInvertData", 1, false);
    rig.list.SetAttrLong(rig.user, "chAxThresholdEnable", 1, false);
    rig.channel->Update();
    UTlAttrList otherList(1);
    TRcAveragerChannelSetupBrisa copy(otherList, rig.chanDesc, RcCalibration);
    copy.Copy(*rig.channel);
    rig.channel.reset();
    EXPECT_TRUE(copy.GetInvertData(UTlVar::Status::Coherent));
    EXPECT_TRUE(copy.GetThresholdEnabled(UTlVar::Status::Coherent));
    copy.SaveSetup();
    copy.BackAnnotate();
    copy.AssignSetupDependencies(rig.acq);
    EXPECT_TRUE(copy.GetInvertData(UTlVar::Status::Coherent));
}

// Every module setting through its setter and the three kinds of value:
// the request at once, the current value adapted, the saved value at the
// next save.
TEST(TRcAveragerSetupBrisa, TypedAccessorsOfEveryModuleSetting)
{
    BrisaRig rig;
    TRcAveragerSetupBrisa& setup = rig.Make();
    rig.Mode(TRcDescBoardA::AcqPeakTDC);
    using Setup = TRcAveragerSetupBrisa;
    struct Case
    {
        const char* name;
        std::function<DDrStatus()> set;
        std::function<int32_t(const UTlVar::Status&)> get;
        int32_t asked;
        int32_t current;
    };
    const Case cases[] = {
        {"trigAlways", [&] { return setup.SetTrigAlways(Setup::TrigAlwaysOn); },
         [&](const UTlVar::Status& s) { return setup.GetTrigAlways(s); }, 1, 1},
        {"sync", [&] { return setup.SetSyncOnTrigOutSync(Setup::SyncOnTrigOutSyncOn); },
         [&](const UTlVar::Status& s) { return setup.GetSyncOnTrigOutSync(s); }, 1, 1},
        {"ditherEnable", [&] { return setup.SetDitherEnable(Setup::DitherEnableOn); },
         [&](const UTlVar::Status& s) { return setup.GetDitherEnable(s); }, 1, 1},
        {"ditherForce", [&] { return setup.SetDitherForce(Setup::DitherForceOn); },
         [&](const UTlVar::Status& s) { return setup.GetDitherForce(s); }, 1, 1},
        {"ditherRange", [&] { return setup.SetDitherRange(40); },
         [&](const UTlVar::Status& s) { return setup.GetDitherRange(s); }, 40, 31},
        {"interp", [&] { return setup.SetInterpEnable(Setup::InterpEnableOn); },
         [&](const UTlVar::Status& s) { return setup.GetInterpEnable(s); }, 1, 1},
        {"horz", [&] { return setup.SetHistoResoHorz(3); },
         [&](const UTlVar::Status& s) { return setup.GetHistoResoHorz(s); }, 3, 3},
        {"vert", [&] { return setup.SetHistoResoVert(9); },
         [&](const UTlVar::Status& s) { return setup.GetHistoResoVert(s); }, 9, 4},
    };
    for (const Case& c : cases) {
        const int32_t saved = c.get(UTlVar::Status::Saved);
        const DDrStatus status = c.set();
        EXPECT_EQ(status.GetCode(), c.asked == c.current ? VI_SUCCESS : MORVANE_WARN_SETUP_ADAPTED) << c.name;
        EXPECT_EQ(c.get(UTlVar::Status::Requested), c.asked) << c.name;
        EXPECT_EQ(c.get(UTlVar::Status::Coherent), c.current) << c.name;
        EXPECT_EQ(c.get(UTlVar::Status::Saved), saved) << c.name << ": saved at the next load only";
    }
    setup.SaveSetup();
    EXPECT_EQ(setup.GetInterpEnable(UTlVar::Status::Saved), 1);
    EXPECT_EQ(setup.GetDitherRange(UTlVar::Status::Saved), 31);
}

TEST(TRcAveragerChannelSetupBrisa, TypedAccessorsOfEveryChannelSetting)
{
    ChannelRig rig;
    TRcAveragerChannelSetupBrisa& channel = *rig.channel;
    rig.Mode(TRcDescBoardA::AcqPeakTDC);
    using Setup = TRcAveragerChannelSetupBrisa;
    EXPECT_EQ(channel.SetIncrement(static_cast<Setup::Increment>(0)).GetCode(), MORVANE_WARN_SETUP_ADAPTED);
    EXPECT_NE(channel.GetIncrement(UTlVar::Status::Coherent), 0) << "the empty increment is never current";
    EXPECT_EQ(channel.SetIncrement(Setup::IncrementByOne).GetCode(), VI_SUCCESS);
    EXPECT_EQ(channel.GetIncrement(UTlVar::Status::Coherent), 1);
    EXPECT_EQ(channel.SetInvertData(Setup::InvertDataOn).GetCode(), VI_SUCCESS);
    EXPECT_EQ(channel.GetInvertData(UTlVar::Status::Requested), 1);
    EXPECT_EQ(channel.GetInvertData(UTlVar::Status::Saved), 0);
    EXPECT_EQ(channel.SetThresholdEnabled(Setup::ThresholdEnabledOn).GetCode(), VI_SUCCESS);
    EXPECT_EQ(channel.GetThresholdEnabled(UTlVar::Status::Coherent), 1);
    EXPECT_EQ(channel.SetNoiseBaseEnabled(Setup::NoiseBaseEnabledOn).GetCode(), VI_SUCCESS);
    EXPECT_EQ(channel.GetNoiseBaseEnabled(UTlVar::Status::Coherent), 1);
    struct Case
    {
        const char* name;
        std::function<DDrStatus(double)> set;
        std::function<double(const UTlVar::Status&)> get;
    };
    const Case cases[] = {
        {"noise", [&](double v) { return channel.SetNoiseBase(v); },
         [&](const UTlVar::Status& s) { return channel.GetNoiseBase(s); }},
        {"threshold", [&](double v) { return channel.SetThreshold(v); },
         [&](const UTlVar::Status& s) { return channel.GetThreshold(s); }},
        {"start", [&](double v) { return channel.SetStartPeak(v); },
         [&](const UTlVar::Status& s) { return channel.GetStartPeak(s); }},
        {"valid", [&](double v) { return channel.SetValidPeak(v); },
         [&](const UTlVar::Status& s) { return channel.GetValidPeak(s); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.set(1e6).GetCode(), MORVANE_WARN_SETUP_ADAPTED) << c.name;
        EXPECT_EQ(c.get(UTlVar::Status::Requested), 1e6) << c.name;
        EXPECT_LT(c.get(UTlVar::Status::Coherent), 1e6) << c.name;
    }
}

} // namespace averager_brisa_test
