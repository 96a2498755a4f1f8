#include "ExternalTool.h"
#include "IC_DataDescriptor.h"
#include "IC_DescriptorCodec.h"
#include "IC_SegmentDescriptor.h"
#include "MissingTool.h"
#include "MVP_SegmentEntry.h"
#include "MVP_TraceDataReply.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

static_assert(sizeof(IC_DataDescriptor) == 480);
static_assert(offsetof(IC_DataDescriptor, sampFreq) == 24);
static_assert(offsetof(IC_DataDescriptor, year) == 128);
static_assert(offsetof(IC_DataDescriptor, unit) == 156);
static_assert(offsetof(IC_DataDescriptor, runMode) == 412);
static_assert(offsetof(IC_DataDescriptor, reserved476) == 476);
static_assert(sizeof(IC_SegmentDescriptor) == 24);
static_assert(offsetof(IC_SegmentDescriptor, horPos) == 8);
static_assert(offsetof(IC_SegmentDescriptor, timeStampHi) == 20);

// Python's struct packs the metadata block and a segment entry at the
// offsets of the exported records; decoded through the blocks' codecs they
// give every field back.
TEST(IC_DescriptorCodec, TheRecordsReadWhatPythonStructPacks)
{
    const QString python = ExternalTool::Python({QStringLiteral("struct")});
    if (python.isEmpty())
        MV_SKIP_FOR_MISSING_TOOL() << "Python is not installed";
    const auto result = ExternalTool::RunPython(python, QStringLiteral(R"(
import struct
meta = struct.pack("<6i13d7i64s64s64s64s64si", 9, 42, 3, 1000, 2, 1,
                   2.5e9, 1e-6, 2e-9, 3e-9, 4e-9, 0.5, -3.0, 2.0, 1.5, 0.25, 0.125, -1.0, 1.0,
                   2024, 12, 31, 23, 59, 58, 999, b"V", b"KX823", b"KX823_1", b"ch2", b"Normal", 77)
entry = struct.pack("<iidII", 4, 2000, 1.25e-7, 0x89ABCDEF, 0x1234)
assert len(meta) == 480 and len(entry) == 24
print(meta.hex())
print(entry.hex())
)"),
                                                {});
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    const QStringList lines = result.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    const QByteArray metaBytes = QByteArray::fromHex(lines[lines.size() - 2].toLatin1());
    const QByteArray entryBytes = QByteArray::fromHex(lines.back().toLatin1());
    ASSERT_EQ(metaBytes.size(), 480);
    ASSERT_EQ(entryBytes.size(), 24);

    MVP_TraceDataReply::TraceMetaData::Image image;
    std::memcpy(image.data(), metaBytes.constData(), image.size());
    const IC_DataDescriptor d =
        IC_DescriptorCodec::Descriptor(MVP_TraceDataReply::TraceMetaData::FromImage(image));
    EXPECT_EQ(d.reserved0, 9);
    EXPECT_EQ(d.lastMvNum, 42);
    EXPECT_EQ(d.numSegments, 3);
    EXPECT_EQ(d.numSamples, 1000);
    EXPECT_EQ(d.bytesPerSample, 2);
    EXPECT_EQ(d.reserved20, 1);
    const double doubles[] = {d.sampFreq,    d.triggerDelay, d.timeOffset,  d.time2ndOffset, d.time3rdOffset,
                              d.gain,        d.offset,       d.attenuation, d.scaleFactor,   d.scale2ndFactor,
                              d.scaleOffset, d.minValue,     d.maxValue};
    const double expected[] = {2.5e9, 1e-6, 2e-9, 3e-9, 4e-9, 0.5, -3.0, 2.0, 1.5, 0.25, 0.125, -1.0, 1.0};
    for (size_t k = 0; k < std::size(expected); ++k)
        EXPECT_EQ(doubles[k], expected[k]) << k;
    const int32_t date[] = {d.year, d.month, d.day, d.hour, d.minute, d.second, d.millisecond};
    const int32_t expectedDate[] = {2024, 12, 31, 23, 59, 58, 999};
    for (size_t k = 0; k < std::size(date); ++k)
        EXPECT_EQ(date[k], expectedDate[k]) << k;
    EXPECT_STREQ(d.unit, "V");
    EXPECT_STREQ(d.model, "KX823");
    EXPECT_STREQ(d.instrumentName, "KX823_1");
    EXPECT_STREQ(d.channelName, "ch2");
    EXPECT_STREQ(d.runMode, "Normal");
    EXPECT_EQ(d.reserved476, 77);

    const IC_SegmentDescriptor s =
        IC_DescriptorCodec::SegmentAt(reinterpret_cast<const uint8_t*>(entryBytes.constData()));
    EXPECT_EQ(s.segmentIndex, 4);
    EXPECT_EQ(s.byteCount, 2000);
    EXPECT_EQ(s.horPos, 1.25e-7);
    EXPECT_EQ(s.timeStampLo, 0x89ABCDEFu);
    EXPECT_EQ(s.timeStampHi, 0x1234u);
}

// A text that fills its whole 64-byte field arrives without its zero: the
// descriptor keeps its first 63 characters and ends them.
TEST(IC_DescriptorCodec, FullTextFieldsKeepTheirFirstSixtyThreeCharacters)
{
    MVP_TraceDataReply::TraceMetaData::Image image{};
    const char letters[] = "umicr";
    for (size_t field = 0; field < 5; ++field)
        std::memset(image.data() + 156 + field * 64, letters[field], 64);
    const IC_DataDescriptor d =
        IC_DescriptorCodec::Descriptor(MVP_TraceDataReply::TraceMetaData::FromImage(image));
    const char* texts[] = {d.unit, d.model, d.instrumentName, d.channelName, d.runMode};
    for (size_t field = 0; field < 5; ++field)
        EXPECT_EQ(std::string(texts[field]), std::string(63, letters[field])) << field;
    EXPECT_EQ(d.reserved476, 0);
}
