#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "MvStatusCodes.h"
#include "TRcBoardRead.h"
#include "TRcChanDesc.h"
#include "TRcInstrReadStd.h"
#include "TRcReadParams.h"
#include "TRcSqnceAddress.h"
#include "TRcWformAddress.h"
#include "TestRcReadout.h"
#include "UTlAttrList.h"
#include "UTlIniFile.h"

namespace {

// A board reader over a scripted memory: each segment's raw image holds the
// sample values 0, 1, 2 ... of the image (as the native type), rotated so
// that the segment's first sample sits at its start index. A standard read
// behaves as the sync-bus-1 board does: it aligns the buffer to 8 bytes,
// puts `lead` bytes before the first sample and writes whole 64-bit words.
class RcBoardReadDouble : public TRcBoardRead
{
public:
    RcBoardReadDouble(UTlAttrList& list, const UTlIniFile& ini) : TRcBoardRead(list, ini) {}

    DDrStatus GetNbrAcquiredSegments(const TRcInstrSetup&, const TRcInstrStateMachine&, const TRcChanDesc&,
                                     int32_t* count) override
    {
        *count = acquired;
        return DDrStatus();
    }
    int32_t GetNbrBytesInSegmentImage(const TRcInstrSetup&, const TRcChanDesc&, const MvReadDataMode&,
                                      const MvReadType& type) override
    {
        return imageSamples * GetBytesPerSample(type == ReadReal64 ? native : type);
    }
    MvReadType GetNativeSampleType(const TRcInstrSetup&, const TRcChanDesc&,
                                   const MvReadDataMode&) const override
    {
        return native;
    }
    DDrStatus ReadDescStd(const TRcInstrSetup&, const TRcInstrStateMachine&, int32_t, int32_t segment,
                          TRcWformAddress& address) override
    {
        address.m_valid = true;
        address.m_segment = segment;
        address.m_horPos = 0.25;
        address.m_timeStampLo = 7;
        address.m_timeStampHi = 9;
        return DDrStatus();
    }
    DDrStatus ReadDescSeq(const TRcInstrSetup&, const TRcInstrStateMachine&, int32_t,
                          TRcSqnceAddress& address) override
    {
        address.Reserve(static_cast<int32_t>(starts.size()));
        for (size_t i = 0; i < starts.size(); ++i) {
            address.GetStartIndices()[i] = starts[i];
            address.GetHorPos()[i] = 0.5 * static_cast<double>(i);
            address.GetTimeStampsLo()[i] = static_cast<uint32_t>(100 + i);
            address.GetTimeStampsHi()[i] = static_cast<uint32_t>(200 + i);
        }
        address.SetValid();
        return DDrStatus();
    }
    DDrStatus ReadSingleSegment(const TRcInstrSetup&, const TRcInstrStateMachine&, const TRcChanDesc&,
                                const TRcChanConf&, MvReadDataMode, MvReadType type, int32_t, int32_t,
                                int64_t firstSample, int64_t nbrSamples, TRcWformAddress&, void* data,
                                uint32_t, int8_t** dataPointer, TRcReadDataTimer&) override
    {
        const int64_t bytes = GetBytesPerSample(type);
        auto address = reinterpret_cast<uintptr_t>(data);
        address = (address + 7) / 8 * 8;
        auto* aligned = reinterpret_cast<int8_t*>(address);
        const int64_t words = 2 * ((bytes * nbrSamples + lead + 7) / 8);
        std::memset(aligned, 0x5A, static_cast<size_t>(words * 4));
        for (int64_t i = 0; i < nbrSamples; ++i) {
            PutSample(aligned + lead + i * bytes, type, firstSample + i);
        }
        *dataPointer = aligned + lead;
        writtenEnd = aligned + words * 4;
        return DDrStatus();
    }
    DDrStatus ReadMultiSegment(const TRcInstrSetup& setup, const TRcInstrStateMachine&,
                               const TRcChanDesc& channel, const TRcChanConf&, MvReadDataMode mode,
                               MvReadType type, int32_t, uint32_t firstSegment, uint32_t nbrSegments,
                               TRcSqnceAddress&, void* data, uint32_t, int8_t** dataPointer,
                               TRcReadDataTimer&) override
    {
        const int64_t bytes = GetBytesPerSample(type);
        const int64_t image = GetNbrBytesInSegmentImage(setup, channel, mode, type);
        auto* target = static_cast<int8_t*>(data);
        for (uint32_t j = 0; j < nbrSegments; ++j) {
            const int64_t start = starts[firstSegment + j];
            for (int64_t k = 0; k < imageSamples; ++k) {
                // Sample s of the segment sits at (start + s) modulo the image.
                const int64_t position = (start + k) % imageSamples;
                PutSample(target + j * image + position * bytes, type, 10 * (firstSegment + j) + k);
            }
        }
        *dataPointer = target;
        writtenEnd = target + nbrSegments * image;
        return DDrStatus();
    }

    static void PutSample(int8_t* at, MvReadType type, int64_t value)
    {
        switch (type) {
        case ReadInt8: {
            const auto sample = static_cast<int8_t>(value);
            std::memcpy(at, &sample, sizeof sample);
            break;
        }
        case ReadInt16: {
            const auto sample = static_cast<int16_t>(value);
            std::memcpy(at, &sample, sizeof sample);
            break;
        }
        default: {
            const auto sample = static_cast<int32_t>(value);
            std::memcpy(at, &sample, sizeof sample);
            break;
        }
        }
    }

    MvReadType native = ReadInt8;
    int32_t imageSamples = 64;
    int32_t acquired = 4;
    int32_t lead = 0;
    std::vector<int64_t> starts{0, 0, 0, 0};
    const int8_t* writtenEnd = nullptr;
};

// A four-segment memory of 64 samples per segment read through the
// standard reader.
class TRcInstrReadTest : public ::testing::Test
{
protected:
    TRcInstrReadTest() : rig(64, 4), reader(rig.list, rig.ini) { rig.UseReader(reader); }

    static MvReadParameters Request(MvReadType type, MvReadDataMode mode, int32_t segments, int32_t samples)
    {
        return TestRcReadout::Request(type, mode, segments, samples);
    }

    DDrStatus Read(const MvReadParameters& request, void* data, MvDataDescriptor* descriptor, void* segDescs)
    {
        return rig.Read(request, data, descriptor, segDescs);
    }

    TestRcReadout rig;
    RcBoardReadDouble reader;
    TRcReadParams& params = rig.params;
    TRcInstrReadStd& readerStd = rig.reader;
};

TEST_F(TRcInstrReadTest, ChecksRefuseOrAdaptTheRequest)
{
    struct Case
    {
        MvReadDataMode mode;
        int32_t firstSegment;
        int32_t segments;
        int32_t firstSample;
        int32_t samples;
        int32_t offset;
        uint32_t flags;
        int32_t code;
        int32_t adaptedSegments;
        int32_t adaptedSamples;
    };
    const Case cases[] = {
        {ReadModeStdW, 0, 2, 0, 8, 8, 0, MORVANE_ERROR_NBR_SEG, 2, 8},
        {ReadModeSeqW, 3, 4, 0, 8, 8, 0, MORVANE_WARN_READPARA_NBRSEG_ADAPTED, 1, 8},
        {ReadModeSeqW, 0, 5, 0, 8, 8, 0, MORVANE_ERROR_NBR_SEG, 5, 8},
        {ReadModeSeqW, 4, 1, 0, 8, 8, 0, MORVANE_ERROR_FIRST_SEG, 1, 8},
        {ReadModeSeqW, 0, 1, 0, 8, 7, 0, MORVANE_ERROR_SEG_OFF, 1, 8},
        {ReadModeSeqRawW, 1, 1, 0, 8, 8, 0, MORVANE_ERROR_FIRST_SEG, 1, 8},
        {ReadModeSeqRawW, 0, 1, 1, 8, 8, 0, MORVANE_ERROR_FIRST_SAMPLE, 1, 8},
        {ReadModeStdW, 0, 1, 0, -1, 8, 0, MORVANE_ERROR_NBR_SAMPLE, 1, -1},
        {ReadModeStdW, 0, 1, 65, 1, 8, 0, MORVANE_ERROR_FIRST_SAMPLE, 1, 1},
        {ReadModeStdW, 0, 1, 60, 10, 8, 0, MORVANE_WARN_READPARA_NBRSAMP_ADAPTED, 1, 4},
        {ReadModeStdW, 0, 1, 0, 8, 8, 4, MORVANE_WARN_READPARA_FLAGS_ADAPTED, 1, 8},
        {ReadModeStdW, 0, 1, 0, 8, 8, 0x1B, 0, 1, 8},
        // The limits themselves are accepted as asked: all four segments, the
        // last one, a stride of one record, a first sample at the memory's
        // end and a record that ends there.
        {ReadModeSeqW, 0, 4, 0, 8, 8, 0, 0, 4, 8},
        {ReadModeSeqW, 3, 1, 0, 8, 8, 0, 0, 1, 8},
        {ReadModeStdW, 0, 1, 64, 0, 8, 0, 0, 1, 0},
        {ReadModeStdW, 0, 1, 56, 8, 8, 0, 0, 1, 8},
        // One beyond them on the other side.
        {ReadModeSeqW, -1, 1, 0, 8, 8, 0, MORVANE_ERROR_FIRST_SEG, 1, 8},
        {ReadModeSeqW, 0, 0, 0, 8, 8, 0, MORVANE_ERROR_NBR_SEG, 0, 8},
        {ReadModeStdW, 0, 1, -1, 8, 8, 0, MORVANE_ERROR_FIRST_SAMPLE, 1, 8},
    };
    for (const Case& c : cases) {
        MvReadParameters request = Request(ReadInt8, c.mode, c.segments, c.samples);
        request.firstSegment = c.firstSegment;
        request.firstSample = c.firstSample;
        request.segmentOffset = c.offset;
        request.flags = c.flags;
        params.request = request;
        DDrStatus status = readerStd.CheckMemSettings(params);
        if (status.GetSeverity() <= 1) {
            status.KeepWorse(readerStd.CheckFlags(params));
        }
        EXPECT_EQ(c.code, status.GetCode()) << c.mode << ' ' << c.firstSegment << ' ' << c.segments;
        EXPECT_EQ(c.adaptedSegments, params.request.nbrSegments) << c.mode << ' ' << c.segments;
        EXPECT_EQ(c.adaptedSamples, params.request.nbrSamplesPerSeg) << c.mode << ' ' << c.samples;
        // An unknown bit clears the whole word; known bits stay as asked.
        EXPECT_EQ(c.code == MORVANE_WARN_READPARA_FLAGS_ADAPTED ? 0u : c.flags, params.request.flags)
            << c.flags;
    }
}

// A board limited to 8 bits has no look-up table to ignore: the flag is
// dropped with a warning, the other flags stay.
TEST_F(TRcInstrReadTest, EightBitBoardsDropTheLookUpFlag)
{
    std::array<int32_t, DDrDescVarA::NbrRawWords> image{};
    rig.desc->CodeIntoRaw(image.data());
    image[31] |= 1 << 22;
    rig.desc->DecodeFromRaw(image.data());
    ASSERT_TRUE(rig.desc->GetLimit8Bits());
    struct Case
    {
        uint32_t flags;
        int32_t code;
        uint32_t adapted;
    };
    const Case cases[] = {
        {MvIgnoreLookUp, MORVANE_WARN_READPARA_FLAGS_ADAPTED, 0},
        {MvIgnoreLookUp | MvIgnoreTDC | MvSkipCircular2Linear, MORVANE_WARN_READPARA_FLAGS_ADAPTED,
         MvIgnoreTDC | MvSkipCircular2Linear},
        {MvIgnoreTDC, 0, MvIgnoreTDC},
    };
    for (const Case& c : cases) {
        params.request = Request(ReadInt8, ReadModeStdW, 1, 8);
        params.request.flags = c.flags;
        EXPECT_EQ(c.code, readerStd.CheckFlags(params).GetCode()) << c.flags;
        EXPECT_EQ(c.adapted, params.request.flags) << c.flags;
    }
}

TEST_F(TRcInstrReadTest, BufferChecksCountIn64Bits)
{
    struct Case
    {
        MvReadType type;
        MvReadDataMode mode;
        int32_t segments;
        int32_t samples;
        int32_t dataBytes;
        bool segDescs;
        int32_t segDescBytes;
        int32_t code;
    };
    int8_t any = 0;
    const Case cases[] = {
        // One segment of 8 samples plus the 32 reserved.
        {ReadInt8, ReadModeStdW, 1, 8, 40, true, 16, 0},
        {ReadInt8, ReadModeStdW, 1, 8, 39, true, 16, MORVANE_ERROR_DATA_ARRAY},
        {ReadInt8, ReadModeStdW, 1, 8, 40, true, 15, MORVANE_ERROR_SEG_DESC_ARRAY},
        // Volts reserve nothing.
        {ReadReal64, ReadModeStdW, 1, 8, 64, false, 0, 0},
        // Image 64 bytes: (n + 1) x I.
        {ReadInt8, ReadModeSeqW, 2, 8, 192, false, 0, 0},
        {ReadInt8, ReadModeSeqW, 2, 8, 191, false, 0, MORVANE_ERROR_BUFFER_OVERFLOW},
        {ReadInt8, ReadModeSeqW, 2, 8, -1, false, 0, MORVANE_ERROR_BUFFER_OVERFLOW},
        {ReadInt8, ReadModeSeqRawW, 2, 8, 128, true, 56, 0},
        {ReadInt8, ReadModeSeqRawW, 2, 8, 128, true, 55, MORVANE_ERROR_SEG_DESC_ARRAY},
        {ReadInt8, ReadModeSeqRawW, 2, 8, 128, false, 0, MORVANE_ERROR_SEG_DESC_ARRAY},
        {ReadInt8, ReadModeSeqRawW, 2, 8, -128, true, 56, MORVANE_ERROR_BUFFER_OVERFLOW},
        // A stride whose product leaves 32 bits.
        {ReadReal64, ReadModeSeqW, 4, 8, INT32_MAX, false, 0, MORVANE_ERROR_BUFFER_OVERFLOW},
        {ReadInt8, static_cast<MvReadDataMode>(2), 1, 8, 64, false, 0, MORVANE_ERROR_READMODE},
    };
    for (const Case& c : cases) {
        MvReadParameters request = Request(c.type, c.mode, c.segments, c.samples);
        request.dataArraySize = c.dataBytes;
        request.segDescArraySize = c.segDescBytes;
        if (c.type == ReadReal64 && c.mode == ReadModeSeqW) {
            request.segmentOffset = 0x10000000;
        }
        params.request = request;
        params.dataArray = &any;
        params.segDescArray = c.segDescs ? &any : nullptr;
        EXPECT_EQ(c.code, readerStd.CheckBuffers(params).GetCode()) << c.mode << ' ' << c.dataBytes;
    }

    // An image of the largest size stands for one past 32 bits: the largest
    // array does not hold one raw segment of it.
    reader.imageSamples = INT32_MAX;
    params.request = Request(ReadInt8, ReadModeSeqRawW, 1, 8);
    params.request.dataArraySize = INT32_MAX;
    params.request.segDescArraySize = TRcInstrReadStd::SegDescRawBytes;
    params.dataArray = &any;
    params.segDescArray = &any;
    EXPECT_EQ(MORVANE_ERROR_BUFFER_OVERFLOW, readerStd.CheckBuffers(params).GetCode());
}

TEST_F(TRcInstrReadTest, StandardReadsFindTheirFirstSampleBehindTheLead)
{
    reader.lead = 5;
    std::vector<int8_t> data(8 + 32);
    MvDataDescriptor descriptor{};
    MvSegmentDescriptor segment{};
    MvReadParameters request = Request(ReadInt8, ReadModeStdW, 1, 8);
    request.dataArraySize = static_cast<int32_t>(data.size());
    request.segDescArraySize = sizeof segment;
    ASSERT_EQ(0, Read(request, data.data(), &descriptor, &segment).GetCode());
    EXPECT_LE(reader.writtenEnd, data.data() + data.size());
    const int32_t first = descriptor.indexFirstPoint;
    for (int32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(i, data[static_cast<size_t>(first + i)]);
    }
    EXPECT_EQ(8, descriptor.nbrReturnedSamples);
    EXPECT_EQ(1, descriptor.nbrReturnedSegments);
    EXPECT_EQ(4, descriptor.nbrActualTriggersLo);
    EXPECT_EQ(7U, segment.timeStampLo);
    EXPECT_EQ(9U, segment.timeStampHi);
}

// An acquisition may end with fewer segments than the memory holds: a read
// from behind the last acquired one returns none, never a negative count.
TEST_F(TRcInstrReadTest, ReturnedSegmentsCountOnlyAcquiredOnes)
{
    struct Case
    {
        MvReadDataMode mode;
        int32_t acquired;
        int32_t firstSegment;
        int32_t segments;
        int32_t returned;
    };
    const Case cases[] = {
        {ReadModeStdW, 4, 2, 1, 1}, {ReadModeStdW, 2, 2, 1, 0}, {ReadModeStdW, 1, 3, 1, 0},
        {ReadModeSeqW, 4, 1, 3, 3}, {ReadModeSeqW, 2, 1, 3, 1}, {ReadModeSeqW, 1, 3, 1, 0},
    };
    for (const Case& c : cases) {
        reader.acquired = c.acquired;
        std::vector<int8_t> data(4 * 64 * 2 + 64);
        std::vector<MvSegmentDescriptor> segments(4);
        MvDataDescriptor descriptor{};
        MvReadParameters request = Request(ReadInt8, c.mode, c.segments, 8);
        request.firstSegment = c.firstSegment;
        request.dataArraySize = static_cast<int32_t>(data.size());
        request.segDescArraySize = static_cast<int32_t>(segments.size() * sizeof(MvSegmentDescriptor));
        ASSERT_LE(Read(request, data.data(), &descriptor, segments.data()).GetSeverity(), 1)
            << c.mode << ' ' << c.acquired << ' ' << c.firstSegment;
        EXPECT_EQ(c.returned, descriptor.nbrReturnedSegments)
            << c.mode << ' ' << c.acquired << ' ' << c.firstSegment;
    }
}

TEST_F(TRcInstrReadTest, ShortVoltReadsNeverWritePastTheArray)
{
    // One sample behind 8 lead bytes: the native transfer takes 16 bytes,
    // more than the 8 the caller's array holds.
    for (const int32_t lead : {0, 8, 24}) {
        reader.lead = lead;
        std::vector<double> volts(1, -1.0);
        MvDataDescriptor descriptor{};
        MvReadParameters request = Request(ReadReal64, ReadModeStdW, 1, 1);
        request.firstSample = 3;
        request.dataArraySize = sizeof(double);
        ASSERT_EQ(0, Read(request, volts.data(), &descriptor, nullptr).GetCode()) << lead;
        EXPECT_DOUBLE_EQ(descriptor.vGain * 3 - descriptor.vOffset, volts[0]) << lead;
        EXPECT_EQ(0, descriptor.indexFirstPoint);
    }
}

TEST_F(TRcInstrReadTest, SequenceReadsUnwrapEverySegment)
{
    reader.starts = {0, 60, 17, 63};
    const int32_t samples = 8;
    const int32_t stride = 10;
    std::vector<int8_t> data(static_cast<size_t>(64 * 5));
    std::vector<MvSegmentDescriptor> segments(4);
    MvDataDescriptor descriptor{};
    MvReadParameters request = Request(ReadInt8, ReadModeSeqW, 4, samples);
    request.segmentOffset = stride;
    request.firstSample = 2;
    request.dataArraySize = static_cast<int32_t>(data.size());
    request.segDescArraySize = static_cast<int32_t>(segments.size() * sizeof(MvSegmentDescriptor));
    ASSERT_EQ(0, Read(request, data.data(), &descriptor, segments.data()).GetCode());
    EXPECT_EQ(0, descriptor.indexFirstPoint);
    for (int32_t j = 0; j < 4; ++j) {
        for (int32_t s = 0; s < samples; ++s) {
            EXPECT_EQ(10 * j + 2 + s, data[static_cast<size_t>(j * stride + s)]) << j << ' ' << s;
        }
        EXPECT_EQ(static_cast<uint32_t>(100 + j), segments[static_cast<size_t>(j)].timeStampLo);
    }
}

TEST_F(TRcInstrReadTest, RawSequencesCarryTheirStartsInUnalignedDescriptors)
{
    reader.starts = {5, 63, 0, 1};
    std::vector<int8_t> data(64 * 4);
    std::vector<int8_t> records(28 * 4);
    MvDataDescriptor descriptor{};
    MvReadParameters request = Request(ReadInt8, ReadModeSeqRawW, 4, 64);
    request.dataArraySize = static_cast<int32_t>(data.size());
    request.segDescArraySize = static_cast<int32_t>(records.size());
    ASSERT_EQ(0, Read(request, data.data(), &descriptor, records.data()).GetCode());
    EXPECT_EQ(-1, descriptor.indexFirstPoint);
    for (int32_t j = 0; j < 4; ++j) {
        MvSegmentDescriptorRaw raw;
        std::memcpy(&raw, records.data() + 28 * j, sizeof raw);
        EXPECT_EQ(reader.starts[static_cast<size_t>(j)], raw.indexFirstPoint);
        EXPECT_EQ(64, raw.actualSegmentSize);
        EXPECT_EQ(static_cast<uint32_t>(200 + j), raw.timeStampHi);
    }
}

// A raw sequence, and a sequence read with MvSkipCircular2Linear, hand over
// the segment images as the memory holds them: each segment's first sample
// stays at its start index.
TEST_F(TRcInstrReadTest, SequencesInMemoryOrderKeepTheImagesAsStored)
{
    reader.starts = {5, 63, 0, 1};
    for (const MvReadDataMode mode : {ReadModeSeqRawW, ReadModeSeqW}) {
        SCOPED_TRACE(mode);
        std::vector<int8_t> data(64 * 5);
        std::vector<int8_t> records(28 * 4);
        MvDataDescriptor descriptor{};
        MvReadParameters request = Request(ReadInt8, mode, 4, 64);
        request.flags = mode == ReadModeSeqW ? MvSkipCircular2Linear : 0;
        request.dataArraySize = static_cast<int32_t>(data.size());
        request.segDescArraySize = static_cast<int32_t>(records.size());
        ASSERT_EQ(0, Read(request, data.data(), &descriptor, records.data()).GetCode());
        for (int32_t j = 0; j < 4; ++j) {
            const int64_t start = reader.starts[static_cast<size_t>(j)];
            for (int32_t k = 0; k < 64; ++k) {
                EXPECT_EQ(10 * j + k, data[static_cast<size_t>(64 * j + (start + k) % 64)]) << j << ' ' << k;
            }
        }
    }
}

// A caller may read the raw descriptors alone, to size its array before it
// reads the images: each record still carries its start and image length.
TEST_F(TRcInstrReadTest, RawDescriptorsReadAloneCarryTheirStarts)
{
    reader.starts = {5, 63, 0, 1};
    std::vector<int8_t> records(28 * 4, 0x5A);
    MvDataDescriptor descriptor{};
    MvReadParameters request = Request(ReadInt8, ReadModeSeqRawW, 4, 64);
    request.dataArraySize = 0;
    request.segDescArraySize = static_cast<int32_t>(records.size());
    ASSERT_EQ(0, Read(request, nullptr, &descriptor, records.data()).GetCode());
    EXPECT_EQ(-1, descriptor.indexFirstPoint);
    for (int32_t j = 0; j < 4; ++j) {
        MvSegmentDescriptorRaw raw;
        std::memcpy(&raw, records.data() + 28 * j, sizeof raw);
        EXPECT_EQ(reader.starts[static_cast<size_t>(j)], raw.indexFirstPoint) << j;
        EXPECT_EQ(64, raw.actualSegmentSize) << j;
        EXPECT_EQ(static_cast<uint32_t>(100 + j), raw.timeStampLo) << j;
    }
}

// A board without a segment image has no sequence to give, with or without
// unwrapping.
TEST_F(TRcInstrReadTest, SequencesOfAnEmptyImageAreRefused)
{
    reader.imageSamples = 0;
    std::vector<int8_t> data(64 * 5);
    std::vector<int8_t> records(28 * 4);
    for (const MvReadDataMode mode : {ReadModeSeqW, ReadModeSeqRawW}) {
        MvReadParameters request = Request(ReadInt8, mode, 4, 8);
        request.dataArraySize = static_cast<int32_t>(data.size());
        request.segDescArraySize = static_cast<int32_t>(records.size());
        MvDataDescriptor descriptor{};
        EXPECT_EQ(MORVANE_ERROR_NO_DATA, Read(request, data.data(), &descriptor, records.data()).GetCode())
            << mode;
    }
    double interval = 0.0;
    double gain = 0.0;
    double offset = 0.0;
    EXPECT_EQ(MORVANE_ERROR_NO_DATA,
              readerStd
                  .ReadSequence(rig.setup, &reader, rig.chanDesc, params.chanConf, 0, 4, 0, 8, 8, ReadInt8,
                                static_cast<int32_t>(data.size()), data.data(), nullptr, &interval, &gain,
                                &offset, nullptr, nullptr, rig.sqnce, rig.timer, rig.stateMachine)
                  .GetCode());
}

TEST_F(TRcInstrReadTest, UnwrappedSegmentsNeverExceedTheirImage)
{
    MvReadParameters request = Request(ReadInt8, ReadModeSeqW, 1, 64);
    params.request = request;
    params.request.firstSample = 10;
    // Not start on trigger: limited by the memory's samples already.
    EXPECT_EQ(MORVANE_WARN_READPARA_NBRSAMP_ADAPTED, readerStd.CheckMemSettings(params).GetCode());
    EXPECT_EQ(54, params.request.nbrSamplesPerSeg);
    reader.imageSamples = 32;
    params.request = request;
    params.request.segmentOffset = 64;
    EXPECT_EQ(MORVANE_WARN_READPARA_NBRSAMP_ADAPTED, readerStd.CheckMemSettings(params).GetCode());
    EXPECT_EQ(32, params.request.nbrSamplesPerSeg);
}

// Random sequences of codes and volts over an 8-segment memory: image
// length, start indices, first segment and sample, number of samples and
// stride (from the samples to past two images), each unwrapped into the
// smallest array the read accepts. Every segment equals its raw image read
// from the start index the raw descriptor gives.
TEST(TRcInstrReadSequence, EveryUnwrappedReadEqualsTheRawImages)
{
    constexpr int32_t MemSegments = 8;
    TestRcReadout rig(64, MemSegments);
    RcBoardReadDouble board(rig.list, rig.ini);
    rig.UseReader(board);
    std::mt19937 random(1217);
    const auto uniform = [&random](int32_t low, int32_t high) {
        return std::uniform_int_distribution<int32_t>(low, high)(random);
    };
    for (int32_t trial = 0; trial < 600; ++trial) {
        board.imageSamples = uniform(2, 48);
        board.starts.resize(MemSegments);
        for (int64_t& start : board.starts) {
            start = uniform(0, board.imageSamples - 1);
        }

        std::vector<int8_t> images(static_cast<size_t>(MemSegments * board.imageSamples));
        std::vector<MvSegmentDescriptorRaw> raw(MemSegments);
        MvReadParameters rawRequest = TestRcReadout::Request(ReadInt8, ReadModeSeqRawW, MemSegments, 0);
        rawRequest.dataArraySize = static_cast<int32_t>(images.size());
        rawRequest.segDescArraySize = static_cast<int32_t>(raw.size() * TRcInstrReadStd::SegDescRawBytes);
        MvDataDescriptor rawDescriptor{};
        ASSERT_EQ(0, rig.Read(rawRequest, images.data(), &rawDescriptor, raw.data()).GetCode());

        const MvReadType type = uniform(0, 1) == 0 ? ReadInt8 : ReadReal64;
        const int32_t firstSegment = uniform(0, MemSegments - 1);
        const int32_t segments = uniform(1, MemSegments - firstSegment);
        MvReadParameters request = TestRcReadout::Request(type, ReadModeSeqW, segments, 0);
        request.firstSegment = firstSegment;
        request.firstSample = uniform(0, 63);
        request.nbrSamplesPerSeg = uniform(0, std::min(board.imageSamples, 64 - request.firstSample));
        request.segmentOffset =
            uniform(std::max(request.nbrSamplesPerSeg, 1), request.nbrSamplesPerSeg + 2 * board.imageSamples);
        const int64_t imageBytes = board.imageSamples;
        const int64_t smallest =
            std::max(imageBytes * (segments + 1),
                     int64_t{TRcBoardRead::GetBytesPerSample(type)} * segments * request.segmentOffset);
        request.dataArraySize = static_cast<int32_t>(smallest);
        std::vector<int8_t> data(static_cast<size_t>(smallest));
        MvDataDescriptor descriptor{};
        const std::string what = "trial " + std::to_string(trial);
        ASSERT_EQ(0, rig.Read(request, data.data(), &descriptor, nullptr).GetCode()) << what;
        ASSERT_EQ(request.nbrSamplesPerSeg, descriptor.nbrReturnedSamples) << what;

        for (int32_t j = 0; j < segments; ++j) {
            const int32_t segment = firstSegment + j;
            const MvSegmentDescriptorRaw& image = raw[static_cast<size_t>(segment)];
            for (int32_t k = 0; k < request.nbrSamplesPerSeg; ++k) {
                const int64_t position =
                    (image.indexFirstPoint + request.firstSample + k) % image.actualSegmentSize;
                const int8_t code =
                    images[static_cast<size_t>(int64_t{segment} * board.imageSamples + position)];
                const int64_t index = int64_t{j} * request.segmentOffset + k;
                if (type == ReadInt8) {
                    ASSERT_EQ(code, data[static_cast<size_t>(index)])
                        << what << " segment " << segment << " sample " << k;
                } else {
                    double volts = 0.0;
                    std::memcpy(&volts, data.data() + index * 8, sizeof volts);
                    ASSERT_DOUBLE_EQ(descriptor.vGain * code - descriptor.vOffset, volts)
                        << what << " segment " << segment << " sample " << k;
                }
            }
        }
    }
}

TEST(TRcInstrRead, ExpandToReal64RunsInPlaceFromTheLastElement)
{
    struct Case
    {
        int32_t bits;
        bool signed16;
        size_t width;
        size_t leadBytes;
    };
    const Case cases[] = {
        {8, true, 1, 0},    {8, true, 1, 7},  {12, true, 2, 6},
        {12, false, 2, 30}, {20, true, 4, 0}, {20, true, 4, 135},
    };
    for (const Case& c : cases) {
        for (const uint32_t count : {1U, 5U, 40U, 1500U, 5000U}) {
            std::vector<double> array(count + 32);
            auto* bytes = reinterpret_cast<int8_t*>(array.data());
            std::vector<double> expected(count);
            for (uint32_t i = 0; i < count; ++i) {
                const int64_t raw =
                    c.signed16 ? static_cast<int64_t>(i) - 3 : static_cast<int64_t>(i) + 60000;
                int8_t* at = bytes + c.leadBytes + i * c.width;
                if (c.width == 1) {
                    const auto value = static_cast<int8_t>(raw);
                    std::memcpy(at, &value, 1);
                    expected[i] = 0.5 * value - 1.0;
                } else if (c.width == 2 && c.signed16) {
                    const auto value = static_cast<int16_t>(raw);
                    std::memcpy(at, &value, 2);
                    expected[i] = 0.5 * value - 1.0;
                } else if (c.width == 2) {
                    const auto value = static_cast<uint16_t>(raw);
                    std::memcpy(at, &value, 2);
                    expected[i] = 0.5 * value - 1.0;
                } else {
                    const auto value = static_cast<int32_t>(raw);
                    std::memcpy(at, &value, 4);
                    expected[i] = 0.5 * value - 1.0;
                }
            }
            TRcInstrRead::ExpandToReal64(bytes + c.leadBytes, array.data(), 0.5, 1.0, count, c.bits,
                                         c.signed16);
            for (uint32_t i = 0; i < count; ++i) {
                EXPECT_DOUBLE_EQ(expected[i], array[i])
                    << c.bits << ' ' << c.leadBytes << ' ' << count << ' ' << i;
            }
        }
    }
}

TEST(TRcInstrRead, Circular2LinearCopiesInOneOrTwoPieces)
{
    // Two images of 8 one-byte samples: 0..7 and 10..17.
    std::vector<int8_t> images{0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16, 17};
    const int64_t starts[] = {0, 6};
    std::vector<int8_t> waveforms(12, -1);
    TRcInstrRead::Circular2Linear(waveforms.data(), images.data(), 1, 2, 8, 6, 4, starts);
    EXPECT_EQ((std::vector<int8_t>{0, 1, 2, 3, -1, -1, 16, 17, 10, 11, -1, -1}), waveforms);
}

// The images at the start of the array the waveforms go to, as the
// sequence reads leave them, for every sample width: whatever the stride,
// each waveform holds its image from the start index on.
TEST(TRcInstrRead, Circular2LinearUnwrapsInPlace)
{
    std::mt19937 random(414);
    const auto uniform = [&random](int32_t low, int32_t high) {
        return std::uniform_int_distribution<int32_t>(low, high)(random);
    };
    for (int32_t trial = 0; trial < 2000; ++trial) {
        const uint32_t width = 1U << uniform(0, 2);
        const int32_t segments = uniform(1, 10);
        const int32_t imageSamples = uniform(1, 40);
        const int32_t samples = uniform(0, imageSamples);
        const int32_t stride = uniform(std::max(samples, 1), samples + 2 * imageSamples);
        const int64_t imageBytes = int64_t{width} * imageSamples;
        std::vector<int64_t> starts(static_cast<size_t>(segments));
        for (int64_t& start : starts) {
            start = uniform(0, imageSamples - 1);
        }
        std::vector<int8_t> array(
            static_cast<size_t>(std::max(imageBytes * (segments + 1), int64_t{width} * segments * stride)));
        for (int8_t& byte : array) {
            byte = static_cast<int8_t>(uniform(-128, 127));
        }
        const std::vector<int8_t> images(array.begin(), array.begin() + segments * imageBytes);
        ASSERT_EQ(0, TRcInstrRead::Circular2Linear(
                         array.data(), array.data(), width, static_cast<uint32_t>(segments),
                         static_cast<uint32_t>(imageBytes), stride, samples, starts.data())
                         .GetCode());
        for (int32_t j = 0; j < segments; ++j) {
            for (int64_t byte = 0; byte < int64_t{width} * samples; ++byte) {
                const int64_t from = (width * starts[static_cast<size_t>(j)] + byte) % imageBytes;
                ASSERT_EQ(images[static_cast<size_t>(j * imageBytes + from)],
                          array[static_cast<size_t>(int64_t{j} * stride * width + byte)])
                    << "trial " << trial << " segment " << j << " byte " << byte;
            }
        }
    }
}

} // namespace
