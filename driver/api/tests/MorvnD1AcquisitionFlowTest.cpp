#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DDrIOInterface.h"
#include "DDrInstr.h"
#include "DDrInstrMutex.h"
#include "DDrManager.h"
#include "MvAcqStatus.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MvDrvD1Service.h"
#include "MvDrvGeneric.h"
#include "MvDriverFolderFixture.h"
#include "MvDrvLibrary.h"
#include "MvReadTypes.h"
#include "MvStatusCodes.h"
#include "TRcInstr.h"
#include "TRcInstrAcqStdSim.h"
#include "TRcInstrSetup.h"
#include "TestKX823Board.h"
#include "TestRcReadout.h"
#include "TestSb1Family.h"
#include "TestTraceFile.h"
#include "TestWaitClock.h"
#include "UTlAttrDouble.h"
#include "UTlTimer.h"

// A simulated acquisition through the C interface alone: the test family's
// "KX823" opened with its inputs fed from a trace file, configured,
// acquired, waited for and read in every way the interface offers, then
// closed with all others.
namespace morvn_d1_acquisition_flow_test {

constexpr ViInt32 Samples = 64;
constexpr ViInt32 Segments = 3;
constexpr const signed char (&Codes)[5] = TestTraceFile::Codes;

// The samples follow the file's, line after line, from wherever the
// segment starts in it.
template <typename T> void ExpectFileOrder(const T* codes, int32_t count, const std::string& what)
{
    ASSERT_GT(count, 0) << what;
    const auto* const first = std::find(std::begin(Codes), std::end(Codes), codes[0]);
    ASSERT_NE(std::end(Codes), first) << what << ": " << static_cast<int>(codes[0]);
    const auto offset = first - std::begin(Codes);
    for (int32_t i = 0; i < count; ++i) {
        ASSERT_EQ(Codes[(offset + i) % std::size(Codes)], codes[i]) << what << " sample " << i;
    }
}

// Segments of that many samples, each at the stride of its record, into an
// array of that many bytes with a descriptor for every segment.
MvReadParameters RecordRequest(MvReadType type, MvReadDataMode mode, ViInt32 segments, ViInt32 samples,
                               ViInt32 bytes)
{
    MvReadParameters request = TestRcReadout::Request(type, mode, segments, samples);
    request.dataArraySize = bytes;
    request.segDescArraySize =
        segments * static_cast<ViInt32>(mode == ReadModeSeqRawW ? sizeof(MvSegmentDescriptorRaw)
                                                                : sizeof(MvSegmentDescriptor));
    return request;
}

// The simulated KX823 with its inputs fed from the trace file; without the
// kernel module the search reports no access and the module opens all the
// same.
void OpenTracedKX823(ViSession* handle)
{
    const ViStatus open =
        MorvnD1_InitWithOptions("PCI::KX823", 0, 0, "simulate=1,CalSim=1,Cal=0,NoSleep=1", handle);
    ASSERT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << open;
}

// The memory takes the records and segments asked for as they are.
void ConfigMemoryAsAsked(ViSession handle, ViInt32 samples, ViInt32 segments)
{
    ASSERT_LE(MorvnD1_configMemory(handle, samples, segments), MORVANE_WARN_SETUP_ADAPTED);
    ViInt32 kept = 0;
    ViInt32 keptSegments = 0;
    ASSERT_EQ(MorvnD1_getMemory(handle, &kept, &keptSegments), VI_SUCCESS);
    ASSERT_EQ(kept, samples);
    ASSERT_EQ(keptSegments, segments);
}

class MorvnD1AcquisitionFlow : public testing::Test
{
protected:
    void SetUp() override
    {
        // The manager reads its settings when the first call makes it.
        MorvnD1_closeAll();
        m_trace.emplace();
        ASSERT_NO_FATAL_FAILURE(OpenTracedKX823(&m_handle));
        ASSERT_NO_FATAL_FAILURE(ConfigMemoryAsAsked(m_handle, Samples, Segments));
    }

    void TearDown() override
    {
        EXPECT_EQ(MorvnD1_closeAll(), VI_SUCCESS);
        EXPECT_FALSE(DDrMgrExist());
        m_trace.reset();
        DDrIOInterface::Delete(false);
    }

    void Acquire() const
    {
        ASSERT_EQ(MorvnD1_acquire(m_handle), VI_SUCCESS);
        ASSERT_EQ(MorvnD1_waitForEndOfAcquisition(m_handle, 1000), VI_SUCCESS);
        ViBoolean done = 0;
        ASSERT_EQ(MorvnD1_acqDone(m_handle, &done), VI_SUCCESS);
        ASSERT_EQ(done, 1);
    }

    static MvReadParameters Request(MvReadType type, MvReadDataMode mode, ViInt32 segments, ViInt32 bytes)
    {
        return RecordRequest(type, mode, segments, Samples, bytes);
    }

    // Starts an acquisition with the lock flag and waits for its end.
    void AcquireLocked() const
    {
        ASSERT_GE(MorvnD1_acquireEx(m_handle, 0, 1, 0, 0), VI_SUCCESS);
        ASSERT_EQ(MorvnD1_waitForEndOfAcquisition(m_handle, 1000), VI_SUCCESS);
    }

    // The ended acquisition is still done and locked, and its record reads
    // as the trace file's.
    void ExpectTheLockedAcquisitionKept(const std::string& what) const
    {
        ViInt32 state = -1;
        ViUInt16 locked = 0;
        ViInt32 third = 0;
        ASSERT_EQ(MorvnD1_getAcqStatus(m_handle, &state, &locked, &third), VI_SUCCESS);
        EXPECT_EQ(state, MvAcqDone);
        EXPECT_EQ(locked, 1);
        std::vector<ViInt8> codes(static_cast<size_t>(Samples + 32));
        std::vector<MvSegmentDescriptor> segDescs(1);
        MvDataDescriptor descriptor{};
        MvReadParameters standard = Request(ReadInt8, ReadModeStdW, 1, Samples + 32);
        ASSERT_EQ(MorvnD1_readData(m_handle, 1, &standard, codes.data(), &descriptor, segDescs.data()),
                  VI_SUCCESS);
        ASSERT_EQ(descriptor.nbrReturnedSamples, Samples);
        ASSERT_NO_FATAL_FAILURE(ExpectFileOrder(codes.data() + descriptor.indexFirstPoint, Samples, what));
    }

    TestSb1Family m_family;
    std::optional<TestTraceFile> m_trace;
    ViSession m_handle = 0;
};

TEST_F(MorvnD1AcquisitionFlow, EveryReadModeAndTypeGivesTheFilesSamples)
{
    ASSERT_NO_FATAL_FAILURE(Acquire());
    ViInt32 acquired = 0;
    ASSERT_EQ(MorvnD1_reportNbrAcquiredSegments(m_handle, &acquired), VI_SUCCESS);
    EXPECT_EQ(acquired, Segments);

    std::vector<ViInt8> codes(static_cast<size_t>(Samples * (Segments + 1)));
    std::vector<MvSegmentDescriptor> segDescs(Segments);
    MvDataDescriptor descriptor{};
    MvReadParameters standard = Request(ReadInt8, ReadModeStdW, 1, Samples + 32);
    ASSERT_EQ(MorvnD1_readData(m_handle, 1, &standard, codes.data(), &descriptor, segDescs.data()),
              VI_SUCCESS);
    ASSERT_EQ(descriptor.nbrReturnedSamples, Samples);
    ASSERT_NO_FATAL_FAILURE(ExpectFileOrder(codes.data() + descriptor.indexFirstPoint, Samples, "standard"));

    std::vector<ViReal64> volts(static_cast<size_t>(Samples * (Segments + 1)));
    MvDataDescriptor real{};
    MvReadParameters realStandard = Request(ReadReal64, ReadModeStdW, 1, Samples * 8);
    ASSERT_EQ(MorvnD1_readData(m_handle, 1, &realStandard, volts.data(), &real, segDescs.data()), VI_SUCCESS);
    for (int32_t i = 0; i < Samples; ++i) {
        const ViInt8 code = codes[static_cast<size_t>(descriptor.indexFirstPoint + i)];
        ASSERT_DOUBLE_EQ(real.vGain * code - real.vOffset,
                         volts[static_cast<size_t>(real.indexFirstPoint + i)])
            << i;
    }

    MvReadParameters sequence = Request(ReadInt8, ReadModeSeqW, Segments, static_cast<ViInt32>(codes.size()));
    ASSERT_EQ(MorvnD1_readData(m_handle, 1, &sequence, codes.data(), &descriptor, segDescs.data()),
              VI_SUCCESS);
    ASSERT_EQ(descriptor.nbrReturnedSegments, Segments);
    for (int32_t g = 0; g < Segments; ++g) {
        ASSERT_NO_FATAL_FAILURE(ExpectFileOrder(codes.data() + descriptor.indexFirstPoint + g * Samples,
                                                Samples, "sequence segment " + std::to_string(g)));
    }

    std::vector<MvSegmentDescriptorRaw> raw(Segments);
    MvReadParameters image = Request(ReadInt8, ReadModeSeqRawW, Segments, static_cast<ViInt32>(codes.size()));
    ASSERT_EQ(MorvnD1_readData(m_handle, 1, &image, codes.data(), &descriptor, raw.data()), VI_SUCCESS);
    EXPECT_EQ(descriptor.indexFirstPoint, -1);

    // The 8-bit module offers no 16-bit and no 32-bit data.
    for (const MvReadType refused : {ReadInt16, ReadInt32}) {
        MvReadParameters other = Request(refused, ReadModeStdW, 1, Samples * 8);
        EXPECT_EQ(MorvnD1_readData(m_handle, 1, &other, volts.data(), &descriptor, nullptr),
                  MORVANE_ERROR_DATATYPE)
            << refused;
    }
}

// Reads of one to five volts: the native transfer of so few samples moves
// more bytes than the caller's array holds, yet nothing lands past it (the
// sanitizers watch the exact-size arrays).
TEST_F(MorvnD1AcquisitionFlow, ShortRealReadsStayInTheirArrays)
{
    ASSERT_NO_FATAL_FAILURE(Acquire());
    for (ViInt32 count = 1; count <= 5; ++count) {
        std::vector<ViReal64> exact(static_cast<size_t>(count));
        MvReadParameters request = Request(ReadReal64, ReadModeStdW, 1, count * 8);
        request.nbrSamplesPerSeg = count;
        request.firstSample = 3;
        MvDataDescriptor descriptor{};
        ASSERT_EQ(MorvnD1_readData(m_handle, 1, &request, exact.data(), &descriptor, nullptr), VI_SUCCESS)
            << count;
        EXPECT_EQ(descriptor.nbrReturnedSamples, count);

        std::vector<ViReal64> wform(static_cast<size_t>(count));
        ViInt32 returned = 0;
        ViReal64 horPos = 0.0;
        ViReal64 interval = 0.0;
        ViUInt32 stampLo = 0;
        ViUInt32 stampHi = 0;
        ASSERT_EQ(MorvnD1_readRealWform(m_handle, 1, 0, 3, count, wform.data(), &returned, &horPos, &interval,
                                        &stampLo, &stampHi),
                  VI_SUCCESS)
            << count;
        EXPECT_EQ(returned, count);
        EXPECT_GT(interval, 0.0);
        EXPECT_EQ(wform, exact) << count;
    }
}

TEST_F(MorvnD1AcquisitionFlow, WaveformAndSequenceFunctions)
{
    ASSERT_NO_FATAL_FAILURE(Acquire());
    std::vector<ViInt8> wform(Samples + 32);
    ViInt32 returned = 0;
    ViInt32 first = -1;
    ViReal64 horPos = 0.0;
    ViReal64 interval = 0.0;
    ViReal64 gain = 0.0;
    ViReal64 offset = 0.0;
    ViUInt32 stampLo = 0;
    ViUInt32 stampHi = 0;
    // More samples than the segment holds after the first read as many as
    // there are.
    ASSERT_EQ(MorvnD1_readCharWform(m_handle, 1, 1, 4, Samples, wform.data(), &returned, &first, &horPos,
                                    &interval, &gain, &offset, &stampLo, &stampHi),
              VI_SUCCESS);
    ASSERT_EQ(returned, Samples - 4);
    ASSERT_NO_FATAL_FAILURE(ExpectFileOrder(wform.data() + first, returned, "char waveform"));
    EXPECT_GT(gain, 0.0);

    const ViInt32 offsetSamples = Samples + 8;
    std::vector<ViInt8> codes(static_cast<size_t>(offsetSamples * Segments));
    std::vector<ViReal64> positions(Segments, -1.0);
    std::vector<ViUInt32> stampsLo(Segments);
    std::vector<ViUInt32> stampsHi(Segments);
    // From segment 1, four segments asked for: the two there are.
    ASSERT_EQ(MorvnD1_readCharSequence(m_handle, 1, 1, 4 - 1, 0, Samples, offsetSamples,
                                       static_cast<ViInt32>(codes.size()), codes.data(), positions.data(),
                                       &interval, &gain, &offset, stampsLo.data(), stampsHi.data()),
              VI_SUCCESS);
    for (int32_t g = 0; g < Segments - 1; ++g) {
        ASSERT_NO_FATAL_FAILURE(
            ExpectFileOrder(codes.data() + g * offsetSamples, Samples, "char sequence " + std::to_string(g)));
    }

    std::vector<ViReal64> volts(static_cast<size_t>(offsetSamples * (Segments + 1)));
    ASSERT_EQ(MorvnD1_readRealSequence(m_handle, 1, 0, Segments, 0, Samples, offsetSamples,
                                       static_cast<ViInt32>(volts.size()), volts.data(), nullptr, &interval,
                                       nullptr, nullptr),
              VI_SUCCESS);
    EXPECT_DOUBLE_EQ(volts[0], gain * codes[0] - offset);

    std::fill(positions.begin(), positions.end(), -1.0);
    std::vector<ViInt8> wrapped(static_cast<size_t>(offsetSamples * (Segments + 1)));
    ASSERT_EQ(MorvnD1_readCharSequenceW(m_handle, 1, 0, Segments, 0, Samples, offsetSamples,
                                        static_cast<ViInt32>(wrapped.size()), wrapped.data(),
                                        positions.data(), &interval, &gain, &offset, stampsLo.data(),
                                        stampsHi.data()),
              VI_SUCCESS);
    for (const ViReal64 position : positions) {
        EXPECT_NE(position, -1.0);
    }
    std::vector<ViReal64> wrappedVolts(wrapped.size());
    EXPECT_EQ(MorvnD1_readRealSequenceW(m_handle, 1, 0, Segments, 0, Samples, offsetSamples,
                                        static_cast<ViInt32>(wrappedVolts.size()), wrappedVolts.data(),
                                        positions.data(), &interval, stampsLo.data(), stampsHi.data()),
              VI_SUCCESS);
    // More segments than the memory holds allocate nothing; the read refuses.
    EXPECT_EQ(MorvnD1_readCharSequenceW(m_handle, 1, 0, 0x7FFFFFFF, 0, Samples, offsetSamples,
                                        static_cast<ViInt32>(wrapped.size()), wrapped.data(),
                                        positions.data(), &interval, &gain, &offset, stampsLo.data(),
                                        stampsHi.data()),
              MORVANE_ERROR_NBR_SEG);

    EXPECT_EQ(MorvnD1_readCharWformW(m_handle, 1, 0, 0, Samples, wform.data(), &returned, &first, &horPos,
                                     &interval, &gain, &offset, &stampLo, &stampHi),
              MORVANE_ERROR_NOT_SUPPORTED);
}

// Sequences of codes and volts with random segments, first sample, samples
// and stride, each into the smallest array the read accepts, equal the raw
// images from the start indices their descriptors give. They start at
// segment 0: the simulated module plays its trace from there whatever
// segment a read starts at.
TEST_F(MorvnD1AcquisitionFlow, SequenceReadsEqualTheRawImages)
{
    ASSERT_NO_FATAL_FAILURE(Acquire());
    std::vector<ViInt8> images(static_cast<size_t>(Samples * (Segments + 1)));
    std::vector<MvSegmentDescriptorRaw> raw(Segments);
    MvDataDescriptor rawDescriptor{};
    MvReadParameters image =
        Request(ReadInt8, ReadModeSeqRawW, Segments, static_cast<ViInt32>(images.size()));
    ASSERT_EQ(MorvnD1_readData(m_handle, 1, &image, images.data(), &rawDescriptor, raw.data()), VI_SUCCESS);
    const int64_t imageSamples = raw[0].actualSegmentSize;
    ASSERT_GT(imageSamples, 0);
    std::mt19937 random(823);
    const auto uniform = [&random](int32_t low, int32_t high) {
        return std::uniform_int_distribution<int32_t>(low, high)(random);
    };
    for (int32_t trial = 0; trial < 40; ++trial) {
        const MvReadType type = uniform(0, 1) == 0 ? ReadInt8 : ReadReal64;
        const int64_t width = type == ReadInt8 ? 1 : 8;
        const int32_t segments = uniform(1, Segments);
        MvReadParameters request = Request(type, ReadModeSeqW, segments, 0);
        request.firstSample = uniform(0, Samples - 1);
        request.nbrSamplesPerSeg = uniform(1, Samples - request.firstSample);
        request.segmentOffset = uniform(request.nbrSamplesPerSeg, 3 * Samples);
        const int64_t smallest =
            std::max(imageSamples * (segments + 1), width * segments * request.segmentOffset);
        request.dataArraySize = static_cast<ViInt32>(smallest);
        std::vector<int8_t> data(static_cast<size_t>(smallest));
        MvDataDescriptor descriptor{};
        const std::string what = "trial " + std::to_string(trial);
        ASSERT_EQ(MorvnD1_readData(m_handle, 1, &request, data.data(), &descriptor, nullptr), VI_SUCCESS)
            << what;
        ASSERT_EQ(descriptor.indexFirstPoint, 0) << what;
        for (int32_t j = 0; j < segments; ++j) {
            const MvSegmentDescriptorRaw& segment = raw[static_cast<size_t>(j)];
            for (int32_t k = 0; k < request.nbrSamplesPerSeg; ++k) {
                const int64_t position = (segment.indexFirstPoint + request.firstSample + k) % imageSamples;
                const ViInt8 code = images[static_cast<size_t>(j * imageSamples + position)];
                const int64_t index = int64_t{j} * request.segmentOffset + k;
                double value = 0.0;
                if (type == ReadInt8) {
                    value = data[static_cast<size_t>(index)];
                } else {
                    std::memcpy(&value, data.data() + index * width, sizeof value);
                }
                const double expected =
                    type == ReadInt8 ? code : descriptor.vGain * code - descriptor.vOffset;
                ASSERT_DOUBLE_EQ(expected, value) << what << " segment " << j << " sample " << k;
            }
        }
    }
}

// A resumed control or a reset leaves the memory ready but invalid: the
// older sequence reads refuse it as the readout does. One segment is read,
// which the default memory a reset brings back holds as well.
TEST_F(MorvnD1AcquisitionFlow, SequenceReadsRefuseInvalidatedData)
{
    const ViInt32 arraySize = Samples * (Segments + 1);
    std::vector<ViInt8> codes(static_cast<size_t>(arraySize));
    std::vector<ViReal64> volts(static_cast<size_t>(arraySize));
    ViReal64 interval = 0.0;
    ViReal64 gain = 0.0;
    ViReal64 offset = 0.0;
    const auto readAll = [&](ViStatus expected, const std::string& what) {
        MvReadParameters request = Request(ReadInt8, ReadModeSeqW, 1, arraySize);
        MvDataDescriptor descriptor{};
        EXPECT_EQ(MorvnD1_readData(m_handle, 1, &request, codes.data(), &descriptor, nullptr), expected)
            << what;
        EXPECT_EQ(MorvnD1_readCharSequence(m_handle, 1, 0, 1, 0, Samples, Samples, arraySize, codes.data(),
                                           nullptr, &interval, &gain, &offset, nullptr, nullptr),
                  expected)
            << what;
        EXPECT_EQ(MorvnD1_readRealSequence(m_handle, 1, 0, 1, 0, Samples, Samples, arraySize, volts.data(),
                                           nullptr, &interval, nullptr, nullptr),
                  expected)
            << what;
    };
    const std::pair<const char*, std::function<ViStatus()>> invalidations[] = {
        {"resume",
         [this] {
             const ViStatus suspended = Morvn_suspendControl(m_handle);
             return suspended < 0 ? suspended : Morvn_resumeControl(m_handle);
         }},
        {"reset", [this] { return Morvn_reset(m_handle); }},
    };
    for (const auto& [what, invalidate] : invalidations) {
        ASSERT_NO_FATAL_FAILURE(Acquire());
        readAll(VI_SUCCESS, what);
        ASSERT_LE(invalidate(), MORVANE_WARN_SETUP_ADAPTED) << what;
        readAll(MORVANE_ERROR_NO_DATA, what);
    }
}

// The file repeats five codes, so a segment's sums over n passes are n times
// its codes, and the means the codes again.
TEST_F(MorvnD1AcquisitionFlow, AveragesAndAccumulationsSumTheFilesCodes)
{
    std::vector<ViInt8> data(Samples + 32);
    std::vector<ViInt32> sums(Samples, 99);
    MvDataDescriptor descriptor{};
    MvReadParameters request = Request(ReadInt8, ReadModeStdW, 1, Samples + 32);
    constexpr ViInt32 Passes = 3;
    ASSERT_EQ(MorvnD1_averagedData(m_handle, 1, &request, Passes, 0, 1.0, data.data(), sums.data(),
                                   &descriptor, nullptr),
              VI_SUCCESS);
    ASSERT_EQ(descriptor.nbrReturnedSamples, Samples);
    EXPECT_EQ(descriptor.indexFirstPoint, 0);
    std::vector<ViInt8> thirds(sums.size());
    for (size_t i = 0; i < sums.size(); ++i) {
        ASSERT_EQ(sums[i] % Passes, 0) << i;
        thirds[i] = static_cast<ViInt8>(sums[i] / Passes);
    }
    ASSERT_NO_FATAL_FAILURE(ExpectFileOrder(thirds.data(), Samples, "averaged sums"));

    ASSERT_EQ(MorvnD1_averagedData(m_handle, 1, &request, Passes, 1, 1.0, data.data(), sums.data(),
                                   &descriptor, nullptr),
              VI_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(ExpectFileOrder(sums.data(), Samples, "means"));

    std::fill(sums.begin(), sums.end(), 0);
    for (int32_t call = 0; call < 2; ++call) {
        ASSERT_EQ(
            MorvnD1_accumulateData(m_handle, 1, &request, data.data(), sums.data(), &descriptor, nullptr),
            VI_SUCCESS);
        EXPECT_EQ(descriptor.indexFirstPoint, 0);
    }
    // The read samples start the data array afterwards.
    ASSERT_NO_FATAL_FAILURE(ExpectFileOrder(data.data(), Samples, "accumulated data"));
    for (int32_t i = 0; i < Samples; ++i) {
        ASSERT_EQ(sums[static_cast<size_t>(i)], 2 * data[static_cast<size_t>(i)]) << i;
    }

    ViInt32 returned = 0;
    ViReal64 interval = 0.0;
    ViReal64 gain = 0.0;
    ViReal64 offset = 0.0;
    EXPECT_EQ(MorvnD1_averagedWform(m_handle, 1, 0, 0, Samples, 2, 1.0, data.data(), sums.data(), &returned,
                                    &interval, &gain, &offset),
              MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(MorvnD1_accumulateWform(m_handle, 1, 0, 0, Samples, data.data(), sums.data(), &returned,
                                      &interval, &gain, &offset),
              MORVANE_ERROR_NOT_SUPPORTED);
}

// Without triggers the acquisition runs until it is stopped.
TEST_F(MorvnD1AcquisitionFlow, StopEndsARunningAcquisition)
{
    ASSERT_EQ(MorvnD1_setAttrDouble(m_handle, 0, "simTrigRate", 0.0, 0), VI_SUCCESS);
    ASSERT_EQ(MorvnD1_acquire(m_handle), VI_SUCCESS);
    ViBoolean done = 1;
    ASSERT_EQ(MorvnD1_acqDone(m_handle, &done), VI_SUCCESS);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(MorvnD1_stopAcquisition(m_handle), VI_SUCCESS);
    ViInt32 state = -1;
    ViUInt16 locked = 1;
    ViInt32 third = 0;
    ASSERT_EQ(MorvnD1_getAcqStatus(m_handle, &state, &locked, &third), VI_SUCCESS);
    EXPECT_EQ(state, 1) << "stopped, not ended";
    EXPECT_EQ(MorvnD1_waitForEndOfAcquisition(m_handle, 10), MORVANE_ERROR_INSTRUMENT_STOPPED);
    ASSERT_EQ(MorvnD1_getAcqStatus(m_handle, &state, &locked, &third), VI_SUCCESS);
    EXPECT_EQ(state, 1);
    // A single bank has none to free.
    EXPECT_EQ(MorvnD1_freeBank(m_handle, 0), MORVANE_ERROR_SETUP_NOT_AVAILABLE);
    EXPECT_EQ(MorvnD1_acquireExUnlock(m_handle), VI_SUCCESS);
}

// A module suspended and resumed while its acquisition waits for a trigger
// comes back idle, as its initialisation leaves it: the simulated trigger it
// was waiting for neither shows it as started, nor refuses a new start as
// running, nor lets a force end it with data.
TEST_F(MorvnD1AcquisitionFlow, AResumedModuleIsIdleAndStartsAgain)
{
    ViReal64 rate = 0.0;
    ASSERT_EQ(MorvnD1_getAttrDouble(m_handle, 0, "simTrigRate", &rate), VI_SUCCESS);
    ASSERT_EQ(MorvnD1_setAttrDouble(m_handle, 0, "simTrigRate", 0.0, 0), VI_SUCCESS);
    ASSERT_EQ(MorvnD1_acquire(m_handle), VI_SUCCESS);
    ASSERT_EQ(Morvn_suspendControl(m_handle), VI_SUCCESS);
    ASSERT_EQ(Morvn_resumeControl(m_handle), VI_SUCCESS);
    ViInt32 state = -1;
    ViUInt16 locked = 1;
    ViInt32 third = 0;
    ASSERT_EQ(MorvnD1_getAcqStatus(m_handle, &state, &locked, &third), VI_SUCCESS);
    EXPECT_EQ(state, MvAcqIdle);
    EXPECT_EQ(MorvnD1_forceTrig(m_handle), MORVANE_ERROR_INSTRUMENT_STOPPED);
    ASSERT_EQ(MorvnD1_getAcqStatus(m_handle, &state, &locked, &third), VI_SUCCESS);
    EXPECT_EQ(state, MvAcqIdle);
    ASSERT_EQ(MorvnD1_setAttrDouble(m_handle, 0, "simTrigRate", rate, 0), VI_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(Acquire());
}

// The functions that switch one instrument off (false) and on (true).
const std::pair<const char*, ViStatus (*)(ViSession, bool)> PowerFunctions[] = {
    {"MorvnD1_restoreAfterPowerOff",
     [](ViSession h, bool on) { return MorvnD1_restoreAfterPowerOff(h, on ? 1 : 0); }},
    {"Morvn_restoreAfterPowerOff",
     [](ViSession h, bool on) { return Morvn_restoreAfterPowerOff(h, on ? 1 : 0); }},
    {"Morvn_powerInstr", [](ViSession h, bool on) { return Morvn_powerInstr(h, on ? 1 : 0, 0); }},
};

// A module switched off loses what it acquired: once it is on again and
// initialised, a read finds no data, as after a reset or a resume, instead
// of answering success with what its memory holds after the power cycle.
// The next acquisition reads as the trace file's again.
TEST_F(MorvnD1AcquisitionFlow, APowerCycleLeavesNoDataToRead)
{
    std::vector<ViInt8> codes(static_cast<size_t>(Samples + 32));
    std::vector<MvSegmentDescriptor> segDescs(1);
    MvReadParameters standard = Request(ReadInt8, ReadModeStdW, 1, Samples + 32);
    for (const auto& [name, power] : PowerFunctions) {
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(Acquire());
        MvDataDescriptor descriptor{};
        ASSERT_EQ(MorvnD1_readData(m_handle, 1, &standard, codes.data(), &descriptor, segDescs.data()),
                  VI_SUCCESS);
        ASSERT_EQ(power(m_handle, false), VI_SUCCESS);
        ASSERT_EQ(power(m_handle, true), VI_SUCCESS);
        descriptor = MvDataDescriptor{};
        EXPECT_EQ(MorvnD1_readData(m_handle, 1, &standard, codes.data(), &descriptor, segDescs.data()),
                  MORVANE_ERROR_NO_DATA);
        EXPECT_EQ(descriptor.nbrReturnedSamples, 0);
        ASSERT_NO_FATAL_FAILURE(ConfigMemoryAsAsked(m_handle, Samples, Segments));
        ASSERT_NO_FATAL_FAILURE(Acquire());
        ASSERT_EQ(MorvnD1_readData(m_handle, 1, &standard, codes.data(), &descriptor, segDescs.data()),
                  VI_SUCCESS);
        ASSERT_EQ(descriptor.nbrReturnedSamples, Samples);
        ASSERT_NO_FATAL_FAILURE(
            ExpectFileOrder(codes.data() + descriptor.indexFirstPoint, Samples, "after the power cycle"));
    }
}

// A locked acquisition is one the program must not lose: a reset, through
// the family's function or the generic one, refuses it as a new start does
// and leaves the ended acquisition locked, with its data readable. Once it
// is unlocked the reset goes ahead.
TEST_F(MorvnD1AcquisitionFlow, AResetKeepsALockedAcquisitionAndItsData)
{
    const std::pair<const char*, std::function<ViStatus(ViSession)>> resets[] = {
        {"MorvnD1_reset", MorvnD1_reset},
        {"Morvn_reset", Morvn_reset},
    };
    for (const auto& [name, reset] : resets) {
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(AcquireLocked());
        EXPECT_EQ(reset(m_handle), MORVANE_ERROR_INSTRUMENT_ACQ_LOCKED);
        ASSERT_NO_FATAL_FAILURE(ExpectTheLockedAcquisitionKept("after the reset"));
        ASSERT_EQ(MorvnD1_acquireExUnlock(m_handle), VI_SUCCESS);
        EXPECT_EQ(reset(m_handle), VI_SUCCESS);
        ViInt32 state = -1;
        ViUInt16 locked = 0;
        ViInt32 third = 0;
        ASSERT_EQ(MorvnD1_getAcqStatus(m_handle, &state, &locked, &third), VI_SUCCESS);
        EXPECT_EQ(state, MvAcqIdle);
        EXPECT_EQ(locked, 0);
        ASSERT_NO_FATAL_FAILURE(ConfigMemoryAsAsked(m_handle, Samples, Segments));
    }
}

// A second open of a module whose locked acquisition has ended keeps the
// acquisition as it is, with or without the reset, and does not calibrate
// it: the program that locked it reads its data afterwards. An open with
// reset reports the reset ignored.
TEST_F(MorvnD1AcquisitionFlow, ASecondOpenKeepsALockedAcquisitionAndItsData)
{
    ASSERT_EQ(MorvnD1_closeAll(), VI_SUCCESS);
    ViSession physical = 0;
    const ViStatus found = MorvnD1_InitWithOptions("PCI::KX823::PHYSICALONLY", 0, 0,
                                                   "simulate=1,CalSim=1,Cal=0,NoSleep=1", &physical);
    ASSERT_TRUE(found == VI_SUCCESS || found == MORVANE_ERROR_NO_ACCESS) << found;
    const ViStatus opened = MorvnD1_InitWithOptions("PCI::INSTR0", 0, 0, "Cal=0,NoSleep=1", &m_handle);
    ASSERT_TRUE(opened == VI_SUCCESS || opened == MORVANE_ERROR_NO_ACCESS) << opened;
    ASSERT_NO_FATAL_FAILURE(ConfigMemoryAsAsked(m_handle, Samples, Segments));
    struct Reopen
    {
        ViBoolean reset;
        const char* options;
        ViStatus expected;
    };
    const Reopen reopens[] = {
        {VI_FALSE, "Cal=0,NoSleep=1", VI_SUCCESS},
        {VI_FALSE, "Cal=1,NoSleep=1", VI_SUCCESS},
        {VI_TRUE, "Cal=0,NoSleep=1", MORVANE_WARN_RESET_IGNORED},
    };
    for (const auto& [reset, options, expected] : reopens) {
        SCOPED_TRACE(testing::Message() << "reset " << static_cast<int>(reset) << ", " << options);
        ASSERT_NO_FATAL_FAILURE(AcquireLocked());
        ViSession again = 0;
        EXPECT_EQ(MorvnD1_InitWithOptions("PCI::INSTR0", 0, reset, options, &again), expected);
        EXPECT_EQ(again, m_handle);
        ASSERT_NO_FATAL_FAILURE(ExpectTheLockedAcquisitionKept("after the open"));
        ASSERT_EQ(MorvnD1_acquireExUnlock(m_handle), VI_SUCCESS);
    }
}

// The mode flag is not changed under a running acquisition: the long write
// that changes it is refused, also with the updates suspended (a long write
// updates all the same), and the flag reads back as it runs. The refusal
// leaves nothing behind: the other settings are taken for the next start.
TEST_F(MorvnD1AcquisitionFlow, AModeChangeIsRefusedWhileRunningAndNothingElse)
{
    ASSERT_EQ(Morvn_setAttributeLong(m_handle, 0, "modeOption", 6), VI_SUCCESS);
    ASSERT_EQ(Morvn_setAttributeLong(m_handle, 0, "modeOption", 4), VI_SUCCESS);
    ASSERT_EQ(MorvnD1_setAttrDouble(m_handle, 0, "simTrigRate", 0.0, 0), VI_SUCCESS);
    ASSERT_EQ(MorvnD1_acquire(m_handle), VI_SUCCESS);
    const auto flag = [this] {
        ViInt32 value = -1;
        EXPECT_EQ(Morvn_getAttributeLong(m_handle, 0, "modeOption", &value), VI_SUCCESS);
        return value;
    };
    for (const bool suspended : {false, true}) {
        SCOPED_TRACE(suspended ? "suspended" : "at once");
        if (suspended) {
            ASSERT_EQ(Morvn_setAttrOption(m_handle, "disableUpdate", 1), VI_SUCCESS);
        }
        EXPECT_EQ(Morvn_setAttributeLong(m_handle, 0, "modeOption", 6), MORVANE_ERROR_INSTRUMENT_RUNNING);
        EXPECT_EQ(flag(), 4);
        EXPECT_EQ(Morvn_setAttributeLong(m_handle, 0, "samples", 128), VI_SUCCESS);
        if (suspended) {
            EXPECT_EQ(Morvn_setAttrOption(m_handle, "disableUpdate", 0), VI_SUCCESS);
        }
        EXPECT_EQ(Morvn_setAttributeLong(m_handle, 0, "samples", Samples), VI_SUCCESS);
        EXPECT_EQ(flag(), 4);
    }
    EXPECT_EQ(MorvnD1_stopAcquisition(m_handle), VI_SUCCESS);
    EXPECT_EQ(flag(), 4);
    EXPECT_EQ(Morvn_setAttributeLong(m_handle, 0, "modeOption", 6), VI_SUCCESS);
    EXPECT_EQ(flag(), 6);
}

// The answer of a call made while another thread is inside a call on the
// instrument, waiting with the API lock given up as a wait for the end of
// an acquisition does.
ViStatus WhileAnotherThreadWaits(ViSession handle, const std::function<ViStatus()>& call)
{
    std::promise<void> waiting;
    std::promise<void> tried;
    std::thread other([&] {
        DDrInstr* const instrument = DDrMgr()->GetDDrP(static_cast<int32_t>(handle));
        instrument->GetMutex().UnlockBeforeInterrupt();
        waiting.set_value();
        tried.get_future().wait();
        instrument->GetMutex().LockAfterInterrupt();
        DDrMgr()->ReleaseDDrP(instrument);
    });
    waiting.get_future().wait();
    const ViStatus status = call();
    tried.set_value();
    other.join();
    return status;
}

// With another thread waiting inside a call, the reset refuses at once;
// with no other call it reinitialises the instrument.
TEST_F(MorvnD1AcquisitionFlow, ResetRefusedWhileAnotherThreadWaits)
{
    EXPECT_EQ(WhileAnotherThreadWaits(m_handle, [&] { return MorvnD1_reset(m_handle); }),
              MORVANE_ERROR_INSTRUMENT_IN_USE);
    EXPECT_EQ(MorvnD1_reset(m_handle), VI_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(Acquire());
}

// Switching the instrument on initialises it again: with another thread
// waiting inside a call, the power-on refuses at once as the reset does,
// switching nothing and leaving the acquired data readable.
TEST_F(MorvnD1AcquisitionFlow, PowerOnRefusedWhileAnotherThreadWaits)
{
    for (const auto& [name, power] : PowerFunctions) {
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(Acquire());
        EXPECT_EQ(WhileAnotherThreadWaits(m_handle, [&] { return power(m_handle, true); }),
                  MORVANE_ERROR_INSTRUMENT_IN_USE);
        std::vector<ViInt8> codes(static_cast<size_t>(Samples + 32));
        std::vector<MvSegmentDescriptor> segDescs(1);
        MvReadParameters standard = Request(ReadInt8, ReadModeStdW, 1, Samples + 32);
        MvDataDescriptor descriptor{};
        EXPECT_EQ(MorvnD1_readData(m_handle, 1, &standard, codes.data(), &descriptor, segDescs.data()),
                  VI_SUCCESS);
        EXPECT_EQ(descriptor.nbrReturnedSamples, Samples);
        EXPECT_EQ(power(m_handle, true), VI_SUCCESS);
        ASSERT_NO_FATAL_FAILURE(ConfigMemoryAsAsked(m_handle, Samples, Segments));
    }
}

// The product's simulated KX823, whose mode offers start on trigger, with
// its inputs fed from the trace file.
class MorvnD1StartOnTrigger : public testing::Test
{
protected:
    void SetUp() override
    {
        MorvnD1_closeAll();
        MvDrvLibrary::Register();
        m_trace.emplace();
        ASSERT_NO_FATAL_FAILURE(OpenTracedKX823(&m_handle));
    }

    void TearDown() override
    {
        EXPECT_EQ(MorvnD1_closeAll(), VI_SUCCESS);
        DDrMgrDelete();
        m_trace.reset();
        DDrIOInterface::Delete(false);
    }

    std::optional<TestTraceFile> m_trace;
    ViSession m_handle = 0;
};

// Start on trigger: each segment takes its record and an overhead, and
// four segments of 10 000 samples fit the module's memory. They are
// acquired and read as a sequence, every segment in the file's order.
TEST_F(MorvnD1StartOnTrigger, RecordsOfTenThousandSamplesAreAcquiredAndRead)
{
    constexpr ViInt32 LongRecord = 10000;
    constexpr ViInt32 LongSegments = 4;
    ASSERT_EQ(MorvnD1_configMode(m_handle, 0, 0, 1), VI_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(ConfigMemoryAsAsked(m_handle, LongRecord, LongSegments));
    ASSERT_EQ(MorvnD1_acquire(m_handle), VI_SUCCESS);
    ASSERT_EQ(MorvnD1_waitForEndOfAcquisition(m_handle, 1000), VI_SUCCESS);
    ViInt32 acquired = 0;
    ASSERT_EQ(MorvnD1_reportNbrAcquiredSegments(m_handle, &acquired), VI_SUCCESS);
    EXPECT_EQ(acquired, LongSegments);

    // The transfer places each segment's image, record and overhead, in the
    // array before it moves the records into place.
    constexpr ViInt32 ImageRoom = LongRecord + 4096;
    std::vector<ViInt8> codes(static_cast<size_t>(ImageRoom * (LongSegments + 1)));
    std::vector<MvSegmentDescriptor> segDescs(LongSegments);
    MvDataDescriptor descriptor{};
    MvReadParameters request =
        RecordRequest(ReadInt8, ReadModeSeqW, LongSegments, LongRecord, static_cast<ViInt32>(codes.size()));
    ASSERT_EQ(MorvnD1_readData(m_handle, 1, &request, codes.data(), &descriptor, segDescs.data()),
              VI_SUCCESS);
    ASSERT_EQ(descriptor.nbrReturnedSegments, LongSegments);
    ASSERT_EQ(descriptor.nbrReturnedSamples, LongRecord);
    for (int32_t g = 0; g < LongSegments; ++g) {
        ASSERT_NO_FATAL_FAILURE(ExpectFileOrder(codes.data() + descriptor.indexFirstPoint + g * LongRecord,
                                                LongRecord, "segment " + std::to_string(g)));
    }
}

// A simulated FRT1066, whose standard acquisition offers "FreeRun", in a
// driver folder with the bit files it loads when opened.
class MorvnD1FreeRun : public MvDriverFolderFixture
{
protected:
    void SetUp() override
    {
        MvDrvLibrary::Register();
        EnterFolder({"FRT3066_FRT1066_FRT9566FPGA1", "FRT3066_FRT1066_FRT9566FPGA2"});
        const ViStatus open =
            MorvnD1_InitWithOptions("PCI::FRT1066", 0, 0, "simulate=1,CalSim=1,Cal=0,NoSleep=1", &m_handle);
        ASSERT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << std::hex << open;
        ASSERT_NE(m_handle, 0u);
    }

    ViSession m_handle = 0;
};

// The start of a "FreeRun" acquisition forces its trigger on the board, so
// the acquisition ends without waiting for one, on a simulated module too,
// whose simulated trigger never comes at a rate of 0. In the other modes
// the acquisition still waits for that trigger.
TEST_F(MorvnD1FreeRun, AFreeRunAcquisitionEndsWithoutWaitingForTheSimulatedTrigger)
{
    struct Case
    {
        ViInt32 option;
        bool ends;
    };
    for (const Case& c : {Case{11, true}, Case{4, false}, Case{5, false}, Case{11, true}}) {
        SCOPED_TRACE(c.option);
        ASSERT_EQ(MorvnD1_setAttrDouble(m_handle, 0, "simTrigRate", 0.0, 0), VI_SUCCESS);
        ASSERT_EQ(Morvn_setAttributeLong(m_handle, 0, "modeOption", c.option), VI_SUCCESS);
        ViInt32 option = -1;
        ASSERT_EQ(Morvn_getAttributeLong(m_handle, 0, "modeOption", &option), VI_SUCCESS);
        ASSERT_EQ(option, c.option);
        ASSERT_EQ(MorvnD1_acquire(m_handle), VI_SUCCESS);
        ViBoolean done = c.ends ? 0 : 1;
        EXPECT_EQ(MorvnD1_acqDone(m_handle, &done), VI_SUCCESS);
        EXPECT_EQ(done, c.ends ? 1 : 0);
        ViInt32 state = -1;
        ViUInt16 locked = 1;
        ViInt32 third = 0;
        EXPECT_EQ(MorvnD1_getAcqStatus(m_handle, &state, &locked, &third), VI_SUCCESS);
        EXPECT_EQ(state, c.ends ? 0 : 2);
        if (c.ends) {
            EXPECT_EQ(MorvnD1_waitForEndOfAcquisition(m_handle, 1000), MORVANE_ERROR_INSTRUMENT_STOPPED)
                << "already ended";
        } else {
            EXPECT_EQ(MorvnD1_waitForEndOfAcquisition(m_handle, 10), MORVANE_ERROR_ACQ_TIMEOUT);
            EXPECT_EQ(MorvnD1_stopAcquisition(m_handle), VI_SUCCESS);
        }
    }
    // Waited for from its start, it ends in the wait.
    ASSERT_EQ(MorvnD1_acquire(m_handle), VI_SUCCESS);
    EXPECT_EQ(MorvnD1_waitForEndOfAcquisition(m_handle, 1000), VI_SUCCESS);
    ViBoolean done = 0;
    EXPECT_EQ(MorvnD1_acqDone(m_handle, &done), VI_SUCCESS);
    EXPECT_EQ(done, 1);
}

// The driver's ini file gives the least settling time of a setup load; one
// below 0 asks for none, as 0 does. A start sleeps its settling time (the
// open here lets it sleep, on a clock that moves only when a wait sleeps)
// as long as with 0, instead of for the 35 minutes the board clips a
// negative minimum taken as 4294967295 microseconds to. The last file gives
// 0 back to the modules opened after.
TEST(MorvnD1MinimalSettlingTime, ANegativeMinimumAddsNoSleepToAStart)
{
    const TestWaitClock clock;
    MvDrvLibrary::Register();
    const auto startSleep = [](const std::string& minimum) {
        MorvnD1_closeAll();
        const TestTraceFile trace("TRCBASECNTRL_MINIMUMSETTLINGTIME_US=" + minimum + "\n");
        ViSession handle = 0;
        const ViStatus open =
            MorvnD1_InitWithOptions("PCI::KX823", 0, 0, "simulate=1,CalSim=1,Cal=0", &handle);
        EXPECT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << open;
        const int64_t start = TestWaitClock::Slept();
        EXPECT_EQ(MorvnD1_acquire(handle), VI_SUCCESS) << minimum;
        const int64_t slept = TestWaitClock::Slept() - start;
        EXPECT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 1000), VI_SUCCESS) << minimum;
        EXPECT_EQ(MorvnD1_closeAll(), VI_SUCCESS);
        DDrIOInterface::Delete(false);
        return slept;
    };
    const int64_t none = startSleep("0");
    // The file is read: a minimum above the load's own settling is slept.
    EXPECT_EQ(startSleep("5000000"), int64_t{5000000000});
    for (const char* minimum : {"-1", "-1000", "-2147483648"}) {
        EXPECT_EQ(startSleep(minimum), none) << minimum;
    }
    EXPECT_EQ(startSleep("0"), none);
}

// The simulated triggers on the test's wait clock, at the instrument's rate
// until a moment (microseconds from now) from which none comes: an
// acquisition that has not ended by then never ends.
class TriggersUntil : public UTlTimer
{
public:
    TriggersUntil(UTlAttrDouble& rate, int64_t lastMicroseconds)
        : m_rate(rate), m_last(TestWaitClock::Slept() / 1000 + lastMicroseconds)
    {}

protected:
    int64_t Now() const override
    {
        const int64_t now = TestWaitClock::Slept() / 1000;
        if (now >= m_last) {
            m_rate.Set(0.0, UTlAttrA::Consistency::SetOnly);
        }
        return now;
    }

private:
    UTlAttrDouble& m_rate;
    int64_t m_last;
};

// The waits of the host averaging on a clock that moves only while they
// sleep: a time-out costs the test nothing and shows where it was counted
// from.
class MorvnD1AveragingTimeout : public MorvnD1AcquisitionFlow
{
protected:
    ViStatus Average(ViInt32 passes, ViReal64 timeout)
    {
        return MorvnD1_averagedData(m_handle, 1, &m_request, passes, 0, timeout, m_data.data(), m_sums.data(),
                                    &m_descriptor, nullptr);
    }

    // The older form, over the same arrays.
    ViStatus AverageWform(ViInt32 passes, ViReal64 timeout)
    {
        ViInt32 returned = 0;
        ViReal64 interval = 0.0;
        ViReal64 gain = 0.0;
        ViReal64 offset = 0.0;
        return MorvnD1_averagedWform(m_handle, 1, 0, 0, Samples, passes, timeout, m_data.data(),
                                     m_sums.data(), &returned, &interval, &gain, &offset);
    }

    // The triggers stop the given time from now.
    void StopTriggersIn(int64_t microseconds) const
    {
        auto* const digitizer = dynamic_cast<TRcInstr*>(DDrMgr()->GetDDrP(static_cast<int32_t>(m_handle)));
        ASSERT_NE(digitizer, nullptr);
        const TRcAcqSetup& acq = digitizer->GetSetupP(TRcInstr::SetupUser)->GetAcqSetup();
        auto* const engine =
            dynamic_cast<TRcInstrAcqStdSim*>(digitizer->GetInstrAcqP(acq, UTlVar::Status::Coherent));
        if (engine != nullptr) {
            engine->SetTimer(std::make_unique<TriggersUntil>(digitizer->GetSimTrigRateAttr(), microseconds));
        }
        DDrMgr()->ReleaseDDrP(digitizer);
        ASSERT_NE(engine, nullptr);
    }

    void ExpectStopped() const
    {
        EXPECT_EQ(MorvnD1_waitForEndOfAcquisition(m_handle, 10), MORVANE_ERROR_INSTRUMENT_STOPPED);
    }

    const TestWaitClock m_clock;
    std::vector<ViInt8> m_data = std::vector<ViInt8>(Samples + 32);
    std::vector<ViInt32> m_sums = std::vector<ViInt32>(Samples, 99);
    MvDataDescriptor m_descriptor{};
    MvReadParameters m_request = Request(ReadInt8, ReadModeStdW, 1, Samples + 32);
};

// A trigger every millisecond until the middle of the third pass: two
// passes complete, the third waits its 10 ms from its own start, stops the
// acquisition and keeps the two passes' sums, without means.
TEST_F(MorvnD1AveragingTimeout, ATimeOutInTheThirdPassKeepsTheSumsOfTwo)
{
    ASSERT_EQ(MorvnD1_setAttrDouble(m_handle, 0, "simTrigRate", 1000.0, 0), VI_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(StopTriggersIn(1000000000));
    // The first start loads the whole setup; the next shows how long a pass
    // lasts on the test's clock.
    ASSERT_EQ(Average(1, 1.0), VI_SUCCESS);
    int64_t start = TestWaitClock::Slept();
    ASSERT_EQ(Average(1, 1.0), VI_SUCCESS);
    const int64_t pass = TestWaitClock::Slept() - start;
    ASSERT_GE(pass, 1000000);

    ASSERT_NO_FATAL_FAILURE(StopTriggersIn(pass * 5 / 2000));
    start = TestWaitClock::Slept();
    EXPECT_EQ(MorvnD1_averagedData(m_handle, 1, &m_request, 10, 1, 0.01, m_data.data(), m_sums.data(),
                                   &m_descriptor, nullptr),
              MORVANE_ERROR_ACQ_TIMEOUT);
    EXPECT_GT(TestWaitClock::Slept() - start, 2 * pass + 10000000);
    EXPECT_LT(TestWaitClock::Slept() - start, 3 * pass + 10000000);
    std::vector<ViInt8> halves(m_sums.size());
    for (size_t i = 0; i < m_sums.size(); ++i) {
        ASSERT_EQ(m_sums[i] % 2, 0) << i;
        halves[i] = static_cast<ViInt8>(m_sums[i] / 2);
    }
    ASSERT_NO_FATAL_FAILURE(ExpectFileOrder(halves.data(), Samples, "sums of two passes"));
    ExpectStopped();
}

// With no trigger at all: the averaging stops the acquisition it started and
// leaves the cleared sums; the single-waveform form leaves it running.
TEST_F(MorvnD1AveragingTimeout, AnAcquisitionThatNeverEnds)
{
    ASSERT_EQ(MorvnD1_setAttrDouble(m_handle, 0, "simTrigRate", 0.0, 0), VI_SUCCESS);
    const int64_t start = TestWaitClock::Slept();
    EXPECT_EQ(MorvnD1_averagedData(m_handle, 1, &m_request, 3, 1, 0.05, m_data.data(), m_sums.data(),
                                   &m_descriptor, nullptr),
              MORVANE_ERROR_ACQ_TIMEOUT);
    EXPECT_GT(TestWaitClock::Slept() - start, 50000000);
    EXPECT_EQ(m_sums, std::vector<ViInt32>(Samples, 0));
    ExpectStopped();

    EXPECT_EQ(AverageWform(2, 0.05), MORVANE_ERROR_ACQ_TIMEOUT);
    ViBoolean done = 1;
    ASSERT_EQ(MorvnD1_acqDone(m_handle, &done), VI_SUCCESS);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(MorvnD1_stopAcquisition(m_handle), VI_SUCCESS);
}

// A start refused as an error (the caller's own acquisition still runs) ends
// either averaging with that refusal: no pass waits for an acquisition it did
// not start, and the caller's acquisition is left running.
TEST_F(MorvnD1AveragingTimeout, AStartRefusedAsAnErrorEndsTheAveragingWithIt)
{
    ASSERT_EQ(MorvnD1_setAttrDouble(m_handle, 0, "simTrigRate", 0.0, 0), VI_SUCCESS);
    ASSERT_EQ(MorvnD1_acquire(m_handle), VI_SUCCESS);
    EXPECT_EQ(Average(2, 0.05), MORVANE_ERROR_INSTRUMENT_RUNNING);
    EXPECT_EQ(m_sums, std::vector<ViInt32>(Samples, 0));

    EXPECT_EQ(AverageWform(2, 0.05), MORVANE_ERROR_INSTRUMENT_RUNNING);
    ViBoolean done = 1;
    ASSERT_EQ(MorvnD1_acqDone(m_handle, &done), VI_SUCCESS);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(MorvnD1_stopAcquisition(m_handle), VI_SUCCESS);
}

// A poll of the acquisition's state that fails ends the averaging with that
// failure at once, as the time-out would end it: the acquisition is
// stopped, no mean is computed and the sums of the passes before stay. A
// failed read says nothing of the acquisition: the passes neither wait out
// their time-out on it nor answer the time-out in place of the failure.
TEST_F(MorvnD1AveragingTimeout, AStatePollThatFailsEndsTheAveragingWithTheFailure)
{
    ASSERT_EQ(MorvnD1_setAttrDouble(m_handle, 0, "simTrigRate", 1000.0, 0), VI_SUCCESS);
    // The triggers on the test's clock, which the polls' pauses move: on the
    // real one, polls fast enough outlast the time-out before the first.
    ASSERT_NO_FATAL_FAILURE(StopTriggersIn(1000000000));
    ASSERT_EQ(Average(1, 1.0), VI_SUCCESS) << "the first start loads the setup";
    auto* const digitizer = dynamic_cast<TRcInstr*>(DDrMgr()->GetDDrP(static_cast<int32_t>(m_handle)));
    ASSERT_NE(digitizer, nullptr);
    auto* const board = dynamic_cast<TestKX823Board*>(digitizer->GetMasterP());
    DDrMgr()->ReleaseDDrP(digitizer);
    ASSERT_NE(board, nullptr);
    // A register read that got no word reads as all ones: running.
    board->acqRunningPlant = [] { return true; };
    board->acqRunningStatus = MORVANE_ERROR_IO_READ;
    const int64_t start = TestWaitClock::Slept();
    EXPECT_EQ(MorvnD1_averagedData(m_handle, 1, &m_request, 3, 1, 10.0, m_data.data(), m_sums.data(),
                                   &m_descriptor, nullptr),
              MORVANE_ERROR_IO_READ);
    EXPECT_LT(TestWaitClock::Slept() - start, 10000000000) << "the time-out was not waited out";
    EXPECT_EQ(m_sums, std::vector<ViInt32>(Samples, 0));
    board->acqRunningPlant = nullptr;
    board->acqRunningStatus = DDrStatus();
    ExpectStopped();
    EXPECT_EQ(Average(1, 1.0), VI_SUCCESS) << "the next averaging starts";
}

} // namespace morvn_d1_acquisition_flow_test
