#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "DDrStatus.h"
#include "FailingAllocationsScope.h"
#include "MvStatusCodes.h"
#include "RcSetupTestSupport.h"
#include "TRcTbSetup.h"
#include "TRcTbSetupDiscrete.h"
#include "TestRoundingMode.h"
#include "UTlAttrList.h"

namespace {

constexpr int32_t MemLargest = std::numeric_limits<int32_t>::max();

// A digitizer with that many samples of memory per channel and converters
// demultiplexed by that factor (the acquisition group of one converter).
std::unique_ptr<RcDesc> MemBoard(uint32_t memory, uint32_t demux)
{
    auto desc = RcDesc::Digitizer();
    desc->Field("memory", memory).Field("digDmxFact", demux);
    return desc;
}

struct MemRig
{
    explicit MemRig(const TRcDesc& desc, const UTlSetupBase::Visibility& visibility = RcPublish,
                    bool hasSar = true, bool externalMemory = false,
                    RcSetups::Grid grid = RcSetups::DiscreteGrid)
        : setups(list, desc, grid, visibility, false, hasSar, externalMemory), client(list)
    {}

    TRcTbSetup& tb() { return *setups.tb; }

    UTlAttrList list{1};
    RcSetups setups;
    RcClient client;
};

// The longest record whose segments, each rounded up to whole groups with
// its overhead, fit beside the reserved groups: searched sample by sample.
uint64_t MemLongestRecord(uint64_t memory, uint64_t group, uint64_t overhead, uint64_t reserved,
                          uint64_t segments)
{
    const auto available = static_cast<int64_t>(memory) - static_cast<int64_t>(group * reserved);
    for (uint64_t samples = memory / segments + 1; samples-- > 0;) {
        const uint64_t real = (samples + overhead + group - 1) / group * group;
        if (available >= 0 && real * segments <= static_cast<uint64_t>(available)) {
            return samples;
        }
    }
    return 0;
}

TEST(TRcTbSetupMemory, LongestRecordAgainstSampleSearch)
{
    for (const uint32_t demux : {16u, 1u}) {
        for (const uint64_t overhead : {0u, 100u, 1000u}) {
            for (const uint64_t reserved : {0u, 3u, 700u}) {
                const uint32_t memory = 50000;
                const auto desc = MemBoard(memory, demux);
                MemRig rig(*desc);
                rig.setups.conf.realNbrSamplesRule = RcSetups::Layout(overhead, reserved);
                for (const int32_t segments : {1, 3, 7}) {
                    rig.client.SetLong("segments", segments);
                    ASSERT_EQ(segments, rig.client.Long("segments"));
                    const uint64_t expected = MemLongestRecord(memory, demux, overhead, reserved, segments);
                    EXPECT_EQ(expected, rig.tb().MaxMemSamples())
                        << demux << ' ' << overhead << ' ' << reserved << ' ' << segments;
                    rig.client.SetLong("samples", MemLargest);
                    EXPECT_EQ(static_cast<int32_t>(expected), rig.client.Long("samples"));
                }
                const uint64_t real = (1 + overhead + demux - 1) / demux * demux;
                const uint64_t segmentsFit = (memory - demux * reserved) / real;
                EXPECT_EQ(static_cast<int32_t>(std::min<uint64_t>(segmentsFit, 200)),
                          rig.tb().MaxMemSegments())
                    << demux << ' ' << overhead << ' ' << reserved;
            }
        }
    }
}

// Reserved groups that take more than the memory leave none, never a
// wrapped-around count.
TEST(TRcTbSetupMemory, ReservedGroupsBeyondTheMemory)
{
    const auto desc = MemBoard(50000, 16);
    MemRig rig(*desc);
    rig.setups.conf.realNbrSamplesRule = RcSetups::Layout(0, 4000);
    rig.setups.Update();
    EXPECT_EQ(0u, rig.tb().MaxMemSamples());
    EXPECT_EQ(0, rig.tb().MaxMemSegments());
    EXPECT_EQ(0, rig.client.Long("samples"));
    EXPECT_EQ(1, rig.client.Long("segments")) << "the count of segments stays at least 1";
    // Reserved groups that come with long records only: a segment fits, its
    // record does not.
    rig.setups.conf.realNbrSamplesRule = [](const TestRcBoardConf::RealNbrSamplesCall& call) {
        return RcSetups::Layout(0, call.nominalSamples > 1 ? 4000 : 0)(call);
    };
    rig.client.SetLong("segments", 1);
    ASSERT_EQ(1, rig.client.Long("segments"));
    EXPECT_EQ(0u, rig.tb().MaxMemSamples());
    EXPECT_EQ(0, rig.client.Long("samples"));
}

TEST(TRcTbSetupMemory, StartOnTriggerOverhead)
{
    // Two converters on one channel, one converter each, no demultiplexing:
    // an acquisition group of 2 and an overhead of 2 x 640 + 2 samples per
    // segment. Two segments of one sample are asked for: a memory too small
    // for both keeps one segment, with the longest record that it holds.
    struct Case
    {
        uint32_t memory;
        int32_t segments;
        uint64_t record;
    };
    const Case cases[] = {{1282, 1, 1282}, {1283, 2, 1}, {5000, 2, 3718}};
    for (const Case& c : cases) {
        auto desc = MemBoard(c.memory, 1);
        desc->Field("stOnTrig", 1).Field("chIleave", 1).Field("nbrDigChan", 2);
        MemRig rig(*desc);
        rig.client.SetLong("input", 0x1);
        ASSERT_EQ(2, rig.tb().GetAcqGroup(RcView::Coherent));
        rig.client.SetLong("samples", 1);
        rig.client.SetLong("segments", 2);
        rig.setups.acq.SetAcqModeFlags(static_cast<TRcAcqSetup::AcqModeFlag>(1));
        rig.setups.Update();
        ASSERT_TRUE(rig.setups.acq.GetStartOnTrig(RcView::Coherent));
        EXPECT_EQ(c.segments, rig.client.Long("segments")) << c.memory;
        EXPECT_EQ(c.record, rig.tb().MaxMemSamples()) << c.memory;
    }
}

// The longest record and the most segments agree: the memory of a channel
// holds that many segments of that record, each with its overhead, and not
// one segment or one sample more.
TEST(TRcTbSetupMemory, StartOnTriggerRecordsAndSegmentsAgree)
{
    constexpr uint64_t overhead = 2 * 640 + 2;
    constexpr uint32_t memory = 100000;
    auto desc = MemBoard(memory, 1);
    desc->Field("stOnTrig", 1).Field("chIleave", 1).Field("nbrDigChan", 2);
    MemRig rig(*desc);
    rig.client.SetLong("input", 0x1);
    rig.setups.acq.SetAcqModeFlags(static_cast<TRcAcqSetup::AcqModeFlag>(1));
    rig.setups.Update();
    ASSERT_TRUE(rig.setups.acq.GetStartOnTrig(RcView::Coherent));
    const uint64_t total = 2 * uint64_t{memory};
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> records(1, 60000);
    for (int32_t trial = 0; trial < 40; ++trial) {
        const int32_t samples = records(random);
        rig.client.SetLong("segments", 1);
        rig.client.SetLong("samples", samples);
        ASSERT_EQ(samples, rig.client.Long("samples"));
        const int32_t segments = rig.tb().MaxMemSegments();
        EXPECT_EQ(static_cast<int32_t>(total / (samples + overhead)), segments) << samples;
        rig.client.SetLong("segments", segments);
        ASSERT_EQ(segments, rig.client.Long("segments"));
        EXPECT_LE(static_cast<uint64_t>(samples), rig.tb().MaxMemSamples()) << samples;
        EXPECT_GT((static_cast<uint64_t>(segments) + 1) * (static_cast<uint64_t>(samples) + overhead), total)
            << "one more segment would not hold the record";
    }
}

// A record and a number of segments asked together, as the memory
// configuration asks them, that fit the memory with their overheads are
// kept by one update, whatever record was in force before, and the next
// update, of the memory alone or of the whole setup, changes nothing. A
// pair that does not fit is limited once and stays as limited.
TEST(TRcTbSetupMemory, StartOnTriggerRecordAndSegmentsAskedTogether)
{
    constexpr int64_t overhead = 2 * 640 + 2;
    constexpr uint32_t memory = 100000;
    constexpr int64_t total = 2 * int64_t{memory};
    auto desc = MemBoard(memory, 1);
    desc->Field("stOnTrig", 1).Field("chIleave", 1).Field("nbrDigChan", 2);
    MemRig rig(*desc);
    rig.client.SetLong("input", 0x1);
    rig.setups.acq.SetAcqModeFlags(static_cast<TRcAcqSetup::AcqModeFlag>(1));
    rig.setups.Update();
    ASSERT_TRUE(rig.setups.acq.GetStartOnTrig(RcView::Coherent));
    rig.list.SetAttrOption("disableUpdate", 1, nullptr);
    struct Pair
    {
        int32_t samples;
        int32_t segments;
    };
    const auto ask = [&](const Pair& pair, bool wholeSetup) {
        rig.client.SetLong("samples", pair.samples);
        rig.client.SetLong("segments", pair.segments);
        if (wholeSetup) {
            rig.setups.Update();
        } else {
            rig.tb().UpdateOptimizedForConfigMemory(false);
        }
        return Pair{rig.client.Long("samples"), rig.client.Long("segments")};
    };
    const auto fits = [](const Pair& pair) { return pair.segments * (pair.samples + overhead) <= total; };
    struct Case
    {
        Pair before;
        Pair asked;
    };
    const Case cases[] = {
        {{60000, 1}, {1000, 50}},  {{100000, 1}, {10000, 4}}, {{198718, 1}, {1, 155}},
        {{1000, 50}, {60000, 3}},  {{60000, 3}, {40000, 4}},  {{5000, 10}, {100, 2000}},
        {{198718, 1}, {60000, 4}}, {{1, 155}, {198718, 2}},
    };
    std::vector<Case> trials(std::begin(cases), std::end(cases));
    std::mt19937 random(11);
    std::uniform_int_distribution<int32_t> records(1, 200000);
    std::uniform_int_distribution<int32_t> counts(1, 200);
    for (int32_t trial = 0; trial < 40; ++trial) {
        trials.push_back({{records(random), 1}, {records(random) / counts(random) + 1, counts(random)}});
    }
    for (const bool wholeSetup : {false, true}) {
        for (const Case& c : trials) {
            ask(c.before, true);
            const Pair kept = ask(c.asked, wholeSetup);
            const Pair again = ask(c.asked, wholeSetup);
            const std::string what =
                std::to_string(c.before.samples) + "x" + std::to_string(c.before.segments) + " then " +
                std::to_string(c.asked.samples) + "x" + std::to_string(c.asked.segments) +
                (wholeSetup ? " (setup)" : " (memory)");
            EXPECT_TRUE(fits(kept)) << what;
            if (fits(c.asked)) {
                EXPECT_EQ(c.asked.samples, kept.samples) << what;
                EXPECT_EQ(c.asked.segments, kept.segments) << what;
            }
            EXPECT_EQ(kept.samples, again.samples) << what;
            EXPECT_EQ(kept.segments, again.segments) << what;
        }
    }
}

TEST(TRcTbSetupMemory, ModesOfOneSegment)
{
    auto desc = MemBoard(50000, 16);
    desc->Field("mode", 1, 9).Field("mode", 1, 11).Field("chIleave", 1).Field("extClk", 0x1F);
    struct Case
    {
        int32_t mode;
        int32_t flag;
        MvCkState clock;
        uint64_t samples;
    };
    // A segment takes 10 samples more, in groups of 16, except in the QW1066
    // FIFO, which takes the whole memory; the start-stop clock has the
    // start-on-trigger overhead of 640 + 16 instead.
    const Case cases[] = {
        {TRcDescBoardA::AcqFpgaInternal, TRcDescBoardA::FlagNormal, MvCkInternal, 49990},
        {TRcDescBoardA::AcqQW1066, TRcDescBoardA::FlagFifoContinuous, MvCkInternal, 50000},
        {TRcDescBoardA::AcqDigitizer, TRcDescBoardA::FlagNormal, MvCkExtStartStop, 49344},
    };
    for (const Case& c : cases) {
        MemRig rig(*desc);
        rig.setups.conf.realNbrSamplesRule = RcSetups::Layout(10, 0);
        rig.setups.acq.SetAcqMode(c.mode);
        rig.setups.acq.SetAcqModeFlags(static_cast<TRcAcqSetup::AcqModeFlag>(c.flag));
        rig.tb().SetClockState(c.clock, false);
        rig.setups.Update();
        ASSERT_EQ(c.mode, rig.setups.acq.GetAcqMode(RcView::Coherent));
        ASSERT_EQ(c.flag, rig.setups.acq.GetAcqModeFlags(RcView::Coherent));
        EXPECT_EQ(1, rig.tb().MaxMemSegments()) << c.mode;
        EXPECT_EQ(MORVANE_WARN_SETUP_ADAPTED, rig.client.SetLong("segments", 5));
        EXPECT_EQ(1, rig.client.Long("segments"));
        EXPECT_EQ(c.samples, rig.tb().MaxMemSamples()) << c.mode;
    }
}

TEST(TRcTbSetupMemory, BanksOfTheSarMode)
{
    const auto desc = MemBoard(50000, 16);
    {
        MemRig rig(*desc);
        rig.setups.Update();
        EXPECT_EQ(0, rig.tb().SetMemBanks(1).GetCode());
        EXPECT_EQ(TRcDescBoardA::FlagNormal, rig.setups.acq.GetAcqModeFlags(RcView::Coherent));
        EXPECT_FALSE(rig.tb().GetSetupChanged());
        EXPECT_EQ(MORVANE_WARN_SETUP_ADAPTED, rig.tb().SetMemBanks(2).GetCode()) << "one bank until SAR";
        EXPECT_TRUE(rig.tb().GetSetupChanged());
        EXPECT_EQ(TRcDescBoardA::FlagSAR, rig.setups.acq.GetAcqModeFlags(RcView::Coherent));
        rig.setups.Update();
        EXPECT_EQ(2, rig.client.Long("banks"));
        EXPECT_EQ(24992u, rig.tb().MaxMemSamples()) << "half the memory a bank, in whole groups";
        EXPECT_EQ(MORVANE_WARN_SETUP_ADAPTED, rig.client.SetLong("banks", 1000));
        EXPECT_EQ(200, rig.client.Long("banks"));
    }
    for (const bool calibration : {true, false}) {
        MemRig rig(*desc, calibration ? RcCalibration : RcPublish, calibration);
        rig.tb().SetMemBanks(2);
        EXPECT_EQ(calibration, rig.setups.acq.GetAcqModeFlags(RcView::Coherent) == TRcDescBoardA::FlagSAR);
        rig.setups.Update();
        EXPECT_EQ(1, rig.tb().GetMemBanks(RcView::Coherent));
    }
}

// A client that locked the banks keeps the library's writes away from them:
// banks asked for then are refused, and SAR stays off. Switched on by the
// refused request, SAR gave the locked single bank a second one at the next
// update.
TEST(TRcTbSetupMemory, BanksRefusedByTheirLockLeaveSarOff)
{
    const auto desc = MemBoard(50000, 16);
    MemRig rig(*desc);
    rig.setups.Update();
    ASSERT_EQ(0, rig.list.SetAttrLong(0, "banks", 1, true).GetCode());
    for (const int32_t banks : {2, 3}) {
        SCOPED_TRACE(banks);
        EXPECT_EQ(MORVANE_ERROR_ATTR_IS_LOCKED, rig.tb().SetMemBanks(banks).GetCode());
        EXPECT_EQ(TRcDescBoardA::FlagNormal, rig.setups.acq.GetAcqModeFlags(RcView::Requested));
        EXPECT_FALSE(rig.tb().GetSetupChanged());
        rig.setups.Update();
        EXPECT_EQ(TRcDescBoardA::FlagNormal, rig.setups.acq.GetAcqModeFlags(RcView::Coherent));
        EXPECT_EQ(1, rig.client.Long("banks"));
    }
    ASSERT_EQ(0, rig.list.SetAttrLock(0, "banks", 0).GetCode());
    rig.tb().SetMemBanks(3);
    rig.setups.Update();
    EXPECT_EQ(3, rig.client.Long("banks")) << "unlocked, the banks come with SAR";
}

// Two SAR banks taken and loaded, as a start leaves them.
void LoadTwoSarBanks(MemRig& rig)
{
    rig.setups.Update();
    rig.tb().SetMemBanks(2);
    rig.setups.Update();
    ASSERT_EQ(2, rig.tb().GetMemBanks(RcView::Coherent));
    rig.setups.SaveSetup();
}

// Banks asked for again after the mode option left SAR: the count matches
// the banks last loaded, yet the option in force is no longer SAR, which
// alone allows more than one bank. Compared with the loaded count only, the
// request was taken for no change and came down to one bank, while any
// other count switched SAR on.
TEST(TRcTbSetupMemory, BanksAskedAgainAfterTheOptionLeftSarSwitchItOnAgain)
{
    const auto desc = MemBoard(50000, 16);
    for (const int32_t banks : {2, 3}) {
        SCOPED_TRACE(banks);
        MemRig rig(*desc);
        LoadTwoSarBanks(rig);
        rig.setups.acq.SetAcqModeFlags(TRcDescBoardA::FlagNormal);
        rig.setups.Update();
        ASSERT_EQ(TRcDescBoardA::FlagNormal, rig.setups.acq.GetAcqModeFlags(RcView::Coherent));
        ASSERT_EQ(1, rig.tb().GetMemBanks(RcView::Coherent));
        ASSERT_FALSE(rig.tb().GetSetupChanged());
        rig.tb().SetMemBanks(banks);
        EXPECT_EQ(TRcDescBoardA::FlagSAR, rig.setups.acq.GetAcqModeFlags(RcView::Coherent));
        EXPECT_TRUE(rig.tb().GetSetupChanged());
        rig.setups.Update();
        EXPECT_EQ(banks, rig.tb().GetMemBanks(RcView::Coherent));
    }
}

// A mode option written by name while the updates are suspended (as a
// configuration writes) waits as the request; banks asked for then need SAR
// and replace it. Compared with the option in force only, SAR was taken as
// already on: the option written by name came into force at the next update
// and the banks came down to one, after the banks had been granted.
TEST(TRcTbSetupMemory, BanksAskedWhileANormalOptionWaitsKeepSar)
{
    const auto desc = MemBoard(50000, 16);
    for (const int32_t banks : {2, 3}) {
        SCOPED_TRACE(banks);
        MemRig rig(*desc);
        LoadTwoSarBanks(rig);
        ASSERT_EQ(TRcDescBoardA::FlagSAR, rig.setups.acq.GetAcqModeFlags(RcView::Coherent));
        ASSERT_EQ(0, rig.list.SetAttrOption("disableUpdate", 1, nullptr).GetCode());
        ASSERT_EQ(0, rig.client.SetLong("modeOption", TRcDescBoardA::FlagNormal));
        ASSERT_EQ(TRcDescBoardA::FlagSAR, rig.setups.acq.GetAcqModeFlags(RcView::Coherent));
        EXPECT_LE(rig.tb().SetMemBanks(banks).GetSeverity(), 1);
        EXPECT_EQ(TRcDescBoardA::FlagSAR, rig.setups.acq.GetAcqModeFlags(RcView::Requested));
        bool updateNeeded = false;
        ASSERT_EQ(0, rig.list.SetAttrOption("disableUpdate", 0, &updateNeeded).GetCode());
        EXPECT_TRUE(updateNeeded);
        rig.setups.Update();
        EXPECT_EQ(TRcDescBoardA::FlagSAR, rig.setups.acq.GetAcqModeFlags(RcView::Coherent));
        EXPECT_EQ(banks, rig.tb().GetMemBanks(RcView::Coherent));
    }
}

TEST(TRcTbSetupMemory, MemoryUsages)
{
    struct Case
    {
        uint32_t demux;
        bool external;
        int32_t mode;
        bool sar;
        int32_t initial;
        int32_t offered;
    };
    const Case cases[] = {
        {0, false, 0, false, 0, 0x1}, {0, true, 0, false, 1, 0x2}, {1, false, 0, false, 0, 0x1},
        {1, true, 0, false, 1, 0x7},  {1, true, 0, true, 0, 0x1},  {1, true, 8, false, 2, 0x4},
    };
    for (const Case& c : cases) {
        auto desc = MemBoard(1 << 20, 16);
        desc->Field("dmxType", c.demux).Field("mode", 1, 8);
        MemRig rig(*desc, RcPublish, true, c.external);
        EXPECT_EQ(c.mode == 0 && !c.sar ? c.initial : c.external, rig.client.Long("memoryUsage"));
        rig.setups.acq.SetAcqMode(c.mode);
        if (c.sar) {
            rig.setups.acq.SetAcqModeFlags(TRcDescBoardA::FlagSAR);
        }
        rig.setups.Update();
        EXPECT_EQ(c.initial, rig.client.Long("memoryUsage")) << c.demux << ' ' << c.external << ' ' << c.mode;
        for (int32_t usage = 0; usage < TRcTbSetup::NbrMemoryUsages; ++usage) {
            rig.client.SetLong("memoryUsage", usage);
            EXPECT_EQ((c.offered & (1 << usage)) != 0, rig.client.Long("memoryUsage") == usage)
                << c.demux << ' ' << c.external << ' ' << c.mode << ' ' << usage;
        }
        EXPECT_EQ(rig.tb().GetMemUsage(RcView::Coherent), rig.setups.conf.lastRealNbrSamples.memoryUsage);
    }
}

TEST(TRcTbSetupMemory, UpdateForAMemoryChangeAlone)
{
    const auto desc = MemBoard(50000, 16);
    MemRig rig(*desc);
    rig.setups.Update();
    ASSERT_FALSE(rig.tb().GetSetupChanged());
    rig.list.SetAttrOption("disableUpdate", 1, nullptr);
    rig.client.SetLong("samples", 1000);
    rig.client.SetLong("ckType", MvCkExtRef10MHz);
    rig.tb().UpdateOptimizedForConfigMemory(false);
    EXPECT_EQ(1000, rig.client.Long("samples"));
    EXPECT_EQ(MvCkInternal, rig.client.Long("ckType")) << "the clock waits for a full update";
    rig.tb().SetSetupChanged();
    rig.tb().UpdateOptimizedForConfigMemory(false);
    EXPECT_EQ(MvCkExtRef10MHz, rig.client.Long("ckType"));
    EXPECT_FALSE(rig.tb().GetSetupChanged());
    // The delay between channels reaches the memory layout, within 1 ms.
    EXPECT_EQ(0, rig.tb().SetMaxInterChannelDelay(5e-4).GetCode());
    rig.tb().UpdateOptimizedForConfigMemory(false);
    EXPECT_EQ(5e-4, rig.setups.conf.lastRealNbrSamples.maxInterChannelDelay);
    rig.tb().SetMaxInterChannelDelay(1.0);
    rig.setups.Update();
    EXPECT_EQ(1e-3, rig.tb().GetMaxInterChannelDelay(RcView::Coherent));
    EXPECT_EQ(1.0, rig.tb().GetMaxInterChannelDelay(RcView::Requested));
}

// With no overhead the record's length does not depend on the interval: the
// best interval is the shortest offered one whose window covers the time.
TEST(TRcTbSetupMemory, BestIntervalAgainstGridSearch)
{
    const auto desc = MemBoard(10000, 16);
    MemRig rig(*desc);
    rig.setups.Update();
    std::vector<double> offered;
    for (int32_t rate = 0; rate < TRcTbSetupDiscrete::NbrSampRates; ++rate) {
        const int32_t place = rate % 7;
        if (rate >= 56 && rate <= 105 && place != 1 && place != 6) {
            offered.push_back(TRcTbSetupDiscrete::s_sampIntervals[rate]);
        }
    }
    std::sort(offered.begin(), offered.end());
    std::mt19937 random(3);
    std::uniform_real_distribution<double> exponent(-6.0, 2.0);
    for (const uint64_t maxSamples : {uint64_t{100}, uint64_t{1} << 40}) {
        const double samples = static_cast<double>(std::min<uint64_t>(maxSamples, 10000));
        for (int32_t trial = 0; trial < 40; ++trial) {
            const double window = std::pow(10.0, exponent(random));
            const auto fitting = std::find_if(offered.begin(), offered.end(),
                                              [&](double interval) { return samples * interval >= window; });
            const bool reachable = fitting != offered.end();
            const double expected = reachable ? *fitting : offered.back();
            double interval = 0.0;
            uint64_t nominal = 0;
            const DDrStatus status =
                TRcTbSetup::BestSampInterval(rig.tb(), maxSamples, window, &interval, &nominal);
            EXPECT_EQ(reachable ? 0 : MORVANE_ERROR_SETUP_NOT_AVAILABLE, status.GetCode()) << window;
            EXPECT_EQ(expected, interval) << window;
            EXPECT_EQ(static_cast<uint64_t>(std::floor(window / expected + 0.5)), nominal) << window;
            EXPECT_EQ(1e-7, rig.tb().GetSampInterval(RcView::Coherent)) << "the setup as found";
            EXPECT_EQ(10000, rig.client.Long("samples"));
        }
    }
}

TEST(TRcTbSetupMemory, BestIntervalEdges)
{
    auto desc = MemBoard(10000, 16);
    desc->Field("extClk", 0x1F);
    MemRig rig(*desc);
    rig.client.SetLong("samples", 4000);
    double interval = 0.0;
    uint64_t nominal = 0;
    // A window that 10000 samples of 1 us cover exactly.
    EXPECT_EQ(0, TRcTbSetup::BestSampInterval(rig.tb(), 1 << 20, 0.01, &interval, &nominal).GetCode());
    EXPECT_EQ(1e-6, interval);
    EXPECT_EQ(10000u, nominal);
    EXPECT_EQ(4000, rig.client.Long("samples"));
    // Out of reach of the longest interval: its window, and the error.
    EXPECT_EQ(MORVANE_ERROR_SETUP_NOT_AVAILABLE,
              TRcTbSetup::BestSampInterval(rig.tb(), 1 << 20, 1e6, &interval, &nominal).GetCode());
    EXPECT_EQ(1e-2, interval);
    EXPECT_EQ(100000000u, nominal);
    // An endless window: the count stops at the largest 32 bits hold.
    EXPECT_EQ(MORVANE_ERROR_SETUP_NOT_AVAILABLE,
              TRcTbSetup::BestSampInterval(rig.tb(), 1 << 20, std::numeric_limits<double>::infinity(),
                                           &interval, &nominal)
                  .GetCode());
    EXPECT_EQ(static_cast<uint64_t>(MemLargest), nominal);
    EXPECT_EQ(VI_ERROR_PARAMETER3,
              TRcTbSetup::BestSampInterval(rig.tb(), 1, std::nan(""), &interval, &nominal).GetCode());
    EXPECT_EQ(VI_ERROR_PARAMETER4,
              TRcTbSetup::BestSampInterval(rig.tb(), 1, 1.0, nullptr, &nominal).GetCode());
    EXPECT_EQ(VI_ERROR_PARAMETER5,
              TRcTbSetup::BestSampInterval(rig.tb(), 1, 1.0, &interval, nullptr).GetCode());
    // Under an external clock the internal clock's request is what comes back.
    rig.tb().SetSampInterval(2e-6);
    rig.setups.Update();
    rig.client.SetLong("ckType", MvCkExtContinuous);
    ASSERT_EQ(1e-8, rig.tb().GetSampInterval(RcView::Coherent));
    EXPECT_EQ(0, TRcTbSetup::BestSampInterval(rig.tb(), 1 << 20, 0.04, &interval, &nominal).GetCode());
    EXPECT_EQ(4e-6, interval);
    EXPECT_EQ(10000u, nominal);
    EXPECT_EQ(2e-6, rig.tb().GetIntCkSampInterval(RcView::Coherent));
    EXPECT_EQ(2e-6, rig.tb().GetIntCkSampInterval(RcView::Requested));
    EXPECT_EQ(1e-8, rig.tb().GetSampInterval(RcView::Coherent));
    EXPECT_EQ(MvCkExtContinuous, rig.client.Long("ckType"));
}

// The search and its nominal count are those of rounding to nearest in every
// rounding mode of the calling program: a window of 7.5e-8 s over 10 ns is
// 7.4999999999999991 intervals to nearest, 7 samples, but 7.5 rounding
// upward, 8, and 0.0625 s over 1 ms is 62.5, 63 samples, but
// 62.499999999999993 rounding downward, 62.
TEST(TRcTbSetupMemory, BestIntervalIsTheSameInEveryRoundingMode)
{
    const auto desc = MemBoard(10000, 16);
    MemRig rig(*desc);
    rig.setups.Update();
    for (const double steps : {3.5, 62.5, 12.5, 7.5, 1.5}) {
        for (const double interval : {2e-9, 1e-8, 2e-7, 4e-6, 1e-3}) {
            const double window = steps * interval;
            const auto maxSamples = static_cast<uint64_t>(std::ceil(steps));
            double nearestInterval = 0.0;
            uint64_t nearestNominal = 0;
            TRcTbSetup::BestSampInterval(rig.tb(), maxSamples, window, &nearestInterval, &nearestNominal);
            for (const int mode : TestRoundingMode::Modes) {
                const TestRoundingMode rounding(mode);
                double found = 0.0;
                uint64_t nominal = 0;
                TRcTbSetup::BestSampInterval(rig.tb(), maxSamples, window, &found, &nominal);
                EXPECT_EQ(nearestInterval, found) << window << " " << TestRoundingMode::Name(mode);
                EXPECT_EQ(nearestNominal, nominal) << window << " " << TestRoundingMode::Name(mode);
            }
        }
    }
}

// The nominal count is the window over the interval to the nearest integer,
// halves up: a quotient one unit of the last place below a half is 0, though
// adding 0.5 to it in doubles gives 1.
TEST(TRcTbSetupMemory, BestIntervalRoundsTheNominalCountToTheNearest)
{
    // A module of 100 MS/s at most: a quotient just below a half is reached
    // by a window only at intervals whose mantissa exceeds 4/3 (1e-8 has
    // 1.34, 1e-9 1.07).
    auto desc = std::make_unique<RcDesc>();
    desc->BuildNewFrontend(2, 4);
    desc->BuildNewDigitizer(0, 1);
    desc->BuildNewTimebase(0, 98, 0);
    desc->BuildNewTrigger(0, 1);
    desc->BuildNewSupport(0);
    desc->Recode();
    desc->Field("memory", 10000).Field("digDmxFact", 16);
    MemRig rig(*desc);
    rig.setups.Update();
    double shortest = 0.0;
    uint64_t nominal = 0;
    ASSERT_EQ(0, TRcTbSetup::BestSampInterval(rig.tb(), 1 << 20, 1e-15, &shortest, &nominal).GetCode());
    ASSERT_EQ(1e-8, shortest);
    const double belowHalf = std::nextafter(0.5, 0.0);
    struct Case
    {
        double quotient;
        uint64_t expected;
    };
    for (const Case& c : {Case{belowHalf, 0}, Case{0.5, 1}}) {
        // The window whose quotient by the shortest interval is exactly the case's.
        double window = c.quotient * shortest;
        while (window / shortest > c.quotient) {
            window = std::nextafter(window, 0.0);
        }
        while (window / shortest < c.quotient) {
            window = std::nextafter(window, 1.0);
        }
        ASSERT_EQ(c.quotient, window / shortest);
        double interval = 0.0;
        EXPECT_EQ(0, TRcTbSetup::BestSampInterval(rig.tb(), 1 << 20, window, &interval, &nominal).GetCode());
        EXPECT_EQ(shortest, interval) << c.quotient;
        EXPECT_EQ(c.expected, nominal) << c.quotient;
    }
}

// The search is a question: requests the setup could not grant are still
// there afterwards, so the record and the interval asked for come back once
// the setup allows them again.
TEST(TRcTbSetupMemory, BestIntervalKeepsTheRequestsItCouldNotGrant)
{
    const auto desc = MemBoard(10000, 16);
    for (const RcSetups::Grid grid : {RcSetups::DiscreteGrid, RcSetups::FineGrid}) {
        MemRig rig(*desc, RcPublish, true, false, grid);
        rig.client.SetLong("samples", 25000);
        rig.tb().SetSampInterval(1e-12);
        rig.setups.Update();
        ASSERT_EQ(10000, rig.tb().GetMemSamples(RcView::Coherent)) << grid;
        const double shortest = rig.tb().GetIntCkSampInterval(RcView::Coherent);
        const double asked = rig.tb().GetIntCkSampInterval(RcView::Requested);
        ASSERT_LT(asked, shortest) << grid;
        for (const double window : {1e-6, 0.01, 1e6}) {
            double interval = 0.0;
            uint64_t nominal = 0;
            TRcTbSetup::BestSampInterval(rig.tb(), 1 << 20, window, &interval, &nominal);
            EXPECT_EQ(25000, rig.tb().GetMemSamples(RcView::Requested)) << grid << ' ' << window;
            EXPECT_EQ(10000, rig.tb().GetMemSamples(RcView::Coherent)) << grid << ' ' << window;
            EXPECT_DOUBLE_EQ(asked, rig.tb().GetIntCkSampInterval(RcView::Requested))
                << grid << ' ' << window;
            EXPECT_EQ(shortest, rig.tb().GetIntCkSampInterval(RcView::Coherent)) << grid << ' ' << window;
        }
    }
}

// The search leaves the trigger hold-off as it found it, also on a board
// whose hold-off counter runs coarser at the longer intervals tried: each
// update there rounds the hold-off to that counter's steps, which the
// interval put back did not undo.
TEST(TRcTbSetupMemory, BestIntervalKeepsTheHoldOff)
{
    auto desc = MemBoard(10000, 16);
    desc->BuildNewTrigger(1, 1);
    desc->Field("trHldOff", 1);
    struct Case
    {
        double holdOff;
        double window;
    };
    // 3 and 5 fine steps are 0.75 and 1.25 coarse ones.
    const Case cases[] = {{3e-7, 0.01}, {5e-7, 0.01}, {3e-7, 1.0}, {5e-7, 1e6}, {3e-7, 1e-6}};
    for (const RcSetups::Grid grid : {RcSetups::DiscreteGrid, RcSetups::FineGrid}) {
        for (const Case& c : cases) {
            MemRig rig(*desc, RcPublish, true, false, grid);
            rig.tb().SetSampInterval(1e-7);
            rig.setups.Update();
            const double found = rig.tb().GetSampInterval(RcView::Coherent);
            rig.setups.conf.holdOffResolutionRule = [found](const TRcTbSetup& tb) {
                return tb.GetSampInterval(RcView::Coherent) < 2 * found ? 1e-7 : 4e-7;
            };
            rig.tb().SetTrigHoldByTimeValue(c.holdOff);
            rig.setups.Update();
            ASSERT_NEAR(c.holdOff, rig.client.Double("trHoldOffTime"), 1e-18) << grid;
            const uint32_t count = rig.tb().GetTrigHoldByTimeCount();
            double interval = 0.0;
            uint64_t nominal = 0;
            TRcTbSetup::BestSampInterval(rig.tb(), 1 << 20, c.window, &interval, &nominal);
            EXPECT_EQ(found, rig.tb().GetSampInterval(RcView::Coherent)) << grid << ' ' << c.window;
            EXPECT_NEAR(c.holdOff, rig.client.Double("trHoldOffTime"), 1e-18)
                << grid << ' ' << c.holdOff << ' ' << c.window;
            EXPECT_EQ(count, rig.tb().GetTrigHoldByTimeCount())
                << grid << ' ' << c.holdOff << ' ' << c.window;
        }
    }
}

// The search is a question in the middle of a configuration too, which holds
// the updates back: a sampling frequency and a record written before it
// still come once the updates resume, as they come without the search and as
// they come written at once, whether the window is granted or refused.
TEST(TRcTbSetupMemory, BestIntervalKeepsTheRequestsWrittenWhileUpdatesAreHeldBack)
{
    // The sampling frequency and the record in force at the end.
    using Outcome = std::pair<double, int32_t>;
    struct Written
    {
        double frequency;
        int32_t samples;
        double window;
    };
    const auto outcome = [](const TRcDesc& desc, const Written& written, bool heldBack, bool search) {
        MemRig rig(desc);
        rig.setups.Update();
        if (heldBack) {
            EXPECT_EQ(0, rig.list.SetAttrOption("disableUpdate", 1, nullptr).GetCode());
        }
        rig.client.SetDouble("samplingFreq", written.frequency);
        rig.client.SetLong("samples", written.samples);
        if (search) {
            double interval = 0.0;
            uint64_t nominal = 0;
            TRcTbSetup::BestSampInterval(rig.tb(), 1000000000, written.window, &interval, &nominal);
        }
        if (heldBack) {
            EXPECT_EQ(0, rig.list.SetAttrOption("disableUpdate", 0, nullptr).GetCode());
        }
        rig.setups.Update();
        return Outcome{rig.client.Double("samplingFreq"), rig.client.Long("samples")};
    };
    // A 1 GHz board and one of 100 MS/s at most.
    std::vector<std::unique_ptr<RcDesc>> boards;
    boards.push_back(MemBoard(10000, 16));
    boards.push_back(MemBoard(10000, 16));
    boards.back()->BuildNewTimebase(0, 98, 0);
    boards.back()->Recode();
    // Rates every board offers, each with a window it grants and one it
    // refuses: held back or not, the same sampling and record.
    const Written offered[] = {{25000.0, 10000, 1e9}, {25000.0, 10000, 1e-5}, {1e6, 2000, 1e3},
                               {1e6, 2000, 1e-3},     {2e7, 500, 1e-6},       {2e7, 500, 1e9}};
    std::mt19937 random(13);
    std::uniform_real_distribution<double> frequencyExponent(1.0, 10.0);
    std::uniform_real_distribution<double> windowExponent(-9.0, 9.0);
    std::uniform_int_distribution<int32_t> records(1, 30000);
    for (const auto& board : boards) {
        for (const Written& written : offered) {
            SCOPED_TRACE(testing::Message() << written.frequency << " Hz, " << written.samples << " samples, "
                                            << written.window << " s");
            const Outcome atOnce = outcome(*board, written, false, false);
            ASSERT_DOUBLE_EQ(written.frequency, atOnce.first);
            EXPECT_EQ(atOnce, outcome(*board, written, false, true));
            EXPECT_EQ(atOnce, outcome(*board, written, true, false));
            EXPECT_EQ(atOnce, outcome(*board, written, true, true));
        }
        for (int32_t trial = 0; trial < 60; ++trial) {
            const Written written{std::pow(10.0, frequencyExponent(random)), records(random),
                                  std::pow(10.0, windowExponent(random))};
            SCOPED_TRACE(testing::Message() << written.frequency << " Hz, " << written.samples << " samples, "
                                            << written.window << " s");
            for (const bool heldBack : {false, true}) {
                EXPECT_EQ(outcome(*board, written, heldBack, false), outcome(*board, written, heldBack, true))
                    << (heldBack ? "held back" : "at once");
            }
        }
    }
}

// A search that runs out of memory while it moves over the synthesizer's
// grid leaves the setup as found, as a search that ends does: left on the
// interval it tried, the sampling interval asked for was gone, and the next
// update put the tried one in force. Once memory is back, the same search
// answers as on a setup that never ran short.
TEST(TRcTbSetupMemory, BestIntervalThatRunsOutOfMemoryLeavesTheSetupAsFound)
{
    const auto desc = MemBoard(10000, 16);
    const auto prepared = [](MemRig& rig) {
        rig.tb().SetIntCkSampInterval(1e-6);
        rig.client.SetLong("samples", 2000);
        rig.setups.Update();
    };
    struct Found
    {
        DDrStatus status;
        double interval = 0.0;
        uint64_t nominal = 0;
    };
    const auto search = [](MemRig& rig) {
        Found found;
        found.status =
            TRcTbSetup::BestSampInterval(rig.tb(), 1000000000, 3e-3, &found.interval, &found.nominal);
        return found;
    };
    MemRig whole(*desc, RcPublish, true, false, RcSetups::FineGrid);
    prepared(whole);
    const Found expected = search(whole);
    for (long number = 1;; ++number) {
        MemRig rig(*desc, RcPublish, true, false, RcSetups::FineGrid);
        prepared(rig);
        const double asked = rig.tb().GetIntCkSampInterval(RcView::Requested);
        const double inForce = rig.tb().GetIntCkSampInterval(RcView::Coherent);
        const bool changed = rig.tb().GetSetupChanged();
        bool threw = false;
        {
            const failing_allocations::FailingAllocations failing(number, true);
            try {
                search(rig);
            } catch (const std::bad_alloc&) {
                threw = true;
            }
        }
        if (!failing_allocations::failed) {
            EXPECT_GT(number, 1) << "a search that allocates nothing";
            break;
        }
        EXPECT_TRUE(threw) << "allocation " << number;
        EXPECT_EQ(asked, rig.tb().GetIntCkSampInterval(RcView::Requested)) << "allocation " << number;
        EXPECT_EQ(inForce, rig.tb().GetIntCkSampInterval(RcView::Coherent)) << "allocation " << number;
        EXPECT_EQ(2000, rig.tb().GetMemSamples(RcView::Requested)) << "allocation " << number;
        EXPECT_EQ(changed, rig.tb().GetSetupChanged()) << "allocation " << number;
        const Found again = search(rig);
        EXPECT_EQ(expected.status.GetCode(), again.status.GetCode()) << "allocation " << number;
        EXPECT_EQ(expected.interval, again.interval) << "allocation " << number;
        EXPECT_EQ(expected.nominal, again.nominal) << "allocation " << number;
        rig.setups.Update();
        EXPECT_EQ(asked, rig.tb().GetIntCkSampInterval(RcView::Requested)) << "allocation " << number;
    }
}

} // namespace
