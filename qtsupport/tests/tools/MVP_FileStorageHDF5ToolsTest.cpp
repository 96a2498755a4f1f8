// The files as the HDF5 project's own tools read them: h5dump shows names,
// types, string sizes and padding, dimensions and values; h5py, run under
// Debian's own Python, reads them as a Python user would.
#include "MVP_FileStorageHDF5.h"

#include "DigitizerTestFile.h"
#include "ExternalTool.h"
#include "MissingTool.h"
#include "MVP_DelaySettingsRecord.h"
#include "MVP_TimeDataRecord.h"
#include "TestFolder.h"
#include "TimeDataTestRecord.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// h5dump's text of one object, with every run of white space made one
// blank.
QString Dump(const QString& file, const char* kind, const QString& object)
{
    const ExternalTool::Result result =
        ExternalTool::Run(ExternalTool::H5dump(), {QString::fromLatin1(kind), object, file});
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return QString(result.output).replace(space, QStringLiteral(" "));
}

QString TextAttribute(const char* name, int size, const char* value)
{
    return QStringLiteral("ATTRIBUTE \"%1\" { DATATYPE H5T_STRING { STRSIZE %2; STRPAD H5T_STR_NULLTERM; "
                          "CSET H5T_CSET_ASCII; CTYPE H5T_C_S1; } DATASPACE SCALAR DATA { (0): \"%3\" } }")
        .arg(QString::fromLatin1(name), QString::number(size), QString::fromLatin1(value));
}

QString NumberAttribute(const char* name, const char* type, const char* value)
{
    return QStringLiteral("ATTRIBUTE \"%1\" { DATATYPE %2 DATASPACE SCALAR DATA { (0): %3 } }")
        .arg(QString::fromLatin1(name), QString::fromLatin1(type), QString::fromLatin1(value));
}

// Every group, dataset and attribute of each file as h5py reads it, one
// per line after the file's name; attribute types are those of the file.
const char* const h5pyListing = R"(
import h5py, os, sys
def lister(prefix):
    def show(name, item):
        if isinstance(item, h5py.Dataset):
            print(prefix, 'D', name, item.dtype.str, item.shape, item[...].ravel().tolist())
        else:
            print(prefix, 'G', name)
        for key in sorted(item.attrs.keys()):
            value = item.attrs[key]
            text = value.decode('latin-1') if isinstance(value, bytes) else value
            print(prefix, 'A', name + '@' + key, item.attrs.get_id(key).dtype.str, text)
    return show
for path in sys.argv[1:]:
    with h5py.File(path, 'r') as f:
        show = lister(os.path.basename(path))
        show('/', f)
        f.visititems(show)
)";

// One run of Python for all files: its start-up is the slow part.
QStringList H5pyListing(const QStringList& files)
{
    const QString python = ExternalTool::Python({QStringLiteral("h5py")});
    const ExternalTool::Result result =
        ExternalTool::RunPython(python, QString::fromLatin1(h5pyListing), files);
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    return result.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void ExpectLines(const QStringList& listing, const QStringList& expected)
{
    for (const QString& line : expected) {
        EXPECT_TRUE(listing.contains(line)) << line.toStdString() << "\nnot in\n"
                                            << listing.join(QLatin1Char('\n')).toStdString();
    }
}

MVP_DelaySettingsRecord DelaySettings()
{
    MVP_DelaySettingsRecord record;
    record.serialNumber = QStringLiteral("DG-5");
    record.nbChannelRecords = 4;
    record.nChannels = 4;
    record.model = QStringLiteral("DDG");
    record.instrumentName = QStringLiteral("Delays");
    record.runMode = QStringLiteral("External");
    record.triggerStatus = 0xBEEF;
    for (int index = 0; index < 4; ++index) {
        record.channels.push_back(MVP_DelayChannel{index != 1, index, QStringLiteral("Out%1").arg(index),
                                                   1e-9 * index, QStringLiteral("s")});
    }
    return record;
}

} // namespace

// The files are written once for all checks.
class MVP_FileStorageHDF5Tools : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = new TestFolder;
        for (const int sampleSize : {2, 8}) {
            DigitizerTestFile file;
            file.sampleSize = sampleSize;
            file.Write(Digitizer(sampleSize));
        }
        MVP_FileStorageHDF5 timeData(TimeDataFile(), true);
        EXPECT_EQ(timeData.WriteTimeData(TimeDataTestRecord(2)), 0);
        MVP_FileStorageHDF5 delays(DelayFile(), true);
        EXPECT_EQ(delays.WriteDelaySettings(DelaySettings()), 0);
    }

    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }

    static QString Digitizer(int sampleSize)
    {
        return folder->PathOf(QStringLiteral("I%1.h5").arg(sampleSize * 8));
    }
    static QString TimeDataFile() { return folder->PathOf(QStringLiteral("tdc.h5")); }
    static QString DelayFile() { return folder->PathOf(QStringLiteral("delay.h5")); }

    static TestFolder* folder;
};

TestFolder* MVP_FileStorageHDF5Tools::folder = nullptr;

TEST_F(MVP_FileStorageHDF5Tools, H5dumpShowsTheDigitizerLayout)
{
    if (ExternalTool::H5dump().isEmpty()) {
        MV_SKIP_FOR_MISSING_TOOL() << "h5dump (hdf5-tools) is missing";
    }
    const QString file = Digitizer(2);
    const QString header = Dump(file, "-g", QStringLiteral("/Header"));
    for (const QString& part : {TextAttribute("filename", 6, "I16.h5"),
                                NumberAttribute("nAcquisitions", "H5T_STD_U32LE", "2"),
                                NumberAttribute("nChannels", "H5T_STD_U32LE", "3"),
                                TextAttribute("dataType", 3, "I16"),
                                TextAttribute("encoding", 13, "little endian"),
                                TextAttribute("serialNumber", 6, "SN1234"),
                                TextAttribute("model", 5, "DC282"),
                                TextAttribute("instrumentName", 9, "Digitizer"),
                                NumberAttribute("samples", "H5T_STD_U32LE", "4"),
                                NumberAttribute("segments", "H5T_STD_U32LE", "3"),
                                NumberAttribute("increment", "H5T_IEEE_F64LE", "2.5e-10"),
                                NumberAttribute("delay", "H5T_IEEE_F64LE", "2e-07"),
                                TextAttribute("runMode", 11, "Normal Mode"),
                                NumberAttribute("waveforms", "H5T_STD_U32LE", "1"),
                                QStringLiteral("GROUP \"Channel.ch10\" { ") +
                                    NumberAttribute("attenuation", "H5T_IEEE_F64LE", "1") + " " +
                                    NumberAttribute("channelId", "H5T_STD_U32LE", "10"),
                                TextAttribute("channelName", 4, "Ch10"),
                                NumberAttribute("scale2ndFactor", "H5T_IEEE_F64LE", "1"),
                                NumberAttribute("offset", "H5T_IEEE_F64LE", "2.5"),
                                TextAttribute("unit", 1, "V"),
                                NumberAttribute("time3rdOffset", "H5T_IEEE_F64LE", "3e-09")}) {
        EXPECT_TRUE(header.contains(part)) << part.toStdString() << "\nnot in\n" << header.toStdString();
    }

    const QString acquisition = Dump(file, "-g", QStringLiteral("/Acquisition.2"));
    for (const QString& part :
         {TextAttribute("date", 16, "2010-3-5T9:7:3:6"),
          NumberAttribute("acquisitionNumber", "H5T_STD_U32LE", "2"),
          QStringLiteral("DATASET \"Segment.2.ch10.2\" { DATATYPE H5T_STD_I16LE DATASPACE SIMPLE { ( 4, 1 ) "
                         "/ ( 4, 1 ) } "
                         "DATA { (0,0): %1, (1,0): %2, (2,0): %3, (3,0): %4 }")
              .arg(DigitizerTestFile::Sample(2, 10, 2, 0))
              .arg(DigitizerTestFile::Sample(2, 10, 2, 1))
              .arg(DigitizerTestFile::Sample(2, 10, 2, 2))
              .arg(DigitizerTestFile::Sample(2, 10, 2, 3)),
          NumberAttribute("channel", "H5T_STD_U32LE", "10"), NumberAttribute("segment", "H5T_STD_U32LE", "2"),
          NumberAttribute("t0", "H5T_IEEE_F64LE", "2e-06"),
          NumberAttribute("timestamp", "H5T_STD_U64LE", "8589934599")}) {
        EXPECT_TRUE(acquisition.contains(part)) << part.toStdString() << "\nnot in\n"
                                                << acquisition.toStdString();
    }

    // Eight-byte samples are doubles while the header says "I64".
    const QString doubles = Dump(Digitizer(8), "-d", QStringLiteral("/Acquisition.1/Segment.1.ch1.0"));
    EXPECT_TRUE(
        doubles.contains(QStringLiteral("DATATYPE H5T_IEEE_F64LE DATASPACE SIMPLE { ( 4, 1 ) / ( 4, 1 ) }")))
        << doubles.toStdString();
    EXPECT_TRUE(Dump(Digitizer(8), "-a", QStringLiteral("/Header/dataType"))
                    .contains(QStringLiteral("(0): \"I64\"")));
}

TEST_F(MVP_FileStorageHDF5Tools, H5dumpShowsTheTimeDataAndDelayLayouts)
{
    if (ExternalTool::H5dump().isEmpty()) {
        MV_SKIP_FOR_MISSING_TOOL() << "h5dump (hdf5-tools) is missing";
    }
    const QString timeData = Dump(TimeDataFile(), "-g", QStringLiteral("/"));
    for (const QString& part :
         {TextAttribute("dataType", 3, "DBL"), NumberAttribute("nbChannels", "H5T_STD_U32LE", "3"),
          NumberAttribute("startCount", "H5T_STD_U32LE", "2"), TextAttribute("activeChannels", 3, "1,3"),
          TextAttribute("instrumentName", 1, ""), TextAttribute("date", 16, "2011-1-2T3:4:5:6"),
          QStringLiteral(
              "DATASET \"Time.1.ch3\" { DATATYPE H5T_IEEE_F64LE DATASPACE SIMPLE { ( 2, 1 ) / ( 2, 1 ) } "
              "DATA { (0,0): 0.5, (1,0): -1 } ") +
              NumberAttribute("channel", "H5T_STD_U32LE", "3")}) {
        EXPECT_TRUE(timeData.contains(part)) << part.toStdString() << "\nnot in\n" << timeData.toStdString();
    }
    EXPECT_FALSE(timeData.contains(QStringLiteral("Channel.ch2")));
    EXPECT_FALSE(timeData.contains(QStringLiteral("Time.1.ch2")));

    const QString delays = Dump(DelayFile(), "-g", QStringLiteral("/"));
    for (const QString& part :
         {NumberAttribute("Trigger status", "H5T_STD_U16LE", "48879"),
          TextAttribute("activeChannels", 5, "1,3,4"),
          QStringLiteral("GROUP \"Channel.ch4\" { ") + NumberAttribute("channelId", "H5T_STD_U32LE", "4") +
              " " + TextAttribute("channelName", 4, "Out3") + " " +
              NumberAttribute("delay", "H5T_IEEE_F64LE", "3e-09")}) {
        EXPECT_TRUE(delays.contains(part)) << part.toStdString() << "\nnot in\n" << delays.toStdString();
    }
    EXPECT_FALSE(delays.contains(QStringLiteral("Channel.ch2")));
}

TEST_F(MVP_FileStorageHDF5Tools, H5pyReadsEveryFile)
{
    if (ExternalTool::Python({QStringLiteral("h5py")}).isEmpty()) {
        MV_SKIP_FOR_MISSING_TOOL() << "h5py under /usr/bin/python3 (python3-h5py) is missing";
    }
    const QStringList listing = H5pyListing({Digitizer(2), Digitizer(8), TimeDataFile(), DelayFile()});
    ExpectLines(listing, {"I16.h5 G Header", "I16.h5 G Header/Instrument/Channel.ch2",
                          "I16.h5 A Header@encoding |S13 little endian", "I16.h5 A Header@nChannels <u4 3",
                          "I16.h5 A Header/RunParameters@increment <f8 2.5e-10",
                          "I16.h5 A Header/Instrument/Channel.ch1@gain <f8 0.5",
                          QStringLiteral("I16.h5 D Acquisition.1/Segment.1.ch2.1 <i2 (4, 1) [%1, %2, %3, %4]")
                              .arg(DigitizerTestFile::Sample(1, 2, 1, 0))
                              .arg(DigitizerTestFile::Sample(1, 2, 1, 1))
                              .arg(DigitizerTestFile::Sample(1, 2, 1, 2))
                              .arg(DigitizerTestFile::Sample(1, 2, 1, 3)),
                          "I16.h5 A Acquisition.1/Segment.1.ch2.1@timestamp <u8 4294967302",
                          "I16.h5 A Acquisition.1@date |S16 2010-3-5T9:7:3:5",
                          QStringLiteral("I64.h5 D Acquisition.2/Segment.2.ch1.0 <f8 (4, 1) [%1, %2, %3, %4]")
                              .arg(DigitizerTestFile::Sample(2, 1, 0, 0) + 0.25)
                              .arg(DigitizerTestFile::Sample(2, 1, 0, 1) + 0.25)
                              .arg(DigitizerTestFile::Sample(2, 1, 0, 2) + 0.25)
                              .arg(DigitizerTestFile::Sample(2, 1, 0, 3) + 0.25),
                          "tdc.h5 A Header/RunParameters@activeChannels |S3 1,3",
                          "tdc.h5 A Header/Instrument@instrumentName |S1 ",
                          "tdc.h5 D Acquisition.1/Time.1.ch1 <f8 (2, 1) [0.0, -1.5]",
                          "tdc.h5 A Acquisition.1/Time.1.ch1@channel <u4 1",
                          "delay.h5 A Header@Trigger status <u2 48879",
                          "delay.h5 A Header/Instrument/Channel.ch3@delay <f8 2e-09",
                          "delay.h5 A Header/RunParameters@activeChannels |S5 1,3,4"});
}
