#include "MVP_TraceDataRequestBuilder.h"

#include "MVP_LittleEndian.h"
#include "MVP_PersistencePart.h"
#include "MVP_TraceDataRequest.h"
#include "MVP_TraceGroup.h"
#include "MVP_TracePart.h"

#include <array>
#include <limits>

using LE = MVP_LittleEndian;

void MVP_TraceDataRequestBuilder::Begin(int32_t kind)
{
    Reset(64);
    groupOffset = 0;
    std::array<uint8_t, MVP_TraceDataRequest::HeaderSize> header{};
    LE::PutUInt32(&header[0], MVP_TraceDataRequest::HeaderSize);
    LE::PutUInt32(&header[4], MVP_TraceDataRequest::Tag);
    LE::PutInt32(&header[8], MVP_TraceDataRequest::Version);
    LE::PutInt32(&header[48], kind);
    Append(header.data(), header.size());
}

void MVP_TraceDataRequestBuilder::SetHeaderParameters(const std::array<int32_t, 10>& words)
{
    for (size_t k = 0; k < 8; ++k) {
        LE::PutInt32(Data() + 12 + 4 * k, words[k]);
    }
    LE::PutInt32(Data() + 44, words[8]);
    LE::PutInt32(Data() + 52, words[9]);
}

void MVP_TraceDataRequestBuilder::AddTraceGroup(int32_t nbrSegments, double samplingFrequency, double delay,
                                                double timeOffset, double time2ndOffset, double time3rdOffset,
                                                int32_t nbrSamples)
{
    groupOffset = Size();
    std::array<uint8_t, MVP_TraceGroup::ImageSize> group{};
    LE::PutDouble(&group[0], samplingFrequency);
    LE::PutDouble(&group[8], delay);
    LE::PutDouble(&group[16], timeOffset);
    LE::PutDouble(&group[24], time2ndOffset);
    LE::PutDouble(&group[32], time3rdOffset);
    LE::PutInt32(&group[40], nbrSegments);
    LE::PutInt32(&group[44], nbrSamples);
    LE::PutInt32(&group[48], -1);
    Append(group.data(), group.size());
    CountPart();
}

void MVP_TraceDataRequestBuilder::AddDataRange(int32_t segment, int32_t first, int32_t count, uint64_t word1,
                                               uint64_t word2)
{
    std::array<uint8_t, MVP_TracePart::DataRangeSize> part{};
    LE::PutInt32(&part[0], MVP_TracePart::DataRange);
    LE::PutInt32(&part[4], segment);
    LE::PutInt32(&part[8], first);
    LE::PutInt32(&part[12], count);
    LE::PutUInt64(&part[16], word1);
    LE::PutUInt64(&part[24], word2);
    Append(part.data(), part.size());
    CountPart();
}

void MVP_TraceDataRequestBuilder::AddEnvelope(int32_t segment, const int32_t* indexes, int32_t n,
                                              int32_t word)
{
    const uint32_t count = n > 0 ? static_cast<uint32_t>(n) : 0;
    // A billion indexes or more pass the block's 32-bit size: such a part
    // is not added, rather than its size wrapping to a few bytes.
    const uint64_t size = MVP_TracePart::HeadSize + 4 * uint64_t{count};
    uint8_t* part =
        size <= std::numeric_limits<uint32_t>::max() ? Reserve(static_cast<uint32_t>(size)) : nullptr;
    if (part == nullptr) {
        return;
    }
    LE::PutInt32(part, MVP_TracePart::Envelope);
    LE::PutInt32(part + 4, segment);
    LE::PutInt32(part + 8, static_cast<int32_t>(count));
    LE::PutInt32(part + 12, word);
    for (uint32_t k = 0; k < count; ++k) {
        LE::PutInt32(part + MVP_TracePart::HeadSize + 4 * k, indexes[k]);
    }
    CountPart();
}

void MVP_TraceDataRequestBuilder::AddPersistenceMatrix(int32_t mode, double firstColumnTime,
                                                       double columnStep, int32_t nbrColumns,
                                                       double firstRowValue, double rowStep, int32_t nbrRows)
{
    std::array<uint8_t, MVP_PersistencePart::ImageSize> part{};
    LE::PutDouble(&part[0], firstColumnTime);
    LE::PutDouble(&part[8], columnStep);
    LE::PutDouble(&part[16], firstRowValue);
    LE::PutDouble(&part[24], rowStep);
    LE::PutInt32(&part[32], mode);
    LE::PutInt32(&part[40], nbrColumns);
    LE::PutInt32(&part[44], nbrRows);
    Append(part.data(), part.size());
    CountPart();
}

void MVP_TraceDataRequestBuilder::CountPart()
{
    LE::PutUInt32(Data(), Size());
    if (groupOffset != 0) {
        uint8_t* count = Data() + groupOffset + 48;
        LE::PutInt32(count, LE::Int32(count) + 1);
    }
}
