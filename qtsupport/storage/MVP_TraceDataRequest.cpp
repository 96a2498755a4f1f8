#include "MVP_TraceDataRequest.h"

#include "MVP_LittleEndian.h"
#include "MVP_MemBlock.h"

#include <cstring>

bool MVP_CompareUuid(const uint8_t* a, const uint8_t* b)
{
    return std::memcmp(a, b, std::tuple_size_v<MVP_UuidType>) == 0;
}

MVP_TraceDataRequest::MVP_TraceDataRequest(const uint8_t* data, size_t received)
    : data(data), size(MVP_MemBlock::ReceivedSize(data, received, HeaderSize, Tag))
{}

int32_t MVP_TraceDataRequest::Kind() const
{
    return MVP_LittleEndian::Int32(data + 48);
}

int32_t MVP_TraceDataRequest::ParameterWord() const
{
    return MVP_LittleEndian::Int32(data + 44);
}

uint32_t MVP_TraceDataRequest::MinimumAcquisition() const
{
    return MVP_LittleEndian::UInt32(data + 52);
}

std::array<int32_t, 8> MVP_TraceDataRequest::IdentifierWords() const
{
    std::array<int32_t, 8> words{};
    for (size_t k = 0; k < words.size(); ++k) {
        words[k] = MVP_LittleEndian::Int32(data + 12 + 4 * k);
    }
    return words;
}

std::optional<MVP_TraceGroup> MVP_TraceDataRequest::FirstGroup() const
{
    if (!IsWellFormed()) {
        return std::nullopt;
    }
    const int32_t kind = Kind();
    if ((kind != TraceData && kind != TraceDataTwoDescriptors) ||
        size - HeaderSize < MVP_TraceGroup::ImageSize) {
        return std::nullopt;
    }
    return MVP_TraceGroup(data + HeaderSize, size - HeaderSize);
}

std::optional<MVP_PersistencePart> MVP_TraceDataRequest::PersistencePart() const
{
    if (!IsWellFormed() || Kind() != Persistence || size - HeaderSize < MVP_PersistencePart::ImageSize) {
        return std::nullopt;
    }
    return MVP_PersistencePart(data + HeaderSize);
}
