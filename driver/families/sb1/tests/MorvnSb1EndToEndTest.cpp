// The sync-bus-1 digitizers through the C interface alone, as a client
// program drives them: simulated modules opened by resource name and
// simulation options.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DDrIOInterface.h"
#include "DDrManager.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MvDrvD1Service.h"
#include "MvDrvD1Trigger.h"
#include "MvDrvGeneric.h"
#include "MvDrvLibrary.h"
#include "MvReadTypes.h"
#include "MvStatusCodes.h"
#include "TRcSimChanDig.h"
#include "TestIniFile.h"
#include "TestTempFolder.h"

namespace {

constexpr const char* SimulationOptions = "simulate=1,CalSim=1,Cal=0,NoSleep=1";
constexpr int32_t Samples = 256;
constexpr int32_t Segments = 2;
// A segment's memory image runs past the samples asked for; the arrays give
// each segment room for it.
constexpr int32_t SegmentRoom = 4 * Samples;
// The trace file's codes, one a line.
constexpr int8_t Codes[] = {10, -20, 30, 40, -50};

bool Opened(ViStatus status)
{
    // Without the kernel module the search reports that it found no access;
    // a simulated module opens all the same.
    return status == VI_SUCCESS || status == MORVANE_ERROR_NO_ACCESS;
}

// Simulated modules whose inputs play a trace file, all configured and read
// through the C functions. The manager reads the "MvDrv4.ini" of the test's
// folder when it is made.
class MorvnSb1EndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A manager left by an earlier test would keep the ini it read.
        DDrMgrDelete();
        const char* const kept = std::getenv("MorvaneDxDir");
        m_kept = kept == nullptr ? std::optional<std::string>() : std::string(kept);
        std::string trace = "$FULLSCALE 256\n";
        for (const int8_t code : Codes) {
            trace += std::to_string(code) + "\n";
        }
        m_traceFile = m_folder.Write("trace.trc", trace);
        // The KX996's FPGAs take the family's bit file of their revision (the
        // simulated module's is D).
        m_folder.Write("firmware/KX996_KX915_KX914_RevD.bit",
                       std::string("MORVANE_HDR_BEGIN\n[version=\"4.5\"]\nMORVANE_HDR_END\n") +
                           std::string(2000, '\xff'));
        WriteIni(FirmwareFolderLine());
        setenv("MorvaneDxDir", m_folder.Path().c_str(), 1);
    }

    void TearDown() override
    {
        Morvn_closeAll();
        DDrMgrDelete();
        DDrIOInterface::Delete(false);
        if (m_kept.has_value()) {
            setenv("MorvaneDxDir", m_kept->c_str(), 1);
        } else {
            unsetenv("MorvaneDxDir");
        }
        const TestIniFile off("TRCSIMTRDIGCHANNEL_SIMULATEDTRCFILE_ENABLED=0\n");
        const TRcSimChanDig reset(8, 0, off);
    }

    std::string FirmwareFolderLine() const { return "FPGAPATH=" + m_folder.PathOf("firmware") + "\n"; }

    // The ini file plays the trace file, and has the further lines given.
    void WriteIni(const std::string& more) const
    {
        m_folder.Write("MvDrv4.ini", "TRCSIMTRDIGCHANNEL_SIMULATEDTRCFILE_ENABLED=1\n"
                                     "TRCSIMTRDIGCHANNEL_SIMULATEDTRCFILENAME=" +
                                         m_traceFile + "\n" + more);
    }

    // The search for modules reports the missing kernel module once; the
    // open itself then has nothing to report.
    static ViSession Open(const char* resource, const char* options = SimulationOptions)
    {
        ViInt32 found = 0;
        EXPECT_TRUE(Opened(Morvn_getNbrInstruments(&found)));
        ViSession handle = 0;
        EXPECT_EQ(VI_SUCCESS, MorvnD1_InitWithOptions(resource, VI_FALSE, VI_FALSE, options, &handle))
            << resource;
        return handle;
    }

    static void Configure(ViSession handle, ViInt32 channels)
    {
        for (ViInt32 channel = 1; channel <= channels; ++channel) {
            ASSERT_EQ(VI_SUCCESS, MorvnD1_configVertical(handle, channel, 1.0, 0.0, 3, 0)) << channel;
        }
        ASSERT_LE(0, MorvnD1_configHorizontal(handle, 1e-9, 0.0));
        ASSERT_LE(0, MorvnD1_configMemory(handle, Samples, Segments));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_configTrigClass(handle, 0, 1, 0, 0, 0.0, 0.0));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_configTrigSource(handle, 1, 0, 0, 0.0, 0.0));
    }

    static void Acquire(ViSession handle)
    {
        ASSERT_EQ(VI_SUCCESS, MorvnD1_acquire(handle));
        ASSERT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(handle, 1000));
        ViBoolean done = VI_FALSE;
        ASSERT_EQ(VI_SUCCESS, MorvnD1_acqDone(handle, &done));
        EXPECT_EQ(VI_TRUE, done);
    }

    static MvReadParameters Request(MvReadType type, MvReadDataMode mode, int32_t segments, size_t bytes)
    {
        MvReadParameters request{};
        request.dataType = type;
        request.readMode = mode;
        request.nbrSegments = segments;
        request.nbrSamplesPerSeg = Samples;
        request.dataArraySize = static_cast<ViInt32>(bytes);
        request.segDescArraySize = static_cast<ViInt32>(sizeof(MvSegmentDescriptorRaw)) * segments;
        request.segmentOffset = mode == ReadModeSeqW ? Samples : 0;
        return request;
    }

    // The codes of a read in 8 or 16 bits from its first point on, a
    // segment after another, with the read's status.
    struct CodeRead
    {
        ViStatus status = VI_SUCCESS;
        MvDataDescriptor descriptor{};
        std::vector<int32_t> codes;
    };

    static CodeRead ReadCodes(ViSession handle, ViInt32 channel, MvReadType type, MvReadDataMode mode,
                              int32_t segments)
    {
        CodeRead read;
        std::vector<int16_t> wide(SegmentRoom * (Segments + 1));
        std::vector<int8_t> narrow(SegmentRoom * (Segments + 1));
        std::vector<MvSegmentDescriptorRaw> descriptors(Segments);
        const bool sixteen = type == ReadInt16;
        MvReadParameters request =
            Request(type, mode, segments, sixteen ? wide.size() * sizeof(int16_t) : narrow.size());
        read.status = MorvnD1_readData(handle, channel, &request,
                                       sixteen ? static_cast<void*>(wide.data()) : narrow.data(),
                                       &read.descriptor, descriptors.data());
        if (read.status < 0) {
            return read;
        }
        const int32_t first = read.descriptor.indexFirstPoint;
        for (int32_t i = 0; i < Samples * segments; ++i) {
            read.codes.push_back(sixteen ? wide[first + i] : narrow[first + i]);
        }
        return read;
    }

    // The samples follow the file's, line after line, from wherever the
    // segment starts in it; a 16-bit code carries the file's code in its
    // upper byte.
    static void ExpectFileOrder(const int32_t* codes, int32_t count, MvReadType type, const std::string& what)
    {
        const int32_t scale = type == ReadInt16 ? 256 : 1;
        const auto* const first = std::find_if(std::begin(Codes), std::end(Codes),
                                               [&](int8_t code) { return code * scale == codes[0]; });
        ASSERT_NE(std::end(Codes), first) << what << ": " << codes[0];
        const auto offset = first - std::begin(Codes);
        for (int32_t i = 0; i < count; ++i) {
            ASSERT_EQ(Codes[(offset + i) % std::size(Codes)] * scale, codes[i]) << what << " sample " << i;
        }
    }

    // Standard and sequence reads of codes, and the same in volts:
    // gain × code − offset.
    static void ExpectReadsOf(ViSession handle, ViInt32 channel, MvReadType type)
    {
        const std::string what = "channel " + std::to_string(channel);
        for (const MvReadDataMode mode : {ReadModeStdW, ReadModeSeqW}) {
            const int32_t segments = mode == ReadModeStdW ? 1 : Segments;
            const CodeRead read = ReadCodes(handle, channel, type, mode, segments);
            ASSERT_LE(0, read.status) << what;
            if (mode == ReadModeStdW) {
                ASSERT_EQ(Samples, read.descriptor.nbrReturnedSamples) << what;
            } else {
                ASSERT_EQ(Segments, read.descriptor.nbrReturnedSegments) << what;
            }
            for (int32_t g = 0; g < segments; ++g) {
                ASSERT_NO_FATAL_FAILURE(ExpectFileOrder(read.codes.data() + g * Samples, Samples, type,
                                                        what + " segment " + std::to_string(g)));
            }

            std::vector<double> volts(SegmentRoom * (Segments + 1));
            std::vector<MvSegmentDescriptorRaw> descriptors(Segments);
            MvDataDescriptor real{};
            MvReadParameters request = Request(ReadReal64, mode, segments, volts.size() * sizeof(double));
            ASSERT_LE(0,
                      MorvnD1_readData(handle, channel, &request, volts.data(), &real, descriptors.data()));
            EXPECT_GT(real.vGain, 0.0);
            for (int32_t i = 0; i < Samples * segments; ++i) {
                ASSERT_DOUBLE_EQ(real.vGain * read.codes[i] - real.vOffset, volts[real.indexFirstPoint + i])
                    << what << " sample " << i;
            }
        }
    }

    // The library's registrations at load.
    struct Registered
    {
        Registered() { MvDrvLibrary::Register(); }
    } m_registered;
    TestTempFolder m_folder;
    std::string m_traceFile;
    std::optional<std::string> m_kept;
};

// Both digitizers of the family by resource name, with the codes they
// read: 8 bits, and 16 for the KX996's wider converters.
struct Model
{
    const char* name;
    MvReadType codes;
};

constexpr Model Models[] = {{"PCI::KX823", ReadInt8}, {"PCI::KX996", ReadInt16}};

// The model without its "PCI::".
std::string ModelName(const ::testing::TestParamInfo<Model>& info)
{
    return std::string(info.param.name).substr(5);
}

class MorvnSb1Models : public MorvnSb1EndToEnd, public ::testing::WithParamInterface<Model>
{
protected:
    static ViSession Open() { return MorvnSb1EndToEnd::Open(GetParam().name); }
};

INSTANTIATE_TEST_SUITE_P(Sb1, MorvnSb1Models, ::testing::ValuesIn(Models), ModelName);

TEST_P(MorvnSb1Models, AcquiresAndReadsTheTraceFileInEveryMode)
{
    const ViSession handle = Open();
    ViInt32 channels = 0;
    ASSERT_EQ(VI_SUCCESS, Morvn_getNbrChannels(handle, &channels));
    ASSERT_GT(channels, 0);
    ASSERT_NO_FATAL_FAILURE(Configure(handle, channels));
    ASSERT_NO_FATAL_FAILURE(Acquire(handle));
    const MvReadType type = GetParam().codes;
    EXPECT_EQ(MORVANE_ERROR_DATATYPE,
              ReadCodes(handle, 1, type == ReadInt8 ? ReadInt16 : ReadInt8, ReadModeStdW, 1).status);
    for (ViInt32 channel = 1; channel <= channels; ++channel) {
        ASSERT_NO_FATAL_FAILURE(ExpectReadsOf(handle, channel, type));
    }
    // The memory image of the segments starts nowhere in particular.
    std::vector<int16_t> images(SegmentRoom * Segments);
    std::vector<MvSegmentDescriptorRaw> raw(Segments);
    MvDataDescriptor descriptor{};
    MvReadParameters request = Request(type, ReadModeSeqRawW, Segments, images.size() * sizeof(int16_t));
    ASSERT_LE(0, MorvnD1_readData(handle, 1, &request, images.data(), &descriptor, raw.data()));
    EXPECT_EQ(Segments, descriptor.nbrReturnedSegments);
    EXPECT_EQ(-1, descriptor.indexFirstPoint);
    EXPECT_EQ(VI_SUCCESS, Morvn_close(handle));
}

// The three reads of a sequence in volts give the same volts, the trace
// file's negative codes below zero on the 16-bit converters as well.
TEST_P(MorvnSb1Models, TheSequenceReadsInVoltsAgree)
{
    const ViSession handle = Open();
    ASSERT_NO_FATAL_FAILURE(Configure(handle, 1));
    ASSERT_NO_FATAL_FAILURE(Acquire(handle));
    const auto arraySize = static_cast<ViInt32>(SegmentRoom * (Segments + 1));
    std::vector<double> readData(static_cast<size_t>(arraySize));
    MvDataDescriptor descriptor{};
    MvReadParameters request = Request(ReadReal64, ReadModeSeqW, Segments, readData.size() * sizeof(double));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_readData(handle, 1, &request, readData.data(), &descriptor, nullptr));
    ASSERT_EQ(0, descriptor.indexFirstPoint);

    std::vector<double> sequence(readData.size());
    std::vector<double> sequenceW(readData.size());
    std::vector<ViReal64> positions(Segments);
    std::vector<ViUInt32> stampsLo(Segments);
    std::vector<ViUInt32> stampsHi(Segments);
    ViReal64 interval = 0.0;
    ASSERT_EQ(VI_SUCCESS, MorvnD1_readRealSequence(handle, 1, 0, Segments, 0, Samples, Samples, arraySize,
                                                   sequence.data(), positions.data(), &interval,
                                                   stampsLo.data(), stampsHi.data()));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_readRealSequenceW(handle, 1, 0, Segments, 0, Samples, Samples, arraySize,
                                                    sequenceW.data(), positions.data(), &interval,
                                                    stampsLo.data(), stampsHi.data()));
    const double lowest = *std::min_element(readData.begin(), readData.begin() + Samples * Segments);
    EXPECT_LT(lowest, 0.0);
    for (int32_t i = 0; i < Samples * Segments; ++i) {
        ASSERT_DOUBLE_EQ(readData[i], sequence[i]) << "sample " << i;
        ASSERT_DOUBLE_EQ(readData[i], sequenceW[i]) << "sample " << i;
    }
}

// A standard read in volts into an array of any alignment gives the volts
// of the codes: the device answers an array of whole words in place and
// any other through a copy, and the volts come from the codes in the array.
TEST_P(MorvnSb1Models, AStandardReadInVoltsIsTheSameWhereverTheArrayLies)
{
    const ViSession handle = Open();
    ASSERT_NO_FATAL_FAILURE(Configure(handle, 1));
    ASSERT_NO_FATAL_FAILURE(Acquire(handle));
    const CodeRead read = ReadCodes(handle, 1, GetParam().codes, ReadModeStdW, 1);
    ASSERT_LE(0, read.status);
    constexpr size_t Bytes = sizeof(double) * Samples;
    for (const size_t shift : {size_t{0}, size_t{1}, size_t{4}, size_t{7}}) {
        SCOPED_TRACE(shift);
        std::vector<double> room(Samples + 1);
        auto* const array = reinterpret_cast<uint8_t*>(room.data()) + shift;
        MvDataDescriptor descriptor{};
        MvReadParameters request = Request(ReadReal64, ReadModeStdW, 1, Bytes);
        ASSERT_LE(0, MorvnD1_readData(handle, 1, &request, array, &descriptor, nullptr));
        ASSERT_EQ(0, descriptor.indexFirstPoint);
        for (int32_t i = 0; i < Samples; ++i) {
            double volts = 0.0;
            std::memcpy(&volts, array + sizeof(double) * i, sizeof volts);
            ASSERT_DOUBLE_EQ(descriptor.vGain * read.codes[i] - descriptor.vOffset, volts) << "sample " << i;
        }
    }
}

// Without simulated triggers the acquisition runs until another thread
// forces a trigger, which ends it with data, or stops it.
TEST_P(MorvnSb1Models, ASecondThreadForcesATriggerOrStopsTheAcquisition)
{
    const ViSession handle = Open();
    ASSERT_NO_FATAL_FAILURE(Configure(handle, 1));
    ASSERT_EQ(VI_SUCCESS, Morvn_setAttributeDouble(handle, 0, "simTrigRate", 0.0));
    for (const bool force : {true, false}) {
        SCOPED_TRACE(force ? "force" : "stop");
        ASSERT_EQ(VI_SUCCESS, MorvnD1_acquire(handle));
        EXPECT_EQ(MORVANE_ERROR_ACQ_TIMEOUT, MorvnD1_waitForEndOfAcquisition(handle, 10));
        ViStatus second = -1;
        std::thread thread(
            [&] { second = force ? MorvnD1_forceTrig(handle) : MorvnD1_stopAcquisition(handle); });
        thread.join();
        EXPECT_EQ(VI_SUCCESS, second);
        ViBoolean done = VI_FALSE;
        ASSERT_EQ(VI_SUCCESS, MorvnD1_acqDone(handle, &done));
        EXPECT_EQ(VI_TRUE, done);
        EXPECT_EQ(MORVANE_ERROR_INSTRUMENT_STOPPED, MorvnD1_waitForEndOfAcquisition(handle, 10));
    }
}

// A segment's sums over n acquisitions are n times its codes.
TEST_P(MorvnSb1Models, AveragesAndAccumulationsSumTheTraceFile)
{
    const ViSession handle = Open();
    ASSERT_NO_FATAL_FAILURE(Configure(handle, 1));
    const MvReadType type = GetParam().codes;
    // The array of the last acquisition's codes, 8 or 16 bits wide.
    std::vector<int16_t> data(SegmentRoom * (Segments + 1));
    const auto code = [&](int32_t i) {
        return type == ReadInt16 ? data[i] : reinterpret_cast<const int8_t*>(data.data())[i];
    };
    std::vector<ViInt32> sums(Samples);
    MvDataDescriptor descriptor{};
    MvReadParameters request = Request(type, ReadModeStdW, 1, data.size() * sizeof(int16_t));
    constexpr ViInt32 Passes = 3;
    ASSERT_EQ(VI_SUCCESS, MorvnD1_averagedData(handle, 1, &request, Passes, VI_FALSE, 1.0, data.data(),
                                               sums.data(), &descriptor, nullptr));
    ASSERT_EQ(Samples, descriptor.nbrReturnedSamples);
    std::vector<int32_t> codes(Samples);
    for (int32_t i = 0; i < Samples; ++i) {
        ASSERT_EQ(0, sums[i] % Passes) << i;
        codes[i] = sums[i] / Passes;
    }
    ASSERT_NO_FATAL_FAILURE(ExpectFileOrder(codes.data(), Samples, type, "averaged"));
    std::fill(sums.begin(), sums.end(), 0);
    for (int32_t call = 0; call < 2; ++call) {
        ASSERT_EQ(VI_SUCCESS, MorvnD1_accumulateData(handle, 1, &request, data.data(), sums.data(),
                                                     &descriptor, nullptr));
    }
    for (int32_t i = 0; i < Samples; ++i) {
        ASSERT_EQ(2 * code(descriptor.indexFirstPoint + i), sums[i]) << i;
    }
}

// The configuration functions store what they are asked and adapt it at
// each update, so two settings given one after the other end the same in
// either order: random pairs of memory, horizontal, channel combination,
// vertical and trigger settings, each pair on two fresh instruments.
TEST_P(MorvnSb1Models, SettingsGivenInEitherOrderEndTheSame)
{
    ViInt32 channels = 0;
    {
        const ViSession handle = Open();
        ASSERT_EQ(VI_SUCCESS, Morvn_getNbrChannels(handle, &channels));
        ASSERT_EQ(VI_SUCCESS, Morvn_close(handle));
    }
    ASSERT_GT(channels, 0);
    // Everything the reading functions give back, with their statuses.
    const auto state = [channels](ViSession handle) {
        std::string text;
        const auto add = [&text](ViStatus status, std::initializer_list<double> values) {
            text += std::to_string(status);
            for (const double value : values) {
                char number[32];
                std::snprintf(number, sizeof number, " %.12g", value);
                text += number;
            }
            text += "\n";
        };
        ViInt32 a = 0;
        ViInt32 b = 0;
        ViInt32 c = 0;
        ViInt32 d = 0;
        ViReal64 x = 0.0;
        ViReal64 y = 0.0;
        ViReal64 z = 0.0;
        ViStatus status = MorvnD1_getMemory(handle, &a, &b);
        add(status, {double(a), double(b)});
        status = MorvnD1_getHorizontal(handle, &x, &y);
        add(status, {x, y});
        status = MorvnD1_getChannelCombination(handle, &a, &b);
        add(status, {double(a), double(b)});
        status = MorvnD1_getMode(handle, &a, &b, &c);
        add(status, {double(a), double(b), double(c)});
        for (ViInt32 channel = 1; channel <= channels; ++channel) {
            status = MorvnD1_getVertical(handle, channel, &x, &y, &a, &b);
            add(status, {x, y, double(a), double(b)});
            status = MorvnD1_getTrigSource(handle, channel, &a, &b, &x, &y);
            add(status, {double(a), double(b), x, y});
        }
        status = MorvnD1_getTrigClass(handle, &a, &b, &c, &d, &x, &z);
        add(status, {double(a), double(b), double(c), double(d), x, z});
        return text;
    };
    using Setting = std::function<ViStatus(ViSession)>;
    std::mt19937 random(20261228);
    const auto pick = [&random](int32_t low, int32_t high) {
        return std::uniform_int_distribution<int32_t>(low, high)(random);
    };
    // The shortest intervals need converters combined: the pairs meet each
    // interval once and every number of converters.
    const double intervals[] = {2.5e-10, 5e-10, 1e-9, 1e-7};
    const double fullScales[] = {0.05, 0.1, 0.2, 0.5, 1.0, 2.0, 5.0};
    // Every pair of settings four times, with random values.
    for (int round = 0; round < 60; ++round) {
        const ViInt32 samples = pick(1, 2000000);
        const ViInt32 segments = pick(0, 1) == 0 ? pick(1, 4) : pick(1, 2000);
        const ViReal64 interval = intervals[round % 4];
        const ViReal64 delay = pick(-1000, 1000) * 1e-9;
        const ViInt32 converters = 1 << (round % 3);
        const ViInt32 used = pick(1, 15);
        const ViInt32 channel = pick(1, channels);
        const ViReal64 fullScale = fullScales[pick(0, 6)];
        const ViReal64 offset = fullScale * pick(-100, 100) / 100.0;
        const ViInt32 source = pick(1, channels);
        const ViReal64 level = pick(-100, 100);
        const std::vector<std::pair<std::string, Setting>> settings = {
            {"memory", [=](ViSession h) { return MorvnD1_configMemory(h, samples, segments); }},
            {"horizontal", [=](ViSession h) { return MorvnD1_configHorizontal(h, interval, delay); }},
            {"combination",
             [=](ViSession h) { return MorvnD1_configChannelCombination(h, converters, used); }},
            {"vertical",
             [=](ViSession h) { return MorvnD1_configVertical(h, channel, fullScale, offset, 3, 0); }},
            {"trigger level",
             [=](ViSession h) { return MorvnD1_configTrigSource(h, source, 0, 0, level, 0.0); }},
            {"trigger source",
             [=](ViSession h) { return MorvnD1_configTrigClass(h, 0, 1 << (source - 1), 0, 0, 0.0, 0.0); }},
        };
        size_t first = 0;
        size_t second = 1;
        for (int pair = 0; pair < round / 4; ++pair) {
            second = second + 1 < settings.size() ? second + 1 : ++first + 1;
        }
        std::string ends[2];
        for (int order = 0; order < 2; ++order) {
            const ViSession handle = Open();
            const size_t earlier = order == 0 ? first : second;
            const size_t later = order == 0 ? second : first;
            EXPECT_LE(0, settings[earlier].second(handle));
            EXPECT_LE(0, settings[later].second(handle));
            ends[order] = state(handle);
            ASSERT_EQ(VI_SUCCESS, Morvn_close(handle));
        }
        EXPECT_EQ(ends[0], ends[1]) << round << ": " << settings[first].first << " and "
                                    << settings[second].first;
    }
}

TEST_F(MorvnSb1EndToEnd, TheCalibrationFileOfAKX823LoadsBack)
{
    const ViSession handle = Open("PCI::KX823");
    EXPECT_EQ(VI_SUCCESS, Morvn_calSave(handle, m_folder.Path().c_str(), 1));
    EXPECT_EQ(VI_SUCCESS, Morvn_calLoad(handle, m_folder.Path().c_str(), 1));
    EXPECT_EQ(MORVANE_ERROR_CAL_FILE_CORRUPTED,
              Morvn_calLoad(handle, m_folder.Write("empty.bin", std::string()).c_str(), 2));
}

// The KX996 keeps no calibration file: the save is refused and leaves
// nothing to load.
TEST_F(MorvnSb1EndToEnd, AKX996SavesNoCalibrationFile)
{
    const ViSession handle = Open("PCI::KX996");
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED, Morvn_calSave(handle, m_folder.Path().c_str(), 1));
    EXPECT_EQ(MORVANE_ERROR_FILE_NOT_FOUND, Morvn_calLoad(handle, m_folder.Path().c_str(), 1));
}

// The external trigger input of a KX823 has full scales of its own: its
// information keys, with the input's negative number, tell their count and
// each value, ascending, as those of a channel do.
TEST_F(MorvnSb1EndToEnd, TheExternalTriggerInputTellsItsFullScalesByInformationKey)
{
    const ViSession handle = Open("PCI::KX823");
    ViInt32 count = 0;
    ASSERT_EQ(VI_SUCCESS, Morvn_getInstrumentInfo(handle, "CH-1VFSR #", &count));
    ASSERT_GT(count, 1);
    double previous = 0.0;
    for (ViInt32 index = 0; index < count; ++index) {
        for (const std::string item : {"VFSR ", "VOFFRANGE "}) {
            const std::string key = "Ch-1" + item + std::to_string(index);
            ViReal64 volts = -1.0;
            EXPECT_EQ(VI_SUCCESS, Morvn_getInstrumentInfo(handle, key.c_str(), &volts)) << key;
            EXPECT_GE(volts, 0.0) << key;
            if (item == "VFSR ") {
                EXPECT_GT(volts, previous) << key;
                previous = volts;
            }
        }
    }
    EXPECT_EQ(VI_SUCCESS, Morvn_close(handle));
}

// The KX996's two FPGAs take their bit file from the folder the ini names
// under "FPGAPATH=", which becomes the module's "fpgaPath"; the module then
// acquires. Without the key the bit file is not found, and the open says so.
TEST_F(MorvnSb1EndToEnd, AKX996LoadsItsBitFileFromTheIniFolder)
{
    const ViSession handle = Open("PCI::KX996");
    ViInt32 devices = 0;
    ASSERT_EQ(VI_SUCCESS, Morvn_getInstrumentInfo(handle, "LOGDEVNBR1", &devices));
    ASSERT_EQ(2, devices);
    for (const std::string device : {"LOGDEVHDRBlock1Dev1", "LOGDEVHDRBlock1Dev2"}) {
        char text[256] = {};
        ASSERT_EQ(VI_SUCCESS, Morvn_getInstrumentInfo(handle, (device + "Path").c_str(), text)) << device;
        EXPECT_EQ(m_folder.PathOf("firmware/KX996_KX915_KX914_RevD.bit"), text);
        ASSERT_EQ(VI_SUCCESS, Morvn_getInstrumentInfo(handle, (device + "S version").c_str(), text))
            << device;
        EXPECT_STREQ("4.5", text);
    }
    char folder[256] = {};
    ASSERT_EQ(VI_SUCCESS, Morvn_getAttributeString(handle, 0, "fpgaPath", folder, sizeof folder));
    EXPECT_EQ(m_folder.PathOf("firmware"), folder);
    ASSERT_NO_FATAL_FAILURE(Configure(handle, 1));
    ASSERT_NO_FATAL_FAILURE(Acquire(handle));
}

// The open without the bit file leaves a working handle to FPGAs that hold
// no firmware: every configuration tries the file again and says it is not
// found. Once the folder is given, the next configuration loads it and the
// module acquires.
TEST_F(MorvnSb1EndToEnd, AKX996WithoutTheIniFolderFindsNoBitFile)
{
    WriteIni("");
    ViInt32 found = 0;
    ASSERT_TRUE(Opened(Morvn_getNbrInstruments(&found)));
    ViSession handle = 0;
    ASSERT_EQ(MORVANE_ERROR_FILE_NOT_FOUND,
              MorvnD1_InitWithOptions("PCI::KX996", VI_FALSE, VI_FALSE, SimulationOptions, &handle));
    ASSERT_NE(0u, handle);
    char text[256] = {};
    EXPECT_EQ(MORVANE_ERROR_FILE_NOT_FOUND, Morvn_getInstrumentInfo(handle, "LOGDEVHDRBlock1Dev1Path", text));
    char folder[256] = {};
    ASSERT_EQ(VI_SUCCESS, Morvn_getAttributeString(handle, 0, "fpgaPath", folder, sizeof folder));
    EXPECT_STREQ("", folder);
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(MORVANE_ERROR_FILE_NOT_FOUND, MorvnD1_configVertical(handle, 1, 1.0, 0.0, 3, 0)) << attempt;
    }

    ASSERT_EQ(VI_SUCCESS,
              Morvn_setAttributeString(handle, 0, "fpgaPath", m_folder.PathOf("firmware").c_str()));
    ASSERT_NO_FATAL_FAILURE(Configure(handle, 1));
    ASSERT_EQ(VI_SUCCESS, Morvn_getInstrumentInfo(handle, "LOGDEVHDRBlock1Dev2Path", text));
    EXPECT_EQ(m_folder.PathOf("firmware/KX996_KX915_KX914_RevD.bit"), text);
    ASSERT_NO_FATAL_FAILURE(Acquire(handle));
    EXPECT_EQ(VI_SUCCESS, Morvn_close(handle));
}

// Three simulated modules of a model added without an instrument of their
// own, which the automatic definition joins when the sync bus connects them.
class MorvnSb1Modules : public MorvnSb1EndToEnd
{
protected:
    static constexpr int32_t Modules = 3;

    static ViInt32 AutoDefine(const char* model, const char* busOptions, int32_t modules = Modules)
    {
        EXPECT_EQ(VI_SUCCESS, Morvn_setSimulationOptions(busOptions));
        const std::string resource = std::string(model) + "::PHYSICALONLY";
        for (int32_t module = 0; module < modules; ++module) {
            ViSession unused = 0;
            EXPECT_TRUE(Opened(
                MorvnD1_InitWithOptions(resource.c_str(), VI_FALSE, VI_FALSE, SimulationOptions, &unused)));
        }
        ViInt32 count = 0;
        EXPECT_EQ(VI_SUCCESS, MorvnD1_multiInstrAutoDefine("", &count));
        return count;
    }

    static ViInt32 ModulesIn(ViSession handle)
    {
        ViInt32 modules = 0;
        EXPECT_EQ(VI_SUCCESS, MorvnD1_getInstrumentInfo(handle, "NbrModulesInInstrument", &modules));
        return modules;
    }
};

class MorvnSb1JoinedModules : public MorvnSb1Modules, public ::testing::WithParamInterface<Model>
{
protected:
    // The one instrument the bus makes of all the modules.
    ViSession OpenJoined()
    {
        EXPECT_EQ(1, AutoDefine(GetParam().name, "ZKBUSSIM"));
        const ViSession handle = Open("PCI::INSTR0", "Cal=0,NoSleep=1");
        EXPECT_EQ(Modules, ModulesIn(handle));
        return handle;
    }
};

INSTANTIATE_TEST_SUITE_P(Sb1, MorvnSb1JoinedModules, ::testing::ValuesIn(Models), ModelName);

// The connection test's own instruments leave the modules free, so that
// one instrument of all three acquires on every channel.
TEST_P(MorvnSb1JoinedModules, TheBusJoinsThreeModulesIntoOneInstrument)
{
    const ViSession handle = OpenJoined();
    ViInt32 slaves = 0;
    ASSERT_EQ(VI_SUCCESS, MorvnD1_getInstrumentInfo(handle, "nbslaves", &slaves));
    EXPECT_EQ(Modules - 1, slaves);
    ViInt32 channels = 0;
    ASSERT_EQ(VI_SUCCESS, Morvn_getNbrChannels(handle, &channels));
    ASSERT_NO_FATAL_FAILURE(Configure(handle, channels));
    ASSERT_NO_FATAL_FAILURE(Acquire(handle));
    for (ViInt32 channel = 1; channel <= channels; ++channel) {
        ASSERT_NO_FATAL_FAILURE(ExpectReadsOf(handle, channel, GetParam().codes));
    }
    const ViSession single = Open(GetParam().name);
    ViInt32 own = 0;
    ASSERT_EQ(VI_SUCCESS, Morvn_getNbrChannels(single, &own));
    EXPECT_EQ(Modules * own, channels);
}

// The trigger inputs count on from module to module as the channels do:
// each module's inputs answer under numbers of their own, and what is set
// on one module's input is not another's.
TEST_P(MorvnSb1JoinedModules, EveryModulesTriggerInputsTakeNumbersOfTheirOwn)
{
    const ViSession handle = OpenJoined();
    ASSERT_FALSE(HasFailure());
    ViInt32 inputs = 0;
    ASSERT_EQ(VI_SUCCESS, MorvnD1_getInstrumentInfo(handle, "NBREXTERNALTRIGGERS", &inputs));
    ASSERT_EQ(0, inputs % Modules);
    const ViInt32 perModule = inputs / Modules;
    ASSERT_GT(perModule, 0);
    struct Settings
    {
        ViInt32 coupling = 0;
        ViInt32 slope = 0;
        bool operator==(const Settings&) const = default;
    };
    const auto settingsOf = [handle](ViInt32 input) {
        Settings settings;
        ViReal64 level = 0.0;
        ViReal64 level2 = 0.0;
        EXPECT_EQ(VI_SUCCESS,
                  MorvnD1_getTrigSource(handle, input, &settings.coupling, &settings.slope, &level, &level2))
            << input;
        return settings;
    };
    // The first module's input keeps the defaults, the others are changed.
    std::vector<Settings> kept;
    for (ViInt32 module = 0; module < Modules; ++module) {
        const ViInt32 first = -1 - module * perModule;
        if (module > 0) {
            // Success, or a warning that a value was adapted.
            EXPECT_GE(MorvnD1_configTrigSource(handle, first, module, module % 2, 0.0, 0.0), VI_SUCCESS)
                << module;
        }
        kept.push_back(settingsOf(first));
    }
    EXPECT_NE(kept[0], kept[1]);
    for (ViInt32 module = 0; module < Modules; ++module) {
        EXPECT_EQ(kept[static_cast<size_t>(module)], settingsOf(-1 - module * perModule)) << module;
    }
    Settings none;
    ViReal64 level = 0.0;
    EXPECT_EQ(VI_ERROR_PARAMETER2,
              MorvnD1_getTrigSource(handle, -1 - inputs, &none.coupling, &none.slope, &level, &level));
}

// Every channel of the joined instrument, also those numbered past 9 (the
// KX823s have twelve), tells its full scales and offset ranges by
// information key as channel 1 does.
TEST_P(MorvnSb1JoinedModules, EveryChannelTellsItsFullScalesByInformationKey)
{
    const ViSession handle = OpenJoined();
    ASSERT_FALSE(HasFailure());
    ViInt32 channels = 0;
    ASSERT_EQ(VI_SUCCESS, Morvn_getNbrChannels(handle, &channels));
    const auto real = [handle](ViInt32 channel, const char* item) {
        const std::string key = "CH" + std::to_string(channel) + item;
        ViReal64 value = -1.0;
        EXPECT_EQ(VI_SUCCESS, Morvn_getInstrumentInfo(handle, key.c_str(), &value)) << key;
        return value;
    };
    ViInt32 fullScales = 0;
    ASSERT_EQ(VI_SUCCESS, Morvn_getInstrumentInfo(handle, "CH1VFSR #", &fullScales));
    ASSERT_GT(fullScales, 0);
    for (ViInt32 channel = 2; channel <= channels; ++channel) {
        for (const std::string& index : {std::string("0"), std::to_string(fullScales - 1)}) {
            for (const char* item : {"VFSR ", "VOFFRANGE "}) {
                EXPECT_EQ(real(1, (item + index).c_str()), real(channel, (item + index).c_str()))
                    << "channel " << channel << " " << item << index;
            }
        }
    }
}

// Each module of the joined instrument, named by "ZKBUS::", tells its own
// options and the header fields of its FPGAs' bit file: the text behind the
// selector keeps the caller's case, as the option names and the header's
// field names need.
TEST_P(MorvnSb1JoinedModules, EveryModuleTellsItsOptionsAndBitFileHeaderBySelector)
{
    const ViSession handle = OpenJoined();
    ASSERT_FALSE(HasFailure());
    ViInt32 master = -1;
    ASSERT_EQ(VI_SUCCESS, Morvn_getInstrumentInfo(handle, "HASOPTION NoSAR", &master));
    ViInt32 devices = 0;
    ASSERT_EQ(VI_SUCCESS, Morvn_getInstrumentInfo(handle, "LOGDEVNBR1", &devices));
    for (int32_t module = 0; module < Modules; ++module) {
        const std::string selector = "ZKBUS::" + std::to_string(module) + "::";
        ViInt32 option = -1;
        EXPECT_EQ(VI_SUCCESS,
                  Morvn_getInstrumentInfo(handle, (selector + "HASOPTION NoSAR").c_str(), &option))
            << selector;
        EXPECT_EQ(master, option) << selector;
        for (int32_t device = 1; device <= devices; ++device) {
            const std::string name = selector + "LogDevHdrBlock1Dev" + std::to_string(device);
            char text[256] = {};
            EXPECT_EQ(VI_SUCCESS, Morvn_getInstrumentInfo(handle, (name + "S version").c_str(), text))
                << name;
            EXPECT_STREQ("4.5", text) << name;
            EXPECT_EQ(VI_SUCCESS, Morvn_getInstrumentInfo(handle, (name + "Path").c_str(), text)) << name;
            EXPECT_EQ(m_folder.PathOf("firmware/KX996_KX915_KX914_RevD.bit"), text) << name;
        }
    }
}

// The ini file lets the bus join as many as 20 modules: a trigger source
// pattern names each module's sources by the module's index shifted left by
// 16 bits, as the module's channels give it, past the sixteenth module too.
TEST_F(MorvnSb1Modules, EveryModuleOfTheLongestChainTakesThePatternOfItsOwnSources)
{
    constexpr int32_t Longest = 20;
    WriteIni(FirmwareFolderLine() + "TRCMAINBOARD_ZKBUS1_MAX_DEVICES=20\n");
    ASSERT_EQ(1, AutoDefine("PCI::KX823", "ZKBUSSIM", Longest));
    const ViSession handle = Open("PCI::INSTR0", "Cal=0,NoSleep=1");
    ASSERT_EQ(Longest, ModulesIn(handle));
    constexpr uint32_t FirstChannel = 0x1;
    constexpr uint32_t FirstExternalInput = 0x80000000;
    for (uint32_t module = 0; module < Longest; ++module) {
        for (const uint32_t source : {FirstChannel, FirstExternalInput}) {
            const auto pattern = static_cast<ViInt32>(module << 16 | source);
            EXPECT_EQ(VI_SUCCESS, MorvnD1_configTrigClass(handle, 0, pattern, 0, 0, 0.0, 0.0))
                << std::hex << pattern;
            ViInt32 trigClass = -1;
            ViInt32 sourcePattern = 0;
            ViInt32 sourcePattern2 = 0;
            ViInt32 holdOffType = 0;
            ViReal64 holdOffTime = 0.0;
            ViReal64 holdOffEvents = 0.0;
            ASSERT_EQ(VI_SUCCESS, MorvnD1_getTrigClass(handle, &trigClass, &sourcePattern, &sourcePattern2,
                                                       &holdOffType, &holdOffTime, &holdOffEvents));
            EXPECT_EQ(pattern, sourcePattern) << std::hex << pattern;
        }
    }
}

TEST_F(MorvnSb1Modules, UnconnectedKX823ModulesStayThreeInstruments)
{
    ASSERT_EQ(Modules, AutoDefine("PCI::KX823", "ZKBUSSIMNOCONNECT"));
    EXPECT_EQ(1, ModulesIn(Open("PCI::INSTR0", "Cal=0,NoSleep=1")));
}

} // namespace
