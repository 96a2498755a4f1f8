#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <utility>
#include <vector>

#include "DDrStatus.h"
#include "FailingAllocationsScope.h"
#include "MvStatusCodes.h"
#include "RcSetupTestSupport.h"
#include "TRcTbSetup.h"
#include "TestRoundingMode.h"
#include "UTlAttrDoubleA.h"
#include "UTlAttrList.h"
#include "UTlAttrLongA.h"

namespace {

// A digitizer whose every clock state is offered.
std::unique_ptr<RcDesc> TbAllClocks()
{
    auto desc = RcDesc::Digitizer();
    desc->Field("extClk", 0x1F);
    return desc;
}

struct TbRig
{
    explicit TbRig(const TRcDesc& desc, RcSetups::Grid grid = RcSetups::DiscreteGrid,
                   const UTlSetupBase::Visibility& visibility = RcPublish)
        : setups(list, desc, grid, visibility), client(list)
    {}

    UTlAttrList list{1};
    RcSetups setups;
    RcClient client;
    TRcTbSetup& tb() { return *setups.tb; }
};

TEST(TRcTbSetup, RecordLengthByMemory)
{
    struct Case
    {
        uint32_t memory;
        int32_t samples;
        int32_t maximum;
    };
    // The longest record fills whole groups of 16 samples.
    const Case cases[] = {{20000, 10000, 20000}, {7000, 5000, 6992},    {3000, 2000, 2992},
                          {1500, 1500, 1488},    {10000, 10000, 10000}, {0, 0, 0}};
    for (const Case& c : cases) {
        auto desc = RcDesc::Digitizer();
        desc->Field("memory", c.memory);
        TbRig rig(*desc);
        EXPECT_EQ(c.samples, rig.client.Long("samples")) << c.memory;
        EXPECT_EQ(c.samples, rig.tb().GetMemSamples(RcView::Saved)) << c.memory;
        rig.client.SetLong("samples", std::numeric_limits<int32_t>::max());
        EXPECT_EQ(c.maximum, rig.client.Long("samples")) << c.memory;
        EXPECT_EQ(c.memory != 0 ? 1 : 0, rig.client.Long("segments")) << "no sample, no segment";
        EXPECT_EQ(1, rig.client.Long("banks"));
    }
}

TEST(TRcTbSetup, ClockStatesOffered)
{
    struct Case
    {
        uint32_t extClk;
        uint32_t timebase;
        int32_t initial;
        uint32_t offered;
    };
    // Boards of timebase type 12 and 13 start on the external clock; 12 also
    // offers the internal one. An old board always offers it.
    const Case cases[] = {
        {0x17, 1, 0, 0x17}, {0x08, 1, 0, 0x09}, {0x1F, 1, 0, 0x1F}, {0x02, 12, 1, 0x03}, {0x02, 13, 1, 0x03}};
    for (const Case& c : cases) {
        auto desc = RcDesc::Digitizer();
        desc->Field("extClk", c.extClk).Field("tbType", c.timebase);
        TbRig rig(*desc);
        EXPECT_EQ(c.initial, rig.client.Long("ckType")) << c.extClk;
        for (int32_t state = 0; state < TRcTbSetup::NbrClockStates; ++state) {
            const bool offered = (c.offered & (1u << state)) != 0;
            EXPECT_EQ(offered ? 0 : MORVANE_WARN_SETUP_ADAPTED, rig.client.SetLong("ckType", state))
                << c.extClk << ' ' << state;
            EXPECT_EQ(offered, rig.client.Long("ckType") == state) << c.extClk << ' ' << state;
        }
    }
}

TEST(TRcTbSetup, IntervalAndDelayByClockState)
{
    struct Case
    {
        MvCkState state;
        double request;
        int32_t intervalStatus;
        double interval;
        int32_t delayStatus;
        double delay;
    };
    // The external clock runs at its initial 100 MHz; 25 MHz is a quarter.
    const Case cases[] = {
        {MvCkInternal, 1e-6, 0, 1e-6, 0, 2e-6},
        {MvCkExtRef10MHz, 1e-6, 0, 1e-6, 0, 2e-6},
        {MvCkExtContinuous, 4e-8, 0, 4e-8, 0, 2e-6},
        {MvCkExtRefFree, 1e-6, MORVANE_ERROR_NOT_SUPPORTED, 0.0, MORVANE_ERROR_NOT_SUPPORTED, 0.0},
        {MvCkExtStartStop, 1e-6, 0, 1e-8, MORVANE_WARN_SETUP_ADAPTED, 0.0},
    };
    const auto desc = TbAllClocks();
    for (const Case& c : cases) {
        TbRig rig(*desc);
        EXPECT_EQ(0, rig.tb().SetClockState(c.state, false).GetCode());
        rig.setups.Update();
        const int32_t samples = rig.client.Long("samples");
        EXPECT_EQ(c.intervalStatus, rig.tb().SetSampInterval(c.request).GetCode()) << c.state;
        rig.setups.Update();
        EXPECT_EQ(c.delayStatus, rig.tb().SetDelay(2e-6).GetCode()) << c.state;
        rig.setups.Update();
        EXPECT_DOUBLE_EQ(c.interval, rig.tb().GetSampInterval(RcView::Coherent)) << c.state;
        EXPECT_NEAR(c.delay, rig.tb().GetDelay(RcView::Coherent), 1e-15) << c.state;
        if (c.state == MvCkExtContinuous) {
            EXPECT_EQ(samples + 50, rig.client.Long("ckDelay")) << "2 us of a 40 ns clock after the record";
        }
        if (c.state == MvCkExtStartStop) {
            EXPECT_EQ(10000, rig.client.Long("ckDelay")) << "nothing stored";
            EXPECT_EQ(1, rig.tb().MaxMemSegments());
        }
        // An interval of 0 leaves an external clock as it is.
        if (c.state == MvCkExtContinuous || c.state == MvCkExtStartStop) {
            EXPECT_EQ(0, rig.tb().SetSampInterval(0.0).GetCode());
            rig.setups.Update();
            EXPECT_DOUBLE_EQ(c.interval, rig.tb().GetSampInterval(RcView::Coherent)) << c.state;
        }
        EXPECT_EQ(MORVANE_ERROR_ATTR_INVALID_VALUE, rig.tb().SetSampInterval(std::nan("")).GetCode());
        EXPECT_EQ(MORVANE_ERROR_ATTR_INVALID_VALUE, rig.tb().SetDelay(std::nan("")).GetCode());
    }
}

// On the continuous external clock a delay becomes whole samples of the
// clock: the delay divided by the interval, rounded half away from zero.
// Delays of exactly half a sample show the rounding; random delays compare
// with the division.
TEST(TRcTbSetup, ExternalClockDelayInWholeSamples)
{
    struct Case
    {
        double interval;
        double delay;
        int32_t samples;
    };
    const Case cases[] = {
        {4e-7, 2.14e-5, 54}, {4e-7, -9.9e-5, -248}, {4e-7, 2.51e-4, 628}, {4e-7, -3.202e-4, -801},
        {4e-7, 2e-7, 1},     {4e-7, -2e-7, -1},     {4e-7, 1.9e-7, 0},    {4e-8, 2e-6, 50},
        {4e-8, -1e-6, -25},  {4e-8, 1e-8, 0},       {4e-8, 3e-8, 1},      {4e-8, -3e-8, -1},
    };
    const auto desc = TbAllClocks();
    TbRig rig(*desc);
    rig.tb().SetClockState(MvCkExtContinuous, false);
    rig.setups.Update();
    for (const Case& c : cases) {
        rig.tb().SetSampInterval(c.interval);
        rig.setups.Update();
        ASSERT_DOUBLE_EQ(c.interval, rig.tb().GetSampInterval(RcView::Coherent));
        const int32_t samples = rig.client.Long("samples");
        EXPECT_EQ(0, rig.tb().SetDelay(c.delay).GetCode()) << c.delay;
        EXPECT_EQ(samples + c.samples, rig.tb().GetExtClkDelay(RcView::Requested))
            << c.interval << ' ' << c.delay;
    }
    // One unit of the last place short of half a sample, either way, is
    // nearer no sample than one, though adding the half in doubles gives 1.
    const double belowHalf = std::nextafter(0.5, 0.0);
    for (const double wanted : {4e-7, 4e-8}) {
        rig.tb().SetSampInterval(wanted);
        rig.setups.Update();
        const double interval = rig.tb().GetSampInterval(RcView::Coherent);
        double delay = belowHalf * interval;
        while (delay / interval > belowHalf) {
            delay = std::nextafter(delay, 0.0);
        }
        while (delay / interval < belowHalf) {
            delay = std::nextafter(delay, 1.0);
        }
        ASSERT_EQ(belowHalf, delay / interval) << interval;
        const int32_t samples = rig.client.Long("samples");
        for (const double signedDelay : {delay, -delay}) {
            EXPECT_EQ(0, rig.tb().SetDelay(signedDelay).GetCode());
            EXPECT_EQ(samples, rig.tb().GetExtClkDelay(RcView::Requested)) << interval << ' ' << signedDelay;
        }
    }
    std::mt19937 random(11);
    std::uniform_real_distribution<double> exponent(-9.0, -3.0);
    std::uniform_int_distribution<int32_t> halves(-2000, 2000);
    for (int32_t trial = 0; trial < 300; ++trial) {
        rig.tb().SetSampInterval(std::pow(10.0, exponent(random)));
        rig.setups.Update();
        const double interval = rig.tb().GetSampInterval(RcView::Coherent);
        const int32_t samples = rig.client.Long("samples");
        const double delay = (halves(random) + 0.5) * interval * (trial % 2 == 0 ? 1.0 : 1.0 + 1e-3);
        rig.tb().SetDelay(delay);
        EXPECT_EQ(samples + static_cast<int32_t>(std::round(delay / interval)),
                  rig.tb().GetExtClkDelay(RcView::Requested))
            << interval << ' ' << delay;
    }
}

// The whole samples of a delay on the continuous external clock are those of
// rounding to nearest in every rounding mode of the calling program: 3e-7 s
// at 40 ns is 7.4999999999999991 samples to nearest, 7, where the clock's
// interval worked out rounding downward is one unit of the last place
// shorter and gave 8.
TEST(TRcTbSetup, ExternalClockDelayIsTheSameInEveryRoundingMode)
{
    const auto desc = TbAllClocks();
    TbRig rig(*desc);
    rig.tb().SetClockState(MvCkExtContinuous, false);
    rig.setups.Update();
    for (const double wanted : {4e-8}) {
        rig.tb().SetSampInterval(wanted);
        rig.setups.Update();
        const double interval = rig.tb().GetSampInterval(RcView::Coherent);
        for (int32_t halves = -41; halves <= 41; halves += 2) {
            const double delay = halves * 0.5 * interval;
            rig.tb().SetDelay(delay);
            const int32_t nearest = rig.tb().GetExtClkDelay(RcView::Requested);
            for (const int mode : TestRoundingMode::Modes) {
                const TestRoundingMode rounding(mode);
                rig.tb().SetDelay(delay);
                EXPECT_EQ(nearest, rig.tb().GetExtClkDelay(RcView::Requested))
                    << interval << ' ' << delay << ' ' << TestRoundingMode::Name(mode);
            }
        }
    }
}

// A delay on the continuous external clock reads back as its whole samples
// times the clock's interval rounding to nearest gives, in every rounding
// mode of the calling program: at 10 ns, -41 samples read
// -4.1000000000000004e-07 s rounding downward for -4.0999999999999999e-07 s.
TEST(TRcTbSetup, ExternalClockDelayReadsBackTheSameInEveryRoundingMode)
{
    const auto desc = TbAllClocks();
    TbRig rig(*desc);
    rig.tb().SetClockState(MvCkExtContinuous, false);
    rig.tb().SetSampInterval(4e-8);
    rig.setups.Update();
    const double interval = rig.tb().GetSampInterval(RcView::Coherent);
    for (int32_t samples = -41; samples <= 41; ++samples) {
        rig.tb().SetDelay(samples * interval);
        rig.setups.Update();
        const double nearest = rig.tb().GetDelay(RcView::Coherent);
        for (const int mode : TestRoundingMode::Modes) {
            double delay = 0.0;
            {
                const TestRoundingMode rounding(mode);
                rig.tb().SetDelay(samples * interval);
                rig.setups.Update();
                delay = rig.tb().GetDelay(RcView::Coherent);
            }
            EXPECT_EQ(nearest, delay) << std::setprecision(17) << samples << " samples: " << delay << " for "
                                      << nearest << ", " << TestRoundingMode::Name(mode);
        }
    }
}

// The trigger delay's limits, a whole record before the trigger and the
// longest post-trigger after it, are the samples times the interval as
// rounding to nearest gives them, in every rounding mode of the calling
// program: a delay asked beyond either limit reads back the same limit,
// where at 1 ns a delay asked before a record of 1500 samples read
// -1.5000000000000002e-06 s rounding upward for -1.5e-06 s.
TEST(TRcTbSetup, TheDelayLimitsAreTheSameInEveryRoundingMode)
{
    const auto desc = TbAllClocks();
    TbRig rig(*desc);
    for (const double wanted : {1e-9, 2e-9, 5e-9, 1e-8, 4e-8, 1e-7, 5e-7, 1e-6, 1e-3}) {
        for (const int32_t samples : {1000, 1500, 3333, 10000}) {
            const auto read = [&rig, wanted, samples] {
                rig.tb().SetSampInterval(wanted);
                rig.client.SetLong("samples", samples);
                std::vector<double> delays;
                for (const double delay : {-1e9, 1e9}) {
                    rig.tb().SetDelay(delay);
                    rig.setups.Update();
                    delays.push_back(rig.tb().GetDelay(RcView::Coherent));
                }
                return delays;
            };
            EXPECT_EQ("", TestRoundingMode::FirstDifferenceInAnyMode(read))
                << rig.tb().GetSampInterval(RcView::Coherent) << " s, " << rig.client.Long("samples")
                << " samples";
        }
    }
}

// The sampling frequency of the continuous external clock, and the interval
// and the delay read back from it, are the product of the input frequency
// and the ratios as rounding to nearest gives it, in every rounding mode of
// the calling program, and so are the record a request takes and the
// frequencies a step away: at an input of 100 MHz, 3e-7 s came back as
// 3.9999999999999993e-07 s rounding upward for 3.9999999999999998e-07 s.
// Input frequencies of no exact binary value and requests across the
// records.
TEST(TRcTbSetup, ExternalClockIntervalIsTheSameInEveryRoundingMode)
{
    const auto desc = TbAllClocks();
    TbRig rig(*desc);
    rig.tb().SetClockState(MvCkExtContinuous, false);
    rig.setups.Update();
    for (const double input : {1e8, 3.3e7, 1e8 / 3, 1.234567e7, 2.5e8}) {
        for (const double wanted : {1e-9, 4e-8, 1e-7, 3e-7, 1e-6, 1e-3}) {
            const auto read = [&rig, input, wanted] {
                rig.tb().SetExtCkFrequencies(input, 1.0 / wanted);
                rig.setups.Update();
                rig.tb().SetDelay(-7 * wanted);
                rig.setups.Update();
                return std::vector<double>{rig.tb().GetSampInterval(RcView::Coherent),
                                           rig.tb().GetRequestedExtSampFrequency(),
                                           rig.tb().GetDelay(RcView::Coherent),
                                           static_cast<double>(rig.tb().GetExtClkSampIndex(RcView::Coherent)),
                                           rig.tb().NextExtSFreq(1),
                                           rig.tb().NextExtSFreq(-1)};
            };
            EXPECT_EQ("", TestRoundingMode::FirstDifferenceInAnyMode(read))
                << std::setprecision(17) << input << " Hz, " << wanted << " s";
        }
    }
}

TEST(TRcTbSetup, HoldOffInWholeResolutionSteps)
{
    struct Case
    {
        int32_t trigger;
        uint32_t holdOffByTime;
        double resolution;
        double request;
        double holdOff;
        uint32_t count;
    };
    constexpr uint32_t largest = std::numeric_limits<uint32_t>::max();
    // The hold-off whose quotient by the resolution is exactly the one given.
    const auto steps = [](double quotient, double resolution) {
        double holdOff = quotient * resolution;
        while (holdOff / resolution > quotient) {
            holdOff = std::nextafter(holdOff, 0.0);
        }
        while (holdOff / resolution < quotient) {
            holdOff = std::nextafter(holdOff, 1.0);
        }
        return holdOff;
    };
    const double belowHalf = std::nextafter(0.5, 0.0);
    ASSERT_EQ(belowHalf, steps(belowHalf, 1e-7) / 1e-7);
    ASSERT_EQ(0.5, steps(0.5, 1e-7) / 1e-7);
    const Case cases[] = {
        {1, 1, 1e-7, 2.6e-7, 3e-7, 3},
        {1, 1, 1e-7, 2.4e-7, 2e-7, 2},
        // Half a step goes up; one unit of the last place below it does
        // not, though adding 0.5 to it in doubles gives 1.
        {1, 1, 1e-7, steps(0.5, 1e-7), 1e-7, 1},
        {1, 1, 1e-7, steps(belowHalf, 1e-7), 0.0, 0},
        {1, 1, 1e-7, -1.0, 0.0, 0},
        {1, 1, 1e-7, 1.0, 0.0065535, 65535},
        {1, 1, 0.0, 1e-3, 0.0, 0},
        // 400 s at 2 ns takes more steps than 32 bits count: the longest
        // hold-off that the count holds.
        {3, 1, 2e-9, 400.0, largest * 2e-9, largest},
        {3, 1, 1e-3, 400.0, 400.0, 400000},
        // Trigger types 3 and 4 hold off by time only when their descriptor
        // says so (and publish no hold-off then).
        {5, 0, 1e-7, 1e-3, -12345.0, 0},
    };
    for (const Case& c : cases) {
        auto desc = RcDesc::Digitizer();
        desc->BuildNewTrigger(c.trigger, 1);
        desc->Field("trHldOff", c.holdOffByTime);
        TbRig rig(*desc);
        rig.setups.conf.values.holdOffByTimeResolution = c.resolution;
        rig.setups.Update();
        EXPECT_EQ(0, rig.tb().SetTrigHoldByTimeValue(c.request).GetCode());
        EXPECT_FALSE(rig.tb().GetSetupChanged()) << "a hold-off needs no full update";
        rig.setups.Update();
        EXPECT_NEAR(c.holdOff, rig.client.Double("trHoldOffTime"), std::fabs(c.holdOff) * 1e-12) << c.request;
        EXPECT_EQ(c.count, rig.tb().GetTrigHoldByTimeCount()) << c.request;
    }
    const TbRig plain(*RcDesc::Digitizer());
    EXPECT_FALSE(plain.client.Has("trHoldOffTime"));
    EXPECT_FALSE(plain.client.Has("trHoldOffTimeRes"));
}

// A hold-off reads back as its whole steps times the resolution rounding to
// nearest gives, in every rounding mode of the calling program: at 100 ns,
// 13 steps read 1.3e-06 s rounding upward for 1.2999999999999998e-06 s.
// Resolutions of no exact binary value, requests on whole steps and between.
TEST(TRcTbSetup, TheHoldOffIsTheSameInEveryRoundingMode)
{
    auto desc = RcDesc::Digitizer();
    desc->BuildNewTrigger(3, 1);
    desc->Field("trHldOff", 1);
    TbRig rig(*desc);
    for (const double resolution : {1e-7, 2e-9, 1e-3, 3.3e-8}) {
        rig.setups.conf.values.holdOffByTimeResolution = resolution;
        std::vector<double> asked;
        for (const double steps : {1.0, 2.6, 3.0, 7.0, 13.0, 99.5, 12345.0}) {
            asked.push_back(steps * resolution);
        }
        const auto read = [&rig, &asked] {
            std::vector<double> holdOffs;
            for (const double holdOff : asked) {
                rig.tb().SetTrigHoldByTimeValue(holdOff);
                rig.setups.Update();
                holdOffs.push_back(rig.client.Double("trHoldOffTime"));
            }
            return holdOffs;
        };
        EXPECT_EQ("", TestRoundingMode::FirstDifferenceInAnyMode(read)) << resolution;
    }
}

// The steps of a hold-off are those of rounding to nearest in every rounding
// mode of the calling program: 1.05e-6 s over 100 ns is 10.5 steps to
// nearest, 11, but 10.499999999999998 rounding downward, 10, and 7.5e-7 s
// one unit of the last place shorter is 7.4999999999999991 to nearest, 7,
// but 7.5 rounding upward, 8.
TEST(TRcTbSetup, HoldOffStepsAreTheSameInEveryRoundingMode)
{
    auto desc = RcDesc::Digitizer();
    desc->Field("trHldOff", 1);
    TbRig rig(*desc);
    rig.setups.conf.values.holdOffByTimeResolution = 1e-7;
    rig.setups.Update();
    rig.tb().SetTrigHoldByTimeValue(1.05e-6);
    rig.setups.Update();
    ASSERT_EQ(11u, rig.tb().GetTrigHoldByTimeCount());
    for (int32_t halves = 1; halves <= 201; halves += 2) {
        const double half = halves * 0.5e-7;
        for (const double holdOff : {std::nextafter(half, 0.0), half, std::nextafter(half, 1.0)}) {
            rig.tb().SetTrigHoldByTimeValue(holdOff);
            rig.setups.Update();
            const uint32_t nearest = rig.tb().GetTrigHoldByTimeCount();
            const double nearestHoldOff = rig.client.Double("trHoldOffTime");
            for (const int mode : TestRoundingMode::Modes) {
                uint32_t count = 0;
                {
                    const TestRoundingMode rounding(mode);
                    rig.tb().SetTrigHoldByTimeValue(holdOff);
                    rig.setups.Update();
                    count = rig.tb().GetTrigHoldByTimeCount();
                }
                EXPECT_EQ(nearest, count) << holdOff << ' ' << TestRoundingMode::Name(mode);
                EXPECT_DOUBLE_EQ(nearestHoldOff, rig.client.Double("trHoldOffTime"))
                    << holdOff << ' ' << TestRoundingMode::Name(mode);
            }
        }
    }
}

TEST(TRcTbSetup, TriggerDelayLimits)
{
    const auto desc = RcDesc::Digitizer();
    TbRig rig(*desc);
    // 10 MHz and 10000 samples: a whole record of pre-trigger, 2e8 samples after.
    EXPECT_DOUBLE_EQ(-1e-3, rig.tb().MinPossibleDelay());
    EXPECT_DOUBLE_EQ(20.0, rig.tb().MaxPossibleDelay());
    EXPECT_EQ(MORVANE_WARN_SETUP_ADAPTED, rig.client.SetDouble("trDelay", -1.0));
    EXPECT_DOUBLE_EQ(-1e-3, rig.client.Double("trDelay"));
    EXPECT_EQ(0, rig.client.SetLong("samples", 1000));
    EXPECT_DOUBLE_EQ(-1e-4, rig.client.Double("trDelay")) << "the limit follows the record";
    EXPECT_EQ(MORVANE_WARN_SETUP_ADAPTED, rig.client.SetDouble("trDelay", 30.0));
    EXPECT_DOUBLE_EQ(20.0, rig.client.Double("trDelay"));
    for (const uint32_t timebase : {12u, 13u}) {
        auto external = TbAllClocks();
        external->Field("tbType", timebase);
        TbRig other(*external);
        EXPECT_EQ(0.0, other.tb().MinPossibleDelay());
        EXPECT_EQ(0.0, other.tb().MaxPossibleDelay());
        EXPECT_EQ(MORVANE_WARN_SETUP_ADAPTED, other.client.SetDouble("trDelay", 1e-6));
        EXPECT_EQ(timebase == 13 ? 0 : 10000, other.client.Long("ckDelay"));
    }
}

TEST(TRcTbSetup, InformationItems)
{
    const auto desc = RcDesc::Digitizer();
    TbRig rig(*desc);
    rig.setups.conf.realNbrSamplesRule = RcSetups::Layout(100, 0);
    rig.setups.Update();
    rig.setups.SaveSetup();
    rig.client.SetLong("samples", 999);
    enum Kind
    {
        Nothing,
        Integer,
        Real
    };
    struct Case
    {
        const char* name;
        Kind kind;
        double value;
    };
    // 10 MHz on rates 1, 2, 2.5, 4, 5 per decade; a segment takes its
    // samples and 100 more in groups of 16.
    const Case cases[] = {
        {"TBTIMEBASETYPE", Integer, 1},
        {"TBEXTERNALTDC", Integer, 0},
        {"TBNXTSAMPIVALUP", Real, 2e-7},
        {"TBNXTSAMPIVALUPANDMORE", Real, 2e-7},
        {"TBNXTSAMPIVALDN", Real, 5e-8},
        {"TBNXTSAMPIVALUPLARGE", Real, 1e-2},
        {"TBNXTSAMPIVALDNLARGE", Real, 1e-9},
        {"TBSEGMENTPAD", Integer, 112},
        {"TBNEXTSEGMENTPAD", Integer, 105},
        {"TBNXTEXTSFREQUP", Real, 1e8},
        {"TBNXTEXTSFREQDN", Real, 5e7},
        {"TB", Nothing, 0},
        {"TBUNKNOWN", Nothing, 0},
    };
    for (const Case& c : cases) {
        unsigned char out[8];
        std::memset(out, 0xA5, sizeof out);
        const int32_t status = rig.tb().GetInfo(c.name, out).GetCode();
        if (c.kind == Nothing) {
            EXPECT_EQ(MORVANE_ERROR_PARAM_STRING_INVALID, status) << c.name;
            EXPECT_EQ(0xA5, out[0]);
        } else if (c.kind == Integer) {
            int32_t value = 0;
            std::memcpy(&value, out, sizeof value);
            EXPECT_EQ(0, status) << c.name;
            EXPECT_EQ(c.value, value) << c.name;
        } else {
            double value = 0;
            std::memcpy(&value, out, sizeof value);
            EXPECT_EQ(0, status) << c.name;
            EXPECT_DOUBLE_EQ(c.value, value) << c.name;
        }
    }
    EXPECT_EQ(MORVANE_ERROR_PARAM_STRING_INVALID, rig.tb().GetInfo(nullptr, nullptr).GetCode());
    EXPECT_EQ(VI_ERROR_PARAMETER2, rig.tb().GetInfo("TBTIMEBASETYPE", nullptr).GetCode());
    // The computed attributes read their functions and refuse to be set.
    EXPECT_EQ(1e8, rig.client.Double("extSamplingFreq"));
    EXPECT_EQ(0, rig.client.Long("IS_HIGH_RES_SR"));
    EXPECT_EQ(1.0, rig.client.Double("EXTCKRATIO"));
    UTlAttrA* attribute = nullptr;
    rig.list.GetAttr(0, "extSamplingFreq", MvAttrVisibilityPrivate, attribute);
    ASSERT_NE(nullptr, dynamic_cast<UTlAttrDoubleA*>(attribute));
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED,
              dynamic_cast<UTlAttrDoubleA*>(attribute)->Set(1.0, UTlAttrA::Consistency::SetOnly).GetCode());
    rig.list.GetAttr(0, "IS_HIGH_RES_SR", MvAttrVisibilityPrivate, attribute);
    ASSERT_NE(nullptr, dynamic_cast<UTlAttrLongA*>(attribute));
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED,
              dynamic_cast<UTlAttrLongA*>(attribute)->Set(1, UTlAttrA::Consistency::SetOnly).GetCode());
}

TEST(TRcTbSetup, ThresholdRangeOfTheClockInput)
{
    const std::pair<uint32_t, double> ranges[] = {{0, 2.0}, {1, 0.0}, {500, 0.25}, {4000, 2.0}, {4001, 2.0}};
    for (const auto& [levelRange, volts] : ranges) {
        auto desc = RcDesc::Digitizer();
        desc->Field("extClkRn", levelRange);
        TbRig rig(*desc);
        rig.client.SetDouble("ckThreshLvl", 10.0);
        EXPECT_EQ(volts, rig.client.Double("ckThreshLvl")) << levelRange;
        rig.client.SetDouble("ckThreshLvl", -10.0);
        EXPECT_EQ(-volts, rig.client.Double("ckThreshLvl")) << levelRange;
    }
}

// The decimation steps of the descriptor run from 1.25e-7 to 1 in 1, 2.5, 5
// steps; the last one (index 21) is the clock itself.
TEST(TRcTbSetup, ExternalClockRatios)
{
    const auto desc = TbAllClocks();
    TbRig rig(*desc);
    int32_t samplesCalls = 0;
    rig.list.SetAttrCallBackDouble(
        0, "extSamplingFreq",
        [](const MvAttrDescStruct*, void* user, ViReal64) -> ViInt32 {
            ++*static_cast<int32_t*>(user);
            return 0;
        },
        &samplesCalls);
    EXPECT_EQ(19, rig.tb().GetNearestIndexExtCkContinuous(0, 1e9, 3e8, false));
    EXPECT_EQ(19, rig.tb().GetNearestIndexExtCkContinuous(0, 1e9, 3e8, true));
    EXPECT_EQ(21, rig.tb().GetNearestIndexExtCkContinuous(0, 1e9, 5e9, false));
    EXPECT_EQ(0, rig.tb().GetNearestIndexExtCkContinuous(0, 1e9, 1.0, false));
    EXPECT_EQ(0, rig.tb().GetNearestIndexExtCkContinuous(3, 1e9, 3e8, false)) << "no records";
    EXPECT_EQ(0, rig.tb().SetClockState(MvCkExtContinuous, false).GetCode());
    EXPECT_EQ(0, rig.tb().SetExtCkFrequencies(2e8, 6e7).GetCode());
    EXPECT_TRUE(rig.tb().GetSetupChanged());
    rig.setups.Update();
    EXPECT_EQ(5e7, rig.client.Double("extSamplingFreq"));
    EXPECT_EQ(4.0, rig.client.Double("extSparsing"));
    EXPECT_EQ(1, samplesCalls);
    int32_t first = -1;
    int32_t second = -1;
    rig.tb().GetExtCkContinuousSparsers(&first, &second);
    EXPECT_EQ(2, first);
    EXPECT_EQ(0, second);
    EXPECT_EQ(1e8, rig.tb().NextExtSFreq(1));
    EXPECT_EQ(2e8, rig.tb().NextExtSFreq(5)) << "the last record at most";
    EXPECT_EQ(2.5e7, rig.tb().NextExtSFreq(-1));
    rig.setups.Update();
    EXPECT_EQ(1, samplesCalls) << "no change, no call";
    // Frequencies below 1 Hz stand for the default 100 MHz.
    rig.tb().SetExtCkFrequencies(0.5, 6e7);
    rig.setups.Update();
    EXPECT_EQ(1e8, rig.client.Double("extInputFreq"));
    EXPECT_EQ(1e8, rig.client.Double("extSamplingFreq"));
    EXPECT_EQ(2, samplesCalls);
    // An input frequency outside the board's range is clipped into it.
    rig.tb().SetExtCkFrequencies(1e9, 1e9);
    rig.setups.Update();
    EXPECT_EQ(5e8, rig.client.Double("extInputFreq"));
    EXPECT_EQ(5e8, rig.tb().GetMaxExtInputFreq());
}

// A sampling interval asked on the continuous external clock takes the
// sparsing that rounding to nearest gives in every rounding mode of the
// calling program: on a 500 MHz clock the interval of 187.5 MHz, halfway
// between 125 and 250 MHz, takes the smaller frequency, where its inverse
// worked out rounding upward is one unit of the last place above and took
// 250 MHz. Intervals halfway between every two steps, and one unit of the
// last place beside them, show it.
TEST(TRcTbSetup, ExternalClockIntervalTakesTheSameStepInEveryRoundingMode)
{
    const auto desc = TbAllClocks();
    TbRig rig(*desc);
    ASSERT_EQ(0, rig.tb().SetClockState(MvCkExtContinuous, false).GetCode());
    rig.tb().SetExtCkFrequencies(5e8, 1.0);
    rig.setups.Update();
    ASSERT_EQ(5e8, rig.client.Double("extInputFreq"));
    std::vector<double> steps{rig.client.Double("extSamplingFreq")};
    for (double next = rig.tb().NextExtSFreq(1); next != steps.back(); next = rig.tb().NextExtSFreq(1)) {
        rig.tb().SetExtCkFrequencies(5e8, next);
        rig.setups.Update();
        ASSERT_EQ(next, rig.client.Double("extSamplingFreq"));
        steps.push_back(next);
    }
    ASSERT_GT(steps.size(), 2u);
    rig.tb().SetSampInterval(1.0 / 1.875e8);
    rig.setups.Update();
    ASSERT_EQ(1.25e8, rig.client.Double("extSamplingFreq"));
    for (size_t step = 1; step < steps.size(); ++step) {
        const double halfway = 1.0 / ((steps[step - 1] + steps[step]) / 2.0);
        for (const double interval : {std::nextafter(halfway, 0.0), halfway, std::nextafter(halfway, 1.0)}) {
            rig.tb().SetSampInterval(interval);
            rig.setups.Update();
            const double nearest = rig.client.Double("extSparsing");
            for (const int mode : TestRoundingMode::Modes) {
                {
                    const TestRoundingMode rounding(mode);
                    rig.tb().SetSampInterval(interval);
                    rig.setups.Update();
                }
                EXPECT_EQ(nearest, rig.client.Double("extSparsing"))
                    << interval << ' ' << TestRoundingMode::Name(mode);
            }
        }
    }
}

// The sparsing factors run downwards (8e6 ... 4, 2, 1): a factor halfway
// between two of them takes the smaller one whether it is written at once
// or while the list holds its updates back, as a configuration does.
TEST(TRcTbSetup, HalfwaySparsingTakesTheSmallerFactorWithUpdatesHeldBackToo)
{
    const auto desc = TbAllClocks();
    struct Case
    {
        double asked;
        double chosen;
    };
    const Case cases[] = {{3.0, 2.0}, {1.5, 1.0}, {6.0, 4.0}, {14.0, 8.0}, {5.0, 4.0}};
    for (const Case& c : cases) {
        for (const bool heldBack : {false, true}) {
            SCOPED_TRACE(testing::Message() << "sparsing " << c.asked << (heldBack ? ", held back" : ""));
            TbRig rig(*desc);
            ASSERT_EQ(0, rig.tb().SetClockState(MvCkExtContinuous, false).GetCode());
            rig.setups.Update();
            if (heldBack) {
                ASSERT_EQ(0, rig.list.SetAttrOption("disableUpdate", 1, nullptr).GetCode());
            }
            rig.client.SetDouble("extSparsing", c.asked);
            if (heldBack) {
                ASSERT_EQ(0, rig.list.SetAttrOption("disableUpdate", 0, nullptr).GetCode());
            }
            rig.setups.Update();
            EXPECT_EQ(c.chosen, rig.client.Double("extSparsing"));
        }
    }
}

// A client told of a new external sampling frequency may configure the
// instrument from its callback, which updates the setups again inside the
// update that told it: each frequency is told once, and a later update
// without a change tells nothing. The depth guard only stops a callback
// that would be told without end.
TEST(TRcTbSetup, ExternalSamplingFrequencyToldOnceToACallbackThatConfigures)
{
    struct Told
    {
        TbRig* rig = nullptr;
        // Whether the callback moves the clock to 100 MHz on the first call.
        bool movesTheClock = false;
        std::vector<double> values;
        int32_t depth = 0;
    };
    struct Case
    {
        const char* name;
        bool movesTheClock;
        std::vector<double> told;
    };
    const Case cases[] = {
        {"configures only", false, {5e7}},
        {"moves the clock", true, {5e7, 1e8}},
    };
    const auto desc = TbAllClocks();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TbRig rig(*desc);
        ASSERT_EQ(0, rig.tb().SetClockState(MvCkExtContinuous, false).GetCode());
        rig.setups.Update();
        Told told{&rig, c.movesTheClock, {}, 0};
        rig.list.SetAttrCallBackDouble(
            0, "extSamplingFreq",
            [](const MvAttrDescStruct*, void* user, ViReal64 value) -> ViInt32 {
                auto& told = *static_cast<Told*>(user);
                told.values.push_back(value);
                if (told.depth < 8) {
                    ++told.depth;
                    if (told.movesTheClock && told.values.size() == 1) {
                        told.rig->tb().SetExtCkFrequencies(0.5, 6e7);
                    }
                    told.rig->client.SetLong("samples", 1000);
                    --told.depth;
                }
                return 0;
            },
            &told);
        ASSERT_EQ(0, rig.tb().SetExtCkFrequencies(2e8, 6e7).GetCode());
        rig.setups.Update();
        EXPECT_EQ(told.values, c.told);
        rig.setups.Update();
        EXPECT_EQ(told.values, c.told) << "no change, no call";
        EXPECT_EQ(c.told.back(), rig.client.Double("extSamplingFreq"));
    }
}

// A wanted frequency above every step is nearest the last one, the clock
// itself, however far above it lies: an infinite frequency (the reciprocal
// of an interval of 0) too, and one whose distances to the steps all round
// to the same value.
TEST(TRcTbSetup, ExternalClockFrequencyFarAboveTheSteps)
{
    const auto desc = TbAllClocks();
    TbRig rig(*desc);
    const double wanted[] = {5e9, 1e20, 1e300, std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::infinity()};
    for (const double frequency : wanted) {
        for (const bool restrict : {false, true}) {
            EXPECT_EQ(21, rig.tb().GetNearestIndexExtCkContinuous(0, 1e9, frequency, restrict))
                << frequency << " restricted " << restrict;
        }
        ASSERT_EQ(0, rig.tb().SetClockState(MvCkExtContinuous, false).GetCode());
        rig.tb().SetExtCkFrequencies(2e8, frequency);
        rig.setups.Update();
        EXPECT_EQ(2e8, rig.client.Double("extSamplingFreq")) << frequency;
        EXPECT_EQ(1.0, rig.client.Double("extSparsing")) << frequency;
    }
}

TEST(TRcTbSetup, ExternalClockFloorOfFastBoards)
{
    auto desc = RcDesc::Digitizer();
    desc->BuildNewDigitizer(1, 1);
    desc->BuildNewTimebase(7, 107, 0);
    desc->Field("extClk", 0x1F).Field("chIleave", 1);
    TbRig rig(*desc);
    EXPECT_EQ(1e9, rig.client.Double("extInputFreq"));
    rig.client.SetDouble("extInputFreq", 1e8);
    EXPECT_EQ(2e8, rig.client.Double("extInputFreq"));
    // Two converters on one channel take 1 GHz at least.
    rig.client.SetLong("input", 0x1);
    ASSERT_EQ(2, rig.client.Long("convertersPerChan"));
    EXPECT_EQ(1e9, rig.client.Double("extInputFreq"));
    EXPECT_EQ(2e9, rig.tb().GetMaxExtInputFreq());
}

TEST(TRcTbSetup, UnusableExternalClockStepsOfACombination)
{
    auto desc = TbAllClocks();
    desc->Field("chIleave", 11).Field("nbrDigChan", 2);
    TbRig rig(*desc);
    rig.tb().SetClockState(MvCkExtContinuous, false);
    rig.tb().SetExtCkFrequencies(1e8, 2.5e4);
    rig.setups.Update();
    EXPECT_DOUBLE_EQ(2.5e4, rig.client.Double("extSamplingFreq"));
    // Interleaved, the finest steps are not usable: the nearest one that is.
    rig.client.SetLong("input", 0x1);
    ASSERT_EQ(2, rig.client.Long("convertersPerChan"));
    rig.tb().SetExtCkFrequencies(1e8, 2.5e4);
    rig.setups.Update();
    EXPECT_DOUBLE_EQ(5e6, rig.client.Double("extSamplingFreq"));
    EXPECT_DOUBLE_EQ(2e-7, rig.tb().GetSampInterval(RcView::Coherent));
}

// The next external sampling frequency up or down is one the setup grants
// when it is asked for, from every step and for moves of one step and of
// several: steps a combination cannot use are passed over, and where no
// usable step lies further the frequency in force is the answer.
TEST(TRcTbSetup, NextExternalClockFrequenciesAreUsableSteps)
{
    auto desc = TbAllClocks();
    desc->Field("chIleave", 11).Field("nbrDigChan", 2);
    for (const int32_t input : {0x3, 0x1}) {
        TbRig rig(*desc);
        rig.client.SetLong("input", input);
        rig.tb().SetClockState(MvCkExtContinuous, false);
        const auto grants = [&rig](double frequency) {
            rig.tb().SetExtCkFrequencies(1e8, frequency);
            rig.setups.Update();
            return rig.client.Double("extSamplingFreq");
        };
        for (double wanted = 1e1; wanted < 1e9; wanted *= 3.7) {
            const double start = grants(wanted);
            for (const int32_t steps : {1, -1, 3, -3, 40, -40}) {
                ASSERT_EQ(start, grants(start)) << input << ' ' << wanted;
                const double next = rig.tb().NextExtSFreq(steps);
                EXPECT_DOUBLE_EQ(next, grants(next)) << input << ' ' << start << ' ' << steps;
                grants(start);
            }
        }
        // Interleaved, the lowest usable step has none below it.
        const double lowest = grants(1.0 + 1e-9);
        EXPECT_DOUBLE_EQ(lowest, rig.tb().NextExtSFreq(-1)) << input;
        EXPECT_LT(lowest, rig.tb().NextExtSFreq(1)) << input;
    }
}

// An update that runs out of memory while "extSparsing" takes the records of
// a new combination, with memory back at the next update: that update lists
// them whole, and each sparsing asked for comes back as on a setup that
// never ran short.
TEST(TRcTbSetup, ExternalClockRecordsListedWholeAfterAnUpdateRanOutOfMemory)
{
    auto desc = TbAllClocks();
    desc->Field("chIleave", 11).Field("nbrDigChan", 2);
    const double asked[] = {1.0, 1.5, 2.0, 3.0, 4.0, 7.0, 10.0, 30.0, 400.0, 5e3, 6e4, 7e5, 2e6, 8e6, 1e8};
    const auto answers = [&asked](TbRig& rig) {
        std::vector<std::pair<double, double>> answered;
        for (const double sparsing : asked) {
            rig.client.SetDouble("extSparsing", sparsing);
            answered.emplace_back(rig.client.Double("extSparsing"), rig.client.Double("extSamplingFreq"));
        }
        return answered;
    };
    // The clock runs on the external one, and the interleaving waits for an
    // update.
    const auto interleaved = [](TbRig& rig) {
        ASSERT_EQ(0, rig.tb().SetClockState(MvCkExtContinuous, false).GetCode());
        rig.setups.Update();
        ASSERT_EQ(0, rig.list.SetAttrOption("disableUpdate", 1, nullptr).GetCode());
        rig.client.SetLong("input", 0x1);
        ASSERT_EQ(0, rig.list.SetAttrOption("disableUpdate", 0, nullptr).GetCode());
    };
    TbRig whole(*desc);
    interleaved(whole);
    whole.setups.Update();
    ASSERT_EQ(1, whole.tb().GetCombineFactor(RcView::Coherent));
    const auto expected = answers(whole);
    for (long number = 1;; ++number) {
        TbRig rig(*desc);
        interleaved(rig);
        {
            const failing_allocations::FailingAllocations failing(number, true);
            try {
                rig.setups.Update();
            } catch (const std::bad_alloc&) {
            }
        }
        if (!failing_allocations::failed) {
            EXPECT_GT(number, 1) << "an update that allocates nothing";
            break;
        }
        rig.setups.Update();
        ASSERT_EQ(1, rig.tb().GetCombineFactor(RcView::Coherent)) << "allocation " << number;
        EXPECT_EQ(expected, answers(rig)) << "allocation " << number;
    }
}

// Four converters on a channel of a board with two converters per channel:
// a combine factor of 3, which has neither fine scales nor external-clock
// records.
TEST(TRcTbSetup, CombineFactorWithoutExternalClockRecords)
{
    auto desc = TbAllClocks();
    desc->BuildNewDigitizer(0, 2);
    desc->Field("chIleave", 2);
    for (const RcSetups::Grid grid : {RcSetups::DiscreteGrid, RcSetups::FineGrid}) {
        TbRig rig(*desc, grid);
        rig.client.SetLong("input", 0x1);
        ASSERT_EQ(3, rig.tb().GetCombineFactor(RcView::Coherent));
        EXPECT_EQ(0, rig.client.SetLong("ckType", MvCkExtContinuous));
        rig.tb().SetDelay(1e-6);
        rig.tb().SetSampInterval(1e-6);
        rig.setups.Update();
        EXPECT_EQ(0.0, rig.tb().GetExtCkSampFreq(RcView::Coherent));
        EXPECT_EQ(0.0, rig.tb().GetSampInterval(RcView::Coherent));
        EXPECT_EQ(0.0, rig.tb().GetDelay(RcView::Coherent));
        EXPECT_EQ(0.0, rig.tb().NextExtSFreq(1));
        EXPECT_EQ(0.0, rig.client.Double("extSamplingFreq"));
        int32_t first = -1;
        int32_t second = -1;
        rig.tb().GetExtCkContinuousSparsers(&first, &second);
        EXPECT_EQ(0, first);
        EXPECT_EQ(0, second);
        EXPECT_EQ(0, rig.client.SetLong("ckType", MvCkInternal));
        if (grid == RcSetups::FineGrid) {
            EXPECT_EQ(TRcTbSetupFine::DefaultSamplingFreq, rig.client.Double("samplingFreq"));
            EXPECT_EQ(1.0 / TRcTbSetupFine::DefaultSamplingFreq, rig.tb().GetSampInterval(RcView::Coherent));
        }
    }
}

TEST(TRcTbSetup, CalibrationKeepsTheExternalClockDelayInTime)
{
    const auto desc = TbAllClocks();
    UTlAttrList list(1);
    RcSetups user(list, *desc, RcSetups::DiscreteGrid);
    RcSetups calibration(list, *desc, RcSetups::DiscreteGrid, RcCalibration);
    for (RcSetups* setups : {&user, &calibration}) {
        TRcTbSetup& tb = *setups->tb;
        tb.SetClockState(MvCkExtContinuous, false);
        setups->Update();
        tb.SetSampInterval(4e-8);
        setups->Update();
        tb.SetDelay(2e-6);
        setups->Update();
        tb.SetSampInterval(8e-8);
        setups->Update();
    }
    EXPECT_NEAR(4e-6, user.tb->GetDelay(RcView::Coherent), 1e-15) << "samples of the clock";
    EXPECT_NEAR(2e-6, calibration.tb->GetDelay(RcView::Coherent), 1e-15) << "time";
}

TEST(TRcTbSetup, CopiedSetupRemovesItsAttributes)
{
    const auto desc = TbAllClocks();
    UTlAttrList list(1);
    RcClient client(list);
    auto calibration = std::make_unique<RcSetups>(list, *desc, RcSetups::DiscreteGrid, RcCalibration);
    calibration->tb->SetMaxInterChannelDelay(1e-6);
    calibration->tb->SetConnectionTest(true);
    calibration->tb->SetClockState(MvCkExtRef10MHz, false);
    calibration->tb->SetSampInterval(1e-6);
    calibration->Update();
    {
        RcSetups user(list, *desc, RcSetups::DiscreteGrid);
        ASSERT_TRUE(client.Has("samples"));
        user.tb->Copy(*calibration->tb);
        EXPECT_EQ(MvCkExtRef10MHz, client.Long("ckType"));
        EXPECT_EQ(1e6, client.Double("samplingFreq"));
        EXPECT_EQ(1e-6, user.tb->GetMaxInterChannelDelay(RcView::Coherent));
        EXPECT_TRUE(user.tb->GetConnectionTest());
        EXPECT_EQ(&user.zkbus, &user.tb->GetZkbusSetup());
    }
    for (const char* name : {"samples", "trDelay", "ckType", "samplingFreq", "extSparsing", "extSamplingFreq",
                             "EXTCKRATIO", "IS_HIGH_RES_SR"}) {
        EXPECT_FALSE(client.Has(name)) << name;
        int32_t value = 0;
        EXPECT_EQ(MORVANE_ERROR_ATTR_NOT_FOUND, list.GetAttrLong(0, name, &value).GetCode()) << name;
    }
    // The other way round: a copy goes on after the setup it came from.
    RcSetups user(list, *desc, RcSetups::DiscreteGrid);
    user.tb->Copy(*calibration->tb);
    calibration.reset();
    user.tb->SetClockState(MvCkExtContinuous, false);
    user.Update();
    user.tb->SetSampInterval(4e-8);
    user.Update();
    EXPECT_DOUBLE_EQ(4e-8, user.tb->GetSampInterval(RcView::Coherent));
    EXPECT_EQ(MvCkExtContinuous, client.Long("ckType"));
}

} // namespace
