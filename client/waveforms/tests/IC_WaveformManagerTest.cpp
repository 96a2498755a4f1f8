#include "ChildTempFolder.h"
#include "ExternalTool.h"
#include "FailingAllocations.h"
#include "Hdf5Craft.h"
#include "IC_DataDescriptor.h"
#include "IC_IWaveform.h"
#include "IC_IWaveformGroup.h"
#include "IC_IWaveformManager.h"
#include "IC_SegmentDescriptor.h"
#include "IC_StaticData.h"
#include "IC_Waveform.h"
#include "IC_WaveformGroup.h"
#include "IC_WaveformManager.h"
#include "LeakCheck.h"
#include "MVP_FileStorageHDF5.h"
#include "MVP_SegmentEntry.h"
#include "MissingTool.h"
#include "QtTestEnvironment.h"
#include "TestFolder.h"
#include "WaveformTestData.h"
#include "Z_Exception.h"
#include "Z_Property.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

int callbacks = 0;
void CountCallback()
{
    ++callbacks;
}

// A handle that a host keeps until its own exit handler gives it back.
IC_IWaveform* heldUntilExit = nullptr;

// The host's exit handler, registered before the library first kept a
// handle: it runs after the destructors of the statics made since. The
// handle must still be kept, and go once as it is given back.
void GiveBackAtExit()
{
    const bool kept = IC_WaveformManager::GiveBackClosed(heldUntilExit);
    std::_Exit(kept ? 0 : 3);
}

// A child that ends by exit skips the tear-downs that remove its run's
// folders (the test's files and the environment's): it removes them itself
// once it reads no file from them, or each run would leave them behind.
void RemoveTheFoldersOfTheChild(const QString& files)
{
    QDir(files).removeRecursively();
    QDir(QtTestEnvironment::Folder()).removeRecursively();
}

} // namespace

// The manager and its face over waveform files written by a record of
// instrument 7, channel 1: 2 segments of 200 two-byte samples.
class IC_WaveformManagerTest : public ::testing::Test
{
protected:
    IC_WaveformManagerTest() : data(2, 2, 200) {}

    void SetUp() override
    {
        path = folder.PathOf(QStringLiteral("trace.h5"));
        QString identifier;
        const auto record = data.Record(QStringLiteral("CHS::7::ch1"), identifier);
        ASSERT_EQ(record->StoreRAMToROM(path), QStringLiteral("FILE::%1::7::ch1::1").arg(path));
        fileId = QStringLiteral("FILE::%1::7::ch1").arg(path);
        callbacks = 0;
    }
    void TearDown() override
    {
        IC_IWaveformManager::Close();
        IC_WaveformManager::Close();
    }

    static IC_IWaveformManager& Face() { return *IC_IWaveformManager::TheWaveformMgr(); }
    static IC_IWaveformGroup* CountingLiveGroup(const QStringList& traces);
    static void ExpectTheNextRequestWaitsForItsReply(IC_IWaveformGroup& handle, const IC_RequestHandle& next,
                                                     int completed);
    // Loads the file's trace into memory, takes a handle on it and saves the
    // trace to the target while the handle is held.
    void SaveWhileHeld(const QString& target, IC_IWaveform*& handle, QString& saved);

    TestFolder folder;
    WaveformTestData data;
    QString path;
    QString fileId;
};

TEST_F(IC_WaveformManagerTest, TheSingletonsLiveUntilClosed)
{
    IC_IWaveformManager* face = IC_IWaveformManager::TheWaveformMgr();
    EXPECT_EQ(IC_IWaveformManager::TheWaveformMgr(), face);
    IC_IWaveformManager::Close();
    EXPECT_EQ(IC_IWaveformManager::m_theWfMgrP, nullptr);
    EXPECT_NE(IC_IWaveformManager::TheWaveformMgr(), nullptr);
    IC_WaveformManager* manager = IC_WaveformManager::TheWaveformMgr();
    EXPECT_EQ(IC_WaveformManager::TheWaveformMgr(), manager);
    IC_WaveformManager::Close();
    EXPECT_EQ(IC_WaveformManager::m_theWfMgrP, nullptr);
}

// The client library's exit closes the manager while the client may still
// hold the handles it was given, and a client gives each one back, also
// after the exit or a new start of the library. A handle held across the
// close answers with an error, its traces are gone, and giving it back
// destroys it once.
TEST_F(IC_WaveformManagerTest, HandlesGivenBackAfterTheManagerClosedAnswerAndGoOnce)
{
    const QString closed = WaveformError("The waveform manager of this waveform is closed");
    for (const bool restarted : {false, true}) {
        SCOPED_TRACE(restarted ? "given back to a new manager" : "given back after the close");
        IC_IWaveform* waveform = Face().GetWaveform(fileId);
        ASSERT_NE(waveform, nullptr);
        IC_IWaveformGroup* live = Face().GetLiveWaveformGroup();
        IC_IWaveformGroup* stored = Face().GetStaticWaveformGroup();
        ASSERT_NE(live, nullptr);
        ASSERT_NE(stored, nullptr);
        for (IC_IWaveformGroup* group : {live, stored}) {
            ASSERT_EQ(group->AddIWaveform(fileId), QString());
            ASSERT_NE(group->IWaveform(fileId), nullptr);
        }

        IC_WaveformManager::Close();
        if (restarted) {
            ASSERT_NE(Face().GetWaveform(fileId), nullptr);
        }

        IC_DataDescriptor descriptor{};
        EXPECT_EQ(waveform->Metadata(descriptor), closed);
        std::vector<int16_t> samples(10);
        IC_SegmentDescriptor segment{};
        EXPECT_EQ(waveform->GetDataRange(0, 0, 9, true, samples.data(), segment), closed);
        int32_t boundaries[] = {0, 5, 10};
        EXPECT_EQ(waveform->GetEnvelope(0, boundaries, 3, true, samples.data(), segment), closed);
        EXPECT_EQ(waveform->ID(), QString());
        for (IC_IWaveformGroup* group : {live, stored}) {
            EXPECT_EQ(group->IWaveform(fileId), nullptr);
            IC_RequestHandle request = 0;
            EXPECT_FALSE(group->AddMetadataRequest(fileId, request).isEmpty());
            EXPECT_FALSE(group->SendAllRequests().isEmpty());
        }

        Face().ReleaseWaveform(waveform);
        Face().ReleaseWaveformGroup(live);
        Face().ReleaseWaveformGroup(stored);
        IC_WaveformManager::Close();
    }
}

// A close that finds no memory to record the handles its client still holds
// leaves them to the client all the same: each is given back and destroyed
// once, after the close or after a new start of the library.
TEST_F(IC_WaveformManagerTest, HandlesHeldAcrossACloseWithoutMemoryAreGivenBackOnce)
{
    for (const bool restarted : {false, true}) {
        SCOPED_TRACE(restarted ? "given back to a new manager" : "given back after the close");
        IC_IWaveform* waveform = Face().GetWaveform(fileId);
        IC_IWaveformGroup* live = Face().GetLiveWaveformGroup();
        IC_IWaveformGroup* stored = Face().GetStaticWaveformGroup();
        ASSERT_NE(waveform, nullptr);
        ASSERT_NE(live, nullptr);
        ASSERT_NE(stored, nullptr);
        ASSERT_EQ(live->AddIWaveform(fileId), QString());
        {
            const failing_allocations::FailingAllocations failing(1);
            IC_WaveformManager::Close();
            EXPECT_TRUE(failing_allocations::failed);
        }
        if (restarted) {
            ASSERT_NE(Face().GetWaveform(fileId), nullptr);
        }

        EXPECT_EQ(waveform->ID(), QString());
        EXPECT_EQ(live->IWaveform(fileId), nullptr);
        Face().ReleaseWaveform(waveform);
        Face().ReleaseWaveformGroup(live);
        Face().ReleaseWaveformGroup(stored);
        IC_WaveformManager::Close();
    }
}

// A host may give a handle back from an exit handler of its own, which the
// process runs after the destructors of the statics made later: the handle
// that the manager's close emptied must still be there to give back. In a
// fresh child process, so that the handler comes before any handle kept.
TEST_F(IC_WaveformManagerTest, AHandleHeldAcrossTheCloseIsGivenBackFromAnExitHandler)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit(&GiveBackAtExit);
            heldUntilExit = Face().GetWaveform(fileId);
            IC_WaveformManager::Close();
            RemoveTheFoldersOfTheChild(folder.Path());
            if (heldUntilExit == nullptr)
                std::_Exit(2);
            std::exit(1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(IC_WaveformManagerTest, IdentifiersAreCheckedForUse)
{
    struct Case
    {
        QString identifier;
        bool usable;
        QString error;
    };
    const Case cases[] = {
        {QStringLiteral("CHS::1::ch2"), true, QString()},
        {QStringLiteral("MEM::1::ch2::31/12/09_23:59:59"), false,
         IdentifierError("Unknown static waveform identifier")},
        {fileId, true, QString()},
        {QStringLiteral("FILE::%1::7::ch1").arg(folder.PathOf(QStringLiteral("none.h5"))), false,
         IdentifierError("File doesn't exist")},
        {QStringLiteral("chs::1::ch2"), false, IdentifierError("Bad identifier format")},
    };
    for (const Case& example : cases) {
        QString error;
        EXPECT_EQ(Face().CheckWaveform(example.identifier, error), example.usable)
            << example.identifier.toStdString();
        EXPECT_EQ(error, example.error);
        QString managerError;
        EXPECT_EQ(IC_WaveformManager::TheWaveformMgr()->checkTraceError(example.identifier, managerError),
                  example.usable);
        EXPECT_EQ(managerError, error);
    }
    QString kept = QStringLiteral("earlier");
    EXPECT_FALSE(Face().CheckWaveform(QStringLiteral("nothing"), kept));
    EXPECT_EQ(kept, QStringLiteral("earlier"));
}

TEST_F(IC_WaveformManagerTest, AFileTraceReadsThroughItsHandle)
{
    IC_IWaveform* handle = Face().GetWaveform(fileId);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->ID(), fileId);
    EXPECT_EQ(handle->ServerAddress(), QStringLiteral("local"));
    IC_DataDescriptor descriptor{};
    ASSERT_EQ(handle->Metadata(descriptor), QString());
    EXPECT_EQ(descriptor.numSamples, 200);
    EXPECT_EQ(descriptor.numSegments, 2);
    EXPECT_EQ(descriptor.bytesPerSample, 2);
    EXPECT_EQ(descriptor.gain, data.metadata.gain);
    EXPECT_STREQ(descriptor.unit, "V");

    std::vector<int16_t> raw(10);
    std::vector<double> physical(10);
    IC_SegmentDescriptor segment{};
    ASSERT_EQ(handle->GetDataRange(1, 100, 109, true, raw.data(), segment), QString());
    EXPECT_EQ(std::memcmp(raw.data(), data.segments[1].data() + 200, 20), 0);
    EXPECT_EQ(segment.timeStampLo, 1001u);
    ASSERT_EQ(handle->GetDataRange(1, 100, 109, false, physical.data(), segment), QString());
    std::vector<double> converted(10);
    IC_Waveform::ConvertSamples(converted.data(), reinterpret_cast<const uint8_t*>(raw.data()), 10,
                                data.metadata);
    EXPECT_EQ(physical, converted);
    int32_t boundaries[] = {0, 50, 199};
    std::vector<double> pairs(4);
    EXPECT_EQ(handle->GetEnvelope(0, boundaries, 3, false, pairs.data(), segment), QString());
    EXPECT_LE(pairs[0], pairs[1]);

    // Ranges and counts that do not fit 32 bits are refused before any
    // request: nothing is written.
    const int32_t most = std::numeric_limits<int32_t>::max();
    const int32_t least = std::numeric_limits<int32_t>::min();
    struct Range
    {
        int32_t first;
        int32_t last;
    };
    for (const Range& range : {Range{10, 9}, Range{least, most}, Range{-1, most}, Range{0, least}}) {
        std::vector<int16_t> untouched(4, 77);
        EXPECT_EQ(handle->GetDataRange(0, range.first, range.last, true, untouched.data(), segment),
                  WaveformError("Bad sample range"));
        EXPECT_EQ(untouched, std::vector<int16_t>(4, 77));
    }
    EXPECT_EQ(handle->GetEnvelope(0, boundaries, -1, true, pairs.data(), segment),
              WaveformError("Bad boundary count"));
    std::vector<int16_t> one(1);
    EXPECT_EQ(handle->GetDataRange(0, 199, 200, true, one.data(), segment),
              WaveformError("No valid data in waveform response."));
    Face().ReleaseWaveform(nullptr);
    Face().ReleaseWaveform(handle);
    EXPECT_EQ(IC_WaveformManager::TheWaveformMgr()->IWaveform(nullptr), nullptr);
}

TEST_F(IC_WaveformManagerTest, OnlyTheFilesOwnIdentifiersResolve)
{
    // The save answered the first acquisition with its number: that
    // identifier opens the file, an acquisition the file lacks does not.
    IC_IWaveform* saved = Face().GetWaveform(fileId + QStringLiteral("::1"));
    EXPECT_NE(saved, nullptr);
    Face().ReleaseWaveform(saved);
    EXPECT_EQ(Face().GetWaveform(fileId + QStringLiteral("::2")), nullptr);
    EXPECT_EQ(Face().GetWaveform(QStringLiteral("FILE::%1::8::ch1").arg(path)), nullptr);
    EXPECT_EQ(Face().GetWaveform(QStringLiteral("MEM::7::ch1::01/01/20_00:00:00")), nullptr);
    EXPECT_EQ(Face().GetWaveform(QStringLiteral("nonsense")), nullptr);
    EXPECT_NE(Face().GetWaveform(fileId), nullptr);
}

// The file's trace opened by the identifier its save answered goes on under
// that identifier once it has answered: its handle shows it, a group knows
// the member by it, and its memory record is in use while the handle is.
TEST_F(IC_WaveformManagerTest, AFileTraceOpenedByItsSavedIdentifierKeepsItAfterItsAnswers)
{
    const QString saved = fileId + QStringLiteral("::1");
    IC_IWaveform* handle = Face().GetWaveform(saved);
    ASSERT_NE(handle, nullptr);
    IC_DataDescriptor descriptor{};
    ASSERT_EQ(handle->Metadata(descriptor), QString());
    EXPECT_EQ(handle->ID(), saved);
    EXPECT_EQ(Face().ReleaseInstantWaveform(saved),
              QStringLiteral("[error=[status=-2146807798][msg=\"Waveform still in use\"]]"));
    Face().ReleaseWaveform(handle);
    EXPECT_EQ(Face().ReleaseInstantWaveform(saved), QString());

    IC_IWaveformGroup* group = CountingLiveGroup({saved});
    ASSERT_NE(group, nullptr);
    IC_RequestHandle metadata = 0;
    ASSERT_EQ(group->AddMetadataRequest(saved, metadata), QString());
    group->SendAllRequests();
    QCoreApplication::processEvents();
    ASSERT_EQ(callbacks, 1);
    IC_RequestHandle range = 0;
    EXPECT_EQ(group->AddDataRangeRequest(saved, 1, 10, 19, range, true), QString());
    EXPECT_EQ(group->AddIWaveform(saved), WaveformError("Waveform already in the group"));
    EXPECT_EQ(group->RemoveIWaveform(saved), QString());
    Face().ReleaseWaveformGroup(group);
}

TEST_F(IC_WaveformManagerTest, StoringRefusesRangesOutsideTheTrace)
{
    IC_WaveformManager* manager = IC_WaveformManager::TheWaveformMgr();
    struct Range
    {
        int32_t first;
        int32_t last;
    };
    int copies = 0;
    for (const Range& range : {Range{200, -1}, Range{10, 5}, Range{500, 600}}) {
        // Each copy is a trace not registered yet.
        const QString copy = folder.PathOf(QStringLiteral("copy%1.h5").arg(++copies));
        ASSERT_TRUE(QFile::copy(path, copy));
        EXPECT_EQ(
            manager->StoreDataToRAM(QStringLiteral("FILE::%1::7::ch1").arg(copy), range.first, range.last),
            IdentifierError("Bad sample range"));
    }
    EXPECT_EQ(manager->StoreDataToRAM(QStringLiteral("MEM::7::ch1::01/01/20_00:00:00")),
              IdentifierError("Unknown static waveform identifier"));
    // A registered trace is its own copy.
    EXPECT_EQ(manager->StoreDataToRAM(fileId), fileId);
    EXPECT_EQ(Face().GetInstantWaveform(fileId), fileId);
}

TEST_F(IC_WaveformManagerTest, SavingMovesTheRecordAndReleasingWaitsForItsHandles)
{
    ASSERT_EQ(Face().LoadInstantWaveform(path, 1, false), fileId);
    IC_IWaveform* handle = Face().GetWaveform(fileId);
    ASSERT_NE(handle, nullptr);
    IC_IWaveform* second = Face().GetWaveform(fileId);
    ASSERT_NE(second, nullptr);

    EXPECT_EQ(Face().SaveInstantWaveform(fileId, folder.PathOf(QStringLiteral("copy.txt"))), QString());
    EXPECT_EQ(handle->ID(), fileId);
    EXPECT_EQ(Face().SaveInstantWaveform(fileId, folder.PathOf(QStringLiteral("copy"))),
              QStringLiteral("[error=[status=-2146807786][msg=\"The file extension is not valid\"]]"));
    EXPECT_EQ(Face().SaveInstantWaveform(QStringLiteral("MEM::1::ch1::01/01/20_00:00:00"),
                                         folder.PathOf(QStringLiteral("copy.h5"))),
              QStringLiteral("[error=[status=-2146807786][msg=\"The waveform doesn't exist\"]]"));

    const QString copy = folder.PathOf(QStringLiteral("copy.h5"));
    const QString moved = Face().SaveInstantWaveform(fileId, copy);
    EXPECT_EQ(moved, QStringLiteral("FILE::%1::7::ch1::1").arg(copy));
    EXPECT_EQ(handle->ID(), moved);
    EXPECT_EQ(second->ID(), moved);
    QString error;
    EXPECT_FALSE(Face().CheckWaveform(QStringLiteral("MEM::1::ch1::01/01/20_00:00:00"), error));

    const QString inUse = QStringLiteral("[error=[status=-2146807798][msg=\"Waveform still in use\"]]");
    EXPECT_EQ(Face().ReleaseInstantWaveform(moved), inUse);
    Face().ReleaseWaveform(handle);
    EXPECT_EQ(Face().ReleaseInstantWaveform(moved), inUse);
    Face().ReleaseWaveform(second);
    EXPECT_EQ(Face().ReleaseInstantWaveform(moved), QString());
    EXPECT_EQ(Face().ReleaseInstantWaveform(moved),
              QStringLiteral("[error=[status=-2146807797][msg=\"Unknown identifier\"]]"));
}

void IC_WaveformManagerTest::SaveWhileHeld(const QString& target, IC_IWaveform*& handle, QString& saved)
{
    ASSERT_EQ(Face().LoadInstantWaveform(path, 1, false), fileId);
    handle = Face().GetWaveform(fileId);
    ASSERT_NE(handle, nullptr);
    saved = Face().SaveInstantWaveform(fileId, target);
}

// Users name their files in their own letters: a handle keeps the letters
// of its file's identifier, so that the manager still finds it by the
// identifier it answered, and a file in use is not released under it.
TEST_F(IC_WaveformManagerTest, AFileNamedInAnyScriptKeepsItsHandles)
{
    for (const char* name : {"Prüfstand ä.h5", "Пример данных.h5", "données 測定.h5"}) {
        const QString target = folder.PathOf(QString::fromUtf8(name));
        IC_IWaveform* handle = nullptr;
        QString moved;
        ASSERT_NO_FATAL_FAILURE(SaveWhileHeld(target, handle, moved)) << name;
        ASSERT_EQ(moved, QStringLiteral("FILE::%1::7::ch1::1").arg(target)) << name;
        EXPECT_EQ(handle->ID(), moved) << name;
        EXPECT_EQ(Face().ReleaseInstantWaveform(moved),
                  QStringLiteral("[error=[status=-2146807798][msg=\"Waveform still in use\"]]"))
            << name;
        Face().ReleaseWaveform(handle);
        EXPECT_EQ(Face().ReleaseInstantWaveform(moved), QString()) << name;

        const QString loaded = Face().LoadInstantWaveform(target, 1, false);
        ASSERT_EQ(loaded, QStringLiteral("FILE::%1::7::ch1").arg(target)) << name;
        IC_IWaveform* reloaded = Face().GetWaveform(loaded);
        ASSERT_NE(reloaded, nullptr) << name;
        EXPECT_EQ(reloaded->ID(), loaded) << name;
        Face().ReleaseWaveform(reloaded);
        EXPECT_EQ(Face().ReleaseInstantWaveform(loaded), QString()) << name;
    }
}

// A Linux file may be named with a character that file identifiers refuse:
// the save writes it, but the trace saved goes on under the identifier it
// had, which its handle still shows after it answered, and its record is
// not released while the handle shows it.
TEST_F(IC_WaveformManagerTest, ASaveToAFileNoIdentifierNamesKeepsTheTracesIdentifier)
{
    const QString inUse = QStringLiteral("[error=[status=-2146807798][msg=\"Waveform still in use\"]]");
    for (const char* name : {"a|b.h5", "why?.h5", "a*.h5", "a\"b\".h5", "<a>.h5"}) {
        const QString target = folder.PathOf(QString::fromUtf8(name));
        IC_IWaveform* handle = nullptr;
        QString saved;
        ASSERT_NO_FATAL_FAILURE(SaveWhileHeld(target, handle, saved)) << name;
        EXPECT_EQ(saved, QStringLiteral("FILE::%1::7::ch1::1").arg(target)) << name;
        EXPECT_TRUE(QFile::exists(target)) << name;
        IC_DataDescriptor descriptor{};
        ASSERT_EQ(handle->Metadata(descriptor), QString()) << name;
        EXPECT_EQ(handle->ID(), fileId) << name;
        EXPECT_EQ(Face().ReleaseInstantWaveform(fileId), inUse) << name;
        Face().ReleaseWaveform(handle);
        EXPECT_EQ(Face().ReleaseInstantWaveform(fileId), QString()) << name;
    }
}

// A two-channel file written by h5py in the server's layout loads as two
// identifiers in channel order, whose ranges read back.
TEST_F(IC_WaveformManagerTest, AnH5pyFileLoadsChannelByChannel)
{
    const QString python = ExternalTool::Python({QStringLiteral("h5py"), QStringLiteral("numpy")});
    if (python.isEmpty())
        MV_SKIP_FOR_MISSING_TOOL() << "Python with h5py is not installed";
    const QString twoChannels = folder.PathOf(QStringLiteral("two.h5"));
    const auto result = ExternalTool::RunPython(python, QStringLiteral(R"(
import sys, h5py, numpy
with h5py.File(sys.argv[1], "r") as source, h5py.File(sys.argv[2], "w") as target:
    source.copy("Header", target)
    header = target["Header"]
    header.attrs["nChannels"] = numpy.int32(2)
    first = header["Instrument"]["Channel.ch1"]
    second = header["Instrument"].create_group("Channel.ch2")
    for key, value in first.attrs.items():
        second.attrs[key] = value
    second.attrs["channelId"] = numpy.int32(2)
    source.copy("Acquisition.1", target)
    acquisition = target["Acquisition.1"]
    for s in range(2):
        samples = numpy.arange(200, dtype="<i2").reshape(200, 1) * (s + 2)
        acquisition.create_dataset("Segment.1.ch2.%d" % s, data=samples)
        for key, value in acquisition["Segment.1.ch1.%d" % s].attrs.items():
            acquisition["Segment.1.ch2.%d" % s].attrs[key] = value
)"),
                                                {path, twoChannels});
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    const QStringList identifiers = Face().LoadInstantWaveforms(twoChannels);
    ASSERT_EQ(identifiers, QStringList({QStringLiteral("FILE::%1::7::ch1").arg(twoChannels),
                                        QStringLiteral("FILE::%1::7::ch2").arg(twoChannels)}));
    IC_IWaveform* second = Face().GetWaveform(identifiers[1]);
    ASSERT_NE(second, nullptr);
    std::vector<int16_t> samples(5);
    IC_SegmentDescriptor segment{};
    ASSERT_EQ(second->GetDataRange(1, 10, 14, true, samples.data(), segment), QString());
    EXPECT_EQ(samples, std::vector<int16_t>({30, 33, 36, 39, 42}));
    IC_IWaveform* first = Face().GetWaveform(identifiers[0]);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->GetDataRange(0, 0, 4, true, samples.data(), segment), QString());
    EXPECT_EQ(std::memcmp(samples.data(), data.segments[0].data(), 10), 0);

    const QString upper = folder.PathOf(QStringLiteral("TWO.H5"));
    ASSERT_TRUE(QFile::copy(twoChannels, upper));
    EXPECT_EQ(
        Face().LoadInstantWaveforms(upper),
        QStringList(QStringLiteral("[error=[status=-2146807789][msg=\"No waveforms in HDF file (%1)\"]]")
                        .arg(upper)));
    EXPECT_EQ(Face().LoadInstantWaveform(upper, 1, false), QStringLiteral("FILE::%1::7::ch1").arg(upper));
}

// A header may count more channels than the file holds groups for: only the
// groups there are load, so a count of billions ends at once.
TEST_F(IC_WaveformManagerTest, AFileLoadsTheChannelsItHoldsWhateverItsHeaderCounts)
{
    for (const uint32_t count : {2u, 100000u, 2147483647u}) {
        SCOPED_TRACE(count);
        Hdf5Craft(path).UInt32("/Header", "nChannels", count);
        EXPECT_EQ(Face().LoadInstantWaveforms(path), QStringList(fileId));
    }
    H5Ldelete(Hdf5Craft(path).File(), "/Header/Instrument/Channel.ch1", H5P_DEFAULT);
    EXPECT_EQ(
        Face().LoadInstantWaveforms(path),
        QStringList(
            QStringLiteral("[error=[status=-2146807789][msg=\"No waveforms in HDF file (%1)\"]]").arg(path)));
}

// The channel groups of a file of more than nine channels (a chain of
// modules, as the auto-store writes it) lie in the file in the order of
// their names, ch10 before ch2: they load in channel order all the same.
TEST_F(IC_WaveformManagerTest, AFileOfTwelveChannelsLoadsInChannelOrder)
{
    const QString twelve = folder.PathOf(QStringLiteral("twelve.h5"));
    {
        MVP_FileStorageHDF5 file(twelve, true);
        ASSERT_TRUE(file.IsOpen());
        ASSERT_EQ(file.WriteHeader(QStringLiteral("7"), 12, 1, data.metadata), QString());
        std::vector<MVP_SegmentEntry> entries(2);
        const void* buffers[] = {data.segments[0].data(), data.segments[1].data()};
        for (int32_t segment = 0; segment < 2; ++segment)
            entries[size_t(segment)].segmentIndex = segment;
        for (int channel = 1; channel <= 12; ++channel) {
            ASSERT_EQ(file.WriteChannelHeader(channel, data.metadata), QString());
            ASSERT_EQ(file.WriteAcquisition(1, channel, data.metadata, entries.data(), buffers), QString());
        }
    }
    QStringList expected;
    for (int channel = 1; channel <= 12; ++channel)
        expected << QStringLiteral("FILE::%1::7::ch%2").arg(twelve).arg(channel);
    EXPECT_EQ(Face().LoadInstantWaveforms(twelve), expected);
}

// A file's number is the serial number its header holds, which another
// program may have written wider than 32 bits: the file still loads, its
// identifier is usable and its trace reads and copies like any other.
TEST_F(IC_WaveformManagerTest, AFileWhoseSerialNumberIsWiderThan32BitsLoads)
{
    for (const char* serial : {"4294967295", "4294967296", "123456789012345"}) {
        SCOPED_TRACE(serial);
        const QString copy = folder.PathOf(QStringLiteral("serial%1.h5").arg(QLatin1String(serial)));
        ASSERT_TRUE(QFile::copy(path, copy));
        Hdf5Craft(copy).Text("/Header/Instrument", "serialNumber", serial, std::strlen(serial) + 1);
        const QString identifier = QStringLiteral("FILE::%1::%2::ch1").arg(copy, QLatin1String(serial));

        EXPECT_EQ(Face().LoadInstantWaveform(copy, 1, false), identifier);
        EXPECT_EQ(Face().LoadInstantWaveforms(copy), QStringList(identifier));
        QString error;
        EXPECT_TRUE(Face().CheckWaveform(identifier, error)) << qPrintable(error);
        EXPECT_EQ(Face().GetInstantWaveform(identifier), identifier);
        IC_IWaveform* handle = Face().GetWaveform(identifier);
        ASSERT_NE(handle, nullptr);
        std::vector<int16_t> samples(10);
        IC_SegmentDescriptor segment{};
        EXPECT_EQ(handle->GetDataRange(1, 0, 9, true, samples.data(), segment), QString());
        EXPECT_EQ(std::memcmp(samples.data(), data.segments[1].data(), 20), 0);
        Face().ReleaseWaveform(handle);
        EXPECT_EQ(Face().ReleaseInstantWaveform(identifier), QString());
        // Not registered any more: the identifier loads its file again.
        handle = Face().GetWaveform(identifier);
        EXPECT_NE(handle, nullptr);
        Face().ReleaseWaveform(handle);
    }
}

// A trace of a file saved into another file keeps the serial number of its
// header, the number of its identifier, whether or not the number fits 32
// bits or is made of digits at all: read as a 32-bit number it went out as
// 0, and the copy named another instrument.
TEST_F(IC_WaveformManagerTest, ATraceOfAFileSavedAgainKeepsTheSerialNumberItsFileGave)
{
    for (const char* serial : {"7", "4294967295", "4294967296", "123456789012345", "0042"}) {
        SCOPED_TRACE(serial);
        const QString source = folder.PathOf(QStringLiteral("serial_%1.h5").arg(QLatin1String(serial)));
        ASSERT_TRUE(QFile::copy(path, source));
        Hdf5Craft(source).Text("/Header/Instrument", "serialNumber", serial, std::strlen(serial) + 1);
        const QString loaded = Face().LoadInstantWaveform(source, 1, false);
        ASSERT_EQ(loaded, QStringLiteral("FILE::%1::%2::ch1").arg(source, QLatin1String(serial)));

        // A text file leaves the identifier as it is; an HDF5 file moves it.
        for (const char* suffix : {".txt", ".h5"}) {
            SCOPED_TRACE(suffix);
            const QString copy =
                folder.PathOf(QStringLiteral("copy_%1%2").arg(QLatin1String(serial), QLatin1String(suffix)));
            const QString saved = Face().SaveInstantWaveform(loaded, copy);
            if (QLatin1String(suffix) == QLatin1String(".txt")) {
                EXPECT_EQ(saved, QString());
                QFile text(copy);
                ASSERT_TRUE(text.open(QIODevice::ReadOnly));
                EXPECT_EQ(text.readLine(), QStringLiteral("*\tInstrument Serial Number\t%1\n")
                                               .arg(QLatin1String(serial))
                                               .toLatin1());
                continue;
            }
            EXPECT_EQ(saved, QStringLiteral("FILE::%1::%2::ch1::1").arg(copy, QLatin1String(serial)));
            // The copy's header holds the number too: loaded again, it gives
            // the same identifier.
            EXPECT_EQ(IC_WaveformManager::TheWaveformMgr()->LoadFromROM(copy, 1, false, 1),
                      QStringLiteral("FILE::%1::%2::ch1").arg(copy, QLatin1String(serial)));
        }
    }
}

// A live group holding stored traces: its requests go to the members, whose
// replies come back from the event loop and complete the batch once.
TEST_F(IC_WaveformManagerTest, AGroupCompletesItsBatchOnceAndReadsTheReplies)
{
    IC_IWaveformGroup* handle = Face().GetLiveWaveformGroup();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->AddIWaveform(fileId), QString());
    EXPECT_EQ(handle->AddIWaveform(fileId), WaveformError("Waveform already in the group"));
    EXPECT_EQ(handle->AddIWaveform(QStringLiteral("nothing")), WaveformError("Unknown trace identifier"));
    IC_DataDescriptor current{};
    EXPECT_EQ(handle->CurrentMetadata(fileId, current), QString());
    EXPECT_EQ(current.gain, 1.0);
    EXPECT_EQ(current.numSamples, 0);
    ASSERT_NE(handle->IWaveform(fileId), nullptr);
    EXPECT_EQ(handle->IWaveform(QStringLiteral("other")), nullptr);
    handle->RegisterCallbackForReply(CountCallback);
    handle->RegisterCallbackForReply(nullptr);

    IC_RequestHandle metadata = 0;
    ASSERT_EQ(handle->AddMetadataRequest(fileId, metadata), QString());
    handle->SendAllRequests();
    EXPECT_EQ(callbacks, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(callbacks, 1);
    IC_DataDescriptor descriptor{};
    ASSERT_EQ(handle->GetMetadataReply(metadata, descriptor), QString());
    EXPECT_EQ(descriptor.numSamples, 200);
    int32_t code = 0;
    QString message;
    EXPECT_FALSE(handle->GetReplyError(metadata, code, message));

    IC_RequestHandle range = 0;
    IC_RequestHandle envelope = 0;
    IC_RequestHandle refused = 0;
    int32_t boundaries[] = {0, 100, 199};
    ASSERT_EQ(handle->AddDataRangeRequest(fileId, 1, 100, 199, range, true), QString());
    ASSERT_EQ(handle->AddEnvelopeRequest(fileId, 0, boundaries, 3, envelope, true), QString());
    ASSERT_EQ(handle->AddDataRangeRequest(fileId, 0, 150, 250, refused, true), QString());
    EXPECT_EQ(range, metadata + 1);
    EXPECT_EQ(envelope, range + 1);
    EXPECT_EQ(handle->AddDataRangeRequest(fileId, 0, 5, 4, refused, true), WaveformError("Bad sample range"));
    EXPECT_EQ(handle->AddEnvelopeRequest(fileId, 0, boundaries, -2, refused, true),
              WaveformError("Bad boundary count"));
    handle->SendAllRequests();
    QCoreApplication::processEvents();
    // The record refuses the third range: it gets no reply and the batch
    // stays open.
    EXPECT_EQ(callbacks, 1);
    IC_WaveformGroup* group = IC_WaveformManager::TheWaveformMgr()->WaveformGroup(handle);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->PendingCount(), 3);

    std::vector<int16_t> samples(100);
    IC_SegmentDescriptor segment{};
    ASSERT_EQ(handle->GetDataRangeReply(range, samples.data(), segment), QString());
    EXPECT_EQ(std::memcmp(samples.data(), data.segments[1].data() + 200, 200), 0);
    std::vector<int16_t> pairs(4);
    ASSERT_EQ(handle->GetEnvelopeReply(envelope, pairs.data(), segment), QString());
    EXPECT_LE(pairs[0], pairs[1]);
    EXPECT_EQ(handle->GetDataRangeReply(refused, samples.data(), segment),
              WaveformError("Unknown request identifier"));

    handle->ClearAllRequests();
    IC_RequestHandle next = 0;
    ASSERT_EQ(handle->AddMetadataRequest(fileId, next), QString());
    EXPECT_EQ(next, refused + 1);
    handle->SendAllRequests();
    QCoreApplication::processEvents();
    EXPECT_EQ(callbacks, 2);
    EXPECT_EQ(handle->GetDataRangeReply(range, samples.data(), segment),
              WaveformError("Unknown request identifier"));

    IC_Waveform* member = group->FindWaveform(fileId);
    ASSERT_NE(member, nullptr);
    Face().ReleaseWaveformGroup(nullptr);
    Face().ReleaseWaveformGroup(handle);
    EXPECT_EQ(IC_WaveformManager::TheWaveformMgr()->IWaveform(member), nullptr);
    EXPECT_EQ(IC_WaveformManager::TheWaveformMgr()->WaveformGroup(handle), nullptr);
}

// The batch counts each pending handle once, whatever order the replies
// take, and only replies that name a member and a pending handle count.
TEST_F(IC_WaveformManagerTest, RepliesCountOncePerPendingHandle)
{
    IC_IWaveformGroup* handle = Face().GetStaticWaveformGroup();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(handle->AddIWaveform(fileId), QString());
    IC_WaveformGroup* group = IC_WaveformManager::TheWaveformMgr()->WaveformGroup(handle);
    ASSERT_NE(group, nullptr);
    int emitted = 0;
    QObject::connect(group, &IC_WaveformGroup::sig_AllRepliesReceived, [&] { ++emitted; });
    handle->RegisterCallbackForReply(CountCallback);

    IC_Waveform* member = group->FindWaveform(fileId);
    std::vector<IC_RequestHandle> handles(3);
    for (IC_RequestHandle& request : handles)
        ASSERT_EQ(handle->AddDataRangeRequest(fileId, 0, 0, 9, request, true), QString());
    MVP_TraceDataRequestBuilder request;
    member->BeginTraceGroup(request);
    request.AddDataRange(0, 0, 10);
    request.SetHeaderParameters(member->HeaderWords(0, 0));
    QByteArray reply;
    ASSERT_TRUE(member->sendSyncRequest(request.Bytes(), reply));
    QByteArray foreign = reply;
    foreign[12] = char(foreign[12] ^ 0xFF);

    group->slot_ReplyReceived(handles[0], reply, request.Bytes());
    group->slot_ReplyReceived(handles[2], reply, request.Bytes());
    group->slot_ReplyReceived(handles[0], reply, request.Bytes());
    group->slot_ReplyReceived(handles[1], foreign, request.Bytes());
    group->slot_ReplyReceived(99, reply, request.Bytes());
    group->slot_ReplyReceived(handles[1], QByteArray(), request.Bytes());
    EXPECT_EQ(emitted, 0);
    group->slot_ReplyReceived(handles[1], reply, request.Bytes());
    EXPECT_EQ(emitted, 1);
    EXPECT_EQ(callbacks, 1);
    group->slot_ReplyReceived(handles[1], reply, request.Bytes());
    EXPECT_EQ(emitted, 1);

    std::vector<int16_t> samples(10);
    IC_SegmentDescriptor segment{};
    EXPECT_EQ(handle->GetDataRangeReply(handles[1], samples.data(), segment), QString());
    EXPECT_EQ(handle->SendAllRequests(), QStringLiteral("Not implemented"));
    EXPECT_EQ(handle->GetDataRangeReply(handles[1], samples.data(), segment),
              WaveformError("Unknown request identifier"));

    // Removing a trace drops its pending requests, wherever they stand.
    IC_RequestHandle a = 0;
    IC_RequestHandle b = 0;
    ASSERT_EQ(handle->AddMetadataRequest(fileId, a), QString());
    ASSERT_EQ(handle->AddMetadataRequest(fileId, b), QString());
    EXPECT_EQ(group->PendingCount(), 2);
    EXPECT_EQ(handle->RemoveIWaveform(fileId), QString());
    EXPECT_EQ(group->PendingCount(), 0);
    EXPECT_EQ(handle->RemoveIWaveform(fileId), WaveformError("Waveform is not in the group"));
    EXPECT_EQ(handle->AddMetadataRequest(fileId, a), WaveformError("Unknown trace identifier"));
}

// A group's handles run for its whole life: past the top of their 32 bits
// they go on from 1, as 0 stands for the requests a trace sends without a
// handle, whose replies would otherwise be taken for the batch's and take
// the raw choice stored for its request.
TEST(IC_WaveformGroupHandles, GoOnFromOnePastTheTopOfTheirBits)
{
    constexpr IC_RequestHandle top = std::numeric_limits<IC_RequestHandle>::max();
    const struct
    {
        IC_RequestHandle last;
        IC_RequestHandle next;
    } steps[] = {{0, 1}, {1, 2}, {0x7FFFFFFF, 0x80000000}, {top - 1, top}, {top, 1}};
    for (const auto& step : steps)
        EXPECT_EQ(IC_WaveformGroup::NextRequestHandle(step.last), step.next) << step.last;
}

// The requests of a completed batch stay readable but no longer pending:
// removing their trace must not count them out of the next batch, which
// then would never complete.
TEST_F(IC_WaveformManagerTest, RemovingATraceAfterItsBatchLeavesTheNextBatchWhole)
{
    IC_IWaveformGroup* handle = Face().GetLiveWaveformGroup();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(handle->AddIWaveform(fileId), QString());
    IC_WaveformGroup* group = IC_WaveformManager::TheWaveformMgr()->WaveformGroup(handle);
    ASSERT_NE(group, nullptr);
    handle->RegisterCallbackForReply(CountCallback);
    IC_RequestHandle request = 0;
    ASSERT_EQ(handle->AddMetadataRequest(fileId, request), QString());
    handle->SendAllRequests();
    QCoreApplication::processEvents();
    ASSERT_EQ(callbacks, 1);
    ASSERT_EQ(group->PendingCount(), 0);

    ASSERT_EQ(handle->RemoveIWaveform(fileId), QString());
    EXPECT_EQ(group->PendingCount(), 0);
    ASSERT_EQ(handle->AddIWaveform(fileId), QString());
    ASSERT_EQ(handle->AddMetadataRequest(fileId, request), QString());
    EXPECT_EQ(group->PendingCount(), 1);
    handle->SendAllRequests();
    QCoreApplication::processEvents();
    EXPECT_EQ(callbacks, 2);
    IC_DataDescriptor descriptor{};
    EXPECT_EQ(handle->GetMetadataReply(request, descriptor), QString());
    EXPECT_EQ(descriptor.numSamples, 200);
}

// A request whose storing runs out of memory is no request of the batch:
// whichever allocation of the request fails (memory then coming back), the
// request the host adds after it completes the batch with its reply, as a
// batch counting the failed request would wait for its reply for good.
TEST_F(IC_WaveformManagerTest, ARequestThatRunsOutOfMemoryLeavesTheBatchToItsReplies)
{
    IC_IWaveformGroup* handle = CountingLiveGroup({fileId});
    IC_WaveformGroup* group = IC_WaveformManager::TheWaveformMgr()->WaveformGroup(handle);
    ASSERT_NE(group, nullptr);
    for (long number = 1;; ++number) {
        IC_RequestHandle failing = 0;
        bool thrown = false;
        {
            const failing_allocations::FailingAllocations failure(number, true);
            try {
                handle->AddMetadataRequest(fileId, failing);
            } catch (const std::bad_alloc&) {
                thrown = true;
            }
        }
        const bool reached = failing_allocations::failed;
        IC_RequestHandle request = 0;
        if (thrown) {
            ASSERT_EQ(handle->AddMetadataRequest(fileId, request), QString()) << "allocation " << number;
        }
        const int before = callbacks;
        handle->SendAllRequests();
        QCoreApplication::processEvents();
        EXPECT_EQ(callbacks, before + 1) << "allocation " << number;
        EXPECT_EQ(group->PendingCount(), 0) << "allocation " << number;
        if (!reached || group->PendingCount() != 0) {
            break;
        }
    }
}

// A request that runs out of memory opens no batch: whichever allocation of
// the first request after a closed batch fails (memory then coming back),
// the closed batch's replies stay readable, as they do until a request is
// stored.
TEST_F(IC_WaveformManagerTest, ARequestThatRunsOutOfMemoryLeavesTheClosedBatchReadable)
{
    IC_IWaveformGroup* handle = CountingLiveGroup({fileId});
    for (long number = 1;; ++number) {
        SCOPED_TRACE("allocation " + std::to_string(number));
        IC_RequestHandle answered = 0;
        ASSERT_EQ(handle->AddMetadataRequest(fileId, answered), QString());
        handle->SendAllRequests();
        QCoreApplication::processEvents();
        bool thrown = false;
        {
            const failing_allocations::FailingAllocations failure(number, true);
            try {
                IC_RequestHandle failing = 0;
                handle->AddMetadataRequest(fileId, failing);
            } catch (const std::bad_alloc&) {
                thrown = true;
            }
        }
        const bool reached = failing_allocations::failed;
        IC_DataDescriptor descriptor{};
        if (thrown) {
            EXPECT_EQ(handle->GetMetadataReply(answered, descriptor), QString());
            EXPECT_EQ(descriptor.numSamples, 200);
        }
        handle->ClearAllRequests();
        if (!reached) {
            break;
        }
    }
}

// A trace whose adding to a group runs out of memory is no member and no
// trace of the manager: whichever allocation of the add to a new group fails
// (memory then coming back), the host's second add makes it a member whose
// replies reach the batch, and once it is taken out again its stored record
// is not held in use by a trace nobody can reach.
TEST_F(IC_WaveformManagerTest, AnAddThatRunsOutOfMemoryLeavesNoTraceBehind)
{
    ASSERT_EQ(Face().LoadInstantWaveform(path, 1, false), fileId);
    for (long number = 1;; ++number) {
        SCOPED_TRACE("allocation " + std::to_string(number));
        IC_IWaveformGroup* handle = CountingLiveGroup({});
        bool thrown = false;
        {
            const failing_allocations::FailingAllocations failure(number, true);
            try {
                EXPECT_EQ(handle->AddIWaveform(fileId), QString());
            } catch (const std::bad_alloc&) {
                thrown = true;
            }
        }
        const bool reached = failing_allocations::failed;
        if (thrown) {
            EXPECT_EQ(handle->AddIWaveform(fileId), QString());
        }
        IC_RequestHandle request = 0;
        EXPECT_EQ(handle->AddMetadataRequest(fileId, request), QString());
        const int before = callbacks;
        handle->SendAllRequests();
        QCoreApplication::processEvents();
        EXPECT_EQ(callbacks, before + 1);
        EXPECT_EQ(handle->RemoveIWaveform(fileId), QString());
        EXPECT_EQ(Face().ReleaseInstantWaveform(fileId), QString());
        Face().ReleaseWaveformGroup(handle);
        ASSERT_EQ(Face().LoadInstantWaveform(path, 1, false), fileId);
        if (!reached) {
            break;
        }
    }
}

// A copy into memory makes a trace of its own to read the copied trace
// through: whichever allocation of the copy of a file's trace fails (memory
// then coming back), that trace goes, and the record the copy read is not
// held in use by a trace nobody can reach. The handle held throughout gives
// the manager's table its room, which Qt's hash makes where no exception
// may leave.
TEST_F(IC_WaveformManagerTest, ACopyThatRunsOutOfMemoryLeavesNoTraceBehind)
{
    IC_IWaveform* held = Face().GetWaveform(fileId);
    ASSERT_NE(held, nullptr);
    const QString copy = folder.PathOf(QStringLiteral("copy.h5"));
    ASSERT_TRUE(QFile::copy(path, copy));
    const QString copyId = QStringLiteral("FILE::%1::7::ch1").arg(copy);
    for (long number = 1;; ++number) {
        SCOPED_TRACE("allocation " + std::to_string(number));
        {
            const failing_allocations::FailingAllocations failure(number, true);
            try {
                Face().GetInstantWaveform(copyId);
            } catch (const std::bad_alloc&) {
            }
        }
        const bool reached = failing_allocations::failed;
        EXPECT_EQ(Face().GetInstantWaveform(copyId), copyId);
        ASSERT_EQ(Face().ReleaseInstantWaveform(copyId), QString());
        if (!reached) {
            break;
        }
    }
    Face().ReleaseWaveform(held);
}

// The first handle of a manager is the first that its table of handles
// takes, which allocates then: whichever allocation of the handle's making
// fails (memory then coming back), nothing of the handle stays behind. The
// last of them, the room for the table's entries, Qt's hash makes where no
// exception may leave, and is not failed. In a process of its own, so that
// only what the makings leave is counted.
TEST_F(IC_WaveformManagerTest, AFirstHandleWithoutMemoryLeavesNothingBehind)
{
#if defined(MV_TEST_LEAK_CHECK)
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Making
    {
        std::function<void*()> make;
        std::function<void(void*)> release;
    };
    const auto releaseGroup = [](void* made) {
        Face().ReleaseWaveformGroup(static_cast<IC_IWaveformGroup*>(made));
    };
    const Making makings[] = {
        {[this] { return static_cast<void*>(Face().GetWaveform(fileId)); },
         [](void* made) { Face().ReleaseWaveform(static_cast<IC_IWaveform*>(made)); }},
        {[] { return static_cast<void*>(Face().GetLiveWaveformGroup()); }, releaseGroup},
        {[] { return static_cast<void*>(Face().GetStaticWaveformGroup()); }, releaseGroup},
    };
    const auto freshManager = [&] {
        IC_IWaveformManager::Close();
        IC_WaveformManager::Close();
        return Face().LoadInstantWaveform(path, 1, false) == fileId;
    };
    const auto makingsCutShort = [&] {
        failing_allocations::uncountedObject = "libQt6";
        for (const Making& making : makings) {
            if (!freshManager())
                std::_Exit(2);
            long allocations = 0;
            void* counted = nullptr;
            {
                constexpr long Unreached = std::numeric_limits<long>::max();
                const failing_allocations::FailingAllocations counting(Unreached);
                counted = making.make();
                allocations = Unreached - failing_allocations::allocationsUntilFailure;
            }
            making.release(counted);
            for (long number = 1; number < allocations; ++number) {
                if (!freshManager())
                    std::_Exit(2);
                void* made = nullptr;
                {
                    const failing_allocations::FailingAllocations failing(number, true);
                    try {
                        made = making.make();
                    } catch (const std::bad_alloc&) {
                        // Only what the making left behind counts here.
                    }
                }
                making.release(made);
            }
        }
        IC_IWaveformManager::Close();
        IC_WaveformManager::Close();
        std::_Exit(__lsan_do_recoverable_leak_check() != 0 ? 1 : 0);
    };
    const ChildTempFolder childTemp;
    ASSERT_TRUE(childTemp.IsValid());
    EXPECT_EXIT(makingsCutShort(), ::testing::ExitedWithCode(0), "");
#else
    GTEST_SKIP() << "the leak checker comes with AddressSanitizer";
#endif
}

// Taking out the member whose replies the batch still awaits leaves every
// request it keeps answered: the batch is complete then, and its caller must
// hear so, or it waits for good and the next batch inherits the count.
TEST_F(IC_WaveformManagerTest, RemovingTheMemberAwaitedLastCompletesTheBatch)
{
    const QString otherPath = folder.PathOf(QStringLiteral("other.h5"));
    QString identifier;
    ASSERT_EQ(data.Record(QStringLiteral("CHS::7::ch2"), identifier)->StoreRAMToROM(otherPath),
              QStringLiteral("FILE::%1::7::ch2::1").arg(otherPath));
    const QString otherId = QStringLiteral("FILE::%1::7::ch2").arg(otherPath);
    IC_IWaveformGroup* handle = CountingLiveGroup({fileId, otherId});
    IC_WaveformGroup* group = IC_WaveformManager::TheWaveformMgr()->WaveformGroup(handle);
    ASSERT_NE(group, nullptr);
    // The stored traces answer from their own event queue.
    auto* kept = dynamic_cast<QObject*>(group->FindWaveform(fileId));
    ASSERT_NE(kept, nullptr);

    IC_RequestHandle answered = 0;
    IC_RequestHandle awaited = 0;
    ASSERT_EQ(handle->AddMetadataRequest(fileId, answered), QString());
    ASSERT_EQ(handle->AddMetadataRequest(otherId, awaited), QString());
    handle->SendAllRequests();
    QCoreApplication::sendPostedEvents(kept);
    ASSERT_EQ(callbacks, 0);
    ASSERT_EQ(handle->RemoveIWaveform(otherId), QString());
    EXPECT_EQ(callbacks, 1) << "the batch's last awaited reply went with its member";
    EXPECT_EQ(group->PendingCount(), 0);
    IC_DataDescriptor descriptor{};
    EXPECT_EQ(handle->GetMetadataReply(answered, descriptor), QString());
    EXPECT_EQ(descriptor.numSamples, 200);

    IC_RequestHandle next = 0;
    ASSERT_EQ(handle->AddMetadataRequest(fileId, next), QString());
    ExpectTheNextRequestWaitsForItsReply(*handle, next, 1);
}

// A reply of a batch the caller is done with may come after it stored its
// next request: the replies kept of the old batch must not count for the
// next one, which would then complete before it is sent and never with its
// own reply. The fixture's helpers make the live group of the traces, and
// check that the next request waits for its own reply.
IC_IWaveformGroup* IC_WaveformManagerTest::CountingLiveGroup(const QStringList& traces)
{
    IC_IWaveformGroup* handle = Face().GetLiveWaveformGroup();
    for (const QString& trace : traces)
        EXPECT_EQ(handle->AddIWaveform(trace), QString());
    handle->RegisterCallbackForReply(CountCallback);
    return handle;
}

void IC_WaveformManagerTest::ExpectTheNextRequestWaitsForItsReply(IC_IWaveformGroup& handle,
                                                                  const IC_RequestHandle& next, int completed)
{
    QCoreApplication::processEvents();
    EXPECT_EQ(callbacks, completed) << "a reply of the earlier batch completed the next one";
    EXPECT_EQ(IC_WaveformManager::TheWaveformMgr()->WaveformGroup(&handle)->PendingCount(), 1);
    handle.SendAllRequests();
    QCoreApplication::processEvents();
    EXPECT_EQ(callbacks, completed + 1);
    IC_DataDescriptor descriptor{};
    EXPECT_EQ(handle.GetMetadataReply(next, descriptor), QString());
    EXPECT_EQ(descriptor.numSamples, 200);
}

// The caller drops a batch whose second reply is on its way.
TEST_F(IC_WaveformManagerTest, ALateReplyOfADroppedBatchDoesNotCompleteTheNextOne)
{
    const QString otherPath = folder.PathOf(QStringLiteral("other.h5"));
    QString identifier;
    ASSERT_EQ(data.Record(QStringLiteral("CHS::7::ch1"), identifier)->StoreRAMToROM(otherPath),
              QStringLiteral("FILE::%1::7::ch1::1").arg(otherPath));
    const QString otherId = QStringLiteral("FILE::%1::7::ch1").arg(otherPath);
    IC_IWaveformGroup* handle = CountingLiveGroup({fileId, otherId});
    IC_WaveformGroup* group = IC_WaveformManager::TheWaveformMgr()->WaveformGroup(handle);
    ASSERT_NE(group, nullptr);
    IC_RequestHandle first = 0;
    IC_RequestHandle second = 0;
    ASSERT_EQ(handle->AddMetadataRequest(fileId, first), QString());
    ASSERT_EQ(handle->AddMetadataRequest(otherId, second), QString());
    handle->SendAllRequests();
    // Only the first member's reply is in when the caller gives up.
    auto* firstMember = dynamic_cast<QObject*>(group->FindWaveform(fileId));
    ASSERT_NE(firstMember, nullptr);
    QCoreApplication::sendPostedEvents(firstMember, 0);
    ASSERT_EQ(callbacks, 0);
    handle->ClearAllRequests();
    IC_RequestHandle next = 0;
    ASSERT_EQ(handle->AddMetadataRequest(fileId, next), QString());
    ExpectTheNextRequestWaitsForItsReply(*handle, next, 0);
}

// The caller sent a batch twice (after a wait that seemed too long); its
// listener stores the next request when the batch completes, and the second
// send's reply comes after.
TEST_F(IC_WaveformManagerTest, ASecondReplyOfAResentBatchDoesNotCompleteTheNextOne)
{
    IC_IWaveformGroup* handle = CountingLiveGroup({fileId});
    IC_WaveformGroup* group = IC_WaveformManager::TheWaveformMgr()->WaveformGroup(handle);
    ASSERT_NE(group, nullptr);
    IC_RequestHandle next = 0;
    QObject::connect(group, &IC_WaveformGroup::sig_AllRepliesReceived, [&] {
        if (next == 0) {
            ASSERT_EQ(handle->AddMetadataRequest(fileId, next), QString());
        }
    });
    IC_RequestHandle first = 0;
    ASSERT_EQ(handle->AddMetadataRequest(fileId, first), QString());
    handle->SendAllRequests();
    handle->SendAllRequests();
    ExpectTheNextRequestWaitsForItsReply(*handle, next, 1);
    EXPECT_NE(next, 0u);
}

// Saving a member's trace to a file gives it the file's identifier while its
// requests wait: their replies still belong to it, and taking it out of the
// group still counts its requests out of the batch.
TEST_F(IC_WaveformManagerTest, AMemberSavedUnderANewIdentifierKeepsItsRequests)
{
    ASSERT_EQ(Face().LoadInstantWaveform(path, 1, false), fileId);
    const QString copy = folder.PathOf(QStringLiteral("copy.h5"));
    const QString moved = QStringLiteral("FILE::%1::7::ch1::1").arg(copy);
    IC_IWaveformGroup* handle = Face().GetLiveWaveformGroup();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(handle->AddIWaveform(fileId), QString());
    IC_WaveformGroup* group = IC_WaveformManager::TheWaveformMgr()->WaveformGroup(handle);
    ASSERT_NE(group, nullptr);
    handle->RegisterCallbackForReply(CountCallback);

    // Saved while the batch's replies are on their way.
    IC_RequestHandle metadata = 0;
    IC_RequestHandle range = 0;
    ASSERT_EQ(handle->AddMetadataRequest(fileId, metadata), QString());
    ASSERT_EQ(handle->AddDataRangeRequest(fileId, 1, 10, 19, range, true), QString());
    handle->SendAllRequests();
    ASSERT_EQ(Face().SaveInstantWaveform(fileId, copy), moved);
    QCoreApplication::processEvents();
    EXPECT_EQ(callbacks, 1);
    IC_DataDescriptor descriptor{};
    EXPECT_EQ(handle->GetMetadataReply(metadata, descriptor), QString());
    EXPECT_EQ(descriptor.numSamples, 200);
    std::vector<int16_t> samples(10);
    IC_SegmentDescriptor segment{};
    EXPECT_EQ(handle->GetDataRangeReply(range, samples.data(), segment), QString());
    EXPECT_EQ(std::memcmp(samples.data(), data.segments[1].data() + 20, 20), 0);

    // Saved while requests wait to be sent, then taken out of the group:
    // the next batch is whole.
    ASSERT_EQ(handle->AddMetadataRequest(moved, metadata), QString());
    const QString again = folder.PathOf(QStringLiteral("again.h5"));
    ASSERT_EQ(Face().SaveInstantWaveform(moved, again), QStringLiteral("FILE::%1::7::ch1::1").arg(again));
    EXPECT_EQ(handle->RemoveIWaveform(QStringLiteral("FILE::%1::7::ch1::1").arg(again)), QString());
    EXPECT_EQ(group->PendingCount(), 0);
    ASSERT_EQ(handle->AddIWaveform(fileId), QString());
    ASSERT_EQ(handle->AddMetadataRequest(fileId, metadata), QString());
    handle->SendAllRequests();
    QCoreApplication::processEvents();
    EXPECT_EQ(callbacks, 2);
}

TEST_F(IC_WaveformManagerTest, ReplyErrorsTellRefusalsAndMetadataOnlyReplies)
{
    IC_IWaveformGroup* handle = Face().GetStaticWaveformGroup();
    ASSERT_EQ(handle->AddIWaveform(fileId), QString());
    IC_WaveformGroup* group = IC_WaveformManager::TheWaveformMgr()->WaveformGroup(handle);
    IC_Waveform* member = group->FindWaveform(fileId);
    IC_RequestHandle data = 0;
    IC_RequestHandle metadata = 0;
    IC_RequestHandle answered = 0;
    ASSERT_EQ(handle->AddDataRangeRequest(fileId, 0, 0, 9, data, true), QString());
    ASSERT_EQ(handle->AddMetadataRequest(fileId, metadata), QString());
    ASSERT_EQ(handle->AddMetadataRequest(fileId, answered), QString());
    MVP_TraceDataReplyBuilder onlyMetadata;
    onlyMetadata.WriteHeader(MVP_TraceDataReply::MetadataOnly, MVP_TraceDataRequest::TraceData,
                             {0, 0, 0, 0, 0, 0, 0, 0}, 0);
    std::memcpy(onlyMetadata.Data() + 12, member->Uuid().data(), 16);
    std::memcpy(onlyMetadata.Data() + 28, member->OwnerUuid().data(), 16);
    const QByteArray metadataReply = onlyMetadata.Bytes();
    QByteArray refusedReply = metadataReply;
    MVP_LittleEndian::PutInt32(reinterpret_cast<uint8_t*>(refusedReply.data()) + 44, 0);
    const auto requestOf = [&](IC_RequestHandle request) {
        QByteArray reply;
        QByteArray stored;
        EXPECT_EQ(group->Reply(request, reply, stored), WaveformError("Unknown request identifier"));
        MVP_TraceDataRequestBuilder block;
        block.Begin(request == data ? MVP_TraceDataRequest::TraceData : MVP_TraceDataRequest::Metadata);
        return block.Bytes();
    };

    int32_t code = 0;
    QString message;
    EXPECT_FALSE(handle->GetReplyError(data, code, message)) << "no reply yet";
    group->slot_ReplyReceived(data, metadataReply, requestOf(data));
    group->slot_ReplyReceived(metadata, refusedReply, requestOf(metadata));
    group->slot_ReplyReceived(answered, metadataReply, requestOf(answered));
    EXPECT_TRUE(handle->GetReplyError(data, code, message));
    EXPECT_EQ(uint32_t(code), 0x800A501Au);
    EXPECT_EQ(message, QStringLiteral("The reply contains only metadata."));
    EXPECT_TRUE(handle->GetReplyError(metadata, code, message));
    EXPECT_EQ(uint32_t(code), 0x800A501Bu);
    EXPECT_EQ(message, QStringLiteral("Unable to treat the request."));
    code = 0;
    EXPECT_FALSE(handle->GetReplyError(answered, code, message));
    EXPECT_EQ(code, 0);
    IC_DataDescriptor descriptor{};
    descriptor.numSamples = 1234;
    EXPECT_EQ(handle->GetMetadataReply(metadata, descriptor), QString());
    EXPECT_EQ(descriptor.numSamples, 1234);
}

// A stored member of a live group answers no persistence request and no
// range of a segment it does not hold, and a live member asks nothing while
// there is no server: the raw choice kept for each such request must go
// with it, or a group that asks again and again grows its members without
// bound.
TEST_F(IC_WaveformManagerTest, RequestsThatGetNoReplyKeepNothingInTheirMember)
{
    const QString live = QStringLiteral("CHS::7::ch1");
    IC_IWaveformGroup* handle = Face().GetLiveWaveformGroup();
    ASSERT_EQ(handle->AddIWaveform(fileId), QString());
    ASSERT_EQ(handle->AddIWaveform(live), QString());
    IC_WaveformGroup* group = IC_WaveformManager::TheWaveformMgr()->WaveformGroup(handle);
    for (int batch = 0; batch < 200; ++batch) {
        handle->ClearAllRequests();
        for (const QString& trace : {fileId, live}) {
            IC_RequestHandle request = 0;
            ASSERT_EQ(handle->AddPersistenceMatrixRequest(trace, 0, 1, 10, -1, 1, 10, request), QString());
            ASSERT_EQ(handle->AddDataRangeRequest(trace, 5, 0, 9, request, true), QString());
            ASSERT_EQ(handle->AddDataRangeRequest(trace, 0, 0, 9, request, batch % 2 == 0), QString());
        }
        ASSERT_EQ(handle->SendAllRequests(), QString());
        QCoreApplication::sendPostedEvents();
    }
    for (const QString& trace : {fileId, live})
        EXPECT_EQ(group->FindWaveform(trace)->RawChoicesKept(), 0u) << trace.toStdString();
}

// A file that gives no waveform is refused with a reply its reader takes
// apart: a bracket of the path is text of the message, which reads back
// with the path as given.
TEST_F(IC_WaveformManagerTest, ARefusedFileReadsBackWithItsPathWhateverBracketsItHolds)
{
    for (const char* name : {"plain.h5", "run [2].h5", "a]b.h5", "c[d.h5", "e\\[f\\].h5", "[g=[h]].h5"}) {
        SCOPED_TRACE(name);
        const QString refused = folder.PathOf(QString::fromLatin1(name));
        QFile text(refused);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not a waveform file\n");
        text.close();
        const QStringList replies = Face().LoadInstantWaveforms(refused);
        ASSERT_EQ(replies.size(), 1);
        std::unique_ptr<Z_Property> tree;
        try {
            tree = Z_Property::FromText(replies[0].toUtf8().constData());
        } catch (const Z_Exception& error) {
            ADD_FAILURE() << replies[0].toStdString() << ": " << error.ErrorMessage().Data();
        }
        ASSERT_NE(tree, nullptr) << replies[0].toStdString();
        const int32_t* status = tree->FindInteger("status");
        const Z_String* message = tree->FindString("msg");
        ASSERT_NE(status, nullptr) << replies[0].toStdString();
        ASSERT_NE(message, nullptr) << replies[0].toStdString();
        EXPECT_EQ(*status, -2146807789);
        EXPECT_EQ(QString::fromUtf8(message->Data()),
                  QStringLiteral("No waveforms in HDF file (%1)").arg(refused));
    }
}
