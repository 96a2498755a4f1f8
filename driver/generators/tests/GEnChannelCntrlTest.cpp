#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "GEnCaliber.h"
#include "GEnChannelCntrl.h"
#include "DDrPartList.h"
#include "GEnChannelSetup.h"
#include "GEnCommonCntrl.h"
#include "GEnTimebaseSetup.h"
#include "HW_ListExec.h"
#include "MvStatusCodes.h"
#include "TRcChanDesc.h"
#include "TestGenSetup.h"
#include "TestIniFile.h"
#include "TestPartsDesc.h"
#include "TestTraceDevice.h"
#include "UTlAttrList.h"

namespace gen_channel_test {

// The buffer search over a grid of sample clocks, interpolation and
// frequencies, as a brute-force search in numpy finds it: the first
// smallest distance in the order (ceiling of length 1, floor of length 1,
// ceiling of length 2 ...), then short buffers raised fourfold.
struct SearchCase
{
    double fs;
    int interpolated;
    double frequency;
    int32_t blocks;
    int32_t periods;
    double exact;
};

const SearchCase SearchCases[] = {
    {1000000000, 0, 1000000, 375, 3, 3},
    {1000000000, 0, 3300000, 1250, 33, 33},
    {1000000000, 0, 7700000, 1250, 77, 77},
    {1000000000, 0, 10000000, 425, 34, 34},
    {1000000000, 0, 12500000, 10, 1, 1},
    {1000000000, 0, 25000000, 5, 1, 1},
    {1000000000, 0, 33000000, 125, 33, 33},
    {1000000000, 0, 66600000, 625, 333, 333},
    {1000000000, 0, 100000000, 5, 4, 4},
    {1000000000, 0, 123456700, 81, 80, 79.999941600000014},
    {1000000000, 0, 125000000, 4, 4, 4},
    {1000000000, 0, 150000000, 5, 6, 6},
    {1000000000, 0, 200000000, 5, 8, 8},
    {1000000000, 0, 250000000, 4, 8, 8},
    {1000000000, 0, 333000000, 1125, 2997, 2997},
    {1000000000, 0, 499000000, 375, 1497, 1497},
    {1000000000, 1, 1000000, 375, 6, 6},
    {1000000000, 1, 3300000, 625, 33, 33},
    {1000000000, 1, 7700000, 625, 77, 77},
    {1000000000, 1, 10000000, 425, 68, 68},
    {1000000000, 1, 12500000, 5, 1, 1},
    {1000000000, 1, 25000000, 5, 2, 2},
    {1000000000, 1, 33000000, 125, 66, 66},
    {1000000000, 1, 66600000, 625, 666, 666},
    {1000000000, 1, 100000000, 5, 8, 8},
    {1000000000, 1, 123456700, 8545, 16879, 16879.000024000001},
    {1000000000, 1, 125000000, 4, 8, 8},
    {1000000000, 1, 150000000, 5, 12, 12},
    {1000000000, 1, 200000000, 5, 16, 16},
    {1000000000, 1, 250000000, 4, 16, 16},
    {1000000000, 1, 333000000, 1125, 5994, 5994},
    {1000000000, 1, 499000000, 375, 2994, 2994},
    {300000000, 0, 1000000, 75, 2, 2},
    {300000000, 0, 3300000, 125, 11, 11},
    {300000000, 0, 7700000, 375, 77, 77},
    {300000000, 0, 10000000, 15, 4, 4},
    {300000000, 0, 12500000, 12, 4, 4},
    {300000000, 0, 25000000, 12, 8, 8},
    {300000000, 0, 33000000, 25, 22, 22},
    {300000000, 0, 66600000, 375, 666, 666},
    {300000000, 0, 100000000, 12, 32, 32},
    {300000000, 0, 123456700, 5127, 16879, 16879.000024000001},
    {300000000, 0, 125000000, 12, 40, 40},
    {300000000, 0, 150000000, 4, 16, 16},
    {300000000, 1, 1000000, 75, 4, 4},
    {300000000, 1, 3300000, 125, 22, 22},
    {300000000, 1, 7700000, 375, 154, 154},
    {300000000, 1, 10000000, 15, 8, 8},
    {300000000, 1, 12500000, 12, 8, 8},
    {300000000, 1, 25000000, 12, 16, 16},
    {300000000, 1, 33000000, 25, 44, 44},
    {300000000, 1, 66600000, 375, 1332, 1332},
    {300000000, 1, 100000000, 12, 64, 64},
    {300000000, 1, 123456700, 16276, 107167, 107166.99995733333},
    {300000000, 1, 125000000, 12, 80, 80},
    {300000000, 1, 150000000, 4, 32, 32},
};

// Each waveform kind sample for sample as numpy computes it: 125 MHz on
// 1 GS/s, 0.3 V, offset 0.05 V, start phase 45 degrees; and 100 MHz with
// interpolation, 0.5 V, offset -0.1 V, start phase -90 degrees.
struct WaveCase
{
    int32_t waveform;
    std::vector<int16_t> samples;
};

const WaveCase WavesPlain[] = {
    {1, {15540,  21298,  15540,  1638,   -12263, -18021, -12263, 1638,   15540,  21298,  15540,
         1638,   -12263, -18021, -12263, 1638,   15540,  21298,  15540,  1638,   -12263, -18021,
         -12263, 1638,   15540,  21298,  15540,  1638,   -12263, -18021, -12263, 1638}},
    {2, {-18021, -18021, -18021, 21298,  21298,  21298,  21298,  -18021, -18021, -18021, -18021,
         21298,  21298,  21298,  21298,  -18021, -18021, -18021, -18021, 21298,  21298,  21298,
         21298,  -18021, -18021, -18021, -18021, 21298,  21298,  21298,  21298,  -18021}},
    {3, {11468, 21298, 11468,  1638,  -8191, -18021, -8191, 1638,   11468, 21298, 11468,
         1638,  -8191, -18021, -8191, 1638,  11468,  21298, 11468,  1638,  -8191, -18021,
         -8191, 1638,  11468,  21298, 11468, 1638,   -8191, -18021, -8191, 1638}},
    {4, {6553,   11468,  16383, -18021, -13106, -8191,  -3276,  1638,  6553,   11468,  16383,
         -18021, -13106, -8191, -3276,  1638,   6553,   11468,  16383, -18021, -13106, -8191,
         -3276,  1638,   6553,  11468,  16383,  -18021, -13106, -8191, -3276,  1638}},
    {5, {-3276, -8191, -13106, 21298, 16383,  11468, 6553,  1638,   -3276, -8191, -13106,
         21298, 16383, 11468,  6553,  1638,   -3276, -8191, -13106, 21298, 16383, 11468,
         6553,  1638,  -3276,  -8191, -13106, 21298, 16383, 11468,  6553,  1638}},
    {6, {1638, 1638, 1638, 1638, 1638, 1638, 1638, 1638, 1638, 1638, 1638, 1638, 1638, 1638, 1638, 1638,
         1638, 1638, 1638, 1638, 1638, 1638, 1638, 1638, 1638, 1638, 1638, 1638, 1638, 1638, 1638, 1638}},
};

const WaveCase WavesInterpolated[] = {
    {1, {-32768, -13402, 23232, 23232, -13402, -32768, -13402, 23232, 23232, -13402,
         -32768, -13402, 23232, 23232, -13402, -32768, -13402, 23232, 23232, -13402,
         -32768, -13402, 23232, 23232, -13402, -32768, -13402, 23232, 23232, -13402,
         -32768, -13402, 23232, 23232, -13402, -32768, -13402, 23232, 23232, -13402}},
    {2, {29490, 29490, -32768, -32768, 29490, 29490, 29490, -32768, -32768, 29490,
         29490, 29490, -32768, -32768, 29490, 29490, 29490, -32768, -32768, 29490,
         29490, 29490, -32768, -32768, 29490, 29490, 29490, -32768, -32768, 29490,
         29490, 29490, -32768, -32768, 29490, 29490, 29490, -32768, -32768, 29490}},
    {3, {-32768, -9830, 16383, 16383, -9830, -32768, -9830, 16383, 16383, -9830,
         -32768, -9830, 16383, 16383, -9830, -32768, -9830, 16383, 16383, -9830,
         -32768, -9830, 16383, 16383, -9830, -32768, -9830, 16383, 16383, -9830,
         -32768, -9830, 16383, 16383, -9830, -32768, -9830, 16383, 16383, -9830}},
    {4, {-19660, -6553, 6553, 19660, -32766, -19660, -6553, 6553, 19660, -32767,
         -19660, -6553, 6553, 19660, -32767, -19660, -6553, 6553, 19660, -32767,
         -19660, -6553, 6553, 19660, -32767, -19660, -6553, 6553, 19660, -32767,
         -19660, -6553, 6553, 19660, -32767, -19660, -6553, 6553, 19660, -32766}},
    {5, {13106, 0, -13106, -26213, 26213, 13106, 0, -13106, -26213, 26213, 13106, 0, -13106, -26213, 26213,
         13106, 0, -13106, -26213, 26213, 13106, 0, -13106, -26213, 26213, 13106, 0, -13106, -26213, 26213,
         13106, 0, -13106, -26213, 26213, 13106, 0, -13106, -26213, 26213}},
    {6, {-3276, -3276, -3276, -3276, -3276, -3276, -3276, -3276, -3276, -3276, -3276, -3276, -3276, -3276,
         -3276, -3276, -3276, -3276, -3276, -3276, -3276, -3276, -3276, -3276, -3276, -3276, -3276, -3276,
         -3276, -3276, -3276, -3276, -3276, -3276, -3276, -3276, -3276, -3276, -3276, -3276}},
};

// A channel setup linked to a timebase of a sample clock (the internal one
// at 1 GHz, else the external clock), updated so that its frequency range
// follows that clock, then given a sine of a frequency.
class StdFunctionRig
{
public:
    StdFunctionRig(double fs, bool interpolated, double frequency)
    {
        timebase.SetExtClockFrequency(fs);
        timebase.SetRefClockSource(fs == 1e9 ? GEnTimebaseSetup::RefClkInternal
                                             : GEnTimebaseSetup::RefClkExternalClock);
        channel.SetTimebaseSetup(&timebase);
        channel.Update();
        channel.SetInterpolated(interpolated);
        channel.SetStandardFunction(1, 0.4, 0.0, frequency, 0.0);
    }
    GEnStdFuncParams Search() const
    {
        return GEnChannelCntrl::ComputeStandardWaveformParams(channel, timebase);
    }
    std::vector<int16_t> Samples() const
    {
        return GEnChannelCntrl::SynthesizeStandardWaveform(channel, timebase);
    }

    TestPartsDesc desc;
    UTlAttrList list{1};
    TRcChanDesc chanDesc{desc, desc, nullptr, 0, 1, -1};
    GEnTimebaseSetup timebase;
    GEnChannelSetup channel{list, chanDesc, UTlSetupBase::Visibility::Private};
};

TEST(GEnChannelCntrl, TheBufferSearchAgreesWithABruteForceSearch)
{
    for (const SearchCase& c : SearchCases) {
        SCOPED_TRACE(std::to_string(c.fs) + " " + std::to_string(c.interpolated) + " " +
                     std::to_string(c.frequency));
        const StdFunctionRig rig(c.fs, c.interpolated != 0, c.frequency);
        ASSERT_EQ(c.frequency, rig.channel.GetStdFunction().frequency) << "inside the range of the clock";
        const GEnStdFuncParams params = rig.Search();
        EXPECT_EQ(c.blocks, params.blocks);
        EXPECT_EQ(c.periods, params.periods);
        EXPECT_DOUBLE_EQ(c.exact, params.exactPeriods);
    }
}

TEST(GEnChannelCntrl, TheSearchOfTheEdgeCases)
{
    const struct
    {
        double fs;
        bool interpolated;
        double frequency;
        int32_t blocks;
        int32_t periods;
    } cases[] = {
        {1e9, false, 100e6, 5, 4},
        {1e9, true, 100e6, 5, 8},
        {1e9, false, 125e6, 4, 4},
        {1e9, false, 25e6, 5, 1},
        {1e9, false, 500e6, 4, 16},
        // Below one period in the longest buffer: one period there.
        {1e9, false, 1e9 / 131072, 16368, 1},
        // A sample clock of 0: four blocks and no period.
        {0.0, false, 0.0, 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frequency);
        const StdFunctionRig rig(c.fs, c.interpolated, c.frequency);
        ASSERT_EQ(c.frequency, rig.channel.GetStdFunction().frequency);
        const GEnStdFuncParams params = rig.Search();
        EXPECT_EQ(c.blocks, params.blocks);
        EXPECT_EQ(c.periods, params.periods);
    }
    EXPECT_EQ(std::vector<int16_t>(32, 0), StdFunctionRig(0.0, false, 0.0).Samples());
}

void ExpectWaves(const WaveCase* cases, size_t count, double frequency, bool interpolated, double amplitude,
                 double offset, double phase)
{
    for (size_t index = 0; index < count; ++index) {
        const WaveCase& c = cases[index];
        StdFunctionRig rig(1e9, interpolated, frequency);
        ASSERT_EQ(VI_SUCCESS,
                  rig.channel.SetStandardFunction(c.waveform, amplitude, offset, frequency, phase).GetCode());
        EXPECT_EQ(c.samples, rig.Samples()) << c.waveform;
    }
}

TEST(GEnChannelCntrl, EachWaveformAgreesWithNumpySampleForSample)
{
    ExpectWaves(WavesPlain, std::size(WavesPlain), 125e6, false, 0.3, 0.05, 45.0);
    ExpectWaves(WavesInterpolated, std::size(WavesInterpolated), 100e6, true, 0.5, -0.1, -90.0);
}

// A buffer whose periods are no whole number of samples puts some samples
// exactly on a half or a whole period, where the square wave and the ramps
// jump: each such sample takes the level after the jump, as in every other
// period, the fraction of its period being i * periods / samples exactly.
TEST(GEnChannelCntrl, SquareAndRampJumpOnTheSamplesAtTheirEdges)
{
    for (const double frequency : {29e6, 60e6, 110e6, 120e6}) {
        SCOPED_TRACE(frequency);
        StdFunctionRig rig(1e9, false, frequency);
        const GEnStdFuncParams params = rig.Search();
        const int64_t count = int64_t{params.blocks} * 8;
        const int64_t periods = params.periods;
        ASSERT_NE(0, count % periods) << "periods of no whole number of samples";
        rig.channel.SetStandardFunction(2, 0.5, 0.0, frequency, 0.0);
        const std::vector<int16_t> square = rig.Samples();
        rig.channel.SetStandardFunction(4, 0.5, 0.0, frequency, 0.0);
        const std::vector<int16_t> ramp = rig.Samples();
        ASSERT_EQ(static_cast<size_t>(count), square.size());
        for (int64_t i = 0; i < count; ++i) {
            // Half periods since the start, and whether the sample starts one.
            const int64_t halves = 2 * i * periods / count;
            const bool onEdge = 2 * i * periods % count == 0;
            EXPECT_EQ(halves % 2 == 0 ? -32767 : 32766, square[static_cast<size_t>(i)]) << i;
            if (onEdge) {
                EXPECT_EQ(halves % 2 == 0 ? 0 : -32767, ramp[static_cast<size_t>(i)]) << i;
            }
        }
    }
}

TEST(GEnChannelCntrl, CodesTruncateTowardZeroAndStopAt32766)
{
    StdFunctionRig rig(1e9, false, 125e6);
    rig.channel.SetStandardFunction(1, 0.5, 0.0, 125e6, 0.0);
    const std::vector<int16_t> period{0, 23169, 32766, 23169, 0, -23169, -32767, -23169};
    std::vector<int16_t> samples = rig.Samples();
    ASSERT_EQ(32u, samples.size());
    EXPECT_EQ(period, std::vector<int16_t>(samples.begin(), samples.begin() + 8));
    rig.channel.SetStandardFunction(6, 0.4, 0.5, 125e6, 0.0);
    EXPECT_EQ(std::vector<int16_t>(32, 16383), rig.Samples());
    rig.channel.SetStandardFunction(6, 0.4, -0.5, 125e6, 0.0);
    EXPECT_EQ(std::vector<int16_t>(32, -16383), rig.Samples());

    StdFunctionRig once(1e9, false, 100e6);
    once.channel.SetStandardFunction(6, 0.4, 0.5, 100e6, 0.0);
    once.channel.SetOperationMode(1);
    samples = once.Samples();
    ASSERT_EQ(40u, samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(i < 10 ? 16383 : 0, samples[i]) << i;
    }
    EXPECT_EQ((std::vector<uint32_t>{0x00028001, 0xFFFF7FFE}),
              GEnChannelCntrl::PackSamples({-32767, 2, 32766, -1}));
}

// A generator channel 0 of one board on a device that writes its accesses
// down.
class ChannelRig
{
public:
    ChannelRig() : cntrl(parts, list, desc, chanDesc, ini, &device.GetControl()) {}

    TestTraceDevice device;
    TestPartsDesc desc;
    UTlAttrList list{1};
    UTlAttrList setupList{1};
    TestIniFile ini;
    DDrPartList parts;
    TRcChanDesc chanDesc{desc, desc, nullptr, 0, 1, -1};
    GEnChannelCntrl cntrl;
    TestGenSetup setup{setupList, desc};
    GEnCommonCntrl common;
    GEnCaliber caliber;
};

TEST(GEnChannelCntrl, TheSetupFillsTheChannelRecordByOutputMode)
{
    const struct
    {
        int32_t outputMode;
        int32_t length;
        int32_t periods;
        // An output mode out of the list is adapted to the nearest one offered
        // (7 to the arbitrary waveform) before any control reads it.
    } cases[] = {{0, 5, 4}, {1, 3, 1}, {501, 0, 1}, {7, 3, 1}};
    for (const auto& c : cases) {
        ChannelRig rig;
        rig.setup.timebase.SetOutputMode(c.outputMode);
        rig.setup.channel.SetOutputEnabled(true);
        rig.setup.channel.SetOperationMode(1);
        rig.setup.channel.SetInterpolated(true);
        rig.setup.channel.SetStandardFunction(1, 0.4, 0.0, 50e6, 0.0);
        DDrStatus status;
        HW_ListExec list("GenSetup");
        EXPECT_EQ(100u,
                  rig.cntrl.ConfigureForGenSetup(&list, rig.setup, rig.common, rig.caliber, status).Get());
        EXPECT_EQ(VI_SUCCESS, status.GetCode()) << c.outputMode;
        const GEnCommonCntrl::Record& record = rig.common.GetRecord(0);
        EXPECT_EQ(c.length, record.length) << c.outputMode;
        EXPECT_EQ(c.periods, record.periods) << c.outputMode;
        EXPECT_TRUE(record.enabled);
        EXPECT_TRUE(record.interpolated);
        EXPECT_EQ(1, record.opMode);
    }
}

// A waveform that never reached the memory is reported by the setup.
TEST(GEnChannelCntrl, TheSetupReportsAFailedWaveformWrite)
{
    ChannelRig healthy;
    DDrStatus status;
    healthy.cntrl.ConfigureForGenSetup(nullptr, healthy.setup, healthy.common, healthy.caliber, status);
    ASSERT_EQ(VI_SUCCESS, status.GetCode());
    ASSERT_EQ(1u, healthy.device.blocks.size()) << "the standard waveform is written as one block";
    EXPECT_EQ(20u, healthy.device.blocks[0].size());

    ChannelRig failing;
    failing.device.FailRequest(0, static_cast<int32_t>(MORVANE_ERROR_IO_WRITE));
    failing.cntrl.ConfigureForGenSetup(nullptr, failing.setup, failing.common, failing.caliber, status);
    EXPECT_EQ(MORVANE_ERROR_IO_WRITE, status.GetCode());
}

// The memory above the longest arbitrary waveform holds the flat segment
// the generation plays first, written by the same setup after the
// waveform: a standard waveform that reaches into it plays those zeros
// in every period. The lowest frequencies of the range need the longest
// buffers.
TEST(GEnChannelCntrl, AStandardWaveformEndsBelowTheFlatSegment)
{
    const uint32_t flatAddress = 0x3FF00; // bytes: 4 bytes a word
    const int32_t flatBlock = 0x3FF0;     // 8 samples a block, 130944 samples
    const struct
    {
        double fs;
        double frequency;
    } cases[] = {
        {1e9, 1e9 / 131072}, {1e9, 7630.0},           {1e9, 7633.0},   {1e9, 7636.0},
        {1e9, 1e9 / 130944}, {300e6, 300e6 / 131072}, {300e6, 2290.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.fs) + " " + std::to_string(c.frequency));
        ChannelRig rig;
        rig.setup.timebase.SetExtClockFrequency(c.fs);
        rig.setup.timebase.SetRefClockSource(c.fs == 1e9 ? GEnTimebaseSetup::RefClkInternal
                                                         : GEnTimebaseSetup::RefClkExternalClock);
        rig.setup.channel.Update();
        rig.setup.channel.SetStandardFunction(1, 0.4, 0.0, c.frequency, 0.0);
        ASSERT_EQ(c.frequency, rig.setup.channel.GetStdFunction().frequency) << "inside the range";
        DDrStatus status;
        rig.cntrl.ConfigureForGenSetup(nullptr, rig.setup, rig.common, rig.caliber, status);
        ASSERT_EQ(VI_SUCCESS, status.GetCode());
        ASSERT_FALSE(rig.device.blocks.empty());
        EXPECT_LE(rig.device.blocks[0].size() * 4, flatAddress) << "the waveform's words";
        const GEnCommonCntrl::Record& record = rig.common.GetRecord(0);
        EXPECT_LE(record.length, flatBlock) << "the blocks played";
        EXPECT_GE(record.periods, 1);
        bool flatWritten = false;
        for (const std::string& line : rig.device.trace) {
            flatWritten = flatWritten || line.find("0003FF00") != std::string::npos;
        }
        EXPECT_TRUE(flatWritten) << "the flat segment sits where this test takes it";
    }
}

TEST(GEnChannelCntrl, TheDataDelayLimitsOfTwentyBits)
{
    ChannelRig rig;
    rig.cntrl.SetDmyMinMax(3, -7, 12);
    EXPECT_EQ(-7, rig.cntrl.GetDmyMin(3));
    EXPECT_EQ(12, rig.cntrl.GetDmyMax(3));
    rig.cntrl.SetDmyMinMax(20, 1, 2);
    EXPECT_EQ(static_cast<int32_t>(0x80000000u), rig.cntrl.GetDmyMax(20));
    EXPECT_EQ(static_cast<int32_t>(0x80000000u), rig.cntrl.GetDmyMin(-1));
    UTlAttrA* attribute = nullptr;
    EXPECT_EQ(0, rig.list.GetAttr(0, "Ch0 bit3 DMY max", MvAttrVisibilityPrivate, attribute).GetCode());
    EXPECT_EQ(-1, rig.cntrl.GetCPLDInfo(2));
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED,
              rig.cntrl.TestCalParam({}, {}, {}, {}, 0, 0, 0, 0, nullptr, nullptr).GetCode());
}

// The interrupt status names the fitted front end and its revision: a read
// the module refused answers -1, as the other front-end CPLDs do, not the
// fields of a word never read.
TEST(GEnChannelCntrl, CPLDInformationIsReadTwiceAndAFailedReadAnswersMinusOne)
{
    ChannelRig rig;
    const uint32_t status = static_cast<uint32_t>(rig.chanDesc.GetMezzanineAddress()) + 0x1C;
    for (const int32_t item : {0, 1}) {
        rig.device.Script(status, {0, 0x1F040000});
        EXPECT_EQ(item == 0 ? 0x04 : 0x1F, rig.cntrl.GetCPLDInfo(item)) << item;
        rig.device.FailRequest(0, static_cast<int32_t>(MORVANE_ERROR_IO_READ));
        EXPECT_EQ(-1, rig.cntrl.GetCPLDInfo(item)) << item;
    }
}

} // namespace gen_channel_test

namespace gen_channel_test {

TEST(GEnChannelCntrl, TheChannelControlMakesTheGeneratorSetupOfItsOwnChannel)
{
    ChannelRig rig;
    UTlAttrList list{1};
    std::unique_ptr<GEnChannelSetup> user(
        TRcChannelCntrlA::GetNewGenSetup(list, &rig.cntrl, UTlSetupBase::Visibility::Publish));
    ASSERT_NE(nullptr, user);
    EXPECT_EQ(user.get(), rig.cntrl.GetChanDesc().GetGenSetupUserP());
    EXPECT_EQ(rig.cntrl.GetChanDesc().GetUserChanNbr(), user->GetUserChanNbr());
    EXPECT_EQ(rig.cntrl.GetChanDesc().GetNbrOfDataBits(), user->GetGenDACBits());
    EXPECT_EQ(nullptr, rig.cntrl.GetChanDesc().GetGenSetupCalP());

    std::unique_ptr<GEnChannelSetup> calibration(
        TRcChannelCntrlA::GetNewGenSetup(list, &rig.cntrl, UTlSetupBase::Visibility::Calibration));
    EXPECT_EQ(calibration.get(), rig.cntrl.GetChanDesc().GetGenSetupCalP());
    EXPECT_EQ(user.get(), rig.cntrl.GetChanDesc().GetGenSetupUserP());
}

} // namespace gen_channel_test
