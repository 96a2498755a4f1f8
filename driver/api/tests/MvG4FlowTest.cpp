// The third-generation generators end to end through the MvG4_, MorvnG4_
// and Morvn_ functions only, on simulated modules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "DDrManager.h"
#include "FailingAllocationsScope.h"
#include "GEnInstr.h"
#include "MorvnLogSwitches.h"
#include "MorvnTestRig.h"
#include "MvDrvA0SelfTests.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MvDrvD1Service.h"
#include "MvDrvGeneric.h"
#include "MvG4Fixture.h"
#include "MvReadTypes.h"
#include "TestG4Module.h"
#include "TestRcReadout.h"

namespace mv_g4_flow_test {

// The repeater's generator channel follows its digitizer channel.
struct Model
{
    const char* name;
    ViInt32 channels;
    ViInt32 firstIndex;
    std::vector<std::string> channelNames;
};

class MvG4FlowTest : public MvG4Fixture, public testing::WithParamInterface<Model>
{
};

TEST_P(MvG4FlowTest, ChannelNamesAndCounts)
{
    const ViSession vi = Open(GetParam().name);
    const ViInt32 channels = GetParam().channels;
    ViInt32 count = -1;
    EXPECT_EQ(MvG4_GetAttributeViInt32(vi, "", MVG4_ATTR_GEN_CHANNEL_COUNT, &count), VI_SUCCESS);
    EXPECT_EQ(count, channels);
    // Stored under channel 0 only.
    EXPECT_EQ(
        MvG4_GetAttributeViInt32(vi, GetParam().channelNames[0].c_str(), MVG4_ATTR_GEN_CHANNEL_COUNT, &count),
        MVG4_ERROR_ATTRIBUTE_NOT_SUPPORTED);
    char name[16] = "xxxxxxxxxxxxxxx";
    const ViInt32 first = GetParam().firstIndex;
    for (ViInt32 index = first; index < first + channels; ++index) {
        EXPECT_EQ(MvG4_GetChannelName(vi, index, sizeof name, name), VI_SUCCESS);
        EXPECT_EQ(name, GetParam().channelNames[static_cast<size_t>(index - first)]);
    }
    EXPECT_EQ(MvG4_GetChannelName(vi, first, 4, name), VI_SUCCESS_MAX_CNT);
    EXPECT_STREQ(name, "OUT");
    EXPECT_EQ(MvG4_GetChannelName(vi, first + channels, sizeof name, name), MVG4_ERROR_INVALID_VALUE);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(MvG4_close(vi), VI_SUCCESS);
}

// A generator that does not digitize has no board configuration, from
// which a digitizer answers the calibration questions of a channel: they are
// answered all the same on every channel, whatever it is.
TEST_P(MvG4FlowTest, EveryChannelAnswersItsCalibrationQuestions)
{
    const std::string resource = std::string("PCI::") + GetParam().name;
    ViSession vi = 0;
    const ViStatus open = Morvn_InitWithOptions(resource.c_str(), 0, 0, Options, &vi);
    ASSERT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << std::hex << open;
    ViInt32 channels = 0;
    ASSERT_EQ(Morvn_getNbrChannels(vi, &channels), VI_SUCCESS);
    ASSERT_GT(channels, 0);
    for (ViInt32 channel = 0; channel <= channels; ++channel) {
        SCOPED_TRACE(channel);
        ViBoolean required = 7;
        EXPECT_EQ(Morvn_calRequired(vi, channel, &required), VI_SUCCESS);
        EXPECT_LE(required, 1);
        if (channel == 0) {
            continue;
        }
        ViInt32 stamp = -1;
        char text[64] = "unchanged";
        ViReal64 temperature = -1;
        EXPECT_EQ(Morvn_getAttributeLong(vi, channel, "calTimestamp", &stamp), VI_SUCCESS);
        EXPECT_EQ(Morvn_getAttributeString(vi, channel, "calTimestampString", text, sizeof text), VI_SUCCESS);
        EXPECT_EQ(Morvn_getAttributeDouble(vi, channel, "calTemperature", &temperature), VI_SUCCESS);
    }
    EXPECT_EQ(Morvn_close(vi), VI_SUCCESS);
}

// Every identifier of the table read in its kind and, where it can be
// written, written back with what it read.
TEST_P(MvG4FlowTest, EveryIdentifierReadsAndWritesBack)
{
    enum Kind
    {
        None,
        Long,
        Double,
        Text
    };
    struct Row
    {
        ViAttr id;
        Kind kind;
        bool perChannel;
        bool readOnly;
        bool library;
    };
    const std::vector<Row> rows = {
        {1050002, None, false, false, false},   {1050003, None, false, false, false},
        {1050004, Long, false, false, true},    {1050005, None, false, false, false},
        {1050006, None, false, false, false},   {1050007, None, false, false, false},
        {1050021, None, false, false, false},   {1050203, Long, false, true, false},
        {1050301, Text, false, false, true},    {1050302, None, false, false, false},
        {1050303, None, false, false, false},   {1050304, None, false, false, false},
        {1050305, None, false, false, false},   {1050327, None, false, false, false},
        {1050401, Text, false, false, true},    {1050510, None, false, false, false},
        {1050511, None, false, false, false},   {1050512, None, false, false, false},
        {1050513, None, false, false, false},   {1050514, None, false, false, false},
        {1050515, None, false, false, false},   {1050516, None, false, false, false},
        {1050517, Text, false, false, true},    {1050518, Text, false, false, true},
        {1050519, Long, false, true, true},     {1050520, Long, false, true, true},
        {1050551, None, false, false, false},   {1050552, Text, false, false, true},
        {1250001, Long, false, false, false},   {1250002, Long, false, false, false},
        {1250003, Long, true, false, false},    {1250004, Double, true, false, false},
        {1250005, Long, true, false, false},    {1250097, None, false, false, false},
        {1250098, Double, false, false, false}, {1250099, Long, true, false, false},
        {1250101, Long, true, false, false},    {1250102, Double, true, false, false},
        {1250103, Double, true, false, false},  {1250104, Double, true, false, false},
        {1250105, Double, true, false, false},  {1250106, Double, true, false, false},
        {1250201, Long, true, false, false},    {1250202, Double, true, false, false},
        {1250203, Double, true, false, false},  {1250204, Double, false, false, false},
        {1250205, Long, false, true, false},    {1250206, Long, false, true, false},
        {1250207, Long, false, true, false},    {1250208, Long, false, true, false},
        {1250209, None, false, false, false},   {1250211, None, false, false, false},
        {1250212, None, false, false, false},   {1250213, None, false, false, false},
        {1250214, None, false, false, false},   {1250215, None, false, false, false},
        {1250302, None, false, false, false},   {1250310, None, false, false, false},
        {1250350, None, false, false, false},   {1250401, None, false, false, false},
        {1250402, None, false, false, false},   {1250403, None, false, false, false},
        {1250404, None, false, false, false},   {1250405, None, false, false, false},
        {1250501, None, false, false, false},   {1250502, None, false, false, false},
        {1250503, None, false, false, false},   {1250504, None, false, false, false},
        {1250505, None, false, false, false},   {1250601, None, false, false, false},
        {1250602, None, false, false, false},   {1250603, None, false, false, false},
        {1250604, Double, true, false, false},  {1250605, None, false, false, false},
        {1250606, None, false, false, false},   {1250610, Long, false, false, false},
    };
    ASSERT_EQ(rows.size(), 76u);
    const ViSession vi = Open(GetParam().name);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const ViSession session = row.library ? 0 : vi;
        const char* channel = row.perChannel ? GetParam().channelNames[0].c_str() : "";
        ViInt32 number = 0;
        ViReal64 real = 0.0;
        char text[256] = {};
        switch (row.kind) {
        case None:
            EXPECT_EQ(MvG4_GetAttributeViInt32(vi, channel, row.id, &number),
                      MVG4_ERROR_ATTRIBUTE_NOT_SUPPORTED);
            EXPECT_EQ(MvG4_SetAttributeViInt32(vi, channel, row.id, 0), MVG4_ERROR_ATTRIBUTE_NOT_SUPPORTED);
            break;
        case Long:
            ASSERT_EQ(MvG4_GetAttributeViInt32(session, channel, row.id, &number), VI_SUCCESS);
            EXPECT_EQ(MvG4_SetAttributeViInt32(session, channel, row.id, number),
                      row.readOnly ? MVG4_ERROR_ATTR_NOT_WRITEABLE : VI_SUCCESS);
            break;
        case Double:
            ASSERT_EQ(MvG4_GetAttributeViReal64(session, channel, row.id, &real), VI_SUCCESS);
            EXPECT_EQ(MvG4_SetAttributeViReal64(session, channel, row.id, real), VI_SUCCESS);
            break;
        case Text:
            ASSERT_EQ(MvG4_GetAttributeViString(session, channel, row.id, sizeof text, text), VI_SUCCESS);
            EXPECT_NE(text[0], '\0');
            break;
        }
    }
    // Identifiers between the rows answer from the table itself.
    ViInt32 number = 0;
    EXPECT_EQ(MvG4_GetAttributeViInt32(vi, "", 1250100, &number), MVG4_ERROR_ATTRIBUTE_NOT_SUPPORTED);
    EXPECT_EQ(MvG4_close(vi), VI_SUCCESS);
}

// A waveform created, selected and generated; triggered while it runs,
// stopped, calibrated, reset and closed.
TEST_P(MvG4FlowTest, CreateConfigureGenerateCalibrateReset)
{
    const ViSession vi = Open(GetParam().name);
    std::vector<ViReal64> data(100);
    for (size_t index = 0; index < data.size(); ++index) {
        data[index] = std::sin(2.0 * M_PI * static_cast<double>(index) / 100.0);
    }
    ViInt32 handle = 0;
    EXPECT_EQ(MvG4_CreateArbWaveform(vi, 100, data.data(), &handle), VI_SUCCESS);
    EXPECT_EQ(handle, 1);
    ViInt32 size = 0;
    EXPECT_EQ(Morvn_getAttributeLong(vi, 0, "ArbWaveformSize", &size), VI_SUCCESS);
    EXPECT_EQ(size, 104);
    const char* output = GetParam().channelNames[0].c_str();
    EXPECT_EQ(MvG4_ConfigureArbWaveform(vi, output, handle, 1.0, 0.0), VI_SUCCESS);
    EXPECT_EQ(MvG4_ConfigureStandardWaveform(vi, output, 1, 0.4, 0.0, 1e6, 0.0), VI_SUCCESS);
    EXPECT_EQ(MvG4_SendSoftwareTrigger(vi), MORVANE_ERROR_INSTRUMENT_STOPPED);
    EXPECT_EQ(MvG4_InitiateGeneration(vi), VI_SUCCESS);
    EXPECT_EQ(MvG4_SendSoftwareTrigger(vi), VI_SUCCESS);
    // Refused while it runs; nothing is written, not even the handle.
    handle = 0;
    EXPECT_EQ(MvG4_CreateArbWaveform(vi, 100, data.data(), &handle), MORVANE_ERROR_INSTRUMENT_RUNNING);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(MvG4_calibrate(vi), MORVANE_ERROR_INSTRUMENT_RUNNING);
    // A setting restarts the running generation.
    EXPECT_EQ(MvG4_ConfigureOutputEnabled(vi, output, VI_TRUE), VI_SUCCESS);
    EXPECT_EQ(MvG4_SendSoftwareTrigger(vi), VI_SUCCESS);
    EXPECT_EQ(MvG4_AbortGeneration(vi), VI_SUCCESS);
    EXPECT_EQ(MvG4_SendSoftwareTrigger(vi), MORVANE_ERROR_INSTRUMENT_STOPPED);
    EXPECT_EQ(MvG4_WaitForEndOfProcessing(vi, 10), VI_SUCCESS);
    // Class 1 is not refused: the generator keeps class 0.
    ViInt32 values[4] = {-1, -1, -1, -1};
    ViReal64 reals[2] = {-1.0, -1.0};
    ASSERT_EQ(MorvnG4_getTrigClass(vi, &values[0], &values[1], &values[2], &values[3], &reals[0], &reals[1]),
              VI_SUCCESS);
    const ViInt32 pattern = values[1];
    EXPECT_EQ(MorvnG4_configTrigClass(vi, 1, pattern, 0, 0, 0.0, 0.0), VI_SUCCESS);
    values[0] = values[1] = -1;
    EXPECT_EQ(MorvnG4_getTrigClass(vi, &values[0], &values[1], &values[2], &values[3], &reals[0], &reals[1]),
              VI_SUCCESS);
    EXPECT_EQ(values[0], 0);
    EXPECT_EQ(values[1], pattern);
    EXPECT_EQ(values[2] | values[3], 0);
    EXPECT_EQ(reals[0], 0.0);
    EXPECT_EQ(reals[1], 0.0);
    EXPECT_EQ(MvG4_calibrate(vi), VI_SUCCESS);
    EXPECT_EQ(MvG4_reset(vi), VI_SUCCESS);
    ViInt32 count = 0;
    EXPECT_EQ(MvG4_GetAttributeViInt32(vi, "", MVG4_ATTR_GEN_CHANNEL_COUNT, &count), VI_SUCCESS);
    EXPECT_EQ(count, GetParam().channels);
    EXPECT_EQ(MvG4_close(vi), VI_SUCCESS);
}

// A reset rebuilds the instrument on its reset module, and a power cycle or
// a suspend and resume initialise it again: the generation that ran before
// is over, a software trigger finds none, and what is refused while one
// runs is served.
TEST_P(MvG4FlowTest, AResetAPowerCycleOrAResumeEndsTheGeneration)
{
    const std::pair<const char*, std::function<void(ViSession)>> endings[] = {
        {"reset", [](ViSession vi) { ASSERT_EQ(MvG4_reset(vi), VI_SUCCESS); }},
        {"power cycle",
         [](ViSession vi) {
             ASSERT_EQ(Morvn_powerInstr(vi, 0, 0), VI_SUCCESS);
             ASSERT_EQ(Morvn_powerInstr(vi, 1, 0), VI_SUCCESS);
         }},
        {"suspend and resume",
         [](ViSession vi) {
             ASSERT_EQ(Morvn_suspendControl(vi), VI_SUCCESS);
             ASSERT_EQ(Morvn_resumeControl(vi), VI_SUCCESS);
         }},
    };
    for (const auto& [name, end] : endings) {
        SCOPED_TRACE(name);
        const ViSession vi = Open(GetParam().name);
        std::vector<ViReal64> data(24, 0.5);
        ViInt32 handle = 0;
        ASSERT_EQ(MvG4_InitiateGeneration(vi), VI_SUCCESS);
        ASSERT_EQ(MvG4_CreateArbWaveform(vi, 24, data.data(), &handle), MORVANE_ERROR_INSTRUMENT_RUNNING);
        ASSERT_NO_FATAL_FAILURE(end(vi));
        EXPECT_EQ(MvG4_SendSoftwareTrigger(vi), MORVANE_ERROR_INSTRUMENT_STOPPED);
        EXPECT_EQ(MvG4_CreateArbWaveform(vi, 24, data.data(), &handle), VI_SUCCESS);
        EXPECT_EQ(handle, 1);
        EXPECT_EQ(MvG4_calibrate(vi), VI_SUCCESS);
        // A generation started after it runs as before.
        EXPECT_EQ(MvG4_InitiateGeneration(vi), VI_SUCCESS);
        EXPECT_EQ(MvG4_SendSoftwareTrigger(vi), VI_SUCCESS);
        EXPECT_EQ(MvG4_AbortGeneration(vi), VI_SUCCESS);
        EXPECT_EQ(MvG4_close(vi), VI_SUCCESS);
    }
}

using MvG4MezzanineTest = MvG4Fixture;

// With the synchronous clocks the mezzanine I/O reads while the module
// generates: the generation the instrument runs gives the clocks, the
// simulated module's as well, and without it the read is refused.
TEST_F(MvG4MezzanineTest, ASynchronousReadServesWhileTheGenerationRuns)
{
    for (const char* model : {"ZNT8966", "XNT9966"}) {
        SCOPED_TRACE(model);
        const ViSession vi = Open(model);
        std::string device = "MezzIO1";
        std::vector<ViInt32> values(8192);
        const auto read = [&] {
            return MorvnD1_logicDeviceIO(vi, device.data(), 0, static_cast<ViInt32>(values.size()),
                                         values.data(), 0, 0);
        };
        ASSERT_EQ(Morvn_setAttributeLong(vi, 0, "mezzIOAcqMode", 1), VI_SUCCESS);
        EXPECT_EQ(read(), MORVANE_ERROR_INSTRUMENT_STOPPED);
        ASSERT_EQ(MvG4_InitiateGeneration(vi), VI_SUCCESS);
        EXPECT_EQ(read(), VI_SUCCESS);
        EXPECT_EQ(MvG4_SendSoftwareTrigger(vi), VI_SUCCESS) << "still generating";
        ASSERT_EQ(MvG4_AbortGeneration(vi), VI_SUCCESS);
        EXPECT_EQ(read(), MORVANE_ERROR_INSTRUMENT_STOPPED);
        EXPECT_EQ(MvG4_close(vi), VI_SUCCESS);
    }
}

using MvG4RepeaterTest = MvG4Fixture;

// Reads every segment of the repeater's first digitizer channel in 16-bit
// codes into room for their images with their pads; the data descriptor
// tells what the read describes.
ViStatus ReadSegments(ViSession vi, ViInt32 samples, ViInt32 segments, MvDataDescriptor& descriptor)
{
    std::vector<ViInt16> data(2 * static_cast<size_t>(samples + 64) * static_cast<size_t>(segments + 1));
    std::vector<MvSegmentDescriptor> segmentDescriptors(static_cast<size_t>(segments));
    MvReadParameters request = TestRcReadout::Request(ReadInt16, ReadModeSeqW, segments, samples);
    request.dataArraySize = static_cast<ViInt32>(data.size() * sizeof(ViInt16));
    request.segDescArraySize = static_cast<ViInt32>(segmentDescriptors.size() * sizeof(MvSegmentDescriptor));
    descriptor = MvDataDescriptor{};
    return MorvnD1_readData(vi, 1, &request, data.data(), &descriptor, segmentDescriptors.data());
}

// A generation start loads the whole setup, the digitizer's part with it,
// and acquires nothing: the repeater's acquisition before stays readable
// while the setup is the one it ran with, and is not handed out under
// settings changed since, with which nothing was acquired (more segments
// than it holds were read past its descriptors).
TEST_F(MvG4RepeaterTest, AGenerationStartLeavesNoAcquisitionUnderSettingsItWasNotAcquiredWith)
{
    struct Change
    {
        const char* what;
        ViInt32 samples;
        ViInt32 segments;
        ViReal64 interval;
    };
    for (const Change& change : {Change{"record length", 500, 2, 1e-7}, Change{"segments", 1000, 3, 1e-7},
                                 Change{"sampling interval", 1000, 2, 2e-7}}) {
        SCOPED_TRACE(change.what);
        const ViSession vi = Open("XNT9966");
        const auto acquire = [vi](ViInt32 samples, ViInt32 segments, ViReal64 interval) {
            ASSERT_EQ(MorvnD1_configMemory(vi, samples, segments), VI_SUCCESS);
            ASSERT_EQ(MorvnD1_configHorizontal(vi, interval, 0.0), VI_SUCCESS);
            ASSERT_EQ(MorvnD1_acquire(vi), VI_SUCCESS);
            ASSERT_EQ(MorvnD1_waitForEndOfAcquisition(vi, 1000), VI_SUCCESS);
        };
        const auto generate = [vi] {
            ASSERT_EQ(MvG4_InitiateGeneration(vi), VI_SUCCESS);
            ASSERT_EQ(MvG4_AbortGeneration(vi), VI_SUCCESS);
        };
        MvDataDescriptor descriptor{};
        ASSERT_NO_FATAL_FAILURE(acquire(1000, 2, 1e-7));
        ASSERT_EQ(ReadSegments(vi, 1000, 2, descriptor), VI_SUCCESS);
        for (int start = 1; start <= 2; ++start) {
            ASSERT_NO_FATAL_FAILURE(generate());
            EXPECT_EQ(ReadSegments(vi, 1000, 2, descriptor), VI_SUCCESS)
                << "the setup it ran with, " << start;
            EXPECT_EQ(descriptor.nbrReturnedSegments, 2);
        }

        ASSERT_EQ(MorvnD1_configMemory(vi, change.samples, change.segments), VI_SUCCESS);
        ASSERT_EQ(MorvnD1_configHorizontal(vi, change.interval, 0.0), VI_SUCCESS);
        ASSERT_NO_FATAL_FAILURE(generate());
        EXPECT_EQ(ReadSegments(vi, change.samples, change.segments, descriptor), MORVANE_ERROR_NO_DATA)
            << descriptor.nbrReturnedSegments << " segments of " << descriptor.nbrReturnedSamples
            << " samples every " << descriptor.sampInterval << " s";

        // The next acquisition is read under the settings it ran with.
        ASSERT_NO_FATAL_FAILURE(acquire(change.samples, change.segments, change.interval));
        ASSERT_EQ(ReadSegments(vi, change.samples, change.segments, descriptor), VI_SUCCESS);
        EXPECT_EQ(descriptor.nbrReturnedSegments, change.segments);
        EXPECT_EQ(descriptor.nbrReturnedSamples, change.samples);
        EXPECT_DOUBLE_EQ(descriptor.sampInterval, change.interval);
        EXPECT_EQ(MvG4_close(vi), VI_SUCCESS);
    }
}

// Acquires two segments of 1000 samples, changes the setup to three of 500
// and starts the generation with allocation `number` failing alone; answers
// whether an allocation failed.
bool StartOfAChangedSetupFailing(ViSession vi, long number, const std::function<void()>& beforeStart = {})
{
    EXPECT_EQ(MorvnD1_configMemory(vi, 1000, 2), VI_SUCCESS);
    EXPECT_EQ(MorvnD1_acquire(vi), VI_SUCCESS);
    EXPECT_EQ(MorvnD1_waitForEndOfAcquisition(vi, 1000), VI_SUCCESS);
    EXPECT_EQ(MorvnD1_configMemory(vi, 500, 3), VI_SUCCESS);
    if (beforeStart) {
        beforeStart();
    }
    const failing_allocations::FailingAllocations failing(number, true);
    MvG4_InitiateGeneration(vi);
    return failing_allocations::failed;
}

// A start of a changed setup that an exception (out of memory) cuts short
// may have loaded its digitizer's part, whole or in part: whichever
// allocation fails, the acquisition before it is not handed out under the
// settings changed since, as after a start that ends.
TEST_F(MvG4RepeaterTest, AStartThatRunsOutOfMemoryLeavesNoAcquisitionUnderSettingsItWasNotAcquiredWith)
{
    const ViSession vi = Open("XNT9966");
    long failures = 0;
    for (long number = 1; StartOfAChangedSetupFailing(vi, number); ++number) {
        ++failures;
        EXPECT_EQ(MvG4_AbortGeneration(vi), VI_SUCCESS);
        MvDataDescriptor descriptor{};
        EXPECT_EQ(ReadSegments(vi, 500, 3, descriptor), MORVANE_ERROR_NO_DATA)
            << "allocation " << number << ": " << descriptor.nbrReturnedSegments << " segments of "
            << descriptor.nbrReturnedSamples << " samples";
    }
    EXPECT_GT(failures, 10);
    EXPECT_EQ(MvG4_close(vi), VI_SUCCESS);
}

// A start that an exception (out of memory) cuts short after the module
// took its start command, in the module's own steps or in the record of the
// setup loaded, counts the generation as running, as a failed start does,
// so that a stop follows it. The acquisition before it leaves the
// digitizer's part loaded, and the start loads it changed.
TEST_F(MvG4RepeaterTest, AStartThatRunsOutOfMemoryAfterTheModuleStartedCountsAsRunning)
{
    constexpr uint32_t MixedModeControl = 0x360;
    constexpr uint32_t MixedModeStart = 0x10000;
    const TestG4Module::Registration registration;
    const ViSession vi = Open("XNT9966");
    TestG4Module* module = TestG4Module::Registration::Last();
    ASSERT_NE(module, nullptr);
    auto* instrument = dynamic_cast<GEnInstr*>(DDrMgr()->GetUnlockedDDrP(static_cast<int32_t>(vi)));
    ASSERT_NE(instrument, nullptr);
    long started = 0;
    for (long number = 1; StartOfAChangedSetupFailing(vi, number, [&] { module->ClearRecords(); });
         ++number) {
        const std::vector<TestG4Module::Write> writes = module->Writes();
        if (std::count(writes.begin(), writes.end(), TestG4Module::Write{MixedModeControl, MixedModeStart}) >
            0) {
            ++started;
            bool running = false;
            EXPECT_EQ(instrument->GenerationRunning(&running).GetCode(), VI_SUCCESS);
            EXPECT_TRUE(running) << "allocation " << number;
        }
        EXPECT_EQ(MvG4_AbortGeneration(vi), VI_SUCCESS);
    }
    EXPECT_GT(started, 0);
    EXPECT_EQ(MvG4_close(vi), VI_SUCCESS);
}

using MvG4DualToneTest = MvG4Fixture;

// In the dual-tone FPGA modes every output takes the interpolation of the
// first one; the adaptation's warning reads as a value not supported. The
// other modes leave each output its own.
TEST_F(MvG4DualToneTest, TheOutputsFollowTheFirstOnesInterpolation)
{
    struct Case
    {
        ViInt32 fpgaMode;
        bool aligned;
    };
    for (const Case c :
         {Case{0, false}, Case{1, false}, Case{2, false}, Case{501, false}, Case{3, true}, Case{502, true}}) {
        SCOPED_TRACE(c.fpgaMode);
        const ViStatus adapted = c.aligned ? MVG4_ERROR_VALUE_NOT_SUPPORTED : VI_SUCCESS;
        const ViSession vi = Open("ZNT8966");
        const auto interpolated = [vi](const char* output) {
            ViBoolean value = 2;
            EXPECT_EQ(MvG4_GetAttributeViBoolean(vi, output, MVG4_ATTR_INTERPOLATED, &value), VI_SUCCESS);
            return value;
        };
        ASSERT_EQ(MvG4_SetAttributeViBoolean(vi, "OUTPUT 1", MVG4_ATTR_INTERPOLATED, VI_TRUE), VI_SUCCESS);
        ASSERT_EQ(MvG4_SetAttributeViBoolean(vi, "OUTPUT 2", MVG4_ATTR_INTERPOLATED, VI_FALSE), VI_SUCCESS);
        EXPECT_EQ(MvG4_SetAttributeViInt32(vi, "", MVG4_ATTR_FPGA_MODE, c.fpgaMode), adapted);
        ViInt32 mode = -1;
        EXPECT_EQ(MvG4_GetAttributeViInt32(vi, "", MVG4_ATTR_FPGA_MODE, &mode), VI_SUCCESS);
        EXPECT_EQ(mode, c.fpgaMode);
        EXPECT_EQ(interpolated("OUTPUT 1"), VI_TRUE);
        EXPECT_EQ(interpolated("OUTPUT 2"), c.aligned ? VI_TRUE : VI_FALSE);
        // The second output cannot leave the first; the first takes it along.
        EXPECT_EQ(MvG4_SetAttributeViBoolean(vi, "OUTPUT 2", MVG4_ATTR_INTERPOLATED, VI_FALSE), adapted);
        EXPECT_EQ(interpolated("OUTPUT 2"), c.aligned ? VI_TRUE : VI_FALSE);
        EXPECT_EQ(MvG4_SetAttributeViBoolean(vi, "OUTPUT 1", MVG4_ATTR_INTERPOLATED, VI_FALSE), adapted);
        EXPECT_EQ(interpolated("OUTPUT 2"), VI_FALSE);
        EXPECT_EQ(MvG4_close(vi), VI_SUCCESS);
    }
}

using MvG4WithoutDigitizerTest = MvG4Fixture;

// A module without a digitizer has no acquisition mode to lock: a start that
// asks for the lock is refused whole, so the module stays as it was and the
// start that follows is served.
TEST_F(MvG4WithoutDigitizerTest, ALockedAcquisitionStartIsRefusedWhole)
{
    constexpr ViInt32 LockFlag = 1;
    for (const char* model : {"QNT9066", "ZNT8966"}) {
        SCOPED_TRACE(model);
        const ViSession vi = Open(model);
        ViInt32 before = -1;
        ViInt32 after = -1;
        ViBoolean locked = 1;
        ViInt32 third = 0;
        ASSERT_EQ(Morvn_getState(vi, &before, &locked, &third), VI_SUCCESS);
        EXPECT_EQ(MorvnD1_acquireEx(vi, 0, LockFlag, 0, 0), MORVANE_ERROR_NOT_SUPPORTED);
        EXPECT_EQ(Morvn_getState(vi, &after, &locked, &third), VI_SUCCESS);
        EXPECT_EQ(after, before);
        EXPECT_EQ(locked, VI_FALSE);
        EXPECT_EQ(Morvn_calibrate(vi), VI_SUCCESS);
        EXPECT_EQ(MorvnD1_acquire(vi), VI_SUCCESS);
        EXPECT_EQ(MvG4_close(vi), VI_SUCCESS);
    }
}

// The API log's lines of the generator's functions, letter for letter,
// caught on the log's callback with every category off but the API calls.
class MvG4LogTest : public MvG4Fixture
{
protected:
    void SetUp() override
    {
        MvG4Fixture::SetUp();
        m_switches.Set();
    }

    void TearDown() override
    {
        Morvn_setAttrCallBackString(0, 0, "logMvDrv4File", nullptr, nullptr);
        m_switches.GiveBack();
        MvG4Fixture::TearDown();
    }

    void Catch()
    {
        ASSERT_EQ(Morvn_setAttrCallBackString(0, 0, "logMvDrv4File", &MvG4LogTest::KeepLine, this),
                  VI_SUCCESS);
    }

    // The lines since Catch, each without its time, category and device.
    std::vector<std::string> Lines()
    {
        const std::vector<std::string> caught = m_lines;
        Morvn_setAttrCallBackString(0, 0, "logMvDrv4File", nullptr, nullptr);
        std::vector<std::string> lines;
        for (const std::string& line : caught) {
            const size_t prefixEnd = line.find(": ");
            lines.push_back(prefixEnd != std::string::npos ? line.substr(prefixEnd + 2) : line);
        }
        return lines;
    }

private:
    static ViInt32 KeepLine(const MvAttrDescStruct*, void* user, ViConstString line)
    {
        static_cast<MvG4LogTest*>(user)->m_lines.emplace_back(line != nullptr ? line : "");
        return 0;
    }

    // The library's log switches, set for the test and given back after it.
    MorvnLogSwitches m_switches{{
        {"logMvDrv4FileEnabled", 0},
        {"logMvDrv4StdOutEnabled", 0},
        {"logIOControlEnabled", 0},
        {"logRegistersEnabled", 0},
        {"logCalibrationEnabled", 0},
        {"logErrorsEnabled", 0},
        {"logMvDrv4CallBackEnabled", 1},
        {"logApiEnabled", 1},
    }};
    std::vector<std::string> m_lines;
};

// The waveform's and the handle's addresses are printed whole, as pointers:
// a 64-bit address cut to 32 bits names some other place.
TEST_F(MvG4LogTest, CallLinesShowTheirArgumentsAsTheyWereGiven)
{
    const ViSession vi = Open("ZNT8966");
    std::vector<ViReal64> data(24, 0.5);
    ViInt32 handle = 0;
    ViInt32 maxWaveforms = 0;
    ViInt32 maxSize = 0;
    ViInt32 count = 0;
    Catch();
    EXPECT_EQ(MvG4_CreateArbWaveform(vi, 24, data.data(), &handle), VI_SUCCESS);
    EXPECT_EQ(MvG4_CreateArbWaveform(vi, 24, nullptr, nullptr), VI_ERROR_PARAMETER3);
    EXPECT_EQ(MvG4_QueryArbWfmCapabilities(vi, &maxWaveforms, nullptr, nullptr, &maxSize), VI_SUCCESS);
    EXPECT_EQ(MvG4_GetAttributeViInt32(vi, "", MVG4_ATTR_GEN_CHANNEL_COUNT, &count), VI_SUCCESS);
    EXPECT_EQ(MvG4_ConfigureFMInternal(vi, NAN, 1, 1.0), VI_ERROR_PARAMETER2);
    const auto number = [](const void* pointer) {
        return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer));
    };
    const std::vector<std::string> expected = {
        MorvnTestRig::Format("IVIG4_(CreateArbWaveform)(0x%x, 24, %p, %p)\n", vi,
                             static_cast<void*>(data.data()), static_cast<void*>(&handle)),
        MorvnTestRig::Format("IVIG4_(CreateArbWaveform)(0x%x, 24, %p, %p)\n", vi, nullptr, nullptr),
        "Previous API call returned a non 0 value: 0xbffc0003 (ERROR: Parameter 3 out of range)\n",
        MorvnTestRig::Format("IVIG4_(QueryArbWfmCapabilities)(0x%x, %#x, %#x, %#x, %#x)\n", vi,
                             number(&maxWaveforms), 0u, 0u, number(&maxSize)),
        MorvnTestRig::Format("IVIG4_(GetAttributeViInt32)(0x%x, \"\", %d, %p)\n", vi,
                             MVG4_ATTR_GEN_CHANNEL_COUNT, static_cast<void*>(&count)),
        MorvnTestRig::Format("IVIG4_(ConfigureFMInternal)(0x%x)\n", vi),
        "Previous API call returned a non 0 value: 0xbffc0002 (ERROR: Parameter 2 out of range)\n",
    };
    EXPECT_EQ(Lines(), expected);
    EXPECT_EQ(MvG4_close(vi), VI_SUCCESS);
}

using MvG4SelfTest = MvG4Fixture;

// The self-test of a simulated model: without options, with all and with
// each alone. It calibrates every combination: a run of its own.
TEST_F(MvG4SelfTest, EveryGeneratorModelIsSimulated)
{
    if (std::getenv("MV_SELFTEST_MODELS") == nullptr) {
        GTEST_SKIP() << "runs under a label of its own";
    }
    // The first open of a process reports that the search found no access.
    Open("ZNT8966");
    for (const char* model : {"QNT9066", "ZNT8966", "XNT9966"}) {
        EXPECT_EQ(MorvnA0_testSimInstr(0, model, ""), VI_SUCCESS) << model;
    }
}

INSTANTIATE_TEST_SUITE_P(Models, MvG4FlowTest,
                         testing::Values(Model{"ZNT8966", 2, 1, {"OUTPUT 1", "OUTPUT 2"}},
                                         Model{"XNT9966", 1, 2, {"OUTPUT"}}),
                         [](const testing::TestParamInfo<Model>& info) {
                             return std::string(info.param.name);
                         });

} // namespace mv_g4_flow_test
