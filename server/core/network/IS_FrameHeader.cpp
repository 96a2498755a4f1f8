#include "IS_FrameHeader.h"

namespace {

void PutBigEndian(uint8_t* at, uint32_t value)
{
    for (int k = 0; k < 4; ++k) {
        at[k] = static_cast<uint8_t>(value >> (8 * (3 - k)));
    }
}

uint32_t BigEndian(const uint8_t* at)
{
    uint32_t value = 0;
    for (int k = 0; k < 4; ++k) {
        value = value << 8 | at[k];
    }
    return value;
}

} // namespace

void IS_FrameHeader::ToImage(Image& image) const
{
    PutBigEndian(&image[0], static_cast<uint32_t>(word0));
    PutBigEndian(&image[4], static_cast<uint32_t>(packetCode));
    PutBigEndian(&image[8], static_cast<uint32_t>(word2));
    PutBigEndian(&image[12], bodyLength);
}

IS_FrameHeader IS_FrameHeader::FromImage(const uint8_t* image)
{
    return IS_FrameHeader{static_cast<int32_t>(BigEndian(image)), static_cast<int32_t>(BigEndian(image + 4)),
                          static_cast<int32_t>(BigEndian(image + 8)), BigEndian(image + 12)};
}
