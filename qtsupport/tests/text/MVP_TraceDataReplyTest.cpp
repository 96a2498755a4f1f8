#include "MVP_SegmentEntry.h"
#include "MVP_TraceDataReply.h"

#include "ExternalTool.h"
#include "MissingTool.h"
#include "TestFolder.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using TraceMetaData = MVP_TraceDataReply::TraceMetaData;

TraceMetaData Sample()
{
    TraceMetaData data{};
    data.filled = 1;
    data.acquisitionNumber = -7;
    data.nbrSegments = 1000;
    data.nbrSamples = 0x12345678;
    data.sampleSize = 2;
    data.headerRead = 1;
    data.samplingFrequency = 2e9;
    data.delay = -1.5e-6;
    data.timeOffset = 1.0 / 3.0;
    data.time2ndOffset = 4.0;
    data.time3rdOffset = 5.0;
    data.gain = 6.0;
    data.offset = 7.0;
    data.attenuation = 8.0;
    data.scaleFactor = 9.0;
    data.scale2ndFactor = 10.0;
    data.scaleOffset = 11.0;
    data.minValue = -12.5;
    data.maxValue = 13.25;
    data.year = 2010;
    data.month = 3;
    data.day = 5;
    data.hour = 9;
    data.minute = 7;
    data.second = 3;
    data.millisecond = 4;
    TraceMetaData::SetText(data.unit, QStringLiteral("\u00B5V"));
    TraceMetaData::SetText(data.model, QStringLiteral("DC282"));
    TraceMetaData::SetText(data.instrumentName, QString(70, QLatin1Char('n')));
    TraceMetaData::SetText(data.channelName, QStringLiteral("Channel 1"));
    TraceMetaData::SetText(data.runMode, QStringLiteral(""));
    data.reserved = 0;
    return data;
}

} // namespace

TEST(MVP_TraceDataReply, PhysicalValueOfARawSample)
{
    TraceMetaData data{};
    data.gain = 2.0;
    data.offset = 1.0;
    data.attenuation = 1.0;
    data.scaleFactor = 1.0;
    data.scale2ndFactor = 1.0;
    EXPECT_DOUBLE_EQ(data.PhysicalValue(3.0), 7.0);
    data.attenuation = 10.0;
    data.scale2ndFactor = 0.5;
    data.scaleOffset = -1.0;
    EXPECT_DOUBLE_EQ(data.PhysicalValue(3.0), 34.0);
}

TEST(MVP_TraceDataReply, TheImageIsReadBackAsWritten)
{
    const TraceMetaData data = Sample();
    TraceMetaData::Image image{};
    data.ToImage(image);
    EXPECT_EQ(image[12], 0x78);
    EXPECT_EQ(image[15], 0x12);
    EXPECT_EQ(image[128], 2010 & 0xFF);
    EXPECT_EQ(image[156], 0xB5);
    EXPECT_EQ(image[156 + 2], 0);
    EXPECT_EQ(TraceMetaData::TextOf(data.instrumentName), QString(63, QLatin1Char('n')));

    const TraceMetaData back = TraceMetaData::FromImage(image);
    TraceMetaData::Image again{};
    back.ToImage(again);
    EXPECT_EQ(again, image);
    EXPECT_EQ(back.nbrSamples, 0x12345678);
    EXPECT_EQ(back.timeOffset, 1.0 / 3.0);
    EXPECT_EQ(TraceMetaData::TextOf(back.unit), QStringLiteral("\u00B5V"));

    // A text that fills its 64 bytes in an image from outside is cut.
    std::memset(image.data() + 220, 'm', 64);
    EXPECT_EQ(TraceMetaData::TextOf(TraceMetaData::FromImage(image).model), QString(63, QLatin1Char('m')));

    MVP_SegmentEntry entry{3, 2000, -2.5e-7, 5, 1};
    EXPECT_EQ(entry.TimeStamp(), (uint64_t{1} << 32) + 5);
    MVP_SegmentEntry::Image entryImage{};
    entry.ToImage(entryImage);
    const MVP_SegmentEntry entryBack = MVP_SegmentEntry::FromImage(entryImage);
    EXPECT_EQ(entryBack.segmentIndex, 3);
    EXPECT_EQ(entryBack.byteCount, 2000);
    EXPECT_EQ(entryBack.t0, -2.5e-7);
    EXPECT_EQ(entryBack.TimeStamp(), (uint64_t{1} << 32) + 5);
    entry.SetTimeStamp(0xFFFFFFFF00000002u);
    EXPECT_EQ(entry.timeStampLow, 2u);
    EXPECT_EQ(entry.timeStampHigh, 0xFFFFFFFFu);
}

TEST(MVP_TraceDataReply, PythonStructReadsTheImages)
{
    const QString python = ExternalTool::Python({QStringLiteral("struct")});
    if (python.isEmpty()) {
        MV_SKIP_FOR_MISSING_TOOL() << "/usr/bin/python3 is missing";
    }
    TestFolder folder;
    TraceMetaData::Image image{};
    Sample().ToImage(image);
    MVP_SegmentEntry::Image entryImage{};
    MVP_SegmentEntry{3, 2000, -2.5e-7, 5, 1}.ToImage(entryImage);
    QFile file(folder.PathOf(QStringLiteral("images.bin")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(image.data()), static_cast<qint64>(image.size()));
    file.write(reinterpret_cast<const char*>(entryImage.data()), static_cast<qint64>(entryImage.size()));
    file.close();

    const QString script = QStringLiteral(
        "import struct, sys\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "assert struct.calcsize('<6i13d7i64s64s64s64s64si') == 480 and struct.calcsize('<iidII') == 24\n"
        "fields = struct.unpack_from('<6i13d7i64s64s64s64s64si', data, 0)\n"
        "texts = [t.split(b'\\0')[0].decode('latin-1') for t in fields[26:31]]\n"
        "print(*[repr(f) for f in fields[:26]], *texts, fields[31], sep='|')\n"
        "print(*[repr(f) for f in struct.unpack_from('<iidII', data, 480)], sep='|')\n");
    const ExternalTool::Result result = ExternalTool::RunPython(python, script, {file.fileName()});
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    const QString expected =
        QStringLiteral("1|-7|1000|305419896|2|1|2000000000.0|-1.5e-06|0.3333333333333333|4.0|5.0|6.0|7.0|"
                       "8.0|9.0|10.0|11.0|-12.5|13.25|2010|3|5|9|7|3|4|\u00B5V|DC282|%1|Channel 1||0\n"
                       "3|2000|-2.5e-07|5|1\n")
            .arg(QString(63, QLatin1Char('n')));
    EXPECT_EQ(result.output, expected);
}

// The last word of the descriptor goes out and comes back like every other;
// a text field filled to its last byte by its holder still goes out
// terminated within its 64 bytes.
TEST(MVP_TraceDataReply, TheReservedWordAndAFullTextFieldKeepTheLayout)
{
    TraceMetaData data = Sample();
    data.reserved = 0x11223344;
    data.model.fill('m');
    TraceMetaData::Image image{};
    data.ToImage(image);
    EXPECT_EQ(image[476], 0x44);
    EXPECT_EQ(image[479], 0x11);
    EXPECT_EQ(image[220 + 62], 'm');
    EXPECT_EQ(image[220 + 63], 0);
    const TraceMetaData back = TraceMetaData::FromImage(image);
    EXPECT_EQ(back.reserved, 0x11223344);
    EXPECT_EQ(TraceMetaData::TextOf(back.model), QString(63, QLatin1Char('m')));
}
