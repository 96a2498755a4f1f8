#include "MVP_FileStorageHDF5.h"

#include "DigitizerTestFile.h"
#include "Hdf5Craft.h"
#include "MVP_TimeDataRecord.h"
#include "NoRegularFiles.h"
#include "PipeGuard.h"
#include "TestFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <sys/stat.h>

namespace {

using TraceMetaData = MVP_TraceDataReply::TraceMetaData;

// A small digitizer file of 16-bit samples: channels 1 and 2, two segments
// of four samples, one acquisition.
DigitizerTestFile SmallFile()
{
    DigitizerTestFile file;
    file.channels = {1, 2};
    file.segments = 2;
    file.acquisitions = 1;
    return file;
}

QString Header(MVP_FileStorageHDF5& storage, TraceMetaData& descriptor, int channel = 1)
{
    QString traceId;
    return storage.ReadChannelHeader(channel, false, traceId, descriptor, 1);
}

MVP_TimeDataRecord TimeDataOf(int nbChannels)
{
    MVP_TimeDataRecord record;
    record.nbrAcquisitions = 1;
    record.nbChannels = nbChannels;
    record.model = QStringLiteral("JR-2");
    record.startCount = 1;
    for (int position = 0; position < nbChannels; ++position) {
        record.channels[static_cast<size_t>(position)].active = true;
        record.channels[static_cast<size_t>(position)].values = {0.5 * position};
    }
    return record;
}

} // namespace

TEST(MVP_FileStorageHDF5Read, CraftedHeadersFailCleanly)
{
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("header.h5"));
    const std::function<void(const Hdf5Craft&)> crafts[] = {
        [](const Hdf5Craft& craft) { craft.UInt32("/Header/RunParameters", "samples", 3000000000u); },
        [](const Hdf5Craft& craft) { craft.Int32("/Header/RunParameters", "segments", -2); },
        [](const Hdf5Craft& craft) { craft.Double("/Header/RunParameters", "samples", 4.0); },
        [](const Hdf5Craft& craft) { craft.UInt32("/Header/RunParameters", "samples", 0x40000000u); },
        [](const Hdf5Craft& craft) { craft.Text("/Header", "dataType", "I24", 3); },
        [](const Hdf5Craft& craft) { craft.Text("/Header", "dataType", "DBL", 3); },
        [](const Hdf5Craft& craft) { craft.Delete("/Header/Instrument/Channel.ch1"); },
        [](const Hdf5Craft& craft) {
            const double pair[2] = {1.0, 2.0};
            craft.Attribute("/Header/Instrument/Channel.ch1", "gain", H5T_IEEE_F64LE, {2}, pair);
        },
        [](const Hdf5Craft& craft) { H5Adelete_by_name(craft.File(), "/Header", "nChannels", H5P_DEFAULT); },
        [](const Hdf5Craft& craft) {
            const hid_t type = H5Tcopy(H5T_C_S1);
            H5Tset_size(type, H5T_VARIABLE);
            const char* text = "variable";
            craft.Attribute("/Header/Instrument", "model", type, {}, &text);
            H5Tclose(type);
        },
    };
    for (size_t index = 0; index < std::size(crafts); ++index) {
        SCOPED_TRACE(index);
        SmallFile().Write(path);
        crafts[index](Hdf5Craft(path));
        MVP_FileStorageHDF5 storage(path, false);
        TraceMetaData descriptor{};
        EXPECT_EQ(Header(storage, descriptor), fileCorrupted);
    }
}

TEST(MVP_FileStorageHDF5Read, LongAndForeignTextsComeBackWhole)
{
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("texts.h5"));
    SmallFile().Write(path);
    const QByteArray serial(300, 's');
    {
        const Hdf5Craft craft(path);
        craft.Text("/Header/Instrument", "serialNumber", serial, serial.size());
        craft.Text("/Header/Instrument", "model", QByteArray(100, 'm'), 100, H5T_STR_NULLPAD);
        craft.Text("/Header/Instrument", "instrumentName", "padded", 10, H5T_STR_SPACEPAD);
        craft.Text("/Header/Instrument/Channel.ch1", "unit", "\xC2\xB5V", 3, H5T_STR_NULLPAD, H5T_CSET_UTF8);
        craft.Text("/Header/RunParameters", "runMode", "full", 4, H5T_STR_NULLTERM);
        craft.Double("/Header/Instrument/Channel.ch1", "channelName", 1.0);
    }
    MVP_FileStorageHDF5 storage(path, false);
    QString traceId;
    TraceMetaData descriptor{};
    ASSERT_EQ(storage.ReadChannelHeader(1, false, traceId, descriptor, 1), QString());
    EXPECT_EQ(traceId, QStringLiteral("FILE::%1::%2::ch1").arg(path, QString::fromLatin1(serial)));
    EXPECT_EQ(TraceMetaData::TextOf(descriptor.model), QString(63, QLatin1Char('m')));
    EXPECT_EQ(TraceMetaData::TextOf(descriptor.instrumentName), QStringLiteral("padded"));
    EXPECT_EQ(TraceMetaData::TextOf(descriptor.unit), QStringLiteral("\u00B5V"));
    EXPECT_EQ(TraceMetaData::TextOf(descriptor.runMode), QStringLiteral("full"));
    // A text of another class reads as empty.
    EXPECT_EQ(TraceMetaData::TextOf(descriptor.channelName), QString());
}

TEST(MVP_FileStorageHDF5Read, CraftedSegmentsFailCleanly)
{
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("segments.h5"));
    const int16_t wide[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const int32_t bigger[4] = {1, 2, 3, 4};
    const char texts[4][2] = {"a", "b", "c", "d"};
    const std::function<void(const Hdf5Craft&)> crafts[] = {
        [&](const Hdf5Craft& craft) {
            craft.Dataset("/Acquisition.1/Segment.1.ch1.1", H5T_STD_I16LE, H5T_NATIVE_INT16, {4, 2}, wide);
        },
        [&](const Hdf5Craft& craft) {
            craft.Dataset("/Acquisition.1/Segment.1.ch1.1", H5T_STD_I16LE, H5T_NATIVE_INT16, {5, 1}, wide);
        },
        [&](const Hdf5Craft& craft) {
            craft.Dataset("/Acquisition.1/Segment.1.ch1.1", H5T_STD_I16LE, H5T_NATIVE_INT16, {4}, wide);
        },
        [&](const Hdf5Craft& craft) {
            craft.Dataset("/Acquisition.1/Segment.1.ch1.1", H5T_STD_I32LE, H5T_NATIVE_INT32, {4, 1}, bigger);
        },
        [&](const Hdf5Craft& craft) {
            const hid_t type = H5Tcopy(H5T_C_S1);
            H5Tset_size(type, 2);
            craft.Dataset("/Acquisition.1/Segment.1.ch1.1", type, type, {4, 1}, texts);
            H5Tclose(type);
        },
        [&](const Hdf5Craft& craft) { craft.Delete("/Acquisition.1/Segment.1.ch1.1"); },
        [&](const Hdf5Craft& craft) {
            H5Adelete_by_name(craft.File(), "/Acquisition.1/Segment.1.ch1.0", "t0", H5P_DEFAULT);
        },
        [&](const Hdf5Craft& craft) {
            H5Adelete_by_name(craft.File(), "/Acquisition.1/Segment.1.ch1.1", "timestamp", H5P_DEFAULT);
        },
        [&](const Hdf5Craft& craft) {
            H5Adelete_by_name(craft.File(), "/Acquisition.1", "date", H5P_DEFAULT);
        },
    };
    for (size_t index = 0; index < std::size(crafts); ++index) {
        SCOPED_TRACE(index);
        SmallFile().Write(path);
        crafts[index](Hdf5Craft(path));
        MVP_FileStorageHDF5 storage(path, false);
        const ReadTrace trace = ReadTrace::Of(storage, 1, 1);
        EXPECT_EQ(trace.error, fileCorrupted);
    }
}

TEST(MVP_FileStorageHDF5Read, ASegmentOfAnUnreadableClassStillLetsTheOthersBeRead)
{
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("class.h5"));
    const DigitizerTestFile file = SmallFile();
    file.Write(path);
    {
        const hid_t type = H5Tcopy(H5T_C_S1);
        H5Tset_size(type, 2);
        const char texts[4][2] = {"a", "b", "c", "d"};
        Hdf5Craft(path).Dataset("/Acquisition.1/Segment.1.ch1.0", type, type, {4, 1}, texts);
        H5Tclose(type);
    }
    MVP_FileStorageHDF5 storage(path, false);
    const ReadTrace trace = ReadTrace::Of(storage, 1, 1);
    EXPECT_EQ(trace.error, fileCorrupted);
    for (int k = 0; k < file.samples; ++k) {
        EXPECT_EQ(file.Get(trace.buffers[1].data() + 2 * static_cast<size_t>(k)), file.Stored(1, 1, 1, k));
    }
}

TEST(MVP_FileStorageHDF5Read, SamplesOfOtherByteOrdersAndFloatsAreConverted)
{
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("order.h5"));
    SmallFile().Write(path);
    {
        const Hdf5Craft craft(path);
        const int16_t samples[4] = {-300, 2, 258, -1};
        craft.Dataset("/Acquisition.1/Segment.1.ch1.0", H5T_STD_I16LE, H5T_NATIVE_INT16, {4, 1}, samples);
        craft.Dataset("/Acquisition.1/Segment.1.ch1.1", H5T_STD_I16BE, H5T_NATIVE_INT16, {4, 1}, samples);
    }
    {
        MVP_FileStorageHDF5 storage(path, false);
        const ReadTrace trace = ReadTrace::Of(storage, 1, 1);
        ASSERT_EQ(trace.error, QString());
        EXPECT_EQ(trace.buffers[0], trace.buffers[1]);
        int16_t third = 0;
        std::memcpy(&third, trace.buffers[1].data() + 4, 2);
        EXPECT_EQ(third, 258);
        EXPECT_DOUBLE_EQ(trace.descriptor.minValue, 0.5 * -300 + 0.25);
        EXPECT_DOUBLE_EQ(trace.descriptor.maxValue, 0.5 * 258 + 0.25);
    }

    // Four-byte floats for a sample size of 4.
    DigitizerTestFile floats = SmallFile();
    floats.sampleSize = 4;
    floats.Write(path);
    {
        const float samples[4] = {-1.5f, 2.5f, 0.0f, 1.0f};
        const Hdf5Craft craft(path);
        craft.Dataset("/Acquisition.1/Segment.1.ch1.0", H5T_IEEE_F32BE, H5T_NATIVE_FLOAT, {4, 1}, samples);
    }
    MVP_FileStorageHDF5 floatStorage(path, false);
    const ReadTrace floatTrace = ReadTrace::Of(floatStorage, 1, 1);
    ASSERT_EQ(floatTrace.error, QString());
    ASSERT_EQ(floatTrace.descriptor.sampleSize, 8);
    double second = 0.0;
    std::memcpy(&second, floatTrace.buffers[0].data() + 8, 8);
    EXPECT_EQ(second, 2.5);
}

// Another program may store a channel's samples with types our writer
// never uses. Whatever the type, a reader gets the file's values, in the
// narrowest of the forms a trace's samples take (signed integers of 1, 2
// or 4 bytes, doubles of 8) that holds them; the other segment keeps the
// signed samples of the header's size that the file was written with.
TEST(MVP_FileStorageHDF5Read, SamplesOfEveryStoredTypeReadAsTheirValues)
{
    struct Case
    {
        const char* name;
        int headerSize; // the size the header's "dataType" gives
        hid_t fileType;
        std::vector<double> values;
        int width; // the sample size of the trace read back
    };
    const Case cases[] = {
        {"i8", 1, H5T_STD_I8LE, {-128, 127, 0, -1}, 1},
        {"i16", 2, H5T_STD_I16LE, {-32768, 32767, 258, -1}, 2},
        {"i16 big-endian", 2, H5T_STD_I16BE, {-32768, 32767, 258, -1}, 2},
        {"i32", 4, H5T_STD_I32LE, {-2147483648.0, 2147483647.0, 7, -1}, 4},
        {"f64", 8, H5T_IEEE_F64LE, {-1.5, 2.25, 1e300, -1e-300}, 8},
        {"u8", 1, H5T_STD_U8LE, {200, 10, 255, 128}, 2},
        {"u16", 2, H5T_STD_U16LE, {65535, 40000, 0, 1}, 4},
        {"u16 big-endian", 2, H5T_STD_U16BE, {65535, 40000, 0, 1}, 4},
        {"u32", 4, H5T_STD_U32LE, {4294967295.0, 3000000000.0, 0, 1}, 8},
        {"f32", 4, H5T_IEEE_F32LE, {-1.5, 2.5, 0, 1e6}, 8},
        {"f32 big-endian", 4, H5T_IEEE_F32BE, {-1.5, 2.5, 0, 1e6}, 8},
    };
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("types.h5"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DigitizerTestFile file = SmallFile();
        file.sampleSize = c.headerSize;
        file.Write(path);
        Hdf5Craft(path).Dataset("/Acquisition.1/Segment.1.ch1.0", c.fileType, H5T_NATIVE_DOUBLE, {4, 1},
                                c.values.data());

        MVP_FileStorageHDF5 storage(path, false);
        const ReadTrace trace = ReadTrace::Of(storage, 1, 1);
        ASSERT_EQ(trace.error, QString());
        ASSERT_EQ(trace.descriptor.sampleSize, c.width);
        const auto valueAt = [&](int segment, int k) {
            const unsigned char* at = trace.buffers[static_cast<size_t>(segment)].data() +
                                      static_cast<size_t>(k) * static_cast<size_t>(c.width);
            int8_t narrow = 0;
            int16_t half = 0;
            int32_t word = 0;
            double real = 0.0;
            switch (c.width) {
            case 1:
                std::memcpy(&narrow, at, 1);
                return static_cast<double>(narrow);
            case 2:
                std::memcpy(&half, at, 2);
                return static_cast<double>(half);
            case 4:
                std::memcpy(&word, at, 4);
                return static_cast<double>(word);
            default:
                std::memcpy(&real, at, 8);
                return real;
            }
        };
        double lowest = c.values[0];
        double highest = c.values[0];
        for (int k = 0; k < file.samples; ++k) {
            SCOPED_TRACE(k);
            const double own = file.Stored(1, 1, 1, k);
            EXPECT_EQ(valueAt(0, k), c.values[static_cast<size_t>(k)]);
            EXPECT_EQ(valueAt(1, k), own);
            EXPECT_EQ(trace.entries[0].byteCount, c.width * file.samples);
            lowest = std::min({lowest, c.values[static_cast<size_t>(k)], own});
            highest = std::max({highest, c.values[static_cast<size_t>(k)], own});
        }
        EXPECT_DOUBLE_EQ(trace.descriptor.minValue, 0.25 + 0.5 * lowest);
        EXPECT_DOUBLE_EQ(trace.descriptor.maxValue, 0.25 + 0.5 * highest);
    }
}

// Where no form of a trace holds a stored type's values, or the header
// announces a narrower one than the segment needs and the read is asked
// for it all the same, the trace is refused rather than read clipped.
TEST(MVP_FileStorageHDF5Read, SamplesNoFormHoldsAreRefused)
{
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("refused.h5"));
    DigitizerTestFile file = SmallFile();
    file.sampleSize = 8;
    file.Write(path);
    const double values[4] = {1, 2, 3, 4};
    for (const hid_t type : {H5T_STD_I64LE, H5T_STD_U64LE}) {
        Hdf5Craft(path).Dataset("/Acquisition.1/Segment.1.ch1.0", type, H5T_NATIVE_DOUBLE, {4, 1}, values);
        MVP_FileStorageHDF5 storage(path, false);
        EXPECT_EQ(ReadTrace::Of(storage, 1, 1).error, fileCorrupted);
    }

    // The header read for the acquisition that holds plain samples, the
    // acquisition read for one that holds unsigned ones.
    DigitizerTestFile two = SmallFile();
    two.sampleSize = 1;
    two.acquisitions = 2;
    two.Write(path);
    const double unsignedValues[4] = {200, 10, 255, 128};
    Hdf5Craft(path).Dataset("/Acquisition.2/Segment.2.ch1.0", H5T_STD_U8LE, H5T_NATIVE_DOUBLE, {4, 1},
                            unsignedValues);
    MVP_FileStorageHDF5 storage(path, false);
    TraceMetaData descriptor{};
    ASSERT_EQ(Header(storage, descriptor), QString());
    ASSERT_EQ(descriptor.sampleSize, 1);
    std::vector<MVP_SegmentEntry> entries(2);
    std::vector<std::vector<unsigned char>> buffers(2, std::vector<unsigned char>(4));
    void* pointers[2] = {buffers[0].data(), buffers[1].data()};
    EXPECT_EQ(storage.ReadAcquisition(2, 1, descriptor, entries.data(), pointers), fileCorrupted);
}

// The acquisition read takes the caller's descriptor as it is: one whose
// segments no entry or buffer receives, or whose segment is more bytes than
// an entry counts, is refused before a segment is read.
TEST(MVP_FileStorageHDF5Read, AcquisitionReadRefusesADescriptorItCannotFill)
{
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("descriptor.h5"));
    SmallFile().Write(path);
    MVP_FileStorageHDF5 storage(path, false);
    TraceMetaData header{};
    ASSERT_EQ(Header(storage, header), QString());
    std::vector<MVP_SegmentEntry> entries(2);
    std::vector<std::vector<unsigned char>> buffers(2, std::vector<unsigned char>(64));
    void* pointers[2] = {buffers[0].data(), buffers[1].data()};
    struct Case
    {
        int32_t sampleSize;
        int32_t nbrSamples;
        MVP_SegmentEntry* entries;
        void** buffers;
    };
    const Case cases[] = {
        {8, 0x10000000, entries.data(), pointers},
        {header.sampleSize, header.nbrSamples, nullptr, pointers},
        {header.sampleSize, header.nbrSamples, entries.data(), nullptr},
    };
    for (const Case& c : cases) {
        TraceMetaData descriptor = header;
        descriptor.sampleSize = c.sampleSize;
        descriptor.nbrSamples = c.nbrSamples;
        EXPECT_EQ(storage.ReadAcquisition(1, 1, descriptor, c.entries, c.buffers), fileCorrupted);
    }
}

TEST(MVP_FileStorageHDF5Read, AttributeReadersAnswerByClassAndShape)
{
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("attributes.h5"));
    SmallFile().Write(path);
    {
        const Hdf5Craft craft(path);
        const uint64_t big = uint64_t{1} << 40;
        craft.Attribute("/Header", "big", H5T_STD_U64LE, {}, &big);
        const double pair[2] = {1.0, 2.0};
        craft.Attribute("/Header", "pair", H5T_IEEE_F64LE, {2}, pair);
        craft.Int32("/Header", "negative", -5);
        const hid_t space = H5Screate(H5S_NULL);
        const hid_t group = H5Gopen2(craft.File(), "/Header", H5P_DEFAULT);
        H5Aclose(H5Acreate2(group, "empty", H5T_STD_I32LE, space, H5P_DEFAULT, H5P_DEFAULT));
        H5Gclose(group);
        H5Sclose(space);
    }
    const hid_t file = H5Fopen(QFile::encodeName(path).constData(), H5F_ACC_RDONLY, H5P_DEFAULT);
    const hid_t header = H5Gopen2(file, "/Header", H5P_DEFAULT);
    int32_t integer = 7;
    double real = 7.0;
    QString text = QStringLiteral("old");
    uint32_t low = 1;
    uint32_t high = 1;
    EXPECT_LT(MVP_FileStorageHDF5::ReadIntAttribute(header, "missing", integer), 0);
    EXPECT_LT(MVP_FileStorageHDF5::ReadIntAttribute(header, "big", integer), 0);
    EXPECT_LT(MVP_FileStorageHDF5::ReadIntAttribute(header, "empty", integer), 0);
    EXPECT_EQ(MVP_FileStorageHDF5::ReadIntAttribute(header, "encoding", integer), 0);
    EXPECT_EQ(integer, 7);
    EXPECT_EQ(MVP_FileStorageHDF5::ReadIntAttribute(header, "negative", integer), 0);
    EXPECT_EQ(integer, -5);
    EXPECT_EQ(MVP_FileStorageHDF5::ReadDoubleAttribute(header, "pair", real), 1);
    EXPECT_EQ(MVP_FileStorageHDF5::ReadDoubleAttribute(header, "nChannels", real), 0);
    EXPECT_EQ(real, 7.0);
    EXPECT_EQ(MVP_FileStorageHDF5::ReadUInt64Attribute(header, "big", low, high), 0);
    EXPECT_EQ(low, 0u);
    EXPECT_EQ(high, 256u);
    EXPECT_EQ(MVP_FileStorageHDF5::ReadStringAttribute(header, "nChannels", text), 0);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(MVP_FileStorageHDF5::ReadStringAttribute(header, "encoding", text), 0);
    EXPECT_EQ(text, QStringLiteral("little endian"));
    H5Gclose(header);
    H5Fclose(file);
}

TEST(MVP_FileStorageHDF5Read, TimeDataFilesAreCheckedBeforeUse)
{
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("tdc.h5"));
    struct Case
    {
        std::function<void(const Hdf5Craft&)> craft;
        uint32_t status;
    };
    const double two[2] = {1.0, 2.0};
    const Case cases[] = {
        {[](const Hdf5Craft&) {}, 0},
        {[](const Hdf5Craft& craft) { craft.UInt32("/Header/Instrument", "nbChannels", 40); }, 0x800A7001u},
        {[](const Hdf5Craft& craft) { craft.Int32("/Header/Instrument", "nbChannels", -1); }, 0x800A7001u},
        {[&](const Hdf5Craft& craft) {
             craft.Dataset("/Acquisition.1/Time.1.ch2", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, {2, 1}, two,
                           false);
         },
         0x800A7001u},
        {[](const Hdf5Craft& craft) { craft.Delete("/Acquisition.1/Time.1.ch2"); }, 0x800A7002u},
        {[](const Hdf5Craft& craft) { craft.UInt32("/Header", "nAcquisitions", 2); }, 0x800A7002u},
        {[](const Hdf5Craft& craft) { craft.Delete("/Header/RunParameters"); }, 0x800A7002u},
        {[](const Hdf5Craft& craft) { craft.UInt32("/Header/RunParameters", "startCount", 2); }, 0x800A7011u},
        {[](const Hdf5Craft& craft) { craft.Text("/Header/Instrument", "model", "DC282", 5); }, 0x800A7010u},
    };
    for (const Case& c : cases) {
        {
            MVP_FileStorageHDF5 storage(path, true);
            ASSERT_EQ(storage.WriteTimeData(TimeDataOf(3)), 0);
        }
        c.craft(Hdf5Craft(path));
        MVP_FileStorageHDF5 storage(path, false);
        MVP_TimeDataRecord record;
        EXPECT_EQ(storage.ReadTimeData(record), static_cast<int32_t>(c.status));
        EXPECT_LE(record.nbChannels, MVP_TimeDataRecord::MaxChannels);
    }
}

TEST(MVP_FileStorageHDF5Read, TimeDataWithoutARecordCountVisitsTwelveChannels)
{
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("twelve.h5"));
    {
        MVP_FileStorageHDF5 storage(path, true);
        ASSERT_EQ(storage.WriteTimeData(TimeDataOf(12)), 0);
    }
    H5Adelete_by_name(Hdf5Craft(path).File(), "/Header/Instrument", "nbChannels", H5P_DEFAULT);
    MVP_FileStorageHDF5 storage(path, false);
    MVP_TimeDataRecord record;
    EXPECT_EQ(storage.ReadTimeData(record), 0);
    EXPECT_EQ(record.nbChannels, 0);
    for (int position = 0; position < MVP_TimeDataRecord::MaxChannels; ++position) {
        EXPECT_TRUE(record.channels[static_cast<size_t>(position)].active);
        EXPECT_EQ(record.channels[static_cast<size_t>(position)].values, std::vector<double>{0.5 * position});
    }
}

TEST(MVP_FileStorageHDF5Read, FilesThatAreNoHdf5AreNotOpen)
{
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("text.h5"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not HDF5");
    file.close();
    MVP_FileStorageHDF5 storage(path, false);
    EXPECT_FALSE(storage.IsOpen());
    EXPECT_FALSE(storage.IsValid());
    TraceMetaData descriptor{};
    EXPECT_EQ(Header(storage, descriptor), fileCorrupted);
    MVP_TimeDataRecord record;
    EXPECT_EQ(storage.ReadTimeData(record), static_cast<int32_t>(0x800A7002u));
}

// A link to an object of another file is followed by opening that file: a
// waveform file holds none, and one naming a pipe that no writer opens held
// the reader for ever. Such a link names no object of the file.
TEST(MVP_FileStorageHDF5Read, LinksToOtherFilesAreNotFollowed)
{
    TestFolder folder;
    // Apart from the file, so that HDF5 finds the pipe under its full name
    // only.
    ASSERT_TRUE(QDir(folder.Path()).mkdir(QStringLiteral("elsewhere")));
    const QString pipe = folder.PathOf(QStringLiteral("elsewhere/pipe.h5"));
    ASSERT_EQ(0, ::mkfifo(QFile::encodeName(pipe).constData(), 0600));
    const auto byNumber = [](MVP_FileStorageHDF5& storage) {
        TraceMetaData descriptor{};
        return Header(storage, descriptor);
    };
    const auto byIndex = [](MVP_FileStorageHDF5& storage) {
        QString traceId;
        TraceMetaData descriptor{};
        return storage.ReadChannelHeader(0, true, traceId, descriptor, 1);
    };
    const auto acquisition = [](MVP_FileStorageHDF5& storage) { return ReadTrace::Of(storage, 1, 1).error; };
    const struct
    {
        const char* link;
        std::function<QString(MVP_FileStorageHDF5&)> read;
    } cases[] = {
        {"/Header/RunParameters", byNumber},
        {"/Header/Instrument/A", byIndex},
        {"/Acquisition.1/Segment.1.ch1.1", acquisition},
    };
    for (const auto& [link, read] : cases) {
        SCOPED_TRACE(link);
        const QString path = folder.PathOf(QStringLiteral("linked.h5"));
        SmallFile().Write(path);
        Hdf5Craft(path).ExternalLink(link, pipe);
        MVP_FileStorageHDF5 storage(path, false);
        ASSERT_TRUE(storage.IsOpen());
        bool waited = false;
        const QString error = UnderPipeGuard(
            QFile::encodeName(pipe).toStdString(), [&] { return read(storage); }, waited);
        EXPECT_FALSE(waited) << "the read waited for a writer of the pipe";
        EXPECT_EQ(error, fileCorrupted);
    }
}

// A dataset whose samples lie in another file (the raw data of an external
// storage, or the sources of a virtual dataset) is read from that file: a
// segment of a waveform file holds its samples itself, and one that named
// another file gave that file's bytes as samples, or held the reader for
// ever where the file is a pipe. Such a segment is not read.
TEST(MVP_FileStorageHDF5Read, SegmentsWhoseSamplesLieInAnotherFileAreRefused)
{
    TestFolder folder;
    ASSERT_TRUE(QDir(folder.Path()).mkdir(QStringLiteral("elsewhere")));
    const QByteArray other = QFile::encodeName(folder.PathOf(QStringLiteral("elsewhere/other.bin")));
    {
        QFile bytes(QFile::decodeName(other));
        ASSERT_TRUE(bytes.open(QIODevice::WriteOnly));
        bytes.write("another file's!");
    }
    const QByteArray source = QFile::encodeName(folder.PathOf(QStringLiteral("elsewhere/source.h5")));
    SmallFile().Write(QFile::decodeName(source));
    const std::function<void(hid_t)> layouts[] = {
        [&](hid_t creation) { EXPECT_GE(H5Pset_external(creation, other.constData(), 0, 8), 0); },
        [&](hid_t creation) {
            const hsize_t dimensions[2] = {4, 1};
            const hid_t space = H5Screate_simple(2, dimensions, nullptr);
            EXPECT_GE(
                H5Pset_virtual(creation, space, source.constData(), "/Acquisition.1/Segment.1.ch1.0", space),
                0);
            H5Sclose(space);
        },
    };
    for (const auto& layout : layouts) {
        const QString path = folder.PathOf(QStringLiteral("laid out.h5"));
        SmallFile().Write(path);
        Hdf5Craft(path).DatasetLaidOut("/Acquisition.1/Segment.1.ch1.1", 4, layout);
        MVP_FileStorageHDF5 storage(path, false);
        EXPECT_EQ(ReadTrace::Of(storage, 1, 1).error, fileCorrupted);
        TraceMetaData descriptor{};
        ASSERT_EQ(Header(storage, descriptor), QString());
        EXPECT_FALSE(storage.HoldsSegments(1, 1, descriptor));
    }
    const QString timePath = folder.PathOf(QStringLiteral("tdc.h5"));
    {
        MVP_FileStorageHDF5 storage(timePath, true);
        ASSERT_EQ(storage.WriteTimeData(TimeDataOf(1)), 0);
    }
    Hdf5Craft(timePath).DatasetLaidOut("/Acquisition.1/Time.1.ch1", 1, layouts[0]);
    MVP_FileStorageHDF5 storage(timePath, false);
    MVP_TimeDataRecord record;
    EXPECT_EQ(storage.ReadTimeData(record), static_cast<int32_t>(0x800A7001u));
}

// A path that names no regular file is not open, and the answer comes at
// once: a pipe no writer opens must not hold the reader for ever.
TEST(MVP_FileStorageHDF5Read, PathsThatAreNoRegularFileAreNotOpen)
{
    TestFolder folder;
    const QStringList paths = NoRegularFiles(folder.Path(), QStringLiteral(".h5"))
                              << QStringLiteral("/dev/zero") << QStringLiteral("/dev/null");
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        bool waited = false;
        const auto storage = UnderPipeGuard(
            QFile::encodeName(path).toStdString(),
            [&path] { return std::make_unique<MVP_FileStorageHDF5>(path, false); }, waited);
        EXPECT_FALSE(waited) << "the open waited for a writer of the pipe";
        EXPECT_FALSE(storage->IsOpen());
        TraceMetaData descriptor{};
        EXPECT_EQ(Header(*storage, descriptor), fileCorrupted);
    }
}
