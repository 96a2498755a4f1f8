// The read paths of one acquisition of a simulated digitizer give the same
// data, through the C interface alone, on random settings with fixed seeds:
// codes of either width and volts of one stretch agree, a sequence from a
// first sample is that stretch of the whole sequence and its raw images
// hold it, the older waveform and sequence functions answer what the read
// request answers, the host's sums are the codes times the passes, and the
// smallest array a read takes holds what a roomy one does. The simulated
// inputs play a trace file from its start at every transfer, so only reads
// that move whole segment images can be compared across stretches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "DDrIOInterface.h"
#include "DDrManager.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MvDrvD1Trigger.h"
#include "MvDrvGeneric.h"
#include "MvDrvLibrary.h"
#include "MvReadTypes.h"
#include "MvStatusCodes.h"
#include "TestTempFolder.h"
#include "TestTraceFile.h"

namespace morvn_d1_read_paths_test {

constexpr const char* SimulationOptions = "simulate=1,CalSim=1,Cal=0,NoSleep=1";
// A segment's image may run past its samples: every array has this room
// more a segment, and one segment more.
constexpr int32_t Pad = 16384;

struct Model
{
    const char* name;
    MvReadType codes;
    // The acquisition engine and its option, where the model has several.
    ViInt32 mode = 0;
    ViInt32 option = 0;
};

constexpr Model Models[] = {
    {"PCI::KX823", ReadInt8},    {"PCI::KX996", ReadInt16},      {"PCI::KX858", ReadInt16},
    {"PCI::KX826", ReadInt8},    {"PCI::KX888", ReadInt16},      {"PCI::KX396", ReadInt8},
    {"PCI::KX833", ReadInt8},    {"PCI::R3629E", ReadInt8},      {"PCI::R3659E663", ReadInt8},
    {"PCI::FRT3066", ReadInt16}, {"PCI::FRT3066", ReadInt16, 8}, {"PCI::FRT1066", ReadInt16},
    {"PCI::QNT8677", ReadInt16}};

std::string ModelName(const ::testing::TestParamInfo<Model>& info)
{
    return std::string(info.param.name).substr(5) +
           (info.param.mode != 0 ? "Mode" + std::to_string(info.param.mode) : "");
}

// What one read gave: its status, descriptors and, from the first point of
// each segment on, the samples as doubles (codes or volts).
struct Read
{
    ViStatus status = VI_SUCCESS;
    MvDataDescriptor descriptor{};
    std::vector<MvSegmentDescriptor> segments;
    std::vector<std::vector<double>> samples;
};

class MorvnD1ReadPaths : public ::testing::TestWithParam<Model>
{
protected:
    void SetUp() override
    {
        DDrMgrDelete();
        // Codes of no period the segments share, so that a stretch read from
        // the wrong place does not match by chance.
        std::mt19937 random(20261231);
        std::string codes;
        for (int i = 0; i < 1009; ++i) {
            codes += std::to_string(std::uniform_int_distribution<int>(-128, 127)(random)) + "\n";
        }
        m_firmware.Write("KX996_KX915_KX914_RevD.bit",
                         std::string("MORVANE_HDR_BEGIN\n[version=\"4.5\"]\nMORVANE_HDR_END\n") +
                             std::string(2000, '\xff'));
        for (const char* family : {"FRT3066_FRT1066_FRT9566", "QNT8677"}) {
            for (const char* fpga : {"1", "2"}) {
                m_firmware.Write(std::string(family) + "FPGA" + fpga + ".bit",
                                 std::string(4, '\xff') + std::string(996, 'Z'));
            }
        }
        m_trace.emplace("FPGAPATH=" + m_firmware.Path() + "\n", codes);
        ViInt32 found = 0;
        const ViStatus search = Morvn_getNbrInstruments(&found);
        ASSERT_TRUE(search == VI_SUCCESS || search == MORVANE_ERROR_NO_ACCESS);
        ASSERT_EQ(VI_SUCCESS,
                  MorvnD1_InitWithOptions(GetParam().name, VI_FALSE, VI_FALSE, SimulationOptions, &m_handle));
        if (GetParam().mode != 0) {
            ASSERT_EQ(VI_SUCCESS, MorvnD1_configMode(m_handle, GetParam().mode, 0, GetParam().option));
        }
    }

    void TearDown() override
    {
        Morvn_closeAll();
        DDrMgrDelete();
        DDrIOInterface::Delete(false);
        m_trace.reset();
    }

    // The segments are those the module kept.
    void Acquire(ViInt32 samples, ViInt32& segments)
    {
        // A full scale and offset of their own each time, as the module
        // adapts them.
        constexpr double FullScales[] = {0.05, 0.2, 0.5, 1.0, 2.0, 5.0};
        const double fullScale = FullScales[m_vertical() % std::size(FullScales)];
        const double offset = fullScale * (static_cast<double>(m_vertical() % 81) - 40.0) / 100.0;
        ASSERT_LE(VI_SUCCESS, MorvnD1_configVertical(m_handle, 1, fullScale, offset, 3, 0));
        ASSERT_LE(0, MorvnD1_configHorizontal(m_handle, 1e-9, 0.0));
        ASSERT_LE(0, MorvnD1_configMemory(m_handle, samples, segments));
        // An edge trigger on channel 1 where the model takes one; the
        // simulated modules trigger on their own in any case.
        MorvnD1_configTrigClass(m_handle, 0, 1, 0, 0, 0.0, 0.0);
        MorvnD1_configTrigSource(m_handle, 1, 0, 0, 0.0, 0.0);
        ViInt32 kept = 0;
        ViInt32 keptSegments = 0;
        ASSERT_EQ(VI_SUCCESS, MorvnD1_getMemory(m_handle, &kept, &keptSegments));
        ASSERT_EQ(samples, kept);
        ASSERT_LE(1, keptSegments);
        segments = keptSegments;
        ASSERT_LE(VI_SUCCESS, MorvnD1_acquire(m_handle));
        m_samples = samples;
        ASSERT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(m_handle, 1000));
    }

    // A request of `count` segments from `first` on, `samples` each from
    // `firstSample` on, sequences at the stride given, with room for one
    // 16-byte descriptor a segment.
    static MvReadParameters Request(MvReadType type, MvReadDataMode mode, ViInt32 first, ViInt32 count,
                                    ViInt32 firstSample, ViInt32 samples, ViInt32 stride)
    {
        MvReadParameters request{};
        request.dataType = type;
        request.readMode = mode;
        request.firstSegment = first;
        request.nbrSegments = count;
        request.firstSample = firstSample;
        request.nbrSamplesPerSeg = samples;
        request.segmentOffset = mode == ReadModeSeqW ? stride : 0;
        request.segDescArraySize = static_cast<ViInt32>(sizeof(MvSegmentDescriptor)) * count;
        return request;
    }

    ViInt32 Pick(ViInt32 low, ViInt32 high)
    {
        return std::uniform_int_distribution<ViInt32>(low, high)(m_random);
    }

    // A record of 32 to 640 samples, a multiple of 16, in up to `most`
    // segments, acquired.
    void AcquireRandom(ViInt32 most, ViInt32& samples, ViInt32& segments)
    {
        samples = 16 * Pick(2, 40);
        segments = Pick(1, most);
        Acquire(samples, segments);
    }

    // A read request of `count` segments from `first` on, `samples` each
    // from `firstSample` on, into an array with room for all of them.
    Read ReadOf(MvReadType type, MvReadDataMode mode, ViInt32 first, ViInt32 count, ViInt32 firstSample,
                ViInt32 samples) const
    {
        const int32_t stride = samples + Pad;
        const size_t room =
            static_cast<size_t>(std::max(stride, m_samples + Pad)) * static_cast<size_t>(count + 1);
        const size_t width = type == ReadInt8 ? 1 : type == ReadInt16 ? 2 : type == ReadInt32 ? 4 : 8;
        std::vector<uint64_t> array(room * width / 8 + 1);
        Read read;
        read.segments.resize(static_cast<size_t>(count));
        MvReadParameters request = Request(type, mode, first, count, firstSample, samples, stride);
        request.dataArraySize = static_cast<ViInt32>(room * width);
        read.status =
            MorvnD1_readData(m_handle, 1, &request, array.data(), &read.descriptor, read.segments.data());
        if (read.status < 0) {
            return read;
        }
        const auto* const bytes = reinterpret_cast<const unsigned char*>(array.data());
        for (int32_t g = 0; g < read.descriptor.nbrReturnedSegments; ++g) {
            std::vector<double> segment;
            for (int32_t i = 0; i < samples; ++i) {
                const size_t at =
                    static_cast<size_t>(read.descriptor.indexFirstPoint + g * stride + i) * width;
                segment.push_back(Sample(type, bytes + at));
            }
            read.samples.push_back(segment);
        }
        return read;
    }

    // One sample of the type at a place of an array, aligned or not.
    static double Sample(MvReadType type, const unsigned char* at)
    {
        const auto read = [at](auto value) {
            std::memcpy(&value, at, sizeof value);
            return static_cast<double>(value);
        };
        switch (type) {
        case ReadInt8:
            return read(int8_t{});
        case ReadInt16:
            return read(int16_t{});
        case ReadInt32:
            return read(int32_t{});
        default:
            return read(0.0);
        }
    }

    ViSession m_handle = 0;
    ViInt32 m_samples = 0;
    std::minstd_rand m_vertical{31};
    std::mt19937 m_random;
    struct Registered
    {
        Registered() { MvDrvLibrary::Register(); }
    } m_registered;
    TestTempFolder m_firmware;
    std::optional<TestTraceFile> m_trace;
};

INSTANTIATE_TEST_SUITE_P(Digitizers, MorvnD1ReadPaths, ::testing::ValuesIn(Models), ModelName);

// Random records, segments and stretches of them, some asking for more
// than follows: a stretch read in codes, in 8-bit codes and in volts gives
// the same samples scaled, with the trigger times and time stamps of the
// read of all segments, and a sequence from segment 0 is that stretch of
// the whole sequence.
TEST_P(MorvnD1ReadPaths, EveryStretchReadsTheSameInEveryTypeAndAsTheWholeSequence)
{
    const MvReadType codes = GetParam().codes;
    m_random.seed(4711);
    for (int round = 0; round < 6; ++round) {
        ViInt32 samples = 0;
        ViInt32 segments = 0;
        ASSERT_NO_FATAL_FAILURE(AcquireRandom(6, samples, segments));
        SCOPED_TRACE("samples " + std::to_string(samples) + " segments " + std::to_string(segments));
        const Read all = ReadOf(codes, ReadModeSeqW, 0, segments, 0, samples);
        ASSERT_LE(0, all.status);
        ASSERT_EQ(segments, all.descriptor.nbrReturnedSegments);
        const Read allVolts = ReadOf(ReadReal64, ReadModeSeqW, 0, segments, 0, samples);
        ASSERT_LE(0, allVolts.status);
        ASSERT_EQ(segments, allVolts.descriptor.nbrReturnedSegments);
        EXPECT_EQ(all.descriptor.vGain, allVolts.descriptor.vGain);
        EXPECT_EQ(all.descriptor.vOffset, allVolts.descriptor.vOffset);
        const double gain = all.descriptor.vGain;
        const double offset = all.descriptor.vOffset;
        for (int32_t g = 0; g < segments; ++g) {
            EXPECT_EQ(all.segments[g].horPos, allVolts.segments[g].horPos) << g;
            EXPECT_EQ(all.segments[g].timeStampLo, allVolts.segments[g].timeStampLo) << g;
            for (int32_t i = 0; i < samples; ++i) {
                ASSERT_DOUBLE_EQ(gain * all.samples[g][i] - offset, allVolts.samples[g][i])
                    << "segment " << g << " sample " << i;
            }
        }
        for (int stretch = 0; stretch < 8; ++stretch) {
            const ViInt32 first = Pick(0, segments - 1);
            // Some ask for more segments or samples than follow: the read
            // takes those that do.
            const ViInt32 count = Pick(1, std::min(segments, segments - first + 2));
            const ViInt32 firstSample = Pick(0, samples - 1);
            const ViInt32 asked = Pick(1, samples - firstSample + 40);
            const bool standard = stretch % 2 == 0;
            const MvReadDataMode mode = standard ? ReadModeStdW : ReadModeSeqW;
            const ViInt32 n = standard ? 1 : std::min(count, segments - first);
            const ViInt32 requested = standard ? 1 : count;
            SCOPED_TRACE(std::string(standard ? "standard" : "sequence") + " segments " +
                         std::to_string(first) + "+" + std::to_string(count) + " samples " +
                         std::to_string(firstSample) + "+" + std::to_string(asked));
            const ViInt32 length = std::min(asked, samples - firstSample);
            const Read part = ReadOf(codes, mode, first, requested, firstSample, asked);
            const Read volts = ReadOf(ReadReal64, mode, first, requested, firstSample, asked);
            ASSERT_LE(0, part.status);
            ASSERT_LE(0, volts.status);
            // A wide converter read in 8 bits gives the upper bytes of its
            // codes, at 256 times the gain.
            const Read narrow = ReadOf(ReadInt8, mode, first, requested, firstSample, asked);
            if (codes == ReadInt16 && narrow.status != MORVANE_ERROR_DATATYPE) {
                ASSERT_LE(0, narrow.status);
                EXPECT_DOUBLE_EQ(256 * gain, narrow.descriptor.vGain);
                EXPECT_EQ(offset, narrow.descriptor.vOffset);
                EXPECT_EQ(part.descriptor.nbrReturnedSamples, narrow.descriptor.nbrReturnedSamples);
                ASSERT_EQ(part.samples.size(), narrow.samples.size());
                for (int32_t g = 0; g < n; ++g) {
                    EXPECT_EQ(part.segments[g].horPos, narrow.segments[g].horPos) << "segment " << g;
                    for (int32_t i = 0; i < length; ++i) {
                        ASSERT_EQ(std::floor(part.samples[g][i] / 256), narrow.samples[g][i])
                            << "segment " << g << " sample " << i;
                    }
                }
            }
            if (standard) {
                EXPECT_EQ(length, part.descriptor.nbrReturnedSamples);
                EXPECT_EQ(length, volts.descriptor.nbrReturnedSamples);
            }
            EXPECT_EQ(part.descriptor.nbrReturnedSegments, volts.descriptor.nbrReturnedSegments);
            EXPECT_EQ(part.descriptor.sampInterval, volts.descriptor.sampInterval);
            EXPECT_EQ(gain, volts.descriptor.vGain);
            EXPECT_EQ(offset, volts.descriptor.vOffset);
            ASSERT_EQ(n, static_cast<ViInt32>(part.samples.size()));
            ASSERT_EQ(n, static_cast<ViInt32>(volts.samples.size()));
            for (int32_t g = 0; g < n; ++g) {
                const MvSegmentDescriptor& whole = all.segments[first + g];
                for (const Read* read : {&part, &volts}) {
                    EXPECT_EQ(whole.horPos, read->segments[g].horPos) << "segment " << g;
                    EXPECT_EQ(whole.timeStampLo, read->segments[g].timeStampLo) << "segment " << g;
                    EXPECT_EQ(whole.timeStampHi, read->segments[g].timeStampHi) << "segment " << g;
                }
                for (int32_t i = 0; i < length; ++i) {
                    ASSERT_DOUBLE_EQ(gain * part.samples[g][i] - offset, volts.samples[g][i])
                        << "segment " << g << " sample " << i;
                }
                // A sequence moves whole segment images and cuts the samples
                // out of them.
                if (!standard && first == 0) {
                    for (int32_t i = 0; i < length; ++i) {
                        ASSERT_EQ(all.samples[g][firstSample + i], part.samples[g][i])
                            << "segment " << g << " sample " << i;
                    }
                }
            }
        }
    }
}

// The older waveform and sequence functions answer what the read request of
// the same stretch answers: samples, first point, returned samples and the
// descriptors; the char waveform form serves 8-bit converters only.
TEST_P(MorvnD1ReadPaths, TheWaveformAndSequenceFunctionsAnswerAsTheReadRequest)
{
    const MvReadType codes = GetParam().codes;
    const bool chars = codes == ReadInt8;
    m_random.seed(1217);
    for (int round = 0; round < 6; ++round) {
        ViInt32 samples = 0;
        ViInt32 segments = 0;
        ASSERT_NO_FATAL_FAILURE(AcquireRandom(6, samples, segments));
        SCOPED_TRACE("samples " + std::to_string(samples) + " segments " + std::to_string(segments));
        for (int stretch = 0; stretch < 6; ++stretch) {
            const ViInt32 first = Pick(0, segments - 1);
            const ViInt32 count = Pick(1, std::min(segments, segments - first + 2));
            const ViInt32 firstSample = Pick(0, samples - 1);
            const ViInt32 asked = Pick(1, samples - firstSample + 40);
            SCOPED_TRACE("segments " + std::to_string(first) + "+" + std::to_string(count) + " samples " +
                         std::to_string(firstSample) + "+" + std::to_string(asked));
            const ViInt32 length = std::min(asked, samples - firstSample);
            const ViInt32 returnedSegments = std::min(count, segments - first);
            const int32_t stride = asked + Pad;
            // The older sequence reads want room for one image more than the
            // segments, counted in bytes of the converter's codes.
            const auto room = 2 * static_cast<size_t>(samples + Pad) * static_cast<size_t>(count + 1);

            const Read volts = ReadOf(ReadReal64, ReadModeStdW, first, 1, firstSample, asked);
            ASSERT_LE(0, volts.status);
            std::vector<ViReal64> wave(room);
            ViInt32 returned = -1;
            ViReal64 horPos = -1.0;
            ViReal64 interval = 0.0;
            ViUInt32 stampLo = 1;
            ViUInt32 stampHi = 1;
            ASSERT_LE(0, MorvnD1_readRealWform(m_handle, 1, first, firstSample, asked, wave.data(), &returned,
                                               &horPos, &interval, &stampLo, &stampHi));
            EXPECT_EQ(volts.descriptor.nbrReturnedSamples, returned);
            EXPECT_EQ(volts.descriptor.sampInterval, interval);
            EXPECT_EQ(volts.segments[0].horPos, horPos);
            EXPECT_EQ(volts.segments[0].timeStampLo, stampLo);
            for (int32_t i = 0; i < length; ++i) {
                ASSERT_DOUBLE_EQ(volts.samples[0][i], wave[static_cast<size_t>(i)])
                    << "real wave sample " << i;
            }
            if (chars) {
                const Read part = ReadOf(ReadInt8, ReadModeStdW, first, 1, firstSample, asked);
                ASSERT_LE(0, part.status);
                std::vector<ViInt8> charWave(room);
                ViInt32 index = -1;
                ViReal64 gain = 0.0;
                ViReal64 offset = 0.0;
                ASSERT_LE(0, MorvnD1_readCharWform(m_handle, 1, first, firstSample, asked, charWave.data(),
                                                   &returned, &index, &horPos, &interval, &gain, &offset,
                                                   &stampLo, &stampHi));
                EXPECT_EQ(part.descriptor.nbrReturnedSamples, returned);
                EXPECT_EQ(part.descriptor.indexFirstPoint, index);
                EXPECT_EQ(part.descriptor.vGain, gain);
                EXPECT_EQ(part.descriptor.vOffset, offset);
                for (int32_t i = 0; i < length; ++i) {
                    ASSERT_EQ(part.samples[0][i], charWave[static_cast<size_t>(index + i)])
                        << "char wave sample " << i;
                }
            }

            // The char sequences, where the model reads 8-bit codes.
            const Read charSequence = ReadOf(ReadInt8, ReadModeSeqW, first, count, firstSample, asked);
            for (const bool throughRecords : {false, true}) {
                if (charSequence.status < 0) {
                    break;
                }
                SCOPED_TRACE(throughRecords ? "readCharSequenceW" : "readCharSequence");
                std::vector<ViInt8> waves(room);
                std::vector<ViReal64> positions(static_cast<size_t>(count), -1.0);
                std::vector<ViUInt32> stampsLo(static_cast<size_t>(count), 1);
                std::vector<ViUInt32> stampsHi(static_cast<size_t>(count), 1);
                ViReal64 gain = 0.0;
                ViReal64 offset = 0.0;
                const auto call = throughRecords ? MorvnD1_readCharSequenceW : MorvnD1_readCharSequence;
                const ViStatus status = call(m_handle, 1, first, count, firstSample, asked, stride,
                                             static_cast<ViInt32>(room), waves.data(), positions.data(),
                                             &interval, &gain, &offset, stampsLo.data(), stampsHi.data());
                ASSERT_LE(0, status);
                if (!throughRecords || status == VI_SUCCESS) {
                    EXPECT_EQ(charSequence.descriptor.vGain, gain);
                    EXPECT_EQ(charSequence.descriptor.vOffset, offset);
                    EXPECT_EQ(charSequence.descriptor.sampInterval, interval);
                }
                for (int32_t g = 0; g < returnedSegments; ++g) {
                    for (int32_t i = 0; i < length; ++i) {
                        ASSERT_EQ(charSequence.samples[g][i],
                                  waves[static_cast<size_t>(charSequence.descriptor.indexFirstPoint +
                                                            g * stride + i)])
                            << "segment " << g << " sample " << i;
                    }
                }
            }

            const Read sequence = ReadOf(ReadReal64, ReadModeSeqW, first, count, firstSample, asked);
            ASSERT_LE(0, sequence.status);
            ASSERT_EQ(returnedSegments, static_cast<ViInt32>(sequence.samples.size()));
            for (const bool throughRecords : {false, true}) {
                SCOPED_TRACE(throughRecords ? "readRealSequenceW" : "readRealSequence");
                std::vector<ViReal64> waves(room);
                std::vector<ViReal64> positions(static_cast<size_t>(count), -1.0);
                std::vector<ViUInt32> stampsLo(static_cast<size_t>(count), 1);
                std::vector<ViUInt32> stampsHi(static_cast<size_t>(count), 1);
                const auto call = throughRecords ? MorvnD1_readRealSequenceW : MorvnD1_readRealSequence;
                const ViStatus status =
                    call(m_handle, 1, first, count, firstSample, asked, stride, static_cast<ViInt32>(room),
                         waves.data(), positions.data(), &interval, stampsLo.data(), stampsHi.data());
                // The older plain form reads a sequence of the digitizer
                // engine in the type asked, which not every reader takes.
                if (!throughRecords &&
                    (status == MORVANE_ERROR_NOT_SUPPORTED || status == MORVANE_ERROR_DATATYPE)) {
                    continue;
                }
                ASSERT_LE(0, status);
                // The form through the read request hands on the descriptors
                // of a read that adapted nothing only.
                const bool described = !throughRecords || status == VI_SUCCESS;
                for (int32_t g = 0; g < returnedSegments; ++g) {
                    if (described) {
                        EXPECT_EQ(sequence.descriptor.sampInterval, interval);
                        EXPECT_EQ(sequence.segments[g].horPos, positions[g]) << g;
                        EXPECT_EQ(sequence.segments[g].timeStampLo, stampsLo[g]) << g;
                    }
                    for (int32_t i = 0; i < length; ++i) {
                        ASSERT_DOUBLE_EQ(
                            sequence.samples[g][i],
                            waves[static_cast<size_t>(sequence.descriptor.indexFirstPoint + g * stride + i)])
                            << "segment " << g << " sample " << i;
                    }
                }
            }
        }
    }
}

// The host's sums of random stretches: every acquisition plays the same
// trace, so a sum over n acquisitions is n times the codes a read of the
// stretch gives, a mean those codes, and an accumulation adds the codes it
// read and leaves them at the array's start.
TEST_P(MorvnD1ReadPaths, TheHostSumsOfAStretchAreItsCodesTimesThePasses)
{
    // A wide converter sums its 8-bit codes too, where it reads them.
    const MvReadType native = GetParam().codes;
    m_random.seed(90210);
    for (int round = 0; round < 8; ++round) {
        ViInt32 samples = 0;
        ViInt32 segments = 0;
        ASSERT_NO_FATAL_FAILURE(AcquireRandom(1, samples, segments));
        const ViInt32 segment = 0;
        const ViInt32 firstSample = Pick(0, samples - 1);
        const ViInt32 length = Pick(1, samples - firstSample);
        const ViInt32 passes = Pick(1, 4);
        const bool mean = Pick(0, 1) == 1;
        SCOPED_TRACE("samples " + std::to_string(samples) + " from " + std::to_string(firstSample) + "+" +
                     std::to_string(length) + " passes " + std::to_string(passes));
        const MvReadType codes = round % 2 == 1 ? MvReadType{ReadInt8} : native;
        const size_t width = codes == ReadInt8 ? 1 : 2;
        const Read read = ReadOf(codes, ReadModeStdW, segment, 1, firstSample, length);
        if (codes != native && read.status == MORVANE_ERROR_DATATYPE) {
            continue;
        }
        ASSERT_LE(0, read.status);
        ASSERT_EQ(1u, read.samples.size());

        MvReadParameters request = Request(codes, ReadModeStdW, segment, 1, firstSample, length, 0);
        const size_t room = static_cast<size_t>(length + Pad);
        std::vector<uint64_t> data(room * width / 8 + 1);
        request.dataArraySize = static_cast<ViInt32>(room * width);
        std::vector<ViInt32> sums(static_cast<size_t>(length) + 1, 7);
        MvDataDescriptor descriptor{};
        MvSegmentDescriptor segmentDescriptor{};
        ASSERT_LE(0, MorvnD1_averagedData(m_handle, 1, &request, passes, mean ? VI_TRUE : VI_FALSE, 1.0,
                                          data.data(), sums.data(), &descriptor, &segmentDescriptor));
        EXPECT_EQ(read.descriptor.nbrReturnedSamples, descriptor.nbrReturnedSamples);
        EXPECT_EQ(read.descriptor.vGain, descriptor.vGain);
        EXPECT_EQ(read.descriptor.vOffset, descriptor.vOffset);
        for (int32_t i = 0; i < length; ++i) {
            const double code = read.samples[0][i];
            ASSERT_EQ(mean ? code : passes * code, sums[static_cast<size_t>(i)]) << "averaged sample " << i;
        }

        std::fill(sums.begin(), sums.end(), 0);
        for (int call = 0; call < 2; ++call) {
            ASSERT_LE(0, MorvnD1_accumulateData(m_handle, 1, &request, data.data(), sums.data(), &descriptor,
                                                &segmentDescriptor));
        }
        EXPECT_EQ(0, descriptor.indexFirstPoint);
        const auto* const bytes = reinterpret_cast<const unsigned char*>(data.data());
        for (int32_t i = 0; i < length; ++i) {
            const double code = read.samples[0][i];
            ASSERT_EQ(2 * code, sums[static_cast<size_t>(i)]) << "accumulated sample " << i;
            ASSERT_EQ(code, Sample(codes, bytes + static_cast<size_t>(i) * width)) << "kept sample " << i;
        }
    }
}

// The smallest data array a read takes gives the samples a roomy one
// gives, and nothing past it is written.
TEST_P(MorvnD1ReadPaths, TheSmallestArrayAReadTakesHoldsTheSameSamples)
{
    const MvReadType codes = GetParam().codes;
    m_random.seed(5150);
    constexpr size_t Guard = 4096;
    for (int round = 0; round < 3; ++round) {
        ViInt32 samples = 0;
        ViInt32 segments = 0;
        ASSERT_NO_FATAL_FAILURE(AcquireRandom(4, samples, segments));
        for (int stretch = 0; stretch < 6; ++stretch) {
            const ViInt32 first = Pick(0, segments - 1);
            const ViInt32 count = Pick(1, segments - first);
            const ViInt32 firstSample = Pick(0, samples - 1);
            const ViInt32 length = Pick(1, samples - firstSample);
            const bool standard = stretch % 2 == 0;
            const ViInt32 n = standard ? 1 : count;
            for (const MvReadType type : {codes, MvReadType{ReadReal64}}) {
                SCOPED_TRACE(std::string(standard ? "standard" : "sequence") + " type " +
                             std::to_string(type) + " samples " + std::to_string(samples) + " segments " +
                             std::to_string(first) + "+" + std::to_string(n) + " from " +
                             std::to_string(firstSample) + "+" + std::to_string(length));
                const Read roomy =
                    ReadOf(type, standard ? ReadModeStdW : ReadModeSeqW, first, n, firstSample, length);
                ASSERT_LE(0, roomy.status);
                MvReadParameters request = Request(type, standard ? ReadModeStdW : ReadModeSeqW, first, n,
                                                   firstSample, length, length);
                const size_t width = type == ReadInt8 ? 1 : type == ReadInt16 ? 2 : 8;
                std::vector<MvSegmentDescriptor> segmentDescs(static_cast<size_t>(n));
                const auto attempt = [&](std::vector<unsigned char>& array, ViInt32 bytes,
                                         MvDataDescriptor& descriptor) {
                    array.assign(static_cast<size_t>(bytes) + Guard, 0x5A);
                    request.dataArraySize = bytes;
                    return MorvnD1_readData(m_handle, 1, &request, array.data(), &descriptor,
                                            segmentDescs.data());
                };
                std::vector<unsigned char> array;
                MvDataDescriptor descriptor{};
                ViInt32 low = 0;
                ViInt32 high = static_cast<ViInt32>((samples + Pad) * (n + 1) * width);
                ASSERT_LE(0, attempt(array, high, descriptor));
                while (low + 1 < high) {
                    const ViInt32 middle = low + (high - low) / 2;
                    (attempt(array, middle, descriptor) >= 0 ? high : low) = middle;
                }
                ASSERT_LE(0, attempt(array, high, descriptor));
                for (size_t k = static_cast<size_t>(high); k < array.size(); ++k) {
                    ASSERT_EQ(0x5A, array[k]) << "byte " << k - static_cast<size_t>(high) << " past " << high;
                }
                ASSERT_EQ(roomy.descriptor.nbrReturnedSegments, descriptor.nbrReturnedSegments);
                for (int32_t g = 0; g < n; ++g) {
                    for (int32_t i = 0; i < length; ++i) {
                        const size_t at = static_cast<size_t>(descriptor.indexFirstPoint +
                                                              g * (standard ? 0 : length) + i) *
                                          width;
                        ASSERT_LE(at + width, static_cast<size_t>(high));
                        ASSERT_EQ(roomy.samples[g][i], Sample(type, array.data() + at))
                            << "segment " << g << " sample " << i << " in " << high << " bytes";
                    }
                }
            }
        }
    }
}

// The raw image of every segment, turned round at the first sample its
// descriptor gives, is the segment a sequence read returns.
TEST_P(MorvnD1ReadPaths, TheRawImagesHoldTheSequenceSegments)
{
    const MvReadType codes = GetParam().codes;
    const size_t width = codes == ReadInt8 ? 1 : 2;
    m_random.seed(777);
    for (int round = 0; round < 4; ++round) {
        ViInt32 samples = 0;
        ViInt32 segments = 0;
        ASSERT_NO_FATAL_FAILURE(AcquireRandom(6, samples, segments));
        SCOPED_TRACE("samples " + std::to_string(samples) + " segments " + std::to_string(segments));
        const Read sequence = ReadOf(codes, ReadModeSeqW, 0, segments, 0, samples);
        ASSERT_LE(0, sequence.status);
        const size_t room = static_cast<size_t>(samples + Pad) * static_cast<size_t>(segments + 1) * width;
        std::vector<unsigned char> image(room);
        std::vector<MvSegmentDescriptorRaw> raw(static_cast<size_t>(segments));
        MvReadParameters request = Request(codes, ReadModeSeqRawW, 0, segments, 0, samples, 0);
        request.dataArraySize = static_cast<ViInt32>(room);
        request.segDescArraySize = static_cast<ViInt32>(sizeof(MvSegmentDescriptorRaw)) * segments;
        MvDataDescriptor descriptor{};
        const ViStatus status =
            MorvnD1_readData(m_handle, 1, &request, image.data(), &descriptor, raw.data());
        if (status == MORVANE_ERROR_READMODE || status == MORVANE_ERROR_NOT_SUPPORTED) {
            return;
        }
        ASSERT_LE(0, status);
        ASSERT_EQ(segments, descriptor.nbrReturnedSegments);
        size_t at = 0;
        for (int32_t g = 0; g < segments; ++g) {
            MvSegmentDescriptorRaw record{};
            std::memcpy(&record, &raw[static_cast<size_t>(g)], sizeof record);
            ASSERT_LE(samples, record.actualSegmentSize) << g;
            ASSERT_LE(0, record.indexFirstPoint) << g;
            EXPECT_EQ(sequence.segments[g].horPos, record.horPos) << g;
            EXPECT_EQ(sequence.segments[g].timeStampLo, record.timeStampLo) << g;
            for (int32_t i = 0; i < samples; ++i) {
                const size_t k =
                    at + static_cast<size_t>((record.indexFirstPoint + i) % record.actualSegmentSize);
                ASSERT_EQ(sequence.samples[g][i], Sample(codes, image.data() + k * width))
                    << "segment " << g << " sample " << i;
            }
            at += static_cast<size_t>(record.actualSegmentSize);
        }
    }
}

// A sequence left in memory order is the segments' raw images one after the
// other, and in volts every sample of them is its code scaled, not only as
// many as the stride asks for the segments: images longer than the stride
// came back with their tails as the codes' bytes.
TEST_P(MorvnD1ReadPaths, ASequenceInMemoryOrderReadsInVoltsAsItsCodesOverEveryImage)
{
    const MvReadType codes = GetParam().codes;
    const size_t width = codes == ReadInt8 ? 1 : 2;
    ViInt32 samples = 320;
    ViInt32 segments = 3;
    ASSERT_NO_FATAL_FAILURE(Acquire(samples, segments));
    std::vector<MvSegmentDescriptorRaw> raw(static_cast<size_t>(segments));
    const size_t room =
        static_cast<size_t>(samples + Pad) * static_cast<size_t>(segments + 1) * sizeof(double);
    std::vector<unsigned char> image(room);
    MvReadParameters rawRequest = Request(codes, ReadModeSeqRawW, 0, segments, 0, samples, 0);
    rawRequest.dataArraySize = static_cast<ViInt32>(room);
    rawRequest.segDescArraySize = static_cast<ViInt32>(sizeof(MvSegmentDescriptorRaw)) * segments;
    MvDataDescriptor rawDescriptor{};
    const ViStatus rawStatus =
        MorvnD1_readData(m_handle, 1, &rawRequest, image.data(), &rawDescriptor, raw.data());
    if (rawStatus == MORVANE_ERROR_READMODE || rawStatus == MORVANE_ERROR_NOT_SUPPORTED) {
        return;
    }
    ASSERT_LE(0, rawStatus);
    MvSegmentDescriptorRaw record{};
    std::memcpy(&record, raw.data(), sizeof record);
    ASSERT_LT(samples, record.actualSegmentSize);
    const size_t imagesSamples =
        static_cast<size_t>(record.actualSegmentSize) * static_cast<size_t>(segments);
    Read inOrder[2];
    std::vector<unsigned char> arrays[2];
    const MvReadType types[2] = {codes, ReadReal64};
    for (int k = 0; k < 2; ++k) {
        arrays[k].assign(room, 0);
        inOrder[k].segments.resize(static_cast<size_t>(segments));
        MvReadParameters request = Request(types[k], ReadModeSeqW, 0, segments, 0, samples, samples);
        request.flags = MvSkipCircular2Linear;
        request.dataArraySize = static_cast<ViInt32>(room);
        inOrder[k].status = MorvnD1_readData(m_handle, 1, &request, arrays[k].data(), &inOrder[k].descriptor,
                                             inOrder[k].segments.data());
        ASSERT_LE(0, inOrder[k].status) << k;
        ASSERT_EQ(0, inOrder[k].descriptor.indexFirstPoint) << k;
    }
    const double gain = inOrder[0].descriptor.vGain;
    const double offset = inOrder[0].descriptor.vOffset;
    EXPECT_EQ(gain, inOrder[1].descriptor.vGain);
    for (size_t i = 0; i < imagesSamples; ++i) {
        ASSERT_DOUBLE_EQ(gain * Sample(codes, arrays[0].data() + i * width) - offset,
                         Sample(ReadReal64, arrays[1].data() + i * sizeof(double)))
            << "sample " << i << " of images of " << record.actualSegmentSize;
    }
}

} // namespace morvn_d1_read_paths_test
