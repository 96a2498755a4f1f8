#include "IC_DescriptorCodec.h"

#include "MVP_SegmentEntry.h"

#include <algorithm>
#include <cstring>

namespace {
void CopyText(char (&target)[64], const MVP_TraceDataReply::TraceMetaData::Text& source)
{
    static_assert(sizeof(target) == MVP_TraceDataReply::TraceMetaData::TextSize);
    std::copy(source.begin(), source.end(), target);
    target[sizeof(target) - 1] = '\0';
}
} // namespace

IC_DataDescriptor IC_DescriptorCodec::Descriptor(const MVP_TraceDataReply::TraceMetaData& metadata)
{
    IC_DataDescriptor descriptor{};
    descriptor.reserved0 = metadata.filled;
    descriptor.lastMvNum = metadata.acquisitionNumber;
    descriptor.numSegments = metadata.nbrSegments;
    descriptor.numSamples = metadata.nbrSamples;
    descriptor.bytesPerSample = metadata.sampleSize;
    descriptor.reserved20 = metadata.headerRead;
    descriptor.sampFreq = metadata.samplingFrequency;
    descriptor.triggerDelay = metadata.delay;
    descriptor.timeOffset = metadata.timeOffset;
    descriptor.time2ndOffset = metadata.time2ndOffset;
    descriptor.time3rdOffset = metadata.time3rdOffset;
    descriptor.gain = metadata.gain;
    descriptor.offset = metadata.offset;
    descriptor.attenuation = metadata.attenuation;
    descriptor.scaleFactor = metadata.scaleFactor;
    descriptor.scale2ndFactor = metadata.scale2ndFactor;
    descriptor.scaleOffset = metadata.scaleOffset;
    descriptor.minValue = metadata.minValue;
    descriptor.maxValue = metadata.maxValue;
    descriptor.year = metadata.year;
    descriptor.month = metadata.month;
    descriptor.day = metadata.day;
    descriptor.hour = metadata.hour;
    descriptor.minute = metadata.minute;
    descriptor.second = metadata.second;
    descriptor.millisecond = metadata.millisecond;
    CopyText(descriptor.unit, metadata.unit);
    CopyText(descriptor.model, metadata.model);
    CopyText(descriptor.instrumentName, metadata.instrumentName);
    CopyText(descriptor.channelName, metadata.channelName);
    CopyText(descriptor.runMode, metadata.runMode);
    descriptor.reserved476 = metadata.reserved;
    return descriptor;
}

IC_SegmentDescriptor IC_DescriptorCodec::Descriptor(const MVP_SegmentEntry& entry)
{
    IC_SegmentDescriptor descriptor{};
    descriptor.segmentIndex = entry.segmentIndex;
    descriptor.byteCount = entry.byteCount;
    descriptor.horPos = entry.t0;
    descriptor.timeStampLo = entry.timeStampLow;
    descriptor.timeStampHi = entry.timeStampHigh;
    return descriptor;
}

IC_SegmentDescriptor IC_DescriptorCodec::SegmentAt(const uint8_t* image)
{
    MVP_SegmentEntry::Image bytes;
    std::memcpy(bytes.data(), image, bytes.size());
    return Descriptor(MVP_SegmentEntry::FromImage(bytes));
}
