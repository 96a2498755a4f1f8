#include "ChildTempFolder.h"
#include "DigitizerTestFile.h"
#include "ExternalTool.h"
#include "FailingAllocationsScope.h"
#include "FileSizeLimit.h"
#include "Hdf5Craft.h"
#include "IC_StaticData.h"
#include "IC_TraceIdentifier.h"
#include "IC_Waveform.h"
#include "MissingTool.h"
#include "MVP_TraceDataReply.h"
#include "TestFolder.h"
#include "WaveformTestData.h"
#include "Z_CLocaleScope.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <limits>
#include <optional>
#include <random>

#include <sys/stat.h>
#include <unistd.h>

namespace {

MVP_TraceDataReply View(const QByteArray& reply)
{
    return MVP_TraceDataReply(reinterpret_cast<const uint8_t*>(reply.constData()),
                              static_cast<size_t>(reply.size()));
}

// A request for the parts given, on a trace of the data's metadata.
struct PartsRequest
{
    MVP_TraceDataRequestBuilder builder;

    explicit PartsRequest(const WaveformTestData& data)
    {
        const auto& meta = data.metadata;
        builder.Begin(MVP_TraceDataRequest::TraceData);
        builder.SetHeaderParameters({11, 12, 13, 14, 15, 16, 17, 18, 0, 0});
        builder.AddTraceGroup(meta.nbrSegments, meta.samplingFrequency, meta.delay, meta.timeOffset,
                              meta.time2ndOffset, meta.time3rdOffset, meta.nbrSamples);
    }
    QByteArray Bytes() const { return builder.Bytes(); }
};

// Puts a file at the path that holds no waveform, for a save to go over.
bool WriteFormerFile(const QString& path)
{
    QFile former(path);
    return former.open(QIODevice::WriteOnly) && former.write("former") == 6;
}

// Saves a record as an HDF5 file under file size limits from none to more
// than the file takes. Gives the number of saves that answered an
// identifier for a file that does not load, or changed the identifier
// while failing; stderr tells them.
int SavesOfUnreadableFiles()
{
    TestFolder folder;
    const WaveformTestData data(4, 2, 500);
    QString identifier;
    const auto record = data.Record(QStringLiteral("CHS::2::ch3"), identifier);
    const QString whole = folder.PathOf(QStringLiteral("whole.h5"));
    if (!record->StoreRAMToROM(whole).startsWith(QStringLiteral("FILE::")))
        return -1;
    const auto size = static_cast<rlim_t>(QFileInfo(whole).size());
    QString before = record->Identifier();
    int unreadable = 0;
    for (rlim_t limit = 0; limit <= size; limit += size / 50) {
        const QString path = folder.PathOf(QStringLiteral("full%1.h5").arg(limit));
        const QString saved = UnderFileSizeLimit(limit, [&] { return record->StoreRAMToROM(path); });
        IC_StaticData loaded;
        const bool stored = saved.startsWith(QStringLiteral("FILE::"));
        if (stored && loaded.LoadFromROM(path, 3, false, 1) != QStringLiteral("FILE::%1::2::ch3").arg(path)) {
            std::cerr << "saved at " << limit << " of " << size << " bytes but not loaded\n";
            ++unreadable;
        }
        if (!stored && record->Identifier() != before) {
            std::cerr << "failed at " << limit << " bytes but the identifier changed\n";
            ++unreadable;
        }
        before = record->Identifier();
    }
    return unreadable;
}

// Saves a record over a file it saved before, in either form, while no file
// may grow past a few bytes (a full disk), by the file's name or through a
// symbolic link to it. Gives the number of saves that answered success or
// left the former file other than it was, the link no longer a link, or a
// file of their own in the folder; stderr tells them.
int SavesThatCostTheFormerFile(bool throughLink)
{
    TestFolder folder;
    const WaveformTestData data(2, 2, 64);
    QString identifier;
    const auto record = data.Record(QStringLiteral("CHS::2::ch3"), identifier);
    int lost = 0;
    int files = 0;
    for (const char* name : {"former.h5", "former.txt"}) {
        const QString path = folder.PathOf(QString::fromLatin1(name));
        if (record->StoreRAMToROM(path).startsWith(QStringLiteral("[error")))
            return -1;
        ++files;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray former = file.readAll();
        file.close();
        QString saving = path;
        if (throughLink) {
            saving = folder.PathOf(QStringLiteral("link-") + QString::fromLatin1(name));
            if (!QFile::link(QString::fromLatin1(name), saving))
                return -1;
            ++files;
        }
        const QString saved = UnderFileSizeLimit(16, [&] { return record->StoreRAMToROM(saving); });
        if (!saved.startsWith(QStringLiteral("[error"))) {
            std::cerr << name << ": the save under the limit answered success\n";
            ++lost;
        }
        // The failure names the file the caller gave.
        if (path.endsWith(QStringLiteral(".txt")) &&
            saved != QStringLiteral("[error=[status=-2146799615][msg=\"Cannot write %1\"]]").arg(saving)) {
            std::cerr << name << ": the save answered " << saved.toStdString() << "\n";
            ++lost;
        }
        if (!file.open(QIODevice::ReadOnly) || file.readAll() != former) {
            std::cerr << name << ": the former file changed\n";
            ++lost;
        }
        file.close();
        if (throughLink && !QFileInfo(saving).isSymLink()) {
            std::cerr << name << ": the link is no longer a link\n";
            ++lost;
        }
        const QStringList left =
            QDir(folder.Path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        if (left.size() != files) {
            std::cerr << name << ": the folder holds " << left.join(QLatin1Char(' ')).toStdString() << "\n";
            ++lost;
        }
    }
    return lost;
}

// Saves a record as a new file, in either form, while no file may grow past
// a few bytes, in a folder that takes the file but no folder beside it (a
// full disk makes a file but no folder; here the folder's path leaves no
// room for the save's folder in it). Gives the number of saves that
// answered success or left a file behind; stderr tells them.
// Folders of long names in the folder, to a path whose save folder, named
// "/.MvSave.XXXXXX", would pass the system's limit for one path; empty
// where they cannot be made.
QString FolderWithoutRoomForASaveFolder(const TestFolder& folder)
{
    QString deep = folder.Path();
    constexpr qsizetype length = PATH_MAX - 12;
    while (deep.size() < length) {
        const qsizetype part = std::min<qsizetype>(NAME_MAX, length - deep.size() - 1);
        deep += QLatin1Char('/') + QString(part, QLatin1Char('d'));
        if (!QDir().mkdir(deep))
            return QString();
    }
    return deep;
}

int FailedSavesThatLeaveAFile()
{
    TestFolder folder;
    const WaveformTestData data(2, 2, 64);
    QString identifier;
    const auto record = data.Record(QStringLiteral("CHS::2::ch3"), identifier);
    const QString deep = FolderWithoutRoomForASaveFolder(folder);
    if (deep.isEmpty())
        return -1;
    int left = 0;
    for (const char* name : {"new.h5", "new.txt"}) {
        const QString path = deep + QLatin1Char('/') + QString::fromLatin1(name);
        const QString saved = UnderFileSizeLimit(16, [&] { return record->StoreRAMToROM(path); });
        if (!saved.startsWith(QStringLiteral("[error"))) {
            std::cerr << name << ": the save under the limit answered success\n";
            ++left;
        }
        if (QFileInfo::exists(path)) {
            std::cerr << name << ": the failed save left a file of " << QFileInfo(path).size() << " bytes\n";
            ++left;
        }
    }
    return left;
}

// Saves a record over files of another user that every user may write, in
// a folder every user may write, as a user who is not their owner. Gives
// the number of saves that failed, or left a file other than saved or no
// longer its owner's; stderr tells them.
int SavesOverAnotherUsersFiles(const QString& folder)
{
    const WaveformTestData data(2, 2, 64);
    QString identifier;
    const auto record = data.Record(QStringLiteral("CHS::2::ch3"), identifier);
    constexpr uid_t nobody = 65534;
    if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
        return -1;
    int failed = 0;
    for (const char* name : {"shared.h5", "shared.txt"}) {
        const QString path = folder + QLatin1Char('/') + QString::fromLatin1(name);
        const QString saved = record->StoreRAMToROM(path);
        if (saved.startsWith(QStringLiteral("[error"))) {
            std::cerr << name << ": the save answered " << saved.toStdString() << "\n";
            ++failed;
        }
        struct stat after
        {
        };
        if (::stat(QFile::encodeName(path).constData(), &after) != 0 || after.st_uid != 0 ||
            (after.st_mode & 07777) != 0666) {
            std::cerr << name << ": the file is no longer its owner's as it was\n";
            ++failed;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.readAll() == QByteArray("former")) {
            std::cerr << name << ": the file holds no waveform\n";
            ++failed;
        }
    }
    return failed;
}

} // namespace

TEST(IC_StaticData, AStoreOfALiveChannelBecomesAMemoryTraceOfItsInstrumentAndChannel)
{
    const WaveformTestData data(2, 3, 300);
    const QByteArray request = data.RangeRequest(100, 100);
    IC_StaticData record;
    const QString before = QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yy_hh:mm:ss"));
    const QString result = record.StoreDataToRAM(QStringLiteral("CHS::2::ch3"),
                                                 data.RangeReply(request, 100, 100), request, 100, 100);
    const QString after = QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yy_hh:mm:ss"));
    ASSERT_TRUE(result.startsWith(QStringLiteral("MEM::2::ch3::"))) << result.toStdString();
    EXPECT_TRUE(result.endsWith(before) || result.endsWith(after));
    EXPECT_TRUE(IC_TraceIdentifier::IsMemory(result));
    EXPECT_EQ(record.Identifier(), result);
    EXPECT_EQ(record.InstrumentNumber(), 2u);
    EXPECT_EQ(record.ChannelNumber(), 3u);
    EXPECT_EQ(record.Metadata().nbrSamples, 100);
    EXPECT_EQ(record.Metadata().acquisitionNumber, 1);
    EXPECT_DOUBLE_EQ(record.Metadata().delay, data.metadata.delay + 100 / data.metadata.samplingFrequency);
    ASSERT_EQ(record.SegmentCount(), 3);
    for (int32_t segment = 0; segment < 3; ++segment)
        EXPECT_EQ(std::memcmp(record.Samples(segment), data.segments[size_t(segment)].data() + 200, 200), 0);

    EXPECT_EQ(record.StoreDataToRAM(QStringLiteral("CHS::2::ch3"), data.RangeReply(request, 100, 100),
                                    request, 100, 100),
              StaticDataError("Static data object already created"));
    EXPECT_EQ(record.LoadFromROM(QStringLiteral("/nowhere.h5"), 1, false, 1),
              QStringLiteral("[error=[status=-2146807807][msg=\"Static data Object already Created\"]]"));
}

// Only a live channel's identifier becomes a memory trace's: a trace of a
// file whose path or serial number holds the live channels' prefix keeps
// its identifier, which names its file, and its numbers.
TEST(IC_StaticData, AStoreOfAFileTraceKeepsItsIdentifierWhateverItsPathHolds)
{
    struct Case
    {
        const char* identifier;
        uint32_t instrument;
        uint32_t channel;
    };
    const Case cases[] = {
        {"FILE::/data/CHS::run/trace.h5::7::ch1", 7, 1},
        {"FILE::/data/run/CHS::2::ch3.h5::7::ch2", 7, 2},
        {"FILE::/data/CHS::a/CHS::b.h5::12::ch4::3", 12, 4},
        {"FILE::/data/run/trace.h5::CHS::9::ch1", 9, 1},
    };
    const WaveformTestData data(2, 2, 50);
    for (const Case& example : cases) {
        const QString identifier = QString::fromLatin1(example.identifier);
        QString result;
        const auto record = data.Record(identifier, result);
        EXPECT_EQ(result, identifier);
        EXPECT_EQ(record->Identifier(), identifier);
        EXPECT_EQ(record->InstrumentNumber(), example.instrument) << example.identifier;
        EXPECT_EQ(record->ChannelNumber(), example.channel) << example.identifier;
    }
}

// A time-to-digital converter's channel gives values without a sampling
// frequency: there is no time per sample to move its delay by.
TEST(IC_StaticData, AStoreMovesTheDelayOnlyByTheTimeOfTheSamplesLeftOut)
{
    struct Case
    {
        double samplingFrequency;
        int32_t first;
        double delay;
    };
    const Case cases[] = {
        {1e9, 0, 1e-6},
        {1e9, 100, 1e-6 + 100 / 1e9},
        {0.0, 0, 1e-6},
        {0.0, 3, 1e-6},
    };
    for (const Case& example : cases) {
        WaveformTestData data(8, 1, 200);
        data.metadata.samplingFrequency = example.samplingFrequency;
        const int32_t count = 200 - example.first;
        const QByteArray request = data.RangeRequest(example.first, count);
        IC_StaticData record;
        ASSERT_TRUE(record
                        .StoreDataToRAM(QStringLiteral("CHS::2::ch1"),
                                        data.RangeReply(request, example.first, count), request,
                                        example.first, count)
                        .startsWith(QStringLiteral("MEM::2::ch1::")));
        EXPECT_DOUBLE_EQ(record.Metadata().delay, example.delay)
            << example.samplingFrequency << " S/s from sample " << example.first;
    }
}

TEST(IC_StaticData, RepliesThatCannotBeStoredAreRefused)
{
    const WaveformTestData data(1, 1, 50);
    const QByteArray request = data.RangeRequest(0, 50);
    const QByteArray reply = data.RangeReply(request, 0, 50);
    const auto withKinds = [&](int32_t replyType, int32_t traceKind) {
        QByteArray changed = reply;
        MVP_LittleEndian::PutInt32(reinterpret_cast<uint8_t*>(changed.data()) + 44, replyType);
        MVP_LittleEndian::PutInt32(reinterpret_cast<uint8_t*>(changed.data()) + 48, traceKind);
        return changed;
    };
    struct Case
    {
        QByteArray reply;
        QString identifier;
        const char* message;
    };
    const QString live = QStringLiteral("CHS::2::ch3");
    const auto cutTo = [&](qsizetype size) {
        QByteArray block = reply.left(size);
        MVP_LittleEndian::PutUInt32(reinterpret_cast<uint8_t*>(block.data()), uint32_t(size));
        return block;
    };
    const QByteArray shortBlock = cutTo(600);
    // What a broken server may announce: a negative entry count, an entry
    // behind the reply's end, a reply that ends after its header.
    QByteArray negativeCount = reply;
    MVP_LittleEndian::PutInt32(reinterpret_cast<uint8_t*>(negativeCount.data()) + 532, -1);
    const Case cases[] = {
        {withKinds(1, 1), live, "Bad reply type"},
        {withKinds(0, 1), live, "Bad reply type"},
        {QByteArray(), live, "Bad reply type"},
        {withKinds(2, 2), live, "Unable to save XY trace"},
        {withKinds(2, 3), live, "Unable to save persistence trace"},
        {withKinds(2, 7), live, "Unknown waveform type"},
        {reply, QStringLiteral("CHS::2::ch0"), "Bad waveform identifier"},
        {shortBlock, live, "Bad reply format"},
        {negativeCount, live, "Bad reply format"},
        {cutTo(536), live, "Bad reply format"},
        {cutTo(52), live, "Bad reply format"},
    };
    for (const Case& example : cases) {
        IC_StaticData record;
        EXPECT_EQ(record.StoreDataToRAM(example.identifier, example.reply, request, 0, 50),
                  StaticDataError(example.message))
            << example.message;
    }
    MVP_TraceDataRequestBuilder envelope;
    envelope.Begin(MVP_TraceDataRequest::TraceData);
    envelope.AddTraceGroup(1, 1e9, 0, 0, 0, 0, 50);
    const int32_t boundaries[] = {0, 10};
    envelope.AddEnvelope(0, boundaries, 2);
    IC_StaticData record;
    EXPECT_EQ(record.StoreDataToRAM(live, reply, envelope.Bytes(), 0, 50),
              StaticDataError("Bad waveform type"));
}

// Envelopes over 8-bit samples 0, 1, 2 ... with sample k = k - 64: the
// boundary samples belong to both neighbouring intervals.
TEST(IC_StaticData, EnvelopesTakeBothBoundariesOfEachInterval)
{
    WaveformTestData data(1, 1, 128);
    for (int32_t k = 0; k < 128; ++k)
        data.segments[0][size_t(k)] = static_cast<uint8_t>(static_cast<int8_t>(k - 64));
    QString identifier;
    const auto record = data.Record(QStringLiteral("CHS::2::ch3"), identifier);
    struct Case
    {
        std::vector<int32_t> boundaries;
        bool accepted;
        std::vector<int8_t> pairs;
    };
    const Case cases[] = {
        {{0, 10, 20}, true, {-64, -54, -54, -44}},
        {{10, 5}, true, {127, -128}},
        {{7}, true, {}},
        {{}, true, {}},
        {{0, 128}, false, {}},
        {{-1, 3}, false, {}},
    };
    const uint8_t* samples = record->Samples(0);
    for (const Case& example : cases) {
        std::vector<int8_t> pairs(example.pairs.size() + 2, 99);
        EXPECT_EQ(record->Envelope(0, example.boundaries.data(), int32_t(example.boundaries.size()), samples,
                                   reinterpret_cast<uint8_t*>(pairs.data())),
                  example.accepted);
        EXPECT_EQ(std::vector<int8_t>(pairs.begin(), pairs.begin() + long(example.pairs.size())),
                  example.pairs);
        EXPECT_EQ(pairs[example.pairs.size()], 99) << "written past the pairs";
    }
    EXPECT_FALSE(record->Envelope(0, nullptr, -1, samples, nullptr));
}

TEST(IC_StaticData, EnvelopeStartValuesOfEachWidth)
{
    for (int32_t width : {2, 4, 8}) {
        QString identifier;
        const auto record = WaveformTestData(width, 1, 16).Record(QStringLiteral("CHS::1::ch1"), identifier);
        const int32_t backwards[] = {9, 3};
        std::array<uint8_t, 16> pair{};
        ASSERT_TRUE(record->Envelope(0, backwards, 2, record->Samples(0), pair.data()));
        const auto expect = [&](auto low, auto high) {
            decltype(low) minimum;
            decltype(high) maximum;
            std::memcpy(&minimum, pair.data(), sizeof(minimum));
            std::memcpy(&maximum, pair.data() + sizeof(minimum), sizeof(maximum));
            EXPECT_EQ(minimum, low) << width;
            EXPECT_EQ(maximum, high) << width;
        };
        if (width == 2)
            expect(std::numeric_limits<int16_t>::max(), std::numeric_limits<int16_t>::min());
        else if (width == 4)
            expect(std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min());
        else
            expect(std::numeric_limits<double>::max(), -std::numeric_limits<double>::max());
    }
}

TEST(IC_StaticData, RangesInsideTheTraceAreCopied)
{
    QString identifier;
    const WaveformTestData data(2, 1, 100);
    const auto record = data.Record(QStringLiteral("CHS::1::ch1"), identifier);
    struct Case
    {
        int32_t first;
        int32_t last;
        bool accepted;
    };
    const Case cases[] = {{0, 99, true},  {10, 19, true}, {5, 5, true},  {0, 100, false},
                          {-1, 5, false}, {6, 5, false},  {3, -1, false}};
    for (const Case& example : cases) {
        std::vector<uint8_t> copy(200, 0xAA);
        EXPECT_EQ(record->CopyRange(0, example.first, example.last, record->Samples(0), copy.data()),
                  example.accepted)
            << example.first << ".." << example.last;
        if (example.accepted) {
            const size_t bytes = size_t(example.last - example.first + 1) * 2;
            EXPECT_EQ(std::memcmp(copy.data(), data.segments[0].data() + example.first * 2, bytes), 0);
        }
    }
}

TEST(IC_StaticData, RepliesAnswerTheSegmentsThePartsName)
{
    QString identifier;
    const WaveformTestData data(2, 3, 100);
    const auto record = data.Record(QStringLiteral("CHS::1::ch1"), identifier);

    PartsRequest segmentTwo(data);
    segmentTwo.builder.AddDataRange(2, 10, 10);
    QString asking;
    const QByteArray reply = record->BuildReply(segmentTwo.Bytes(), asking);
    EXPECT_EQ(asking, identifier);
    const MVP_TraceDataReply view = View(reply);
    ASSERT_TRUE(view.IsWellFormed());
    EXPECT_EQ(view.Size(), 52u + 480 + 4 + 24 + 20);
    EXPECT_EQ(view.ReplyKind(), MVP_TraceDataReply::MetadataWithData);
    EXPECT_EQ(MVP_LittleEndian::Int32(reinterpret_cast<const uint8_t*>(reply.constData()) + 12), 11);
    ASSERT_EQ(view.EntryCount(), 1);
    EXPECT_EQ(MVP_LittleEndian::Int32(view.Entry(0)), 2);
    EXPECT_EQ(std::memcmp(view.Samples(), data.segments[2].data() + 20, 20), 0);

    PartsRequest pastTheEnd(data);
    pastTheEnd.builder.AddDataRange(0, 1, 100);
    QString untouched = QStringLiteral("unchanged");
    EXPECT_TRUE(record->BuildReply(pastTheEnd.Bytes(), untouched).isEmpty());
    EXPECT_EQ(untouched, QStringLiteral("unchanged"));

    // A refused part reads as zeros; an accepted one keeps the reply.
    PartsRequest mixed(data);
    mixed.builder.AddDataRange(0, 95, 10);
    mixed.builder.AddDataRange(1, 0, 4);
    const QByteArray both = record->BuildReply(mixed.Bytes(), asking);
    const MVP_TraceDataReply mixedView = View(both);
    ASSERT_EQ(mixedView.EntryCount(), 2);
    EXPECT_EQ(std::vector<uint8_t>(mixedView.Samples(), mixedView.Samples() + 20),
              std::vector<uint8_t>(20, 0));
    EXPECT_EQ(std::memcmp(mixedView.Samples() + 20, data.segments[1].data(), 8), 0);

    // A part outside the segments ends the answer; alone it gets none.
    PartsRequest outside(data);
    outside.builder.AddDataRange(3, 0, 4);
    EXPECT_TRUE(record->BuildReply(outside.Bytes(), asking).isEmpty());

    MVP_TraceDataRequestBuilder metadata;
    metadata.Begin(MVP_TraceDataRequest::Metadata);
    const QByteArray metadataReply = record->BuildReply(metadata.Bytes(), asking);
    EXPECT_EQ(View(metadataReply).Size(), 532u);
    EXPECT_EQ(View(metadataReply).RequestKind(), MVP_TraceDataRequest::Metadata);

    MVP_TraceDataRequestBuilder persistence;
    persistence.Begin(MVP_TraceDataRequest::Persistence);
    persistence.AddPersistenceMatrix(0, 0, 1, 10, 0, 1, 10);
    EXPECT_TRUE(record->BuildReply(persistence.Bytes(), asking).isEmpty());
    EXPECT_TRUE(record->BuildReply(QByteArray(20, '\0'), asking).isEmpty());
}

TEST(IC_StaticData, SavingFollowsTheFileNameAndLoadingReadsItBack)
{
    TestFolder folder;
    const WaveformTestData data(2, 2, 64);
    QString identifier;
    const auto record = data.Record(QStringLiteral("CHS::2::ch3"), identifier);

    const QString text = folder.PathOf(QStringLiteral("trace.TXT"));
    EXPECT_EQ(record->StoreRAMToROM(text), QString());
    EXPECT_TRUE(QFile::exists(text));
    EXPECT_EQ(record->Identifier(), identifier);
    EXPECT_EQ(record->StoreRAMToROM(folder.PathOf(QStringLiteral("trace.dat"))),
              StaticDataError("Format not supported"));

    for (const char* name : {"trace.H5", "trace.hdf", "a::b.h5"}) {
        const QString path = folder.PathOf(QString::fromLatin1(name));
        const QString saved = record->StoreRAMToROM(path);
        EXPECT_EQ(saved, QStringLiteral("FILE::%1::2::ch3::1").arg(path));
        EXPECT_EQ(record->Identifier(), saved);

        IC_StaticData loaded;
        const QString read = loaded.LoadFromROM(path, 3, false, 1);
        ASSERT_EQ(read, QStringLiteral("FILE::%1::2::ch3").arg(path));
        EXPECT_EQ(loaded.InstrumentNumber(), 2u);
        EXPECT_EQ(loaded.ChannelNumber(), 3u);
        ASSERT_EQ(loaded.SegmentCount(), 2);
        EXPECT_EQ(loaded.Metadata().nbrSamples, 64);
        for (int32_t segment = 0; segment < 2; ++segment)
            EXPECT_EQ(std::memcmp(loaded.Samples(segment), data.segments[size_t(segment)].data(), 128), 0);
    }
    IC_StaticData empty;
    EXPECT_EQ(empty.StoreRAMToROM(folder.PathOf(QStringLiteral("x.h5"))), StaticDataError("No waveform"));
    EXPECT_EQ(empty.LoadFromROM(folder.PathOf(QStringLiteral("x.dat")), 1, false, 1),
              StaticDataError("Format not supported"));
    EXPECT_TRUE(empty.LoadFromROM(folder.PathOf(QStringLiteral("missing.h5")), 1, false, 1)
                    .startsWith(QStringLiteral("[error=[status=-2146799615]")));
}

// A file of segments without samples loads, and its trace, whose buffers
// hold no bytes, saves again as either kind of file.
TEST(IC_StaticData, ATraceOfSegmentsWithoutSamplesSavesAgain)
{
    TestFolder folder;
    DigitizerTestFile file;
    file.samples = 0;
    file.segments = 2;
    const MVP_TraceDataReply::TraceMetaData descriptor = file.Descriptor(1, 1);
    const std::vector<MVP_SegmentEntry> entries = file.Entries(1);
    // Another writer's segments of no samples: the buffers point somewhere.
    const unsigned char nothing = 0;
    const void* const buffers[] = {&nothing, &nothing};
    const QString path = folder.PathOf(QStringLiteral("empty.h5"));
    {
        MVP_FileStorageHDF5 storage(path, true);
        ASSERT_EQ(storage.WriteHeader(QStringLiteral("7"), 1, 1, descriptor), QString());
        ASSERT_EQ(storage.WriteChannelHeader(1, descriptor), QString());
        ASSERT_EQ(storage.WriteAcquisition(1, 1, descriptor, entries.data(), buffers), QString());
    }
    IC_StaticData loaded;
    ASSERT_TRUE(loaded.LoadFromROM(path, 1, false, 1).startsWith(QStringLiteral("FILE::")));
    ASSERT_EQ(loaded.SegmentCount(), 2);
    EXPECT_EQ(loaded.Metadata().nbrSamples, 0);
    for (const char* name : {"again.h5", "again.txt"}) {
        const QString saved = loaded.StoreRAMToROM(folder.PathOf(QString::fromLatin1(name)));
        EXPECT_FALSE(saved.startsWith(QStringLiteral("[error"))) << name << ": " << saved.toStdString();
    }
    IC_StaticData again;
    EXPECT_TRUE(again.LoadFromROM(folder.PathOf(QStringLiteral("again.h5")), 1, false, 1)
                    .startsWith(QStringLiteral("FILE::")));
    EXPECT_EQ(again.SegmentCount(), 2);
}

// A file's identifier is cut at "::" when the file pattern does not take it
// (a serial number of the header that is not all digits, a path with a
// character the pattern leaves out): its number and channel are still the
// sections after the path, and the channel loaded is the one asked for,
// whatever "::" the path or the serial number hold, in every acquisition.
TEST(IC_StaticData, AFileOutsideTheIdentifierPatternLoadsTheChannelAskedFor)
{
    struct Case
    {
        const char* name;
        const char* serial;
    };
    const Case cases[] = {{"plain.h5", "1"},       {"serial.h5", "SN1234"}, {"what?.h5", "1"},
                          {"a|b.h5", "2"},         {"say \"x\".h5", "1"},   {"<c>.h5", "SN7"},
                          {"a::b.h5", "SN1234"},   {"x::ch1.h5", "SN7"},    {"what?::x.h5", "1"},
                          {"colons.h5", "SN::ch9"}};
    TestFolder folder;
    DigitizerTestFile file;
    file.channels = {1, 2};
    file.acquisitions = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.PathOf(QString::fromLatin1(c.name));
        {
            MVP_FileStorageHDF5 storage(path, true);
            ASSERT_TRUE(storage.IsValid());
            ASSERT_EQ(storage.WriteHeader(QLatin1String(c.serial), 2, 2, file.Descriptor(1, 1)), QString());
            for (const int channel : file.channels) {
                ASSERT_EQ(storage.WriteChannelHeader(channel, file.Descriptor(channel, 1)), QString());
            }
            for (int acquisition = 1; acquisition <= file.acquisitions; ++acquisition) {
                for (const int channel : file.channels) {
                    ASSERT_EQ(file.WriteChannel(storage, acquisition, channel), QString());
                }
            }
        }
        for (int acquisition = 1; acquisition <= file.acquisitions; ++acquisition) {
            for (const int channel : file.channels) {
                IC_StaticData loaded;
                const QString expected =
                    QStringLiteral("FILE::%1::%2::ch%3").arg(path, QLatin1String(c.serial)).arg(channel) +
                    (acquisition > 1 ? QStringLiteral("::%1").arg(acquisition) : QString());
                const QString read = loaded.LoadFromROM(path, channel, false, acquisition);
                EXPECT_EQ(read, expected) << channel << " " << acquisition;
                EXPECT_EQ(loaded.ChannelNumber(), static_cast<uint32_t>(channel));
                if (read != expected || loaded.SegmentCount() != file.segments) {
                    continue;
                }
                for (int segment = 0; segment < file.segments; ++segment) {
                    for (int k = 0; k < file.samples; ++k) {
                        EXPECT_EQ(file.Get(loaded.Samples(segment) + k * file.sampleSize),
                                  file.Stored(acquisition, channel, segment, k))
                            << channel << " " << acquisition << " " << segment << " " << k;
                    }
                }
            }
        }
    }
}

// The server's plain data arrays (a time-to-digital converter's channels)
// number every entry of their replies 1. The record's segments are its
// buffers in order, and a file of it loads back segment by segment.
// Another program may store a channel's samples as unsigned integers or
// 4-byte floats: the volts a client gets of such a loaded trace are those
// of the file's values, not of values clipped or of floats taken as
// integers.
TEST(IC_StaticData, ForeignSampleTypesOfAFileLoadAsTheirValues)
{
    struct Case
    {
        const char* name;
        int headerSize;
        hid_t fileType;
        std::array<double, 4> values;
    };
    const Case cases[] = {
        {"u8", 1, H5T_STD_U8LE, {200, 10, 255, 128}},
        {"u16", 2, H5T_STD_U16BE, {65535, 40000, 0, 1}},
        {"u32", 4, H5T_STD_U32LE, {4294967295.0, 3000000000.0, 0, 1}},
        {"f32", 4, H5T_IEEE_F32LE, {-1.5, 2.5, 0, 1e6}},
    };
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("foreign.h5"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DigitizerTestFile file;
        file.channels = {1};
        file.segments = 2;
        file.acquisitions = 1;
        file.sampleSize = c.headerSize;
        file.Write(path);
        Hdf5Craft(path).Dataset("/Acquisition.1/Segment.1.ch1.0", c.fileType, H5T_NATIVE_DOUBLE, {4, 1},
                                c.values.data());

        IC_StaticData loaded;
        ASSERT_FALSE(loaded.LoadFromROM(path, 1, false, 1).startsWith(QStringLiteral("[error")));
        const auto& meta = loaded.Metadata();
        std::array<double, 4> volts{};
        IC_Waveform::ConvertSamples(volts.data(), loaded.Samples(0), 4, meta);
        for (size_t k = 0; k < volts.size(); ++k)
            EXPECT_DOUBLE_EQ(volts[k], 0.25 + 0.5 * c.values[k]) << k;
        const double low = *std::min_element(c.values.begin(), c.values.end());
        EXPECT_LE(meta.minValue, 0.25 + 0.5 * low);
        const double high = *std::max_element(c.values.begin(), c.values.end());
        EXPECT_GE(meta.maxValue, 0.25 + 0.5 * high);
    }
}

TEST(IC_StaticData, ASavedTraceLoadsBackWhateverIndexItsEntriesCarried)
{
    TestFolder folder;
    for (int32_t segments : {1, 2}) {
        const WaveformTestData data(8, segments, 16);
        const QByteArray request = data.RangeRequest(0, 16);
        QByteArray reply = data.RangeReply(request, 0, 16);
        for (int32_t entry = 0; entry < segments; ++entry)
            MVP_LittleEndian::PutInt32(reinterpret_cast<uint8_t*>(reply.data()) + 536 + 24 * entry, 1);
        IC_StaticData record;
        ASSERT_TRUE(record.StoreDataToRAM(QStringLiteral("CHS::2::ch1"), reply, request, 0, 16)
                        .startsWith(QStringLiteral("MEM::2::ch1::")));
        const QString path = folder.PathOf(QStringLiteral("entries%1.h5").arg(segments));
        ASSERT_EQ(record.StoreRAMToROM(path), QStringLiteral("FILE::%1::2::ch1::1").arg(path)) << segments;

        IC_StaticData loaded;
        ASSERT_EQ(loaded.LoadFromROM(path, 1, false, 1), QStringLiteral("FILE::%1::2::ch1").arg(path))
            << segments;
        ASSERT_EQ(loaded.SegmentCount(), segments);
        for (int32_t segment = 0; segment < segments; ++segment)
            EXPECT_EQ(std::memcmp(loaded.Samples(segment), data.segments[size_t(segment)].data(), 128), 0);
    }
}

// HDF5 crashes at the exit of a process in which the close of a file
// failed, so the saves run in a child process that ends without HDF5's
// clean-up.
TEST(IC_StaticData, ASaveThatDoesNotReachTheDiskIsAnError)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ChildTempFolder childTemp;
    ASSERT_TRUE(childTemp.IsValid());
    EXPECT_EXIT(std::_Exit(SavesOfUnreadableFiles() == 0 ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// A save over a file saved before that does not reach the disk whole keeps
// the former file: the waveform it holds is not lost for one that was not
// written.
TEST(IC_StaticData, AFailedSaveOverAFileKeepsTheFormerFile)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ChildTempFolder childTemp;
    ASSERT_TRUE(childTemp.IsValid());
    EXPECT_EXIT(std::_Exit(SavesThatCostTheFormerFile(false) == 0 ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// The same through a symbolic link to the file: the save is written beside
// the file the link names and takes its place, the link left as it was.
TEST(IC_StaticData, AFailedSaveThroughALinkKeepsTheFormerFile)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ChildTempFolder childTemp;
    ASSERT_TRUE(childTemp.IsValid());
    EXPECT_EXIT(std::_Exit(SavesThatCostTheFormerFile(true) == 0 ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// A save that fails on a file it made where it found none, written in
// place, takes the file away again: no file of that name stays that holds
// no waveform.
TEST(IC_StaticData, AFailedSaveOfANewFileLeavesNoFile)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ChildTempFolder childTemp;
    ASSERT_TRUE(childTemp.IsValid());
    EXPECT_EXIT(std::_Exit(FailedSavesThatLeaveAFile() == 0 ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// A save that runs out of memory, wherever, leaves no folder of its own
// beside the file, whether a file was there or not: each such save would
// leave one more there.
TEST(IC_StaticData, ASaveThatRunsOutOfMemoryLeavesNoFolderOfItsOwn)
{
    const WaveformTestData data(2, 2, 64);
    QString identifier;
    const auto record = data.Record(QStringLiteral("CHS::2::ch3"), identifier);
    for (const bool overAFile : {false, true}) {
        SCOPED_TRACE(overAFile ? "over a file" : "as a new file");
        TestFolder folder;
        const QString path = folder.PathOf(QStringLiteral("saved.h5"));
        if (overAFile) {
            ASSERT_TRUE(WriteFormerFile(path));
        }
        const QDir saving(folder.Path());
        const long failures = failing_allocations::EachAllocationFailing(
            [&] { record->StoreRAMToROM(path); },
            [&](long number) {
                const QStringList left = saving.entryList(QStringList{QStringLiteral(".MvSave.*")},
                                                          QDir::AllEntries | QDir::Hidden | QDir::System);
                EXPECT_TRUE(left.isEmpty())
                    << "allocation " << number << " left " << left.join(QLatin1Char(' ')).toStdString();
                for (const QString& entry : left)
                    QDir(saving.filePath(entry)).removeRecursively();
            });
        EXPECT_GT(failures, 0);
    }
}

// The same where the file is written in place, as a new file beside which
// no folder can be made: the save that fails takes the file it made away
// again, however it fails.
TEST(IC_StaticData, ASaveInPlaceThatRunsOutOfMemoryLeavesNoFile)
{
    const WaveformTestData data(2, 2, 64);
    QString identifier;
    const auto record = data.Record(QStringLiteral("CHS::2::ch3"), identifier);
    TestFolder folder;
    const QString deep = FolderWithoutRoomForASaveFolder(folder);
    ASSERT_FALSE(deep.isEmpty());
    const QString path = deep + QStringLiteral("/new.h5");
    const long failures = failing_allocations::EachAllocationFailing([&] { record->StoreRAMToROM(path); },
                                                                     [&](long number) {
                                                                         EXPECT_FALSE(QFileInfo::exists(path))
                                                                             << "allocation " << number;
                                                                         QFile::remove(path);
                                                                     });
    EXPECT_GT(failures, 0);
    EXPECT_TRUE(QFileInfo::exists(path));
}

// A file known under another name too (a hard link) is written where it
// is: each of its names then reads the waveform saved, where a file put in
// its place would leave the other name on the former waveform.
TEST(IC_StaticData, ASaveOverAFileOfSeveralNamesReachesEachOfThem)
{
    TestFolder folder;
    const WaveformTestData data(2, 2, 64);
    QString identifier;
    const auto record = data.Record(QStringLiteral("CHS::2::ch3"), identifier);
    for (const char* name : {"linked.h5", "linked.txt"}) {
        SCOPED_TRACE(name);
        const QString path = folder.PathOf(QString::fromLatin1(name));
        const QString other = folder.PathOf(QStringLiteral("other-") + QString::fromLatin1(name));
        ASSERT_TRUE(WriteFormerFile(path));
        ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
        ASSERT_FALSE(record->StoreRAMToROM(path).startsWith(QStringLiteral("[error")));
        QFile saved(path);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        const QByteArray written = saved.readAll();
        EXPECT_NE(written, QByteArray("former"));
        QFile linked(other);
        ASSERT_TRUE(linked.open(QIODevice::ReadOnly));
        EXPECT_EQ(linked.readAll(), written);
    }
}

// A save through a symbolic link to a file, from another folder, writes the
// file the link names and leaves the link a link to it.
TEST(IC_StaticData, ASaveThroughALinkWritesTheFileItNames)
{
    TestFolder folder;
    const WaveformTestData data(2, 2, 64);
    QString identifier;
    const auto record = data.Record(QStringLiteral("CHS::2::ch3"), identifier);
    ASSERT_TRUE(QDir(folder.Path()).mkdir(QStringLiteral("links")));
    for (const char* name : {"named.h5", "named.txt"}) {
        SCOPED_TRACE(name);
        const QString path = folder.PathOf(QString::fromLatin1(name));
        const QString link = folder.PathOf(QStringLiteral("links/") + QString::fromLatin1(name));
        ASSERT_TRUE(WriteFormerFile(path));
        ASSERT_TRUE(QFile::link(QStringLiteral("../") + QString::fromLatin1(name), link));
        ASSERT_FALSE(record->StoreRAMToROM(link).startsWith(QStringLiteral("[error")));
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), path);
        QFile saved(path);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_NE(saved.readAll(), QByteArray("former"));
    }
    IC_StaticData loaded;
    EXPECT_EQ(loaded.LoadFromROM(folder.PathOf(QStringLiteral("links/named.h5")), 3, false, 1),
              QStringLiteral("FILE::%1::2::ch3").arg(folder.PathOf(QStringLiteral("links/named.h5"))));
    EXPECT_EQ(QDir(folder.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
              3);
}

// A file the saver may write but does not own (another user's, in a shared
// folder) is written where it is: a file put in its place could not be its
// owner's, and in a folder where only an entry's owner may replace it the
// save would fail.
TEST(IC_StaticData, ASaveOverAnotherUsersFileKeepsItTheirs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "saving as another user needs root";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The death test's child runs this body again from its start: it takes
    // the folder of the parent, named in its environment, since a folder of
    // its own would outlive the child's _Exit.
    constexpr const char* givenFolder = "MV_TEST_SHARED_SAVE_FOLDER";
    std::optional<TestFolder> own;
    if (!qEnvironmentVariableIsSet(givenFolder)) {
        own.emplace();
    }
    const QString shared = own ? own->Path() : qEnvironmentVariable(givenFolder);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
    for (const char* name : {"shared.h5", "shared.txt"}) {
        const QString path = shared + QLatin1Char('/') + QString::fromLatin1(name);
        ASSERT_TRUE(WriteFormerFile(path));
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0666), 0);
    }
    // Every folder above the shared one lets the saver pass.
    for (QDir up = QFileInfo(shared).dir(); !up.isRoot(); up.cdUp()) {
        const QFileInfo info(up.path());
        if (!info.permission(QFileDevice::ExeOther))
            GTEST_SKIP() << up.path().toStdString() << " is closed to other users";
    }
    qputenv(givenFolder, QFile::encodeName(shared));
    EXPECT_EXIT(std::_Exit(SavesOverAnotherUsersFiles(shared) == 0 ? 0 : 1), ::testing::ExitedWithCode(0),
                "");
    qunsetenv(givenFolder);
}

// A reply may describe a newer acquisition of more segments than the
// request asked for: the record keeps the segments it received, and a save
// writes those, its header counting them, in either file form.
TEST(IC_StaticData, ASaveWritesTheSegmentsTheRecordHolds)
{
    TestFolder folder;
    const WaveformTestData data(2, 3, 4);
    PartsRequest firstOnly(data);
    firstOnly.builder.AddDataRange(0, 0, 4);
    const QByteArray request = firstOnly.Bytes();
    const MVP_TraceDataRequest requestView(reinterpret_cast<const uint8_t*>(request.constData()),
                                           static_cast<size_t>(request.size()));
    MVP_TraceDataReplyBuilder reply;
    reply.WriteHeader(MVP_TraceDataReply::MetadataWithData, MVP_TraceDataRequest::TraceData,
                      requestView.IdentifierWords(), 0);
    MVP_TraceDataReply::TraceMetaData::Image image;
    data.metadata.ToImage(image);
    reply.Append(image.data(), static_cast<uint32_t>(image.size()));
    // The entry count of the one part asked for, its entry, its samples.
    uint8_t count[4];
    MVP_LittleEndian::PutInt32(count, 1);
    reply.Append(count, sizeof count);
    MVP_SegmentEntry::Image entry;
    MVP_SegmentEntry{0, 8, 0.0, 0, 0}.ToImage(entry);
    reply.Append(entry.data(), static_cast<uint32_t>(entry.size()));
    reply.Append(data.segments[0].data(), 8);
    IC_StaticData record;
    ASSERT_TRUE(record.StoreDataToRAM(QStringLiteral("CHS::2::ch3"), reply.Bytes() + request, request, 0, 4)
                    .startsWith(QStringLiteral("MEM::2::ch3::")));
    ASSERT_EQ(record.SegmentCount(), 1);

    const QString hdf5 = folder.PathOf(QStringLiteral("first.h5"));
    ASSERT_EQ(record.StoreRAMToROM(hdf5), QStringLiteral("FILE::%1::2::ch3::1").arg(hdf5));
    IC_StaticData loaded;
    ASSERT_EQ(loaded.LoadFromROM(hdf5, 3, false, 1), QStringLiteral("FILE::%1::2::ch3").arg(hdf5));
    ASSERT_EQ(loaded.SegmentCount(), 1);
    EXPECT_EQ(std::memcmp(loaded.Samples(0), data.segments[0].data(), 8), 0);
    // The copy in memory describes what it holds, as its file does: readers
    // of its metadata are not sent after segments it never received.
    EXPECT_EQ(record.Metadata().nbrSegments, 1);
    EXPECT_EQ(loaded.Metadata().nbrSegments, 1);
    {
        // The header counts what the file holds: one channel, one acquisition.
        const Hdf5Craft craft(hdf5);
        for (const char* name : {"nChannels", "nAcquisitions"}) {
            const hid_t attribute = H5Aopen_by_name(craft.File(), "/Header", name, H5P_DEFAULT, H5P_DEFAULT);
            ASSERT_GE(attribute, 0) << name;
            uint32_t value = 0;
            EXPECT_GE(H5Aread(attribute, H5T_NATIVE_UINT32, &value), 0) << name;
            H5Aclose(attribute);
            EXPECT_EQ(value, 1u) << name;
        }
    }

    const QString text = folder.PathOf(QStringLiteral("first.txt"));
    ASSERT_EQ(record.StoreRAMToROM(text), QString());
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines =
        QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 24 + 4);
    EXPECT_TRUE(lines.contains(QStringLiteral("*\tNumber of Segments\t1")));
    EXPECT_EQ(lines[22].count(QLatin1Char('\t')), 2) << "one time stamp: " << lines[22].toStdString();
    for (int k = 24; k < 28; ++k)
        EXPECT_EQ(lines[k].count(QLatin1Char('\t')), 1) << "time and one value: " << lines[k].toStdString();
}

// The header's counts size the record's buffers: a file that does not hold
// the segments they announce is refused before anything is allocated for
// them (gigabytes, for a header that claims them in a few bytes).
TEST(IC_StaticData, AHeaderThatAnnouncesMoreThanTheFileHoldsAllocatesNothing)
{
    TestFolder folder;
    const WaveformTestData data(2, 2, 64);
    QString identifier;
    const auto record = data.Record(QStringLiteral("CHS::2::ch3"), identifier);
    const QString path = folder.PathOf(QStringLiteral("claims.h5"));
    const int32_t wider[64] = {};
    const std::function<void(const Hdf5Craft&)> crafts[] = {
        [](const Hdf5Craft& craft) { craft.UInt32("/Header/RunParameters", "samples", 1u << 24); },
        [](const Hdf5Craft& craft) { craft.UInt32("/Header/RunParameters", "segments", 100000); },
        [&](const Hdf5Craft& craft) {
            craft.Dataset("/Acquisition.1/Segment.1.ch3.1", H5T_STD_I32LE, H5T_NATIVE_INT32, {64, 1}, wider);
        },
        [](const Hdf5Craft& craft) { craft.Delete("/Acquisition.1/Segment.1.ch3.0"); },
    };
    for (size_t index = 0; index < std::size(crafts); ++index) {
        SCOPED_TRACE(index);
        ASSERT_TRUE(record->StoreRAMToROM(path).startsWith(QStringLiteral("FILE::")));
        crafts[index](Hdf5Craft(path));
        IC_StaticData loaded;
        EXPECT_EQ(loaded.LoadFromROM(path, 3, false, 1),
                  QStringLiteral("[error=[status=-2146799615][msg=\"File corrupted\"]]"));
        EXPECT_EQ(loaded.SegmentCount(), 0);
        EXPECT_EQ(loaded.Samples(0), nullptr);
    }
}

// h5py reads the samples of a saved trace, and a record loads what h5py
// wrote in the server's layout.
TEST(IC_StaticData, H5pyReadsTheSavedSamples)
{
    const QString python = ExternalTool::Python({QStringLiteral("h5py"), QStringLiteral("numpy")});
    if (python.isEmpty())
        MV_SKIP_FOR_MISSING_TOOL() << "Python with h5py is not installed";
    TestFolder folder;
    const WaveformTestData data(2, 2, 32);
    QString identifier;
    const auto record = data.Record(QStringLiteral("CHS::4::ch1"), identifier);
    const QString path = folder.PathOf(QStringLiteral("saved.h5"));
    ASSERT_TRUE(record->StoreRAMToROM(path).startsWith(QStringLiteral("FILE::")));
    const auto result = ExternalTool::RunPython(python, QStringLiteral(R"(
import sys, h5py
with h5py.File(sys.argv[1], "r") as f:
    for s in range(2):
        print(" ".join(str(int(v)) for v in f["Acquisition.1"]["Segment.1.ch1.%d" % s][:, 0]))
)"),
                                                {path});
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    const QStringList lines = result.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    for (int32_t segment = 0; segment < 2; ++segment) {
        QStringList expected;
        for (int32_t k = 0; k < 32; ++k) {
            int16_t sample;
            std::memcpy(&sample, data.segments[size_t(segment)].data() + 2 * k, 2);
            expected.append(QString::number(sample));
        }
        EXPECT_EQ(lines[segment], expected.join(QLatin1Char(' ')));
    }
}

// On random settings of a digitizer (full scales of 8 or 16 bits, offsets,
// attenuations in decibels, scale factors and offsets, delays and time
// offsets), a saved text file shows, to its six and fifteen digits, the
// volts the client reads of the record and the times its descriptor gives,
// and the record loaded from the HDF5 file saved beside it reads the same
// volts.
TEST(IC_StaticData, ATextFileShowsTheVoltsAndTimesTheClientReadsOnRandomSettings)
{
    TestFolder folder;
    std::mt19937 random(2026);
    const auto pick = [&](std::initializer_list<double> values) {
        return *(values.begin() + random() % values.size());
    };
    // The file's numbers have a decimal point in every locale; the process
    // may run in one with a decimal comma (Qt takes the user's at start).
    const auto text = [](const char* format, double value) {
        std::array<char, 64> buffer{};
        const Z_CLocaleScope numbers;
        std::snprintf(buffer.data(), buffer.size(), format, value);
        return QByteArray(buffer.data());
    };
    for (int round = 0; round < 30; ++round) {
        const int32_t width = round % 2 == 0 ? 1 : 2;
        WaveformTestData data(width, 1 + round % 3, 256);
        auto& meta = data.metadata;
        meta.gain = pick({0.05, 0.1, 0.2, 0.5, 1.0, 2.0, 5.0}) / (width == 1 ? 256.0 : 65536.0);
        meta.offset = pick({0.0, 0.01, -0.02, 0.1, -0.3});
        meta.attenuation = std::pow(10.0, pick({0.0, 20.0, -20.0, 6.0, 40.0}) / 20.0);
        meta.scaleFactor = pick({1.0, 3.0, 0.25, 0.1, 10.0});
        meta.scale2ndFactor = pick({1.0, 0.5, 2.0});
        meta.scaleOffset = pick({0.0, 1.5, -2.0, 0.1});
        meta.samplingFrequency = pick({2e9, 1e9, 5e8, 1e8, 1e7});
        meta.delay = pick({0.0, 1e-7, -1e-8});
        meta.timeOffset = pick({0.0, 1e-9, -3e-8});
        meta.time2ndOffset = pick({0.0, 2.5e-9});
        meta.time3rdOffset = pick({0.0, -1e-10});
        SCOPED_TRACE(testing::Message()
                     << "round " << round << " gain " << meta.gain << " offset " << meta.offset
                     << " attenuation " << meta.attenuation << " scale " << meta.scaleFactor << " x "
                     << meta.scale2ndFactor << " + " << meta.scaleOffset);
        QString identifier;
        const auto record = data.Record(QStringLiteral("CHS::2::ch3"), identifier);
        const QString textPath = folder.PathOf(QStringLiteral("round%1.txt").arg(round));
        const QString hdf5Path = folder.PathOf(QStringLiteral("round%1.h5").arg(round));
        ASSERT_EQ(record->StoreRAMToROM(textPath), QString());
        ASSERT_TRUE(record->StoreRAMToROM(hdf5Path).startsWith(QStringLiteral("FILE::")));
        IC_StaticData loaded;
        ASSERT_EQ(loaded.LoadFromROM(hdf5Path, 3, false, 1),
                  QStringLiteral("FILE::%1::2::ch3").arg(hdf5Path));
        QFile file(textPath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QList<QByteArray> lines;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty() && !line.startsWith('*'))
                lines.append(line);
        const MVP_TraceDataReply::TraceMetaData& shown = record->Metadata();
        ASSERT_EQ(lines.size(), shown.nbrSamples);
        const int32_t segments = record->SegmentCount();
        std::vector<std::vector<double>> volts(size_t(segments),
                                               std::vector<double>(size_t(shown.nbrSamples)));
        std::vector<double> fromFile(size_t(shown.nbrSamples));
        for (int32_t segment = 0; segment < segments; ++segment) {
            IC_Waveform::ConvertSamples(volts[size_t(segment)].data(), record->Samples(segment),
                                        shown.nbrSamples, shown);
            IC_Waveform::ConvertSamples(fromFile.data(), loaded.Samples(segment), shown.nbrSamples,
                                        loaded.Metadata());
            EXPECT_EQ(fromFile, volts[size_t(segment)]) << "HDF5 file, segment " << segment;
        }
        int32_t wrongTimes = 0;
        int32_t wrongValues = 0;
        QByteArray firstWrong;
        for (int32_t k = 0; k < shown.nbrSamples; ++k) {
            const QList<QByteArray> fields = lines[k].split('\t');
            ASSERT_EQ(fields.size(), 1 + segments) << lines[k].toStdString();
            const double time = k / shown.samplingFrequency + shown.timeOffset + shown.delay +
                                shown.time2ndOffset + shown.time3rdOffset;
            wrongTimes += fields[0] != text("%.15g", time);
            for (int32_t segment = 0; segment < segments; ++segment) {
                const QByteArray expected = text("%.6g", volts[size_t(segment)][size_t(k)]);
                if (fields[1 + segment] != expected && wrongValues++ == 0)
                    firstWrong = fields[1 + segment] + " where the client reads " + expected;
            }
        }
        EXPECT_EQ(wrongTimes, 0);
        EXPECT_EQ(wrongValues, 0) << "first: " << firstWrong.toStdString();
    }
}
