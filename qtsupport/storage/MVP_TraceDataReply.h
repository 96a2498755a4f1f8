#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>

// The reply that carries acquired traces to the clients: a 52-byte
// little-endian header ("REPL", version 1), the trace's descriptor and, for
// data, segment entries and samples or a persistence matrix. Its descriptor
// record describes one trace of one channel wherever the trace travels
// (data arrays, reply blocks, HDF5 files); its image is 480 bytes,
// little-endian, read and written field by field.
//
// An object is a view on received bytes; every accessor gives null (or 0)
// for a block of another kind and for whatever would pass the size that the
// block's first word gives, which the constructor checks against the bytes
// received.
class MVP_TraceDataReply
{
public:
    static constexpr size_t HeaderSize = 52;
    static constexpr uint32_t Tag = 0x5245504C;
    static constexpr int32_t Version = 1;
    static constexpr int32_t MetadataOnly = 1;
    static constexpr int32_t MetadataWithData = 2;
    static constexpr size_t PersistenceHeaderSize = 16;

    MVP_TraceDataReply(const uint8_t* data, size_t received);

    // A header whole, with the tag, and a size word of at least the header
    // and at most the bytes received.
    bool IsWellFormed() const { return size != 0; }
    uint32_t Size() const { return size; }
    int32_t ReplyKind() const;
    int32_t RequestKind() const;

    // The 480-byte descriptor at offset 52 for reply kinds 1 and 2.
    const uint8_t* Metadata() const;
    // For reply kind 2 and request kind 1 or 2, the entry count behind the
    // descriptor(s); else 0.
    int32_t EntryCount() const;
    // Entry n for 0 ≤ n < entry count.
    const uint8_t* Entry(int32_t n) const;
    // For reply kind 2: right after the last entry (request kinds 1 and 2) or
    // at offset 548 (request kind 3).
    const uint8_t* Samples() const;
    // Offset 532 for reply kind 2 and request kind 3.
    const uint8_t* PersistenceHeader() const;

    struct TraceMetaData
    {
        static constexpr size_t ImageSize = 480;
        static constexpr size_t TextSize = 64;
        using Image = std::array<uint8_t, ImageSize>;
        using Text = std::array<char, TextSize>;

        int32_t filled;
        int32_t acquisitionNumber;
        int32_t nbrSegments;
        int32_t nbrSamples;
        // 1, 2, 4 or 8 bytes.
        int32_t sampleSize;
        int32_t headerRead;
        double samplingFrequency;
        double delay;
        double timeOffset;
        double time2ndOffset;
        double time3rdOffset;
        double gain;
        double offset;
        double attenuation;
        double scaleFactor;
        double scale2ndFactor;
        double scaleOffset;
        // The smallest and largest physical value of the trace.
        double minValue;
        double maxValue;
        int32_t year;
        int32_t month;
        int32_t day;
        int32_t hour;
        int32_t minute;
        int32_t second;
        int32_t millisecond;
        // NUL-terminated within their 64 bytes.
        Text unit;
        Text model;
        Text instrumentName;
        Text channelName;
        Text runMode;
        int32_t reserved;

        // The physical value of a raw sample: attenuation × scale factor ×
        // second scale factor × (gain × raw + offset) + scale offset.
        double PhysicalValue(double raw) const;

        void ToImage(Image& image) const;
        // A text that fills its 64 bytes is cut to 63 characters.
        static TraceMetaData FromImage(const Image& image);

        // The Latin-1 text of a field, measured within its 64 bytes, and a
        // text put into one, cut to 63 characters.
        static QString TextOf(const Text& field);
        static void SetText(Text& field, const QString& text);
        static void SetText(Text& field, const char* text, size_t length);
    };

private:
    // The address of offset..offset + length when it lies in the block.
    const uint8_t* Within(uint64_t offset, uint64_t length) const;
    // The offset of the entry count word, 0 when the reply has none.
    uint64_t EntryCountOffset() const;

    const uint8_t* data = nullptr;
    uint32_t size = 0;
};
