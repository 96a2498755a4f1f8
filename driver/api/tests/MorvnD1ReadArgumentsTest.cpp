#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DDrInstr.h"
#include "DDrManager.h"
#include "MorvnSb1Fixture.h"
#include "MorvnTestRig.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MvDrvGeneric.h"
#include "MvG4Fixture.h"
#include "MvReadTypes.h"
#include "MvStatusCodes.h"

// The bad arguments of the acquisition control, the older waveform and
// sequence reads and the host averaging, on the test family's simulated
// "KX823" with 3 segments of 64 samples acquired; then handles that name no
// digitizer or one that cannot digitize, and the lines a refusal logs.
namespace morvn_d1_read_arguments_test {

constexpr ViInt32 Samples = 64;
constexpr ViInt32 Segments = 3;

class MorvnD1ReadArguments : public MorvnSb1Fixture
{
protected:
    void SetUp() override
    {
        MorvnSb1Fixture::SetUp();
        ASSERT_EQ(MorvnD1_configMemory(m_handle, Samples, Segments), VI_SUCCESS);
        // The reads' memory is the one of the last start.
        ASSERT_EQ(MorvnD1_acquire(m_handle), VI_SUCCESS);
        ASSERT_EQ(MorvnD1_waitForEndOfAcquisition(m_handle, 1000), VI_SUCCESS);
        m_standard.dataType = ReadInt8;
        m_standard.readMode = ReadModeStdW;
        m_standard.nbrSegments = 1;
        m_standard.nbrSamplesPerSeg = Samples;
        m_standard.dataArraySize = Samples + 32;
    }

    static void Expect(const std::vector<MorvnCase>& cases, ViSession handle)
    {
        for (const MorvnCase& c : cases) {
            EXPECT_EQ(c.call(handle), c.expected) << c.what;
        }
    }

    ViInt8 m_codes[Samples * (Segments + 1)] = {};
    ViReal64 m_volts[Samples * (Segments + 1)] = {};
    ViInt32 m_sums[Samples] = {};
    ViReal64 m_reals[Segments] = {};
    ViUInt32 m_words[Segments] = {};
    MvReadParameters m_standard{};
    MvDataDescriptor m_descriptor{};
};

// Each null output of a one-waveform read answers its position; the
// arguments before it are good.
TEST_F(MorvnD1ReadArguments, WaveformReadsTestTheirArgumentsInOrder)
{
    ViInt32* const l = &m_long;
    ViReal64* const r = &m_real;
    ViUInt32* const w = m_words;
    ViInt8* const c = m_codes;
    const std::vector<MorvnCase> cases = {
        {"char channel 0",
         [&](ViSession h) { return MorvnD1_readCharWform(h, 0, 0, 0, 8, c, l, l, r, r, r, r, w, w); },
         VI_ERROR_PARAMETER2},
        {"char segment -1",
         [&](ViSession h) { return MorvnD1_readCharWform(h, 1, -1, 0, 8, c, l, l, r, r, r, r, w, w); },
         VI_ERROR_PARAMETER3},
        {"char segment past the memory",
         [&](ViSession h) { return MorvnD1_readCharWform(h, 1, Segments, 0, 8, c, l, l, r, r, r, r, w, w); },
         VI_ERROR_PARAMETER3},
        {"char first sample past the segment",
         [&](ViSession h) { return MorvnD1_readCharWform(h, 1, 0, Samples, 8, c, l, l, r, r, r, r, w, w); },
         VI_ERROR_PARAMETER4},
        {"char no samples",
         [&](ViSession h) { return MorvnD1_readCharWform(h, 1, 0, 0, 0, c, l, l, r, r, r, r, w, w); },
         VI_ERROR_PARAMETER5},
        {"char null waveform",
         [&](ViSession h) { return MorvnD1_readCharWform(h, 1, 0, 0, 8, nullptr, l, l, r, r, r, r, w, w); },
         VI_ERROR_PARAMETER6},
        {"char null offset",
         [&](ViSession h) { return MorvnD1_readCharWform(h, 1, 0, 0, 8, c, l, l, r, r, r, nullptr, w, w); },
         MORVANE_ERROR_PARAMETER12},
        {"char null time stamp high",
         [&](ViSession h) { return MorvnD1_readCharWform(h, 1, 0, 0, 8, c, l, l, r, r, r, r, w, nullptr); },
         MORVANE_ERROR_PARAMETER14},
        {"char W form null time stamp low",
         [&](ViSession h) { return MorvnD1_readCharWformW(h, 1, 0, 0, 8, c, l, l, r, r, r, r, nullptr, w); },
         MORVANE_ERROR_PARAMETER13},
        // The real form counts the channels and tests its pointers before
        // the memory.
        {"real channel 5",
         [&](ViSession h) { return MorvnD1_readRealWform(h, 5, 0, 0, 8, m_volts, l, r, r, w, w); },
         VI_ERROR_PARAMETER2},
        {"real null time stamp high before a bad segment",
         [&](ViSession h) { return MorvnD1_readRealWform(h, 1, -1, 0, 8, m_volts, l, r, r, w, nullptr); },
         MORVANE_ERROR_PARAMETER11},
        {"real segment",
         [&](ViSession h) { return MorvnD1_readRealWform(h, 1, -1, 0, 8, m_volts, l, r, r, w, w); },
         VI_ERROR_PARAMETER3},
        {"real W form channel 0",
         [&](ViSession h) { return MorvnD1_readRealWformW(h, 0, 0, 0, 8, m_volts, l, r, r, w, w); },
         VI_ERROR_PARAMETER2},
        {"real W form no samples",
         [&](ViSession h) { return MorvnD1_readRealWformW(h, 1, 0, 0, 0, m_volts, l, r, r, w, w); },
         VI_ERROR_PARAMETER5},
        {"real W form past its tests",
         [&](ViSession h) { return MorvnD1_readRealWformW(h, 1, 0, 0, 8, m_volts, l, r, r, w, w); },
         MORVANE_ERROR_NOT_SUPPORTED},
        {"report null", [](ViSession h) { return MorvnD1_reportNbrAcquiredSegments(h, nullptr); },
         VI_ERROR_PARAMETER2},
        {"free bank reserved", [](ViSession h) { return MorvnD1_freeBank(h, 1); }, VI_ERROR_PARAMETER2},
    };
    Expect(cases, m_handle);
}

// The sequence checks after the channel's; the array must hold one segment
// offset more than the segments, counted without wrapping.
TEST_F(MorvnD1ReadArguments, SequenceChecks)
{
    constexpr ViInt32 Size = Samples * (Segments + 1);
    ViReal64* const r = m_reals;
    ViReal64* const one = &m_real;
    ViUInt32* const w = m_words;
    ViInt8* const c = m_codes;
    struct Row
    {
        const char* what;
        ViInt32 channel, firstSegment, nbrSegments, firstSample, nbrSamples, offset, size;
        ViStatus expected;
    };
    const std::vector<Row> rows = {
        {"channel 0", 0, 0, 1, 0, Samples, Samples, Size, VI_ERROR_PARAMETER2},
        {"first segment -1", 1, -1, 1, 0, Samples, Samples, Size, VI_ERROR_PARAMETER3},
        {"first segment past the memory", 1, Segments, 1, 0, Samples, Samples, Size, VI_ERROR_PARAMETER3},
        {"no segment", 1, 0, 0, 0, Samples, Samples, Size, VI_ERROR_PARAMETER4},
        {"more segments than the memory", 1, 0, Segments + 1, 0, Samples, Samples, Size, VI_ERROR_PARAMETER4},
        {"first sample past the segment", 1, 0, 1, Samples, 1, Samples, Size, VI_ERROR_PARAMETER5},
        {"no samples", 1, 0, 1, 0, 0, Samples, Size, VI_ERROR_PARAMETER6},
        {"offset below the samples", 1, 0, 1, 0, Samples, Samples - 1, Size, VI_ERROR_PARAMETER7},
        {"offset below the limited samples passes", 1, 0, 1, 8, Samples, Samples - 8, Size, VI_SUCCESS},
        {"array one sample short", 1, 0, 2, 0, Samples, Samples, 3 * Samples - 1, VI_ERROR_PARAMETER8},
        {"offset times four segments wraps 32 bits", 1, 0, Segments, 0, Samples, 0x40000000, Size,
         VI_ERROR_PARAMETER8},
    };
    for (const Row& row : rows) {
        const ViStatus expected = row.expected;
        EXPECT_EQ(MorvnD1_readCharSequence(m_handle, row.channel, row.firstSegment, row.nbrSegments,
                                           row.firstSample, row.nbrSamples, row.offset, row.size, c, r, one,
                                           one, one, w, w),
                  expected)
            << "char " << row.what;
        EXPECT_EQ(MorvnD1_readRealSequence(m_handle, row.channel, row.firstSegment, row.nbrSegments,
                                           row.firstSample, row.nbrSamples, row.offset, row.size, m_volts, r,
                                           one, w, w),
                  expected)
            << "real " << row.what;
    }
    const std::vector<MorvnCase> cases = {
        {"char null waveform",
         [&](ViSession h) {
             return MorvnD1_readCharSequence(h, 1, 0, 1, 0, 8, 8, Size, nullptr, r, one, one, one, w, w);
         },
         MORVANE_ERROR_PARAMETER9},
        {"char null interval",
         [&](ViSession h) {
             return MorvnD1_readCharSequence(h, 1, 0, 1, 0, 8, 8, Size, c, r, nullptr, one, one, w, w);
         },
         MORVANE_ERROR_PARAMETER11},
        {"char null gain",
         [&](ViSession h) {
             return MorvnD1_readCharSequence(h, 1, 0, 1, 0, 8, 8, Size, c, r, one, nullptr, one, w, w);
         },
         MORVANE_ERROR_PARAMETER12},
        {"char null offset",
         [&](ViSession h) {
             return MorvnD1_readCharSequence(h, 1, 0, 1, 0, 8, 8, Size, c, r, one, one, nullptr, w, w);
         },
         MORVANE_ERROR_PARAMETER13},
        {"char positions and time stamps may be null",
         [&](ViSession h) {
             return MorvnD1_readCharSequence(h, 1, 0, 1, 0, 8, 8, Size, c, nullptr, one, one, one, nullptr,
                                             nullptr);
         },
         VI_SUCCESS},
        {"real null interval",
         [&](ViSession h) {
             return MorvnD1_readRealSequence(h, 1, 0, 1, 0, 8, 8, Size, m_volts, r, nullptr, w, w);
         },
         MORVANE_ERROR_PARAMETER11},
        // The wrappers need every output array.
        {"char W null positions",
         [&](ViSession h) {
             return MorvnD1_readCharSequenceW(h, 1, 0, 1, 0, 8, 8, Size, c, nullptr, one, one, one, w, w);
         },
         MORVANE_ERROR_PARAMETER10},
        {"char W null time stamps high",
         [&](ViSession h) {
             return MorvnD1_readCharSequenceW(h, 1, 0, 1, 0, 8, 8, Size, c, r, one, one, one, w, nullptr);
         },
         MORVANE_ERROR_PARAMETER15},
        {"real W null time stamps low",
         [&](ViSession h) {
             return MorvnD1_readRealSequenceW(h, 1, 0, 1, 0, 8, 8, Size, m_volts, r, one, nullptr, w);
         },
         MORVANE_ERROR_PARAMETER12},
        // No segment: nothing allocated, the read refuses.
        {"real W no segment",
         [&](ViSession h) {
             return MorvnD1_readRealSequenceW(h, 1, 0, 0, 0, 8, 8, Size, m_volts, r, one, w, w);
         },
         MORVANE_ERROR_NBR_SEG},
    };
    Expect(cases, m_handle);
}

TEST_F(MorvnD1ReadArguments, AveragingTestsItsArgumentsInOrder)
{
    ViInt8* const c = m_codes;
    ViInt32* const s = m_sums;
    ViInt32* const l = &m_long;
    ViReal64* const r = &m_real;
    MvDataDescriptor* const d = &m_descriptor;
    auto averaged = [&](MvReadParameters parameters, ViInt32 passes, ViReal64 timeout) {
        return [=, this](ViSession h) {
            MvReadParameters copy = parameters;
            return MorvnD1_averagedData(h, 1, &copy, passes, 0, timeout, m_codes, m_sums, &m_descriptor,
                                        nullptr);
        };
    };
    MvReadParameters twoSegments = m_standard;
    twoSegments.nbrSegments = 2;
    MvReadParameters sequence = m_standard;
    sequence.readMode = ReadModeSeqW;
    MvReadParameters shorts = m_standard;
    shorts.dataType = ReadInt16;
    const std::vector<MorvnCase> cases = {
        {"averaged null parameters",
         [&](ViSession h) { return MorvnD1_averagedData(h, 1, nullptr, 1, 0, 1.0, c, s, d, nullptr); },
         VI_ERROR_PARAMETER3},
        {"averaged two segments", averaged(twoSegments, 1, 1.0), VI_ERROR_PARAMETER3},
        {"averaged sequence mode", averaged(sequence, 1, 1.0), VI_ERROR_PARAMETER3},
        {"averaged no pass", averaged(m_standard, 0, 1.0), VI_ERROR_PARAMETER4},
        {"averaged 65537 16-bit passes", averaged(shorts, 65537, 1.0), VI_ERROR_PARAMETER4},
        {"averaged 16777217 8-bit passes", averaged(m_standard, 16777217, 1.0), VI_ERROR_PARAMETER4},
        {"averaged time-out below a millisecond", averaged(m_standard, 1, 0.0005), VI_ERROR_PARAMETER6},
        {"averaged time-out not a number", averaged(m_standard, 1, std::nan("")), VI_ERROR_PARAMETER6},
        {"averaged null data",
         [&](ViSession h) {
             return MorvnD1_averagedData(h, 1, &m_standard, 1, 0, 1.0, nullptr, s, d, nullptr);
         },
         MORVANE_ERROR_DATA_ARRAY},
        {"averaged null sums",
         [&](ViSession h) {
             return MorvnD1_averagedData(h, 1, &m_standard, 1, 0, 1.0, c, nullptr, d, nullptr);
         },
         VI_ERROR_PARAMETER8},
        {"averaged null descriptor",
         [&](ViSession h) {
             return MorvnD1_averagedData(h, 1, &m_standard, 1, 0, 1.0, c, s, nullptr, nullptr);
         },
         MORVANE_ERROR_PARAMETER9},
        {"accumulate sequence mode",
         [&](ViSession h) { return MorvnD1_accumulateData(h, 1, &sequence, c, s, d, nullptr); },
         VI_ERROR_PARAMETER3},
        {"accumulate null data",
         [&](ViSession h) { return MorvnD1_accumulateData(h, 1, &m_standard, nullptr, s, d, nullptr); },
         MORVANE_ERROR_DATA_ARRAY},
        {"accumulate null sums",
         [&](ViSession h) { return MorvnD1_accumulateData(h, 1, &m_standard, c, nullptr, d, nullptr); },
         VI_ERROR_PARAMETER5},
        {"accumulate null descriptor",
         [&](ViSession h) { return MorvnD1_accumulateData(h, 1, &m_standard, c, s, nullptr, nullptr); },
         VI_ERROR_PARAMETER6},
        {"averaged waveform channel 5",
         [&](ViSession h) { return MorvnD1_averagedWform(h, 5, 0, 0, 8, 1, 1.0, c, s, l, r, r, r); },
         VI_ERROR_PARAMETER2},
        {"averaged waveform segment",
         [&](ViSession h) { return MorvnD1_averagedWform(h, 1, Segments, 0, 8, 1, 1.0, c, s, l, r, r, r); },
         VI_ERROR_PARAMETER3},
        {"averaged waveform no waveforms",
         [&](ViSession h) { return MorvnD1_averagedWform(h, 1, 0, 0, 8, 0, 1.0, c, s, l, r, r, r); },
         VI_ERROR_PARAMETER6},
        {"averaged waveform time-out",
         [&](ViSession h) { return MorvnD1_averagedWform(h, 1, 0, 0, 8, 1, 0.0, c, s, l, r, r, r); },
         VI_ERROR_PARAMETER7},
        {"averaged waveform null waveform",
         [&](ViSession h) { return MorvnD1_averagedWform(h, 1, 0, 0, 8, 1, 1.0, nullptr, s, l, r, r, r); },
         VI_ERROR_PARAMETER8},
        {"averaged waveform null offset",
         [&](ViSession h) { return MorvnD1_averagedWform(h, 1, 0, 0, 8, 1, 1.0, c, s, l, r, r, nullptr); },
         MORVANE_ERROR_PARAMETER13},
        {"accumulated waveform first sample",
         [&](ViSession h) { return MorvnD1_accumulateWform(h, 1, 0, -1, 8, c, s, l, r, r, r); },
         VI_ERROR_PARAMETER4},
        {"accumulated waveform null sums",
         [&](ViSession h) { return MorvnD1_accumulateWform(h, 1, 0, 0, 8, c, nullptr, l, r, r, r); },
         VI_ERROR_PARAMETER7},
    };
    Expect(cases, m_handle);
}

// Refused before any look-up, so whatever the handle.
TEST_F(MorvnD1ReadArguments, TestsBeforeTheLookUp)
{
    ViInt32* block = nullptr;
    ViInt32** handleToNothing = &block;
    ViSession handles[21] = {m_handle};
    ViSession joined = 0;
    for (const ViSession handle : {m_handle, ViSession{0x12345}}) {
        for (ViInt32*** arrayHandle : {static_cast<ViInt32***>(nullptr), &handleToNothing}) {
            EXPECT_EQ(MorvnD1_averagedDataLV(handle, 1, &m_standard, 1, 0, 1.0, m_codes, m_sums,
                                             &m_descriptor, arrayHandle),
                      MORVANE_ERROR_PARAMETER10);
            EXPECT_EQ(
                MorvnD1_accumulateDataLV(handle, 1, &m_standard, m_codes, m_sums, &m_descriptor, arrayHandle),
                VI_ERROR_PARAMETER7);
        }
        EXPECT_EQ(MorvnD1_multiInstrDefine(handles, 1, handle, nullptr), VI_ERROR_PARAMETER4);
        // A usable block: the time-out is refused next, also for a handle
        // that names nothing.
        alignas(8) ViInt32 segments[9] = {2};
        ViInt32* segmentBlock = segments;
        ViInt32** segmentHandle = &segmentBlock;
        EXPECT_EQ(MorvnD1_averagedDataLV(handle, 1, &m_standard, 1, 0, std::nan(""), m_codes, m_sums,
                                         &m_descriptor, &segmentHandle),
                  VI_ERROR_PARAMETER6);
    }
    EXPECT_EQ(MorvnD1_multiInstrDefine(handles, 0, m_handle, &joined), MORVANE_ERROR_NOT_ENOUGH_DEVICES);
    EXPECT_EQ(MorvnD1_multiInstrDefine(handles, 21, m_handle, &joined), MORVANE_ERROR_TOO_MANY_DEVICES);
    EXPECT_EQ(MorvnD1_multiInstrDefine(nullptr, 1, m_handle, &joined), VI_ERROR_PARAMETER1);
    EXPECT_EQ(joined, 0u);
}

TEST_F(MorvnD1ReadArguments, JoiningNeedsSingleModuleDigitizers)
{
    ViSession joined = 0;
    const ViSession unknown[] = {0x12345};
    EXPECT_EQ(MorvnD1_multiInstrDefine(unknown, 1, m_handle, &joined), MORVANE_ERROR_INSTRUMENT_NOT_FOUND);
    const ViSession known[] = {m_handle};
    EXPECT_EQ(MorvnD1_multiInstrDefine(known, 1, 0x12345, &joined), MORVANE_ERROR_NO_MASTER_DEVICE);
    EXPECT_EQ(joined, 0u);
    // Every look-up released its lock: the instrument answers at once.
    ViInt32 count = 0;
    EXPECT_EQ(Morvn_getNbrChannels(m_handle, &count), VI_SUCCESS);
}

// Two simulated modules join under the first; the joined ones leave the
// handles of single modules.
TEST_F(MorvnD1ReadArguments, TwoModulesJoinUnderTheMaster)
{
    const ViSession second = Open();
    const ViSession modules[] = {m_handle, second};
    ViSession joined = 0;
    ASSERT_EQ(MorvnD1_multiInstrDefine(modules, 2, m_handle, &joined), VI_SUCCESS);
    EXPECT_EQ(joined & 0xFFFF0000u, 0xABCD0000u);
    ViInt32 channels = 0;
    ASSERT_EQ(Morvn_getNbrChannels(joined, &channels), VI_SUCCESS);
    EXPECT_EQ(channels, 8);
    // The second module's channels follow the master's, each one of the
    // joined instrument's.
    for (ViInt32 channel = 1; channel <= channels; ++channel) {
        EXPECT_EQ(MorvnD1_configVertical(joined, channel, 1.0, 0.0, 3, 0), VI_SUCCESS) << channel;
    }
    EXPECT_EQ(MorvnD1_configVertical(joined, channels + 1, 1.0, 0.0, 3, 0), VI_ERROR_PARAMETER2);
}

// The second module is inside a call (its API lock held, as a wait in
// another thread holds it): the join is refused, and the first module's
// instrument is still open under its handle, not closed on the way.
TEST_F(MorvnD1ReadArguments, AJoinRefusedForABusyModuleLeavesTheOthersOpen)
{
    const ViSession second = Open();
    const ViSession modules[] = {m_handle, second};
    DDrInstr* const busy = DDrMgr()->GetDDrP(static_cast<int32_t>(second));
    ASSERT_NE(nullptr, busy);
    ViSession joined = 0;
    EXPECT_EQ(MorvnD1_multiInstrDefine(modules, 2, m_handle, &joined), MORVANE_ERROR_INSTRUMENT_IN_USE);
    DDrMgr()->ReleaseDDrP(busy);
    for (const ViSession module : modules) {
        ViInt32 channels = 0;
        EXPECT_EQ(Morvn_getNbrChannels(module, &channels), VI_SUCCESS) << std::hex << module;
        EXPECT_EQ(channels, 4) << std::hex << module;
    }
    ASSERT_EQ(MorvnD1_multiInstrDefine(modules, 2, m_handle, &joined), VI_SUCCESS);
    ViInt32 channels = 0;
    ASSERT_EQ(Morvn_getNbrChannels(joined, &channels), VI_SUCCESS);
    EXPECT_EQ(channels, 8);
}

TEST_F(MorvnD1ReadArguments, HandlesThatNameNoDigitizer)
{
    const ViSession closed = Open();
    ASSERT_EQ(MorvnD1_close(closed), VI_SUCCESS);
    for (const ViSession handle : {ViSession{0}, ViSession{0xFFFFFFFF}, ViSession{0x12345}, closed}) {
        EXPECT_EQ(MorvnD1_stopAcquisition(handle), VI_ERROR_PARAMETER1);
        EXPECT_EQ(MorvnD1_acquireExUnlock(handle), VI_ERROR_PARAMETER1);
        EXPECT_EQ(MorvnD1_freeBank(handle, 0), VI_ERROR_PARAMETER1);
        EXPECT_EQ(MorvnD1_reportNbrAcquiredSegments(handle, &m_long), VI_ERROR_PARAMETER1);
        EXPECT_EQ(MorvnD1_readCharSequenceW(handle, 1, 0, 1, 0, 8, 8, 64, m_codes, m_reals, &m_real, &m_real,
                                            &m_real, m_words, m_words),
                  VI_ERROR_PARAMETER1);
        EXPECT_EQ(
            MorvnD1_averagedData(handle, 1, &m_standard, 1, 0, 1.0, m_codes, m_sums, &m_descriptor, nullptr),
            VI_ERROR_PARAMETER1);
        EXPECT_EQ(
            MorvnD1_accumulateWform(handle, 1, 0, 0, 8, m_codes, m_sums, &m_long, &m_real, &m_real, &m_real),
            VI_ERROR_PARAMETER1);
    }
}

// A third-generation generator is a digitizer-model instrument that cannot
// digitize: every function that needs one able to digitize refuses its
// handle as it refuses one that names no digitizer, before any other test.
class MorvnD1ReadOnAGenerator : public MvG4Fixture
{
};

TEST_F(MorvnD1ReadOnAGenerator, FunctionsThatNeedADigitizerRefuseItsHandle)
{
    ViSession handle = 0;
    const ViStatus open = Morvn_InitWithOptions("PCI::ZNT8966", 0, 0, Options, &handle);
    ASSERT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << std::hex << open;
    ViInt32 l = 0;
    ViReal64 r = 0.0;
    ViUInt32 w[1] = {};
    ViReal64 positions[1] = {};
    ViInt8 codes[64] = {};
    ViReal64 volts[64] = {};
    const std::vector<MorvnCase> cases = {
        {"stopAcquisition", [&](ViSession h) { return MorvnD1_stopAcquisition(h); }, VI_ERROR_PARAMETER1},
        {"acquireExUnlock", [&](ViSession h) { return MorvnD1_acquireExUnlock(h); }, VI_ERROR_PARAMETER1},
        {"freeBank", [&](ViSession h) { return MorvnD1_freeBank(h, 0); }, VI_ERROR_PARAMETER1},
        {"reportNbrAcquiredSegments", [&](ViSession h) { return MorvnD1_reportNbrAcquiredSegments(h, &l); },
         VI_ERROR_PARAMETER1},
        {"readCharWform",
         [&](ViSession h) {
             return MorvnD1_readCharWform(h, 1, 0, 0, 8, codes, &l, &l, &r, &r, &r, &r, w, w);
         },
         VI_ERROR_PARAMETER1},
        {"readCharWformW",
         [&](ViSession h) {
             return MorvnD1_readCharWformW(h, 1, 0, 0, 8, codes, &l, &l, &r, &r, &r, &r, w, w);
         },
         VI_ERROR_PARAMETER1},
        {"readRealWform",
         [&](ViSession h) { return MorvnD1_readRealWform(h, 1, 0, 0, 8, volts, &l, &r, &r, w, w); },
         VI_ERROR_PARAMETER1},
        {"readRealWformW",
         [&](ViSession h) { return MorvnD1_readRealWformW(h, 1, 0, 0, 8, volts, &l, &r, &r, w, w); },
         VI_ERROR_PARAMETER1},
        {"readCharSequence",
         [&](ViSession h) {
             return MorvnD1_readCharSequence(h, 1, 0, 1, 0, 8, 8, 64, codes, positions, &r, &r, &r, w, w);
         },
         VI_ERROR_PARAMETER1},
        {"readRealSequence",
         [&](ViSession h) {
             return MorvnD1_readRealSequence(h, 1, 0, 1, 0, 8, 8, 64, volts, positions, &r, w, w);
         },
         VI_ERROR_PARAMETER1},
    };
    for (const MorvnCase& c : cases) {
        EXPECT_EQ(c.call(handle), c.expected) << c.what;
    }
}

// The wrappers return the inner function's status through their own
// logging: a failure shows twice, the inner call line in between.
TEST(MorvnD1ReadLines, WrappersLogAFailureTwice)
{
    MorvnTestRig rig;
    const std::string hex = rig.HexHandle();
    ViInt8 codes[16] = {};
    ViReal64 reals[1] = {};
    ViUInt32 words[1] = {};
    // The test families' instrument reads nothing.
    EXPECT_EQ(MorvnD1_readCharSequenceW(rig.Handle(), 1, 0, 1, 0, 8, 8, 16, codes, reals, reals, reals, reals,
                                        words, words),
              MORVANE_ERROR_NOT_SUPPORTED);
    const std::vector<std::string> lines = rig.TakeLines();
    const std::string status =
        "Previous API call returned a non 0 value: 0xbffa4805 (ERROR: Not supported)\n";
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "MorvnD1_readCharSequenceW(" + hex + ", 1, ...)\n");
    EXPECT_EQ(lines[1].rfind("MorvnD1_readData(" + hex + ", 1, ", 0), 0u);
    EXPECT_EQ(lines[2], status);
    EXPECT_EQ(lines[3], status);

    MvReadParameters parameters{};
    EXPECT_EQ(
        MorvnD1_averagedDataLV(rig.Handle(), 1, &parameters, 1, 0, 1.0, codes, nullptr, nullptr, nullptr),
        MORVANE_ERROR_PARAMETER10);
    EXPECT_EQ(rig.TakeLines().size(), 2u);
}

// A master that is not among the listed modules refuses the join before any
// listed module's instrument has closed: every handle still names its
// module, and the same modules then join under a master among them.
TEST_F(MorvnD1ReadArguments, AJoinRefusedForAMasterOutsideTheListLeavesEveryModuleOpen)
{
    const ViSession second = Open();
    const ViSession third = Open();
    const std::vector<std::vector<ViSession>> lists = {{second, third}, {third, second}};
    for (const std::vector<ViSession>& list : lists) {
        SCOPED_TRACE(testing::Message() << "first listed 0x" << std::hex << list.front());
        ViSession joined = 0;
        EXPECT_EQ(MorvnD1_multiInstrDefine(list.data(), static_cast<ViInt32>(list.size()), m_handle, &joined),
                  MORVANE_ERROR_NO_MASTER_DEVICE);
        EXPECT_EQ(joined, 0u);
        for (const ViSession module : {m_handle, second, third}) {
            ViInt32 channels = 0;
            EXPECT_EQ(Morvn_getNbrChannels(module, &channels), VI_SUCCESS) << std::hex << module;
            EXPECT_EQ(channels, 4) << std::hex << module;
        }
    }
    const ViSession modules[] = {second, third};
    ViSession joined = 0;
    ASSERT_EQ(MorvnD1_multiInstrDefine(modules, 2, second, &joined), VI_SUCCESS);
    ViInt32 channels = 0;
    ASSERT_EQ(Morvn_getNbrChannels(joined, &channels), VI_SUCCESS);
    EXPECT_EQ(channels, 8);
}

// A join refused before any instrument was made, with an error that is not
// critical (a module on no synchronisation bus, a module another call is
// inside), has no handle to hand out: the caller's variable keeps what it
// held, and no handle that names the driver-wide attributes comes back.
class MorvnD1JoinRefused : public MvG4Fixture
{
protected:
    void SetUp() override
    {
        EnterFolder({"NF866DefaultFPGA1"});
        MvDrvLibrary::Register();
        ASSERT_EQ(Morvn_setSimulationOptions("ZKBUSSIM"), VI_SUCCESS);
    }

    static ViSession OpenModel(const char* model)
    {
        ViSession handle = 0;
        const ViStatus open =
            Morvn_InitWithOptions((std::string("PCI::") + model).c_str(), 0, 0, Options, &handle);
        EXPECT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << model << std::hex << open;
        return handle;
    }
};

TEST_F(MorvnD1JoinRefused, ARefusalThatMadeNoInstrumentHandsOutNoHandle)
{
    const ViSession master = OpenModel("KX823");
    const ViSession second = OpenModel("KX823");
    const ViSession generator = OpenModel("NF866");
    struct Refusal
    {
        const char* what;
        ViSession module;
        bool busy;
        ViStatus expected;
    };
    const Refusal refusals[] = {
        {"a module on no synchronisation bus", generator, false, MORVANE_ERROR_SETUP_NOT_AVAILABLE},
        {"a module another call is inside", second, true, MORVANE_ERROR_INSTRUMENT_IN_USE},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        DDrInstr* const inside =
            refusal.busy ? DDrMgr()->GetDDrP(static_cast<int32_t>(refusal.module)) : nullptr;
        const ViSession modules[] = {master, refusal.module};
        ViSession joined = 0x5A5A5A5A;
        EXPECT_EQ(MorvnD1_multiInstrDefine(modules, 2, master, &joined), refusal.expected);
        DDrMgr()->ReleaseDDrP(inside);
        EXPECT_EQ(joined, 0x5A5A5A5Au);
        for (const ViSession module : modules) {
            ViInt32 channels = 0;
            EXPECT_EQ(Morvn_getNbrChannels(module, &channels), VI_SUCCESS) << std::hex << module;
        }
    }
    const ViSession modules[] = {master, second};
    ViSession joined = 0;
    ASSERT_EQ(MorvnD1_multiInstrDefine(modules, 2, master, &joined), VI_SUCCESS);
    EXPECT_EQ(joined & 0xFFFF0000u, 0xABCD0000u);
}

} // namespace morvn_d1_read_arguments_test
