#include "MVP_FileStorageAscii.h"

#include "ExternalTool.h"
#include "FileSizeLimit.h"
#include "MVP_SegmentEntry.h"
#include "MVP_StorageStatus.h"
#include "MVP_TimeDataRecord.h"
#include "MissingTool.h"
#include "TestFolder.h"
#include "Z_Exception.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

namespace {

using TraceMetaData = MVP_TraceDataReply::TraceMetaData;

TraceMetaData PlainDescriptor(int32_t segments, int32_t samples, int32_t sampleSize)
{
    TraceMetaData descriptor{};
    descriptor.nbrSegments = segments;
    descriptor.nbrSamples = samples;
    descriptor.sampleSize = sampleSize;
    descriptor.samplingFrequency = 1e9;
    descriptor.gain = 1.0;
    descriptor.attenuation = 1.0;
    descriptor.scaleFactor = 1.0;
    descriptor.scale2ndFactor = 1.0;
    descriptor.year = 2009;
    descriptor.month = 6;
    descriptor.day = 5;
    descriptor.hour = 8;
    descriptor.minute = 7;
    descriptor.second = 9;
    descriptor.millisecond = 500;
    TraceMetaData::SetText(descriptor.model, QStringLiteral("KX823"));
    TraceMetaData::SetText(descriptor.runMode, QStringLiteral("Normal Mode"));
    return descriptor;
}

QByteArray Contents(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

QList<QByteArray> DataLines(const QByteArray& contents)
{
    QList<QByteArray> lines;
    for (const QByteArray& line : contents.split('\n')) {
        if (!line.isEmpty() && !line.startsWith('*')) {
            lines.append(line);
        }
    }
    return lines;
}

} // namespace

TEST(MVP_FileStorageAscii, ThreeSamplesOfOneSegmentGiveTheirTimesAndValues)
{
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("one.txt"));
    const int16_t samples[] = {-1, 0, 1};
    const void* const buffers[] = {samples};
    MVP_SegmentEntry entry{};
    {
        MVP_FileStorageAscii storage(path);
        ASSERT_TRUE(storage.IsValid());
        EXPECT_EQ(QString(), storage.WriteHeader(QStringLiteral("10400"), 1, 1, PlainDescriptor(1, 3, 2)));
        EXPECT_EQ(QString(), storage.WriteChannelHeader(1, PlainDescriptor(1, 3, 2)));
        EXPECT_EQ(QString(), storage.WriteAcquisition(7, 1, PlainDescriptor(1, 3, 2), &entry, buffers));
    }
    const QByteArray contents = Contents(path);
    EXPECT_EQ((QList<QByteArray>{"0\t-1", "1e-09\t0", "2e-09\t1"}), DataLines(contents));
    EXPECT_TRUE(contents.startsWith("*\tInstrument Serial Number\t10400\n*\tInstrument model\tKX823\n"));
    EXPECT_TRUE(contents.contains("*\tAcquisition time\t2009.6.5T8:7:9.5\n"));
    EXPECT_TRUE(contents.contains("*\tAcquisition number\t7\n"));
    EXPECT_TRUE(contents.contains("*\tsamplingFreq\t1000000000\n"));
}

TEST(MVP_FileStorageAscii, TwoSegmentsGiveTwoValuesAndTwoStampsPerLine)
{
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("two.txt"));
    const int8_t first[] = {10, 20};
    const int8_t second[] = {-10, -20};
    const void* const buffers[] = {first, second};
    MVP_SegmentEntry entries[2] = {};
    entries[0].timeStampHigh = 1;
    entries[1].t0 = 2.5e-10;
    TraceMetaData descriptor = PlainDescriptor(2, 2, 1);
    descriptor.gain = 0.5;
    descriptor.offset = 1.0;
    descriptor.scaleOffset = 0.25;
    {
        MVP_FileStorageAscii storage(path);
        EXPECT_EQ(QString(), storage.WriteAcquisition(1, 2, descriptor, entries, buffers));
    }
    const QByteArray contents = Contents(path);
    EXPECT_TRUE(contents.contains("*\tTime stamp\t0.004294967296\t0\n")) << contents.toStdString();
    EXPECT_TRUE(contents.contains("*\tHorPos\t0\t2.5e-10\n")) << contents.toStdString();
    // raw x 0.5 + 1 + 0.25
    EXPECT_EQ((QList<QByteArray>{"0\t6.25\t-3.75", "1e-09\t11.25\t-8.75"}), DataLines(contents));
}

// Values without a sampling frequency (a time-to-digital converter's
// channel) have no time per sample: every line lies at the sum of the
// offsets, where the quotient wrote NaN and infinite times into the file.
TEST(MVP_FileStorageAscii, TheTimeColumnOfValuesWithoutASamplingFrequencyHoldsTheOffsets)
{
    struct Case
    {
        double samplingFrequency;
        QList<QByteArray> lines;
    };
    const Case cases[] = {
        {1e9, {"1.5e-06\t-1", "1.501e-06\t0", "1.502e-06\t1"}},
        {0.0, {"1.5e-06\t-1", "1.5e-06\t0", "1.5e-06\t1"}},
    };
    const int16_t samples[] = {-1, 0, 1};
    const void* const buffers[] = {samples};
    for (const Case& example : cases) {
        TestFolder folder;
        const QString path = folder.PathOf(QStringLiteral("values.txt"));
        TraceMetaData descriptor = PlainDescriptor(1, 3, 2);
        descriptor.samplingFrequency = example.samplingFrequency;
        descriptor.timeOffset = 1e-6;
        descriptor.delay = 5e-7;
        MVP_SegmentEntry entry{};
        {
            MVP_FileStorageAscii storage(path);
            EXPECT_EQ(QString(), storage.WriteAcquisition(1, 1, descriptor, &entry, buffers));
        }
        EXPECT_EQ(example.lines, DataLines(Contents(path))) << example.samplingFrequency << " S/s";
    }
}

// The numbers are those of the C conversions: a value that lies exactly
// half-way between two shown numbers goes to the even last digit.
TEST(MVP_FileStorageAscii, HalfWayNumbersRoundAsTheCConversionsDo)
{
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("ties.txt"));
    // 16896 / 65536 is 0.2578125 and 2^-18 s is 3.814697265625e-06 s, both
    // exact; six and twelve digits leave them half-way.
    const int16_t samples[] = {16896, -16896};
    const void* const buffers[] = {samples};
    MVP_SegmentEntry entry{};
    entry.t0 = 0.2578125;
    TraceMetaData descriptor = PlainDescriptor(1, 2, 2);
    descriptor.gain = 1.0 / 65536.0;
    descriptor.delay = std::ldexp(1.0, -18);
    descriptor.samplingFrequency = 1048576.0;
    {
        MVP_FileStorageAscii storage(path);
        EXPECT_EQ(QString(), storage.WriteAcquisition(1, 1, descriptor, &entry, buffers));
    }
    const QByteArray contents = Contents(path);
    EXPECT_TRUE(contents.contains("*\ttriggerDelay\t3.81469726562e-06\n")) << contents.toStdString();
    EXPECT_TRUE(contents.contains("*\tHorPos\t0.257812\n")) << contents.toStdString();
    EXPECT_EQ((QList<QByteArray>{"3.814697265625e-06\t0.257812", "4.76837158203125e-06\t-0.257812"}),
              DataLines(contents));

    MVP_TimeDataRecord record;
    record.channels[0].active = true;
    record.channels[0].channelName = QStringLiteral("Ch1");
    record.channels[0].values = {0.2578125};
    record.channels[0].timeOffset = -0.2578125;
    const QString runPath = folder.PathOf(QStringLiteral("tiesrun.txt"));
    {
        MVP_FileStorageAscii storage(runPath);
        EXPECT_EQ(0, storage.WriteTimeData(record));
    }
    EXPECT_TRUE(Contents(runPath).endsWith("\r\nCh1\t0.257812\t-0.257812\t0\t0\r\n"));
}

TEST(MVP_FileStorageAscii, TheRunTableIsLatin1WithExplicitLineEnds)
{
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("run.txt"));
    MVP_TimeDataRecord record;
    record.channels[0].active = true;
    record.channels[0].channelName = QStringLiteral("Ch1");
    record.channels[0].values = {1.5, 9.0};
    record.channels[0].timeOffset = 1e-9;
    record.channels[11].active = true;
    record.channels[11].channelName = QStringLiteral("Ch12");
    {
        MVP_FileStorageAscii storage(path);
        EXPECT_EQ(0, storage.WriteTimeData(record));
    }
    EXPECT_EQ(QByteArray("Canal\tValeur\tD\xE9"
                         "calage temporel\t2\xE8me d\xE9"
                         "calage temporel\t3\xE8me d\xE9"
                         "calage temporel\r\nCh1\t1.5\t1e-09\t0\t0\r\nCh12\t0\t0\t0\t0\r\n"),
              Contents(path));
}

TEST(MVP_FileStorageAscii, AFileThatDoesNotOpenWritesNothingAndSaysSo)
{
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("missing/folder.txt"));
    MVP_FileStorageAscii storage(path);
    EXPECT_FALSE(storage.IsValid());
    const QString cannotOpen =
        QStringLiteral("[error=[status=-2146799615][msg=\"Cannot open %1\"]]").arg(path);
    EXPECT_EQ(cannotOpen, storage.WriteHeader(QStringLiteral("1"), 1, 1, PlainDescriptor(1, 1, 2)));
    EXPECT_EQ(cannotOpen, storage.WriteChannelHeader(1, PlainDescriptor(1, 1, 2)));
    EXPECT_EQ(cannotOpen, storage.WriteAcquisition(1, 1, PlainDescriptor(1, 1, 2), nullptr, nullptr));
    EXPECT_EQ(MVP_StorageStatus::FileCorrupted, storage.WriteTimeData(MVP_TimeDataRecord{}));
    EXPECT_FALSE(QFile::exists(path));
}

// Segments without their entries or samples are refused before a line is
// written, as by the HDF5 storage, where they were read through a null
// pointer; no segments, or segments without samples, need neither.
TEST(MVP_FileStorageAscii, SegmentsWithoutEntriesOrSamplesAreRefused)
{
    const int16_t samples[] = {-1, 0, 1};
    const void* const buffers[] = {samples, samples};
    const void* const secondMissing[] = {samples, nullptr};
    const void* const noneGiven[] = {nullptr, nullptr};
    const MVP_SegmentEntry entries[2] = {};
    const struct
    {
        int32_t segments;
        int32_t samples;
        const MVP_SegmentEntry* entries;
        const void* const* buffers;
        bool refused;
    } cases[] = {
        {2, 3, nullptr, buffers, true},       {2, 3, entries, nullptr, true},
        {2, 3, entries, secondMissing, true}, {-1, 3, entries, buffers, true},
        {2, -3, entries, buffers, true},      {0, 3, nullptr, nullptr, false},
        {2, 0, entries, noneGiven, false},    {2, 3, entries, buffers, false},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(testing::Message()
                     << example.segments << " segments of " << example.samples << " samples");
        TestFolder folder;
        const QString path = folder.PathOf(QStringLiteral("given.txt"));
        QString written;
        {
            MVP_FileStorageAscii storage(path);
            written = storage.WriteAcquisition(1, 1, PlainDescriptor(example.segments, example.samples, 2),
                                               example.entries, example.buffers);
        }
        const QByteArray contents = Contents(path);
        if (example.refused) {
            EXPECT_EQ(
                QStringLiteral("[error=[status=-2146799615][msg=\"Cannot write %1: negative count or no "
                               "buffers\"]]")
                    .arg(path),
                written);
            EXPECT_EQ(QByteArray(), contents);
        } else {
            EXPECT_EQ(QString(), written);
            EXPECT_EQ(example.samples, DataLines(contents).size());
        }
    }
}

TEST(MVP_FileStorageAscii, AnUnknownSampleSizeThrowsAfterTheHeaderLines)
{
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("three.txt"));
    const uint8_t samples[] = {1, 2, 3};
    const void* const buffers[] = {samples};
    MVP_SegmentEntry entry{};
    {
        MVP_FileStorageAscii storage(path);
        try {
            storage.WriteAcquisition(1, 1, PlainDescriptor(1, 1, 3), &entry, buffers);
            FAIL() << "no exception";
        } catch (const Z_Exception& exception) {
            EXPECT_EQ(MVP_StorageStatus::SampleSizeNotSupported, exception.ErrorCode());
        }
    }
    EXPECT_TRUE(Contents(path).endsWith("*\tHorPos\t0\n"));
}

// numpy reads the file with the header lines as comments.
TEST(MVP_FileStorageAscii, NumpyLoadsTheSamples)
{
    const QString python = ExternalTool::Python({QStringLiteral("numpy")});
    if (python.isEmpty()) {
        MV_SKIP_FOR_MISSING_TOOL() << "Python with numpy is not installed";
    }
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("numpy.txt"));
    std::vector<int32_t> first(50);
    std::vector<int32_t> second(50);
    for (int32_t k = 0; k < 50; ++k) {
        first[static_cast<size_t>(k)] = k * 1000 - 7;
        second[static_cast<size_t>(k)] = -k;
    }
    const void* const buffers[] = {first.data(), second.data()};
    MVP_SegmentEntry entries[2] = {};
    TraceMetaData descriptor = PlainDescriptor(2, 50, 4);
    descriptor.gain = 2.0;
    {
        MVP_FileStorageAscii storage(path);
        storage.WriteHeader(QStringLiteral("10400"), 1, 1, descriptor);
        EXPECT_EQ(QString(), storage.WriteAcquisition(1, 1, descriptor, entries, buffers));
    }
    const auto result = ExternalTool::RunPython(python, QStringLiteral(R"(
import sys, numpy
data = numpy.loadtxt(sys.argv[1], comments="*", encoding="latin-1")
assert data.shape == (50, 3), data.shape
k = numpy.arange(50)
assert numpy.allclose(data[:, 0], k * 1e-9, rtol=1e-12, atol=0)
assert numpy.allclose(data[:, 1], 2 * (k * 1000 - 7), rtol=1e-5)
assert numpy.array_equal(data[:, 2], -2 * k)
)"),
                                                {path});
    EXPECT_EQ(0, result.exitCode) << result.output.toStdString();
}

TEST(MVP_FileStorageAscii, AWriteThatDoesNotReachTheDiskSaysSo)
{
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("full.txt"));
    const std::vector<int16_t> samples(1000, 7);
    const void* const buffers[] = {samples.data()};
    MVP_SegmentEntry entry{};
    MVP_TimeDataRecord record;
    record.channels[0].active = true;
    record.channels[0].channelName = QStringLiteral("Ch1");
    const auto [header, acquisition, timeData] = UnderFileSizeLimit(64, [&] {
        MVP_FileStorageAscii storage(path);
        QString headerText = storage.WriteHeader(QStringLiteral("10400"), 1, 1, PlainDescriptor(1, 1000, 2));
        QString acquisitionText =
            storage.WriteAcquisition(1, 1, PlainDescriptor(1, 1000, 2), &entry, buffers);
        return std::tuple(headerText, acquisitionText, storage.WriteTimeData(record));
    });
    EXPECT_EQ(QString(), header);
    EXPECT_EQ(QStringLiteral("[error=[status=-2146799615][msg=\"Cannot write %1\"]]").arg(path), acquisition);
    EXPECT_EQ(MVP_StorageStatus::FileCorrupted, timeData);
}
