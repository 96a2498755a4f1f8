#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "DDrIOInterface.h"
#include "DDrManager.h"
#include "MorvnSb1Fixture.h"
#include "MorvnT3Fixture.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Averager.h"
#include "MvDrvD1Config.h"
#include "MvDrvLibrary.h"
#include "MvReadTypes.h"
#include "TestTraceFile.h"

// Read requests and the records and arrays a read fills, handed over as
// callers leave them: the request's reserved words and every output byte
// hold whatever was there before. A read must answer as it does on cleared
// memory, so nothing it returns may come from those bytes.
namespace morvn_uncleared_records_test {

// The cleared fill first, then the old contents the others stand for.
constexpr uint32_t Fills[] = {0x00, 0xFF, 0xAA, 7, 12345};

void Fill(void* memory, size_t bytes, uint32_t fill)
{
    auto* byte = static_cast<uint8_t*>(memory);
    if (fill <= 0xFF) {
        std::memset(byte, static_cast<int>(fill), bytes);
        return;
    }
    std::mt19937 random(fill);
    for (size_t i = 0; i < bytes; ++i) {
        byte[i] = static_cast<uint8_t>(random());
    }
}

// A read of the digitizer family: its status, descriptor, the bytes of the
// segment descriptors it returned and the samples of its segments.
struct Read
{
    ViStatus status = 0;
    MvDataDescriptor descriptor{};
    std::vector<uint8_t> segments;
    std::vector<uint8_t> samples;
};

struct Request
{
    const char* what;
    MvReadParameters parameters;
    size_t bytesPerSample;
    // The bytes of each segment descriptor the read writes: the reserved
    // words at the end of the raw and averaged ones are left alone.
    size_t descriptorBytes;
    size_t writtenBytes;
};

MvReadParameters Parameters(MvReadType type, MvReadDataMode mode, ViInt32 segments, ViInt32 samples,
                            ViInt32 descriptorBytes)
{
    MvReadParameters parameters{};
    parameters.dataType = type;
    parameters.readMode = mode;
    parameters.nbrSegments = segments;
    parameters.nbrSamplesPerSeg = samples;
    parameters.segmentOffset = samples;
    parameters.dataArraySize = 1 << 16;
    parameters.segDescArraySize = descriptorBytes * segments;
    return parameters;
}

Read ReadWith(ViSession handle, const Request& request, uint32_t fill, bool keepSamples)
{
    MvReadParameters parameters;
    Fill(&parameters, sizeof parameters, fill);
    std::memcpy(&parameters, &request.parameters, offsetof(MvReadParameters, reserved));
    std::vector<uint8_t> data(static_cast<size_t>(request.parameters.dataArraySize));
    std::vector<uint8_t> segments(static_cast<size_t>(request.parameters.segDescArraySize));
    Read read;
    Fill(data.data(), data.size(), fill);
    Fill(segments.data(), segments.size(), fill);
    Fill(&read.descriptor, sizeof read.descriptor, fill);
    read.status = MorvnD1_readData(handle, 1, &parameters, data.data(), &read.descriptor, segments.data());
    const auto returned = static_cast<size_t>(std::max(read.descriptor.nbrReturnedSegments, 0));
    for (size_t s = 0; s < returned; ++s) {
        const uint8_t* const descriptor = segments.data() + s * request.descriptorBytes;
        read.segments.insert(read.segments.end(), descriptor, descriptor + request.writtenBytes);
        if (keepSamples) {
            const size_t first = (static_cast<size_t>(read.descriptor.indexFirstPoint) +
                                  s * static_cast<size_t>(request.parameters.segmentOffset)) *
                                 request.bytesPerSample;
            const size_t bytes =
                static_cast<size_t>(read.descriptor.nbrReturnedSamples) * request.bytesPerSample;
            read.samples.insert(read.samples.end(), data.begin() + static_cast<std::ptrdiff_t>(first),
                                data.begin() + static_cast<std::ptrdiff_t>(first + bytes));
        }
    }
    return read;
}

void ExpectSameReads(ViSession handle, const std::vector<Request>& requests, bool compareSamples)
{
    for (const Request& request : requests) {
        const Read cleared = ReadWith(handle, request, Fills[0], compareSamples);
        ASSERT_EQ(cleared.status, VI_SUCCESS) << request.what;
        ASSERT_GE(cleared.descriptor.nbrReturnedSegments, 1) << request.what;
        for (const uint32_t fill : Fills) {
            const Read old = ReadWith(handle, request, fill, compareSamples);
            EXPECT_EQ(old.status, cleared.status) << request.what << ", fill " << fill;
            EXPECT_EQ(std::memcmp(&old.descriptor, &cleared.descriptor, sizeof old.descriptor), 0)
                << request.what << ", fill " << fill;
            EXPECT_EQ(old.segments, cleared.segments) << request.what << ", fill " << fill;
            EXPECT_EQ(old.samples, cleared.samples) << request.what << ", fill " << fill;
        }
    }
}

constexpr ViInt32 Samples = 64;
constexpr ViInt32 Segments = 3;
constexpr ViInt32 Plain = sizeof(MvSegmentDescriptor);
constexpr ViInt32 Raw = sizeof(MvSegmentDescriptorRaw);
constexpr ViInt32 Averaged = sizeof(MvSegmentDescriptorAvg);

using MorvnUnclearedRecords = MorvnSb1Fixture;

// The test family's simulated samples carry noise that changes from read to
// read: the records are compared, not the samples.
TEST_F(MorvnUnclearedRecords, DigitizerReadsIgnoreTheCallersOldBytes)
{
    ASSERT_EQ(MorvnD1_configMemory(m_handle, Samples, Segments), VI_SUCCESS);
    ASSERT_EQ(MorvnD1_acquire(m_handle), VI_SUCCESS);
    ASSERT_EQ(MorvnD1_waitForEndOfAcquisition(m_handle, 1000), VI_SUCCESS);
    ExpectSameReads(
        m_handle,
        {
            {"standard codes", Parameters(ReadInt8, ReadModeStdW, 1, Samples, Plain), 1, Plain, Plain},
            {"standard volts", Parameters(ReadReal64, ReadModeStdW, 1, Samples, Plain), 8, Plain, Plain},
            {"sequence codes", Parameters(ReadInt8, ReadModeSeqW, Segments, Samples, Plain), 1, Plain, Plain},
            {"sequence volts", Parameters(ReadReal64, ReadModeSeqW, Segments, Samples, Plain), 8, Plain,
             Plain},
            {"raw sequence", Parameters(ReadInt8, ReadModeSeqRawW, Segments, Samples, Raw), 1, Raw,
             offsetof(MvSegmentDescriptorRaw, reserved)},
        },
        false);
}

// The averager's simulated sums are exact: the samples must agree too.
class MorvnUnclearedAveragerRecords : public testing::Test
{
protected:
    void SetUp() override
    {
        Morvn_closeAll();
        DDrMgrDelete();
        DDrIOInterface::Delete(false);
        m_trace.emplace();
        MvDrvLibrary::Register();
        ASSERT_EQ(Morvn_setSimulationOptions("M256M PeakTDC Avg"), VI_SUCCESS);
        const ViStatus opened = MorvnD1_InitWithOptions("PCI::R3659E663", VI_FALSE, VI_FALSE,
                                                        "simulate=1,CalSim=1,Cal=0,NoSleep=1", &m_handle);
        ASSERT_TRUE(opened == VI_SUCCESS || opened == MORVANE_ERROR_NO_ACCESS) << std::hex << opened;
    }
    void TearDown() override
    {
        Morvn_closeAll();
        Morvn_setSimulationOptions("");
        DDrMgrDelete();
        DDrIOInterface::Delete(false);
        m_trace.reset();
    }
    std::optional<TestTraceFile> m_trace;
    ViSession m_handle = 0;
};

TEST_F(MorvnUnclearedAveragerRecords, AveragedReadsIgnoreTheCallersOldBytes)
{
    const auto accepted = [](ViStatus status) {
        return status == VI_SUCCESS || status == MORVANE_WARN_SETUP_ADAPTED ||
               status == MORVANE_WARN_NOT_CALIBRATED;
    };
    ASSERT_TRUE(accepted(MorvnD1_configAvgConfigInt32(m_handle, 1, "NBRSAMPLES", 256)));
    ASSERT_TRUE(accepted(MorvnD1_configAvgConfigInt32(m_handle, 1, "NBRSEGMENTS", 2)));
    ASSERT_TRUE(accepted(MorvnD1_configMode(m_handle, 2, 0, 0)));
    ASSERT_TRUE(accepted(MorvnD1_acquire(m_handle)));
    ASSERT_EQ(MorvnD1_waitForEndOfAcquisition(m_handle, 1000), VI_SUCCESS);
    ViInt32 samples = 0;
    ASSERT_EQ(MorvnD1_getAvgConfigInt32(m_handle, 1, "NBRSAMPLES", &samples), VI_SUCCESS);
    // The reserved words lie at bytes 20 to 31 and 36 to 39 of a record.
    ExpectSameReads(m_handle,
                    {
                        {"averaged sums", Parameters(ReadInt32, ReadModeAvgW, 2, samples, Averaged), 4,
                         Averaged, offsetof(MvSegmentDescriptorAvg, reserved1)},
                        {"pre-accumulated words", Parameters(ReadInt16, ReadModeStdW, 1, samples, Plain), 2,
                         Plain, Plain},
                        {"pre-accumulated volts", Parameters(ReadReal64, ReadModeStdW, 1, samples, Plain), 8,
                         Plain, Plain},
                    },
                    true);
}

using MorvnUnclearedConverterRecords = MorvnT3Fixture;

// The request's reserved words, the descriptor and the array as callers
// leave them; the reads convert what the converter holds, nothing else.
TEST_F(MorvnUnclearedConverterRecords, ConverterReadsIgnoreTheCallersOldBytes)
{
    const ViSession handle = Open("PCI::JR596");
    ASSERT_EQ(MorvnT3_configMode(handle, 1, 1, 0), VI_SUCCESS);
    ASSERT_EQ(MorvnT3_acquire(handle), VI_SUCCESS);
    ASSERT_EQ(MorvnT3_waitForEndOfAcquisition(handle, 1000), VI_SUCCESS);
    struct Form
    {
        const char* what;
        ViInt32 dataType;
        ViInt32 readMode;
        int call;
    };
    const Form forms[] = {
        {"times as reals", 3, 0, 2}, {"times as integers", 2, 0, 1}, {"raw ramps", 3, 30, 0}};
    for (const Form& form : forms) {
        std::vector<uint8_t> cleared;
        MvT3DataDescriptor clearedDescriptor{};
        for (const uint32_t fill : Fills) {
            std::vector<uint8_t> data(1 << 18);
            MvT3ReadParameters request;
            MvT3DataDescriptor descriptor;
            Fill(data.data(), data.size(), fill);
            Fill(&request, sizeof request, fill);
            Fill(&descriptor, sizeof descriptor, fill);
            request.dataArray = data.data();
            request.dataSizeInBytes = static_cast<ViUInt32>(data.size());
            request.dataType = form.dataType;
            request.readMode = form.readMode;
            ViStatus status = VI_SUCCESS;
            if (form.call == 0) {
                status = MorvnT3_readData(handle, 0, &request, &descriptor);
            } else if (form.call == 1) {
                status = MorvnT3_readDataInt32(handle, 0, &request, reinterpret_cast<ViInt32*>(data.data()),
                                               &descriptor);
            } else {
                status = MorvnT3_readDataReal64(handle, 0, &request, reinterpret_cast<ViReal64*>(data.data()),
                                                &descriptor);
            }
            ASSERT_EQ(status, VI_SUCCESS) << form.what << ", fill " << fill;
            ASSERT_GT(descriptor.nbrValues, 0) << form.what;
            EXPECT_EQ(descriptor.dataPtr, static_cast<void*>(data.data())) << form.what;
            data.resize(static_cast<size_t>(descriptor.nbrValues) *
                        static_cast<size_t>(descriptor.valueSize));
            if (fill == Fills[0]) {
                cleared = data;
                clearedDescriptor = descriptor;
                continue;
            }
            EXPECT_EQ(descriptor.nbrValues, clearedDescriptor.nbrValues) << form.what << ", fill " << fill;
            EXPECT_EQ(descriptor.valueSize, clearedDescriptor.valueSize) << form.what << ", fill " << fill;
            EXPECT_EQ(descriptor.valueType, clearedDescriptor.valueType) << form.what << ", fill " << fill;
            EXPECT_EQ(descriptor.readFlags, clearedDescriptor.readFlags) << form.what << ", fill " << fill;
            EXPECT_TRUE(data == cleared) << form.what << ", fill " << fill;
        }
    }
}

} // namespace morvn_uncleared_records_test
