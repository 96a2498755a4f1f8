#include "MVP_SegmentEntry.h"

#include "MVP_LittleEndian.h"

void MVP_SegmentEntry::SetTimeStamp(uint64_t stamp)
{
    timeStampLow = static_cast<uint32_t>(stamp);
    timeStampHigh = static_cast<uint32_t>(stamp >> 32);
}

void MVP_SegmentEntry::ToImage(Image& image) const
{
    MVP_LittleEndian::PutInt32(&image[0], segmentIndex);
    MVP_LittleEndian::PutInt32(&image[4], byteCount);
    MVP_LittleEndian::PutDouble(&image[8], t0);
    MVP_LittleEndian::PutUInt32(&image[16], timeStampLow);
    MVP_LittleEndian::PutUInt32(&image[20], timeStampHigh);
}

MVP_SegmentEntry MVP_SegmentEntry::FromImage(const Image& image)
{
    return MVP_SegmentEntry{MVP_LittleEndian::Int32(&image[0]), MVP_LittleEndian::Int32(&image[4]),
                            MVP_LittleEndian::Double(&image[8]), MVP_LittleEndian::UInt32(&image[16]),
                            MVP_LittleEndian::UInt32(&image[20])};
}
