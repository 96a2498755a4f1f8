#include "MVP_WaveformFileSummary.h"

#include "DigitizerTestFile.h"
#include "ExternalTool.h"
#include "FailingAllocations.h"
#include "Hdf5Craft.h"
#include "MissingTool.h"
#include "NoRegularFiles.h"
#include "PipeGuard.h"
#include "TestFolder.h"
#include "Z_Exception.h"
#include "Z_Property.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <hdf5.h>

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include <sys/stat.h>

TEST(MVP_WaveformFileSummary, AServerFileGivesItsCountsSerialAndName)
{
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("run.h5"));
    DigitizerTestFile file;
    file.channels = {1, 2, 3};
    file.acquisitions = 2;
    file.Write(path);
    MVP_WaveformFileSummary summary;
    ASSERT_EQ(QString(), summary.Open(path));
    EXPECT_EQ(3, summary.channelCount);
    EXPECT_EQ(2, summary.acquisitionCount);
    EXPECT_EQ(QStringLiteral("SN1234"), summary.serialNumber);
    EXPECT_EQ(QStringLiteral("Digitizer"), summary.instrumentName);
}

// A file made by h5py with the server's header layout reads the same.
TEST(MVP_WaveformFileSummary, AFileOfH5pyReads)
{
    const QString python = ExternalTool::Python({QStringLiteral("h5py"), QStringLiteral("numpy")});
    if (python.isEmpty()) {
        MV_SKIP_FOR_MISSING_TOOL() << "Python with h5py is not installed";
    }
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("h5py.h5"));
    const auto result = ExternalTool::RunPython(python, QStringLiteral(R"(
import sys, h5py, numpy
with h5py.File(sys.argv[1], "w") as f:
    header = f.create_group("Header")
    header.attrs["nAcquisitions"] = numpy.int32(7)
    header.attrs["nChannels"] = numpy.int32(4)
    instrument = header.create_group("Instrument")
    instrument.attrs["serialNumber"] = numpy.bytes_("10400")
    instrument.attrs["instrumentName"] = numpy.bytes_("Bench digitizer")
)"),
                                                {path});
    ASSERT_EQ(0, result.exitCode) << result.output.toStdString();
    MVP_WaveformFileSummary summary;
    ASSERT_EQ(QString(), summary.Open(path));
    EXPECT_EQ(4, summary.channelCount);
    EXPECT_EQ(7, summary.acquisitionCount);
    EXPECT_EQ(QStringLiteral("10400"), summary.serialNumber);
    EXPECT_EQ(QStringLiteral("Bench digitizer"), summary.instrumentName);
}

TEST(MVP_WaveformFileSummary, ATextFileCannotBeOpened)
{
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("text.h5"));
    QFile text(path);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a waveform file\n");
    text.close();
    MVP_WaveformFileSummary summary;
    EXPECT_EQ(QStringLiteral("[error=[status=-2146799615][msg=\"Cannot open %1\"]]")
                  .arg(QDir::toNativeSeparators(path)),
              summary.Open(path));
    EXPECT_EQ(0, summary.channelCount);
}

// A path that names no regular file cannot be opened, and the reply comes
// at once: a pipe no writer opens must not hold the reader for ever.
TEST(MVP_WaveformFileSummary, APathThatIsNoRegularFileCannotBeOpened)
{
    TestFolder folder;
    const QStringList paths = NoRegularFiles(folder.Path(), QStringLiteral(".h5"))
                              << QStringLiteral("/dev/zero") << QStringLiteral("/dev/null");
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        MVP_WaveformFileSummary summary;
        bool waited = false;
        const QString reply = UnderPipeGuard(
            QFile::encodeName(path).toStdString(), [&] { return summary.Open(path); }, waited);
        EXPECT_FALSE(waited) << "the open waited for a writer of the pipe";
        EXPECT_EQ(QStringLiteral("[error=[status=-2146799615][msg=\"Cannot open %1\"]]")
                      .arg(QDir::toNativeSeparators(path)),
                  reply);
        EXPECT_EQ(0, summary.channelCount);
    }
}

// A group that is a link to another file is not followed: that file may
// be a pipe that no writer opens, which held the load of waveforms for ever.
TEST(MVP_WaveformFileSummary, AGroupInAnotherFileIsNotFollowed)
{
    TestFolder folder;
    ASSERT_TRUE(QDir(folder.Path()).mkdir(QStringLiteral("elsewhere")));
    const QString pipe = folder.PathOf(QStringLiteral("elsewhere/pipe.h5"));
    ASSERT_EQ(0, ::mkfifo(QFile::encodeName(pipe).constData(), 0600));
    const QString path = folder.PathOf(QStringLiteral("linked.h5"));
    DigitizerTestFile().Write(path);
    Hdf5Craft(path).ExternalLink("/Header/Instrument", pipe);
    MVP_WaveformFileSummary summary;
    bool waited = false;
    const QString reply = UnderPipeGuard(
        QFile::encodeName(pipe).toStdString(), [&] { return summary.Open(path); }, waited);
    EXPECT_FALSE(waited) << "the open waited for a writer of the pipe";
    EXPECT_EQ(reply, QStringLiteral("[error=[status=-2146799615][msg=\"File corrupted\"]]"));
}

// The refusal is a reply its reader takes apart: a bracket of the path is
// text of the message, which reads back as the path was given.
TEST(MVP_WaveformFileSummary, ARefusalReadsBackWithThePathWhateverBracketsItHolds)
{
    TestFolder folder;
    for (const char* name : {"plain.h5", "run [2].h5", "a]b.h5", "c[d.h5", "e\\[f\\].h5", "[g=[h]].h5"}) {
        SCOPED_TRACE(name);
        const QString path = folder.PathOf(QString::fromLatin1(name));
        QFile text(path);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not a waveform file\n");
        text.close();
        MVP_WaveformFileSummary summary;
        const QString reply = summary.Open(path);
        std::unique_ptr<Z_Property> tree;
        try {
            tree = Z_Property::FromText(reply.toUtf8().constData());
        } catch (const Z_Exception& error) {
            ADD_FAILURE() << reply.toStdString() << ": " << error.ErrorMessage().Data();
        }
        ASSERT_NE(nullptr, tree) << reply.toStdString();
        const int32_t* status = tree->FindInteger("status");
        const Z_String* message = tree->FindString("msg");
        ASSERT_NE(nullptr, status) << reply.toStdString();
        ASSERT_NE(nullptr, message) << reply.toStdString();
        EXPECT_EQ(-2146799615, *status);
        EXPECT_EQ(QStringLiteral("Cannot open %1").arg(QDir::toNativeSeparators(path)),
                  QString::fromUtf8(message->Data()));
    }
}

// A missing attribute or one of another kind is a corrupted file; the
// counts read before it stay as read.
TEST(MVP_WaveformFileSummary, MissingOrForeignAttributesAreACorruptedFile)
{
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("crafted.h5"));
    struct Case
    {
        const char* name;
        std::function<void(const Hdf5Craft&)> craft;
        int acquisitions;
    };
    const Case cases[] = {
        {"no acquisitions",
         [](const Hdf5Craft& craft) {
             H5Adelete_by_name(craft.File(), "/Header", "nAcquisitions", H5P_DEFAULT);
         },
         0},
        {"real channels", [](const Hdf5Craft& craft) { craft.Double("/Header", "nChannels", 3.0); }, 2},
        {"array channels",
         [](const Hdf5Craft& craft) {
             const int32_t pair[2] = {1, 2};
             craft.Attribute("/Header", "nChannels", H5T_STD_I32LE, {2}, pair);
         },
         2},
        {"numeric name",
         [](const Hdf5Craft& craft) { craft.Double("/Header/Instrument", "instrumentName", 1.0); }, 2},
        {"no instrument", [](const Hdf5Craft& craft) { craft.Delete("/Header/Instrument"); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DigitizerTestFile().Write(path);
        c.craft(Hdf5Craft(path));
        MVP_WaveformFileSummary summary;
        EXPECT_EQ(fileCorrupted, summary.Open(path));
        EXPECT_EQ(c.acquisitions, summary.acquisitionCount);
    }
}

// A summary opened again describes the second file only: a second file that
// fails leaves nothing of the first behind.
TEST(MVP_WaveformFileSummary, OpeningAgainForgetsTheEarlierFile)
{
    TestFolder folder;
    const QString good = folder.PathOf(QStringLiteral("good.h5"));
    DigitizerTestFile file;
    file.channels = {1, 2, 3};
    file.acquisitions = 2;
    file.Write(good);
    const QString uncounted = folder.PathOf(QStringLiteral("uncounted.h5"));
    DigitizerTestFile().Write(uncounted);
    H5Adelete_by_name(Hdf5Craft(uncounted).File(), "/Header", "nAcquisitions", H5P_DEFAULT);
    const QString text = folder.PathOf(QStringLiteral("text.h5"));
    QFile textFile(text);
    ASSERT_TRUE(textFile.open(QIODevice::WriteOnly));
    textFile.write("not a waveform file\n");
    textFile.close();
    const std::pair<QString, QString> seconds[] = {
        {uncounted, fileCorrupted},
        {text, QStringLiteral("[error=[status=-2146799615][msg=\"Cannot open %1\"]]")
                   .arg(QDir::toNativeSeparators(text))}};
    for (const auto& [second, error] : seconds) {
        SCOPED_TRACE(second.toStdString());
        MVP_WaveformFileSummary summary;
        ASSERT_EQ(QString(), summary.Open(good));
        EXPECT_EQ(error, summary.Open(second));
        EXPECT_EQ(0, summary.channelCount);
        EXPECT_EQ(0, summary.acquisitionCount);
        EXPECT_EQ(QString(), summary.serialNumber);
        EXPECT_EQ(QString(), summary.instrumentName);
    }
}

// HDF5 prints the error stack of every failed call unless its report is
// off, and the report is the process's: the summary turns it off while it
// looks up what a file may lack, and a summary that runs out of memory
// part-way must turn it back on, or no later failure of any HDF5 file in
// the process would print.
TEST(MVP_WaveformFileSummary, RunningOutOfMemoryLeavesHdf5sErrorReportAsItWas)
{
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("run.h5"));
    DigitizerTestFile file;
    file.channels = {1, 2, 3};
    file.Write(path);
    H5E_auto2_t report = nullptr;
    void* reportData = nullptr;
    ASSERT_GE(H5Eget_auto2(H5E_DEFAULT, &report, &reportData), 0);
    ASSERT_NE(nullptr, report);
    for (long number = 1;; ++number) {
        SCOPED_TRACE("allocation " + std::to_string(number));
        bool reached = false;
        {
            MVP_WaveformFileSummary summary;
            failing_allocations::uncountedObject = "libQt6";
            {
                const failing_allocations::FailingAllocations failing(number, true);
                try {
                    if (summary.Open(path).isEmpty()) {
                        static_cast<void>(summary.ChannelGroupPositions());
                    }
                } catch (const std::bad_alloc&) {
                }
                reached = failing_allocations::failed;
            }
            failing_allocations::uncountedObject = nullptr;
        }
        H5E_auto2_t after = nullptr;
        void* afterData = nullptr;
        EXPECT_GE(H5Eget_auto2(H5E_DEFAULT, &after, &afterData), 0);
        EXPECT_EQ(report, after);
        EXPECT_EQ(reportData, afterData);
        // The next allocation's case starts from the report as it was.
        H5Eset_auto2(H5E_DEFAULT, report, reportData);
        if (!reached) {
            break;
        }
    }
}
