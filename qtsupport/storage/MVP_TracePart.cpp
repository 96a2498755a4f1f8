#include "MVP_TracePart.h"

#include "MVP_LittleEndian.h"

int64_t MVP_TracePart::Size(const uint8_t* head)
{
    if (MVP_LittleEndian::Int32(head) != Envelope) {
        return DataRangeSize;
    }
    const int32_t count = MVP_LittleEndian::Int32(head + 8);
    return count < 0 ? -1 : static_cast<int64_t>(HeadSize) + 4 * int64_t{count};
}

int32_t MVP_TracePart::Kind() const
{
    return MVP_LittleEndian::Int32(at);
}

int32_t MVP_TracePart::Segment() const
{
    return MVP_LittleEndian::Int32(at + 4);
}

int32_t MVP_TracePart::First() const
{
    return MVP_LittleEndian::Int32(at + 8);
}

int32_t MVP_TracePart::Count() const
{
    return MVP_LittleEndian::Int32(at + 12);
}

int32_t MVP_TracePart::IndexCount() const
{
    return MVP_LittleEndian::Int32(at + 8);
}

int32_t MVP_TracePart::Index(int32_t k) const
{
    return MVP_LittleEndian::Int32(at + HeadSize + 4 * static_cast<size_t>(k));
}
