#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// One segment of a trace: 24 bytes per segment in an array with one entry
// per segment, little-endian, read and written field by field.
struct MVP_SegmentEntry
{
    static constexpr size_t ImageSize = 24;
    using Image = std::array<uint8_t, ImageSize>;

    int32_t segmentIndex;
    // The byte count of the segment's samples.
    int32_t byteCount;
    // The horizontal position of the segment's first sample, seconds.
    double t0;
    uint32_t timeStampLow;
    uint32_t timeStampHigh;

    uint64_t TimeStamp() const { return static_cast<uint64_t>(timeStampHigh) << 32 | timeStampLow; }
    void SetTimeStamp(uint64_t stamp);

    void ToImage(Image& image) const;
    static MVP_SegmentEntry FromImage(const Image& image);
};
