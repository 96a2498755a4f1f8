#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>

// The reply that carries acquired traces to the clients. Its descriptor
// record describes one trace of one channel wherever the trace travels
// (data arrays, reply blocks, HDF5 files); its image is 480 bytes,
// little-endian, read and written field by field.
class MVP_TraceDataReply
{
public:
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
};
