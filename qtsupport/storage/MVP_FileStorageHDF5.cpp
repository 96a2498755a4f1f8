#include "MVP_FileStorageHDF5.h"

#include "MVP_DelaySettingsRecord.h"
#include "MVP_Hdf5Handle.h"
#include "MVP_Hdf5Writer.h"
#include "MVP_SegmentEntry.h"
#include "MVP_StorageStatus.h"
#include "MVP_TimeDataRecord.h"
#include "Z_Exception.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <hdf5.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using TraceMetaData = MVP_TraceDataReply::TraceMetaData;

constexpr int32_t missing = -1;
// A string attribute longer than this is not one of ours.
constexpr size_t maxTextSize = size_t{1024} * 1024;
constexpr int32_t maxByteCount = std::numeric_limits<int32_t>::max();

bool IsSampleSize(int64_t size)
{
    return size == 1 || size == 2 || size == 4 || size == 8;
}

// The types a sample of the descriptor's size is written with.
struct SampleTypes
{
    hid_t file;
    hid_t memory;
};

SampleTypes SampleTypesOf(int32_t sampleSize)
{
    switch (sampleSize) {
    case 1:
        return {H5T_STD_I8LE, H5T_NATIVE_INT8};
    case 2:
        return {H5T_STD_I16LE, H5T_NATIVE_INT16};
    case 4:
        return {H5T_STD_I32LE, H5T_NATIVE_INT32};
    case 8:
        return {H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE};
    default:
        throw Z_Exception("Sample size not supported", MVP_StorageStatus::SampleSizeNotSupported);
    }
}

// Whether every component of a path relative to a location exists (HDF5
// refuses to look below a component that does not), within the file.
bool LinkExists(hid_t location, const QString& path)
{
    const MVP_Hdf5Handle links = MVP_FileStorageHDF5::WithinTheFile(H5P_LINK_ACCESS);
    QString prefix = path.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
    for (const QString& component : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        prefix += component;
        if (H5Lexists(location, prefix.toLatin1().constData(), links.Id()) <= 0) {
            return false;
        }
        prefix += QLatin1Char('/');
    }
    return !prefix.isEmpty();
}

// The member of a group at a position in name order.
MVP_Hdf5Handle OpenGroupByIndex(hid_t group, int index)
{
    H5G_info_t info{};
    if (index < 0 || H5Gget_info(group, &info) < 0 || static_cast<hsize_t>(index) >= info.nlinks) {
        return {};
    }
    const auto position = static_cast<hsize_t>(index);
    const ssize_t length =
        H5Lget_name_by_idx(group, ".", H5_INDEX_NAME, H5_ITER_INC, position, nullptr, 0, H5P_DEFAULT);
    if (length <= 0) {
        return {};
    }
    std::vector<char> name(static_cast<size_t>(length) + 1, '\0');
    if (H5Lget_name_by_idx(group, ".", H5_INDEX_NAME, H5_ITER_INC, position, name.data(), name.size(),
                           H5P_DEFAULT) < 0) {
        return {};
    }
    const MVP_Hdf5Handle access = MVP_FileStorageHDF5::WithinTheFile(H5P_GROUP_ACCESS);
    return MVP_Hdf5Handle(H5Gopen2(group, name.data(), access.Id()), H5Gclose);
}

// An attribute opened with its type and space. Gives 0 for a scalar, a
// negative status for a missing attribute or one without a value, the
// number of dimensions otherwise.
struct OpenedAttribute
{
    MVP_Hdf5Handle attribute;
    MVP_Hdf5Handle type;
    MVP_Hdf5Handle space;
};

int32_t OpenScalar(hid_t location, const char* name, OpenedAttribute& opened)
{
    if (location < 0 || name == nullptr || H5Aexists(location, name) <= 0) {
        return missing;
    }
    opened.attribute = MVP_Hdf5Handle(H5Aopen(location, name, H5P_DEFAULT), H5Aclose);
    if (!opened.attribute.IsValid()) {
        return missing;
    }
    opened.type = MVP_Hdf5Handle(H5Aget_type(opened.attribute.Id()), H5Tclose);
    opened.space = MVP_Hdf5Handle(H5Aget_space(opened.attribute.Id()), H5Sclose);
    if (!opened.type.IsValid() || !opened.space.IsValid()) {
        return missing;
    }
    switch (H5Sget_simple_extent_type(opened.space.Id())) {
    case H5S_SCALAR:
        return 0;
    case H5S_SIMPLE:
        return H5Sget_simple_extent_ndims(opened.space.Id());
    default:
        return missing;
    }
}

bool IsClass(const OpenedAttribute& opened, H5T_class_t typeClass)
{
    return H5Tget_class(opened.type.Id()) == typeClass;
}

// Extremes of count samples stored as T (the buffer need not be aligned
// for T), starting from T's own limits.
template <typename T> void ScanExtremes(const void* buffer, size_t count, double& minimum, double& maximum)
{
    T low = std::numeric_limits<T>::max();
    T high = std::numeric_limits<T>::lowest();
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    for (size_t k = 0; k < count; ++k) {
        T sample;
        std::memcpy(&sample, bytes + k * sizeof(T), sizeof(T));
        low = sample < low ? sample : low;
        high = sample > high ? sample : high;
    }
    minimum = std::min(minimum, static_cast<double>(low));
    maximum = std::max(maximum, static_cast<double>(high));
}

// "%1-%2-%3T%4:%5:%6:%7" into the date fields; a part that is missing or
// not a number reads as 0.
void ParseDate(const QString& text, TraceMetaData& descriptor)
{
    const QStringList halves = text.split(QLatin1Char('T'));
    const QStringList day = halves.value(0).split(QLatin1Char('-'));
    const QStringList time = halves.value(1).split(QLatin1Char(':'));
    descriptor.year = day.value(0).toInt();
    descriptor.month = day.value(1).toInt();
    descriptor.day = day.value(2).toInt();
    descriptor.hour = time.value(0).toInt();
    descriptor.minute = time.value(1).toInt();
    descriptor.second = time.value(2).toInt();
    descriptor.millisecond = time.value(3).toInt();
}

// The numbers of the active channels among the records in use, joined
// with ",".
template <typename Channel, typename NumberOf>
QString ActiveChannelsText(const Channel* first, const Channel* last, NumberOf numberOf)
{
    QStringList texts;
    for (const Channel* channel = first; channel != last; ++channel) {
        if (channel->active) {
            texts.append(QString::number(numberOf(*channel)));
        }
    }
    return texts.join(QLatin1Char(','));
}

const QString headerPath = QStringLiteral("/Header");
const QString instrumentPath = QStringLiteral("/Header/Instrument");
const QString runPath = QStringLiteral("/Header/RunParameters");

// "/Header" with the name of the file, left open for the rest of its
// attributes.
MVP_Hdf5Handle CreateHeader(MVP_Hdf5Writer& writer, const QString& path)
{
    MVP_Hdf5Handle header = writer.CreateGroup(headerPath);
    writer.Text(header, "filename", QFileInfo(path).fileName());
    return header;
}

MVP_Hdf5Handle CreateInstrument(MVP_Hdf5Writer& writer, const QString& serialNumber, const QString& model,
                                const QString& instrumentName)
{
    MVP_Hdf5Handle instrument = writer.CreateGroup(instrumentPath);
    writer.Text(instrument, "serialNumber", serialNumber);
    writer.Text(instrument, "model", model);
    writer.Text(instrument, "instrumentName", instrumentName);
    return instrument;
}

// A writer makes thousands of objects (a dataset per segment), each written
// once and closed at once: kept in the metadata cache after their close,
// they only make it grow and flush in small pieces, which costs more than
// the writes. Evicted at their close, each goes out whole. Where the
// property cannot be made, the defaults serve.
MVP_Hdf5Handle WritingAccess()
{
    MVP_Hdf5Handle access(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
    if (access.IsValid() && H5Pset_evict_on_close(access.Id(), 1) < 0) {
        return {};
    }
    return access;
}

// The names of a group live in nodes of a tree, by default of at most 8
// names each: a channel of a thousand segments makes over a hundred nodes,
// each a separate entry of the metadata cache that every close above walks
// through. Nodes of up to 128 names make a few dozen for a whole
// acquisition and take nearly all of that cost away; larger ones gain no
// more and make every group with members larger on disk (5 KB a node). The
// node size is a field of the file's superblock of every version: readers
// find the same objects. Where the property cannot be made, the defaults
// serve.
constexpr unsigned groupNodeHalf = 64;
constexpr unsigned groupTreeHalf = 16;

MVP_Hdf5Handle WritingCreation()
{
    // The root group carries no times either, as the writer's groups.
    MVP_Hdf5Handle creation = MVP_Hdf5Writer::Untimed(H5P_FILE_CREATE);
    if (creation.IsValid() && H5Pset_sym_k(creation.Id(), groupTreeHalf, groupNodeHalf) < 0) {
        return {};
    }
    return creation;
}

// Whether a dataset holds its data itself: the raw data of an external
// storage and the sources of a virtual dataset lie in other files, which a
// read opens and reads (any file the dataset names, a pipe whose open waits
// for a writer for ever among them). The datasets of a waveform file hold
// theirs.
bool HoldsItsData(hid_t dataset)
{
    const MVP_Hdf5Handle creation(H5Dget_create_plist(dataset), H5Pclose);
    return creation.IsValid() && H5Pget_layout(creation.Id()) != H5D_VIRTUAL &&
           H5Pget_external_count(creation.Id()) == 0;
}

// The dataset at a path within the file, where it holds its data itself.
MVP_Hdf5Handle OpenDataset(hid_t location, const QString& path)
{
    if (!LinkExists(location, path)) {
        return {};
    }
    const MVP_Hdf5Handle access = MVP_FileStorageHDF5::WithinTheFile(H5P_DATASET_ACCESS);
    MVP_Hdf5Handle dataset(H5Dopen2(location, path.toLatin1().constData(), access.Id()), H5Dclose);
    if (!dataset.IsValid() || !HoldsItsData(dataset.Id())) {
        return {};
    }
    return dataset;
}

MVP_Hdf5Handle OpenSegment(hid_t group, unsigned acquisition, int channel, int segment)
{
    const QString name =
        QStringLiteral("Segment.%1.ch%2.%3")
            .arg(QString::number(acquisition), QString::number(channel), QString::number(segment));
    return OpenDataset(group, name);
}

// The narrowest sample width whose form holds every value of a dataset's
// type exactly: 1, 2 and 4 are signed integers and 8 is a double, the only
// forms a trace's readers take. Another program may store unsigned
// integers or 4-byte floats, which read into the next wider form; 0 for a
// type no form holds (64-bit integers, texts).
int32_t FormOf(hid_t type)
{
    const size_t size = H5Tget_size(type);
    switch (H5Tget_class(type)) {
    case H5T_INTEGER: {
        const bool isSigned = H5Tget_sign(type) == H5T_SGN_2;
        if (size == 1 || size == 2 || size == 4) {
            return isSigned ? static_cast<int32_t>(size) : static_cast<int32_t>(2 * size);
        }
        return 0;
    }
    case H5T_FLOAT:
        return size == 4 || size == 8 ? 8 : 0;
    default:
        return 0;
    }
}

// Whether a segment's dataset has the descriptor's samples in one column,
// each no wider than its sample size (a size the header widened to hold the
// values of unsigned or float samples holds those of narrower ones too).
bool HasShapeOf(hid_t dataset, hid_t type, const TraceMetaData& descriptor)
{
    const MVP_Hdf5Handle space(H5Dget_space(dataset), H5Sclose);
    hsize_t dimensions[2] = {0, 0};
    return space.IsValid() && H5Sget_simple_extent_ndims(space.Id()) == 2 &&
           H5Sget_simple_extent_dims(space.Id(), dimensions, nullptr) == 2 &&
           dimensions[0] == static_cast<hsize_t>(descriptor.nbrSamples) && dimensions[1] == 1 &&
           H5Tget_size(type) <= static_cast<size_t>(descriptor.sampleSize);
}

// The sample size a trace needs to hold its segments' values: the header's
// size, widened to the form of any segment stored with a type of that size
// that the header's form does not hold. A segment that is missing, or
// stored wider than the header says, is left to the read to refuse.
int32_t SampleSizeHolding(hid_t file, unsigned acquisition, int channel, const TraceMetaData& descriptor)
{
    int32_t size = descriptor.sampleSize;
    const MVP_Hdf5Handle group =
        MVP_FileStorageHDF5::OpenGroup(file, QStringLiteral("/Acquisition.%1").arg(acquisition));
    if (!group.IsValid()) {
        return size;
    }
    for (int segment = 0; segment < descriptor.nbrSegments; ++segment) {
        const MVP_Hdf5Handle dataset = OpenSegment(group.Id(), acquisition, channel, segment);
        if (!dataset.IsValid()) {
            break;
        }
        const MVP_Hdf5Handle type(H5Dget_type(dataset.Id()), H5Tclose);
        if (type.IsValid() && H5Tget_size(type.Id()) == static_cast<size_t>(descriptor.sampleSize)) {
            size = std::max(size, FormOf(type.Id()));
        }
    }
    return size;
}

// The traversal of a link to another file opens that file; refused, it
// fails as a link to nothing.
herr_t FollowNoLinkToAnotherFile(const char*, const char*, const char*, const char*, unsigned*, hid_t, void*)
{
    return -1;
}

} // namespace

// A link to an object of another file is followed by opening the file it
// names: a waveform file holds none, and one that another program made may
// name any file, a pipe whose open waits for a writer for ever among them.
// The properties are made for each use: a host may close and start the
// library again, which takes every identifier made before away.
MVP_Hdf5Handle MVP_FileStorageHDF5::WithinTheFile(hid_t accessClass)
{
    MVP_Hdf5Handle access(H5Pcreate(accessClass), H5Pclose);
    if (access.IsValid() && H5Pset_elink_cb(access.Id(), FollowNoLinkToAnotherFile, nullptr) < 0) {
        return {};
    }
    return access;
}

MVP_Hdf5Handle MVP_FileStorageHDF5::OpenGroup(hid_t location, const QString& path)
{
    if (location < 0 || !LinkExists(location, path)) {
        return {};
    }
    const MVP_Hdf5Handle access = WithinTheFile(H5P_GROUP_ACCESS);
    return MVP_Hdf5Handle(H5Gopen2(location, path.toLatin1().constData(), access.Id()), H5Gclose);
}

// HDF5 empties a file it creates over before it takes its lock on it: over
// a file that another program writes or reads, whose lock that program
// holds, the create fails all the same, but only once the other program's
// file is lost. Such a file is left as it is. Without locks on the file
// (HDF5's locking turned off) nothing is held, and the file is replaced.
bool MVP_FileStorageHDF5::HeldByAnotherOpen(const QByteArray& name)
{
    const int descriptor = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    const bool held = ::flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(descriptor);
    return held;
}

MVP_FileStorageHDF5::MVP_FileStorageHDF5(const QString& path, bool create)
    : MVP_FileStorage(path, create), m_file(-1)
{
    const QByteArray name = QFile::encodeName(QDir::toNativeSeparators(path));
    if (create) {
        const MVP_Hdf5Handle creation = WritingCreation();
        const MVP_Hdf5Handle access = WritingAccess();
        if (!HeldByAnotherOpen(name)) {
            m_file =
                H5Fcreate(name.constData(), H5F_ACC_TRUNC, creation.IsValid() ? creation.Id() : H5P_DEFAULT,
                          access.IsValid() ? access.Id() : H5P_DEFAULT);
        }
    } else if (QFileInfo(QFile::decodeName(name)).isFile()) {
        // Only a regular file is read: HDF5's open of a pipe waits until a
        // writer comes.
        m_file = H5Fopen(name.constData(), H5F_ACC_RDONLY, H5P_DEFAULT);
    }
    if (m_file < 0) {
        m_file = -1;
    }
    KeepFromStartedPrograms(m_file);
    m_written = create && m_file >= 0;
    SetOpen(m_file >= 0);
}

MVP_FileStorageHDF5::~MVP_FileStorageHDF5()
{
    Close();
}

bool MVP_FileStorageHDF5::IsOpen() const
{
    return m_file != -1;
}

void MVP_FileStorageHDF5::Close()
{
    SetOpen(false);
    if (m_file < 0) {
        return;
    }
    // HDF5 keeps the identifier of a file whose close failed (the disk
    // full) with the file half taken down, and touches it again at the
    // exit of the process, which then crashes. A dataset's close removes
    // its identifier whatever it meets: a dataset kept open across the
    // file's close makes its own close the file's last, where the file is
    // written out and taken down, and a failure there leaves nothing
    // behind. The dataset has no name: it leaves the file as it goes.
    MVP_Hdf5Handle last;
    if (m_written) {
        const MVP_Hdf5Handle creation = MVP_Hdf5Writer::Untimed(H5P_DATASET_CREATE);
        const MVP_Hdf5Handle scalar(H5Screate(H5S_SCALAR), H5Sclose);
        if (creation.IsValid() && scalar.IsValid()) {
            last = MVP_Hdf5Handle(
                H5Dcreate_anon(m_file, H5T_STD_U8LE, scalar.Id(), creation.Id(), H5P_DEFAULT), H5Dclose);
        }
    }
    // The writers reserve the file's blocks ahead of what HDF5 writes:
    // those past the file's end are given back (a truncation to its size)
    // before the file's last writes, which may fail as the dataset above
    // allows.
    const int descriptor = m_written ? MVP_Hdf5Writer::Descriptor(m_file) : -1;
    struct stat status
    {
    };
    if (descriptor >= 0 && ::fstat(descriptor, &status) == 0) {
        static_cast<void>(::ftruncate(descriptor, status.st_size));
    }
    if (H5Fclose(m_file) < 0) {
        m_closeFailed = true;
    }
    if (!last.CloseChecked()) {
        m_closeFailed = true;
    }
    m_file = -1;
}

QString MVP_FileStorageHDF5::Finish()
{
    Close();
    return m_closeFailed ? Unwritable() : QString();
}

QString MVP_FileStorageHDF5::Unwritable() const
{
    return ErrorText(MVP_StorageStatus::FileCorrupted,
                     QStringLiteral("Cannot write %1").arg(QFileInfo(FileName()).fileName()));
}

QString MVP_FileStorageHDF5::WriteHeader(const QString& serialNumber, int nbrChannels, int nbrAcquisitions,
                                         const TraceMetaData& descriptor)
{
    if (m_lost) {
        return Unwritable();
    }
    MVP_Hdf5Writer writer(m_file, m_reserved);
    MVP_Hdf5Handle header = CreateHeader(writer, FileName());
    writer.UInt32(header, "nAcquisitions", nbrAcquisitions);
    writer.UInt32(header, "nChannels", nbrChannels);
    writer.Text(header, "dataType",
                QStringLiteral("I%1").arg(static_cast<int64_t>(descriptor.sampleSize) * 8));
    writer.Text(header, "encoding", QByteArrayLiteral("little endian"));
    writer.Close(header, headerPath);
    MVP_Hdf5Handle instrument =
        CreateInstrument(writer, serialNumber, TraceMetaData::TextOf(descriptor.model),
                         TraceMetaData::TextOf(descriptor.instrumentName));
    writer.Close(instrument, instrumentPath);
    MVP_Hdf5Handle run = writer.CreateGroup(runPath);
    writer.UInt32(run, "samples", descriptor.nbrSamples);
    writer.UInt32(run, "segments", descriptor.nbrSegments);
    writer.Double(run, "increment", 1.0 / descriptor.samplingFrequency);
    writer.Double(run, "delay", descriptor.delay);
    writer.Text(run, "runMode", TraceMetaData::TextOf(descriptor.runMode));
    writer.UInt32(run, "waveforms", 1);
    writer.Close(run, runPath);
    return Failure(writer);
}

QString MVP_FileStorageHDF5::WriteChannelHeader(int channel, const TraceMetaData& descriptor)
{
    if (m_lost) {
        return Unwritable();
    }
    MVP_Hdf5Writer writer(m_file, m_reserved);
    const QString path = QStringLiteral("/Header/Instrument/Channel.ch%1").arg(channel);
    MVP_Hdf5Handle group = writer.CreateGroup(path);
    writer.UInt32(group, "channelId", channel);
    writer.Text(group, "channelName", TraceMetaData::TextOf(descriptor.channelName));
    writer.Double(group, "gain", descriptor.gain);
    writer.Double(group, "offset", descriptor.offset);
    writer.Double(group, "attenuation", descriptor.attenuation);
    writer.Double(group, "scaleFactor", descriptor.scaleFactor);
    writer.Double(group, "scale2ndFactor", descriptor.scale2ndFactor);
    writer.Double(group, "scaleOffset", descriptor.scaleOffset);
    writer.Text(group, "unit", TraceMetaData::TextOf(descriptor.unit));
    writer.Double(group, "timeOffset", descriptor.timeOffset);
    writer.Double(group, "time2ndOffset", descriptor.time2ndOffset);
    writer.Double(group, "time3rdOffset", descriptor.time3rdOffset);
    writer.Close(group, path);
    return Failure(writer);
}

QString MVP_FileStorageHDF5::WriteAcquisition(int acquisition, int channel, const TraceMetaData& descriptor,
                                              const MVP_SegmentEntry* entries, const void* const* buffers)
{
    SampleTypesOf(descriptor.sampleSize);
    if (!SegmentsDescribed(descriptor, entries, buffers)) {
        return ErrorText(
            MVP_StorageStatus::FileCorrupted,
            QStringLiteral("Cannot write /Acquisition.%1: negative count or no buffers").arg(acquisition));
    }
    if (m_lost) {
        return Unwritable();
    }
    MVP_Hdf5Writer writer(m_file, m_reserved);
    const QString path = QStringLiteral("/Acquisition.%1").arg(acquisition);
    MVP_Hdf5Handle group;
    if (writer.Exists(path)) {
        group = writer.OpenGroup(path);
    } else {
        group = writer.CreateGroup(path);
        WriteDate(writer, group, descriptor);
        writer.UInt32(group, "acquisitionNumber", acquisition);
    }
    WriteSegments(writer, group, acquisition, channel, descriptor, entries, buffers);
    writer.Close(group, path);
    return Failure(writer);
}

QString MVP_FileStorageHDF5::CreateAcquisitionGroups(int count)
{
    if (m_lost) {
        return Unwritable();
    }
    MVP_Hdf5Writer writer(m_file, m_reserved);
    for (int acquisition = 1; acquisition <= count && !writer.Failed(); ++acquisition) {
        const QString path = QStringLiteral("/Acquisition.%1").arg(acquisition);
        MVP_Hdf5Handle group = writer.CreateGroup(path);
        writer.UInt32(group, "acquisitionNumber", acquisition);
        writer.Close(group, path);
    }
    return Failure(writer);
}

QString MVP_FileStorageHDF5::WriteAcquisitionChannel(int acquisition, int channel,
                                                     const TraceMetaData& descriptor,
                                                     const MVP_SegmentEntry* entries,
                                                     const void* const* buffers, bool writeDate)
{
    SampleTypesOf(descriptor.sampleSize);
    if (!SegmentsDescribed(descriptor, entries, buffers)) {
        return ErrorText(
            MVP_StorageStatus::FileCorrupted,
            QStringLiteral("Cannot write /Acquisition.%1: negative count or no buffers").arg(acquisition));
    }
    if (m_lost) {
        return Unwritable();
    }
    MVP_Hdf5Writer writer(m_file, m_reserved);
    const QString path = QStringLiteral("/Acquisition.%1").arg(acquisition);
    MVP_Hdf5Handle group = writer.OpenGroup(path);
    if (writeDate) {
        WriteDate(writer, group, descriptor);
    }
    WriteSegments(writer, group, acquisition, channel, descriptor, entries, buffers);
    writer.Close(group, path);
    return Failure(writer);
}

int32_t MVP_FileStorageHDF5::WriteTimeData(const MVP_TimeDataRecord& record)
{
    if (record.nbChannels < 0 || record.nbChannels > MVP_TimeDataRecord::MaxChannels ||
        record.startCount < 0 || m_lost) {
        return MVP_StorageStatus::FileCorrupted;
    }
    MVP_Hdf5Writer writer(m_file, m_reserved);
    MVP_Hdf5Handle header = CreateHeader(writer, FileName());
    writer.UInt32(header, "nAcquisitions", record.nbrAcquisitions);
    writer.UInt32(header, "nChannels", record.nChannels);
    writer.Text(header, "dataType", QByteArrayLiteral("DBL"));
    writer.Text(header, "encoding", QByteArrayLiteral("little endian"));
    writer.Close(header, headerPath);
    MVP_Hdf5Handle instrument =
        CreateInstrument(writer, record.serialNumber, record.model, record.instrumentName);
    writer.UInt32(instrument, "nbChannels", record.nbChannels);
    writer.Close(instrument, instrumentPath);
    MVP_Hdf5Handle run = writer.CreateGroup(runPath);
    writer.Text(run, "runMode", record.runMode);
    writer.UInt32(run, "startCount", record.startCount);
    writer.Text(run, "activeChannels",
                ActiveChannelsText(record.channels.data(), record.channels.data() + record.nbChannels,
                                   [](const MVP_TimeDataChannel& channel) { return channel.channelId + 1; }));
    writer.Close(run, runPath);
    if (!writer.Failed()) {
        const QString failure = CreateAcquisitionGroups(1);
        if (!failure.isEmpty()) {
            return MVP_StorageStatus::FileCorrupted;
        }
    }
    for (int position = 0; position < record.nbChannels && !writer.Failed(); ++position) {
        const MVP_TimeDataChannel& channel = record.channels[static_cast<size_t>(position)];
        if (!channel.active) {
            continue;
        }
        const int number = position + 1;
        const QString path = QStringLiteral("/Header/Instrument/Channel.ch%1").arg(number);
        MVP_Hdf5Handle group = writer.CreateGroup(path);
        writer.UInt32(group, "channelId", number);
        writer.Text(group, "channelName", channel.channelName);
        writer.Text(group, "unit", channel.unit);
        writer.Double(group, "timeOffset", channel.timeOffset);
        writer.Double(group, "time2ndOffset", channel.time2ndOffset);
        writer.Double(group, "time3rdOffset", channel.time3rdOffset);
        writer.Close(group, path);
        const QString acquisitionPath = QStringLiteral("/Acquisition.1");
        MVP_Hdf5Handle acquisition = writer.OpenGroup(acquisitionPath);
        if (!writer.AttributeExists(acquisition, "date")) {
            writer.Text(acquisition, "date", record.date);
        }
        const QString name = QStringLiteral("Time.1.ch%1").arg(number);
        if (channel.values.size() < static_cast<size_t>(record.startCount)) {
            writer.Fail(QStringLiteral("Cannot write %1: fewer values than the start count").arg(name));
        }
        MVP_Hdf5Handle dataset = writer.WriteColumn(acquisition, name, H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE,
                                                    record.startCount, channel.values.data());
        writer.UInt32(dataset, "channel", number);
        writer.Close(dataset, acquisition, name);
        writer.Close(acquisition, acquisitionPath);
    }
    return Status(writer);
}

int32_t MVP_FileStorageHDF5::WriteDelaySettings(const MVP_DelaySettingsRecord& record)
{
    if (record.nbChannelRecords < 0 ||
        static_cast<size_t>(record.nbChannelRecords) > record.channels.size() || m_lost) {
        return MVP_StorageStatus::FileCorrupted;
    }
    MVP_Hdf5Writer writer(m_file, m_reserved);
    MVP_Hdf5Handle header = CreateHeader(writer, FileName());
    writer.UInt32(header, "nChannels", record.nChannels);
    writer.UInt16(header, "Trigger status", record.triggerStatus);
    writer.Close(header, headerPath);
    MVP_Hdf5Handle instrument =
        CreateInstrument(writer, record.serialNumber, record.model, record.instrumentName);
    writer.Close(instrument, instrumentPath);
    MVP_Hdf5Handle run = writer.CreateGroup(runPath);
    writer.Text(run, "runMode", record.runMode);
    writer.Text(run, "activeChannels",
                ActiveChannelsText(record.channels.data(), record.channels.data() + record.nbChannelRecords,
                                   [](const MVP_DelayChannel& channel) { return channel.channelIndex + 1; }));
    writer.Close(run, runPath);
    for (int position = 0; position < record.nbChannelRecords && !writer.Failed(); ++position) {
        const MVP_DelayChannel& channel = record.channels[static_cast<size_t>(position)];
        if (!channel.active) {
            continue;
        }
        const int number = position + 1;
        const QString path = QStringLiteral("/Header/Instrument/Channel.ch%1").arg(number);
        MVP_Hdf5Handle group = writer.CreateGroup(path);
        writer.UInt32(group, "channelId", number);
        writer.Text(group, "channelName", channel.channelName);
        writer.Text(group, "unit", channel.unit);
        writer.Double(group, "delay", channel.delay);
        writer.Close(group, path);
    }
    return Status(writer);
}

QString MVP_FileStorageHDF5::ReadChannelHeader(int channel, bool byIndex, QString& traceId,
                                               TraceMetaData& descriptor, unsigned acquisition)
{
    const MVP_Hdf5Handle instrument = OpenGroup(m_file, QStringLiteral("Header/Instrument"));
    if (!instrument.IsValid()) {
        return Corrupted();
    }
    int32_t channelId = 0;
    {
        const MVP_Hdf5Handle group =
            byIndex ? OpenGroupByIndex(instrument.Id(), channel)
                    : OpenGroup(instrument.Id(), QStringLiteral("Channel.ch%1").arg(channel));
        const hid_t id = group.Id();
        QString unit;
        QString channelName;
        if (!group.IsValid() || ReadIntAttribute(id, "channelId", channelId) != 0 ||
            ReadDoubleAttribute(id, "gain", descriptor.gain) != 0 ||
            ReadDoubleAttribute(id, "offset", descriptor.offset) != 0 ||
            ReadDoubleAttribute(id, "attenuation", descriptor.attenuation) != 0 ||
            ReadDoubleAttribute(id, "scaleFactor", descriptor.scaleFactor) != 0 ||
            ReadDoubleAttribute(id, "scale2ndFactor", descriptor.scale2ndFactor) != 0 ||
            ReadDoubleAttribute(id, "scaleOffset", descriptor.scaleOffset) != 0 ||
            ReadStringAttribute(id, "unit", unit) != 0 ||
            ReadStringAttribute(id, "channelName", channelName) != 0 ||
            ReadDoubleAttribute(id, "timeOffset", descriptor.timeOffset) != 0 ||
            ReadDoubleAttribute(id, "time2ndOffset", descriptor.time2ndOffset) != 0 ||
            ReadDoubleAttribute(id, "time3rdOffset", descriptor.time3rdOffset) != 0) {
            return Corrupted();
        }
        TraceMetaData::SetText(descriptor.unit, unit);
        TraceMetaData::SetText(descriptor.channelName, channelName);
    }
    {
        const MVP_Hdf5Handle run = OpenGroup(m_file, QStringLiteral("/Header/RunParameters"));
        const hid_t id = run.Id();
        double increment = 0.0;
        QString runMode;
        // The counts size the caller's buffers: they must be integers.
        descriptor.nbrSamples = -1;
        descriptor.nbrSegments = -1;
        if (!run.IsValid() || ReadIntAttribute(id, "samples", descriptor.nbrSamples) != 0 ||
            ReadIntAttribute(id, "segments", descriptor.nbrSegments) != 0 || descriptor.nbrSamples < 0 ||
            descriptor.nbrSegments < 0 || ReadDoubleAttribute(id, "increment", increment) != 0 ||
            ReadDoubleAttribute(id, "delay", descriptor.delay) != 0 ||
            ReadStringAttribute(id, "runMode", runMode) != 0) {
            return Corrupted();
        }
        descriptor.samplingFrequency = 1.0 / increment;
        TraceMetaData::SetText(descriptor.runMode, runMode);
    }
    QString serialNumber;
    QString model;
    QString instrumentName;
    if (ReadStringAttribute(instrument.Id(), "serialNumber", serialNumber) != 0 ||
        ReadStringAttribute(instrument.Id(), "model", model) != 0 ||
        ReadStringAttribute(instrument.Id(), "instrumentName", instrumentName) != 0) {
        return Corrupted();
    }
    TraceMetaData::SetText(descriptor.model, model);
    TraceMetaData::SetText(descriptor.instrumentName, instrumentName);
    {
        const MVP_Hdf5Handle header = OpenGroup(m_file, QStringLiteral("/Header"));
        int32_t unused = 0;
        QString dataType;
        if (!header.IsValid() || ReadIntAttribute(header.Id(), "nAcquisitions", unused) != 0 ||
            ReadIntAttribute(header.Id(), "nChannels", unused) != 0 ||
            ReadStringAttribute(header.Id(), "dataType", dataType) != 0) {
            return Corrupted();
        }
        descriptor.sampleSize = dataType.mid(1).toInt() / 8;
        if (!IsSampleSize(descriptor.sampleSize)) {
            return Corrupted();
        }
        // The caller sizes its buffers from this descriptor, so the width
        // is the one the segments' values are read into.
        descriptor.sampleSize = SampleSizeHolding(m_file, acquisition, channelId, descriptor);
        if (static_cast<int64_t>(descriptor.sampleSize) * descriptor.nbrSamples > maxByteCount) {
            return Corrupted();
        }
        descriptor.acquisitionNumber = 1;
    }
    traceId =
        acquisition < 2
            ? QStringLiteral("FILE::%1::%2::ch%3").arg(FileName(), serialNumber, QString::number(channelId))
            : QStringLiteral("FILE::%1::%2::ch%3::%4")
                  .arg(FileName(), serialNumber, QString::number(channelId), QString::number(acquisition));
    descriptor.filled = 1;
    descriptor.headerRead = 1;
    descriptor.minValue = 0.0;
    descriptor.maxValue = 0.0;
    descriptor.year = descriptor.month = descriptor.day = 0;
    descriptor.hour = descriptor.minute = descriptor.second = descriptor.millisecond = 0;
    return {};
}

QString MVP_FileStorageHDF5::ReadAcquisition(unsigned acquisition, int channel, TraceMetaData& descriptor,
                                             MVP_SegmentEntry* entries, void** buffers)
{
    const MVP_Hdf5Handle group = OpenGroup(m_file, QStringLiteral("/Acquisition.%1").arg(acquisition));
    QString date;
    if (!group.IsValid() || ReadStringAttribute(group.Id(), "date", date) != 0) {
        return Corrupted();
    }
    ParseDate(date, descriptor);
    if (descriptor.nbrSegments < 0 || descriptor.nbrSamples < 0 || !IsSampleSize(descriptor.sampleSize) ||
        static_cast<int64_t>(descriptor.sampleSize) * descriptor.nbrSamples > maxByteCount ||
        (descriptor.nbrSegments > 0 && (entries == nullptr || buffers == nullptr))) {
        return Corrupted();
    }
    double minimum = std::numeric_limits<double>::max();
    double maximum = -std::numeric_limits<double>::max();
    bool failed = false;
    for (int segment = 0; segment < descriptor.nbrSegments; ++segment) {
        if (!ReadSegment(group.Id(), acquisition, channel, segment, descriptor, entries[segment],
                         buffers[segment], minimum, maximum, failed)) {
            return Corrupted();
        }
    }
    // The range is one slope and one intercept applied to the raw extremes.
    // Scaling the sum gain x raw + offset instead moves the last bit of a
    // limit, and at extreme scales makes it infinite where the slope times
    // the raw value is finite.
    const double factor = descriptor.attenuation * descriptor.scaleFactor * descriptor.scale2ndFactor;
    const double slope = factor * descriptor.gain;
    const double intercept = factor * descriptor.offset + descriptor.scaleOffset;
    const double first = intercept + slope * minimum;
    const double second = intercept + slope * maximum;
    descriptor.minValue = std::min(first, second);
    descriptor.maxValue = std::max(first, second);
    return failed ? Corrupted() : QString();
}

bool MVP_FileStorageHDF5::HoldsSegments(unsigned acquisition, int channel,
                                        const TraceMetaData& descriptor) const
{
    const MVP_Hdf5Handle group = OpenGroup(m_file, QStringLiteral("/Acquisition.%1").arg(acquisition));
    if (!group.IsValid() || descriptor.nbrSegments < 0) {
        return false;
    }
    for (int segment = 0; segment < descriptor.nbrSegments; ++segment) {
        const MVP_Hdf5Handle dataset = OpenSegment(group.Id(), acquisition, channel, segment);
        const MVP_Hdf5Handle type(dataset.IsValid() ? H5Dget_type(dataset.Id()) : -1, H5Tclose);
        if (!type.IsValid() || !HasShapeOf(dataset.Id(), type.Id(), descriptor)) {
            return false;
        }
    }
    return true;
}

int32_t MVP_FileStorageHDF5::ReadTimeData(MVP_TimeDataRecord& record)
{
    const MVP_Hdf5Handle instrument = OpenGroup(m_file, QStringLiteral("/Header/Instrument"));
    if (!instrument.IsValid()) {
        return MVP_StorageStatus::ObjectMissing;
    }
    record.model.clear();
    ReadStringAttribute(instrument.Id(), "model", record.model);
    if (!record.model.contains(QStringLiteral("JR"))) {
        return MVP_StorageStatus::NotTimeData;
    }
    ReadStringAttribute(instrument.Id(), "serialNumber", record.serialNumber);
    ReadStringAttribute(instrument.Id(), "instrumentName", record.instrumentName);
    record.nbChannels = 0;
    ReadIntAttribute(instrument.Id(), "nbChannels", record.nbChannels);
    if (record.nbChannels < 0 || record.nbChannels > MVP_TimeDataRecord::MaxChannels) {
        record.nbChannels = 0;
        return MVP_StorageStatus::FileCorrupted;
    }
    {
        const MVP_Hdf5Handle run = OpenGroup(m_file, QStringLiteral("/Header/RunParameters"));
        if (!run.IsValid()) {
            return MVP_StorageStatus::ObjectMissing;
        }
        record.startCount = 0;
        ReadIntAttribute(run.Id(), "startCount", record.startCount);
        if (record.startCount != 1) {
            return MVP_StorageStatus::StartCountNotOne;
        }
        ReadStringAttribute(run.Id(), "runMode", record.runMode);
    }
    int32_t result = 0;
    {
        const MVP_Hdf5Handle header = OpenGroup(m_file, QStringLiteral("/Header"));
        if (!header.IsValid()) {
            return MVP_StorageStatus::ObjectMissing;
        }
        record.nbrAcquisitions = 0;
        record.nChannels = 0;
        ReadIntAttribute(header.Id(), "nAcquisitions", record.nbrAcquisitions);
        result = ReadIntAttribute(header.Id(), "nChannels", record.nChannels);
    }
    const int visited = record.nbChannels != 0 ? record.nbChannels : MVP_TimeDataRecord::MaxChannels;
    for (int number = 1; number <= visited; ++number) {
        MVP_TimeDataChannel& channel = record.channels[static_cast<size_t>(number - 1)];
        channel = MVP_TimeDataChannel{};
        if (!LinkExists(m_file, QStringLiteral("/Header/Instrument/Channel.ch%1").arg(number))) {
            continue;
        }
        const int32_t status = ReadTimeChannel(number, record.nbrAcquisitions, channel);
        if (status == MVP_StorageStatus::ObjectMissing || status == MVP_StorageStatus::FileCorrupted) {
            return status;
        }
        result = status;
    }
    return result;
}

void MVP_FileStorageHDF5::KeepFromStartedPrograms(hid_t file)
{
    if (file < 0) {
        return;
    }
    const int descriptor = MVP_Hdf5Writer::Descriptor(file);
    if (descriptor < 0) {
        return;
    }
    const int flags = ::fcntl(descriptor, F_GETFD);
    if (flags >= 0) {
        ::fcntl(descriptor, F_SETFD, flags | FD_CLOEXEC);
    }
}

int32_t MVP_FileStorageHDF5::ReadIntAttribute(hid_t location, const char* name, int32_t& value)
{
    OpenedAttribute opened;
    const int32_t status = OpenScalar(location, name, opened);
    if (status != 0 || !IsClass(opened, H5T_INTEGER)) {
        return status;
    }
    // Read wide, so that a value that does not fit is seen rather than
    // clipped by the conversion.
    int64_t wide = 0;
    if (H5Aread(opened.attribute.Id(), H5T_NATIVE_INT64, &wide) < 0 ||
        wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max()) {
        return missing;
    }
    value = static_cast<int32_t>(wide);
    return 0;
}

int32_t MVP_FileStorageHDF5::ReadUInt64Attribute(hid_t location, const char* name, uint32_t& low,
                                                 uint32_t& high)
{
    OpenedAttribute opened;
    const int32_t status = OpenScalar(location, name, opened);
    if (status != 0 || !IsClass(opened, H5T_INTEGER)) {
        return status;
    }
    uint64_t stamp = 0;
    if (H5Aread(opened.attribute.Id(), H5T_NATIVE_UINT64, &stamp) < 0) {
        return missing;
    }
    low = static_cast<uint32_t>(stamp);
    high = static_cast<uint32_t>(stamp >> 32);
    return 0;
}

int32_t MVP_FileStorageHDF5::ReadDoubleAttribute(hid_t location, const char* name, double& value)
{
    OpenedAttribute opened;
    const int32_t status = OpenScalar(location, name, opened);
    if (status != 0 || !IsClass(opened, H5T_FLOAT)) {
        return status;
    }
    double read = 0.0;
    if (H5Aread(opened.attribute.Id(), H5T_NATIVE_DOUBLE, &read) < 0) {
        return missing;
    }
    value = read;
    return 0;
}

int32_t MVP_FileStorageHDF5::ReadStringAttribute(hid_t location, const char* name, QString& value)
{
    OpenedAttribute opened;
    const int32_t status = OpenScalar(location, name, opened);
    if (status != 0) {
        return status;
    }
    value.clear();
    if (!IsClass(opened, H5T_STRING)) {
        return 0;
    }
    const size_t size = H5Tget_size(opened.type.Id());
    const H5T_cset_t characterSet = H5Tget_cset(opened.type.Id());
    if (H5Tis_variable_str(opened.type.Id()) != 0 || size == 0 || size > maxTextSize || characterSet < 0) {
        return missing;
    }
    // A memory type of the attribute's own size, padded with NULs, keeps
    // every character whatever padding the file's type has.
    const MVP_Hdf5Handle memoryType(H5Tcopy(H5T_C_S1), H5Tclose);
    std::vector<char> text(size + 1, '\0');
    if (!memoryType.IsValid() || H5Tset_size(memoryType.Id(), size) < 0 ||
        H5Tset_cset(memoryType.Id(), characterSet) < 0 ||
        H5Tset_strpad(memoryType.Id(), H5T_STR_NULLPAD) < 0 ||
        H5Aread(opened.attribute.Id(), memoryType.Id(), text.data()) < 0) {
        return missing;
    }
    const auto length = static_cast<qsizetype>(std::strlen(text.data()));
    value = characterSet == H5T_CSET_UTF8 ? QString::fromUtf8(text.data(), length)
                                          : QString::fromLatin1(text.data(), length);
    return 0;
}

QString MVP_FileStorageHDF5::Failure(const MVP_Hdf5Writer& writer)
{
    m_lost = m_lost || writer.Lost();
    return writer.Failed() ? ErrorText(MVP_StorageStatus::FileCorrupted, writer.Failure()) : QString();
}

int32_t MVP_FileStorageHDF5::Status(const MVP_Hdf5Writer& writer)
{
    m_lost = m_lost || writer.Lost();
    return writer.Failed() ? MVP_StorageStatus::FileCorrupted : MVP_StorageStatus::Success;
}

void MVP_FileStorageHDF5::WriteDate(MVP_Hdf5Writer& writer, const MVP_Hdf5Handle& group,
                                    const TraceMetaData& descriptor)
{
    const QStringList parts = {QString::number(descriptor.year),       QString::number(descriptor.month),
                               QString::number(descriptor.day),        QString::number(descriptor.hour),
                               QString::number(descriptor.minute),     QString::number(descriptor.second),
                               QString::number(descriptor.millisecond)};
    writer.Text(group, "date",
                QStringLiteral("%1-%2-%3T%4:%5:%6:%7")
                    .arg(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], parts[6]));
}

void MVP_FileStorageHDF5::WriteSegments(MVP_Hdf5Writer& writer, const MVP_Hdf5Handle& group, int acquisition,
                                        int channel, const TraceMetaData& descriptor,
                                        const MVP_SegmentEntry* entries, const void* const* buffers)
{
    const SampleTypes types = SampleTypesOf(descriptor.sampleSize);
    for (int index = 0; index < descriptor.nbrSegments && !writer.Failed(); ++index) {
        const MVP_SegmentEntry& entry = entries[index];
        const QString name = QStringLiteral("Segment.%1.ch%2.%3")
                                 .arg(QString::number(acquisition), QString::number(channel),
                                      QString::number(entry.segmentIndex));
        // Segments without samples have no bytes to point at.
        if (buffers[index] == nullptr && descriptor.nbrSamples > 0) {
            writer.Fail(QStringLiteral("Cannot write %1: no samples").arg(name));
        }
        MVP_Hdf5Handle dataset =
            writer.WriteColumn(group, name, types.file, types.memory, descriptor.nbrSamples, buffers[index]);
        writer.UInt32(dataset, "channel", channel);
        writer.UInt32(dataset, "segment", entry.segmentIndex);
        writer.Double(dataset, "t0", entry.t0);
        writer.UInt64(dataset, "timestamp", entry.TimeStamp());
        writer.Close(dataset, group, name);
    }
}

bool MVP_FileStorageHDF5::ReadSegment(hid_t group, unsigned acquisition, int channel, int segment,
                                      TraceMetaData& descriptor, MVP_SegmentEntry& entry, void* buffer,
                                      double& minimum, double& maximum, bool& failed)
{
    const MVP_Hdf5Handle dataset = OpenSegment(group, acquisition, channel, segment);
    if (!dataset.IsValid() || ReadDoubleAttribute(dataset.Id(), "t0", entry.t0) != 0 ||
        ReadUInt64Attribute(dataset.Id(), "timestamp", entry.timeStampLow, entry.timeStampHigh) != 0) {
        return false;
    }
    entry.segmentIndex = segment;
    entry.byteCount = descriptor.sampleSize * descriptor.nbrSamples;
    const MVP_Hdf5Handle type(H5Dget_type(dataset.Id()), H5Tclose);
    if (!type.IsValid() || !HasShapeOf(dataset.Id(), type.Id(), descriptor)) {
        return false;
    }
    // Samples are read in the native form of the descriptor's sample size.
    // Where that form holds the dataset's values, HDF5 converts whatever
    // byte order, sign or width the file has exactly; where it does not,
    // HDF5 would clip or truncate them, so the segment is refused.
    const int32_t form = FormOf(type.Id());
    const auto count = static_cast<size_t>(descriptor.nbrSamples);
    hid_t memoryType = -1;
    void (*scan)(const void*, size_t, double&, double&) = nullptr;
    if (descriptor.sampleSize == 1) {
        memoryType = H5T_NATIVE_INT8;
        scan = ScanExtremes<int8_t>;
    } else if (descriptor.sampleSize == 2) {
        memoryType = H5T_NATIVE_INT16;
        scan = ScanExtremes<int16_t>;
    } else if (descriptor.sampleSize == 4) {
        memoryType = H5T_NATIVE_INT32;
        scan = ScanExtremes<int32_t>;
    } else if (descriptor.sampleSize == 8) {
        memoryType = H5T_NATIVE_DOUBLE;
        scan = ScanExtremes<double>;
    }
    if (scan == nullptr || form == 0 || form > descriptor.sampleSize ||
        H5Dread(dataset.Id(), memoryType, H5S_ALL, H5S_ALL, H5P_DEFAULT, buffer) < 0) {
        failed = true;
        return true;
    }
    scan(buffer, count, minimum, maximum);
    return true;
}

int32_t MVP_FileStorageHDF5::ReadTimeChannel(int channel, int nbrAcquisitions, MVP_TimeDataChannel& record)
{
    const MVP_Hdf5Handle group =
        OpenGroup(m_file, QStringLiteral("/Header/Instrument/Channel.ch%1").arg(channel));
    if (!group.IsValid()) {
        return MVP_StorageStatus::ObjectMissing;
    }
    record.active = true;
    ReadIntAttribute(group.Id(), "channelId", record.channelId);
    ReadStringAttribute(group.Id(), "channelName", record.channelName);
    ReadStringAttribute(group.Id(), "unit", record.unit);
    ReadDoubleAttribute(group.Id(), "timeOffset", record.timeOffset);
    ReadDoubleAttribute(group.Id(), "time2ndOffset", record.time2ndOffset);
    const int32_t result = ReadDoubleAttribute(group.Id(), "time3rdOffset", record.time3rdOffset);
    for (int acquisition = 1; acquisition <= nbrAcquisitions; ++acquisition) {
        const QString path = QStringLiteral("/Acquisition.%1/Time.1.ch%2")
                                 .arg(QString::number(acquisition), QString::number(channel));
        if (!LinkExists(m_file, path)) {
            return MVP_StorageStatus::ObjectMissing;
        }
        const MVP_Hdf5Handle dataset = OpenDataset(m_file, path);
        const MVP_Hdf5Handle space(dataset.IsValid() ? H5Dget_space(dataset.Id()) : -1, H5Sclose);
        std::vector<double> values(1);
        if (!space.IsValid() || H5Sget_simple_extent_npoints(space.Id()) != 1 ||
            H5Dread(dataset.Id(), H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) < 0) {
            return MVP_StorageStatus::FileCorrupted;
        }
        record.values = std::move(values);
    }
    return result;
}

QString MVP_FileStorageHDF5::Corrupted()
{
    return ErrorText(MVP_StorageStatus::FileCorrupted,
                     QCoreApplication::translate("MVP_FileStorageHDF5", "File corrupted"));
}
