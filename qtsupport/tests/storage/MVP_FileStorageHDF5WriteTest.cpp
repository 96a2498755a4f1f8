#include "ChildTempFolder.h"
#include "MVP_FileStorageHDF5.h"

#include "DigitizerTestFile.h"
#include "FileSizeLimit.h"
#include "MVP_DelaySettingsRecord.h"
#include "MVP_TimeDataRecord.h"
#include "TestFolder.h"
#include "TimeDataTestRecord.h"
#include "Z_Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <hdf5.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using TraceMetaData = MVP_TraceDataReply::TraceMetaData;

// The error text of a writer naming the object HDF5 refused.
QString Refused(const QString& message)
{
    return QStringLiteral("[error=[status=-2146799615][msg=\"%1\"]]").arg(message);
}

void CheckTrace(const DigitizerTestFile& file, MVP_FileStorageHDF5& storage, int channel, int acquisition)
{
    const ReadTrace trace = ReadTrace::Of(storage, channel, static_cast<unsigned>(acquisition));
    ASSERT_EQ(trace.error, QString());
    const TraceMetaData& read = trace.descriptor;
    const TraceMetaData written = file.Descriptor(channel, acquisition);
    EXPECT_EQ(read.filled, 1);
    EXPECT_EQ(read.headerRead, 1);
    EXPECT_EQ(read.acquisitionNumber, 1);
    EXPECT_EQ(read.sampleSize, file.sampleSize);
    EXPECT_EQ(read.nbrSegments, file.segments);
    EXPECT_EQ(read.nbrSamples, file.samples);
    EXPECT_DOUBLE_EQ(read.samplingFrequency, written.samplingFrequency);
    for (const double TraceMetaData::*field :
         {&TraceMetaData::delay, &TraceMetaData::timeOffset, &TraceMetaData::time2ndOffset,
          &TraceMetaData::time3rdOffset, &TraceMetaData::gain, &TraceMetaData::offset,
          &TraceMetaData::attenuation, &TraceMetaData::scaleFactor, &TraceMetaData::scale2ndFactor,
          &TraceMetaData::scaleOffset}) {
        EXPECT_EQ(read.*field, written.*field);
    }
    for (const TraceMetaData::Text TraceMetaData::*field :
         {&TraceMetaData::unit, &TraceMetaData::model, &TraceMetaData::instrumentName,
          &TraceMetaData::channelName, &TraceMetaData::runMode}) {
        EXPECT_EQ(TraceMetaData::TextOf(read.*field), TraceMetaData::TextOf(written.*field));
    }
    EXPECT_EQ(read.year, 2010);
    EXPECT_EQ(read.month, 3);
    EXPECT_EQ(read.day, 5);
    EXPECT_EQ(read.hour, 9);
    EXPECT_EQ(read.minute, 7);
    EXPECT_EQ(read.second, 3);
    EXPECT_EQ(read.millisecond, 4 + acquisition);

    double low = std::numeric_limits<double>::max();
    double high = -low;
    for (int segment = 0; segment < file.segments; ++segment) {
        const MVP_SegmentEntry& entry = trace.entries[static_cast<size_t>(segment)];
        EXPECT_EQ(entry.segmentIndex, segment);
        EXPECT_EQ(entry.byteCount, file.samples * file.sampleSize);
        EXPECT_EQ(entry.t0, segment * 1e-6);
        EXPECT_EQ(entry.timeStampLow, static_cast<uint32_t>(segment + 5));
        EXPECT_EQ(entry.timeStampHigh, static_cast<uint32_t>(acquisition));
        for (int k = 0; k < file.samples; ++k) {
            const double expected = file.Stored(acquisition, channel, segment, k);
            EXPECT_EQ(file.Get(trace.buffers[static_cast<size_t>(segment)].data() +
                               static_cast<size_t>(k) * file.sampleSize),
                      expected);
            low = std::min(low, expected);
            high = std::max(high, expected);
        }
    }
    EXPECT_DOUBLE_EQ(read.minValue, std::min(written.PhysicalValue(low), written.PhysicalValue(high)));
    EXPECT_DOUBLE_EQ(read.maxValue, std::max(written.PhysicalValue(low), written.PhysicalValue(high)));
}

// Writes the file and checks the first acquisition of every channel read
// back.
void WriteAndCheck(const DigitizerTestFile& file, const QString& path)
{
    file.Write(path);
    MVP_FileStorageHDF5 storage(path, false);
    ASSERT_TRUE(storage.IsOpen());
    for (const int channel : file.channels) {
        CheckTrace(file, storage, channel, 1);
    }
}

// A file of one acquisition of channel 1 with that many segments of two
// samples.
DigitizerTestFile OneAcquisitionOfChannel1(int segments)
{
    DigitizerTestFile file;
    file.channels = {1};
    file.segments = segments;
    file.samples = 2;
    file.acquisitions = 1;
    return file;
}

// Writes one acquisition of channel 1 with these segments into a file of its
// own and reads it back.
ReadTrace WrittenAndReadBack(const QString& path, const TraceMetaData& descriptor, const void* const* buffers,
                             const std::vector<MVP_SegmentEntry>& entries)
{
    {
        MVP_FileStorageHDF5 storage(path, true);
        EXPECT_EQ(storage.WriteHeader(QStringLiteral("SN"), 1, 1, descriptor), QString());
        EXPECT_EQ(storage.WriteChannelHeader(1, descriptor), QString());
        EXPECT_EQ(storage.WriteAcquisition(1, 1, descriptor, entries.data(), buffers), QString());
    }
    MVP_FileStorageHDF5 storage(path, false);
    return ReadTrace::Of(storage, 1, 1);
}

// Any double but NaN, which no comparison would find equal: every sign,
// exponent (infinities, subnormals) and last bit.
double RandomDouble(std::mt19937_64& random)
{
    for (;;) {
        const uint64_t bits = random();
        double value = 0.0;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isnan(value)) {
            return value;
        }
    }
}

// Up to that many Latin-1 letters of any code but NUL.
QString RandomLatin1(std::mt19937_64& random, size_t longest)
{
    QString text;
    for (size_t length = random() % (longest + 1); length > 0; --length) {
        text += QChar(static_cast<char16_t>(1 + random() % 255));
    }
    return text;
}

// The texts of a time-data record as read against those written.
void ExpectSameTimeTexts(const MVP_TimeDataRecord& read, const MVP_TimeDataRecord& written)
{
    EXPECT_EQ(read.serialNumber, written.serialNumber);
    EXPECT_EQ(read.model, written.model);
    EXPECT_EQ(read.instrumentName, written.instrumentName);
    EXPECT_EQ(read.runMode, written.runMode);
}

// An active channel record read back: numbered from 1 by its position,
// everything else as written.
void ExpectSameTimeChannel(const MVP_TimeDataChannel& read, const MVP_TimeDataChannel& written, int position)
{
    EXPECT_TRUE(read.active);
    EXPECT_EQ(read.channelId, position + 1);
    EXPECT_EQ(read.channelName, written.channelName);
    EXPECT_EQ(read.unit, written.unit);
    EXPECT_EQ(read.timeOffset, written.timeOffset);
    EXPECT_EQ(read.time2ndOffset, written.time2ndOffset);
    EXPECT_EQ(read.time3rdOffset, written.time3rdOffset);
    EXPECT_EQ(read.values, written.values);
}

} // namespace

TEST(MVP_FileStorageHDF5, DigitizerFilesOfEverySampleSizeAreReadBack)
{
    TestFolder folder;
    for (const int sampleSize : {1, 2, 4, 8}) {
        DigitizerTestFile file;
        file.sampleSize = sampleSize;
        const QString path = folder.PathOf(QStringLiteral("I%1.h5").arg(sampleSize * 8));
        file.Write(path);
        MVP_FileStorageHDF5 storage(path, false);
        ASSERT_TRUE(storage.IsOpen());
        for (int acquisition = 1; acquisition <= file.acquisitions; ++acquisition) {
            for (const int channel : file.channels) {
                CheckTrace(file, storage, channel, acquisition);
            }
        }
    }
}

// More segments than one node of the acquisition group's name tree holds:
// the nodes split, every segment is still found, and the file keeps the
// oldest superblock, which every reader of the format understands.
TEST(MVP_FileStorageHDF5, ChannelsOfManySegmentsAreReadBackFromTheOldestSuperblock)
{
    TestFolder folder;
    DigitizerTestFile file;
    file.channels = {1, 2};
    file.segments = 300;
    file.samples = 2;
    file.acquisitions = 1;
    const QString path = folder.PathOf(QStringLiteral("segments.h5"));
    ASSERT_NO_FATAL_FAILURE(WriteAndCheck(file, path));
    const hid_t opened = H5Fopen(QFile::encodeName(path).constData(), H5F_ACC_RDONLY, H5P_DEFAULT);
    ASSERT_GE(opened, 0);
    H5F_info2_t info{};
    EXPECT_GE(H5Fget_info2(opened, &info), 0);
    EXPECT_EQ(info.super.version, 0U);
    H5Fclose(opened);
}

TEST(MVP_FileStorageHDF5, ChannelHeadersAreFoundByNumberOrByPositionInNameOrder)
{
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("channels.h5"));
    DigitizerTestFile().Write(path);
    MVP_FileStorageHDF5 storage(path, false);
    struct Case
    {
        int channel;
        bool byIndex;
        unsigned acquisition;
        const char* suffix;
    };
    const Case cases[] = {
        {10, false, 1, "ch10"}, {0, true, 0, "ch1"},     {1, true, 1, "ch10"},
        {2, true, 2, "ch2::2"}, {2, false, 7, "ch2::7"},
    };
    for (const Case& c : cases) {
        QString traceId;
        TraceMetaData descriptor{};
        ASSERT_EQ(storage.ReadChannelHeader(c.channel, c.byIndex, traceId, descriptor, c.acquisition),
                  QString());
        EXPECT_EQ(traceId, QStringLiteral("FILE::%1::SN1234::%2").arg(path, QString::fromLatin1(c.suffix)));
    }
    for (const Case& c : {Case{3, true, 1, ""}, Case{-1, true, 1, ""}, Case{3, false, 1, ""}}) {
        QString traceId;
        TraceMetaData descriptor{};
        EXPECT_EQ(storage.ReadChannelHeader(c.channel, c.byIndex, traceId, descriptor, 1), fileCorrupted);
        EXPECT_TRUE(traceId.isEmpty());
    }
}

// Whatever a descriptor, its segments' entries and samples hold, the file
// gives them back field by field: samples of every width with any bits,
// reals of any sign and size, empty and full-length texts of any Latin-1
// letter, times to the last bit and stamps of 64 bits, no segment or no
// sample at all.
TEST(MVP_FileStorageHDF5, RandomTracesReadBackFieldByField)
{
    using Real = double TraceMetaData::*;
    const Real reals[] = {&TraceMetaData::delay,          &TraceMetaData::timeOffset,
                          &TraceMetaData::time2ndOffset,  &TraceMetaData::time3rdOffset,
                          &TraceMetaData::gain,           &TraceMetaData::offset,
                          &TraceMetaData::attenuation,    &TraceMetaData::scaleFactor,
                          &TraceMetaData::scale2ndFactor, &TraceMetaData::scaleOffset};
    using Text = TraceMetaData::Text TraceMetaData::*;
    const Text texts[] = {&TraceMetaData::unit, &TraceMetaData::model, &TraceMetaData::instrumentName,
                          &TraceMetaData::channelName, &TraceMetaData::runMode};
    using Count = int32_t TraceMetaData::*;
    const std::pair<Count, uint64_t> dates[] = {
        {&TraceMetaData::year, 10000},      {&TraceMetaData::month, 13},  {&TraceMetaData::day, 32},
        {&TraceMetaData::hour, 24},         {&TraceMetaData::minute, 60}, {&TraceMetaData::second, 60},
        {&TraceMetaData::millisecond, 1000}};
    TestFolder folder;
    std::mt19937_64 random(20261231);
    for (int round = 0; round < 120; ++round) {
        SCOPED_TRACE(round);
        TraceMetaData written{};
        written.sampleSize = 1 << (random() % 4);
        written.nbrSamples = static_cast<int32_t>(random() % 40);
        written.nbrSegments = static_cast<int32_t>(random() % 5);
        // The file keeps the interval, whose inverse gives the frequency
        // back to its last bit or two.
        written.samplingFrequency =
            std::ldexp(1.0 + static_cast<double>(random() % 1000) / 1000.0, static_cast<int>(random() % 80));
        for (const Real field : reals) {
            written.*field = RandomDouble(random);
        }
        for (const Text field : texts) {
            TraceMetaData::SetText(written.*field, RandomLatin1(random, TraceMetaData::TextSize - 1));
        }
        for (const auto& [field, bound] : dates) {
            written.*field = static_cast<int32_t>(random() % bound);
        }
        std::vector<MVP_SegmentEntry> entries(static_cast<size_t>(written.nbrSegments));
        std::vector<std::vector<unsigned char>> samples;
        std::vector<const void*> buffers;
        for (int segment = 0; segment < written.nbrSegments; ++segment) {
            MVP_SegmentEntry& entry = entries[static_cast<size_t>(segment)];
            entry.segmentIndex = segment;
            entry.t0 = RandomDouble(random);
            entry.SetTimeStamp(random());
            std::vector<unsigned char> bytes(static_cast<size_t>(written.nbrSamples * written.sampleSize));
            // A segment without samples still has its buffer.
            bytes.reserve(1);
            for (size_t k = 0; k < bytes.size(); k += static_cast<size_t>(written.sampleSize)) {
                if (written.sampleSize == 8) {
                    const double value = RandomDouble(random);
                    std::memcpy(&bytes[k], &value, sizeof value);
                } else {
                    for (int b = 0; b < written.sampleSize; ++b) {
                        bytes[k + static_cast<size_t>(b)] = static_cast<unsigned char>(random());
                    }
                }
            }
            samples.push_back(std::move(bytes));
            buffers.push_back(samples.back().data());
        }
        const ReadTrace trace =
            WrittenAndReadBack(folder.PathOf(QStringLiteral("random.h5")), written, buffers.data(), entries);
        ASSERT_EQ(trace.error, QString());
        const TraceMetaData& read = trace.descriptor;
        EXPECT_EQ(read.sampleSize, written.sampleSize);
        EXPECT_EQ(read.nbrSamples, written.nbrSamples);
        ASSERT_EQ(read.nbrSegments, written.nbrSegments);
        EXPECT_DOUBLE_EQ(read.samplingFrequency, written.samplingFrequency);
        for (const Real field : reals) {
            EXPECT_EQ(read.*field, written.*field);
        }
        for (const Text field : texts) {
            EXPECT_EQ(TraceMetaData::TextOf(read.*field), TraceMetaData::TextOf(written.*field));
        }
        for (const auto& [field, bound] : dates) {
            EXPECT_EQ(read.*field, written.*field);
        }
        for (size_t segment = 0; segment < entries.size(); ++segment) {
            EXPECT_EQ(trace.entries[segment].t0, entries[segment].t0) << segment;
            EXPECT_EQ(trace.entries[segment].TimeStamp(), entries[segment].TimeStamp()) << segment;
            EXPECT_EQ(trace.buffers[segment], samples[segment]) << segment;
        }
    }
}

TEST(MVP_FileStorageHDF5, TheRangeFollowsTheSignOfTheGain)
{
    TestFolder folder;
    for (const double gain : {0.5, -0.5}) {
        const QString path = folder.PathOf(QStringLiteral("range.h5"));
        DigitizerTestFile file = OneAcquisitionOfChannel1(2);
        file.gain = gain;
        TraceMetaData descriptor = file.Descriptor(1, 1);
        descriptor.offset = 0.0;
        const int16_t first[] = {-100, 7};
        const int16_t second[] = {200, 0};
        const void* buffers[] = {first, second};
        const ReadTrace trace = WrittenAndReadBack(path, descriptor, buffers, file.Entries(1));
        ASSERT_EQ(trace.error, QString());
        EXPECT_EQ(trace.descriptor.minValue, gain > 0 ? -50.0 : -100.0);
        EXPECT_EQ(trace.descriptor.maxValue, gain > 0 ? 100.0 : 50.0);
    }
}

// The range is intercept + slope x raw, with slope = (attenuation x scale
// factor x second scale factor) x gain: scaling gain x raw + offset instead
// moves a limit's last bit, or makes it infinite where the slope times the
// raw value is finite.
TEST(MVP_FileStorageHDF5, TheRangeIsTheSlopeAndInterceptOfTheScalesAppliedToTheRawExtremes)
{
    struct Case
    {
        double gain, offset, attenuation, scaleFactor, scale2ndFactor, scaleOffset;
        int16_t low, high;
        double minValue, maxValue;
    };
    const Case cases[] = {
        {5.0 / 65536, -0.02, 10.0, 2.0, 1.0, 0.1, -20000, 12345, -30.817578125000001, 18.536975097656249},
        {0.05 / 256, 0.013, 3.1622776601683795, 0.7, 1.3, -0.25, -128, 127, -0.28453207204903874,
         -0.14121048395488395},
        {1e305, 0.0, 1e-10, 1.0, 1.0, 0.0, -32768, 32767, -3.2767999999999999e+299, 3.2766999999999999e+299},
    };
    TestFolder folder;
    for (const Case& c : cases) {
        const QString path = folder.PathOf(QStringLiteral("scales.h5"));
        const DigitizerTestFile file = OneAcquisitionOfChannel1(1);
        TraceMetaData descriptor = file.Descriptor(1, 1);
        descriptor.gain = c.gain;
        descriptor.offset = c.offset;
        descriptor.attenuation = c.attenuation;
        descriptor.scaleFactor = c.scaleFactor;
        descriptor.scale2ndFactor = c.scale2ndFactor;
        descriptor.scaleOffset = c.scaleOffset;
        const int16_t samples[] = {c.high, c.low};
        const void* buffers[] = {samples};
        const ReadTrace trace = WrittenAndReadBack(path, descriptor, buffers, file.Entries(1));
        ASSERT_EQ(trace.error, QString());
        EXPECT_EQ(trace.descriptor.minValue, c.minValue) << c.gain;
        EXPECT_EQ(trace.descriptor.maxValue, c.maxValue) << c.gain;
    }
}

TEST(MVP_FileStorageHDF5, AcquisitionGroupsMadeAheadTakeTheirChannels)
{
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("ahead.h5"));
    DigitizerTestFile file;
    {
        MVP_FileStorageHDF5 storage(path, true);
        ASSERT_EQ(storage.WriteHeader(QStringLiteral("SN1234"), 3, 2, file.Descriptor(1, 1)), QString());
        for (const int channel : file.channels) {
            ASSERT_EQ(storage.WriteChannelHeader(channel, file.Descriptor(channel, 1)), QString());
        }
        ASSERT_EQ(storage.CreateAcquisitionGroups(0), QString());
        ASSERT_EQ(storage.CreateAcquisitionGroups(2), QString());
        for (int acquisition = 1; acquisition <= 2; ++acquisition) {
            const std::vector<MVP_SegmentEntry> entries = file.Entries(acquisition);
            for (const int channel : file.channels) {
                const auto buffers = file.Buffers(acquisition, channel);
                const void* pointers[] = {buffers[0].data(), buffers[1].data(), buffers[2].data()};
                ASSERT_EQ(storage.WriteAcquisitionChannel(
                              acquisition, channel, file.Descriptor(channel, acquisition), entries.data(),
                              pointers, channel == file.channels.front()),
                          QString());
            }
        }
        // A date written twice is refused.
        const auto buffers = file.Buffers(1, 5);
        const void* pointers[] = {buffers[0].data(), buffers[1].data(), buffers[2].data()};
        EXPECT_EQ(storage.WriteAcquisitionChannel(1, 5, file.Descriptor(5, 1), file.Entries(1).data(),
                                                  pointers, true),
                  Refused(QStringLiteral("Cannot write attribute date of /Acquisition.1")));
    }
    MVP_FileStorageHDF5 storage(path, false);
    for (int acquisition = 1; acquisition <= 2; ++acquisition) {
        for (const int channel : file.channels) {
            CheckTrace(file, storage, channel, acquisition);
        }
    }
}

// A file whose acquisition groups are made ahead and one whose groups are
// made by the first channel written read back alike, on random traces of
// random channels and acquisitions.
TEST(MVP_FileStorageHDF5, AcquisitionsMadeAheadReadAsThoseMadeByTheirFirstChannel)
{
    TestFolder folder;
    const QString onTheWay = folder.PathOf(QStringLiteral("on the way.h5"));
    const QString ahead = folder.PathOf(QStringLiteral("ahead.h5"));
    std::mt19937_64 random(20270102);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        DigitizerTestFile file;
        file.sampleSize = 1 << (random() % 4);
        file.segments = static_cast<int>(random() % 4);
        file.samples = static_cast<int>(random() % 30);
        file.acquisitions = 1 + static_cast<int>(random() % 3);
        file.channels.clear();
        for (int channel = 1; channel <= 4; ++channel) {
            if (random() % 2 == 0 || (channel == 4 && file.channels.empty())) {
                file.channels.push_back(channel);
            }
        }
        file.gain = RandomDouble(random);
        file.Write(onTheWay);
        {
            MVP_FileStorageHDF5 storage(ahead, true);
            ASSERT_EQ(storage.WriteHeader(QStringLiteral("SN1234"), static_cast<int>(file.channels.size()),
                                          file.acquisitions, file.Descriptor(file.channels.front(), 1)),
                      QString());
            for (const int channel : file.channels) {
                ASSERT_EQ(storage.WriteChannelHeader(channel, file.Descriptor(channel, 1)), QString());
            }
            ASSERT_EQ(storage.CreateAcquisitionGroups(file.acquisitions), QString());
            for (int acquisition = 1; acquisition <= file.acquisitions; ++acquisition) {
                const std::vector<MVP_SegmentEntry> entries = file.Entries(acquisition);
                for (const int channel : file.channels) {
                    const auto buffers = file.Buffers(acquisition, channel);
                    std::vector<const void*> pointers;
                    for (const auto& buffer : buffers) {
                        pointers.push_back(buffer.data());
                    }
                    ASSERT_EQ(storage.WriteAcquisitionChannel(
                                  acquisition, channel, file.Descriptor(channel, acquisition), entries.data(),
                                  pointers.data(), channel == file.channels.front()),
                              QString());
                }
            }
        }
        MVP_FileStorageHDF5 first(onTheWay, false);
        MVP_FileStorageHDF5 second(ahead, false);
        for (int acquisition = 1; acquisition <= file.acquisitions; ++acquisition) {
            for (const int channel : file.channels) {
                SCOPED_TRACE(testing::Message() << "acquisition " << acquisition << ", channel " << channel);
                const ReadTrace one = ReadTrace::Of(first, channel, static_cast<unsigned>(acquisition));
                const ReadTrace other = ReadTrace::Of(second, channel, static_cast<unsigned>(acquisition));
                ASSERT_EQ(one.error, QString());
                ASSERT_EQ(other.error, QString());
                TraceMetaData::Image oneImage;
                TraceMetaData::Image otherImage;
                one.descriptor.ToImage(oneImage);
                other.descriptor.ToImage(otherImage);
                EXPECT_EQ(oneImage, otherImage);
                EXPECT_EQ(one.buffers, other.buffers);
                ASSERT_EQ(one.entries.size(), other.entries.size());
                for (size_t segment = 0; segment < one.entries.size(); ++segment) {
                    EXPECT_EQ(one.entries[segment].t0, other.entries[segment].t0) << segment;
                    EXPECT_EQ(one.entries[segment].TimeStamp(), other.entries[segment].TimeStamp())
                        << segment;
                    EXPECT_EQ(one.entries[segment].byteCount, other.entries[segment].byteCount) << segment;
                }
            }
        }
    }
}

TEST(MVP_FileStorageHDF5, ASecondChannelKeepsTheAcquisitionsDateAndNumber)
{
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("second.h5"));
    DigitizerTestFile file;
    file.channels = {1, 2};
    file.acquisitions = 1;
    {
        MVP_FileStorageHDF5 storage(path, true);
        ASSERT_EQ(storage.WriteHeader(QStringLiteral("SN1234"), 2, 1, file.Descriptor(1, 1)), QString());
        ASSERT_EQ(storage.WriteChannelHeader(1, file.Descriptor(1, 1)), QString());
        ASSERT_EQ(storage.WriteChannelHeader(2, file.Descriptor(2, 1)), QString());
        ASSERT_EQ(file.WriteChannel(storage, 1, 1), QString());
        // The second channel's descriptor names another date and
        // acquisition: the group keeps what the first call wrote.
        const std::vector<MVP_SegmentEntry> entries = file.Entries(1);
        const auto buffers = file.Buffers(1, 2);
        const void* pointers[] = {buffers[0].data(), buffers[1].data(), buffers[2].data()};
        ASSERT_EQ(storage.WriteAcquisition(1, 2, file.Descriptor(2, 2), entries.data(), pointers), QString());
    }
    MVP_FileStorageHDF5 storage(path, false);
    for (const int channel : {1, 2}) {
        const ReadTrace trace = ReadTrace::Of(storage, channel, 1);
        ASSERT_EQ(trace.error, QString());
        EXPECT_EQ(trace.descriptor.millisecond, 4 + 1);
    }
    CheckTrace(file, storage, 2, 1);
    const hid_t readOnly = H5Fopen(QFile::encodeName(path).constData(), H5F_ACC_RDONLY, H5P_DEFAULT);
    const hid_t group = H5Gopen2(readOnly, "/Acquisition.1", H5P_DEFAULT);
    int32_t number = 0;
    EXPECT_EQ(MVP_FileStorageHDF5::ReadIntAttribute(group, "acquisitionNumber", number), 0);
    EXPECT_EQ(number, 1);
    H5Gclose(group);
    H5Fclose(readOnly);
}

TEST(MVP_FileStorageHDF5, WritesHdf5RefusesAreReportedNamingTheObject)
{
    TestFolder folder;
    DigitizerTestFile file;
    const TraceMetaData descriptor = file.Descriptor(1, 1);
    const std::vector<MVP_SegmentEntry> entries = file.Entries(1);
    const auto buffers = file.Buffers(1, 1);
    const void* pointers[] = {buffers[0].data(), buffers[1].data(), buffers[2].data()};
    MVP_FileStorageHDF5 storage(folder.PathOf(QStringLiteral("refused.h5")), true);

    EXPECT_EQ(storage.WriteChannelHeader(1, descriptor),
              Refused(QStringLiteral("Cannot create /Header/Instrument/Channel.ch1")));
    ASSERT_EQ(storage.WriteHeader(QStringLiteral("SN"), 1, 1, descriptor), QString());
    EXPECT_EQ(storage.WriteHeader(QStringLiteral("SN"), 1, 1, descriptor),
              Refused(QStringLiteral("Cannot create /Header")));
    EXPECT_EQ(
        storage.WriteChannelHeader(-1, descriptor),
        Refused(QStringLiteral(
            "Cannot write attribute channelId of /Header/Instrument/Channel.ch-1: -1 is out of range")));
    EXPECT_EQ(storage.WriteAcquisitionChannel(4, 1, descriptor, entries.data(), pointers, true),
              Refused(QStringLiteral("Cannot open /Acquisition.4")));
    const void* missing[] = {buffers[0].data(), nullptr, buffers[2].data()};
    EXPECT_EQ(storage.WriteAcquisition(1, 1, descriptor, entries.data(), missing),
              Refused(QStringLiteral("Cannot write Segment.1.ch1.1: no samples")));
    EXPECT_EQ(storage.WriteAcquisition(1, 1, descriptor, entries.data(), pointers),
              Refused(QStringLiteral("Cannot write /Acquisition.1/Segment.1.ch1.0")));
    TraceMetaData negative = descriptor;
    negative.nbrSamples = -4;
    EXPECT_EQ(storage.WriteAcquisition(2, 1, negative, entries.data(), pointers),
              Refused(QStringLiteral("Cannot write /Acquisition.2: negative count or no buffers")));
    EXPECT_EQ(storage.WriteAcquisition(2, 1, descriptor, entries.data(), nullptr),
              Refused(QStringLiteral("Cannot write /Acquisition.2: negative count or no buffers")));

    TraceMetaData odd = descriptor;
    odd.sampleSize = 3;
    try {
        storage.WriteAcquisition(3, 1, odd, entries.data(), pointers);
        ADD_FAILURE() << "no exception";
    } catch (const Z_Exception& error) {
        EXPECT_EQ(error.ErrorCode(), 0x800A1001u);
        EXPECT_STREQ(error.ErrorMessage().Data(), "Sample size not supported");
    }
    EXPECT_THROW(storage.WriteAcquisitionChannel(1, 1, odd, entries.data(), pointers, false), Z_Exception);
    storage.Close();
    EXPECT_FALSE(storage.IsValid());
    EXPECT_EQ(storage.WriteHeader(QStringLiteral("SN"), 1, 1, descriptor),
              Refused(QStringLiteral("Cannot create /Header")));
}

// A trace of segments without samples holds no bytes to point at: its
// buffers may be null, as an empty vector's are, and it is written and read
// back with its entries, as the text storage writes it.
TEST(MVP_FileStorageHDF5, SegmentsWithoutSamplesNeedNoBuffers)
{
    TestFolder folder;
    DigitizerTestFile file;
    file.samples = 0;
    file.segments = 2;
    const std::vector<MVP_SegmentEntry> entries = file.Entries(1);
    const void* const buffers[] = {nullptr, nullptr};
    const ReadTrace trace = WrittenAndReadBack(folder.PathOf(QStringLiteral("empty.h5")),
                                               file.Descriptor(1, 1), buffers, entries);
    ASSERT_EQ(trace.error, QString());
    EXPECT_EQ(trace.descriptor.nbrSamples, 0);
    ASSERT_EQ(trace.descriptor.nbrSegments, 2);
    for (size_t segment = 0; segment < entries.size(); ++segment) {
        EXPECT_EQ(trace.entries[segment].t0, entries[segment].t0) << segment;
        EXPECT_EQ(trace.entries[segment].TimeStamp(), entries[segment].TimeStamp()) << segment;
    }
}

TEST(MVP_FileStorageHDF5, TimeDataFilesAreReadBack)
{
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("tdc.h5"));
    {
        MVP_FileStorageHDF5 storage(path, true);
        ASSERT_EQ(storage.WriteTimeData(TimeDataTestRecord(1)), 0);
    }
    MVP_FileStorageHDF5 storage(path, false);
    MVP_TimeDataRecord record;
    record.channels[5].values = {9.0};
    ASSERT_EQ(storage.ReadTimeData(record), 0);
    const MVP_TimeDataRecord written = TimeDataTestRecord(1);
    ExpectSameTimeTexts(record, written);
    EXPECT_EQ(record.nbChannels, 3);
    EXPECT_EQ(record.nChannels, 4);
    EXPECT_EQ(record.nbrAcquisitions, 1);
    EXPECT_EQ(record.startCount, 1);
    EXPECT_FALSE(record.channels[1].active);
    EXPECT_TRUE(record.channels[1].channelName.isEmpty());
    for (const int position : {0, 2}) {
        ExpectSameTimeChannel(record.channels[static_cast<size_t>(position)],
                              written.channels[static_cast<size_t>(position)], position);
    }
    // Records beyond those in use are not visited.
    EXPECT_EQ(record.channels[5].values, std::vector<double>{9.0});
}

// Time data of any number of channel records, active or not, with texts of
// any Latin-1 letter and reals of any size come back as written.
TEST(MVP_FileStorageHDF5, RandomTimeDataReadsBackFieldByField)
{
    TestFolder folder;
    std::mt19937_64 random(20261230);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        MVP_TimeDataRecord written;
        written.serialNumber = RandomLatin1(random, 20);
        written.model = QStringLiteral("JR") + RandomLatin1(random, 10);
        written.instrumentName = RandomLatin1(random, 40);
        written.runMode = RandomLatin1(random, 20);
        written.date = QStringLiteral("2026-12-31T1:2:3:4");
        written.nbrAcquisitions = 1;
        written.startCount = 1;
        written.nbChannels = static_cast<int>(random() % (MVP_TimeDataRecord::MaxChannels + 1));
        written.nChannels = static_cast<int>(random() % 100);
        for (int position = 0; position < written.nbChannels; ++position) {
            MVP_TimeDataChannel& channel = written.channels[static_cast<size_t>(position)];
            channel.active = random() % 3 != 0;
            channel.channelId = position;
            channel.channelName = RandomLatin1(random, 40);
            channel.unit = RandomLatin1(random, 4);
            channel.timeOffset = RandomDouble(random);
            channel.time2ndOffset = RandomDouble(random);
            channel.time3rdOffset = RandomDouble(random);
            channel.values = {RandomDouble(random)};
        }
        const QString path = folder.PathOf(QStringLiteral("random.h5"));
        {
            MVP_FileStorageHDF5 storage(path, true);
            ASSERT_EQ(storage.WriteTimeData(written), 0);
            ASSERT_EQ(storage.Finish(), QString());
        }
        MVP_FileStorageHDF5 storage(path, false);
        MVP_TimeDataRecord read;
        ASSERT_EQ(storage.ReadTimeData(read), 0);
        ExpectSameTimeTexts(read, written);
        EXPECT_EQ(read.nbChannels, written.nbChannels);
        EXPECT_EQ(read.nChannels, written.nChannels);
        for (int position = 0; position < written.nbChannels; ++position) {
            SCOPED_TRACE(position);
            const MVP_TimeDataChannel& expected = written.channels[static_cast<size_t>(position)];
            const MVP_TimeDataChannel& channel = read.channels[static_cast<size_t>(position)];
            if (expected.active) {
                ExpectSameTimeChannel(channel, expected, position);
            } else {
                EXPECT_FALSE(channel.active);
            }
        }
    }
}

TEST(MVP_FileStorageHDF5, TimeDataThatCannotBeStoredIsRefused)
{
    TestFolder folder;
    MVP_TimeDataRecord tooMany = TimeDataTestRecord(1);
    tooMany.nbChannels = 13;
    MVP_TimeDataRecord short_ = TimeDataTestRecord(1);
    short_.startCount = 2;
    for (const MVP_TimeDataRecord& record : {tooMany, short_}) {
        MVP_FileStorageHDF5 storage(folder.PathOf(QStringLiteral("refused.h5")), true);
        EXPECT_EQ(storage.WriteTimeData(record), static_cast<int32_t>(0x800A7001u));
    }
    MVP_FileStorageHDF5 storage(folder.PathOf(QStringLiteral("twice.h5")), true);
    EXPECT_EQ(storage.WriteTimeData(TimeDataTestRecord(1)), 0);
    EXPECT_EQ(storage.WriteTimeData(TimeDataTestRecord(1)), static_cast<int32_t>(0x800A7001u));
}

TEST(MVP_FileStorageHDF5, DelaySettingsThatCannotBeStoredAreRefused)
{
    TestFolder folder;
    MVP_DelaySettingsRecord record;
    record.nbChannelRecords = 2;
    record.channels.resize(1);
    MVP_FileStorageHDF5 storage(folder.PathOf(QStringLiteral("delay.h5")), true);
    EXPECT_EQ(storage.WriteDelaySettings(record), static_cast<int32_t>(0x800A7001u));
    record.nbChannelRecords = 1;
    EXPECT_EQ(storage.WriteDelaySettings(record), 0);
    EXPECT_EQ(storage.WriteDelaySettings(record), static_cast<int32_t>(0x800A7001u));
}

TEST(MVP_FileStorage, ContentsAreComparedByteForByte)
{
    TestFolder folder;
    const auto write = [&folder](const char* name, const QByteArray& content) {
        QFile file(folder.PathOf(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    };
    const QByteArray big(200000, 'x');
    QByteArray changed = big;
    changed[150000] = 'y';
    const QString a = write("a.bin", big);
    const QString b = write("b.bin", changed);
    const QString c = write("c.bin", big + "z");
    const QString d = write("d.bin", big);
    // Storages that failed to open still name their files.
    const MVP_FileStorageHDF5 first(a, false);
    const MVP_FileStorageHDF5 second(b, false);
    const MVP_FileStorageHDF5 longer(c, false);
    const MVP_FileStorageHDF5 same(d, false);
    const MVP_FileStorageHDF5 missing(folder.PathOf(QStringLiteral("none/e.bin")), false);
    EXPECT_FALSE(first.IsOpen());
    EXPECT_FALSE(MVP_FileStorage::SameContents(first, second));
    EXPECT_FALSE(MVP_FileStorage::SameContents(first, longer));
    EXPECT_TRUE(MVP_FileStorage::SameContents(first, same));
    EXPECT_TRUE(MVP_FileStorage::SameContents(first, first));
    EXPECT_FALSE(MVP_FileStorage::SameContents(missing, missing));
    EXPECT_EQ(missing.FileName(), folder.PathOf(QStringLiteral("none/e.bin")));
}

TEST(MVP_FileStorage, ThePathIsKeptAsGiven)
{
    TestFolder folder;
    const QString path = folder.Path() + QStringLiteral("//sub/../kept\u00E9.h5");
    QDir(folder.Path()).mkdir(QStringLiteral("sub"));
    MVP_FileStorageHDF5 storage(path, true);
    EXPECT_TRUE(storage.IsValid());
    EXPECT_EQ(storage.FileName(), path);
    EXPECT_TRUE(QFile::exists(folder.PathOf(QStringLiteral("kept\u00E9.h5"))));
}

namespace {

// What the callback collects over every object of the file; a file that
// does not open fails the test.
template <typename Item>
std::vector<std::pair<std::string, Item>> VisitObjects(const QString& path, H5O_iterate_t collect,
                                                       unsigned fields)
{
    std::vector<std::pair<std::string, Item>> collected;
    const hid_t file = H5Fopen(QFile::encodeName(path).constData(), H5F_ACC_RDONLY, H5P_DEFAULT);
    EXPECT_LE(0, file);
    if (file >= 0) {
        EXPECT_LE(0, H5Ovisit2(file, H5_INDEX_NAME, H5_ITER_INC, collect, &collected, fields));
        H5Fclose(file);
    }
    return collected;
}

// Every object of the file (the root group included) with its four times.
herr_t CollectTimes(hid_t, const char* name, const H5O_info_t* info, void* collected)
{
    static_cast<std::vector<std::pair<std::string, time_t>>*>(collected)->emplace_back(
        name, info->atime | info->mtime | info->ctime | info->btime);
    return 0;
}

} // namespace

// Equal contents written at different times must give equal bytes (the
// single shots compare their two copies byte for byte): no group or
// dataset carries the time of its creation.
TEST(MVP_FileStorageHDF5, WrittenObjectsCarryNoTimes)
{
    TestFolder folder;
    const QString waveforms = folder.PathOf(QStringLiteral("waveforms.h5"));
    DigitizerTestFile().Write(waveforms);
    const QString times = folder.PathOf(QStringLiteral("times.h5"));
    {
        MVP_FileStorageHDF5 storage(times, true);
        ASSERT_EQ(storage.WriteTimeData(TimeDataTestRecord(3)), 0);
    }
    for (const QString& path : {waveforms, times}) {
        SCOPED_TRACE(path.toStdString());
        const auto objects = VisitObjects<time_t>(path, CollectTimes, H5O_INFO_TIME);
        EXPECT_LT(5u, objects.size());
        for (const auto& [name, time] : objects) {
            EXPECT_EQ(0, time) << name;
        }
    }
}

namespace {

// The layout of every segment's dataset, by name.
herr_t CollectLayouts(hid_t object, const char* name, const H5O_info_t* info, void* collected)
{
    if (info->type == H5O_TYPE_DATASET && std::string(name).find("Segment.") != std::string::npos) {
        const hid_t dataset = H5Dopen2(object, name, H5P_DEFAULT);
        const hid_t creation = H5Dget_create_plist(dataset);
        static_cast<std::vector<std::pair<std::string, H5D_layout_t>>*>(collected)->emplace_back(
            name, H5Pget_layout(creation));
        H5Pclose(creation);
        H5Dclose(dataset);
    }
    return 0;
}

} // namespace

// A segment of up to 16 KB lies in its dataset's header, where it is written
// with the header in one go; a larger one beside it. Readers see the same
// samples either way.
TEST(MVP_FileStorageHDF5, SmallSegmentsLieInTheirDatasetsHeaders)
{
    struct Case
    {
        int samples;
        H5D_layout_t layout;
    };
    for (const Case& c : {Case{4, H5D_COMPACT}, Case{2048, H5D_COMPACT}, Case{2049, H5D_CONTIGUOUS}}) {
        SCOPED_TRACE(c.samples);
        TestFolder folder;
        DigitizerTestFile file;
        file.sampleSize = 8;
        file.samples = c.samples;
        file.channels = {1};
        file.segments = 2;
        file.acquisitions = 1;
        const QString path = folder.PathOf(QStringLiteral("layout.h5"));
        ASSERT_NO_FATAL_FAILURE(WriteAndCheck(file, path));
        const auto layouts = VisitObjects<H5D_layout_t>(path, CollectLayouts, H5O_INFO_BASIC);
        ASSERT_EQ(2u, layouts.size());
        for (const auto& [name, layout] : layouts) {
            EXPECT_EQ(c.layout, layout) << name;
        }
    }
}

namespace {

// What in one attribute a reader of the oldest format would not know: a
// name that is not ASCII, a value that is not a scalar, or a text that is
// not a fixed-length, NUL-terminated ASCII string.
herr_t CollectNewerAttribute(hid_t object, const char* name, const H5A_info_t* info, void* collected)
{
    auto& findings = *static_cast<std::vector<std::string>*>(collected);
    const std::string where = std::string(name) + ": ";
    if (info->cset != H5T_CSET_ASCII) {
        findings.push_back(where + "name not ASCII");
    }
    const hid_t attribute = H5Aopen(object, name, H5P_DEFAULT);
    const hid_t type = H5Aget_type(attribute);
    const hid_t space = H5Aget_space(attribute);
    if (H5Sget_simple_extent_type(space) != H5S_SCALAR) {
        findings.push_back(where + "not scalar");
    }
    if (H5Tget_class(type) == H5T_STRING &&
        (H5Tis_variable_str(type) != 0 || H5Tget_cset(type) != H5T_CSET_ASCII ||
         H5Tget_strpad(type) != H5T_STR_NULLTERM)) {
        findings.push_back(where + "text not a fixed-length NUL-terminated ASCII string");
    }
    H5Sclose(space);
    H5Tclose(type);
    H5Aclose(attribute);
    return 0;
}

// What in one object a reader of the oldest format would not know: a
// header of a later version, a group that keeps its names other than in a
// symbol table, a chunked or filtered dataset, and what its attributes
// have. Each finding names the object and what it has.
herr_t CollectNewerStructures(hid_t location, const char* name, const H5O_info_t* info, void* collected)
{
    auto& findings = *static_cast<std::vector<std::pair<std::string, std::string>>*>(collected);
    std::vector<std::string> found;
    if (info->hdr.version != 1) {
        found.push_back("object header version " + std::to_string(info->hdr.version));
    }
    const hid_t object = H5Oopen(location, name, H5P_DEFAULT);
    if (info->type == H5O_TYPE_GROUP) {
        H5G_info_t group{};
        if (H5Gget_info(object, &group) < 0 || group.storage_type != H5G_STORAGE_TYPE_SYMBOL_TABLE) {
            found.push_back("group without a symbol table");
        }
    } else if (info->type == H5O_TYPE_DATASET) {
        const hid_t creation = H5Dget_create_plist(object);
        if (H5Pget_layout(creation) == H5D_CHUNKED || H5Pget_nfilters(creation) != 0) {
            found.push_back("chunked or filtered");
        }
        H5Pclose(creation);
    }
    hsize_t position = 0;
    H5Aiterate2(object, H5_INDEX_NAME, H5_ITER_INC, &position, CollectNewerAttribute, &found);
    H5Oclose(object);
    for (const std::string& finding : found) {
        findings.emplace_back(name, finding);
    }
    return 0;
}

} // namespace

// Readers of the 1.6 series must open every kind of file written: the file
// keeps the oldest superblock, without shared messages, and every object
// the structures those readers know.
TEST(MVP_FileStorageHDF5, EveryKindOfFileKeepsToStructuresOfTheOldestReaders)
{
    DigitizerTestFile small;
    DigitizerTestFile large;
    large.sampleSize = 8;
    large.samples = 4096;
    large.segments = 2;
    large.acquisitions = 1;
    MVP_DelaySettingsRecord delays;
    delays.serialNumber = QStringLiteral("DG-5");
    delays.model = QStringLiteral("GFT1208");
    delays.nbChannelRecords = 3;
    delays.nChannels = 8;
    delays.channels.resize(3);
    for (const int position : {0, 2}) {
        delays.channels[static_cast<size_t>(position)] = {true, position, QStringLiteral("T%1").arg(position),
                                                          1e-6 * position, QStringLiteral("s")};
    }
    struct Case
    {
        const char* kind;
        std::function<void(const QString&)> write;
    };
    const Case cases[] = {
        {"digitizer, segments in headers", [&small](const QString& path) { small.Write(path); }},
        {"digitizer, segments beside headers", [&large](const QString& path) { large.Write(path); }},
        {"time data",
         [](const QString& path) {
             MVP_FileStorageHDF5 storage(path, true);
             EXPECT_EQ(storage.WriteTimeData(TimeDataTestRecord(3)), 0);
         }},
        {"delay settings",
         [&delays](const QString& path) {
             MVP_FileStorageHDF5 storage(path, true);
             EXPECT_EQ(storage.WriteDelaySettings(delays), 0);
         }},
    };
    TestFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const QString path = folder.PathOf(QString::fromLatin1(c.kind) + QStringLiteral(".h5"));
        ASSERT_NO_FATAL_FAILURE(c.write(path));
        const hid_t file = H5Fopen(QFile::encodeName(path).constData(), H5F_ACC_RDONLY, H5P_DEFAULT);
        ASSERT_LE(0, file);
        H5F_info2_t info{};
        EXPECT_LE(0, H5Fget_info2(file, &info));
        H5Fclose(file);
        EXPECT_EQ(0U, info.super.version);
        EXPECT_EQ(0U, info.super.super_ext_size);
        EXPECT_EQ(0U, info.sohm.hdr_size);
        const auto findings =
            VisitObjects<std::string>(path, CollectNewerStructures, H5O_INFO_BASIC | H5O_INFO_HDR);
        for (const auto& [name, finding] : findings) {
            ADD_FAILURE() << name << ": " << finding;
        }
    }
}

namespace {

// The steps of writing one kind of file, each giving an error text, and
// whether a written file reads back whole.
struct FileWrite
{
    const char* kind;
    std::function<QStringList(MVP_FileStorageHDF5&)> steps;
    std::function<bool(MVP_FileStorageHDF5&)> readsBack;
};

// Writes a file under file size limits from none to more than it takes,
// in a hundred steps; at each limit a step reports a failure or the file
// reads back whole, and the file written without a limit reads back. Gives
// the number of files lost without a failure; stderr tells them and the
// step that failed at each limit.
int UnreportedLossesUnderLimits(const FileWrite& write)
{
    TestFolder folder;
    const auto steps = [&write](const QString& path) {
        MVP_FileStorageHDF5 storage(path, true);
        if (!storage.IsValid()) {
            return QStringList{QStringLiteral("not created")};
        }
        QStringList texts = write.steps(storage);
        texts << storage.Finish();
        return texts;
    };
    const auto readsBack = [&write](const QString& path) {
        MVP_FileStorageHDF5 reader(path, false);
        return reader.IsOpen() && write.readsBack(reader);
    };
    const QString whole = folder.PathOf(QStringLiteral("whole.h5"));
    if (!steps(whole).join(QString()).isEmpty() || !readsBack(whole)) {
        std::cerr << write.kind << " not written without a limit\n";
        return -1;
    }
    const auto size = static_cast<rlim_t>(QFileInfo(whole).size());
    int unreported = 0;
    for (rlim_t limit = 0; limit <= size + size / 100; limit += size / 100) {
        const QString path = folder.PathOf(QStringLiteral("full%1.h5").arg(limit));
        const QStringList texts = UnderFileSizeLimit(limit, [&] { return steps(path); });
        const auto failed =
            std::find_if(texts.begin(), texts.end(), [](const QString& text) { return !text.isEmpty(); });
        std::cerr << write.kind << " at " << limit << " of " << size << " bytes: step "
                  << (failed - texts.begin()) << " "
                  << (failed == texts.end() ? std::string() : failed->toStdString()) << "\n";
        if (failed == texts.end() && !readsBack(path)) {
            std::cerr << write.kind << " at " << limit << " bytes: written but not read back\n";
            ++unreported;
        }
    }
    return unreported;
}

int UnreportedLossesOfEveryKind()
{
    DigitizerTestFile file;
    file.channels = {1, 2};
    file.segments = 4;
    file.samples = 500;
    file.acquisitions = 1;
    const FileWrite writes[] = {
        {"digitizer file",
         [&file](MVP_FileStorageHDF5& storage) {
             QStringList texts;
             texts << storage.WriteHeader(QStringLiteral("SN"), 2, 1, file.Descriptor(1, 1));
             for (const int channel : file.channels) {
                 texts << storage.WriteChannelHeader(channel, file.Descriptor(channel, 1));
             }
             for (const int channel : file.channels) {
                 texts << file.WriteChannel(storage, 1, channel);
             }
             return texts;
         },
         [&file](MVP_FileStorageHDF5& reader) {
             return std::all_of(file.channels.begin(), file.channels.end(), [&](int channel) {
                 return ReadTrace::Of(reader, channel, 1).error.isEmpty();
             });
         }},
        {"time data file",
         [](MVP_FileStorageHDF5& storage) {
             return QStringList{
                 storage.WriteTimeData(TimeDataTestRecord(1)) == 0 ? QString() : QStringLiteral("refused")};
         },
         [](MVP_FileStorageHDF5& reader) {
             MVP_TimeDataRecord record;
             return reader.ReadTimeData(record) == 0 &&
                    record.channels[2].values == TimeDataTestRecord(1).channels[2].values;
         }},
        // Only the file's own close writes the root group.
        {"empty file", [](MVP_FileStorageHDF5&) { return QStringList(); },
         [](MVP_FileStorageHDF5&) { return true; }},
    };
    int unreported = 0;
    for (const FileWrite& write : writes) {
        unreported += UnreportedLossesUnderLimits(write);
    }
    return unreported;
}

} // namespace

// Where a file may grow only so far, as on a full disk, HDF5 refuses the
// writes it makes when an object, or the file, closes. The writes run in a
// child process, which ends with HDF5's clean-up: after every one of them
// HDF5 holds nothing that its end would trip over.
TEST(MVP_FileStorageHDF5, AFileThatDoesNotReachTheDiskIsReportedFailed)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ChildTempFolder childTemp;
    ASSERT_TRUE(childTemp.IsValid());
    EXPECT_EXIT(
        {
            const int unreported = UnreportedLossesOfEveryKind();
            std::_Exit(H5close() >= 0 && unreported == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

namespace {

// Writes each kind of file whole and then closes it where the file may not
// grow: only the close's own writes fail. Gives the number of files whose
// close was not reported failed.
int ClosesNotReportedFailed()
{
    TestFolder folder;
    DigitizerTestFile file;
    file.channels = {1, 2};
    file.segments = 4;
    file.samples = 500;
    file.acquisitions = 1;
    const std::pair<const char*, std::function<void(MVP_FileStorageHDF5&)>> writes[] = {
        {"digitizer file",
         [&file](MVP_FileStorageHDF5& storage) {
             storage.WriteHeader(QStringLiteral("SN"), 2, 1, file.Descriptor(1, 1));
             for (const int channel : file.channels) {
                 storage.WriteChannelHeader(channel, file.Descriptor(channel, 1));
                 file.WriteChannel(storage, 1, channel);
             }
         }},
        {"time data file",
         [](MVP_FileStorageHDF5& storage) { storage.WriteTimeData(TimeDataTestRecord(1)); }},
        {"empty file", [](MVP_FileStorageHDF5&) {}},
    };
    int unreported = 0;
    for (const auto& [kind, write] : writes) {
        const QString path = folder.PathOf(QString::fromLatin1(kind) + QStringLiteral(".h5"));
        MVP_FileStorageHDF5 storage(path, true);
        write(storage);
        const QString closed = UnderFileSizeLimit(1, [&] { return storage.Finish(); });
        std::cerr << kind << " closed: " << closed.toStdString() << "\n";
        unreported += closed.isEmpty() ? 1 : 0;
    }
    return unreported;
}

} // namespace

// HDF5 keeps a file whose close failed (the disk full) half taken down and
// touches it again in the clean-up it runs at the process's exit, which
// crashed there: a file that cannot be written out at its close leaves
// nothing behind, and HDF5's clean-up (what its exit handler runs) ends
// cleanly after it. The closes are in a child process.
TEST(MVP_FileStorageHDF5, HDF5EndsCleanlyAfterTheCloseOfAFileFailed)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ChildTempFolder childTemp;
    ASSERT_TRUE(childTemp.IsValid());
    EXPECT_EXIT(
        {
            const int unreported = ClosesNotReportedFailed();
            std::_Exit(H5close() >= 0 && unreported == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

namespace {

// Where an object of a written file begins: its header, or the samples of
// a dataset that lie beside it; 0 where the file has no such object.
uint64_t AddressIn(const QString& path, const char* object, bool samples)
{
    const hid_t file = H5Fopen(QFile::encodeName(path).constData(), H5F_ACC_RDONLY, H5P_DEFAULT);
    haddr_t address = 0;
    if (samples) {
        const hid_t dataset = H5Dopen2(file, object, H5P_DEFAULT);
        address = H5Dget_offset(dataset);
        H5Dclose(dataset);
    } else {
        H5O_info_t info{};
        if (H5Oget_info_by_name2(file, object, &info, H5O_INFO_BASIC, H5P_DEFAULT) >= 0) {
            address = info.addr;
        }
    }
    H5Fclose(file);
    return address == HADDR_UNDEF ? 0 : address;
}

// The steps of a whole digitizer file of one acquisition, each giving its
// error text, the file's close last.
QStringList WriteSteps(const DigitizerTestFile& file, const QString& path)
{
    MVP_FileStorageHDF5 storage(path, true);
    QStringList texts{storage.WriteHeader(QStringLiteral("SN1234"), static_cast<int>(file.channels.size()), 1,
                                          file.Descriptor(file.channels.front(), 1))};
    for (const int channel : file.channels) {
        texts << storage.WriteChannelHeader(channel, file.Descriptor(channel, 1));
    }
    for (const int channel : file.channels) {
        texts << file.WriteChannel(storage, 1, channel);
    }
    return texts << storage.Finish();
}

// Where the file may grow only to one byte into the object, as on a disk
// that fills there: the step writing the object, or one before it, reports
// the failure (the disk may lack the room HDF5 set aside for the object
// before the object comes) and every write step after it too, a complete
// file written before into the same folder keeps its bytes, and HDF5 then
// ends as a host's tear-down and HDF5's exit handler end it. The exit code
// tells what failed; a crash ends the process otherwise.
int RefusedAt(const DigitizerTestFile& file, const char* object, bool samples, int step)
{
    const TestFolder folder;
    const QString earlier = folder.PathOf(QStringLiteral("earlier.h5"));
    WriteSteps(file, earlier);
    QFile earlierFile(earlier);
    const QByteArray bytes = earlierFile.open(QIODevice::ReadOnly) ? earlierFile.readAll() : QByteArray();
    earlierFile.close();
    const uint64_t address = AddressIn(earlier, object, samples);
    if (bytes.isEmpty() || address == 0) {
        return 4;
    }
    const QStringList texts = UnderFileSizeLimit(static_cast<rlim_t>(address + 1), [&] {
        return WriteSteps(file, folder.PathOf(QStringLiteral("refused.h5")));
    });
    const auto failed =
        std::find_if(texts.begin(), texts.end(), [](const QString& text) { return !text.isEmpty(); });
    std::cerr << object << " cut at " << address + 1 << ": step " << (failed - texts.begin()) << " "
              << (failed == texts.end() ? std::string() : failed->toStdString()) << "\n";
    int result = 0;
    if (failed - texts.begin() > step) {
        result = 1;
    } else if (std::any_of(failed, texts.end() - 1, [](const QString& text) { return text.isEmpty(); })) {
        result = 2;
    }
    earlierFile.open(QIODevice::ReadOnly);
    if (earlierFile.readAll() != bytes) {
        result = 3;
    }
    return H5close() < 0 ? 5 : result;
}

} // namespace

// A file that fills the disk while an object of it is written out: HDF5
// keeps a group whose close failed half taken down, and refuses every
// flush of the file after the first failed one, so that a group open over
// a segment whose close failed cannot close either; its clean-up then
// touched the group after the file was gone and crashed, at a host's
// tear-down or at the exit of the process. Each kind of object is cut off
// in turn, in a child process that closes HDF5 and exits.
TEST(MVP_FileStorageHDF5, HDF5EndsCleanlyAfterAnyObjectOfAFileFoundTheDiskFull)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ChildTempFolder childTemp;
    ASSERT_TRUE(childTemp.IsValid());
    DigitizerTestFile compact;
    compact.channels = {1, 2};
    compact.acquisitions = 1;
    compact.segments = 4;
    compact.samples = 500;
    DigitizerTestFile beside = compact;
    beside.samples = 12000;
    // The steps: the header, the channel headers, the channels' segments.
    struct Case
    {
        const char* kind;
        const DigitizerTestFile& file;
        const char* object;
        bool samples;
        int step;
    };
    const Case cases[] = {
        {"file header", compact, "/Header", false, 0},
        {"run parameters", compact, "/Header/RunParameters", false, 0},
        {"channel header", compact, "/Header/Instrument/Channel.ch2", false, 2},
        {"acquisition group", compact, "/Acquisition.1", false, 3},
        {"segment in its header", compact, "/Acquisition.1/Segment.1.ch1.1", false, 3},
        {"segment data", beside, "/Acquisition.1/Segment.1.ch1.0", true, 3},
        {"segment attributes", beside, "/Acquisition.1/Segment.1.ch1.2", false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EXIT(std::_Exit(RefusedAt(c.file, c.object, c.samples, c.step)), ::testing::ExitedWithCode(0),
                    "");
    }
}

namespace {

// The child process, given the file's path in <variable>, runs the test
// again up to here and makes a writer over the file, which must fail; the
// file keeps its size.
void ExpectAWriterInAChildToFail(const char* variable, const QString& path)
{
    const qint64 written = QFileInfo(path).size();
    EXPECT_EXIT(std::_Exit(MVP_FileStorageHDF5(path, true).IsOpen() ? 1 : 0), ::testing::ExitedWithCode(0),
                "");
    qunsetenv(variable);
    EXPECT_EQ(QFileInfo(path).size(), written);
}

} // namespace

// Another program writing or reading a file of the same name (a second
// server shooting the same instrument into the same folder) holds HDF5's
// lock on it: a writer made over it fails and leaves that file as it was.
// The other program is a child process, which runs this test again up to
// its exit and there makes its writer over the file this process writes.
TEST(MVP_FileStorageHDF5, AWriterOverAFileAnotherProgramHoldsLeavesThatFile)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ChildTempFolder childTemp;
    ASSERT_TRUE(childTemp.IsValid());
    const char* const heldFile = "MV_TEST_HELD_HDF5_FILE";
    const bool inChild = qEnvironmentVariableIsSet(heldFile);
    const TestFolder folder;
    const QString path = inChild ? qEnvironmentVariable(heldFile) : folder.PathOf(QStringLiteral("shot.h5"));
    DigitizerTestFile file;
    file.acquisitions = 1;
    std::optional<MVP_FileStorageHDF5> storage;
    if (!inChild) {
        storage.emplace(path, true);
        ASSERT_EQ(storage->WriteHeader(QStringLiteral("SN1234"), static_cast<int>(file.channels.size()), 1,
                                       file.Descriptor(file.channels.front(), 1)),
                  QString());
        for (const int channel : file.channels) {
            ASSERT_EQ(storage->WriteChannelHeader(channel, file.Descriptor(channel, 1)), QString());
            ASSERT_EQ(file.WriteChannel(*storage, 1, channel), QString());
        }
        qputenv(heldFile, QFile::encodeName(path));
    }
    ExpectAWriterInAChildToFail(heldFile, path);
    ASSERT_EQ(storage->Finish(), QString());
    storage.reset();
    MVP_FileStorageHDF5 reread(path, false);
    ASSERT_TRUE(reread.IsOpen());
    for (const int channel : file.channels) {
        CheckTrace(file, reread, channel, 1);
    }
}

// A program reading a finished file holds HDF5's shared lock on it: a
// writer of the same name in another program fails and leaves the file as
// the reader reads it. The other program is a child process, as above.
TEST(MVP_FileStorageHDF5, AWriterOverAFileAnotherProgramReadsLeavesThatFile)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ChildTempFolder childTemp;
    ASSERT_TRUE(childTemp.IsValid());
    const char* const readFile = "MV_TEST_READ_HDF5_FILE";
    const bool inChild = qEnvironmentVariableIsSet(readFile);
    const TestFolder folder;
    const QString path = inChild ? qEnvironmentVariable(readFile) : folder.PathOf(QStringLiteral("shot.h5"));
    DigitizerTestFile file;
    file.acquisitions = 1;
    std::optional<MVP_FileStorageHDF5> reader;
    if (!inChild) {
        ASSERT_NO_FATAL_FAILURE(file.Write(path));
        reader.emplace(path, false);
        ASSERT_TRUE(reader->IsOpen());
        qputenv(readFile, QFile::encodeName(path));
    }
    ExpectAWriterInAChildToFail(readFile, path);
    for (const int channel : file.channels) {
        CheckTrace(file, *reader, channel, 1);
    }
}

namespace {

// Whether a channel of the first acquisition of the file reads back with
// every sample as written.
bool ReadsBackWhole(const DigitizerTestFile& file, const QString& path, int channel)
{
    MVP_FileStorageHDF5 reader(path, false);
    const ReadTrace trace = ReadTrace::Of(reader, channel, 1);
    if (!trace.error.isEmpty()) {
        return false;
    }
    for (int segment = 0; segment < file.segments; ++segment) {
        for (int k = 0; k < file.samples; ++k) {
            if (file.Get(trace.buffers[static_cast<size_t>(segment)].data() +
                         static_cast<size_t>(k) * file.sampleSize) != file.Stored(1, channel, segment, k)) {
                return false;
            }
        }
    }
    return true;
}

// Channel 1 of an acquisition is stored, then the disk fills (the file may
// grow only so far past its size) and channel 2 comes, at each limit from
// none to more than it takes, in a file of its own, by the path the flag
// names: into a group the first write made, or into one made with the
// file's groups. Channel 1 must read back whole after every one, and a
// channel 2 reported stored too; HDF5 then ends cleanly. The exit code
// tells what failed; a crash ends the process otherwise.
int StoredChannelLostAtAnyLimit(bool groupsFirst)
{
    const TestFolder folder;
    DigitizerTestFile file;
    file.channels = {1, 2};
    file.acquisitions = 1;
    file.segments = 4;
    file.samples = 500;
    const auto write = [&](MVP_FileStorageHDF5& storage, int channel) {
        if (!groupsFirst) {
            return file.WriteChannel(storage, 1, channel);
        }
        const std::vector<MVP_SegmentEntry> entries = file.Entries(1);
        const std::vector<std::vector<unsigned char>> buffers = file.Buffers(1, channel);
        std::vector<const void*> pointers;
        for (const std::vector<unsigned char>& buffer : buffers) {
            pointers.push_back(buffer.data());
        }
        return storage.WriteAcquisitionChannel(1, channel, file.Descriptor(channel, 1), entries.data(),
                                               pointers.data(), channel == 1);
    };
    int result = 3;
    for (rlim_t above = 0; above <= 12000; above += 125) {
        const QString path = folder.PathOf(QStringLiteral("full%1.h5").arg(above));
        QString second;
        {
            MVP_FileStorageHDF5 storage(path, true);
            storage.WriteHeader(QStringLiteral("SN1234"), 2, 1, file.Descriptor(1, 1));
            for (const int channel : file.channels) {
                storage.WriteChannelHeader(channel, file.Descriptor(channel, 1));
            }
            if ((groupsFirst && !storage.CreateAcquisitionGroups(1).isEmpty()) ||
                !write(storage, 1).isEmpty()) {
                return 4;
            }
            const auto size = static_cast<rlim_t>(QFileInfo(path).size());
            second = UnderFileSizeLimit(size + above, [&] {
                const QString text = write(storage, 2);
                storage.Finish();
                return text;
            });
        }
        std::cerr << above << " past the file: " << second.toStdString() << "\n";
        if (!ReadsBackWhole(file, path, 1)) {
            return 1;
        }
        if (second.isEmpty() && !ReadsBackWhole(file, path, 2)) {
            return 2;
        }
        result = second.isEmpty() ? result : 0;
    }
    return H5close() < 0 ? 5 : result;
}

} // namespace

// A channel stored into an acquisition group stays stored where the disk
// fills at the next channel of the group: the group, which the next write
// only opens, was unlinked whole as its close found no room, as a group
// whose close fails is kept half taken down by HDF5 and crashes its
// clean-up. A group that still lies where it was written out closes in
// place. Each path of writing a channel runs in a child process.
TEST(MVP_FileStorageHDF5, AChannelStoredStaysWhereTheNextChannelFindsTheDiskFull)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ChildTempFolder childTemp;
    ASSERT_TRUE(childTemp.IsValid());
    for (const bool groupsFirst : {false, true}) {
        SCOPED_TRACE(groupsFirst ? "groups made first" : "group made by the first channel");
        EXPECT_EXIT(std::_Exit(StoredChannelLostAtAnyLimit(groupsFirst)), ::testing::ExitedWithCode(0), "");
    }
}
