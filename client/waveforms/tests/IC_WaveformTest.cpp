#include "ExternalTool.h"
#include "FailingAllocationsScope.h"
#include "IC_ForwardReplyEvent.h"
#include "IC_LiveWaveform.h"
#include "IC_Signal.h"
#include "IC_StaticData.h"
#include "IC_StaticWaveform.h"
#include "MVP_PersistencePart.h"
#include "IC_WaveformManager.h"
#include "IS_InstrumentServer.h"
#include "IC_SegmentDescriptor.h"
#include "MissingTool.h"
#include "TestFolder.h"
#include "WaveformTestData.h"
#include "Z_Exception.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <array>
#include <random>
#include <string>

namespace {

// A static waveform on a record of the data, made as the manager makes them.
struct StaticTrace
{
    explicit StaticTrace(const WaveformTestData& data)
    {
        record = data.Record(QStringLiteral("CHS::2::ch3"), identifier);
        waveform = std::make_unique<IC_StaticWaveform>(identifier, QUuid::createUuid().toString(), QUuid(),
                                                       record, nullptr, 0);
        waveform->RequestMetadata();
    }

    QByteArray RangeRequest(int32_t segment, int32_t first, int32_t count) const
    {
        MVP_TraceDataRequestBuilder request;
        waveform->BeginTraceGroup(request);
        request.AddDataRange(segment, first, count);
        request.SetHeaderParameters(waveform->HeaderWords(0, waveform->lastMvNum()));
        return request.Bytes();
    }
    QByteArray EnvelopeRequest(int32_t segment, const std::vector<int32_t>& boundaries) const
    {
        MVP_TraceDataRequestBuilder request;
        waveform->BeginTraceGroup(request);
        request.AddEnvelope(segment, boundaries.data(), int32_t(boundaries.size()));
        request.SetHeaderParameters(waveform->HeaderWords(0, waveform->lastMvNum()));
        return request.Bytes();
    }

    QString identifier;
    std::shared_ptr<IC_StaticData> record;
    std::unique_ptr<IC_StaticWaveform> waveform;
};

} // namespace

TEST(IC_Waveform, ANewTraceHasNoValidMetadataAndAGainOfOne)
{
    IC_StaticWaveform waveform(QStringLiteral("MEM::1::ch1::01/01/20_00:00:00"),
                               QUuid::createUuid().toString(), QUuid(), std::make_shared<IC_StaticData>(),
                               nullptr, 0);
    EXPECT_FALSE(waveform.hasValidMetaData());
    EXPECT_EQ(waveform.numSamples(), 0);
    EXPECT_EQ(waveform.numSegments(), 0);
    EXPECT_EQ(waveform.getMetadata().gain, 1.0);
    EXPECT_EQ(waveform.ServerAddress(), QStringLiteral("local"));
    EXPECT_EQ(waveform.XUnit(), QStringLiteral("s"));
    waveform.setMetadata(WaveformTestData::TraceMetaData{});
    EXPECT_TRUE(waveform.hasValidMetaData());
    try {
        IC_StaticWaveform without(QStringLiteral("x"), QString(), QUuid(), nullptr, nullptr, 0);
        FAIL() << "made without record";
    } catch (const Z_Exception& failure) {
        EXPECT_EQ(failure.ErrorCode(), 0x800A1001u);
        EXPECT_STREQ(failure.ErrorMessage().Data(),
                     "IC_StaticWaveform allocation failed. Invalid IC_StaticData pointer");
    }
}

TEST(IC_Waveform, SummaryTexts)
{
    WaveformTestData data(1, 2, 10);
    data.metadata.year = 2009;
    data.metadata.month = 3;
    data.metadata.day = 4;
    data.metadata.hour = 5;
    data.metadata.minute = 6;
    data.metadata.second = 7;
    data.metadata.millisecond = 250;
    StaticTrace trace(data);
    const QString info = trace.waveform->Info();
    EXPECT_TRUE(info.startsWith(QStringLiteral("<br>2 x 10 samples<br>"))) << info.toStdString();
    EXPECT_TRUE(info.endsWith(QStringLiteral("<br>2009-3-4T5:6:7.25"))) << info.toStdString();
    EXPECT_FALSE(trace.waveform->SegmentInfo(-1).contains(QStringLiteral("Segment")));
    EXPECT_TRUE(
        trace.waveform->SegmentInfo(1).startsWith(QStringLiteral("<br>2 x 10 samples<br>Segment #1<br>")));
    EXPECT_TRUE(trace.waveform->SegmentInfo(1).endsWith(QStringLiteral("<br>2009-3-4T5:6:7.25")));
}

TEST(IC_Waveform, AnEightBitSampleConvertsWithTheMetadataProducts)
{
    WaveformTestData::TraceMetaData meta{};
    meta.sampleSize = 1;
    meta.gain = 2;
    meta.offset = 1;
    meta.attenuation = 1;
    meta.scaleFactor = 1;
    meta.scale2ndFactor = 1;
    meta.scaleOffset = 0.5;
    const int8_t raw = -3;
    double value = 0;
    IC_Waveform::ConvertSamples(&value, reinterpret_cast<const uint8_t*>(&raw), 1, meta);
    EXPECT_EQ(value, -4.5);
    meta.sampleSize = 3;
    value = 42;
    IC_Waveform::ConvertSamples(&value, reinterpret_cast<const uint8_t*>(&raw), 1, meta);
    EXPECT_EQ(value, 42);
}

// Samples 10 to 19 of 2-byte samples: 20 bytes raw, 80 bytes as doubles;
// nothing is written past them.
TEST(IC_Waveform, DataRangesWriteTheirCountOfRawSamplesOrDoubles)
{
    const WaveformTestData data(2, 1, 100);
    StaticTrace trace(data);
    const QByteArray request = trace.RangeRequest(0, 10, 10);
    for (bool raw : {true, false}) {
        trace.waveform->SetRaw(raw);
        QByteArray reply;
        ASSERT_TRUE(trace.waveform->sendSyncRequest(request, reply));
        std::vector<uint8_t> buffer(100, 0xEE);
        IC_SegmentDescriptor descriptor{};
        EXPECT_EQ(trace.waveform->DataRangeFromReply(reply, request, 0, 10, 19, buffer.data(), descriptor),
                  QString());
        const size_t written = raw ? 20 : 80;
        EXPECT_EQ(std::count(buffer.begin() + long(written), buffer.end(), 0xEE), long(100 - written));
        EXPECT_NE(buffer[written - 1], 0xEE);
        EXPECT_EQ(descriptor.timeStampLo, 1000u);
        EXPECT_EQ(descriptor.timeStampHi, 7u);
    }
}

TEST(IC_Waveform, EnvelopesWriteOnePairPerInterval)
{
    const WaveformTestData data(1, 1, 100);
    StaticTrace trace(data);
    const QByteArray request = trace.EnvelopeRequest(0, {0, 10, 20, 30, 40});
    for (bool raw : {true, false}) {
        trace.waveform->SetRaw(raw);
        QByteArray reply;
        ASSERT_TRUE(trace.waveform->sendSyncRequest(request, reply));
        std::vector<uint8_t> buffer(100, 0xEE);
        IC_SegmentDescriptor descriptor{};
        int32_t boundaries[] = {0, 10, 20, 30, 40};
        EXPECT_EQ(
            trace.waveform->EnvelopeFromReply(reply, request, 0, boundaries, 5, buffer.data(), descriptor),
            QString());
        const long written = raw ? 8 : 64;
        EXPECT_EQ(std::count(buffer.begin() + written, buffer.end(), 0xEE), 100 - written);
    }
}

// A channel whose scales invert the signal (a negative gain, scale factor or
// attenuation) turns the raw minimum of an interval into its physical
// maximum: read in physical units, each pair still gives the interval's
// minimum first, as the physical samples of the interval have it.
TEST(IC_Waveform, PhysicalEnvelopesGiveTheMinimumFirstWhateverTheSignOfTheScales)
{
    struct Scales
    {
        double gain;
        double scaleFactor;
        double attenuation;
    };
    const Scales cases[] = {{0.5, 1.5, 2.0},  {-0.5, 1.5, 2.0},  {0.5, -1.0, 2.0},
                            {0.5, 1.5, -2.0}, {-0.5, -1.5, 2.0}, {-0.5, -1.5, -2.0}};
    const std::vector<int32_t> boundaries = {0, 7, 50, 51, 120, 199};
    for (const int32_t width : {1, 2, 4, 8}) {
        for (const Scales& scales : cases) {
            SCOPED_TRACE(testing::Message() << width << " bytes, gain " << scales.gain << ", scale factor "
                                            << scales.scaleFactor << ", attenuation " << scales.attenuation);
            WaveformTestData data(width, 1, 200, uint32_t(width) * 31);
            data.metadata.gain = scales.gain;
            data.metadata.scaleFactor = scales.scaleFactor;
            data.metadata.attenuation = scales.attenuation;
            StaticTrace trace(data);
            trace.waveform->SetRaw(false);
            IC_SegmentDescriptor descriptor{};

            const QByteArray rangeRequest = trace.RangeRequest(0, 0, 200);
            QByteArray rangeReply;
            ASSERT_TRUE(trace.waveform->sendSyncRequest(rangeRequest, rangeReply));
            std::vector<double> physical(200);
            ASSERT_EQ(trace.waveform->DataRangeFromReply(rangeReply, rangeRequest, 0, 0, 199, physical.data(),
                                                         descriptor),
                      QString());

            const QByteArray envelopeRequest = trace.EnvelopeRequest(0, boundaries);
            QByteArray envelopeReply;
            ASSERT_TRUE(trace.waveform->sendSyncRequest(envelopeRequest, envelopeReply));
            std::vector<int32_t> asked = boundaries;
            std::vector<double> pairs(2 * (boundaries.size() - 1));
            ASSERT_EQ(trace.waveform->EnvelopeFromReply(envelopeReply, envelopeRequest, 0, asked.data(),
                                                        int32_t(asked.size()), pairs.data(), descriptor),
                      QString());
            for (size_t k = 0; k + 1 < boundaries.size(); ++k) {
                const auto [low, high] = std::minmax_element(physical.begin() + boundaries[k],
                                                             physical.begin() + boundaries[k + 1] + 1);
                EXPECT_EQ(pairs[2 * k], *low) << "interval " << k;
                EXPECT_EQ(pairs[2 * k + 1], *high) << "interval " << k;
            }
        }
    }
}

// Two envelope parts of three boundaries: the second part's values follow
// the first part's four.
TEST(IC_Waveform, ConvertingARepliesPartsKeepsThemInOrder)
{
    const WaveformTestData data(2, 1, 100);
    StaticTrace trace(data);
    MVP_TraceDataRequestBuilder request;
    trace.waveform->BeginTraceGroup(request);
    const int32_t first[] = {0, 10, 20};
    const int32_t second[] = {50, 60, 70};
    request.AddEnvelope(0, first, 3);
    request.AddEnvelope(0, second, 3);
    QString identifier;
    const QByteArray raw = trace.record->BuildReply(request.Bytes(), identifier);
    ASSERT_FALSE(raw.isEmpty());
    QByteArray converted;
    IC_Waveform::ConvertReply(converted, raw + request.Bytes());
    const MVP_TraceDataReply rawView(reinterpret_cast<const uint8_t*>(raw.constData()), size_t(raw.size()));
    const auto offset = rawView.Samples() - reinterpret_cast<const uint8_t*>(raw.constData());
    ASSERT_EQ(converted.size(), (raw.size() + request.Bytes().size()) * 4);
    EXPECT_EQ(converted.left(offset), raw.left(offset)) << "header, metadata and entries stay";
    std::vector<double> expected(8);
    IC_Waveform::ConvertSamples(expected.data(), rawView.Samples(), 8, data.metadata);
    std::vector<double> values(8);
    std::memcpy(values.data(), converted.constData() + offset, 64);
    EXPECT_EQ(values, expected);

    // A first part without values (one boundary) converts nothing; the
    // values of the part behind it still follow the entries.
    MVP_TraceDataRequestBuilder withEmptyPart;
    trace.waveform->BeginTraceGroup(withEmptyPart);
    withEmptyPart.AddEnvelope(0, first, 1);
    withEmptyPart.AddEnvelope(0, second, 3);
    const QByteArray rawWithEmptyPart = trace.record->BuildReply(withEmptyPart.Bytes(), identifier);
    ASSERT_FALSE(rawWithEmptyPart.isEmpty());
    IC_Waveform::ConvertReply(converted, rawWithEmptyPart + withEmptyPart.Bytes());
    const MVP_TraceDataReply emptyPartView(reinterpret_cast<const uint8_t*>(rawWithEmptyPart.constData()),
                                           size_t(rawWithEmptyPart.size()));
    const auto emptyPartOffset =
        emptyPartView.Samples() - reinterpret_cast<const uint8_t*>(rawWithEmptyPart.constData());
    std::vector<double> secondValues(4);
    std::memcpy(secondValues.data(), converted.constData() + emptyPartOffset, 32);
    EXPECT_EQ(secondValues, std::vector<double>(expected.begin() + 4, expected.end()));

    QByteArray untouched = QByteArrayLiteral("kept");
    MVP_TraceDataRequestBuilder metadata;
    metadata.Begin(MVP_TraceDataRequest::Metadata);
    IC_Waveform::ConvertReply(untouched,
                              trace.record->BuildReply(metadata.Bytes(), identifier) + metadata.Bytes());
    EXPECT_EQ(untouched, QByteArrayLiteral("kept"));
}

TEST(IC_Waveform, DecodingChecksTheReplyInOrder)
{
    const WaveformTestData data(2, 2, 100);
    StaticTrace trace(data);
    trace.waveform->SetRaw(true);
    const QByteArray request = trace.RangeRequest(0, 10, 10);
    QByteArray good;
    ASSERT_TRUE(trace.waveform->sendSyncRequest(request, good));
    const auto changed = [&](size_t offset, int32_t value) {
        QByteArray copy = good;
        MVP_LittleEndian::PutInt32(reinterpret_cast<uint8_t*>(copy.data()) + offset, value);
        return copy;
    };
    QByteArray cut = good;
    cut.chop(2);
    MVP_LittleEndian::PutUInt32(reinterpret_cast<uint8_t*>(cut.data()), uint32_t(cut.size()));
    QByteArray twoParts;
    ASSERT_TRUE(trace.waveform->sendSyncRequest(data.RangeRequest(10, 10), twoParts));
    // Samples of a width no buffer takes are not copied, yet the entry must
    // still lie in the reply: here it ends right after the entry count.
    QByteArray oddWidthWithoutEntry = changed(52 + 16, 3).left(52 + 480 + 4);
    MVP_LittleEndian::PutUInt32(reinterpret_cast<uint8_t*>(oddWidthWithoutEntry.data()),
                                uint32_t(oddWidthWithoutEntry.size()));
    struct Case
    {
        QByteArray reply;
        QByteArray request;
        int32_t last;
        QString expected;
    };
    const Case cases[] = {
        {QByteArray(), request, 19, WaveformError("No valid data in waveform response.")},
        {changed(44, 0), request, 19,
         QStringLiteral("[error=[status=-2146807781][msg=\"Unable to treat the request.\"]]")},
        {changed(44, 1), request, 19,
         QStringLiteral("[error=[status=-2146807782][msg=\"The reply contains only metadata.\"]]")},
        {changed(48, 3), request, 19, WaveformError("Data type not supported (bad waveform object).")},
        {twoParts, request, 19, WaveformError("Multiple segments in response.")},
        {good, trace.EnvelopeRequest(0, {1, 2}), 19, WaveformError("Bad waveform type")},
        {good, QByteArray(), 19, WaveformError("Bad waveform type")},
        {good, request, 20, WaveformError("Waveform response structure error( bad count field)")},
        {cut, request, 19, WaveformError("Waveform response structure error( bad count field)")},
        {good.left(40), request, 19, WaveformError("Bad reply format")},
        {oddWidthWithoutEntry, request, 19, WaveformError("Bad reply format")},
    };
    for (const Case& example : cases) {
        std::vector<uint8_t> buffer(20, 0xEE);
        IC_SegmentDescriptor descriptor{};
        descriptor.timeStampHi = 99;
        EXPECT_EQ(trace.waveform->DataRangeFromReply(example.reply, example.request, 0, 10, example.last,
                                                     buffer.data(), descriptor),
                  example.expected);
        EXPECT_EQ(buffer, std::vector<uint8_t>(20, 0xEE));
        EXPECT_EQ(descriptor.timeStampHi, 99u);
    }
}

// A reply whose samples end before the count its part asks for is refused
// whether it is read as raw samples or in volts: converted, its values lie
// in a larger array, whose size says nothing about how many the reply held.
TEST(IC_Waveform, ACutReplyIsRefusedInVoltsAsInRawSamples)
{
    const WaveformTestData data(2, 1, 100);
    StaticTrace trace(data);
    trace.waveform->SetRaw(true);
    QByteArray good;
    const QByteArray range = trace.RangeRequest(0, 10, 10);
    ASSERT_TRUE(trace.waveform->sendSyncRequest(range, good));
    std::vector<int32_t> boundaries{0, 5, 9};
    const QByteArray envelope = trace.EnvelopeRequest(0, boundaries);
    QByteArray goodEnvelope;
    ASSERT_TRUE(trace.waveform->sendSyncRequest(envelope, goodEnvelope));
    const auto cut = [](QByteArray reply, int bytes) {
        reply.chop(bytes);
        MVP_LittleEndian::PutUInt32(reinterpret_cast<uint8_t*>(reply.data()), uint32_t(reply.size()));
        return reply;
    };
    const QString refused = WaveformError("Waveform response structure error( bad count field)");
    for (const int bytes : {2, 10, 20}) {
        for (const bool raw : {true, false}) {
            trace.waveform->SetRaw(raw);
            QByteArray rangeReply = cut(good, bytes);
            QByteArray envelopeReply = cut(goodEnvelope, bytes > 8 ? 8 : bytes);
            if (!raw) {
                IC_Waveform::ConvertReply(rangeReply, rangeReply + range);
                IC_Waveform::ConvertReply(envelopeReply, envelopeReply + envelope);
            }
            std::vector<uint8_t> buffer(80, 0xEE);
            IC_SegmentDescriptor descriptor{};
            EXPECT_EQ(
                trace.waveform->DataRangeFromReply(rangeReply, range, 0, 10, 19, buffer.data(), descriptor),
                refused)
                << bytes << " bytes cut, raw " << raw;
            EXPECT_EQ(trace.waveform->EnvelopeFromReply(envelopeReply, envelope, 0, boundaries.data(), 3,
                                                        buffer.data(), descriptor),
                      refused)
                << bytes << " bytes cut, raw " << raw;
            EXPECT_EQ(buffer, std::vector<uint8_t>(80, 0xEE)) << bytes << " bytes cut, raw " << raw;
        }
    }
}

TEST(IC_Waveform, EnvelopeDecodingChecksTheRequest)
{
    const WaveformTestData data(2, 1, 100);
    StaticTrace trace(data);
    const QByteArray request = trace.EnvelopeRequest(0, {0, 5, 9});
    QByteArray reply;
    ASSERT_TRUE(trace.waveform->sendSyncRequest(request, reply));
    MVP_TraceDataRequestBuilder metadata;
    metadata.Begin(MVP_TraceDataRequest::Metadata);
    struct Case
    {
        QByteArray request;
        int32_t count;
        const char* message;
    };
    const Case cases[] = {
        {QByteArray(), 3, "Bad reply format"},
        {metadata.Bytes(), 3, "Bad reply format (no YT part)"},
        {trace.RangeRequest(0, 0, 4), 3, "Bad waveform type"},
        {request, 4, "Waveform response structure error( bad count field)"},
    };
    for (const Case& example : cases) {
        std::vector<double> buffer(4, -1);
        IC_SegmentDescriptor descriptor{};
        EXPECT_EQ(trace.waveform->EnvelopeFromReply(reply, example.request, 0, nullptr, example.count,
                                                    buffer.data(), descriptor),
                  WaveformError(example.message));
        EXPECT_EQ(buffer, std::vector<double>(4, -1));
    }
}

// A persistence reply whose matrix, a plane per segment, would pass 64 bits
// is refused: its size wrapped, here to no byte at all, and the reply was
// taken whole with its matrix of 2^36 cells per segment.
TEST(IC_Waveform, APersistenceReplyOfAMatrixPastSixtyFourBitsIsRefused)
{
    const WaveformTestData data(1, 2, 100);
    StaticTrace trace(data);
    MVP_TraceDataRequestBuilder request;
    request.Begin(MVP_TraceDataRequest::Persistence);
    request.AddPersistenceMatrix(MVP_PersistencePart::PlanePerSegment, 0, 1e-9, 262144, 1, -1e-3, 262144);
    const uint8_t* part = request.Data() + MVP_TraceDataRequest::HeaderSize;
    MVP_TraceDataReply::TraceMetaData metadata = data.metadata;
    metadata.nbrSegments = 1 << 28;
    MVP_TraceDataReplyBuilder reply;
    const std::array<int32_t, 10> words = trace.waveform->HeaderWords(0, 0);
    std::array<int32_t, 8> identifiers{};
    std::copy_n(words.begin(), identifiers.size(), identifiers.begin());
    reply.WriteHeader(MVP_TraceDataReply::MetadataWithData, MVP_TraceDataRequest::Persistence, identifiers,
                      0);
    MVP_TraceDataReply::TraceMetaData::Image image;
    metadata.ToImage(image);
    reply.Append(image.data(), uint32_t(image.size()));
    uint8_t header[16];
    for (const int32_t offset : {0, 4, 8, 12})
        MVP_LittleEndian::PutInt32(header + offset, offset % 8 == 0 ? 0 : 262144);
    reply.Append(header, sizeof header);
    ASSERT_TRUE(trace.waveform->TakeReplyMetadata(reply.Bytes()));
    ASSERT_EQ(trace.waveform->numSegments(), 1 << 28);
    int32_t first = -1, second = -1, third = -1, fourth = -1;
    uint8_t buffer[16] = {};
    EXPECT_EQ(trace.waveform->PersistenceFromReply(reply.Bytes(), part, first, second, third, fourth, buffer),
              WaveformError("Waveform response structure error( bad count field)"));
    EXPECT_EQ(second, -1);
    EXPECT_EQ(fourth, -1);
}

// An asynchronous reply of a static waveform reaches the reply signal only
// from the event loop, followed by the request it answers.
TEST(IC_Waveform, StaticRepliesArriveOnlyFromTheEventLoop)
{
    const WaveformTestData data(2, 1, 100);
    StaticTrace trace(data);
    trace.waveform->SetRaw(true);
    std::vector<std::tuple<IC_RequestHandle, QByteArray, QByteArray>> received;
    QObject::connect(trace.waveform->changedSignalHolder(), &IC_Signal::signal,
                     [&](IC_RequestHandle handle, const QByteArray& reply, const QByteArray& request) {
                         received.emplace_back(handle, reply, request);
                     });
    const QByteArray request = trace.RangeRequest(0, 0, 10);
    trace.waveform->sendRequest(request, 7);
    trace.waveform->requestData(request);
    EXPECT_TRUE(received.empty());
    QCoreApplication::sendPostedEvents(trace.waveform.get(), IC_ForwardReplyEvent::EventType);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(std::get<0>(received[0]), 7u);
    EXPECT_EQ(std::get<0>(received[1]), 0u);
    EXPECT_EQ(std::get<2>(received[0]), request);
    std::vector<int16_t> samples(10);
    IC_SegmentDescriptor descriptor{};
    EXPECT_EQ(trace.waveform->DataRangeFromReply(std::get<1>(received[0]), std::get<2>(received[0]), 0, 0, 9,
                                                 samples.data(), descriptor),
              QString());
    EXPECT_EQ(std::memcmp(samples.data(), data.segments[0].data(), 20), 0);

    // A request the record refuses gets no reply.
    trace.waveform->sendRequest(trace.RangeRequest(0, 95, 10), 8);
    QCoreApplication::sendPostedEvents(trace.waveform.get(), IC_ForwardReplyEvent::EventType);
    EXPECT_EQ(received.size(), 2u);
}

// A reply reaches its trace from the host's event loop, where an exception
// let out ends the program: one whose delivery runs out of memory is
// dropped, as a reply that does not read, and the next reply reaches the
// reply signal.
TEST(IC_Waveform, AReplyWhoseDeliveryRunsOutOfMemoryLetsNoExceptionOutAndTheNextArrives)
{
    const WaveformTestData data(2, 1, 100);
    StaticTrace trace(data);
    int received = 0;
    IC_RequestHandle last = 0;
    QObject::connect(trace.waveform->changedSignalHolder(), &IC_Signal::signal,
                     [&](IC_RequestHandle handle, const QByteArray&, const QByteArray&) {
                         ++received;
                         last = handle;
                     });
    const QByteArray request = trace.RangeRequest(0, 0, 10);
    for (long number = 1;; ++number) {
        SCOPED_TRACE("allocation " + std::to_string(number));
        trace.waveform->sendRequest(request, 7);
        bool thrown = false;
        bool reached = false;
        {
            const failing_allocations::FailingAllocations failure(number, true);
            try {
                QCoreApplication::sendPostedEvents(trace.waveform.get(), IC_ForwardReplyEvent::EventType);
            } catch (...) {
                thrown = true;
            }
            reached = failing_allocations::failed;
        }
        EXPECT_FALSE(thrown);
        received = 0;
        trace.waveform->sendRequest(request, 8);
        QCoreApplication::sendPostedEvents(trace.waveform.get(), IC_ForwardReplyEvent::EventType);
        EXPECT_EQ(received, 1);
        EXPECT_EQ(last, 8u);
        if (!reached) {
            break;
        }
    }
}

// Converted samples, ranges and envelopes against numpy on random samples of
// every width; the raw and the physical reads agree.
TEST(IC_Waveform, ConversionsRangesAndEnvelopesAgreeWithNumpy)
{
    const QString python = ExternalTool::Python({QStringLiteral("numpy")});
    if (python.isEmpty())
        MV_SKIP_FOR_MISSING_TOOL() << "Python with numpy is not installed";
    TestFolder folder;
    std::mt19937 random(67);
    for (int32_t width : {1, 2, 4, 8}) {
        SCOPED_TRACE(width);
        const int32_t samples = 5000;
        const WaveformTestData data(width, 1, samples, uint32_t(width) * 17);
        StaticTrace trace(data);
        const int32_t first = int32_t(random() % 1000);
        const int32_t last = first + 1000 + int32_t(random() % 3000);
        std::vector<int32_t> boundaries = {first};
        while (boundaries.back() < last)
            boundaries.push_back(std::min(last, boundaries.back() + 1 + int32_t(random() % 200)));

        const QString samplesPath = folder.PathOf(QStringLiteral("samples%1.bin").arg(width));
        QFile file(samplesPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(data.segments[0].data()), qint64(data.segments[0].size()));
        file.close();
        QStringList boundaryTexts;
        for (int32_t boundary : boundaries)
            boundaryTexts.append(QString::number(boundary));
        const auto& m = data.metadata;
        const auto result = ExternalTool::RunPython(
            python, QStringLiteral(R"(
import sys, numpy
path, width, first, last = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
g, o, a, s1, s2, so = (float(v) for v in sys.argv[5:11])
bounds = [int(v) for v in sys.argv[11].split(",")]
raw = numpy.fromfile(path, dtype={1: "<i1", 2: "<i2", 4: "<i4", 8: "<f8"}[width])
c = g * s1 * s2 * a
d = o * s1 * s2 * a + so
physical = raw[first:last + 1].astype(numpy.float64) * c + d
physical.tofile(path + ".range")
pairs = []
for lo, hi in zip(bounds, bounds[1:]):
    part = raw[lo:hi + 1]
    pairs += [part.min(), part.max()]
numpy.array(pairs, dtype=raw.dtype).tofile(path + ".envelope")
)"),
            {samplesPath, QString::number(width), QString::number(first), QString::number(last),
             QString::number(m.gain, 'g', 17), QString::number(m.offset, 'g', 17),
             QString::number(m.attenuation, 'g', 17), QString::number(m.scaleFactor, 'g', 17),
             QString::number(m.scale2ndFactor, 'g', 17), QString::number(m.scaleOffset, 'g', 17),
             boundaryTexts.join(QLatin1Char(','))});
        ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
        const auto readFile = [](const QString& path) {
            QFile in(path);
            EXPECT_TRUE(in.open(QIODevice::ReadOnly));
            return in.readAll();
        };

        const int32_t count = last - first + 1;
        const QByteArray rangeRequest = trace.RangeRequest(0, first, count);
        std::vector<double> physical(static_cast<size_t>(count));
        std::vector<uint8_t> raw(size_t(count) * size_t(width));
        IC_SegmentDescriptor descriptor{};
        for (bool asRaw : {false, true}) {
            trace.waveform->SetRaw(asRaw);
            QByteArray reply;
            ASSERT_TRUE(trace.waveform->sendSyncRequest(rangeRequest, reply));
            void* buffer = asRaw ? static_cast<void*>(raw.data()) : static_cast<void*>(physical.data());
            ASSERT_EQ(
                trace.waveform->DataRangeFromReply(reply, rangeRequest, 0, first, last, buffer, descriptor),
                QString());
        }
        const QByteArray numpyRange = readFile(samplesPath + QStringLiteral(".range"));
        ASSERT_EQ(numpyRange.size(), qsizetype(count) * 8);
        EXPECT_EQ(std::memcmp(numpyRange.constData(), physical.data(), size_t(numpyRange.size())), 0);
        std::vector<double> fromRaw(static_cast<size_t>(count));
        IC_Waveform::ConvertSamples(fromRaw.data(), raw.data(), count, data.metadata);
        EXPECT_EQ(fromRaw, physical);

        const QByteArray envelopeRequest = trace.EnvelopeRequest(0, boundaries);
        const size_t pairs = boundaries.size() - 1;
        std::vector<uint8_t> rawPairs(pairs * 2 * size_t(width));
        std::vector<double> physicalPairs(pairs * 2);
        for (bool asRaw : {true, false}) {
            trace.waveform->SetRaw(asRaw);
            QByteArray reply;
            ASSERT_TRUE(trace.waveform->sendSyncRequest(envelopeRequest, reply));
            void* buffer =
                asRaw ? static_cast<void*>(rawPairs.data()) : static_cast<void*>(physicalPairs.data());
            ASSERT_EQ(trace.waveform->EnvelopeFromReply(reply, envelopeRequest, 0, boundaries.data(),
                                                        int32_t(boundaries.size()), buffer, descriptor),
                      QString());
        }
        const QByteArray numpyEnvelope = readFile(samplesPath + QStringLiteral(".envelope"));
        ASSERT_EQ(size_t(numpyEnvelope.size()), rawPairs.size());
        EXPECT_EQ(std::memcmp(numpyEnvelope.constData(), rawPairs.data(), rawPairs.size()), 0);
        std::vector<double> convertedPairs(pairs * 2);
        IC_Waveform::ConvertSamples(convertedPairs.data(), rawPairs.data(), int64_t(pairs * 2),
                                    data.metadata);
        EXPECT_EQ(convertedPairs, physicalPairs);
    }
}

// A reply that names another waveform is dropped: no metadata taken, nothing
// forwarded.
TEST(IC_Waveform, AReplyForAnotherWaveformIsDropped)
{
    const WaveformTestData data(2, 1, 100);
    StaticTrace trace(data);
    IC_StaticWaveform other(trace.identifier, QUuid::createUuid().toString(), QUuid(), trace.record, nullptr,
                            0);
    int forwarded = 0;
    QObject::connect(other.changedSignalHolder(), &IC_Signal::signal, [&] { ++forwarded; });
    const QByteArray request = trace.waveform->MetadataRequest();
    QByteArray reply;
    ASSERT_TRUE(trace.waveform->sendSyncRequest(request, reply));
    QCoreApplication::postEvent(&other, new IC_ForwardReplyEvent(3, reply + request));
    QCoreApplication::sendPostedEvents(&other, IC_ForwardReplyEvent::EventType);
    EXPECT_EQ(forwarded, 0);
    EXPECT_FALSE(other.hasValidMetaData());
    const QByteArray own = other.MetadataRequest();
    ASSERT_TRUE(other.sendSyncRequest(own, reply));
    QCoreApplication::postEvent(&other, new IC_ForwardReplyEvent(4, reply + own));
    QCoreApplication::sendPostedEvents(&other, IC_ForwardReplyEvent::EventType);
    EXPECT_EQ(forwarded, 1);
    EXPECT_TRUE(other.hasValidMetaData());
}

// A live trace's request that nothing answers (no server in this process)
// still counts as sent: the reply comes back empty, never as a failed send.
TEST(IC_Waveform, AnUnansweredLiveRequestIsSentWithAnEmptyReply)
{
    ASSERT_FALSE(IS_InstrumentServer::exists());
    IC_LiveWaveform live(QStringLiteral("CHS::2::ch1"), QUuid::createUuid().toString(), QUuid().toString(),
                         nullptr, QString(), 0);
    QByteArray reply = QByteArrayLiteral("kept");
    EXPECT_TRUE(live.sendSyncRequest(live.MetadataRequest(), reply));
    EXPECT_TRUE(reply.isEmpty());
    EXPECT_FALSE(live.hasValidMetaData());
}
