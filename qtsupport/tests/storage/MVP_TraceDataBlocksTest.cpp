#include "MVP_LittleEndian.h"
#include "MVP_MemBlock.h"
#include "MVP_SegmentEntry.h"
#include "MVP_TraceDataReply.h"
#include "MVP_TraceDataReplyBuilder.h"
#include "MVP_TraceDataRequest.h"
#include "MVP_TraceDataRequestBuilder.h"

#include "ExternalTool.h"
#include "MissingTool.h"
#include "TestFolder.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <array>
#include <limits>
#include <random>
#include <vector>

namespace {

using LE = MVP_LittleEndian;

constexpr std::array<int32_t, 10> headerWords{1, 2, 3, 4, 5, 6, 7, 8, 9, 77};

void BeginTraceRequest(MVP_TraceDataRequestBuilder& builder, int32_t kind = MVP_TraceDataRequest::TraceData)
{
    builder.Begin(kind);
    builder.SetHeaderParameters(headerWords);
    builder.AddTraceGroup(4, 2e9, 1e-6, 0.5, 0.25, 0.125, 1000);
}

// A reply header for request kind 1 with a descriptor behind it.
void BeginDataReply(MVP_TraceDataReplyBuilder& reply, int32_t requestKind = MVP_TraceDataRequest::TraceData)
{
    reply.WriteHeader(MVP_TraceDataReply::MetadataWithData, requestKind, {1, 2, 3, 4, 5, 6, 7, 8}, 0);
    MVP_TraceDataReply::TraceMetaData::Image descriptor{};
    reply.Append(descriptor.data(), descriptor.size());
}

} // namespace

TEST(MVP_MemBlock, GrowsToTheLargestOfSumDoubleAnd64)
{
    MVP_MemBlock block;
    const std::array<uint8_t, 200> bytes{};
    block.Append(bytes.data(), 60);
    EXPECT_EQ(block.Capacity(), 64u);
    block.Append(bytes.data(), 4);
    EXPECT_EQ(block.Capacity(), 128u);
    EXPECT_EQ(block.Size(), 64u);
    block.Append(bytes.data(), 200);
    EXPECT_EQ(block.Capacity(), 264u);
    uint8_t* start = block.Reset(16);
    EXPECT_EQ(start, block.Data());
    EXPECT_EQ(block.Size(), 0u);
    EXPECT_EQ(block.Capacity(), 16u);
}

TEST(MVP_MemBlock, ASizePastThirtyTwoBitsIsRefusedAndChangesNothing)
{
    MVP_MemBlock block;
    const std::array<uint8_t, 8> bytes{};
    block.Append(bytes.data(), bytes.size());
    EXPECT_EQ(block.Reserve(std::numeric_limits<uint32_t>::max()), nullptr);
    EXPECT_EQ(block.Size(), 8u);
    EXPECT_EQ(block.Capacity(), 64u);
}

TEST(MVP_MemBlock, EndFollowsTheFirstWordWithinTheUsedBytes)
{
    MVP_MemBlock block;
    std::array<uint8_t, 12> bytes{};
    LE::PutUInt32(bytes.data(), 8);
    block.Append(bytes.data(), bytes.size());
    EXPECT_EQ(block.End(), block.Data() + 8);
    LE::PutUInt32(block.Data(), 1000);
    EXPECT_EQ(block.End(), block.Data() + 12);
}

TEST(MVP_TraceDataRequestBuilder, DataRangeRequestLayout)
{
    MVP_TraceDataRequestBuilder builder;
    BeginTraceRequest(builder);
    builder.AddDataRange(0, 100, 50);
    ASSERT_EQ(builder.Size(), 144u);
    const MVP_TraceDataRequest request(builder.Data(), builder.Size());
    ASSERT_TRUE(request.IsWellFormed());
    EXPECT_EQ(LE::UInt32(builder.Data() + 4), 0x52455155u);
    EXPECT_EQ(request.Kind(), MVP_TraceDataRequest::TraceData);
    EXPECT_EQ(request.ParameterWord(), 9);
    EXPECT_EQ(request.MinimumAcquisition(), 77u);
    EXPECT_EQ(request.IdentifierWords(), (std::array<int32_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
    const auto group = request.FirstGroup();
    ASSERT_TRUE(group);
    EXPECT_EQ(group->PartCount(), 1);
    EXPECT_EQ(group->NbrSegments(), 4);
    EXPECT_EQ(group->NbrSamples(), 1000);
    EXPECT_EQ(group->SamplingFrequency(), 2e9);
    EXPECT_EQ(group->Time3rdOffset(), 0.125);
    const auto parts = group->Parts();
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 1u);
    EXPECT_EQ((*parts)[0].Kind(), MVP_TracePart::DataRange);
    EXPECT_EQ((*parts)[0].First(), 100);
    EXPECT_EQ((*parts)[0].Count(), 50);
    EXPECT_FALSE(request.PersistencePart());

    // A request for two descriptors carries its group the same way.
    MVP_TraceDataRequestBuilder two;
    BeginTraceRequest(two, MVP_TraceDataRequest::TraceDataTwoDescriptors);
    two.AddDataRange(0, 100, 50);
    const auto twoGroup = MVP_TraceDataRequest(two.Data(), two.Size()).FirstGroup();
    ASSERT_TRUE(twoGroup);
    EXPECT_EQ(twoGroup->NbrSamples(), 1000);
}

TEST(MVP_TraceDataRequestBuilder, EnvelopeAndDataRangeParts)
{
    MVP_TraceDataRequestBuilder builder;
    BeginTraceRequest(builder);
    const std::array<int32_t, 5> indexes{0, 10, 20, 30, 40};
    builder.AddEnvelope(1, indexes.data(), 5);
    builder.AddDataRange(1, 0, 10);
    ASSERT_EQ(builder.Size(), 180u);
    const auto group = MVP_TraceDataRequest(builder.Data(), builder.Size()).FirstGroup();
    ASSERT_TRUE(group);
    EXPECT_EQ(group->PartCount(), 2);
    EXPECT_EQ(group->Part(1) - group->Part(0), 36);
    EXPECT_EQ(group->Part(2), builder.Data() + 180);
    EXPECT_EQ(group->Part(3), nullptr);
    EXPECT_EQ(group->Part(-1), nullptr);
    const auto parts = group->Parts();
    ASSERT_TRUE(parts);
    EXPECT_EQ((*parts)[0].IndexCount(), 5);
    EXPECT_EQ((*parts)[0].Index(4), 40);
    EXPECT_EQ((*parts)[1].Size(), 32);
}

// Indexes that pass the block's 32-bit size (a billion and more, here on a
// mapping of zero pages that costs no memory) leave the envelope out: the
// request stays as it was, rather than its size wrapping to a few bytes.
TEST(MVP_TraceDataRequestBuilder, AnEnvelopeTheBlockCannotHoldIsLeftOut)
{
    const size_t mapped = 4 * size_t{std::numeric_limits<int32_t>::max()};
    void* const indexes =
        mmap(nullptr, mapped, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(indexes, MAP_FAILED);
    for (const int32_t count : {(1 << 30) - 5, 1 << 30, std::numeric_limits<int32_t>::max()}) {
        SCOPED_TRACE(count);
        MVP_TraceDataRequestBuilder builder;
        BeginTraceRequest(builder);
        builder.AddDataRange(1, 0, 10);
        const QByteArray before = builder.Bytes();
        builder.AddEnvelope(1, static_cast<const int32_t*>(indexes), count);
        EXPECT_EQ(builder.Bytes(), before);
    }
    munmap(indexes, mapped);
}

TEST(MVP_TraceDataRequestBuilder, PersistenceRequestHasNoGroup)
{
    MVP_TraceDataRequestBuilder builder;
    builder.Begin(MVP_TraceDataRequest::Persistence);
    builder.AddPersistenceMatrix(3, -1e-6, 1e-9, 640, 0.5, -0.01, 480);
    ASSERT_EQ(builder.Size(), 104u);
    const MVP_TraceDataRequest request(builder.Data(), builder.Size());
    EXPECT_FALSE(request.FirstGroup());
    const auto part = request.PersistencePart();
    ASSERT_TRUE(part);
    EXPECT_EQ(part->Mode(), MVP_PersistencePart::Clear);
    EXPECT_EQ(part->NbrColumns(), 640);
    EXPECT_EQ(part->NbrRows(), 480);
    EXPECT_EQ(part->RowStep(), -0.01);
    EXPECT_EQ(part->FirstColumnTime(), -1e-6);
}

// Crafted requests: a size word that lies, parts past the end, counts that
// would walk off the block. None is read past the bytes received.
TEST(MVP_TraceDataRequest, CraftedBlocksAreReadWithinTheirBytes)
{
    MVP_TraceDataRequestBuilder builder;
    BeginTraceRequest(builder);
    const std::array<int32_t, 2> indexes{0, 10};
    builder.AddEnvelope(0, indexes.data(), 2);
    const std::vector<uint8_t> good(builder.Data(), builder.Data() + builder.Size());

    struct Case
    {
        const char* what;
        size_t offset;
        int32_t value;
        size_t received;
    };
    const Case cases[] = {
        {"size word past the bytes received", 0, 1000, good.size()},
        {"size word below the header", 0, 20, good.size()},
        {"wrong tag", 4, 0x11223344, good.size()},
        {"header cut short", 0, static_cast<int32_t>(good.size()), 40},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        LE::PutInt32(bytes.data() + c.offset, c.value);
        const MVP_TraceDataRequest request(bytes.data(), c.received);
        EXPECT_FALSE(request.IsWellFormed()) << c.what;
        EXPECT_FALSE(request.FirstGroup()) << c.what;
        EXPECT_FALSE(request.PersistencePart()) << c.what;
    }

    const Case groupCases[] = {
        {"huge part count", 56 + 48, std::numeric_limits<int32_t>::max(), good.size()},
        {"negative part count", 56 + 48, -5, good.size()},
        {"envelope with a huge n", 112 + 8, 1 << 30, good.size()},
        {"envelope with a negative n", 112 + 8, -1, good.size()},
    };
    for (const Case& c : groupCases) {
        std::vector<uint8_t> bytes = good;
        LE::PutInt32(bytes.data() + c.offset, c.value);
        const auto group = MVP_TraceDataRequest(bytes.data(), c.received).FirstGroup();
        ASSERT_TRUE(group) << c.what;
        EXPECT_FALSE(group->Parts()) << c.what;
    }

    // A group cut by the size word, and a persistence part cut short.
    std::vector<uint8_t> cut = good;
    LE::PutUInt32(cut.data(), 80);
    EXPECT_FALSE(MVP_TraceDataRequest(cut.data(), cut.size()).FirstGroup());
    MVP_TraceDataRequestBuilder persistence;
    persistence.Begin(MVP_TraceDataRequest::Persistence);
    persistence.AddPersistenceMatrix(1, 0, 1, 2, 0, 1, 2);
    std::vector<uint8_t> shortPart(persistence.Data(), persistence.Data() + 100);
    LE::PutUInt32(shortPart.data(), 100);
    EXPECT_FALSE(MVP_TraceDataRequest(shortPart.data(), shortPart.size()).PersistencePart());

    // Fewer bytes than the size word and the tag: nothing past them is read.
    const std::vector<uint8_t> fourBytes(good.begin(), good.begin() + 4);
    EXPECT_FALSE(MVP_TraceDataRequest(fourBytes.data(), fourBytes.size()).IsWellFormed());

    // A part the count leaves out is no part, even when its bytes follow.
    MVP_TraceDataRequestBuilder twoParts;
    BeginTraceRequest(twoParts);
    twoParts.AddEnvelope(0, indexes.data(), 2);
    twoParts.AddEnvelope(1, indexes.data(), 2);
    std::vector<uint8_t> counted(twoParts.Data(), twoParts.Data() + twoParts.Size());
    LE::PutInt32(counted.data() + 56 + 48, 1);
    const auto group = MVP_TraceDataRequest(counted.data(), counted.size()).FirstGroup();
    ASSERT_TRUE(group);
    EXPECT_EQ(group->Part(2), nullptr);
    EXPECT_EQ(group->Part(-1), nullptr);
}

TEST(MVP_TraceDataReplyBuilder, FirstWordFollowsEveryChange)
{
    MVP_TraceDataReplyBuilder reply;
    reply.WriteHeader(MVP_TraceDataReply::MetadataWithData, MVP_TraceDataRequest::Metadata,
                      {1, 2, 3, 4, 5, 6, 7, 8}, 0);
    ASSERT_EQ(reply.Size(), 52u);
    EXPECT_EQ(LE::UInt32(reply.Data()), 52u);
    EXPECT_EQ(LE::UInt32(reply.Data() + 4), 0x5245504Cu);
    EXPECT_EQ(LE::Int32(reply.Data() + 12), 1);
    EXPECT_EQ(LE::Int32(reply.Data() + 40), 8);
    MVP_TraceDataReply::TraceMetaData::Image descriptor{};
    reply.Append(descriptor.data(), descriptor.size());
    EXPECT_EQ(LE::UInt32(reply.Data()), 532u);
    reply.Reserve(100);
    EXPECT_EQ(LE::UInt32(reply.Data()), 632u);
    EXPECT_EQ(reply.End(), reply.Data() + 632);
    const MVP_TraceDataReply view(reply.Data(), reply.Size());
    ASSERT_TRUE(view.IsWellFormed());
    EXPECT_EQ(view.Metadata(), reply.Data() + 52);
    EXPECT_EQ(view.EntryCount(), 0);
    EXPECT_EQ(view.Samples(), nullptr);
    EXPECT_EQ(view.PersistenceHeader(), nullptr);
}

TEST(MVP_TraceDataReply, AccessorsOfEachReplyKind)
{
    MVP_TraceDataReplyBuilder reply;
    reply.WriteHeader(MVP_TraceDataReply::MetadataOnly, MVP_TraceDataRequest::TraceData, {}, 0);
    MVP_TraceDataReply::TraceMetaData::Image descriptor{};
    reply.Append(descriptor.data(), descriptor.size());
    const MVP_TraceDataReply metadataOnly(reply.Data(), reply.Size());
    EXPECT_NE(metadataOnly.Metadata(), nullptr);
    EXPECT_EQ(metadataOnly.EntryCount(), 0);
    EXPECT_EQ(metadataOnly.Samples(), nullptr);

    for (const int32_t requestKind :
         {MVP_TraceDataRequest::TraceData, MVP_TraceDataRequest::TraceDataTwoDescriptors}) {
        BeginDataReply(reply, requestKind);
        if (requestKind == MVP_TraceDataRequest::TraceDataTwoDescriptors) {
            reply.Append(descriptor.data(), descriptor.size());
        }
        const uint32_t countOffset = reply.Size();
        const int32_t two = 2;
        std::array<uint8_t, 4> count{};
        LE::PutInt32(count.data(), two);
        reply.Append(count.data(), count.size());
        for (int32_t k = 0; k < two; ++k) {
            MVP_SegmentEntry::Image entry{};
            MVP_SegmentEntry{k, 20, 0, 0, 0}.ToImage(entry);
            reply.Append(entry.data(), entry.size());
        }
        reply.Reserve(40);
        const MVP_TraceDataReply view(reply.Data(), reply.Size());
        EXPECT_EQ(view.EntryCount(), 2) << requestKind;
        EXPECT_EQ(view.Entry(0), reply.Data() + countOffset + 4);
        EXPECT_EQ(view.Entry(1), reply.Data() + countOffset + 28);
        EXPECT_EQ(view.Entry(2), nullptr);
        EXPECT_EQ(view.Entry(-1), nullptr);
        EXPECT_EQ(view.Samples(), reply.Data() + countOffset + 52);
    }

    BeginDataReply(reply, MVP_TraceDataRequest::Persistence);
    reply.Reserve(16 + 8);
    const MVP_TraceDataReply persistence(reply.Data(), reply.Size());
    EXPECT_EQ(persistence.PersistenceHeader(), reply.Data() + 532);
    EXPECT_EQ(persistence.Samples(), reply.Data() + 548);
    EXPECT_EQ(persistence.EntryCount(), 0);
}

TEST(MVP_TraceDataReply, CraftedRepliesAreReadWithinTheirBytes)
{
    MVP_TraceDataReplyBuilder reply;
    BeginDataReply(reply);
    std::array<uint8_t, 4> count{};
    LE::PutInt32(count.data(), std::numeric_limits<int32_t>::max());
    reply.Append(count.data(), count.size());
    const MVP_TraceDataReply view(reply.Data(), reply.Size());
    EXPECT_EQ(view.Entry(0), nullptr);
    EXPECT_EQ(view.Entry(1 << 30), nullptr);
    EXPECT_EQ(view.Samples(), nullptr);

    // A negative entry count places no samples.
    MVP_TraceDataReplyBuilder negative;
    BeginDataReply(negative);
    LE::PutInt32(count.data(), -1);
    negative.Append(count.data(), count.size());
    negative.Reserve(40);
    EXPECT_EQ(MVP_TraceDataReply(negative.Data(), negative.Size()).Samples(), nullptr);

    // A block that ends inside the entry count has no entries.
    MVP_TraceDataReplyBuilder cut;
    BeginDataReply(cut);
    const std::array<uint8_t, 3> partOfACount = {0xFF, 0xFF, 0xFF};
    cut.Append(partOfACount.data(), partOfACount.size());
    const MVP_TraceDataReply cutView(cut.Data(), cut.Size());
    EXPECT_EQ(cutView.EntryCount(), 0);
    EXPECT_EQ(cutView.Samples(), nullptr);

    EXPECT_FALSE(MVP_TraceDataReply(reply.Data(), 40).IsWellFormed());
    EXPECT_EQ(MVP_TraceDataReply(reply.Data(), 40).Metadata(), nullptr);
    LE::PutUInt32(reply.Data(), 100);
    EXPECT_EQ(MVP_TraceDataReply(reply.Data(), reply.Size()).Metadata(), nullptr);
}

TEST(MVP_TraceDataRequest, CompareUuidByteForByte)
{
    MVP_UuidType a{};
    MVP_UuidType b{};
    a[15] = 7;
    EXPECT_FALSE(MVP_CompareUuid(a.data(), b.data()));
    b[15] = 7;
    EXPECT_TRUE(MVP_CompareUuid(a.data(), b.data()));
}

// Random requests: the accessors read back what the builder wrote.
TEST(MVP_TraceDataRequest, RandomRequestsReadBackAsBuilt)
{
    std::mt19937 random(54);
    std::uniform_int_distribution<int32_t> value(-1000, 100000);
    for (int round = 0; round < 50; ++round) {
        MVP_TraceDataRequestBuilder builder;
        BeginTraceRequest(builder);
        const int parts = static_cast<int>(random() % 6);
        std::vector<std::vector<int32_t>> written;
        for (int k = 0; k < parts; ++k) {
            if (random() % 2 == 0) {
                written.push_back({0, value(random), value(random), value(random)});
                builder.AddDataRange(written.back()[1], written.back()[2], written.back()[3]);
            } else {
                std::vector<int32_t> indexes(random() % 9);
                for (int32_t& index : indexes) {
                    index = value(random);
                }
                written.push_back({1, value(random)});
                written.back().insert(written.back().end(), indexes.begin(), indexes.end());
                builder.AddEnvelope(written.back()[1], indexes.data(), static_cast<int32_t>(indexes.size()));
            }
        }
        const auto read = MVP_TraceDataRequest(builder.Data(), builder.Size()).FirstGroup()->Parts();
        ASSERT_TRUE(read);
        ASSERT_EQ(read->size(), written.size());
        for (size_t k = 0; k < written.size(); ++k) {
            const MVP_TracePart& part = (*read)[k];
            ASSERT_EQ(part.Kind(), written[k][0]);
            EXPECT_EQ(part.Segment(), written[k][1]);
            if (part.Kind() == MVP_TracePart::DataRange) {
                EXPECT_EQ(part.First(), written[k][2]);
                EXPECT_EQ(part.Count(), written[k][3]);
            } else {
                ASSERT_EQ(part.IndexCount(), static_cast<int32_t>(written[k].size() - 2));
                for (int32_t i = 0; i < part.IndexCount(); ++i) {
                    EXPECT_EQ(part.Index(i), written[k][static_cast<size_t>(i) + 2]);
                }
            }
        }
    }
}

TEST(MVP_TraceDataRequest, PythonStructReadsTheBlocks)
{
    const QString python = ExternalTool::Python({QStringLiteral("struct")});
    if (python.isEmpty()) {
        MV_SKIP_FOR_MISSING_TOOL() << "/usr/bin/python3 is missing";
    }
    MVP_TraceDataRequestBuilder request;
    BeginTraceRequest(request);
    const std::array<int32_t, 3> indexes{5, 15, 25};
    request.AddEnvelope(2, indexes.data(), 3, 9);
    request.AddDataRange(3, 100, 50, 11, 12);
    MVP_TraceDataRequestBuilder persistence;
    persistence.Begin(MVP_TraceDataRequest::Persistence);
    persistence.AddPersistenceMatrix(1, -1e-6, 1e-9, 640, 0.5, -0.01, 480);
    MVP_TraceDataReplyBuilder reply;
    reply.WriteHeader(2, 3, {1, 2, 3, 4, 5, 6, 7, 8}, 0);

    TestFolder folder;
    QFile file(folder.PathOf(QStringLiteral("blocks.bin")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (const MVP_MemBlock* block :
         std::initializer_list<const MVP_MemBlock*>{&request, &persistence, &reply}) {
        file.write(reinterpret_cast<const char*>(block->Data()), block->Size());
    }
    file.close();
    const QString script = QStringLiteral("import struct, sys\n"
                                          "d = open(sys.argv[1], 'rb').read()\n"
                                          "assert d[4:8] == b'UQER'\n"
                                          "h = struct.unpack_from('<II i 8i iiI', d, 0)\n"
                                          "g = struct.unpack_from('<5d iiii', d, 56)\n"
                                          "e = struct.unpack_from('<iiii3i', d, 112)\n"
                                          "r = struct.unpack_from('<iiiiqq', d, 140)\n"
                                          "print(*h, sep=',')\n"
                                          "print(*g, sep=',')\n"
                                          "print(*e, *r, sep=',')\n"
                                          "p = struct.unpack_from('<II i 8i iiI 4d ii ii', d, h[0])\n"
                                          "print(*p, sep=',')\n"
                                          "q = struct.unpack_from('<II i 8i ii', d, h[0] + p[0])\n"
                                          "print(*q, sep=',')\n");
    const ExternalTool::Result result = ExternalTool::RunPython(python, script, {file.fileName()});
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    EXPECT_EQ(result.output,
              QStringLiteral("172,1380274517,1,1,2,3,4,5,6,7,8,9,1,77\n"
                             "2000000000.0,1e-06,0.5,0.25,0.125,4,1000,2,0\n"
                             "1,2,3,9,5,15,25,0,3,100,50,11,12\n"
                             "104,1380274517,1,0,0,0,0,0,0,0,0,0,3,0,-1e-06,1e-09,0.5,-0.01,1,0,640,480\n"
                             "52,1380274252,1,1,2,3,4,5,6,7,8,2,3\n"));
}
