#include <gtest/gtest.h>

#include "DDrStatus.h"
#include "FailingAllocationsScope.h"
#include "MvStatusCodes.h"
#include "RcAveragerLevelCases.h"
#include "RcSetupTestSupport.h"
#include "TRcAveragerSetupHQxxx.h"
#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"
#include "TestPartsDesc.h"
#include "TestRoundingMode.h"

#include <cstdlib>
#include <iterator>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace averager_hqxxx_test {

using Gate = TRcAveragerSetupHQxxx::Gate;

// An averager descriptor of a chosen variant, channel count and analyzer
// memory; the demultiplexing factor a test sets.
class HQDesc : public TestPartsDesc
{
public:
    bool GetAvailableMode(AcqMode mode) const override
    {
        return mode == AcqDigitizer || mode == AcqAverager || mode == AcqPeakTDC || mode == AcqSSR;
    }
    AvgVariant GetAvgrVariant() const override { return variant; }
    int64_t GetAnalyzerMemorySamplesPerChannel(const AcqMode&) const override { return analyzer; }
    int32_t GetDigMuxFactor() const override { return demux; }
    int32_t GetNbrOfADCsPerChannel() const override { return 1; }
    int32_t GetNbrOfDigChannels() const override { return channels; }

    AvgVariant variant = 0;
    int64_t analyzer = 1 << 20;
    int32_t demux = 4;
    int32_t channels = 2;
};

class HQRig
{
public:
    explicit HQRig(int32_t variant, int32_t channels = 2)
        : acq(list, desc, false, false, RcPublish), luv(list, desc, RcPublish, true)
    {
        desc.variant = variant;
        desc.channels = channels;
        list.SetAttrOption("disableUpdate", 1, nullptr);
        for (int32_t channel = 0; channel < std::max(channels, 0); ++channel) {
            chanDescs.push_back(std::make_unique<TRcChanDesc>(desc, desc, nullptr, channel, 1, -1));
            chanSetups.push_back(std::make_unique<TRcChannelSetup>(list, *chanDescs.back(), RcPrivate));
        }
    }
    TRcAveragerSetupHQxxx& Make()
    {
        std::vector<TRcChannelSetup*> channels;
        for (const auto& setup : chanSetups) {
            channels.push_back(setup.get());
        }
        setup = std::make_unique<TRcAveragerSetupHQxxx>(list, desc, channels, acq, luv, RcPublish);
        return *setup;
    }
    void Mode(int32_t mode)
    {
        list.SetAttrLong(0, "mode", mode, false);
        acq.Update(false);
    }

    UTlAttrList list{1};
    HQDesc desc;
    TRcAcqSetup acq;
    TRcLUVSetup luv;
    std::vector<std::unique_ptr<TRcChanDesc>> chanDescs;
    std::vector<std::unique_ptr<TRcChannelSetup>> chanSetups;
    std::unique_ptr<TRcAveragerSetupHQxxx> setup;
};

int32_t GetLong(const TRcAveragerSetupHQxxx& setup, int32_t channel, const char* name,
                const UTlVar::Status& status = RcView::Coherent)
{
    int32_t value = -99;
    EXPECT_EQ(setup.GetAttribute(channel, name, &value, status).GetCode(), 0) << name;
    return value;
}

DDrStatus SetLong(TRcAveragerSetupHQxxx& setup, int32_t channel, const char* name, int32_t value)
{
    return setup.SetAttribute(channel, name, &value);
}

TEST(TRcAveragerSetupHQxxx, VariantsSetTheirLimitsGateMaximaAndPublishedPeakGroup)
{
    struct Case
    {
        int32_t variant;
        int32_t waveforms;
        int32_t robinsMax;
        int32_t segmentsMax;
        int32_t gates;
        int32_t gateType;
    };
    for (const Case& c :
         {Case{0, 1000, 1, 8191, 1, 0}, Case{1, 1, 0, 16384, 64, 0}, Case{2, 1000, 65536, 8191, 8192, 1}}) {
        HQRig rig(c.variant);
        TRcAveragerSetupHQxxx& setup = rig.Make();
        EXPECT_EQ(setup.GetNbrWaveforms(RcView::Coherent), c.waveforms) << c.variant;
        EXPECT_EQ(SetLong(setup, 1, "NbrRoundRobins", 1 << 20).GetCode(), MORVANE_WARN_SETUP_ADAPTED);
        EXPECT_EQ(GetLong(setup, 1, "NBRROUNDROBINS"), c.robinsMax) << c.variant;
        SetLong(setup, 1, "NBRSEGMENTS", 1 << 20);
        EXPECT_EQ(setup.GetMemSegments(RcView::Coherent), c.segmentsMax) << c.variant;
        std::vector<Gate> gates(static_cast<size_t>(c.gates) + 1, Gate{0, 16});
        EXPECT_EQ(setup.SetConfigArray(1, 0, gates.data(), c.gates + 1).GetCode(),
                  MORVANE_ERROR_BUFFER_OVERFLOW);
        EXPECT_EQ(setup.SetConfigArray(1, 1, gates.data(), c.gates).GetCode(), 0);
        EXPECT_EQ(GetLong(setup, 2, "GATETYPE"), c.gateType);
        EXPECT_EQ(setup.GetNewGatePara(), true);
        // Only one of the two peak groups carries the shared client names.
        int32_t codes = 0;
        const bool codesPublished = rig.list.GetAttrLong(0, "axValidDeltaPosPeakV", &codes) == 0;
        EXPECT_EQ(codesPublished, c.variant != 2) << c.variant;
    }
}

TEST(TRcAveragerSetupHQxxx, RowsAreKeptForAtMostTwoChannelsAndNoneWithoutChannels)
{
    HQRig four(0, 4);
    EXPECT_EQ(four.Make().GetNbrRows(), 2);
    HQRig one(0, 1);
    TRcAveragerSetupHQxxx& single = one.Make();
    EXPECT_EQ(single.GetNbrRows(), 1);
    EXPECT_EQ(single.IntChanNbr(0), 0);
    EXPECT_EQ(single.IntChanNbr(1), 0);
    HQRig none(0, 0);
    TRcAveragerSetupHQxxx& empty = none.Make();
    EXPECT_EQ(empty.GetNbrRows(), 0);
    EXPECT_EQ(empty.IntChanNbr(0), -1);
    int32_t value = 0;
    EXPECT_EQ(SetLong(empty, 0, "THRESHOLDENABLE", 1).GetCode(), MORVANE_ERROR_PARAM_STRING_INVALID);
    EXPECT_EQ(empty.GetAttribute(0, "GATETYPE", &value, RcView::Coherent).GetCode(),
              MORVANE_ERROR_PARAM_STRING_INVALID);
    EXPECT_EQ(empty.GetNbrConfigObjects(0, 0, &value).GetCode(), MORVANE_ERROR_PARAM_STRING_INVALID);
    EXPECT_EQ(empty.GetGatesSize(RcView::Saved, *one.chanDescs[0], &value).GetCode(),
              MORVANE_ERROR_PARAM_STRING_INVALID);
    EXPECT_EQ(empty.GetGateType(RcView::Saved, *one.chanDescs[0], &value).GetCode(),
              MORVANE_ERROR_PARAM_STRING_INVALID);
    // The instrument settings are still there.
    EXPECT_EQ(GetLong(empty, 0, "NBRSEGMENTS"), 1);
    EXPECT_EQ(empty.Update().GetCode(), 0);
}

TEST(TRcAveragerSetupHQxxx, NamesAreUpperCasedAndMatchedByPrefixInTableOrder)
{
    HQRig rig(0);
    TRcAveragerSetupHQxxx& setup = rig.Make();
    EXPECT_EQ(SetLong(setup, 2, "thresholdEnableXYZ", 1).GetCode(), 0);
    EXPECT_EQ(GetLong(setup, 2, "THRESHOLDENABLE"), 1);
    EXPECT_EQ(GetLong(setup, 1, "THRESHOLDENABLE"), 0) << "channel 1 is the other row";
    EXPECT_EQ(GetLong(setup, 0, "THRESHOLDENABLE"), 0) << "channel 0 is channel 1's row";
    EXPECT_EQ(GetLong(setup, 7, "THRESHOLDENABLE"), 1) << "a read clamps to channel 2";
    EXPECT_EQ(SetLong(setup, 7, "THRESHOLDENABLE", 1).GetCode(), MORVANE_ERROR_PARAM_STRING_INVALID);
    EXPECT_EQ(SetLong(setup, 1, "NbrSamplesOfTheRecord", 4000).GetCode(), 0);
    EXPECT_EQ(setup.GetMemSamples(RcView::Coherent), 4000);
    SetLong(setup, 1, "NOISEBASEENABLE", 1);
    EXPECT_EQ(GetLong(setup, 1, "NOISEBASEENABLE"), 0) << "threshold disabled";
    SetLong(setup, 1, "THRESHOLDENABLE", 1);
    EXPECT_EQ(GetLong(setup, 1, "NOISEBASEENABLE"), 1);
    EXPECT_EQ(SetLong(setup, 1, "NOSUCHNAME", 1).GetCode(), MORVANE_ERROR_PARAM_STRING_INVALID);
    EXPECT_EQ(SetLong(setup, 1, nullptr, 1).GetCode(), MORVANE_ERROR_PARAM_STRING_INVALID);
    const std::string tooLong = "MARKERLATCHMODE" + std::string(400, 'X');
    EXPECT_EQ(GetLong(setup, 1, tooLong.c_str()), 0);
    double level = 0;
    EXPECT_EQ(setup.GetAttribute(1, "VALIDDELTAPOSPEAKV", &level, RcView::Coherent).GetCode(), 0);
    EXPECT_GT(level, 0.0);
    EXPECT_EQ(GetLong(setup, 1, "VALIDDELTAPOSPEAK"), 16) << "the instrument code";
}

TEST(TRcAveragerSetupHQxxx, RecordLengthFollowsMemorySegmentsAndGranularity)
{
    HQRig rig(0);
    rig.desc.analyzer = 16384;
    TRcAveragerSetupHQxxx& setup = rig.Make();
    setup.SetMemSegments(4);
    setup.SetMemSamples(20000);
    setup.Update();
    // (16384 - 4 * 4) / 4 = 4092, a multiple of 4.
    EXPECT_EQ(setup.GetMemSamples(RcView::Coherent), 4092);
    rig.Mode(TRcDescBoardA::AcqSSR);
    setup.Update();
    EXPECT_EQ(setup.GetMemSamples(RcView::Coherent), 4096);
    setup.SetMemSamples(1003);
    setup.Update();
    EXPECT_EQ(setup.GetMemSamples(RcView::Coherent), 1000);

    rig.Mode(TRcDescBoardA::AcqPeakTDC);
    SetLong(setup, 1, "TDCHISTOGRAMMODE", 1);
    SetLong(setup, 1, "TDCHISTOGRAMDEPTH", 0);
    SetLong(setup, 1, "NBRROUNDROBINS", 100000);
    setup.SetNbrWaveforms(50);
    setup.Update();
    EXPECT_EQ(setup.GetNbrWaveforms(RcView::Coherent), 1);
    EXPECT_EQ(GetLong(setup, 1, "NBRROUNDROBINS"), 256) << "16 bits with increment 2";
}

// The histogram of the peak-TDC mode takes as many samples as its memory
// share holds, in whole steps of the granularity like every record length:
// a record asked longer than the histogram holds is the longest such record,
// which the next load keeps and which, asked again, is kept as it is.
TEST(TRcAveragerSetupHQxxx, HistogramRecordsStayInWholeGranularitySteps)
{
    struct Case
    {
        int32_t depth;
        int32_t resolution;
        int32_t segments;
    };
    const Case cases[] = {{1, 0, 1}, {1, 0, 3}, {1, 1, 1}, {1, 2, 5}, {1, 4, 2},
                          {0, 0, 1}, {0, 1, 3}, {0, 3, 1}, {0, 4, 7}};
    for (const Case& c : cases) {
        HQRig rig(0);
        rig.desc.analyzer = 16384;
        TRcAveragerSetupHQxxx& setup = rig.Make();
        const int32_t granularity = setup.GetGranularity();
        ASSERT_EQ(granularity, 4);
        rig.Mode(TRcDescBoardA::AcqPeakTDC);
        SetLong(setup, 1, "TDCHISTOGRAMMODE", 1);
        SetLong(setup, 1, "TDCHISTOGRAMDEPTH", c.depth);
        SetLong(setup, 1, "TDCHISTOGRAMHORZRES", c.resolution);
        setup.SetMemSegments(c.segments);
        setup.SetMemSamples(20000);
        setup.Update();
        const std::string what = "depth " + std::to_string(c.depth) + ", resolution " +
                                 std::to_string(c.resolution) + ", segments " + std::to_string(c.segments);
        const int32_t histogram = (16384 - 8 * c.segments) / (c.depth == 0 ? 2 : 4) >> c.resolution;
        const int32_t kept = setup.GetMemSamples(RcView::Coherent);
        EXPECT_EQ(kept, histogram / granularity * granularity) << what;
        setup.BackAnnotate();
        setup.Update();
        EXPECT_EQ(setup.GetMemSamples(RcView::Coherent), kept) << what << ": loaded again";
        EXPECT_EQ(SetLong(setup, 1, "NBRSAMPLES", kept).GetCode(), VI_SUCCESS) << what << ": asked again";
        setup.Update();
        EXPECT_EQ(setup.GetMemSamples(RcView::Coherent), kept) << what << ": asked again";
    }
}

// The histogram's round-robin limits hold only while it runs: another mode
// kept them, so an averager that had made a 16-bit histogram of increment 2
// took at most 256 round robins, and one after a 32-bit histogram of
// increment 1 took more than its variant's range.
TEST(TRcAveragerSetupHQxxx, RoundRobinsTakeTheVariantsRangeOutsideTheHistogram)
{
    struct Histogram
    {
        int32_t depth;
        int32_t increment;
    };
    struct Leave
    {
        int32_t mode;
        int32_t histogramMode;
    };
    const Histogram histograms[] = {{0, 1}, {0, 2}, {1, 1}, {1, 2}};
    const Leave leaves[] = {{TRcDescBoardA::AcqAverager, 1},
                            {TRcDescBoardA::AcqSSR, 1},
                            {TRcDescBoardA::AcqDigitizer, 1},
                            {TRcDescBoardA::AcqPeakTDC, 0}};
    const std::pair<int32_t, int32_t> variants[] = {{0, 1}, {1, 0}, {2, 65536}};
    for (const auto& [variant, most] : variants) {
        for (const Histogram& histogram : histograms) {
            for (const Leave& leave : leaves) {
                HQRig rig(variant);
                TRcAveragerSetupHQxxx& setup = rig.Make();
                rig.Mode(TRcDescBoardA::AcqPeakTDC);
                SetLong(setup, 1, "TDCHISTOGRAMMODE", 1);
                SetLong(setup, 1, "TDCHISTOGRAMDEPTH", histogram.depth);
                SetLong(setup, 1, "TDCHISTOGRAMINCREMENT", histogram.increment);
                SetLong(setup, 2, "TDCHISTOGRAMINCREMENT", histogram.increment);
                setup.Update();
                rig.Mode(leave.mode);
                SetLong(setup, 1, "TDCHISTOGRAMMODE", leave.histogramMode);
                SetLong(setup, 1, "NBRROUNDROBINS", 100000000);
                setup.Update();
                EXPECT_EQ(GetLong(setup, 1, "NBRROUNDROBINS"), most)
                    << variant << " " << histogram.depth << " " << histogram.increment << " " << leave.mode;
            }
        }
    }

    // The round robins a setup takes do not depend on what it ran before:
    // a setup that went through random configurations agrees with a new
    // one given the last of them.
    std::mt19937 random(896);
    const int32_t modes[] = {TRcDescBoardA::AcqDigitizer, TRcDescBoardA::AcqAverager,
                             TRcDescBoardA::AcqPeakTDC, TRcDescBoardA::AcqSSR};
    std::uniform_int_distribution<size_t> mode(0, std::size(modes) - 1);
    std::uniform_int_distribution<int32_t> choice(0, 1);
    std::uniform_int_distribution<int32_t> robins(1, 20000000);
    for (const int32_t variant : {0, 2}) {
        HQRig walked(variant);
        TRcAveragerSetupHQxxx& setup = walked.Make();
        for (int32_t trial = 0; trial < 40; ++trial) {
            const int32_t asked[] = {modes[mode(random)], choice(random), choice(random), 1 + choice(random),
                                     robins(random)};
            const auto configure = [&asked](HQRig& rig, TRcAveragerSetupHQxxx& target) {
                rig.Mode(asked[0]);
                SetLong(target, 1, "TDCHISTOGRAMMODE", asked[1]);
                SetLong(target, 1, "TDCHISTOGRAMDEPTH", asked[2]);
                SetLong(target, 1, "TDCHISTOGRAMINCREMENT", asked[3]);
                SetLong(target, 2, "TDCHISTOGRAMINCREMENT", asked[3]);
                SetLong(target, 1, "NBRROUNDROBINS", asked[4]);
                target.Update();
            };
            configure(walked, setup);
            HQRig fresh(variant);
            TRcAveragerSetupHQxxx& reference = fresh.Make();
            configure(fresh, reference);
            EXPECT_EQ(GetLong(setup, 1, "NBRROUNDROBINS"), GetLong(reference, 1, "NBRROUNDROBINS"))
                << variant << " " << trial;
        }
    }
}

// The peak readout accumulates as many waveforms as the variant allows,
// whatever the averager ran before: a histogram, which takes one waveform,
// left its limit in force, so after it the peak readout took a single
// waveform where a new setup takes the thousand asked.
TEST(TRcAveragerSetupHQxxx, ThePeakReadoutTakesTheVariantsWaveformsAfterAHistogram)
{
    const int32_t modes[] = {TRcDescBoardA::AcqDigitizer, TRcDescBoardA::AcqAverager,
                             TRcDescBoardA::AcqPeakTDC, TRcDescBoardA::AcqSSR};
    for (const int32_t variant : {0, 1, 2}) {
        for (const int32_t before : modes) {
            for (const int32_t histogram : {0, 1, 2, 3, 4}) {
                SCOPED_TRACE(std::to_string(variant) + " " + std::to_string(before) + " " +
                             std::to_string(histogram));
                const auto configure = [](HQRig& rig, TRcAveragerSetupHQxxx& target, int32_t mode,
                                          int32_t histogramMode) {
                    rig.Mode(mode);
                    SetLong(target, 1, "TDCHISTOGRAMMODE", histogramMode);
                    SetLong(target, 1, "NBRWAVEFORMS", 1000);
                    target.Update();
                };
                HQRig walked(variant);
                TRcAveragerSetupHQxxx& setup = walked.Make();
                configure(walked, setup, before, histogram);
                configure(walked, setup, TRcDescBoardA::AcqPeakTDC, 0);
                HQRig fresh(variant);
                TRcAveragerSetupHQxxx& reference = fresh.Make();
                configure(fresh, reference, TRcDescBoardA::AcqPeakTDC, 0);
                EXPECT_EQ(GetLong(reference, 1, "NBRWAVEFORMS"), variant == 1 ? 1 : 1000);
                EXPECT_EQ(GetLong(setup, 1, "NBRWAVEFORMS"), GetLong(reference, 1, "NBRWAVEFORMS"));
            }
        }
    }
}

// The delays' limits follow the granularity that the converters per channel
// give, as their step does: kept at the granularity of the construction, a
// doubled granularity left the largest delay off its step, so that a delay
// read back and asked again came back one step lower.
TEST(TRcAveragerSetupHQxxx, DelayLimitsAreWholeStepsOfTheGranularityInForce)
{
    struct Case
    {
        int32_t converters;
        int32_t granularity;
    };
    for (const Case& c : {Case{1, 4}, Case{2, 8}, Case{1, 4}}) {
        HQRig rig(2);
        rig.desc.values.maxChannelCombination = 2;
        TRcAveragerSetupHQxxx& setup = rig.Make();
        rig.luv.SetChannelCombination(c.converters, 1);
        rig.luv.Update();
        setup.SetStartDelay(1 << 30);
        setup.SetStopDelay(1 << 30);
        setup.Update();
        ASSERT_EQ(setup.GetGranularity(), c.granularity);
        const int32_t start = setup.GetStartDelay(RcView::Coherent);
        const int32_t stop = setup.GetStopDelay(RcView::Coherent);
        EXPECT_EQ(start, c.granularity * 1048575) << c.converters;
        EXPECT_EQ(stop, c.granularity * 65535) << c.converters;
        // Asked again as read back, nothing moves.
        setup.SetStartDelay(start);
        setup.SetStopDelay(stop);
        setup.Update();
        EXPECT_EQ(setup.GetStartDelay(RcView::Coherent), start) << c.converters;
        EXPECT_EQ(setup.GetStopDelay(RcView::Coherent), stop) << c.converters;
    }

    // Random delays and combinations: what one update gives lies on the
    // step and within the limits, and asked again it stays.
    std::mt19937 random(2);
    std::uniform_int_distribution<int32_t> converters(1, 2);
    std::uniform_int_distribution<int32_t> delay(0, 1 << 24);
    HQRig rig(2);
    rig.desc.values.maxChannelCombination = 2;
    TRcAveragerSetupHQxxx& setup = rig.Make();
    for (int32_t trial = 0; trial < 200; ++trial) {
        rig.luv.SetChannelCombination(converters(random), 1);
        rig.luv.Update();
        setup.SetStartDelay(delay(random));
        setup.SetStopDelay(delay(random) / 8);
        setup.Update();
        const int32_t step = setup.GetGranularity();
        const int32_t start = setup.GetStartDelay(RcView::Coherent);
        const int32_t stop = setup.GetStopDelay(RcView::Coherent);
        EXPECT_EQ(start % step, 0) << trial;
        EXPECT_EQ(stop % step, 0) << trial;
        EXPECT_LE(start, step * 1048575) << trial;
        EXPECT_LE(stop, step * 65535) << trial;
        setup.SetStartDelay(start);
        setup.SetStopDelay(stop);
        setup.Update();
        EXPECT_EQ(setup.GetStartDelay(RcView::Coherent), start) << trial;
        EXPECT_EQ(setup.GetStopDelay(RcView::Coherent), stop) << trial;
    }
}

TEST(TRcAveragerSetupHQxxx, HardwareCodesOfTheLevels)
{
    HQRig rig(2);
    TRcAveragerSetupHQxxx& setup = rig.Make();
    setup.Update();
    int32_t code = -1;
    ASSERT_EQ(setup.GetAttributeHW(1, "THRESHOLD", &code).GetCode(), 0);
    EXPECT_EQ(code, 0) << "the default is the lowest point";
    ASSERT_EQ(setup.GetAttributeHW(1, "VALIDDELTAPOSPEAKV", &code).GetCode(), 0);
    EXPECT_EQ(code, 16);
    ASSERT_EQ(setup.GetAttributeHW(1, "NOISEBASE", &code).GetCode(), 0);
    EXPECT_GE(code, -128);
    EXPECT_LE(code, 127);
    SetLong(setup, 1, "INVERTDATA", 1);
    setup.Update();
    ASSERT_EQ(setup.GetAttributeHW(1, "THRESHOLD", &code).GetCode(), 0);
    EXPECT_EQ(code, 255) << "inverted: counted from the top";
    EXPECT_EQ(setup.GetAttributeHW(1, "NBRSAMPLES", &code).GetCode(), MORVANE_ERROR_PARAM_STRING_INVALID);
    EXPECT_EQ(setup.GetAttributeHW(1, "VALIDDELTAPOSPEAK", &code).GetCode(),
              MORVANE_ERROR_PARAM_STRING_INVALID);
}

TEST(TRcAveragerSetupHQxxx, GatesAreAdaptedToTheRecordAndSavedOnSwitch)
{
    HQRig rig(1);
    rig.desc.demux = 8;
    TRcAveragerSetupHQxxx& setup = rig.Make();
    setup.SetMemSamples(1200);
    const Gate gates[3] = {{1000, 500}, {1000, 1500}, {1003, 7}};
    ASSERT_EQ(setup.SetConfigArray(1, 0, gates, 3).GetCode(), 0);
    setup.SetNewGatePara(false);
    setup.Update();
    EXPECT_TRUE(setup.GetNewGatePara());
    Gate read[3] = {};
    ASSERT_EQ(setup.GetConfigArray(1, 1, read, 3).GetCode(), 0);
    EXPECT_EQ(read[0].start, 700);
    EXPECT_EQ(read[0].length, 500);
    EXPECT_EQ(read[1].start, 0);
    EXPECT_EQ(read[1].length, 1200);
    EXPECT_EQ(read[2].start, 1002) << "multiples of 8 / 4";
    EXPECT_EQ(read[2].length, 6);
    int32_t count = 0;
    EXPECT_EQ(setup.GetNbrConfigObjects(1, 0, &count).GetCode(), 0);
    EXPECT_EQ(count, 3);
    int32_t total = 0;
    ASSERT_EQ(setup.GetGatesSize(RcView::Coherent, *rig.chanDescs[1], &total).GetCode(), 0);
    EXPECT_EQ(total, 256) << "the saved gate until a switch";
    setup.SaveSetupOnSwitch();
    ASSERT_EQ(setup.GetGatesSize(RcView::Coherent, *rig.chanDescs[1], &total).GetCode(), 0);
    EXPECT_EQ(total, 1706);

    ASSERT_EQ(setup.SetConfigArray(1, 0, nullptr, 0).GetCode(), 0);
    setup.Update();
    EXPECT_EQ(setup.GetNbrConfigObjects(1, 0, &count).GetCode(), 0);
    EXPECT_EQ(count, 1) << "at least one gate";
    EXPECT_EQ(setup.SetConfigArray(1, 2, gates, 1).GetCode(), MORVANE_ERROR_PARAM_STRING_INVALID);
    EXPECT_EQ(setup.SetConfigArray(3, 0, gates, 1).GetCode(), MORVANE_ERROR_PARAM_STRING_INVALID);
    EXPECT_EQ(setup.SetConfigArray(1, 0, gates, -1).GetCode(), MORVANE_ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(setup.GetConfigArray(1, 0, read, 65).GetCode(), MORVANE_ERROR_BUFFER_OVERFLOW);
}

TEST(TRcAveragerSetupHQxxx, AZeroDescriptorGranularityNeverDividesByZero)
{
    HQRig rig(2);
    rig.desc.demux = 0;
    TRcAveragerSetupHQxxx& setup = rig.Make();
    EXPECT_EQ(setup.GetGranularity(), 1);
    EXPECT_EQ(setup.Update().GetCode(), 0);
    HQRig copy(2);
    TRcAveragerSetupHQxxx& other = copy.Make();
    SetLong(setup, 1, "DITHERRANGE", 9);
    other.Copy(setup);
    EXPECT_EQ(GetLong(other, 1, "DITHERRANGE"), 9);
}

// A copy of an averager setup reads its choices by their names through its
// own list after the setup it came from is gone, and is set by them.
TEST(TRcAveragerSetupHQxxx, ACopyOutlivesTheSetupItCameFrom)
{
    HQRig copy(2);
    TRcAveragerSetupHQxxx& other = copy.Make();
    {
        HQRig rig(2);
        TRcAveragerSetupHQxxx& setup = rig.Make();
        ASSERT_EQ(SetLong(setup, 1, "TRIGRESYNC", 2).GetCode(), 0);
        ASSERT_EQ(SetLong(setup, 1, "TRIGALWAYS", 1).GetCode(), 0);
        ASSERT_EQ(SetLong(setup, 1, "GATETYPE", 2).GetCode(), 0);
        other.Copy(setup);
    }
    struct Case
    {
        int32_t channel;
        const char* name;
        const char* text;
    };
    for (const Case& c : {Case{0, "axTrigResync", "FreeRun"}, Case{0, "axTrigAlways", "On"},
                          Case{1, "chAxGateType", "Threshold"}}) {
        char text[64] = {};
        EXPECT_EQ(copy.list.GetAttrString(c.channel, c.name, text, sizeof text).GetCode(), 0) << c.name;
        EXPECT_STREQ(text, c.text) << c.name;
    }
    EXPECT_EQ(copy.list.SetAttrString(0, "axTrigResync", "Resync", false).GetCode(), 0);
    EXPECT_EQ(GetLong(other, 1, "TRIGRESYNC", UTlVar::Status::Requested), 1);
}

// A threshold below the offset shortens the noise-base scale to end at the
// threshold, one converter code per point. The code of a noise-base level
// is then the same as on the full scale: the level at the threshold of
// index i is code -i, and ten codes lower it is -i + 10. At the full
// scales below, the threshold less the offset divides to one last bit
// short of its whole number of codes.
TEST(TRcAveragerSetupHQxxx, ANoiseBaseBelowTheThresholdKeepsOneCodePerStep)
{
    struct Case
    {
        MvFixedFS fullScale;
        const char* offset;
        int32_t index;
    };
    for (const Case& c : {Case{15, "0", 127}, Case{15, "0", 122}, Case{13, "0", 126}, Case{17, "0.01", 120},
                          Case{20, "-0.02", 124}, Case{22, "0.01", 123}, Case{22, "0", 100}}) {
        HQRig rig(2);
        for (const auto& channel : rig.chanSetups) {
            channel->SetFullScale(c.fullScale);
            channel->SetOffset(std::stod(c.offset));
        }
        TRcAveragerSetupHQxxx& setup = rig.Make();
        setup.Update();
        const double fullScale = DDrChanSetupA::ConvertFullScaleToVolts(c.fullScale);
        const double step = fullScale / 256;
        double threshold = std::stod(c.offset) - fullScale / 2 + c.index * step;
        setup.SetAttribute(1, "THRESHOLD", &threshold);
        setup.Update();
        ASSERT_EQ(setup.GetAttribute(1, "THRESHOLD", &threshold, RcView::Coherent).GetCode(), 0);
        int32_t code = -1;
        ASSERT_EQ(setup.GetAttributeHW(1, "THRESHOLD", &code).GetCode(), 0);
        ASSERT_EQ(code, c.index) << c.fullScale << " " << c.offset;
        for (const int32_t below : {0, 10}) {
            double level = threshold - below * step;
            setup.SetAttribute(1, "NOISEBASE", &level);
            setup.Update();
            ASSERT_EQ(setup.GetAttributeHW(1, "NOISEBASE", &code).GetCode(), 0);
            EXPECT_EQ(code, below - c.index)
                << c.fullScale << " " << c.offset << " " << c.index << " " << below;
        }
    }
}

// With the data inverted a threshold one code below the offset leaves the
// noise base its whole scale, one converter code per point. Computed on its
// own scale, that threshold may come out a last bit above the code, and the
// noise base then took the scale from the threshold with two points fewer
// over nearly the same span, whose points lie between the codes.
TEST(TRcAveragerSetupHQxxx, AnInvertedThresholdOneCodeBelowTheOffsetKeepsTheNoiseBaseOnTheCodes)
{
    struct Case
    {
        MvFixedFS fullScale;
        const char* offset;
    };
    for (const Case& c : {Case{13, "0"}, Case{13, "0.6"}, Case{15, "0.01"}, Case{17, "0"}, Case{20, "-0.02"},
                          Case{22, "0.3"}, Case{22, "-0.1"}}) {
        HQRig rig(2);
        const double offset = std::stod(c.offset);
        for (const auto& channel : rig.chanSetups) {
            channel->SetFullScale(c.fullScale);
            channel->SetOffset(offset);
        }
        TRcAveragerSetupHQxxx& setup = rig.Make();
        SetLong(setup, 1, "INVERTDATA", 1);
        setup.Update();
        ASSERT_EQ(rig.chanSetups[0]->GetOffset(), offset) << c.offset;
        const double step = DDrChanSetupA::ConvertFullScaleToVolts(c.fullScale) / 256;
        double threshold = offset - step;
        setup.SetAttribute(1, "THRESHOLD", &threshold);
        setup.Update();
        for (const int32_t above : {0, 10, 100}) {
            double level = offset - step + above * step;
            setup.SetAttribute(1, "NOISEBASE", &level);
            setup.Update();
            double back = 0.0;
            ASSERT_EQ(setup.GetAttribute(1, "NOISEBASE", &back, RcView::Coherent).GetCode(), 0);
            EXPECT_NEAR(back, level, step * 1e-6) << c.fullScale << " " << c.offset << " " << above;
        }
    }
}

// A row's threshold, noise base and peak levels read back as rounding to
// nearest gives them, in every rounding mode of the calling program: the
// ends of their code scales were worked out from the full scale and the
// offset in the caller's mode, so every point of a scale moved with them.
// Requests on codes across the scales and a unit of the last place beside,
// the data straight and inverted, full scales and offsets of no exact
// binary value.
TEST(TRcAveragerSetupHQxxx, TheLevelsAreTheSameInEveryRoundingMode)
{
    const auto read = [](const RcAveragerLevelCase& c, const std::vector<RcAveragerLevelRequest>& asked) {
        HQRig rig(2);
        for (const auto& channel : rig.chanSetups) {
            channel->SetFullScale(c.fullScale);
            channel->SetOffset(c.offset);
        }
        TRcAveragerSetupHQxxx& setup = rig.Make();
        SetLong(setup, 1, "INVERTDATA", c.inverted);
        setup.Update();
        std::vector<double> levels;
        for (RcAveragerLevelRequest request : asked) {
            setup.SetAttribute(1, "THRESHOLD", &request.level);
            setup.SetAttribute(1, "NOISEBASE", &request.noiseBase);
            setup.SetAttribute(1, "VALIDDELTAPOSPEAKV", &request.peak);
            setup.Update();
            for (const char* name : {"THRESHOLD", "NOISEBASE", "VALIDDELTAPOSPEAKV"}) {
                double level = 0.0;
                setup.GetAttribute(1, name, &level, RcView::Coherent);
                levels.push_back(level);
            }
        }
        return levels;
    };
    constexpr int32_t codes = 256;
    for (const RcAveragerLevelCase& c : RcAveragerLevelCases) {
        const std::vector<RcAveragerLevelRequest> asked = RcAveragerLevelRequests(c, codes);
        EXPECT_EQ("", TestRoundingMode::FirstDifferenceInAnyMode([&] { return read(c, asked); }))
            << "full scale " << c.fullScale << ", offset " << c.offset << ", inverted " << c.inverted;
    }
}

// Attributes the setup publishes, on the instrument and on each row.
struct PublishedName
{
    int32_t channel;
    const char* name;
};
constexpr PublishedName PublishedNames[] = {{0, "axDitherRange"}, {0, "axSegments"},   {0, "axTrigTimeout"},
                                            {0, "axP2Signal"},    {1, "chAxGateType"}, {2, "chAxNoiseBase"}};

// A setup destroyed while memory runs out (a later part of an open failed,
// and every allocation after it fails too) takes its attributes out of the
// list without allocating: a destructor that throws ends the process.
TEST(TRcAveragerSetupHQxxx, ASetupDestroyedWhileMemoryRunsOutLeavesNoAttributeAndEndsNothing)
{
    for (const int32_t variant : {0, 2}) {
        EXPECT_EXIT(
            {
                HQRig rig(variant);
                rig.Make();
                {
                    const failing_allocations::FailingAllocations failing(1);
                    rig.setup.reset();
                }
                for (const PublishedName& published : PublishedNames) {
                    UTlAttrList::iterator entry;
                    if (rig.list.Find(published.name, published.channel, entry)) {
                        std::exit(2);
                    }
                }
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "")
            << "variant " << variant;
    }
}

// A construction that runs out of memory while it publishes its attributes
// leaves none of them in the list: no destructor takes them out, and the
// list would keep pointers to freed attributes.
TEST(TRcAveragerSetupHQxxx, AConstructionThatRunsOutOfMemoryLeavesNoAttributeInTheList)
{
    long number = 1;
    int32_t thrown = 0;
    for (;; ++number) {
        HQRig rig(2);
        bool failed = false;
        {
            const failing_allocations::FailingAllocations failing(number);
            try {
                rig.Make();
            } catch (const std::bad_alloc&) {
                failed = true;
            }
        }
        if (!failed) {
            // The names are those the whole setup publishes.
            for (const PublishedName& published : PublishedNames) {
                UTlAttrList::iterator entry;
                EXPECT_TRUE(rig.list.Find(published.name, published.channel, entry)) << published.name;
            }
            break;
        }
        ++thrown;
        for (const PublishedName& published : PublishedNames) {
            UTlAttrList::iterator entry;
            EXPECT_FALSE(rig.list.Find(published.name, published.channel, entry))
                << published.name << ", allocation " << number;
        }
    }
    EXPECT_GT(thrown, 1);
}

} // namespace averager_hqxxx_test
