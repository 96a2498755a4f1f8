#include "IC_StaticData.h"

#include "IC_BlockView.h"
#include "IC_ErrorText.h"
#include "IC_FreeSeconds.h"
#include "IC_Status.h"
#include "IC_TraceIdentifier.h"
#include "MVP_FileStorageAscii.h"
#include "MVP_FileStorageHDF5.h"
#include "MVP_LittleEndian.h"
#include "MVP_StorageStatus.h"
#include "MVP_TraceDataReplyBuilder.h"
#include "MVP_TraceDataRequest.h"
#include "MV_PropertyText.h"
#include "UTlAtomicFile.h"
#include "UTlOnException.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool EndsWithHdf5(const QString& path)
{
    const QString lower = path.toLower();
    return lower.endsWith(QStringLiteral(".h5")) || lower.endsWith(QStringLiteral(".hdf"));
}

// A folder that lets no new entry be made in it still lets a file that
// takes writes be written where it is.
bool IsRefusal(int errorNumber)
{
    return errorNumber == EACCES || errorNumber == EPERM;
}

// A save goes to a folder of its own beside the file, under the file's own
// name (an HDF5 file records it), and takes the file's place only once it
// is written whole: a save that fails there (a full disk) leaves the former
// file as it was. A symbolic link stands for the file it names: the save
// takes that file's place, beside it, and the link is left as it was. A
// name that is no regular file (a device, a link that names none) is
// written where it is, as are a file known under other names too (a hard
// link: a file put in its place would leave them on the former content),
// a file of another owner (only its owner, or root, may give it back its
// owner, and a folder that lets only an entry's owner replace it refuses)
// and a file where no folder can be made beside it;
// a file that takes no writes is not replaced either: its write in place
// is refused, as before.
class StagedSave
{
public:
    explicit StagedSave(const QString& path) : m_path(path), m_target(QFile::encodeName(path))
    {
        m_exists = ::lstat(m_target.constData(), &m_former) == 0;
        if (m_exists && S_ISLNK(m_former.st_mode))
            FollowLink();
        const uid_t saver = ::geteuid();
        if (m_exists &&
            (!S_ISREG(m_former.st_mode) || m_former.st_nlink > 1 ||
             (saver != 0 && saver != m_former.st_uid) || ::access(m_target.constData(), W_OK) != 0 ||
             MVP_FileStorageHDF5::HeldByAnotherOpen(m_target))) {
            return;
        }
        QByteArray folder =
            QFile::encodeName(QFileInfo(QFile::decodeName(m_target)).path()) + "/.MvSave.XXXXXX";
        if (::mkdtemp(folder.data()) == nullptr) {
            // Without a folder an existing file is kept: where it takes
            // writes that are refused the folder, it is written in place.
            m_refused = m_exists && !IsRefusal(errno);
            return;
        }
        // The destructor, which removes the folder, runs only for a save
        // made whole: a name that runs out of memory here leaves none.
        const UTlOnException removeOnThrow([&folder] { ::rmdir(folder.constData()); });
        m_folder = folder;
        m_written = QFile::decodeName(m_folder) + QLatin1Char('/') + QFileInfo(path).fileName();
    }
    ~StagedSave()
    {
        if (!m_folder.isEmpty()) {
            std::remove(QFile::encodeName(m_written).constData());
            ::rmdir(m_folder.constData());
        } else if (!m_exists && !m_completed) {
            // A save written in place that never came to its end (out of
            // memory part way) fails as one that ends with an error.
            std::remove(m_target.constData());
        }
    }
    StagedSave(const StagedSave&) = delete;
    StagedSave& operator=(const StagedSave&) = delete;

    // The former file could not be kept: nothing is written.
    bool Refused() const { return m_refused; }
    // The path the storage writes.
    QString Written() const { return m_folder.isEmpty() ? m_path : m_written; }

    // Puts the written file in the place of the former one; the error text
    // of the save, its path the one the caller gave.
    QString Complete(QString error)
    {
        m_completed = true;
        if (m_folder.isEmpty()) {
            // A file written in place where there was none (a full disk
            // makes a file but no folder) goes again when its save fails:
            // no file of that name is left that holds no waveform.
            if (!error.isEmpty() && !m_exists)
                std::remove(m_target.constData());
            return error;
        }
        error.replace(MV_EscapedPropertyText(QDir::toNativeSeparators(m_written)),
                      MV_EscapedPropertyText(QDir::toNativeSeparators(m_path)));
        if (!error.isEmpty()) {
            return error;
        }
        const QByteArray written = QFile::encodeName(m_written);
        if (m_exists) {
            // The file stays its owner's (the saver, or root saves it) and,
            // where the saver may give it that group, its group's, and keeps
            // its mode, as the file written over would; the owner goes
            // first, as a change of owner clears the set-id bits.
            if (::chown(written.constData(), m_former.st_uid, m_former.st_gid) != 0) {
                static_cast<void>(::chown(written.constData(), static_cast<uid_t>(-1), m_former.st_gid));
            }
            static_cast<void>(::chmod(written.constData(), m_former.st_mode & 07777));
        }
        if (std::rename(written.constData(), m_target.constData()) != 0) {
            return Failure(m_path);
        }
        return QString();
    }

    static QString Failure(const QString& path)
    {
        return MVP_WriteOnlyFileStorage::ErrorText(
            MVP_StorageStatus::FileCorrupted,
            QStringLiteral("Cannot write %1").arg(QDir::toNativeSeparators(path)));
    }

private:
    // Followed as the open for writing would follow it; a link that may
    // not be followed stays the name written, where the open refuses it.
    void FollowLink()
    {
        const std::optional<std::string> named =
            UTlAtomicFile::ReplacedFile(std::string(m_target.constData(), size_t(m_target.size())));
        if (!named || *named == m_target.toStdString())
            return;
        m_target = QByteArray(named->data(), qsizetype(named->size()));
        m_exists = ::lstat(m_target.constData(), &m_former) == 0;
    }

    QString m_path;
    QByteArray m_target;
    struct stat m_former
    {
    };
    bool m_exists = false;
    bool m_refused = false;
    bool m_completed = false;
    QByteArray m_folder;
    QString m_written;
};

// What one reply carries at most: its size travels in a 32-bit word.
constexpr uint64_t LargestBlock = std::numeric_limits<uint32_t>::max();

template <typename Sample> void MinMax(const uint8_t* source, int32_t from, int32_t to, uint8_t* destination)
{
    Sample low = std::numeric_limits<Sample>::max();
    Sample high = std::numeric_limits<Sample>::lowest();
    for (int32_t k = from; k <= to; ++k) {
        Sample sample;
        std::memcpy(&sample, source + int64_t{k} * sizeof(Sample), sizeof(Sample));
        low = std::min(low, sample);
        high = std::max(high, sample);
    }
    std::memcpy(destination, &low, sizeof(Sample));
    std::memcpy(destination + sizeof(Sample), &high, sizeof(Sample));
}

} // namespace

IC_StaticData::IC_StaticData() : m_metadata() {}

IC_StaticData::~IC_StaticData() = default;

bool IC_StaticData::HasSupportedWidth() const
{
    const int32_t width = m_metadata.sampleSize;
    return width == 1 || width == 2 || width == 4 || width == 8;
}

const uint8_t* IC_StaticData::Samples(int32_t segment) const
{
    if (!m_hasBuffers || segment < 0 || segment >= SegmentCount())
        return nullptr;
    return m_buffers[static_cast<size_t>(segment)].data();
}

QString IC_StaticData::StoreDataToRAM(const QString& traceID, const QByteArray& reply,
                                      const QByteArray& request, int32_t first, int32_t count,
                                      const FreeSecond& freeSecond)
{
    if (!m_identifier.isEmpty())
        return IC_ErrorText::StaticData("Static data object already created");
    const MVP_TraceDataReply view = IC_BlockView::Reply(reply);
    if (!view.IsWellFormed() || view.ReplyKind() != MVP_TraceDataReply::MetadataWithData)
        return IC_ErrorText::StaticData("Bad reply type");
    switch (view.RequestKind()) {
    case MVP_TraceDataRequest::TraceData:
        break;
    case MVP_TraceDataRequest::TraceDataTwoDescriptors:
        return IC_ErrorText::StaticData("Unable to save XY trace");
    case MVP_TraceDataRequest::Persistence:
        return IC_ErrorText::StaticData("Unable to save persistence trace");
    default:
        return IC_ErrorText::StaticData("Unknown waveform type");
    }
    // The entry count comes from the server: the descriptor and every entry
    // it announces must lie inside the reply.
    const int32_t segments = view.EntryCount();
    if (view.Metadata() == nullptr || segments < 0 || (segments > 0 && view.Entry(segments - 1) == nullptr))
        return IC_ErrorText::StaticData("Bad reply format");
    m_entries.assign(static_cast<size_t>(segments), MVP_SegmentEntry{});
    TraceMetaData::Image image;
    std::memcpy(image.data(), view.Metadata(), image.size());
    m_metadata = TraceMetaData::FromImage(image);
    // The reply's metadata may count the segments of a newer acquisition
    // than the parts asked for: the record describes the segments it holds.
    m_metadata.nbrSegments = segments;
    m_metadata.nbrSamples = count;
    m_metadata.acquisitionNumber = 1;
    // The samples left out before the first move the trace's start by their
    // time. Values without a sampling frequency (a time-to-digital
    // converter's) have no time per sample: their delay stays as it was,
    // where the quotient would make it NaN or infinite.
    if (first != 0 && m_metadata.samplingFrequency != 0.0)
        m_metadata.delay += first / m_metadata.samplingFrequency;
    m_hasBuffers = HasSupportedWidth();
    if (m_hasBuffers)
        m_buffers.assign(static_cast<size_t>(segments), {});

    const MVP_TraceDataRequest requestView = IC_BlockView::Request(request);
    const auto group = requestView.IsWellFormed() ? requestView.FirstGroup() : std::nullopt;
    const auto parts = group ? group->Parts() : std::nullopt;
    const int64_t width = m_metadata.sampleSize;
    const uint8_t* source = view.Samples();
    const uint8_t* end = IC_BlockView::Bytes(reply) + view.Size();
    for (int32_t i = 0; i < segments; ++i) {
        if (!parts || static_cast<size_t>(i) >= parts->size() ||
            (*parts)[static_cast<size_t>(i)].Kind() != MVP_TracePart::DataRange)
            return IC_ErrorText::StaticData("Bad waveform type");
        MVP_SegmentEntry::Image entry;
        std::memcpy(entry.data(), view.Entry(i), entry.size());
        m_entries[static_cast<size_t>(i)] = MVP_SegmentEntry::FromImage(entry);
        if (!m_hasBuffers)
            continue;
        const int64_t partCount = (*parts)[static_cast<size_t>(i)].Count();
        if (source == nullptr || partCount < 0 || count < 0 || partCount * width > end - source)
            return IC_ErrorText::StaticData("Bad reply format");
        std::vector<uint8_t>& buffer = m_buffers[static_cast<size_t>(i)];
        buffer.assign(static_cast<size_t>(int64_t{count} * width), 0);
        std::memcpy(buffer.data(), source, static_cast<size_t>(std::min<int64_t>(partCount, count) * width));
        source += partCount * width;
    }

    m_identifier = traceID;
    // Only a live channel's identifier begins with the live prefix; a file's
    // path or serial number may hold it too, and stays as it is.
    const QLatin1String livePrefix(IC_TraceIdentifier::LivePrefix);
    if (m_identifier.startsWith(livePrefix)) {
        m_identifier.replace(0, livePrefix.size(), QLatin1String(IC_TraceIdentifier::MemoryPrefix));
        // The stamp counts whole seconds: a second copy of the channel
        // within the same second would take the identifier of the first,
        // and the caller would read and release the first in its place.
        const QString prefix = m_identifier + QStringLiteral("::");
        const QDateTime now = QDateTime::currentDateTime();
        m_identifier = IC_FreeSeconds::Identifier(prefix, freeSecond ? freeSecond(prefix, now) : now);
    }
    TakeNumbers();
    if (m_channel == 0)
        return IC_ErrorText::StaticData("Bad waveform identifier");
    return m_identifier;
}

void IC_StaticData::TakeNumbers()
{
    IC_TraceIdentifier::FileSections file;
    const bool isFile = m_identifier.contains(QLatin1String(IC_TraceIdentifier::FilePrefix));
    if (isFile && IC_TraceIdentifier::SplitFileAnyNumber(m_identifier, file)) {
        m_instrument = file.number;
        m_channel = file.channel;
        m_fileNumber =
            m_identifier.mid(qsizetype(std::strlen(IC_TraceIdentifier::FilePrefix)) + file.path.size() + 2)
                .section(QStringLiteral("::"), 0, 0);
        return;
    }
    // A file's identifier that the pattern does not take (a serial number of
    // the header that is not all digits, a path with a character the
    // pattern leaves out) ends with the number and the channel, and an
    // acquisition number after them when there is one. They are counted
    // from the end: the path and the serial number may hold "::"
    // themselves, and counted from the start the channel would be a piece
    // of either, whose segments the file does not hold or another
    // channel's.
    const QStringList sections = m_identifier.split(QStringLiteral("::"));
    qsizetype first = 1;
    if (isFile) {
        const qsizetype last = sections.size() - 1;
        first = (sections.value(last).startsWith(QLatin1String("ch")) ? last : last - 1) - 1;
    }
    m_instrument = sections.value(first).toUInt();
    m_channel = QString(sections.value(first + 1)).remove(QStringLiteral("ch")).toUInt();
    // Only a number of digits goes on as written: the identifier of a copy
    // must be one the manager takes.
    const QString number = sections.value(first);
    const bool digits = !number.isEmpty() && std::all_of(number.cbegin(), number.cend(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    m_fileNumber = isFile && digits ? number : QString();
}

QString IC_StaticData::LoadFromROM(const QString& path, int32_t channel, bool byIndex, int32_t acquisition)
{
    if (!m_identifier.isEmpty())
        return IC_ErrorText::Of(IC_Status::StaticDataAlreadyLoaded, "Static data Object already Created");
    if (!EndsWithHdf5(path))
        return IC_ErrorText::StaticData("Format not supported");
    MVP_FileStorageHDF5 file(path, false);
    QString identifier;
    TraceMetaData metadata{};
    if (QString error = file.ReadChannelHeader(channel, byIndex, identifier, metadata,
                                               static_cast<unsigned>(acquisition));
        !error.isEmpty())
        return error;
    m_identifier = identifier;
    m_metadata = metadata;
    TakeNumbers();
    const int64_t segmentBytes = int64_t{m_metadata.nbrSamples} * m_metadata.sampleSize;
    // The header's counts size the buffers: the segments must be in the file
    // as they say before anything is allocated for them.
    if (m_metadata.nbrSegments < 0 || m_metadata.nbrSamples < 0 || !HasSupportedWidth() ||
        uint64_t(segmentBytes + MVP_SegmentEntry::ImageSize) * uint64_t(m_metadata.nbrSegments) >
            LargestBlock ||
        !file.HoldsSegments(static_cast<unsigned>(acquisition), static_cast<int>(m_channel), m_metadata))
        return MVP_WriteOnlyFileStorage::ErrorText(MVP_StorageStatus::FileCorrupted,
                                                   QStringLiteral("File corrupted"));
    m_entries.assign(static_cast<size_t>(m_metadata.nbrSegments), MVP_SegmentEntry{});
    m_buffers.assign(static_cast<size_t>(m_metadata.nbrSegments), std::vector<uint8_t>(size_t(segmentBytes)));
    m_hasBuffers = true;
    std::vector<void*> buffers;
    for (std::vector<uint8_t>& buffer : m_buffers)
        buffers.push_back(buffer.data());
    if (QString error = file.ReadAcquisition(static_cast<unsigned>(acquisition), static_cast<int>(m_channel),
                                             m_metadata, m_entries.data(), buffers.data());
        !error.isEmpty())
        return error;
    return m_identifier;
}

QString IC_StaticData::StoreRAMToROM(const QString& path)
{
    if (!m_hasBuffers)
        return IC_ErrorText::StaticData("No waveform");
    const bool hdf5 = EndsWithHdf5(path);
    if (!hdf5 && !path.toLower().endsWith(QStringLiteral(".txt")))
        return IC_ErrorText::StaticData("Format not supported");
    StagedSave staged(path);
    if (staged.Refused())
        return StagedSave::Failure(path);
    std::unique_ptr<MVP_WriteOnlyFileStorage> storage;
    MVP_FileStorageHDF5* hdf5File = nullptr;
    if (hdf5) {
        auto created = std::make_unique<MVP_FileStorageHDF5>(staged.Written(), true);
        hdf5File = created.get();
        storage = std::move(created);
    } else {
        storage = std::make_unique<MVP_FileStorageAscii>(staged.Written());
    }
    std::vector<const void*> buffers;
    for (const std::vector<uint8_t>& buffer : m_buffers)
        buffers.push_back(buffer.data());
    // The reply's descriptor may count the segments of a newer acquisition
    // than the parts asked for: the file holds, and its header counts, the
    // segments the record received.
    TraceMetaData stored = m_metadata;
    stored.nbrSegments = SegmentCount();
    // The record's segments are its buffers in order, and a file's readers
    // find segment i under index i; a reply's entries may carry another
    // index (the server's plain data arrays number every entry 1), which
    // would name the datasets so that the file does not load.
    std::vector<MVP_SegmentEntry> entries = m_entries;
    for (size_t segment = 0; segment < entries.size(); ++segment)
        entries[segment].segmentIndex = static_cast<int32_t>(segment);
    // A trace of a file goes on under the serial number its file gave, which
    // its 32-bit number may not hold.
    const QString number = m_fileNumber.isEmpty() ? QString::number(m_instrument) : m_fileNumber;
    QString error = storage->WriteHeader(number, 1, 1, stored);
    if (error.isEmpty())
        error = storage->WriteChannelHeader(static_cast<int>(m_channel), stored);
    if (error.isEmpty())
        error =
            storage->WriteAcquisition(1, static_cast<int>(m_channel), stored, entries.data(), buffers.data());
    // The last of the file goes out at its close: a full disk may refuse
    // only that, and the identifier must not name a file that cannot be read.
    if (error.isEmpty() && hdf5File != nullptr)
        error = hdf5File->Finish();
    storage.reset();
    error = staged.Complete(error);
    if (!error.isEmpty() || !hdf5)
        return error;
    m_identifier =
        QStringLiteral("%1%2::%3::ch%4::1")
            .arg(QLatin1String(IC_TraceIdentifier::FilePrefix), path, number, QString::number(m_channel));
    return m_identifier;
}

QByteArray IC_StaticData::BuildReply(const QByteArray& request, QString& identifier) const
{
    const MVP_TraceDataRequest view = IC_BlockView::Request(request);
    if (!view.IsWellFormed())
        return QByteArray();
    const int32_t kind = view.Kind();
    if (kind != MVP_TraceDataRequest::Metadata && kind != MVP_TraceDataRequest::TraceData)
        return QByteArray();
    MVP_TraceDataReplyBuilder reply;
    reply.WriteHeader(MVP_TraceDataReply::MetadataWithData, kind, view.IdentifierWords(),
                      TraceMetaData::ImageSize);
    TraceMetaData::Image image;
    m_metadata.ToImage(image);
    reply.Append(image.data(), static_cast<uint32_t>(image.size()));
    if (kind == MVP_TraceDataRequest::TraceData) {
        const auto group = view.FirstGroup();
        if (!group || !WriteParts(reply, *group))
            return QByteArray();
    }
    identifier = m_identifier;
    return reply.Bytes();
}

bool IC_StaticData::WriteParts(MVP_TraceDataReplyBuilder& reply, const MVP_TraceGroup& group) const
{
    const auto parts = group.Parts();
    if (!parts)
        return false;
    uint8_t word[4];
    MVP_LittleEndian::PutInt32(word, static_cast<int32_t>(parts->size()));
    reply.Append(word, sizeof(word));
    for (const MVP_TracePart& part : *parts) {
        MVP_SegmentEntry::Image entry{};
        if (part.Segment() >= 0 && part.Segment() < SegmentCount())
            m_entries[static_cast<size_t>(part.Segment())].ToImage(entry);
        reply.Append(entry.data(), static_cast<uint32_t>(entry.size()));
    }
    const int64_t width = m_metadata.sampleSize;
    bool accepted = false;
    for (const MVP_TracePart& part : *parts) {
        const int32_t segment = part.Segment();
        if (segment < 0 || segment >= m_metadata.nbrSegments || segment >= SegmentCount())
            break;
        if (part.Kind() == MVP_TracePart::DataRange) {
            const int64_t count = part.Count();
            if (count < 1)
                continue;
            if (!m_hasBuffers) {
                accepted = true;
                continue;
            }
            // A refused range longer than the trace would only reserve
            // zeros past any sane size: it ends the answer.
            const int64_t last = int64_t{part.First()} + count - 1;
            const bool inside = part.First() >= 0 && last < m_metadata.nbrSamples;
            if (!inside && count > m_metadata.nbrSamples)
                break;
            uint8_t* destination = reply.Reserve(static_cast<uint32_t>(count * width));
            if (destination == nullptr)
                break;
            std::memset(destination, 0, static_cast<size_t>(count * width));
            accepted =
                CopyRange(segment, part.First(), static_cast<int32_t>(last), Samples(segment), destination) ||
                accepted;
        } else if (part.Kind() == MVP_TracePart::Envelope) {
            const int32_t n = part.IndexCount();
            if (n < 2)
                continue;
            if (!m_hasBuffers) {
                accepted = true;
                continue;
            }
            std::vector<int32_t> boundaries(static_cast<size_t>(n));
            for (int32_t k = 0; k < n; ++k)
                boundaries[static_cast<size_t>(k)] = part.Index(k);
            // Pairs past the reply's 32-bit size end the answer, as a range
            // would.
            const int64_t bytes = int64_t{n - 1} * 2 * width;
            if (bytes > int64_t{std::numeric_limits<uint32_t>::max()})
                break;
            uint8_t* destination = reply.Reserve(static_cast<uint32_t>(bytes));
            if (destination == nullptr)
                break;
            std::memset(destination, 0, static_cast<size_t>(bytes));
            accepted = Envelope(segment, boundaries.data(), n, Samples(segment), destination) || accepted;
        }
    }
    return accepted;
}

bool IC_StaticData::CopyRange(int32_t, int32_t first, int32_t last, const uint8_t* source,
                              uint8_t* destination) const
{
    if (first < 0 || last < 0 || last < first || last >= m_metadata.nbrSamples)
        return false;
    if (!HasSupportedWidth())
        return true;
    const int64_t width = m_metadata.sampleSize;
    std::memcpy(destination, source + first * width,
                static_cast<size_t>((int64_t{last} - first + 1) * width));
    return true;
}

bool IC_StaticData::Envelope(int32_t, const int32_t* boundaries, int32_t count, const uint8_t* source,
                             uint8_t* destination) const
{
    if (count < 0)
        return false;
    for (int32_t k = 0; k < count; ++k) {
        if (boundaries[k] < 0 || boundaries[k] >= m_metadata.nbrSamples)
            return false;
    }
    const int64_t width = m_metadata.sampleSize;
    for (int32_t i = 0; i + 1 < count; ++i) {
        uint8_t* pair = destination + int64_t{i} * 2 * width;
        switch (width) {
        case 1:
            MinMax<int8_t>(source, boundaries[i], boundaries[i + 1], pair);
            break;
        case 2:
            MinMax<int16_t>(source, boundaries[i], boundaries[i + 1], pair);
            break;
        case 4:
            MinMax<int32_t>(source, boundaries[i], boundaries[i + 1], pair);
            break;
        case 8:
            MinMax<double>(source, boundaries[i], boundaries[i + 1], pair);
            break;
        default:
            return true;
        }
    }
    return true;
}
