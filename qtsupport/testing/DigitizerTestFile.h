#pragma once

#include "MVP_FileStorageHDF5.h"
#include "MVP_SegmentEntry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// A digitizer waveform file for tests: some channels, segments and
// acquisitions of samples whose values follow from where they lie (integer
// values in -100 .. 99, a quarter added for 8-byte samples, which are
// doubles).
struct DigitizerTestFile
{
    using TraceMetaData = MVP_TraceDataReply::TraceMetaData;

    int sampleSize = 2;
    std::vector<int> channels{1, 2, 10};
    int segments = 3;
    int samples = 4;
    int acquisitions = 2;
    double gain = 0.5;

    static double Sample(int acquisition, int channel, int segment, int k)
    {
        return ((acquisition * 31 + channel * 7 + segment * 3 + k * 13) % 200) - 100;
    }

    double Stored(int acquisition, int channel, int segment, int k) const
    {
        return Sample(acquisition, channel, segment, k) + (sampleSize == 8 ? 0.25 : 0.0);
    }

    TraceMetaData Descriptor(int channel, int acquisition) const
    {
        TraceMetaData data{};
        data.filled = 1;
        data.acquisitionNumber = acquisition;
        data.nbrSegments = segments;
        data.nbrSamples = samples;
        data.sampleSize = sampleSize;
        data.samplingFrequency = 4e9;
        data.delay = 2e-7;
        data.timeOffset = 1e-9 * channel;
        data.time2ndOffset = 2e-9;
        data.time3rdOffset = 3e-9;
        data.gain = gain;
        data.offset = 0.25 * channel;
        data.attenuation = 1.0;
        data.scaleFactor = 1.0;
        data.scale2ndFactor = 1.0;
        data.scaleOffset = 0.0;
        data.year = 2010;
        data.month = 3;
        data.day = 5;
        data.hour = 9;
        data.minute = 7;
        data.second = 3;
        data.millisecond = 4 + acquisition;
        TraceMetaData::SetText(data.unit, QStringLiteral("V"));
        TraceMetaData::SetText(data.model, QStringLiteral("DC282"));
        TraceMetaData::SetText(data.instrumentName, QStringLiteral("Digitizer"));
        TraceMetaData::SetText(data.channelName, QStringLiteral("Ch%1").arg(channel));
        TraceMetaData::SetText(data.runMode, QStringLiteral("Normal Mode"));
        return data;
    }

    // Time stamp halves high = the acquisition, low = segment + 5.
    std::vector<MVP_SegmentEntry> Entries(int acquisition) const
    {
        std::vector<MVP_SegmentEntry> entries;
        for (int segment = 0; segment < segments; ++segment) {
            entries.push_back(MVP_SegmentEntry{segment, sampleSize * samples, segment * 1e-6,
                                               static_cast<uint32_t>(segment + 5),
                                               static_cast<uint32_t>(acquisition)});
        }
        return entries;
    }

    std::vector<std::vector<unsigned char>> Buffers(int acquisition, int channel) const
    {
        std::vector<std::vector<unsigned char>> buffers;
        for (int segment = 0; segment < segments; ++segment) {
            std::vector<unsigned char> bytes(static_cast<size_t>(samples * sampleSize));
            for (int k = 0; k < samples; ++k) {
                Put(bytes.data() + k * sampleSize, Stored(acquisition, channel, segment, k));
            }
            buffers.push_back(std::move(bytes));
        }
        return buffers;
    }

    void Put(unsigned char* at, double value) const
    {
        switch (sampleSize) {
        case 1: {
            const auto sample = static_cast<int8_t>(value);
            std::memcpy(at, &sample, 1);
            break;
        }
        case 2: {
            const auto sample = static_cast<int16_t>(value);
            std::memcpy(at, &sample, 2);
            break;
        }
        case 4: {
            const auto sample = static_cast<int32_t>(value);
            std::memcpy(at, &sample, 4);
            break;
        }
        default:
            std::memcpy(at, &value, 8);
        }
    }

    double Get(const unsigned char* at) const
    {
        switch (sampleSize) {
        case 1: {
            int8_t sample;
            std::memcpy(&sample, at, 1);
            return sample;
        }
        case 2: {
            int16_t sample;
            std::memcpy(&sample, at, 2);
            return sample;
        }
        case 4: {
            int32_t sample;
            std::memcpy(&sample, at, 4);
            return sample;
        }
        default: {
            double sample;
            std::memcpy(&sample, at, 8);
            return sample;
        }
        }
    }

    QString WriteChannel(MVP_FileStorageHDF5& storage, int acquisition, int channel) const
    {
        const std::vector<MVP_SegmentEntry> entries = Entries(acquisition);
        const std::vector<std::vector<unsigned char>> buffers = Buffers(acquisition, channel);
        std::vector<const void*> pointers;
        for (const std::vector<unsigned char>& buffer : buffers) {
            pointers.push_back(buffer.data());
        }
        return storage.WriteAcquisition(acquisition, channel, Descriptor(channel, acquisition),
                                        entries.data(), pointers.data());
    }

    void Write(const QString& path) const
    {
        MVP_FileStorageHDF5 storage(path, true);
        ASSERT_TRUE(storage.IsValid());
        ASSERT_EQ(storage.WriteHeader(QStringLiteral("SN1234"), static_cast<int>(channels.size()),
                                      acquisitions, Descriptor(channels.front(), 1)),
                  QString());
        for (const int channel : channels) {
            ASSERT_EQ(storage.WriteChannelHeader(channel, Descriptor(channel, 1)), QString());
        }
        for (int acquisition = 1; acquisition <= acquisitions; ++acquisition) {
            for (const int channel : channels) {
                ASSERT_EQ(WriteChannel(storage, acquisition, channel), QString());
            }
        }
    }
};

// What a reader gives back for one channel of one acquisition.
struct ReadTrace
{
    QString error;
    MVP_TraceDataReply::TraceMetaData descriptor{};
    std::vector<MVP_SegmentEntry> entries;
    std::vector<std::vector<unsigned char>> buffers;

    static ReadTrace Of(MVP_FileStorageHDF5& storage, int channel, unsigned acquisition)
    {
        ReadTrace trace;
        QString traceId;
        trace.error = storage.ReadChannelHeader(channel, false, traceId, trace.descriptor, acquisition);
        if (!trace.error.isEmpty()) {
            return trace;
        }
        trace.entries.resize(static_cast<size_t>(trace.descriptor.nbrSegments));
        std::vector<void*> pointers;
        for (int segment = 0; segment < trace.descriptor.nbrSegments; ++segment) {
            trace.buffers.emplace_back(
                static_cast<size_t>(trace.descriptor.nbrSamples * trace.descriptor.sampleSize), 0xEE);
            pointers.push_back(trace.buffers.back().data());
        }
        trace.error = storage.ReadAcquisition(acquisition, channel, trace.descriptor, trace.entries.data(),
                                              pointers.data());
        return trace;
    }
};

inline const QString fileCorrupted = QStringLiteral("[error=[status=-2146799615][msg=\"File corrupted\"]]");
