#include "ArrayAllocationCeilingNew.h"
#include "DescriptorTemplate.h"
#include "IS_DataArrayRspConstructor.h"
#include "IS_MemoryManager.h"
#include "IS_Waveform.h"
#include "IS_WaveformProducerConsumerBase.h"
#include "IS_WaveformResponseConstructor.h"
#include "MVP_LittleEndian.h"
#include "MVP_TraceDataReply.h"
#include "MVP_TraceDataReplyBuilder.h"
#include "MVP_TraceDataRequest.h"
#include "MVP_TraceDataRequestBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <chrono>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <thread>

// GCC names ThreadSanitizer by a macro, clang by a feature.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define IS_TEST_THREAD_SANITIZER
#endif
#endif
#include <vector>

using LE = MVP_LittleEndian;

// A waveform of 4 segments of 1000 two-byte samples in 2 slots, registered
// with the memory manager beside its instrument's standard pool. Slot s
// holds acquisition 10 + s, sample k of segment g is g·1000 + k and every
// segment lies at position 0.
class ResponseConstructorTest : public ::testing::Test
{
protected:
    static constexpr int32_t segments = 4;
    static constexpr int32_t samples = 1000;

    void SetUp() override
    {
        static std::atomic<int> counter = 0;
        serial = QStringLiteral("RSP%1").arg(++counter);
        const auto image = DescriptorTemplate(2, segments, samples);
        waveform = IS_MemoryManager::instance()->WaveformArray(QStringLiteral("CHS::%1::ch1").arg(serial),
                                                               uint64_t{samples} * segments, segments, 2, 16,
                                                               image.data(), 14, 2, 0);
        ASSERT_TRUE(waveform);
        pool = IS_MemoryManager::instance()->ProducerConsumer(serial, false, 2);
        ASSERT_TRUE(pool);
        for (int32_t slot = 0; slot < 2; ++slot) {
            ASSERT_TRUE(waveform->Allocate(samples, 2, segments, 16, slot));
            LE::PutInt32(waveform->SlotDescriptor(slot), 1);
            LE::PutInt32(waveform->SlotDescriptor(slot) + 4, 10 + slot);
            for (int32_t segment = 0; segment < segments; ++segment) {
                for (int32_t k = 0; k < samples; ++k) {
                    const auto value = static_cast<int16_t>(segment * 1000 + k);
                    std::memcpy(waveform->Data(segment, slot) + 2 * k, &value, 2);
                }
                // The pool's memory comes as the heap leaves it: a segment's
                // position (its header's first real) is set as a readout
                // sets it, or persistence would place the segment by
                // whatever an earlier test left there.
                std::memset(waveform->SegmentHeader(segment, slot), 0, 16);
            }
        }
        constructor = dynamic_cast<IS_WaveformResponseConstructor*>(&waveform->ResponseConstructor());
        ASSERT_NE(constructor, nullptr);
    }

    void TearDown() override
    {
        IS_MemoryManager::instance()->Release(QStringLiteral("CHS::%1::ch1").arg(serial));
        IS_MemoryManager::instance()->Release(serial);
    }

    // A trace request whose cached metadata are the slot's.
    void BeginTrace(MVP_TraceDataRequestBuilder& request, uint32_t minimumAcquisition = 0, int32_t slot = 0)
    {
        const auto meta = Meta(slot);
        request.Begin(MVP_TraceDataRequest::TraceData);
        request.SetHeaderParameters({1, 2, 3, 4, 5, 6, 7, 8, 0, static_cast<int32_t>(minimumAcquisition)});
        request.AddTraceGroup(meta.nbrSegments, meta.samplingFrequency, meta.delay, meta.timeOffset,
                              meta.time2ndOffset, meta.time3rdOffset, meta.nbrSamples);
    }

    MVP_TraceDataReply::TraceMetaData Meta(int32_t slot) const
    {
        MVP_TraceDataReply::TraceMetaData::Image image{};
        std::memcpy(image.data(), waveform->SlotDescriptor(slot), image.size());
        return MVP_TraceDataReply::TraceMetaData::FromImage(image);
    }

    int32_t Build(const MVP_TraceDataRequestBuilder& request, int32_t slot = 0)
    {
        return constructor->BuildReply(MVP_TraceDataRequest(request.Data(), request.Size()), reply, slot);
    }

    QString serial;
    std::shared_ptr<IS_Waveform> waveform;
    std::shared_ptr<IS_WaveformProducerConsumerBase> pool;
    IS_WaveformResponseConstructor* constructor = nullptr;
    MVP_TraceDataReplyBuilder reply;
};

TEST_F(ResponseConstructorTest, AMetadataRequestAlwaysGetsHeaderAndDescriptor)
{
    MVP_TraceDataRequestBuilder request;
    request.Begin(MVP_TraceDataRequest::Metadata);
    request.SetHeaderParameters({1, 2, 3, 4, 5, 6, 7, 8, 0, -1});
    ASSERT_EQ(Build(request), IS_DataArrayRspConstructor::Sent);
    ASSERT_EQ(reply.Size(), 532u);
    const MVP_TraceDataReply view(reply.Data(), reply.Size());
    EXPECT_EQ(view.ReplyKind(), MVP_TraceDataReply::MetadataWithData);
    EXPECT_EQ(view.RequestKind(), MVP_TraceDataRequest::Metadata);
    EXPECT_EQ(std::memcmp(view.Metadata(), waveform->SlotDescriptor(0), 480), 0);
    EXPECT_EQ(LE::Int32(reply.Data() + 12), 1);
    EXPECT_EQ(LE::Int32(reply.Data() + 40), 8);
}

TEST_F(ResponseConstructorTest, OldDataAndChangedMetadata)
{
    MVP_TraceDataRequestBuilder request;
    BeginTrace(request, 11);
    request.AddDataRange(0, 0, 10);
    EXPECT_EQ(Build(request), IS_DataArrayRspConstructor::NothingToSend);
    EXPECT_EQ(Build(request, 1), IS_DataArrayRspConstructor::Sent);

    const auto meta = Meta(0);
    request.Begin(MVP_TraceDataRequest::TraceData);
    request.AddTraceGroup(segments, meta.samplingFrequency * 2, meta.delay, meta.timeOffset,
                          meta.time2ndOffset, meta.time3rdOffset, samples);
    request.AddDataRange(0, 0, 10);
    ASSERT_EQ(Build(request), IS_DataArrayRspConstructor::Sent);
    EXPECT_EQ(reply.Size(), 532u);
    EXPECT_EQ(MVP_TraceDataReply(reply.Data(), reply.Size()).ReplyKind(), MVP_TraceDataReply::MetadataOnly);
}

// The acquisition numbers are the instrument's 32-bit count, which goes on
// from 0 past its top: a client that last read acquisition 2^32 - 1 asks for
// at least that one, and the acquisitions counted after the wrap are newer,
// as those before it are older. A minimum of 0 asks for any acquisition.
TEST_F(ResponseConstructorTest, AcquisitionsAreWeighedAcrossTheWrapOfTheirCount)
{
    struct Case
    {
        const char* name;
        uint32_t held;
        uint32_t minimum;
        int32_t result;
    };
    constexpr int32_t sent = IS_DataArrayRspConstructor::Sent;
    constexpr int32_t none = IS_DataArrayRspConstructor::NothingToSend;
    const Case cases[] = {
        {"the first after the wrap", 0, 0xFFFFFFFFu, sent},
        {"a few after the wrap", 5, 0xFFFFFFF0u, sent},
        {"the one asked for", 0xFFFFFFFFu, 0xFFFFFFFFu, sent},
        {"one before the one asked for", 0xFFFFFFFEu, 0xFFFFFFFFu, none},
        {"from before the wrap", 0xFFFFFFF0u, 5, none},
        {"past half the count", 0x80000005u, 0x7FFFFFF0u, sent},
        {"nothing received yet", 0x80000005u, 0, sent},
        {"older", 10, 11, none},
    };
    for (const Case& c : cases) {
        for (const int32_t kind : {MVP_TraceDataRequest::TraceData, MVP_TraceDataRequest::Persistence}) {
            LE::PutUInt32(waveform->SlotDescriptor(0) + 4, c.held);
            MVP_TraceDataRequestBuilder request;
            if (kind == MVP_TraceDataRequest::TraceData) {
                BeginTrace(request, c.minimum);
                request.AddDataRange(0, 0, 10);
            } else {
                request.Begin(MVP_TraceDataRequest::Persistence);
                request.SetHeaderParameters({1, 2, 3, 4, 5, 6, 7, 8, 0, static_cast<int32_t>(c.minimum)});
                request.AddPersistenceMatrix(0, 0, 1e-9, 100, 4000, -100, 50);
            }
            EXPECT_EQ(Build(request), c.result) << c.name << ", request kind " << kind;
        }
    }
}

TEST_F(ResponseConstructorTest, DataRangeAndEnvelopeOnOneSegment)
{
    MVP_TraceDataRequestBuilder request;
    BeginTrace(request);
    request.AddDataRange(2, 100, 100);
    std::vector<int32_t> indexes;
    for (int32_t k = 0; k <= 10; ++k) {
        indexes.push_back(k * 99);
    }
    request.AddEnvelope(2, indexes.data(), static_cast<int32_t>(indexes.size()));
    ASSERT_EQ(Build(request), IS_DataArrayRspConstructor::Sent);
    ASSERT_EQ(reply.Size(), 532u + 4 + 2 * 24 + 200 + 40);
    const MVP_TraceDataReply view(reply.Data(), reply.Size());
    ASSERT_EQ(view.EntryCount(), 2);
    EXPECT_EQ(LE::Int32(view.Entry(0)), 2);
    EXPECT_EQ(LE::Int32(view.Entry(1) + 4), 2000);
    const uint8_t* samplesAt = view.Samples();
    ASSERT_NE(samplesAt, nullptr);
    for (int32_t k = 0; k < 100; ++k) {
        int16_t value = 0;
        std::memcpy(&value, samplesAt + 2 * k, 2);
        ASSERT_EQ(value, 2100 + k);
    }
    int16_t firstMin = 0;
    std::memcpy(&firstMin, samplesAt + 200, 2);
    EXPECT_EQ(firstMin, 2000);
}

// Crafted parts and persistence requests: each is refused before any room
// is reserved, never read or written outside the slot.
TEST_F(ResponseConstructorTest, PartsOutsideTheSlotAreRefused)
{
    struct Case
    {
        const char* what;
        int32_t segment;
        int32_t first;
        int32_t count;
    };
    const Case cases[] = {
        {"segment 5 of 4", 5, 0, 10},
        {"negative segment", -1, 0, 10},
        {"negative first", 0, -1, 10},
        {"past the segment", 0, 990, 11},
        {"huge count", 0, 1, std::numeric_limits<int32_t>::max()},
        {"first and count past 32 bits", 0, std::numeric_limits<int32_t>::max(),
         std::numeric_limits<int32_t>::max()},
    };
    for (const Case& c : cases) {
        MVP_TraceDataRequestBuilder request;
        BeginTrace(request);
        request.AddDataRange(c.segment, c.first, c.count);
        EXPECT_EQ(Build(request), IS_DataArrayRspConstructor::NothingToSend) << c.what;
        EXPECT_LT(reply.Capacity(), 4096u) << c.what;
    }
    for (const int32_t badIndex : {-1, samples, std::numeric_limits<int32_t>::max()}) {
        MVP_TraceDataRequestBuilder request;
        BeginTrace(request);
        const std::array<int32_t, 3> indexes{0, badIndex, 10};
        request.AddEnvelope(0, indexes.data(), 3);
        EXPECT_EQ(Build(request), IS_DataArrayRspConstructor::NothingToSend) << badIndex;
    }
    MVP_TraceDataRequestBuilder request;
    BeginTrace(request);
    request.AddDataRange(0, 0, 10);
    LE::PutInt32(request.Data() + 56 + 48, 1000000);
    EXPECT_EQ(Build(request), IS_DataArrayRspConstructor::NothingToSend);
}

// Repeated parts would make a small request cost gigabytes of reply or
// minutes of work: the data ranges of one request may copy each sample of
// the slot once, its envelopes read each once (boundaries twice).
TEST_F(ResponseConstructorTest, ThePartsOfARequestReadTheSlotOnceAtMost)
{
    const std::array<int32_t, 2> whole{0, samples - 1};
    MVP_TraceDataRequestBuilder ranges;
    MVP_TraceDataRequestBuilder envelopes;
    BeginTrace(ranges);
    BeginTrace(envelopes);
    for (int32_t segment = 0; segment < segments; ++segment) {
        ranges.AddDataRange(segment, 0, samples);
        envelopes.AddEnvelope(segment, whole.data(), 2);
    }
    EXPECT_EQ(Build(ranges), IS_DataArrayRspConstructor::Sent);
    EXPECT_EQ(Build(envelopes), IS_DataArrayRspConstructor::Sent);
    ranges.AddDataRange(0, 0, 1);
    envelopes.AddEnvelope(0, whole.data(), 2);
    EXPECT_EQ(Build(ranges), IS_DataArrayRspConstructor::NothingToSend) << "the slot and one sample again";
    EXPECT_EQ(Build(envelopes), IS_DataArrayRspConstructor::NothingToSend) << "the slot and a segment again";

    std::vector<int32_t> backAndForth(IS_Waveform::MaxEnvelopeIndexes);
    for (size_t k = 0; k < backAndForth.size(); ++k) {
        backAndForth[k] = k % 2 == 0 ? 0 : samples - 1;
    }
    MVP_TraceDataRequestBuilder request;
    BeginTrace(request);
    request.AddEnvelope(0, backAndForth.data(), static_cast<int32_t>(backAndForth.size()));
    EXPECT_EQ(Build(request), IS_DataArrayRspConstructor::NothingToSend) << "one part, 5000 passes";
    EXPECT_LT(reply.Capacity(), 4096u);
}

TEST_F(ResponseConstructorTest, PersistenceClearThenAccumulate)
{
    MVP_TraceDataRequestBuilder request;
    request.Begin(MVP_TraceDataRequest::Persistence);
    request.AddPersistenceMatrix(3, 0, 1e-9, 100, 40000, -100, 50);
    ASSERT_EQ(Build(request), IS_DataArrayRspConstructor::Acknowledged);
    EXPECT_EQ(reply.Size(), 52u);

    // Rows from 4000 down to -1000: the slot's first hundred samples of each
    // segment fall into the matrix.
    request.Begin(MVP_TraceDataRequest::Persistence);
    request.AddPersistenceMatrix(0, 0, 1e-9, 100, 4000, -100, 50);
    ASSERT_EQ(Build(request), IS_DataArrayRspConstructor::Sent);
    const MVP_TraceDataReply view(reply.Data(), reply.Size());
    ASSERT_NE(view.PersistenceHeader(), nullptr);
    EXPECT_EQ(LE::Int32(view.PersistenceHeader() + 4), 100);
    EXPECT_EQ(LE::Int32(view.PersistenceHeader() + 12), 50);
    EXPECT_EQ(reply.Size(), 548u + static_cast<uint32_t>(waveform->MatrixLength()));
    EXPECT_GT(waveform->MatrixLength(), 0);
    // New parameters count the block read at once: the reply is not an empty
    // matrix waiting for the next acquisition.
    const uint8_t* const matrix = view.PersistenceHeader() + MVP_TraceDataReply::PersistenceHeaderSize;
    EXPECT_TRUE(
        std::any_of(matrix, matrix + waveform->MatrixLength(), [](uint8_t cell) { return cell != 0; }));
}

// A matrix that finds no memory sends no reply (its header would promise
// columns × rows bytes that are not there) and is made by the next request
// of the same parameters once memory is back.
TEST_F(ResponseConstructorTest, APersistenceMatrixWithoutMemoryIsMadeWhenMemoryComesBack)
{
    MVP_TraceDataRequestBuilder request;
    request.Begin(MVP_TraceDataRequest::Persistence);
    request.AddPersistenceMatrix(0, 0, 1e-9, 100, 4000, -100, 50);
    {
        const ArrayAllocationCeiling ceiling(4096);
        EXPECT_EQ(Build(request), IS_DataArrayRspConstructor::NothingToSend);
    }
    ASSERT_EQ(Build(request), IS_DataArrayRspConstructor::Sent);
    EXPECT_EQ(waveform->MatrixLength(), 5000);
    EXPECT_EQ(reply.Size(), 548u + 5000u);
    const MVP_TraceDataReply view(reply.Data(), reply.Size());
    ASSERT_NE(view.PersistenceHeader(), nullptr);
    const uint8_t* const matrix = view.PersistenceHeader() + MVP_TraceDataReply::PersistenceHeaderSize;
    EXPECT_TRUE(std::any_of(matrix, matrix + 5000, [](uint8_t cell) { return cell != 0; }));
}

// The matrix a persistence reply sends is the one counted when the reply
// copies it: an acquisition's read-out preparing again, or another client
// asking for other parameters, replaces the matrix at any moment, and the
// reply must not copy the one freed (here: replaced all the time while the
// replies go out).
TEST_F(ResponseConstructorTest, APersistenceReplyCopiesAMatrixReplacedMeanwhileWhole)
{
    MVP_TraceDataRequestBuilder request;
    request.Begin(MVP_TraceDataRequest::Persistence);
    request.AddPersistenceMatrix(0, 0, 1e-9, 2048, 40000, -100, 2048);
    ASSERT_EQ(Build(request), IS_DataArrayRspConstructor::Sent);
    const uint32_t size = reply.Size();
    std::atomic<bool> done{false};
    std::thread preparer([&] {
        while (!done) {
            waveform->ResetPersistence(true);
            // The replies take the lock between two replacements.
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });
    // ThreadSanitizer tells a copy that meets a replacement at the first
    // one; the address sanitizer needs the copy to meet the free.
#if defined(__SANITIZE_THREAD__) || defined(IS_TEST_THREAD_SANITIZER)
    constexpr int32_t rounds = 10;
#else
    constexpr int32_t rounds = 200;
#endif
    bool sent = true;
    for (int32_t round = 0; round < rounds && sent; ++round) {
        MVP_TraceDataReplyBuilder own;
        sent = constructor->BuildReply(MVP_TraceDataRequest(request.Data(), request.Size()), own, 0) ==
               IS_DataArrayRspConstructor::Sent;
        EXPECT_TRUE(sent) << round;
        EXPECT_EQ(size, own.Size());
    }
    done = true;
    preparer.join();
}

TEST_F(ResponseConstructorTest, UnusablePersistencePartsAreRefused)
{
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* what;
        int32_t mode;
        double columnStep;
        int32_t columns;
        double rowStep;
        int32_t rows;
    };
    const Case cases[] = {
        {"NaN column step", 0, nan, 10, 1, 10},
        {"zero row step", 0, 1, 10, 0, 10},
        {"infinite row step", 0, 1, 10, inf, 10},
        {"no column", 0, 1, 0, 1, 10},
        {"negative rows", 0, 1, 10, 1, -3},
        {"2^31 - 1 columns", 0, 1, std::numeric_limits<int32_t>::max(), 1, 1},
        {"over 16 Mi cells", 0, 1, 4097, 1, 4096},
        {"16 Mi cells in each of 4 planes", 1, 1, 4096, 1, 4096},
    };
    for (const Case& c : cases) {
        MVP_TraceDataRequestBuilder request;
        request.Begin(MVP_TraceDataRequest::Persistence);
        request.AddPersistenceMatrix(c.mode, 0, c.columnStep, c.columns, 0, c.rowStep, c.rows);
        EXPECT_EQ(Build(request), IS_DataArrayRspConstructor::NothingToSend) << c.what;
    }
}

TEST_F(ResponseConstructorTest, SlotMinusOneReadsTheLatestPublishedBlock)
{
    MVP_TraceDataRequestBuilder request;
    BeginTrace(request);
    request.AddDataRange(0, 0, 10);
    const auto group = MVP_TraceDataRequest(request.Data(), request.Size()).FirstGroup();
    ASSERT_TRUE(group);
    EXPECT_FALSE(constructor->WriteGroupData(reply, *group, -1));
    EXPECT_EQ(Build(request, -1), IS_DataArrayRspConstructor::NothingToSend);

    const int32_t block = pool->AcquireForWrite();
    ASSERT_EQ(block, 0);
    pool->Publish(block);
    MVP_TraceDataRequestBuilder metadata;
    metadata.Begin(MVP_TraceDataRequest::Metadata);
    ASSERT_EQ(Build(metadata, -1), IS_DataArrayRspConstructor::Sent);
    EXPECT_EQ(LE::Int32(reply.Data() + 52 + 4), 10);
    ASSERT_EQ(Build(request, -1), IS_DataArrayRspConstructor::Sent);
    EXPECT_EQ(pool->StateOf(block), IS_WaveformProducerConsumerBase::Filled);

    // A persistence matrix, as the network asks it, from the latest block too.
    MVP_TraceDataRequestBuilder persistence;
    persistence.Begin(MVP_TraceDataRequest::Persistence);
    persistence.AddPersistenceMatrix(0, 0, 1e-9, 100, 40000, -100, 50);
    ASSERT_EQ(Build(persistence, -1), IS_DataArrayRspConstructor::Sent);
    const MVP_TraceDataReply view(reply.Data(), reply.Size());
    ASSERT_NE(view.PersistenceHeader(), nullptr);
    EXPECT_EQ(LE::Int32(reply.Data() + 52 + 4), 10);
    EXPECT_EQ(pool->StateOf(block), IS_WaveformProducerConsumerBase::Filled);
}

TEST_F(ResponseConstructorTest, APlainArrayAnswersItsFirstDataRange)
{
    IS_DataArrayRspConstructor plain(*waveform);
    MVP_TraceDataRequestBuilder request;
    BeginTrace(request);
    request.AddDataRange(1, 5, 3);
    ASSERT_EQ(plain.BuildReply(MVP_TraceDataRequest(request.Data(), request.Size()), reply, 0),
              IS_DataArrayRspConstructor::Sent);
    ASSERT_EQ(reply.Size(), 532u + 4 + 24 + 6);
    int16_t value = 0;
    std::memcpy(&value, reply.Data() + 532 + 28, 2);
    EXPECT_EQ(value, 1005);
    request.Begin(MVP_TraceDataRequest::Persistence);
    request.AddPersistenceMatrix(1, 0, 1, 1, 0, 1, 1);
    EXPECT_EQ(plain.BuildReply(MVP_TraceDataRequest(request.Data(), request.Size()), reply, 0),
              IS_DataArrayRspConstructor::NothingToSend);
}

// A per-segment persistence reply for new parameters sizes its matrix by the
// slot it holds (here slot 1), not by slot 0 that the producer took for its
// next acquisition and writes at any moment: nothing orders that write
// against the reply's read, which ThreadSanitizer tells.
TEST_F(ResponseConstructorTest, APerSegmentPersistenceReplySizesItsMatrixByTheSlotItHolds)
{
    // Slot 1 published last: the reply holds it, and the producer's next
    // block is slot 0.
    for (int32_t slot = 0; slot < 2; ++slot) {
        ASSERT_EQ(slot, pool->AcquireForWrite());
        pool->Publish(slot);
    }
    ASSERT_EQ(0, pool->AcquireForWrite());
    // The producer writes once the reply was built; the relaxed flag orders
    // nothing, as nothing orders a producer's write after a reply.
    std::atomic<bool> replied{false};
    std::thread producer([&] {
        while (!replied.load(std::memory_order_relaxed)) {
            std::this_thread::yield();
        }
        waveform->FillDescriptor(0, 12, segments, nullptr);
    });
    MVP_TraceDataRequestBuilder request;
    request.Begin(MVP_TraceDataRequest::Persistence);
    request.AddPersistenceMatrix(MVP_PersistencePart::PlanePerSegment, 0, 1e-9, 100, 40000, -100, 50);
    EXPECT_EQ(Build(request, -1), IS_DataArrayRspConstructor::Sent);
    replied.store(true, std::memory_order_relaxed);
    producer.join();
    EXPECT_EQ(waveform->MatrixLength(), int64_t{100} * 50 * segments);
}

// Clients ask from their own threads, and a waveform keeps one matrix: each
// persistence reply carries the matrix its header and its mode give,
// however another client's requests for other parameters fall between its
// steps (a smaller matrix makes the client answer a bad count, a larger one
// is read as a wrong image, even under the same header).
TEST_F(ResponseConstructorTest, APersistenceReplyCarriesTheMatrixOfItsOwnRequest)
{
#if defined(__SANITIZE_THREAD__) || defined(IS_TEST_THREAD_SANITIZER)
    constexpr int32_t rounds = 100;
#else
    constexpr int32_t rounds = 200;
#endif
    struct Ask
    {
        int32_t mode;
        int32_t columns;
    };
    const Ask mine{0, 100};
    const Ask others[] = {{0, 300}, {MVP_PersistencePart::PlanePerSegment, 100}};
    for (const Ask& other : others) {
        std::atomic<bool> done{false};
        std::atomic<int32_t> mismatched{0};
        // Asks until the other client is done when it is given no number of
        // rounds.
        const auto ask = [&](const Ask& asked, int32_t count) {
            MVP_TraceDataRequestBuilder request;
            request.Begin(MVP_TraceDataRequest::Persistence);
            request.AddPersistenceMatrix(asked.mode, 0, 1e-9, asked.columns, 40000, -100, 50);
            const int64_t planes = asked.mode == MVP_PersistencePart::PlanePerSegment ? segments : 1;
            for (int32_t round = 0; count > 0 ? round < count : !done; ++round) {
                MVP_TraceDataReplyBuilder own;
                ASSERT_EQ(
                    constructor->BuildReply(MVP_TraceDataRequest(request.Data(), request.Size()), own, 0),
                    IS_DataArrayRspConstructor::Sent);
                const MVP_TraceDataReply view(own.Data(), own.Size());
                ASSERT_NE(view.PersistenceHeader(), nullptr);
                const int64_t cells = int64_t{LE::Int32(view.PersistenceHeader() + 4)} *
                                      LE::Int32(view.PersistenceHeader() + 12);
                const int64_t sent = own.Data() + own.Size() - (view.PersistenceHeader() + 16);
                mismatched += cells != int64_t{asked.columns} * 50 || sent != cells * planes;
            }
        };
        std::thread second(ask, other, 0);
        ask(mine, rounds);
        done = true;
        second.join();
        EXPECT_EQ(mismatched, 0) << "other mode " << other.mode << ", " << other.columns << " columns";
    }
}

// A persistence reply for new parameters counts the block it holds, once,
// into planes sized by that block: the producer's next block (slot 0 here)
// may hold an acquisition of other settings already, and a second reply of
// the same parameters has no new acquisition to count.
TEST_F(ResponseConstructorTest, APersistenceReplyCountsTheBlockItHoldsOnce)
{
    // Slot 0: two segments whose samples lie below every row.
    LE::PutInt32(waveform->SlotDescriptor(0) + 8, 2);
    const int16_t low = -30000;
    for (int32_t segment = 0; segment < segments; ++segment) {
        for (int32_t k = 0; k < samples; ++k) {
            std::memcpy(waveform->Data(segment, 0) + 2 * k, &low, 2);
        }
    }
    MVP_TraceDataRequestBuilder request;
    request.Begin(MVP_TraceDataRequest::Persistence);
    // Columns of 10 ns and rows from 4000 down to -1000: each sample of slot 1
    // falls into its segment's plane.
    request.AddPersistenceMatrix(MVP_PersistencePart::PlanePerSegment, 0, 1e-8, 100, 4000, -100, 50);
    for (int32_t round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(Build(request, 1), IS_DataArrayRspConstructor::Sent);
        const MVP_TraceDataReply view(reply.Data(), reply.Size());
        ASSERT_NE(view.PersistenceHeader(), nullptr);
        const uint8_t* const matrix = view.PersistenceHeader() + MVP_TraceDataReply::PersistenceHeaderSize;
        ASSERT_EQ(reply.Data() + reply.Size() - matrix, int64_t{100} * 50 * segments);
        EXPECT_EQ(std::accumulate(matrix, matrix + int64_t{100} * 50 * segments, int64_t{0}),
                  int64_t{samples} * segments);
    }
}

// A reply carries the samples the waveform holds: for random layouts of
// every sample size and random data ranges and envelopes, the reply's
// entries and sample bytes equal those read straight from the slot, whether
// the slot is named or taken as the pool's latest block.
TEST(IS_WaveformResponseConstructor, RepliesCarryTheSlotsSamplesOnRandomCases)
{
    // The memory manager keeps its waveforms and pools for the process's
    // life: a run of the test again in one process names its own.
    static std::atomic<int> runs = 0;
    const int run = ++runs;
    std::mt19937 random(20270102);
    const auto pick = [&random](int32_t low, int32_t high) {
        return std::uniform_int_distribution<int32_t>(low, high)(random);
    };
    for (int32_t round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const int32_t sampleSize = std::array<int32_t, 4>{1, 2, 4, 8}[static_cast<size_t>(pick(0, 3))];
        const int32_t segmentCount = pick(1, 5);
        const int32_t sampleCount = pick(1, 300);
        const QString serial = QStringLiteral("RND%1_%2").arg(run).arg(round);
        const QString name = QStringLiteral("CHS::%1::ch1").arg(serial);
        const auto image = DescriptorTemplate(sampleSize, segmentCount, sampleCount);
        const auto waveform = IS_MemoryManager::instance()->WaveformArray(
            name, uint64_t(sampleCount) * segmentCount, segmentCount, sampleSize, 16, image.data(), 12, 2, 0);
        ASSERT_TRUE(waveform);
        const auto pool = IS_MemoryManager::instance()->ProducerConsumer(serial, false, 2);
        const int32_t slot = pool->AcquireForWrite();
        ASSERT_GE(slot, 0);
        ASSERT_TRUE(waveform->Allocate(sampleCount, sampleSize, segmentCount, 16, slot));
        LE::PutInt32(waveform->SlotDescriptor(slot), 1);
        LE::PutInt32(waveform->SlotDescriptor(slot) + 4, 100 + round);
        for (int32_t segment = 0; segment < segmentCount; ++segment) {
            uint8_t* data = waveform->Data(segment, slot);
            for (int64_t k = 0; k < int64_t{sampleCount} * sampleSize; ++k) {
                data[k] = static_cast<uint8_t>(pick(0, 255));
            }
            if (sampleSize == 8) {
                // Reals that are numbers, so that minimum and maximum are.
                for (int32_t k = 0; k < sampleCount; ++k) {
                    const double value = pick(-100000, 100000) / 7.0;
                    std::memcpy(data + 8 * k, &value, 8);
                }
            }
            uint8_t* header = waveform->SegmentHeader(segment, slot);
            for (int32_t k = 0; k < 16; ++k) {
                header[k] = static_cast<uint8_t>(pick(0, 255));
            }
        }
        pool->Publish(slot);

        struct Part
        {
            int32_t segment;
            bool envelope;
            int32_t first;
            int32_t count;
            std::vector<int32_t> indexes;
        };
        std::vector<Part> parts;
        MVP_TraceDataRequestBuilder request;
        request.Begin(MVP_TraceDataRequest::TraceData);
        request.SetHeaderParameters({1, 2, 3, 4, 5, 6, 7, 8, 0, 0});
        MVP_TraceDataReply::TraceMetaData::Image descriptor{};
        std::memcpy(descriptor.data(), waveform->SlotDescriptor(slot), descriptor.size());
        const auto meta = MVP_TraceDataReply::TraceMetaData::FromImage(descriptor);
        request.AddTraceGroup(meta.nbrSegments, meta.samplingFrequency, meta.delay, meta.timeOffset,
                              meta.time2ndOffset, meta.time3rdOffset, meta.nbrSamples);
        for (int32_t n = pick(1, 3); n > 0; --n) {
            Part part{pick(0, segmentCount - 1), pick(0, 1) == 1, 0, 0, {}};
            if (part.envelope) {
                int32_t at = pick(0, sampleCount - 1);
                for (int32_t k = pick(2, 6); k > 0; --k) {
                    part.indexes.push_back(at);
                    at = std::min(sampleCount - 1, at + pick(0, sampleCount / 3));
                }
                request.AddEnvelope(part.segment, part.indexes.data(),
                                    static_cast<int32_t>(part.indexes.size()));
            } else {
                part.first = pick(0, sampleCount - 1);
                part.count = pick(1, sampleCount - part.first);
                request.AddDataRange(part.segment, part.first, part.count);
            }
            parts.push_back(part);
        }

        // What the slot holds for the parts, read straight from it.
        std::vector<uint8_t> expected;
        for (const Part& part : parts) {
            const uint8_t* data = waveform->Data(part.segment, slot);
            if (!part.envelope) {
                expected.insert(expected.end(), data + int64_t{part.first} * sampleSize,
                                data + int64_t{part.first + part.count} * sampleSize);
                continue;
            }
            for (size_t j = 0; j + 1 < part.indexes.size(); ++j) {
                const auto extremes = [&](auto type) {
                    using Sample = decltype(type);
                    Sample low = std::numeric_limits<Sample>::max();
                    Sample high = std::numeric_limits<Sample>::lowest();
                    for (int32_t i = part.indexes[j]; i <= part.indexes[j + 1]; ++i) {
                        Sample s;
                        std::memcpy(&s, data + int64_t{i} * sampleSize, sizeof s);
                        low = std::min(low, s);
                        high = std::max(high, s);
                    }
                    uint8_t bytes[2 * sizeof(Sample)];
                    std::memcpy(bytes, &low, sizeof low);
                    std::memcpy(bytes + sizeof low, &high, sizeof high);
                    expected.insert(expected.end(), bytes, bytes + sizeof bytes);
                };
                switch (sampleSize) {
                case 1:
                    extremes(int8_t{});
                    break;
                case 2:
                    extremes(int16_t{});
                    break;
                case 4:
                    extremes(int32_t{});
                    break;
                default:
                    extremes(double{});
                    break;
                }
            }
        }

        for (const int32_t asked : {slot, -1}) {
            SCOPED_TRACE(asked);
            MVP_TraceDataReplyBuilder reply;
            ASSERT_EQ(waveform->ResponseConstructor().BuildReply(
                          MVP_TraceDataRequest(request.Data(), request.Size()), reply, asked),
                      IS_DataArrayRspConstructor::Sent);
            const MVP_TraceDataReply view(reply.Data(), reply.Size());
            ASSERT_EQ(view.EntryCount(), static_cast<int32_t>(parts.size()));
            for (size_t n = 0; n < parts.size(); ++n) {
                const uint8_t* entry = view.Entry(static_cast<int32_t>(n));
                ASSERT_NE(entry, nullptr);
                EXPECT_EQ(LE::Int32(entry), parts[n].segment);
                EXPECT_EQ(LE::Int32(entry + 4), sampleCount * sampleSize);
                EXPECT_EQ(0, std::memcmp(entry + 8, waveform->SegmentHeader(parts[n].segment, slot), 16));
            }
            ASSERT_NE(view.Samples(), nullptr);
            ASSERT_EQ(reply.Data() + reply.Size() - view.Samples(), static_cast<int64_t>(expected.size()));
            EXPECT_EQ(0, std::memcmp(view.Samples(), expected.data(), expected.size()));
        }
        // The reply gave the latest block back.
        EXPECT_EQ(pool->StateOf(slot), IS_WaveformProducerConsumerBase::Filled);
        IS_MemoryManager::instance()->Release(name);
        IS_MemoryManager::instance()->Release(serial);
    }
}
