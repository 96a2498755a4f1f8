// The Brisa instrument through the C interface on a simulated
// "PCI::R3659E663": the averager keywords, the channel rules, the forced
// trigger, the logic device "TDC", the calibration attributes, and the
// averaged and peak-TDC reads.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "DDrIOInterface.h"
#include "DDrInstr.h"
#include "DDrManager.h"
#include "FailingAllocationsScope.h"
#include "MissingTool.h"
#include "MvAcqStatus.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Averager.h"
#include "MvDrvD1Config.h"
#include "MvDrvD1Service.h"
#include "MvDrvGeneric.h"
#include "MvDrvLibrary.h"
#include "MvReadTypes.h"
#include "MvStatusCodes.h"
#include "TRcInstr.h"
#include "TRcInstrSetup.h"
#include "TestTempFolder.h"
#include "TestTraceFile.h"
#include "TurkishLocale.h"

#include <optional>

namespace brisa_instr_e2e {

constexpr const char* Options = "simulate=1,CalSim=1,Cal=0,NoSleep=1";

class MorvnBrisaInstrEndToEnd : public testing::Test
{
protected:
    void SetUp() override
    {
        Morvn_closeAll();
        DDrMgrDelete();
        DDrIOInterface::Delete(false);
        m_trace.emplace();
        MvDrvLibrary::Register();
        // The model options of a module that averages and histograms.
        ASSERT_EQ(VI_SUCCESS, Morvn_setSimulationOptions("M256M PeakTDC Avg"));
        ASSERT_NO_FATAL_FAILURE(Open());
    }
    void Open()
    {
        const ViStatus opened =
            MorvnD1_InitWithOptions("PCI::R3659E663", VI_FALSE, VI_FALSE, Options, &m_handle);
        ASSERT_TRUE(opened == VI_SUCCESS || opened == MORVANE_ERROR_NO_ACCESS) << std::hex << opened;
        ASSERT_NE(m_handle, 0u);
    }
    void TearDown() override
    {
        Morvn_closeAll();
        Morvn_setSimulationOptions("");
        DDrMgrDelete();
        DDrIOInterface::Delete(false);
        m_trace.reset();
    }
    static bool Accepted(ViStatus status)
    {
        return status == VI_SUCCESS || status == MORVANE_WARN_SETUP_ADAPTED ||
               status == MORVANE_WARN_NOT_CALIBRATED;
    }
    void AcquireMode(ViInt32 mode)
    {
        ASSERT_TRUE(Accepted(MorvnD1_configMode(m_handle, mode, 0, 0)));
        ASSERT_TRUE(Accepted(MorvnD1_acquire(m_handle)));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(m_handle, 1000));
    }

    // Two averaged segments of 256 samples (as the module adapted them).
    void AcquireTwoSegments(ViInt32& samples)
    {
        ASSERT_TRUE(Accepted(MorvnD1_configAvgConfigInt32(m_handle, 1, "NBRSAMPLES", 256)));
        ASSERT_TRUE(Accepted(MorvnD1_configAvgConfigInt32(m_handle, 1, "NBRSEGMENTS", 2)));
        ASSERT_NO_FATAL_FAILURE(AcquireMode(2));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_getAvgConfigInt32(m_handle, 1, "NBRSAMPLES", &samples));
    }

    // Reads channel 1's first averaged segment, of the samples it holds.
    ViStatus ReadFirstSegment(MvDataDescriptor& descriptor, MvSegmentDescriptorAvg& segment) const
    {
        ViInt32 samples = 0;
        if (const ViStatus asked = MorvnD1_getAvgConfigInt32(m_handle, 1, "NBRSAMPLES", &samples);
            asked != VI_SUCCESS) {
            return asked;
        }
        std::vector<ViInt32> data;
        MvReadParameters request = OneSegment(samples, data);
        return MorvnD1_readData(m_handle, 1, &request, data.data(), &descriptor, &segment);
    }

    // The request of one segment of the given samples in 32-bit words with
    // its segment descriptor (an averaged one by default), and a data array
    // that holds it.
    static MvReadParameters OneSegment(ViInt32 samples, std::vector<ViInt32>& data,
                                       MvReadDataMode mode = ReadModeAvgW,
                                       ViInt32 descriptorSize = sizeof(MvSegmentDescriptorAvg))
    {
        data.assign(static_cast<size_t>(samples) + 2, 0);
        MvReadParameters request{};
        request.dataType = ReadInt32;
        request.readMode = mode;
        request.nbrSegments = 1;
        request.nbrSamplesPerSeg = samples;
        request.dataArraySize = static_cast<ViInt32>(data.size() * sizeof(ViInt32));
        request.segDescArraySize = descriptorSize;
        return request;
    }

    // The user setup of the instrument behind the handle.
    TRcInstrSetup& UserSetup() const
    {
        DDrInstr* instrument = DDrMgr()->GetDDrP(m_handle);
        DDrMgr()->ReleaseDDrP(instrument);
        return *dynamic_cast<TRcInstr&>(*instrument).GetSetupP(TRcInstr::SetupUser);
    }

    std::optional<TestTraceFile> m_trace;
    ViSession m_handle = 0;
};

// A program that set a Turkish locale still finds the keywords written with
// a lower-case 'i'.
TEST_F(MorvnBrisaInstrEndToEnd, KeywordsMatchInAnyCaseInATurkishLocale)
{
    const TurkishLocale turkish;
    if (!turkish.Active()) {
        MV_SKIP_FOR_MISSING_TOOL() << "localedef or the Turkish locale source is missing";
    }
    const std::pair<const char*, const char*> names[] = {{"NoiseBaseEnable", "NOISEBASEENABLE"},
                                                         {"TrigAlways", "TRIGALWAYS"},
                                                         {"DitherEnable", "DITHERENABLE"},
                                                         {"InterpEnable", "INTERPENABLE"}};
    for (const auto& [name, upper] : names) {
        ViInt32 value = 1;
        EXPECT_EQ(VI_SUCCESS, MorvnD1_configAvgConfig(m_handle, 1, name, &value)) << name;
        ViInt32 back = -1;
        EXPECT_EQ(VI_SUCCESS, MorvnD1_getAvgConfigInt32(m_handle, 1, upper, &back)) << name;
        EXPECT_EQ(1, back) << name;
        back = -1;
        EXPECT_EQ(VI_SUCCESS, MorvnD1_getAvgConfigInt32(m_handle, 1, name, &back)) << name;
        EXPECT_EQ(1, back) << name;
    }
}

TEST_F(MorvnBrisaInstrEndToEnd, KeywordsAreSetAdaptedAndReadBack)
{
    struct Case
    {
        const char* name;
        ViInt32 value;
    };
    // Any case, and further characters after a keyword, select it.
    for (const Case& row : {Case{"nbrSegments", 2}, Case{"NbrSegmentsXY", 3}, Case{"NBRWAVEFORMS", 16},
                            Case{"InvertData", 1}, Case{"NoiseBaseEnable", 1}, Case{"TrigAlways", 1},
                            Case{"DitherEnable", 1}, Case{"InterpEnable", 1}}) {
        ViInt32 value = row.value;
        const ViStatus set = MorvnD1_configAvgConfig(m_handle, 1, row.name, &value);
        ASSERT_TRUE(set == VI_SUCCESS || set == MORVANE_WARN_SETUP_ADAPTED) << row.name << std::hex << set;
        ViInt32 back = -1;
        ASSERT_EQ(VI_SUCCESS, MorvnD1_getAvgConfigInt32(m_handle, 1, row.name, &back)) << row.name;
        if (set == VI_SUCCESS) {
            EXPECT_EQ(back, row.value) << row.name;
        } else {
            EXPECT_NE(back, row.value) << row.name;
        }
    }
    // A sample count the setup cannot take is adapted and read back adapted.
    const ViStatus odd = MorvnD1_configAvgConfigInt32(m_handle, 1, "NBRSAMPLES", 1001);
    ViInt32 samples = 0;
    ASSERT_EQ(VI_SUCCESS, MorvnD1_getAvgConfigInt32(m_handle, 1, "NBRSAMPLES", &samples));
    EXPECT_EQ(odd == MORVANE_WARN_SETUP_ADAPTED, samples != 1001);
    EXPECT_TRUE(odd == VI_SUCCESS || odd == MORVANE_WARN_SETUP_ADAPTED) << std::hex << odd;
    // Reals through the untyped entry take 8 bytes.
    double threshold = 0.01;
    const ViStatus real = MorvnD1_configAvgConfig(m_handle, 2, "THRESHOLD", &threshold);
    EXPECT_TRUE(real == VI_SUCCESS || real == MORVANE_WARN_SETUP_ADAPTED) << std::hex << real;
    double readBack = -1.0;
    EXPECT_EQ(VI_SUCCESS, MorvnD1_getAvgConfigReal64(m_handle, 2, "THRESHOLD", &readBack));
    EXPECT_EQ(real == VI_SUCCESS, readBack == threshold);
}

// Every keyword reaches a setting of its own: values given one after the
// other still read back as each was held after its own write, and a real
// read back is on its scale, so writing it again is taken as it is.
TEST_F(MorvnBrisaInstrEndToEnd, EachKeywordKeepsItsOwnSetting)
{
    // The settings a value of their range is always taken by, and those
    // whose range depends on the others.
    struct Case
    {
        const char* name;
        ViInt32 channel;
        ViInt32 value;
        bool taken;
    };
    const Case longs[] = {{"NBRSEGMENTS", 1, 3, false},       {"NBRWAVEFORMS", 1, 16, true},
                          {"STARTDELAY", 1, 256, false},      {"STOPDELAY", 1, 512, false},
                          {"TRIGALWAYS", 1, 1, true},         {"TDCHISTOGRAMINCREMENT", 1, 1, false},
                          {"INVERTDATA", 2, 1, true},         {"THRESHOLDENABLE", 1, 1, true},
                          {"DITHERENABLE", 1, 1, true},       {"DITHERFORCE", 1, 1, true},
                          {"DITHERRANGE", 1, 7, true},        {"SYNCONTRIGOUTSYNC", 1, 1, true},
                          {"INTERPENABLE", 1, 1, true},       {"TDCHISTOGRAMHORZRES", 1, 2, true},
                          {"TDCHISTOGRAMVERTRES", 1, 3, true}};
    std::vector<ViInt32> held;
    for (const Case& row : longs) {
        const ViStatus set = MorvnD1_configAvgConfigInt32(m_handle, row.channel, row.name, row.value);
        ASSERT_TRUE(set == VI_SUCCESS || (!row.taken && set == MORVANE_WARN_SETUP_ADAPTED))
            << row.name << std::hex << set;
        ViInt32 back = -1;
        ASSERT_EQ(VI_SUCCESS, MorvnD1_getAvgConfigInt32(m_handle, row.channel, row.name, &back)) << row.name;
        EXPECT_EQ(set == VI_SUCCESS, back == row.value) << row.name << " read " << back;
        held.push_back(back);
    }
    for (size_t index = 0; index < std::size(longs); ++index) {
        ViInt32 back = -1;
        ASSERT_EQ(VI_SUCCESS,
                  MorvnD1_getAvgConfigInt32(m_handle, longs[index].channel, longs[index].name, &back));
        EXPECT_EQ(back, held[index]) << longs[index].name << " changed by a later keyword";
    }
    for (const char* name : {"STARTDELTAPOSPEAKV", "VALIDDELTAPOSPEAKV", "THRESHOLD", "NOISEBASE"}) {
        for (ViInt32 channel : {1, 2}) {
            double value = 0.1;
            const ViStatus set = MorvnD1_configAvgConfigReal64(m_handle, channel, name, value);
            ASSERT_TRUE(set == VI_SUCCESS || set == MORVANE_WARN_SETUP_ADAPTED) << name << std::hex << set;
            double back = -1.0;
            ASSERT_EQ(VI_SUCCESS, MorvnD1_getAvgConfigReal64(m_handle, channel, name, &back)) << name;
            EXPECT_EQ(VI_SUCCESS, MorvnD1_configAvgConfigReal64(m_handle, channel, name, back)) << name;
            double again = -1.0;
            ASSERT_EQ(VI_SUCCESS, MorvnD1_getAvgConfigReal64(m_handle, channel, name, &again)) << name;
            EXPECT_EQ(again, back) << name;
        }
    }
}

// A threshold written as the decimal text of one of the converter's codes
// is that code: the scale computes the code from the full scale and the
// offset and may land a unit in the last place beside the text's value,
// which is no adaptation.
TEST_F(MorvnBrisaInstrEndToEnd, AThresholdOnACodeIsTakenAsItIs)
{
    constexpr double fullScale = 0.5;
    for (const double offset : {0.1, 0.05, -0.2}) {
        ASSERT_TRUE(Accepted(MorvnD1_configVertical(m_handle, 1, fullScale, offset, 3, 0)));
        double bottom = 0.0;
        double top = 0.0;
        ASSERT_TRUE(Accepted(MorvnD1_configAvgConfigReal64(m_handle, 1, "THRESHOLD", -1e3)));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_getAvgConfigReal64(m_handle, 1, "THRESHOLD", &bottom));
        ASSERT_TRUE(Accepted(MorvnD1_configAvgConfigReal64(m_handle, 1, "THRESHOLD", 1e3)));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_getAvgConfigReal64(m_handle, 1, "THRESHOLD", &top));
        const double step = fullScale - (top - bottom);
        const auto codes = static_cast<int32_t>(std::lround(fullScale / step));
        ASSERT_GT(codes, 1);
        for (int32_t code = 0; code < codes; ++code) {
            char text[32];
            std::snprintf(text, sizeof text, "%.12g", -offset - fullScale / 2 + code * (fullScale / codes));
            const double asked = std::stod(text);
            EXPECT_EQ(VI_SUCCESS, MorvnD1_configAvgConfigReal64(m_handle, 1, "THRESHOLD", asked))
                << "offset " << offset << ", threshold " << text;
            double back = 0.0;
            ASSERT_EQ(VI_SUCCESS, MorvnD1_getAvgConfigReal64(m_handle, 1, "THRESHOLD", &back));
            EXPECT_NEAR(back, asked, 1e-12 * fullScale) << "offset " << offset << ", threshold " << text;
        }
    }
}

// A setting the instrument refuses leaves the setups as they were: the
// next start of the setup loaded before only restarts the module, with
// neither a new load nor its mini calibration.
TEST_F(MorvnBrisaInstrEndToEnd, ARefusedSettingLeavesTheLoadedSetupUnchanged)
{
    ASSERT_NO_FATAL_FAILURE(AcquireMode(2));
    ASSERT_EQ(VI_SUCCESS, Morvn_setAttrLock(m_handle, 0, "axNbrWaveforms", VI_TRUE));
    ASSERT_EQ(VI_SUCCESS, Morvn_setAttrLock(m_handle, 2, "chAxInvertData", VI_TRUE));
    struct Case
    {
        const char* name;
        ViUInt32 channel;
        ViInt32 word;
        double real;
        ViStatus refusal;
    };
    const Case cases[] = {
        {"NBRWAVEFORMS", 1, 5, 0.0, MORVANE_ERROR_ATTR_IS_LOCKED},
        {"INVERTDATA", 2, 1, 0.0, MORVANE_ERROR_ATTR_IS_LOCKED},
        {"THRESHOLD", 1, 0, std::nan(""), MORVANE_ERROR_ATTR_INVALID_VALUE},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        ViInt32 word = row.word;
        double real = row.real;
        void* value = std::isnan(row.real) ? static_cast<void*>(&real) : static_cast<void*>(&word);
        ASSERT_EQ(row.refusal, MorvnD1_configAvgConfig(m_handle, row.channel, row.name, value));
        EXPECT_FALSE(UserSetup().IsDirty());
        ViInt32 waveforms = 0;
        ASSERT_EQ(VI_SUCCESS, MorvnD1_getAvgConfigInt32(m_handle, 1, "NBRWAVEFORMS", &waveforms));
        EXPECT_EQ(waveforms, 1);
        EXPECT_EQ(VI_SUCCESS, MorvnD1_acquire(m_handle));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(m_handle, 1000));
    }
}

// A client's callback on the attribute that answers a failure does not undo
// the setting: the value the instrument reads back is the one its next
// acquisition runs with.
TEST_F(MorvnBrisaInstrEndToEnd, ASettingWhoseCallbackFailsIsStillLoaded)
{
    ASSERT_NO_FATAL_FAILURE(AcquireMode(2));
    const MvAttrCallBackLong failing = [](const MvAttrDescStruct*, void*, ViInt32) -> ViInt32 { return -1; };
    ASSERT_EQ(VI_SUCCESS, Morvn_setAttrCallBackLong(m_handle, 0, "axNbrWaveforms", failing, nullptr));
    EXPECT_EQ(MORVANE_ERROR_ATTR_CALLBACK_STATUS,
              MorvnD1_configAvgConfigInt32(m_handle, 1, "NBRWAVEFORMS", 5));
    ViInt32 waveforms = 0;
    ASSERT_EQ(VI_SUCCESS, MorvnD1_getAvgConfigInt32(m_handle, 1, "NBRWAVEFORMS", &waveforms));
    EXPECT_EQ(waveforms, 5);
    ASSERT_TRUE(Accepted(MorvnD1_acquire(m_handle)));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(m_handle, 1000));
    MvDataDescriptor descriptor{};
    MvSegmentDescriptorAvg segment{};
    ASSERT_TRUE(Accepted(ReadFirstSegment(descriptor, segment)));
    EXPECT_EQ(segment.nbrAveragedInSeg, 5);
}

// A setting the setups took before its update ran out of memory reads back
// as made: the next acquisition runs with it, by the averager's keyword as
// by the attribute. Counted as no change, the start loaded nothing and
// averaged the former number of waveforms under the one read back.
TEST_F(MorvnBrisaInstrEndToEnd, ASettingWhoseUpdateRunsOutOfMemoryIsLoadedByTheNextStart)
{
    struct Case
    {
        const char* what;
        ViStatus (*set)(ViSession, ViInt32);
    };
    const Case cases[] = {
        {"keyword",
         [](ViSession vi, ViInt32 waveforms) {
             return MorvnD1_configAvgConfigInt32(vi, 1, "NBRWAVEFORMS", waveforms);
         }},
        {"attribute",
         [](ViSession vi, ViInt32 waveforms) {
             return Morvn_setAttributeLong(vi, 0, "axNbrWaveforms", waveforms);
         }},
    };
    ASSERT_NO_FATAL_FAILURE(AcquireMode(2));
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        ViInt32 asked = 1;
        const long failures = failing_allocations::EachAllocationFailing(
            [&] { row.set(m_handle, ++asked); },
            [&](long number) {
                ViInt32 waveforms = 0;
                ASSERT_EQ(VI_SUCCESS, MorvnD1_getAvgConfigInt32(m_handle, 1, "NBRWAVEFORMS", &waveforms));
                ASSERT_TRUE(Accepted(MorvnD1_acquire(m_handle))) << "allocation " << number;
                ASSERT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(m_handle, 1000));
                MvDataDescriptor descriptor{};
                MvSegmentDescriptorAvg segment{};
                ASSERT_TRUE(Accepted(ReadFirstSegment(descriptor, segment))) << "allocation " << number;
                EXPECT_EQ(segment.nbrAveragedInSeg, waveforms) << "allocation " << number;
            });
        EXPECT_GT(failures, 0);
    }
}

TEST_F(MorvnBrisaInstrEndToEnd, NamesChannelsAndStorageTypes)
{
    ViInt32 word = 0;
    double real = 0.0;
    // "NOISEBASEENABLE" stands before "NOISEBASE"; the typed entries refuse
    // the other storage untouched.
    EXPECT_EQ(VI_SUCCESS, MorvnD1_getAvgConfigInt32(m_handle, 1, "NOISEBASEENABLE", &word));
    struct Guarded
    {
        ViInt32 value;
        ViInt32 guard;
    } guarded{0x5A5A5A5A, 0x12345678};
    EXPECT_EQ(VI_ERROR_PARAMETER4, MorvnD1_getAvgConfigInt32(m_handle, 1, "NOISEBASE", &guarded.value));
    EXPECT_EQ(guarded.value, 0x5A5A5A5A);
    EXPECT_EQ(guarded.guard, 0x12345678);
    EXPECT_EQ(VI_ERROR_PARAMETER4, MorvnD1_configAvgConfigInt32(m_handle, 1, "THRESHOLD", 1));
    EXPECT_EQ(VI_ERROR_PARAMETER4, MorvnD1_getAvgConfigReal64(m_handle, 1, "NBRSEGMENTS", &real));
    EXPECT_EQ(VI_ERROR_PARAMETER4, MorvnD1_configAvgConfigReal64(m_handle, 1, "NBRSEGMENTS", 2.0));
    // Channel 0 is channel 1.
    ASSERT_TRUE(Accepted(MorvnD1_configAvgConfigInt32(m_handle, 0, "INVERTDATA", 1)));
    EXPECT_EQ(VI_SUCCESS, MorvnD1_getAvgConfigInt32(m_handle, 1, "INVERTDATA", &word));
    EXPECT_EQ(word, 1);
    // "STOPDELAY" is whole when read.
    EXPECT_TRUE(Accepted(MorvnD1_configAvgConfigInt32(m_handle, 1, "STOPDELAYX", 0)));
    EXPECT_EQ(MORVANE_ERROR_PARAM_STRING_INVALID,
              MorvnD1_getAvgConfigInt32(m_handle, 1, "STOPDELAYX", &word));
    EXPECT_EQ(VI_SUCCESS, MorvnD1_getAvgConfigInt32(m_handle, 1, "STOPDELAY", &word));
    EXPECT_EQ(MORVANE_ERROR_PARAM_STRING_INVALID, MorvnD1_getAvgConfigInt32(m_handle, 1, "NOSUCH", &word));
}

TEST_F(MorvnBrisaInstrEndToEnd, ForcedTriggerOfAStoppedInstrumentAndCalibrationAttributes)
{
    EXPECT_EQ(MORVANE_ERROR_INSTRUMENT_STOPPED, MorvnD1_forceTrigEx(m_handle, 0, 0, 0));
    ViInt32 stamp = -1;
    EXPECT_EQ(VI_SUCCESS, Morvn_getAttributeLong(m_handle, 1, "calTimestamp", &stamp));
    // Read-only: the attribute layer refuses the write.
    EXPECT_EQ(MORVANE_ERROR_ATTR_IS_READ_ONLY, Morvn_setAttributeDouble(m_handle, 1, "calTemperature", 20.0));
}

TEST_F(MorvnBrisaInstrEndToEnd, TheTdcDeviceIsReadInternallyOnly)
{
    std::vector<ViInt32> histogram(4096, -1);
    char name[] = "TDC";
    EXPECT_EQ(MORVANE_ERROR_PARAM_STRING_INVALID,
              MorvnD1_logicDeviceIO(m_handle, name, 0, 4096, histogram.data(), 0, 0));
    EXPECT_EQ(VI_ERROR_PARAMETER5, Morvn_logicDeviceIO(m_handle, name, 0, 4096, nullptr, 0, 0));
    EXPECT_EQ(VI_ERROR_PARAMETER6, Morvn_logicDeviceIO(m_handle, name, 0, 4096, histogram.data(), 1, 0));
    EXPECT_EQ(VI_ERROR_PARAMETER7, Morvn_logicDeviceIO(m_handle, name, 0, 4096, histogram.data(), 0, 1));
    // The library's logic-device entries are outside callers; only its
    // internal entry reads the histogram, 4096 words of it.
    EXPECT_EQ(MORVANE_ERROR_PARAM_STRING_INVALID,
              Morvn_logicDeviceIO(m_handle, name, 0, 4096, histogram.data(), 0, 0));
    const ViStatus read = Morvn_internalDeviceIO(m_handle, name, 0, 4096, histogram.data(), 0, 0);
    EXPECT_TRUE(Accepted(read)) << std::hex << read;
    EXPECT_EQ(VI_ERROR_PARAMETER4, Morvn_internalDeviceIO(m_handle, name, 0, 4095, histogram.data(), 0, 0));
    char indexed[] = "TDC1";
    EXPECT_EQ(MORVANE_ERROR_PARAM_STRING_INVALID,
              Morvn_internalDeviceIO(m_handle, indexed, 0, 4096, histogram.data(), 0, 0));
}

TEST_F(MorvnBrisaInstrEndToEnd, AveragedWaveformsWithDescriptors)
{
    ASSERT_TRUE(Accepted(MorvnD1_configAvgConfigInt32(m_handle, 1, "NBRSAMPLES", 256)));
    ASSERT_TRUE(Accepted(MorvnD1_configAvgConfigInt32(m_handle, 1, "NBRSEGMENTS", 1)));
    ASSERT_NO_FATAL_FAILURE(AcquireMode(2));
    ViInt32 samples = 0;
    ASSERT_EQ(VI_SUCCESS, MorvnD1_getAvgConfigInt32(m_handle, 1, "NBRSAMPLES", &samples));
    std::vector<ViInt32> data;
    MvReadParameters request = OneSegment(samples, data);
    MvDataDescriptor descriptor{};
    MvSegmentDescriptorAvg segment{};
    const ViStatus read = MorvnD1_readData(m_handle, 1, &request, data.data(), &descriptor, &segment);
    ASSERT_TRUE(Accepted(read)) << std::hex << read;
    EXPECT_EQ(descriptor.nbrReturnedSamples, samples);
    EXPECT_EQ(descriptor.familyWords[0], static_cast<ViUInt32>(samples) * 4);
    const ViInt32* words = data.data() + descriptor.indexFirstPoint;
    for (ViInt32 i = 1; i < samples; ++i) {
        ASSERT_EQ(words[i], words[0] + i) << i;
    }
    // Flags are adapted and the read goes on; a descriptor array one byte
    // short is refused.
    request.flags = 1;
    EXPECT_EQ(MORVANE_WARN_READPARA_FLAGS_ADAPTED,
              MorvnD1_readData(m_handle, 1, &request, data.data(), &descriptor, &segment));
    request.flags = 0;
    request.segDescArraySize = sizeof(MvSegmentDescriptorAvg) - 1;
    EXPECT_EQ(MORVANE_ERROR_SEG_DESC_ARRAY,
              MorvnD1_readData(m_handle, 1, &request, data.data(), &descriptor, &segment));
    // So is a plain descriptor array one byte short for the pre-accumulated
    // read of the same acquisition, and a data array short of 32 spare
    // samples.
    std::vector<int8_t> raw(static_cast<size_t>(samples + 32) * 8 + 8);
    MvReadParameters plain{};
    plain.dataType = ReadInt16;
    plain.readMode = ReadModeStdW;
    plain.nbrSegments = 1;
    plain.nbrSamplesPerSeg = samples;
    plain.dataArraySize = (samples + 32) * 2;
    plain.segDescArraySize = sizeof(MvSegmentDescriptor);
    // The read writes its one descriptor and nothing behind it.
    MvSegmentDescriptor plainSegments[2];
    std::memset(plainSegments, 0xA5, sizeof plainSegments);
    MvSegmentDescriptor untouched;
    std::memset(&untouched, 0xA5, sizeof untouched);
    EXPECT_TRUE(Accepted(MorvnD1_readData(m_handle, 1, &plain, raw.data(), &descriptor, plainSegments)));
    EXPECT_EQ(plainSegments[0].horPos, 0.0);
    EXPECT_EQ(std::memcmp(&plainSegments[1], &untouched, sizeof untouched), 0);
    plain.segDescArraySize = sizeof(MvSegmentDescriptor) - 1;
    EXPECT_EQ(MORVANE_ERROR_SEG_DESC_ARRAY,
              MorvnD1_readData(m_handle, 1, &plain, raw.data(), &descriptor, plainSegments));
    plain.segDescArraySize = sizeof(MvSegmentDescriptor);
    plain.dataArraySize -= 1;
    EXPECT_EQ(MORVANE_ERROR_DATA_ARRAY,
              MorvnD1_readData(m_handle, 1, &plain, raw.data(), &descriptor, plainSegments));
    // Histograms belong to mode 5.
    request.segDescArraySize = sizeof(MvSegmentDescriptorAvg);
    request.readMode = ReadModeHistogram;
    EXPECT_EQ(MORVANE_ERROR_READMODE,
              MorvnD1_readData(m_handle, 1, &request, data.data(), &descriptor, &segment));
}

// Reading the time-to-digital histogram loads the user's setup and starts
// nothing: the averaged data of the acquisition before stay readable while
// that setup is the one they were acquired with, and are not handed out
// under settings changed since, which no acquisition ran with.
TEST_F(MorvnBrisaInstrEndToEnd, AHistogramReadLeavesNoAveragesUnderSettingsTheyWereNotAcquiredWith)
{
    ASSERT_TRUE(Accepted(MorvnD1_configAvgConfigInt32(m_handle, 1, "NBRSAMPLES", 256)));
    ASSERT_TRUE(Accepted(MorvnD1_configAvgConfigInt32(m_handle, 1, "NBRWAVEFORMS", 3)));
    ASSERT_NO_FATAL_FAILURE(AcquireMode(2));
    std::vector<ViInt32> histogram(4096);
    char name[] = "TDC";
    MvDataDescriptor descriptor{};
    MvSegmentDescriptorAvg segment{};
    ASSERT_TRUE(Accepted(Morvn_internalDeviceIO(m_handle, name, 0, 4096, histogram.data(), 0, 0)));
    ASSERT_TRUE(Accepted(ReadFirstSegment(descriptor, segment)));
    EXPECT_EQ(descriptor.nbrAveragedWaveforms, 3);
    ASSERT_TRUE(Accepted(MorvnD1_configAvgConfigInt32(m_handle, 1, "NBRWAVEFORMS", 11)));
    ASSERT_TRUE(Accepted(Morvn_internalDeviceIO(m_handle, name, 0, 4096, histogram.data(), 0, 0)));
    descriptor = MvDataDescriptor{};
    EXPECT_EQ(MORVANE_ERROR_NO_DATA, ReadFirstSegment(descriptor, segment))
        << descriptor.nbrAveragedWaveforms << " averaged waveforms";
    // The next acquisition is read under the settings it ran with.
    ASSERT_NO_FATAL_FAILURE(AcquireMode(2));
    ASSERT_TRUE(Accepted(ReadFirstSegment(descriptor, segment)));
    EXPECT_EQ(descriptor.nbrAveragedWaveforms, 11);
}

// Reads of several segments: descriptor i of a read from segment 3 is the
// descriptor of segment 3 + i in a read of every segment, and the segments'
// time stamps differ.
TEST_F(MorvnBrisaInstrEndToEnd, DescriptorsOfALaterSegmentRangeAreThoseOfItsSegments)
{
    constexpr ViInt32 Segments = 6;
    ASSERT_TRUE(Accepted(MorvnD1_configAvgConfigInt32(m_handle, 1, "NBRSAMPLES", 256)));
    ASSERT_TRUE(Accepted(MorvnD1_configAvgConfigInt32(m_handle, 1, "NBRSEGMENTS", Segments)));
    ASSERT_NO_FATAL_FAILURE(AcquireMode(2));
    ViInt32 samples = 0;
    ASSERT_EQ(VI_SUCCESS, MorvnD1_getAvgConfigInt32(m_handle, 1, "NBRSAMPLES", &samples));
    const auto read = [&](ViInt32 first, ViInt32 count, std::vector<MvSegmentDescriptorAvg>& segments) {
        std::vector<ViInt32> data(static_cast<size_t>(samples) * static_cast<size_t>(count) + 2);
        segments.assign(static_cast<size_t>(count), MvSegmentDescriptorAvg{});
        MvReadParameters request{};
        request.dataType = ReadInt32;
        request.readMode = ReadModeAvgW;
        request.firstSegment = first;
        request.nbrSegments = count;
        request.nbrSamplesPerSeg = samples;
        request.dataArraySize = static_cast<ViInt32>(data.size() * sizeof(ViInt32));
        request.segDescArraySize = static_cast<ViInt32>(segments.size() * sizeof(MvSegmentDescriptorAvg));
        MvDataDescriptor descriptor{};
        const ViStatus status =
            MorvnD1_readData(m_handle, 1, &request, data.data(), &descriptor, segments.data());
        EXPECT_EQ(descriptor.nbrReturnedSegments, count);
        return status;
    };
    std::vector<MvSegmentDescriptorAvg> all;
    std::vector<MvSegmentDescriptorAvg> later;
    ASSERT_TRUE(Accepted(read(0, Segments, all)));
    ASSERT_TRUE(Accepted(read(3, 3, later)));
    const auto stamp = [](const MvSegmentDescriptorAvg& segment) {
        return (uint64_t{segment.timeStampHi} << 32) | segment.timeStampLo;
    };
    for (size_t i = 0; i < later.size(); ++i) {
        const MvSegmentDescriptorAvg& same = all[3 + i];
        EXPECT_EQ(stamp(later[i]), stamp(same)) << i;
        EXPECT_EQ(later[i].avgSegmentInfo, same.avgSegmentInfo) << i;
        EXPECT_EQ(later[i].nbrAveragedInSeg, same.nbrAveragedInSeg) << i;
        EXPECT_GT(later[i].nbrAveragedInSeg, 0) << i;
    }
    for (size_t i = 1; i < all.size(); ++i) {
        EXPECT_GT(stamp(all[i]), stamp(all[i - 1])) << i;
    }
}

TEST_F(MorvnBrisaInstrEndToEnd, PreAccumulatedIntegersAndRealsAgreeOnRandomRequests)
{
    ASSERT_TRUE(Accepted(MorvnD1_configVertical(m_handle, 1, 0.5, 0.1, 3, 0)));
    ASSERT_TRUE(Accepted(MorvnD1_configAvgConfigInt32(m_handle, 1, "NBRSAMPLES", 256)));
    ASSERT_NO_FATAL_FAILURE(AcquireMode(2));
    ViInt32 samples = 0;
    ASSERT_EQ(VI_SUCCESS, MorvnD1_getAvgConfigInt32(m_handle, 1, "NBRSAMPLES", &samples));
    std::mt19937 random(58);
    for (int round = 0; round < 8; ++round) {
        const ViInt32 first = std::uniform_int_distribution<ViInt32>(0, samples - 1)(random);
        const ViInt32 count = std::uniform_int_distribution<ViInt32>(1, samples - first)(random);
        MvReadParameters request{};
        request.readMode = ReadModeStdW;
        request.nbrSegments = 1;
        request.firstSample = first;
        request.nbrSamplesPerSeg = count;
        std::vector<int16_t> codes(static_cast<size_t>(count) + 32);
        request.dataType = ReadInt16;
        request.dataArraySize = static_cast<ViInt32>(codes.size() * sizeof(int16_t));
        MvDataDescriptor codeDesc{};
        const ViStatus readCodes = MorvnD1_readData(m_handle, 1, &request, codes.data(), &codeDesc, nullptr);
        ASSERT_TRUE(Accepted(readCodes)) << std::hex << readCodes;
        std::vector<double> volts(static_cast<size_t>(count) + 32);
        request.dataType = ReadReal64;
        request.dataArraySize = static_cast<ViInt32>(volts.size() * sizeof(double));
        MvDataDescriptor voltDesc{};
        const ViStatus readVolts = MorvnD1_readData(m_handle, 1, &request, volts.data(), &voltDesc, nullptr);
        ASSERT_TRUE(Accepted(readVolts)) << std::hex << readVolts;
        EXPECT_EQ(voltDesc.indexFirstPoint, 0);
        for (ViInt32 i = 0; i < count; ++i) {
            const double expected =
                codes[static_cast<size_t>(codeDesc.indexFirstPoint + i)] * codeDesc.vGain - codeDesc.vOffset;
            ASSERT_NEAR(volts[static_cast<size_t>(i)], expected, 1e-9) << first << "+" << i;
        }
    }
}

// The host averaging starts an acquisition for each pass. The first start
// after a settings change answers that the module has no offset calibration,
// with the setups coded and the acquisition started all the same: the
// averaging sums every pass of it, as it does when no setting changed, and
// answers that warning.
TEST_F(MorvnBrisaInstrEndToEnd, AHostAveragingAfterASettingsChangeSumsEveryPass)
{
    constexpr ViInt32 Samples = 200;
    constexpr ViInt32 Passes = 4;
    ASSERT_TRUE(Accepted(MorvnD1_configMode(m_handle, 0, 0, 0)));
    std::vector<ViInt8> data(1000);
    MvReadParameters request{};
    request.dataType = ReadInt8;
    request.readMode = ReadModeStdW;
    request.nbrSegments = 1;
    request.nbrSamplesPerSeg = Samples;
    request.dataArraySize = static_cast<ViInt32>(data.size());
    request.segDescArraySize = sizeof(MvSegmentDescriptor);
    MvSegmentDescriptor segment{};
    const auto average = [&](std::vector<ViInt32>& sums, MvDataDescriptor& descriptor) {
        sums.assign(Samples, 77);
        descriptor = MvDataDescriptor{};
        return MorvnD1_averagedData(m_handle, 1, &request, Passes, 0, 1.0, data.data(), sums.data(),
                                    &descriptor, &segment);
    };
    ASSERT_TRUE(Accepted(MorvnD1_configHorizontal(m_handle, 1e-9, 0.0)));
    ASSERT_TRUE(Accepted(MorvnD1_acquire(m_handle)));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(m_handle, 1000));
    std::vector<ViInt32> unchanged;
    MvDataDescriptor descriptor{};
    ASSERT_EQ(VI_SUCCESS, average(unchanged, descriptor));
    ASSERT_EQ(Samples, descriptor.nbrReturnedSamples);
    ASSERT_NE(std::vector<ViInt32>(Samples, 0), unchanged);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(Accepted(MorvnD1_configHorizontal(m_handle, 1e-9, 0.0)));
        std::vector<ViInt32> changed;
        // The averaging tells what its starts told: the module's setups
        // were coded without an offset calibration.
        EXPECT_EQ(MORVANE_WARN_NOT_CALIBRATED, average(changed, descriptor));
        EXPECT_EQ(Samples, descriptor.nbrReturnedSamples);
        EXPECT_EQ(unchanged, changed);
        // Each pass waited for its acquisition: none is left running.
        EXPECT_EQ(MORVANE_ERROR_INSTRUMENT_STOPPED, MorvnD1_waitForEndOfAcquisition(m_handle, 10));
        // The older single-waveform form, whose read the module does not
        // support, answers that after its first acquisition all the same.
        ASSERT_TRUE(Accepted(MorvnD1_configHorizontal(m_handle, 1e-9, 0.0)));
        ViInt32 returned = 0;
        ViReal64 interval = 0.0;
        ViReal64 gain = 0.0;
        ViReal64 offset = 0.0;
        EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED,
                  MorvnD1_averagedWform(m_handle, 1, 0, 0, Samples, Passes, 1.0, data.data(), changed.data(),
                                        &returned, &interval, &gain, &offset));
    }
}

TEST_F(MorvnBrisaInstrEndToEnd, PeakTdcHistogramAndLastTrace)
{
    ASSERT_TRUE(Accepted(MorvnD1_configAvgConfigInt32(m_handle, 1, "NBRSAMPLES", 256)));
    ASSERT_NO_FATAL_FAILURE(AcquireMode(5));
    ViInt32 samples = 0;
    ASSERT_EQ(VI_SUCCESS, MorvnD1_getAvgConfigInt32(m_handle, 1, "NBRSAMPLES", &samples));
    std::vector<ViInt32> histogram;
    MvReadParameters request = OneSegment(samples, histogram, ReadModeHistogram, sizeof(MvSegmentDescriptor));
    MvDataDescriptor descriptor{};
    MvSegmentDescriptor segment{};
    const ViStatus read = MorvnD1_readData(m_handle, 1, &request, histogram.data(), &descriptor, &segment);
    EXPECT_TRUE(Accepted(read)) << std::hex << read;
    std::vector<int8_t> trace(static_cast<size_t>(samples) + 32);
    request.dataType = ReadInt8;
    request.readMode = ReadModeStdW;
    request.dataArraySize = static_cast<ViInt32>(trace.size());
    const ViStatus last = MorvnD1_readData(m_handle, 1, &request, trace.data(), &descriptor, &segment);
    EXPECT_TRUE(Accepted(last)) << std::hex << last;
    EXPECT_EQ(descriptor.nbrAveragedWaveforms, 1);
    // The last trace in volts is its codes through the descriptor's gain and
    // offset.
    std::vector<double> volts(static_cast<size_t>(samples) + 32);
    request.dataType = ReadReal64;
    request.dataArraySize = static_cast<ViInt32>(volts.size() * sizeof(double));
    MvDataDescriptor voltDesc{};
    const ViStatus lastVolts = MorvnD1_readData(m_handle, 1, &request, volts.data(), &voltDesc, &segment);
    ASSERT_TRUE(Accepted(lastVolts)) << std::hex << lastVolts;
    ASSERT_EQ(voltDesc.nbrReturnedSamples, descriptor.nbrReturnedSamples);
    EXPECT_EQ(voltDesc.indexFirstPoint, 0);
    for (ViInt32 i = 0; i < descriptor.nbrReturnedSamples; ++i) {
        const double expected =
            trace[static_cast<size_t>(descriptor.indexFirstPoint + i)] * descriptor.vGain -
            descriptor.vOffset;
        ASSERT_NEAR(volts[static_cast<size_t>(i)], expected, 1e-9) << i;
    }
}

TEST_F(MorvnBrisaInstrEndToEnd, AveragedReadRequestsAreCheckedBeforeAnyTransfer)
{
    ViInt32 samples = 0;
    ASSERT_NO_FATAL_FAILURE(AcquireTwoSegments(samples));
    struct Case
    {
        ViInt32 segments;
        ViInt32 firstSample;
        ViInt32 count;
        ViInt32 dataBytesLess;
        ViStatus expected;
    };
    const Case cases[] = {
        // Exactly 8 bytes beyond the samples are enough; one less is not.
        {1, 0, samples, 0, VI_SUCCESS},
        {1, 0, samples, 1, MORVANE_ERROR_DATA_ARRAY},
        // Several segments are read whole.
        {2, 0, samples, 0, VI_SUCCESS},
        {2, 1, samples - 1, 0, MORVANE_ERROR_NBR_SEG},
        {2, 0, samples - 1, 0, MORVANE_ERROR_NBR_SEG},
    };
    for (const Case& row : cases) {
        const int64_t bytes = 8 + int64_t{row.count} * row.segments * 4 - row.dataBytesLess;
        std::vector<int8_t> data(static_cast<size_t>(bytes) + 16);
        MvReadParameters request{};
        request.dataType = ReadInt32;
        request.readMode = ReadModeAvgW;
        request.nbrSegments = row.segments;
        request.firstSample = row.firstSample;
        request.nbrSamplesPerSeg = row.count;
        request.dataArraySize = static_cast<ViInt32>(bytes);
        MvDataDescriptor descriptor{};
        const ViStatus read = MorvnD1_readData(m_handle, 1, &request, data.data(), &descriptor, nullptr);
        if (row.expected == VI_SUCCESS) {
            EXPECT_TRUE(Accepted(read)) << std::hex << read << " " << row.segments << "/" << row.firstSample;
            EXPECT_GT(descriptor.nbrAveragedWaveforms, 0);
        } else {
            EXPECT_EQ(read, row.expected) << row.segments << "/" << row.firstSample << "/" << row.count;
        }
    }
    // A data descriptor alone is still filled.
    MvReadParameters request{};
    request.dataType = ReadInt32;
    request.readMode = ReadModeAvgW;
    request.nbrSegments = 1;
    request.nbrSamplesPerSeg = samples;
    MvDataDescriptor descriptor{};
    EXPECT_TRUE(Accepted(MorvnD1_readData(m_handle, 1, &request, nullptr, &descriptor, nullptr)));
    EXPECT_EQ(descriptor.nbrReturnedSamples, samples);
}

// One read of the averaged or peak-TDC data with the given request shape.
struct ReadShape
{
    MvReadType type;
    MvReadDataMode mode;
    ViInt32 segments;
    ViInt32 firstSample;
    ViInt32 count;
};

// A read of that shape with the status it is answered and the samples it
// returns.
struct ShapedRead
{
    ReadShape shape;
    ViStatus expected;
    ViInt32 returned;
};

ViStatus ReadShaped(ViSession handle, const ReadShape& shape, MvDataDescriptor& descriptor,
                    std::vector<int8_t>& data, ViInt32 channel = 1)
{
    // Room for the read-out's extra bytes (32 samples a segment at most).
    data.assign(static_cast<size_t>(int64_t{shape.count} + 32) * static_cast<size_t>(shape.segments) * 8 + 8,
                0);
    MvReadParameters request{};
    request.dataType = shape.type;
    request.readMode = shape.mode;
    request.nbrSegments = shape.segments;
    request.firstSample = shape.firstSample;
    request.nbrSamplesPerSeg = shape.count;
    request.dataArraySize = static_cast<ViInt32>(data.size());
    descriptor = MvDataDescriptor{};
    return MorvnD1_readData(handle, channel, &request, data.data(), &descriptor, nullptr);
}

TEST_F(MorvnBrisaInstrEndToEnd, ReadModesFollowTheAcquisitionModeAndSegmentsAreWhole)
{
    ViInt32 samples = 0;
    ASSERT_NO_FATAL_FAILURE(AcquireTwoSegments(samples));
    const ShapedRead averager[] = {
        // One segment may start inside it; the base checks take it from there.
        {{ReadInt32, ReadModeAvgW, 1, 1, samples - 1}, VI_SUCCESS, samples - 1},
        // Reals of two whole segments come back from the start of the array.
        {{ReadReal64, ReadModeStdW, 2, 0, samples}, VI_SUCCESS, samples},
        {{ReadInt32, ReadModeHistogram, 1, 0, samples}, MORVANE_ERROR_READMODE, 0},
    };
    for (const ShapedRead& row : averager) {
        MvDataDescriptor descriptor{};
        std::vector<int8_t> data;
        const ViStatus read = ReadShaped(m_handle, row.shape, descriptor, data);
        if (row.expected != VI_SUCCESS) {
            EXPECT_EQ(read, row.expected) << row.shape.mode;
            continue;
        }
        ASSERT_TRUE(Accepted(read)) << std::hex << read << " " << row.shape.mode;
        EXPECT_EQ(descriptor.nbrReturnedSamples, row.returned);
        EXPECT_EQ(descriptor.nbrReturnedSegments, row.shape.segments);
        if (row.shape.type == ReadReal64) {
            EXPECT_EQ(descriptor.indexFirstPoint, 0);
            EXPECT_EQ(descriptor.familyWords[0], static_cast<ViUInt32>(2 * samples * 8));
        }
    }

    // A peak-TDC histogram of horizontal resolution 2 holds four times the
    // memory's samples; with interpolation its interval and gain shrink by
    // the two resolutions.
    ASSERT_TRUE(Accepted(MorvnD1_configAvgConfigInt32(m_handle, 1, "NBRSEGMENTS", 1)));
    ASSERT_TRUE(Accepted(MorvnD1_configAvgConfigInt32(m_handle, 1, "TDCHISTOGRAMHORZRES", 2)));
    ASSERT_TRUE(Accepted(MorvnD1_configAvgConfigInt32(m_handle, 1, "TDCHISTOGRAMVERTRES", 3)));
    ASSERT_TRUE(Accepted(MorvnD1_configAvgConfigInt32(m_handle, 1, "INTERPENABLE", 0)));
    ASSERT_NO_FATAL_FAILURE(AcquireMode(5));
    MvDataDescriptor plain{};
    std::vector<int8_t> data;
    ASSERT_TRUE(
        Accepted(ReadShaped(m_handle, {ReadInt32, ReadModeHistogram, 1, 0, 4 * samples}, plain, data)));
    EXPECT_EQ(plain.nbrReturnedSamples, 4 * samples);
    EXPECT_EQ(ReadShaped(m_handle, {ReadInt32, ReadModeAvgW, 1, 0, samples}, plain, data),
              MORVANE_ERROR_READMODE);
    ASSERT_TRUE(
        Accepted(ReadShaped(m_handle, {ReadInt32, ReadModeHistogram, 1, 0, 4 * samples}, plain, data)));
    ASSERT_TRUE(Accepted(MorvnD1_configAvgConfigInt32(m_handle, 1, "INTERPENABLE", 1)));
    ASSERT_NO_FATAL_FAILURE(AcquireMode(5));
    MvDataDescriptor interpolated{};
    ASSERT_TRUE(Accepted(
        ReadShaped(m_handle, {ReadInt32, ReadModeHistogram, 1, 0, 4 * samples}, interpolated, data)));
    EXPECT_DOUBLE_EQ(interpolated.sampInterval, plain.sampInterval / 4);
    EXPECT_DOUBLE_EQ(interpolated.vGain, plain.vGain / 8);
}

// Both converters on one channel acquire that channel alone: the other
// channel has nothing to read, in the averager and peak-TDC modes as in the
// digitizer mode, whichever channel the combination takes.
TEST_F(MorvnBrisaInstrEndToEnd, AChannelLeftOutOfTheCombinationHasNothingToReadInAnyMode)
{
    ASSERT_TRUE(Accepted(MorvnD1_configAvgConfigInt32(m_handle, 1, "NBRSAMPLES", 256)));
    struct ModeRead
    {
        ViInt32 mode;
        ReadShape shape;
    };
    const ModeRead reads[] = {
        {0, {ReadInt8, ReadModeStdW, 1, 0, 256}},       {2, {ReadInt32, ReadModeAvgW, 1, 0, 256}},
        {2, {ReadInt16, ReadModeStdW, 1, 0, 256}},      {2, {ReadReal64, ReadModeStdW, 1, 0, 256}},
        {5, {ReadInt32, ReadModeHistogram, 1, 0, 256}}, {5, {ReadInt8, ReadModeStdW, 1, 0, 256}},
        {5, {ReadReal64, ReadModeStdW, 1, 0, 256}},
    };
    for (const ViInt32 used : {1, 2}) {
        ASSERT_TRUE(Accepted(MorvnD1_configChannelCombination(m_handle, 2, used)));
        for (const ModeRead& read : reads) {
            ASSERT_NO_FATAL_FAILURE(AcquireMode(read.mode));
            MvDataDescriptor descriptor{};
            std::vector<int8_t> data;
            const ViStatus taken = ReadShaped(m_handle, read.shape, descriptor, data, used);
            EXPECT_TRUE(Accepted(taken)) << std::hex << taken << " channel " << used << " mode " << read.mode
                                         << " read mode " << read.shape.mode << " type " << read.shape.type;
            EXPECT_EQ(ReadShaped(m_handle, read.shape, descriptor, data, 3 - used),
                      MORVANE_ERROR_CANNOT_READ_THIS_CHANNEL)
                << "channel " << 3 - used << " mode " << read.mode << " read mode " << read.shape.mode
                << " type " << read.shape.type;
        }
    }
}

// The histogram's horizontal resolution, a peak-TDC setting the module keeps
// in the averager mode too, leaves the averaged segments their samples:
// whole segments read, four times as many samples are more than a segment.
TEST_F(MorvnBrisaInstrEndToEnd, AHistogramResolutionLeavesTheAveragedSegmentsTheirSamples)
{
    ASSERT_TRUE(Accepted(MorvnD1_configMode(m_handle, 2, 0, 0)));
    ASSERT_TRUE(Accepted(MorvnD1_configAvgConfigInt32(m_handle, 1, "TDCHISTOGRAMHORZRES", 2)));
    ViInt32 resolution = 0;
    ASSERT_EQ(VI_SUCCESS, MorvnD1_getAvgConfigInt32(m_handle, 1, "TDCHISTOGRAMHORZRES", &resolution));
    ASSERT_EQ(resolution, 2);
    ViInt32 samples = 0;
    ASSERT_NO_FATAL_FAILURE(AcquireTwoSegments(samples));
    const ShapedRead cases[] = {
        {{ReadInt32, ReadModeAvgW, 2, 0, samples}, VI_SUCCESS, samples},
        {{ReadInt16, ReadModeStdW, 2, 0, samples}, VI_SUCCESS, samples},
        {{ReadInt32, ReadModeAvgW, 2, 0, 4 * samples}, MORVANE_ERROR_NBR_SEG, 0},
        {{ReadInt32, ReadModeAvgW, 1, 0, 4 * samples}, MORVANE_WARN_READPARA_NBRSAMP_ADAPTED, samples},
    };
    for (const ShapedRead& row : cases) {
        MvDataDescriptor descriptor{};
        std::vector<int8_t> data;
        EXPECT_EQ(ReadShaped(m_handle, row.shape, descriptor, data), row.expected)
            << row.shape.mode << " " << row.shape.segments << " x " << row.shape.count;
        EXPECT_EQ(descriptor.nbrReturnedSamples, row.returned) << row.shape.mode;
    }
}

// The last trace of a peak-TDC acquisition is one record of samples: the
// histogram's horizontal resolution lengthens the histogram only, so a read
// of the trace asking the histogram's length is cut down to the record,
// as any read asking more than the record is, and several segments are
// refused unless they ask it whole.
TEST_F(MorvnBrisaInstrEndToEnd, AHistogramResolutionLeavesTheLastTraceItsSamples)
{
    ASSERT_TRUE(Accepted(MorvnD1_configAvgConfigInt32(m_handle, 1, "NBRSAMPLES", 256)));
    ASSERT_TRUE(Accepted(MorvnD1_configAvgConfigInt32(m_handle, 1, "TDCHISTOGRAMHORZRES", 4)));
    ASSERT_NO_FATAL_FAILURE(AcquireMode(5));
    ViInt32 samples = 0;
    ASSERT_EQ(VI_SUCCESS, MorvnD1_getAvgConfigInt32(m_handle, 1, "NBRSAMPLES", &samples));
    ASSERT_GT(samples, 0);
    ViInt32 resolution = 0;
    ASSERT_EQ(VI_SUCCESS, MorvnD1_getAvgConfigInt32(m_handle, 1, "TDCHISTOGRAMHORZRES", &resolution));
    ASSERT_EQ(resolution, 4);
    const ShapedRead cases[] = {
        {{ReadInt8, ReadModeStdW, 1, 0, samples}, VI_SUCCESS, samples},
        {{ReadInt8, ReadModeStdW, 1, 0, 16 * samples}, MORVANE_WARN_READPARA_NBRSAMP_ADAPTED, samples},
        {{ReadReal64, ReadModeStdW, 1, 0, 16 * samples}, MORVANE_WARN_READPARA_NBRSAMP_ADAPTED, samples},
        {{ReadInt8, ReadModeStdW, 1, samples + 1, 1}, MORVANE_ERROR_FIRST_SAMPLE, 0},
        // The histogram keeps its sixteen records of samples.
        {{ReadInt32, ReadModeHistogram, 1, 0, 16 * samples}, VI_SUCCESS, 16 * samples},
    };
    for (const ShapedRead& row : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(row.shape.type)) + " " +
                     std::to_string(row.shape.firstSample) + " " + std::to_string(row.shape.count));
        MvDataDescriptor descriptor{};
        std::vector<int8_t> data;
        EXPECT_EQ(ReadShaped(m_handle, row.shape, descriptor, data), row.expected);
        EXPECT_EQ(descriptor.nbrReturnedSamples, row.returned);
    }
}

// A mode written while the updates wait, as a configuration writes it, is
// in force for the channels in the update that follows: they read the mode
// before the acquisition's update, so an averaging channel whose threshold
// is off kept a noise base that mode does not offer, until a later,
// unrelated update took it away.
TEST_F(MorvnBrisaInstrEndToEnd, AModeWrittenWithUpdatesSuspendedRulesTheChannelsAtOnce)
{
    struct Case
    {
        ViInt32 from;
        ViInt32 to;
        ViInt32 threshold;
        ViInt32 noiseBase;
    };
    const Case cases[] = {{0, 2, 0, 0}, {0, 2, 1, 1}, {2, 0, 0, 1}, {5, 2, 0, 0}, {2, 5, 0, 1}, {0, 5, 0, 1}};
    for (const Case& row : cases) {
        SCOPED_TRACE(testing::Message() << row.from << " -> " << row.to << " threshold " << row.threshold);
        ASSERT_EQ(VI_SUCCESS, Morvn_setAttrOption(m_handle, "disableUpdate", 0));
        ASSERT_TRUE(Accepted(MorvnD1_configMode(m_handle, row.from, 0, 0)));
        ASSERT_TRUE(Accepted(MorvnD1_configAvgConfigInt32(m_handle, 1, "THRESHOLDENABLE", row.threshold)));
        ASSERT_TRUE(Accepted(MorvnD1_configAvgConfigInt32(m_handle, 1, "NOISEBASEENABLE", 1)));
        ASSERT_EQ(VI_SUCCESS, Morvn_setAttrOption(m_handle, "disableUpdate", 1));
        ASSERT_TRUE(Accepted(Morvn_setAttributeLong(m_handle, 0, "mode", row.to)));
        ViInt32 mode = -1;
        ASSERT_EQ(VI_SUCCESS, Morvn_getAttributeLong(m_handle, 0, "mode", &mode));
        ASSERT_EQ(mode, row.to);
        ViInt32 once = -1;
        ASSERT_EQ(VI_SUCCESS, MorvnD1_getAvgConfigInt32(m_handle, 1, "NOISEBASEENABLE", &once));
        EXPECT_EQ(once, row.noiseBase);
        // The updates taken up again change nothing more.
        ASSERT_EQ(VI_SUCCESS, Morvn_setAttrOption(m_handle, "disableUpdate", 0));
        ViInt32 again = -1;
        ASSERT_EQ(VI_SUCCESS, MorvnD1_getAvgConfigInt32(m_handle, 1, "NOISEBASEENABLE", &again));
        EXPECT_EQ(again, once);
    }
}

TEST_F(MorvnBrisaInstrEndToEnd, ARunningAveragerTakesAForcedTriggerAndAStop)
{
    ASSERT_TRUE(Accepted(MorvnD1_configMode(m_handle, 2, 0, 0)));
    ASSERT_TRUE(Accepted(MorvnD1_acquire(m_handle)));
    const ViStatus forced = MorvnD1_forceTrigEx(m_handle, 0, 0, 0);
    EXPECT_TRUE(forced == VI_SUCCESS || forced == MORVANE_ERROR_INSTRUMENT_STOPPED) << std::hex << forced;
    EXPECT_EQ(VI_SUCCESS, MorvnD1_stopAcquisition(m_handle));
    EXPECT_EQ(MORVANE_ERROR_INSTRUMENT_STOPPED, MorvnD1_forceTrigEx(m_handle, 0, 0, 0));
}

// A continuous averaging (mode flag 10) runs into one bank after the
// other until it is stopped: a calibration asked meanwhile is refused and
// leaves it running, its banks still waited for and handed back.
TEST_F(MorvnBrisaInstrEndToEnd, ACalibrationIsRefusedWhileAContinuousAveragingRuns)
{
    ASSERT_TRUE(Accepted(MorvnD1_configMode(m_handle, 2, 0, 10)));
    // The first acquisition after the open measures the trigger delay, then
    // waits for its trigger at the default rate; the next banks wait for
    // the simulated trigger at 100 Hz.
    ASSERT_TRUE(Accepted(MorvnD1_acquire(m_handle)));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(m_handle, 1000));
    ASSERT_EQ(VI_SUCCESS, Morvn_setAttrDouble(m_handle, 0, "simTrigRate", 100.0, VI_FALSE));
    for (int bank = 0; bank < 3; ++bank) {
        SCOPED_TRACE(testing::Message() << "bank " << bank);
        ASSERT_EQ(VI_SUCCESS, MorvnD1_freeBank(m_handle, 0));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(m_handle, 1000));
        EXPECT_EQ(MORVANE_ERROR_INSTRUMENT_RUNNING, MorvnD1_calibrate(m_handle));
        ViBoolean done = VI_FALSE;
        ASSERT_EQ(VI_SUCCESS, MorvnD1_acqDone(m_handle, &done));
        EXPECT_EQ(VI_TRUE, done);
    }
    ASSERT_EQ(VI_SUCCESS, MorvnD1_stopAcquisition(m_handle));
    EXPECT_EQ(MORVANE_ERROR_INSTRUMENT_STOPPED, MorvnD1_freeBank(m_handle, 0));
    EXPECT_EQ(MORVANE_ERROR_INSTRUMENT_STOPPED, MorvnD1_waitForEndOfAcquisition(m_handle, 1000));
}

// The first acquisition after the open measures the trigger delay before
// it starts; then it waits for its own trigger as every later one does: at
// a simulated trigger rate of 0 it runs until it is stopped, in the
// digitizer and in the averager mode.
TEST_F(MorvnBrisaInstrEndToEnd, TheFirstAcquisitionWaitsForItsTriggerAfterTheDelayMeasurement)
{
    for (const ViInt32 mode : {0, 2}) {
        SCOPED_TRACE(mode);
        Morvn_closeAll();
        ASSERT_NO_FATAL_FAILURE(Open());
        ASSERT_TRUE(Accepted(MorvnD1_configMode(m_handle, mode, 0, 0)));
        ASSERT_EQ(VI_SUCCESS, Morvn_setAttrDouble(m_handle, 0, "simTrigRate", 0.0, VI_FALSE));
        ASSERT_TRUE(Accepted(MorvnD1_acquire(m_handle)));
        ViBoolean done = VI_TRUE;
        EXPECT_EQ(VI_SUCCESS, MorvnD1_acqDone(m_handle, &done));
        EXPECT_EQ(VI_FALSE, done);
        ViInt32 state = -1;
        ViUInt16 locked = 1;
        ViInt32 third = 0;
        EXPECT_EQ(VI_SUCCESS, MorvnD1_getAcqStatus(m_handle, &state, &locked, &third));
        EXPECT_EQ(state, 2);
        EXPECT_EQ(MORVANE_ERROR_ACQ_TIMEOUT, MorvnD1_waitForEndOfAcquisition(m_handle, 10));
        EXPECT_EQ(VI_SUCCESS, MorvnD1_stopAcquisition(m_handle));
        EXPECT_EQ(VI_SUCCESS, MorvnD1_getAcqStatus(m_handle, &state, &locked, &third));
        EXPECT_EQ(state, 1);
        EXPECT_EQ(MORVANE_ERROR_INSTRUMENT_STOPPED, MorvnD1_forceTrigEx(m_handle, 0, 0, 0));
    }
}

// A module suspended and resumed, or reset, while its acquisition waits for
// a trigger comes back idle, as its initialisation leaves it: the simulated
// trigger it was waiting for neither shows it as started nor lets a force
// end it, and a new start runs again.
TEST_F(MorvnBrisaInstrEndToEnd, AResumedOrResetModuleIsIdleAndStartsAgain)
{
    const std::pair<const char*, ViStatus (*)(ViSession)> endings[] = {
        {"resume",
         [](ViSession handle) {
             const ViStatus suspended = Morvn_suspendControl(handle);
             return suspended != VI_SUCCESS ? suspended : Morvn_resumeControl(handle);
         }},
        {"reset", [](ViSession handle) { return Morvn_reset(handle); }},
    };
    for (const auto& [what, end] : endings) {
        SCOPED_TRACE(what);
        Morvn_closeAll();
        ASSERT_NO_FATAL_FAILURE(Open());
        ASSERT_TRUE(Accepted(MorvnD1_configMode(m_handle, 0, 0, 0)));
        ASSERT_EQ(VI_SUCCESS, Morvn_setAttrDouble(m_handle, 0, "simTrigRate", 0.0, VI_FALSE));
        ASSERT_TRUE(Accepted(MorvnD1_acquire(m_handle)));
        ViBoolean done = VI_TRUE;
        ASSERT_EQ(VI_SUCCESS, MorvnD1_acqDone(m_handle, &done));
        ASSERT_EQ(VI_FALSE, done);
        ASSERT_EQ(VI_SUCCESS, end(m_handle));
        // A reset gives the simulated trigger its default rate of 1000 a
        // second again: a busy machine could then end the next acquisition
        // before its state is read.
        ASSERT_EQ(VI_SUCCESS, Morvn_setAttrDouble(m_handle, 0, "simTrigRate", 0.0, VI_FALSE));
        ViInt32 state = -1;
        ViUInt16 locked = 1;
        ViInt32 third = 0;
        EXPECT_EQ(VI_SUCCESS, MorvnD1_getAcqStatus(m_handle, &state, &locked, &third));
        EXPECT_EQ(state, MvAcqIdle);
        EXPECT_EQ(MORVANE_ERROR_INSTRUMENT_STOPPED, MorvnD1_forceTrigEx(m_handle, 0, 0, 0));
        EXPECT_EQ(VI_SUCCESS, MorvnD1_getAcqStatus(m_handle, &state, &locked, &third));
        EXPECT_EQ(state, MvAcqIdle);
        ASSERT_TRUE(Accepted(MorvnD1_acquire(m_handle)));
        EXPECT_EQ(VI_SUCCESS, MorvnD1_getAcqStatus(m_handle, &state, &locked, &third));
        EXPECT_EQ(state, MvAcqStarted);
        EXPECT_EQ(VI_SUCCESS, MorvnD1_stopAcquisition(m_handle));
    }
}

// An averaging stopped before its end counts its triggers from the stop
// position the module reports, 24 bits a register; the simulated module
// answers a register's address, so the cycle count reads 0x880000. With
// the most waveforms and segments the counts pass their 32 and 64 bits and
// stop at their largest values.
TEST_F(MorvnBrisaInstrEndToEnd, AStoppedAveragingsCountsStayWithinTheirRanges)
{
    ASSERT_TRUE(Accepted(MorvnD1_configMode(m_handle, 2, 0, 0)));
    ASSERT_TRUE(Accepted(MorvnD1_configAvgConfigInt32(m_handle, 1, "NBRSEGMENTS", 1 << 17)));
    ASSERT_TRUE(Accepted(MorvnD1_configAvgConfigInt32(m_handle, 1, "NBRWAVEFORMS", 1 << 24)));
    ViInt32 segments = 0;
    ViInt32 waveforms = 0;
    ViInt32 samples = 0;
    ASSERT_EQ(VI_SUCCESS, MorvnD1_getAvgConfigInt32(m_handle, 1, "NBRSEGMENTS", &segments));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_getAvgConfigInt32(m_handle, 1, "NBRWAVEFORMS", &waveforms));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_getAvgConfigInt32(m_handle, 1, "NBRSAMPLES", &samples));
    ASSERT_EQ(waveforms, 1 << 24);
    ASSERT_GE(segments, 1 << 16) << "too few segments to pass 64 bits";
    // The first acquisition after the open measures the trigger delay and
    // ends at the default rate's trigger; the next waits for a slower one.
    ASSERT_TRUE(Accepted(MorvnD1_acquire(m_handle)));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(m_handle, 1000));
    ASSERT_EQ(VI_SUCCESS, Morvn_setAttrDouble(m_handle, 0, "simTrigRate", 0.01, VI_FALSE));
    ASSERT_TRUE(Accepted(MorvnD1_acquire(m_handle)));
    ViBoolean done = VI_TRUE;
    ASSERT_EQ(VI_SUCCESS, MorvnD1_acqDone(m_handle, &done));
    ASSERT_EQ(VI_FALSE, done);
    ASSERT_EQ(VI_SUCCESS, MorvnD1_stopAcquisition(m_handle));

    std::vector<ViInt32> data;
    MvReadParameters request = OneSegment(samples, data);
    MvDataDescriptor descriptor{};
    MvSegmentDescriptorAvg segment{};
    const ViStatus read = MorvnD1_readData(m_handle, 1, &request, data.data(), &descriptor, &segment);
    ASSERT_TRUE(Accepted(read)) << std::hex << read;
    EXPECT_EQ(segment.nbrAveragedInSeg, INT32_MAX);
    // The descriptor limits each of its two trigger words to 31 bits.
    EXPECT_EQ(descriptor.nbrActualTriggersLo, INT32_MAX);
    EXPECT_EQ(descriptor.nbrActualTriggersHi, INT32_MAX);
}

std::vector<char> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A full calibration covers every bandwidth limit of a channel, the none
// of a reset channel too: each acquires calibrated.
TEST_F(MorvnBrisaInstrEndToEnd, AFullCalibrationCoversEveryBandwidthLimit)
{
    const ViStatus calibrated = MorvnD1_calibrateEx(m_handle, 0, 0, 0);
    ASSERT_GE(calibrated, VI_SUCCESS) << std::hex << calibrated;
    ASSERT_LE(calibrated, MORVANE_WARN_SETUP_ADAPTED) << std::hex << calibrated;
    ViReal64 fullScale = 0.0;
    ViReal64 offset = 0.0;
    ViInt32 coupling = 0;
    ViInt32 bandwidth = 0;
    ASSERT_EQ(MorvnD1_getVertical(m_handle, 1, &fullScale, &offset, &coupling, &bandwidth), VI_SUCCESS);
    EXPECT_EQ(bandwidth, 0);
    for (const ViInt32 limit : {0, 2, 3, 4}) {
        for (const ViInt32 channel : {1, 2}) {
            ASSERT_TRUE(
                Accepted(MorvnD1_configVertical(m_handle, channel, fullScale, offset, coupling, limit)));
        }
        ASSERT_TRUE(Accepted(MorvnD1_configMode(m_handle, 0, 0, 0)));
        EXPECT_EQ(MorvnD1_acquire(m_handle), VI_SUCCESS) << limit;
        EXPECT_EQ(MorvnD1_waitForEndOfAcquisition(m_handle, 1000), VI_SUCCESS) << limit;
    }
}

// A full and a fast calibration, saved, loaded into a fresh instrument and
// saved again, give the same file.
TEST_F(MorvnBrisaInstrEndToEnd, ASavedCalibrationLoadsIntoAFreshInstrumentAndSavesTheSame)
{
    constexpr ViInt32 NamedFile = 2;
    const TestTempFolder folder;
    for (const ViInt32 type : {0, 4}) {
        const ViStatus calibrated = MorvnD1_calibrateEx(m_handle, type, 0, 0);
        EXPECT_GE(calibrated, VI_SUCCESS) << type << std::hex << " " << calibrated;
        EXPECT_LE(calibrated, MORVANE_WARN_SETUP_ADAPTED) << type << std::hex << " " << calibrated;
    }
    const std::string first = folder.PathOf("first.cal");
    ASSERT_EQ(Morvn_calSave(m_handle, first.c_str(), NamedFile), VI_SUCCESS);
    ASSERT_EQ(Morvn_closeAll(), VI_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(Morvn_calLoad(m_handle, first.c_str(), NamedFile), VI_SUCCESS);
    const std::string second = folder.PathOf("second.cal");
    ASSERT_EQ(Morvn_calSave(m_handle, second.c_str(), NamedFile), VI_SUCCESS);
    const std::vector<char> bytes = FileBytes(first);
    EXPECT_GT(bytes.size(), 100u);
    EXPECT_EQ(FileBytes(second), bytes);
    ASSERT_NO_FATAL_FAILURE(AcquireMode(0));
}

// Polling whether a calibration is due looks up the calibration of the
// channels' settings; on an instrument never calibrated for them, the
// calibration saved afterwards still loads back.
TEST_F(MorvnBrisaInstrEndToEnd, ACalibrationSavedAfterACalibrationRequiredPollLoadsBack)
{
    constexpr ViInt32 NamedFile = 2;
    const TestTempFolder folder;
    for (const ViInt32 channel : {0, 1}) {
        ViBoolean required = 0;
        ASSERT_EQ(Morvn_calRequired(m_handle, channel, &required), VI_SUCCESS) << channel;
        EXPECT_EQ(required, 1) << channel;
    }
    const std::string file = folder.PathOf("polled.cal");
    ASSERT_EQ(Morvn_calSave(m_handle, file.c_str(), NamedFile), VI_SUCCESS);
    EXPECT_EQ(Morvn_calLoad(m_handle, file.c_str(), NamedFile), VI_SUCCESS);
    ASSERT_EQ(Morvn_closeAll(), VI_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(Morvn_calLoad(m_handle, file.c_str(), NamedFile), VI_SUCCESS);
}

} // namespace brisa_instr_e2e

namespace brisa_instr_e2e {

// A locked sampling frequency keeps the timebase where it is whatever
// interval the search gives it: the search ends there, as at the end of the
// list, rather than asking for the same next step for ever.
TEST_F(MorvnBrisaInstrEndToEnd, TheBestIntervalSearchEndsOnALockedSamplingFrequency)
{
    ASSERT_LE(Morvn_setAttrDouble(m_handle, 0, "samplingFreq", 1e9, VI_TRUE), MORVANE_WARN_SETUP_ADAPTED);
    ViReal64 locked = 0.0;
    ViReal64 delay = 0.0;
    ASSERT_EQ(MorvnD1_getHorizontal(m_handle, &locked, &delay), VI_SUCCESS);
    struct Case
    {
        const char* what;
        ViInt32 maxSamples;
        ViReal64 window;
        ViStatus status;
    };
    const Case cases[] = {
        {"a window no interval over-covers less", 0, -1e-3, VI_SUCCESS},
        {"a window only larger intervals cover", 1, 1e-3, MORVANE_ERROR_SETUP_NOT_AVAILABLE},
        {"a window only smaller intervals fit", 1000, 1e-9, VI_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViReal64 interval = 0.0;
        ViInt32 nominal = 0;
        EXPECT_EQ(MorvnD1_bestSampInterval(m_handle, c.maxSamples, c.window, &interval, &nominal), c.status);
        EXPECT_EQ(interval, locked);
        ViReal64 after = 0.0;
        ASSERT_EQ(MorvnD1_getHorizontal(m_handle, &after, &delay), VI_SUCCESS);
        EXPECT_EQ(after, locked);
    }
}

// A sampling frequency asked by name below its range is kept as asked and
// adapted to one in range: the search leaves the interval in force, not the
// one that request gives when it is asked again as an interval.
TEST_F(MorvnBrisaInstrEndToEnd, TheBestIntervalSearchKeepsAnIntervalAdaptedFromAFrequencyByName)
{
    for (const ViReal64 frequency : {-1.5e6, 0.0}) {
        SCOPED_TRACE(frequency);
        ASSERT_EQ(Morvn_setAttributeDouble(m_handle, 0, "samplingFreq", frequency),
                  MORVANE_WARN_SETUP_ADAPTED);
        ViReal64 kept = 0.0;
        ViReal64 delay = 0.0;
        ASSERT_EQ(MorvnD1_getHorizontal(m_handle, &kept, &delay), VI_SUCCESS);
        ViReal64 interval = 0.0;
        ViInt32 nominal = 0;
        ASSERT_EQ(MorvnD1_bestSampInterval(m_handle, 1715, 1.6e-4, &interval, &nominal), VI_SUCCESS);
        ViReal64 after = 0.0;
        ASSERT_EQ(MorvnD1_getHorizontal(m_handle, &after, &delay), VI_SUCCESS);
        EXPECT_EQ(after, kept);
    }
}

// The external clock's sparsing reads as the factor by which the records of
// the combination in force divide the clock, and written back it keeps the
// frequency: with two converters on a channel the records differ from those
// of one converter per channel.
TEST_F(MorvnBrisaInstrEndToEnd, TheExternalClockSparsingIsThatOfTheCombinationInForce)
{
    constexpr ViReal64 input = 5e8;
    // The external clock in force: its input and its sampling frequency.
    const auto inForce = [this] {
        ViInt32 clock = 0;
        ViInt32 delay = 0;
        ViReal64 threshold = 0.0;
        std::pair<ViReal64, ViReal64> frequencies{};
        EXPECT_EQ(VI_SUCCESS, MorvnD1_getExtClock(m_handle, &clock, &threshold, &delay, &frequencies.first,
                                                  &frequencies.second));
        EXPECT_EQ(1, clock);
        return frequencies;
    };
    for (const ViInt32 converters : {1, 2}) {
        ASSERT_TRUE(
            Accepted(MorvnD1_configChannelCombination(m_handle, converters, converters == 1 ? 3 : 1)));
        for (const ViReal64 wanted : {1e6, 6.25e7, 2.5e8, 5e8, 1e9}) {
            ASSERT_TRUE(Accepted(MorvnD1_configExtClock(m_handle, 1, 0.0, 0, input, wanted)));
            const auto [inputInForce, sampling] = inForce();
            ViReal64 ratio = 0.0;
            ViReal64 sparsing = 0.0;
            ASSERT_EQ(VI_SUCCESS, Morvn_getAttributeDouble(m_handle, 0, "extCkRatio", &ratio));
            ASSERT_EQ(VI_SUCCESS, Morvn_getAttributeDouble(m_handle, 0, "extSparsing", &sparsing));
            EXPECT_DOUBLE_EQ(converters * inputInForce * ratio / sampling, sparsing)
                << converters << " converters, " << wanted << " Hz";
            EXPECT_TRUE(Accepted(Morvn_setAttributeDouble(m_handle, 0, "extSparsing", sparsing)));
            EXPECT_EQ(sampling, inForce().second) << converters << " converters, " << wanted << " Hz";
        }
    }
}

} // namespace brisa_instr_e2e
