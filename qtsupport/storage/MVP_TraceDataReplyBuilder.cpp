#include "MVP_TraceDataReplyBuilder.h"

#include "MVP_LittleEndian.h"
#include "MVP_TraceDataReply.h"

#include <algorithm>
#include <limits>

using LE = MVP_LittleEndian;

uint8_t* MVP_TraceDataReplyBuilder::Append(const void* data, uint32_t length)
{
    uint8_t* at = MVP_MemBlock::Append(data, length);
    StoreSize();
    return at;
}

uint8_t* MVP_TraceDataReplyBuilder::Reserve(uint32_t length)
{
    uint8_t* at = MVP_MemBlock::Reserve(length);
    StoreSize();
    return at;
}

void MVP_TraceDataReplyBuilder::StoreSize()
{
    if (Size() >= 4) {
        LE::PutUInt32(Data(), Size());
    }
}

void MVP_TraceDataReplyBuilder::WriteHeader(int32_t replyKind, int32_t requestKind,
                                            const std::array<int32_t, 8>& requestWords, uint32_t capacityHint)
{
    Reset(std::min(capacityHint, std::numeric_limits<uint32_t>::max() - 64) + 64);
    std::array<uint8_t, MVP_TraceDataReply::HeaderSize> header{};
    LE::PutUInt32(&header[4], MVP_TraceDataReply::Tag);
    LE::PutInt32(&header[8], MVP_TraceDataReply::Version);
    for (size_t k = 0; k < requestWords.size(); ++k) {
        LE::PutInt32(&header[12 + 4 * k], requestWords[k]);
    }
    LE::PutInt32(&header[44], replyKind);
    LE::PutInt32(&header[48], requestKind);
    Append(header.data(), header.size());
}
