#pragma once

#include "IC_StaticData.h"
#include "MVP_LittleEndian.h"
#include "MVP_SegmentEntry.h"
#include "MVP_TraceDataReply.h"
#include "MVP_TraceDataReplyBuilder.h"
#include "MVP_TraceDataRequest.h"
#include "MVP_TraceDataRequestBuilder.h"

#include <QByteArray>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

// The error texts of the waveform side's three statuses.
inline QString WaveformError(const char* message)
{
    return QStringLiteral("[error=[status=-2146807787][msg=\"%1\"]]").arg(QString::fromLatin1(message));
}
inline QString StaticDataError(const char* message)
{
    return QStringLiteral("[error=[status=-2146807786][msg=\"%1\"]]").arg(QString::fromLatin1(message));
}
inline QString IdentifierError(const char* message)
{
    return QStringLiteral("[error=[status=-2146807785][msg=\"%1\"]]").arg(QString::fromLatin1(message));
}

// Traces made up for the tests: metadata, the samples of each segment, and
// the replies a server writes for them, so that records can be filled as
// from a live channel.
struct WaveformTestData
{
    using TraceMetaData = MVP_TraceDataReply::TraceMetaData;

    TraceMetaData metadata{};
    // The raw bytes of each segment.
    std::vector<std::vector<uint8_t>> segments;

    WaveformTestData(int32_t width, int32_t segmentCount, int32_t samples, uint32_t seed = 1)
    {
        metadata.filled = 1;
        metadata.acquisitionNumber = 5;
        metadata.nbrSegments = segmentCount;
        metadata.nbrSamples = samples;
        metadata.sampleSize = width;
        metadata.samplingFrequency = 1e9;
        metadata.delay = 1e-6;
        metadata.gain = 0.5;
        metadata.offset = -3.0;
        metadata.attenuation = 2.0;
        metadata.scaleFactor = 1.5;
        metadata.scale2ndFactor = 0.25;
        metadata.scaleOffset = 0.125;
        TraceMetaData::SetText(metadata.unit, QStringLiteral("V"));
        TraceMetaData::SetText(metadata.channelName, QStringLiteral("ch3"));
        std::mt19937 random(seed);
        for (int32_t segment = 0; segment < segmentCount; ++segment) {
            std::vector<uint8_t> bytes(static_cast<size_t>(samples) * static_cast<size_t>(width));
            if (width == 8) {
                std::uniform_real_distribution<double> value(-1e3, 1e3);
                for (int32_t k = 0; k < samples; ++k) {
                    const double sample = value(random);
                    std::memcpy(bytes.data() + 8 * k, &sample, 8);
                }
            } else {
                for (uint8_t& byte : bytes)
                    byte = static_cast<uint8_t>(random());
            }
            segments.push_back(std::move(bytes));
        }
    }

    // A request of kind 1 with the trace group of the metadata and one data
    // range per segment.
    QByteArray RangeRequest(int32_t first, int32_t count) const
    {
        MVP_TraceDataRequestBuilder request;
        request.Begin(MVP_TraceDataRequest::TraceData);
        request.SetHeaderParameters({1, 2, 3, 4, 0, 0, 0, 0, 0, 5});
        request.AddTraceGroup(metadata.nbrSegments, metadata.samplingFrequency, metadata.delay,
                              metadata.timeOffset, metadata.time2ndOffset, metadata.time3rdOffset,
                              metadata.nbrSamples);
        for (int32_t segment = 0; segment < metadata.nbrSegments; ++segment)
            request.AddDataRange(segment, first, count);
        return request.Bytes();
    }

    // The server's reply to a range request, followed by the request.
    QByteArray RangeReply(const QByteArray& request, int32_t first, int32_t count) const
    {
        const MVP_TraceDataRequest view(reinterpret_cast<const uint8_t*>(request.constData()),
                                        static_cast<size_t>(request.size()));
        MVP_TraceDataReplyBuilder reply;
        reply.WriteHeader(MVP_TraceDataReply::MetadataWithData, MVP_TraceDataRequest::TraceData,
                          view.IdentifierWords(), 0);
        TraceMetaData::Image image;
        metadata.ToImage(image);
        reply.Append(image.data(), static_cast<uint32_t>(image.size()));
        uint8_t word[4];
        MVP_LittleEndian::PutInt32(word, metadata.nbrSegments);
        reply.Append(word, 4);
        for (int32_t segment = 0; segment < metadata.nbrSegments; ++segment) {
            MVP_SegmentEntry entry{segment, metadata.nbrSamples * metadata.sampleSize, 1e-9 * segment,
                                   static_cast<uint32_t>(1000 + segment), 7};
            MVP_SegmentEntry::Image bytes;
            entry.ToImage(bytes);
            reply.Append(bytes.data(), static_cast<uint32_t>(bytes.size()));
        }
        for (const std::vector<uint8_t>& bytes : segments)
            reply.Append(bytes.data() + static_cast<size_t>(first) * metadata.sampleSize,
                         static_cast<uint32_t>(count * metadata.sampleSize));
        return reply.Bytes() + request;
    }

    // A record filled as a store of the whole trace under the identifier.
    std::shared_ptr<IC_StaticData> Record(const QString& identifier, QString& result) const
    {
        auto record = std::make_shared<IC_StaticData>();
        const QByteArray request = RangeRequest(0, metadata.nbrSamples);
        result = record->StoreDataToRAM(identifier, RangeReply(request, 0, metadata.nbrSamples), request, 0,
                                        metadata.nbrSamples);
        return record;
    }
};
