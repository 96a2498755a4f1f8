#include "MVP_Hdf5Writer.h"

#include <hdf5.h>

#include <cerrno>
#include <limits>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/resource.h>

namespace {

uint64_t FileSizeLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return std::numeric_limits<uint64_t>::max();
    }
    return limit.rlim_cur;
}

} // namespace

MVP_Hdf5Writer::MVP_Hdf5Writer(hid_t file, uint64_t& reserved)
    : m_file(file), m_reserved(reserved), m_sizeLimit(FileSizeLimit())
{}

int MVP_Hdf5Writer::Descriptor(hid_t file)
{
    const MVP_Hdf5Handle access(H5Fget_access_plist(file), H5Pclose);
    void* handle = nullptr;
    if (!access.IsValid() || H5Pget_driver(access.Id()) != H5FD_SEC2 ||
        H5Fget_vfd_handle(file, access.Id(), &handle) < 0 || handle == nullptr) {
        return -1;
    }
    return *static_cast<const int*>(handle);
}

int MVP_Hdf5Writer::FileDescriptor()
{
    if (m_descriptor == -2) {
        m_descriptor = Descriptor(m_file);
    }
    return m_descriptor;
}

// Every block HDF5 writes lies below the end of what it has placed in the
// file: where the file may grow that far and the disk has reserved the
// blocks up to there (which leaves the file's size and bytes as they are),
// no write of a close can fail. The blocks are reserved a step ahead, as
// one call for each segment would cost a third of the write; the storage
// gives back those past the file's end when it closes the file. A disk
// that cannot reserve blocks is not asked.
bool MVP_Hdf5Writer::HasRoom()
{
    haddr_t end = 0;
    if (H5Fget_eoa(m_file, &end) < 0) {
        return true;
    }
    if (end > m_sizeLimit) {
        return false;
    }
    if (end <= m_reserved) {
        return true;
    }
    if (FileDescriptor() < 0) {
        m_reserved = end;
        return true;
    }
    for (const uint64_t ahead : {ReserveAhead, uint64_t{0}}) {
        int reserved = 0;
        do {
            reserved = ::fallocate(m_descriptor, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(m_reserved),
                                   static_cast<off_t>(end + ahead - m_reserved));
        } while (reserved != 0 && errno == EINTR);
        if (reserved == 0 || errno == EOPNOTSUPP || errno == ENOSYS) {
            m_reserved = reserved == 0 ? end + ahead : end;
            return true;
        }
    }
    return false;
}

bool MVP_Hdf5Writer::FootprintOf(hid_t group, Footprint& footprint)
{
    H5O_info_t info{};
    if (H5Oget_info2(group, &info, H5O_INFO_HDR | H5O_INFO_META_SIZE) < 0) {
        return false;
    }
    footprint = {info.hdr.space.total, info.hdr.nchunks, info.meta_size.obj.index_size,
                 info.meta_size.obj.heap_size};
    return true;
}

// A group an earlier writer closed lies whole in the file below its size:
// where its header, index and heap have kept their sizes, HDF5 has kept
// them where they are (it moves one only as it grows or shrinks it), and
// its close rewrites those bytes in place, which needs no room on the disk
// (as long as the file may still be as large as it is).
bool MVP_Hdf5Writer::LiesAsWritten(hid_t group)
{
    if (group < 0 || group != m_opened) {
        return false;
    }
    const int descriptor = FileDescriptor();
    Footprint footprint;
    struct stat status
    {
    };
    return FootprintOf(group, footprint) && footprint == m_openedFootprint && descriptor >= 0 &&
           ::fstat(descriptor, &status) == 0 && static_cast<uint64_t>(status.st_size) <= m_sizeLimit;
}

bool MVP_Hdf5Writer::Closed(MVP_Hdf5Handle& object, hid_t location, const QString& name)
{
    bool written = true;
    if (object.IsValid() && !HasRoom() && !LiesAsWritten(object.Id())) {
        // The group of a member dropped is judged before the drop: a group
        // grown for the member and shrunk again at its unlink has its
        // sizes back, not its place.
        if (!LiesAsWritten(location)) {
            m_opened = -1;
        }
        H5Ldelete(location, name.toLatin1().constData(), H5P_DEFAULT);
        written = false;
    }
    if (object.Id() == m_opened) {
        m_opened = -1;
    }
    written = object.CloseChecked() && written;
    m_lost = m_lost || !written;
    return written;
}

MVP_Hdf5Handle MVP_Hdf5Writer::Untimed(hid_t propertyClass)
{
    MVP_Hdf5Handle creation(H5Pcreate(propertyClass), H5Pclose);
    if (creation.IsValid() && H5Pset_obj_track_times(creation.Id(), 0) < 0) {
        return {};
    }
    return creation;
}

MVP_Hdf5Handle& MVP_Hdf5Writer::Creation(MVP_Hdf5Handle& held, hid_t propertyClass)
{
    if (!held.IsValid()) {
        held = Untimed(propertyClass);
    }
    return held;
}

const MVP_Hdf5Handle& MVP_Hdf5Writer::CompactCreation()
{
    if (!m_compactCreation.IsValid()) {
        m_compactCreation = Untimed(H5P_DATASET_CREATE);
        if (m_compactCreation.IsValid() && H5Pset_layout(m_compactCreation.Id(), H5D_COMPACT) < 0) {
            m_compactCreation = {};
        }
    }
    return m_compactCreation;
}

void MVP_Hdf5Writer::Fail(const QString& failure)
{
    if (!Failed()) {
        m_failure = failure;
    }
}

void MVP_Hdf5Writer::Close(MVP_Hdf5Handle& object, const QString& path)
{
    if (!Closed(object, m_file, path)) {
        Fail(QStringLiteral("Cannot write %1").arg(path));
    }
}

void MVP_Hdf5Writer::Close(MVP_Hdf5Handle& member, const MVP_Hdf5Handle& group, const QString& name)
{
    if (!Closed(member, group.Id(), name)) {
        Fail(QStringLiteral("Cannot write %1/%2").arg(NameOf(group), name));
    }
}

bool MVP_Hdf5Writer::Exists(const QString& path)
{
    return !Failed() && H5Lexists(m_file, path.toLatin1().constData(), H5P_DEFAULT) > 0;
}

bool MVP_Hdf5Writer::AttributeExists(const MVP_Hdf5Handle& object, const char* name)
{
    return !Failed() && H5Aexists(object.Id(), name) > 0;
}

MVP_Hdf5Handle MVP_Hdf5Writer::CreateGroup(const QString& path)
{
    if (Failed()) {
        return {};
    }
    const MVP_Hdf5Handle& creation = Creation(m_groupCreation, H5P_GROUP_CREATE);
    MVP_Hdf5Handle group(H5Gcreate2(m_file, path.toLatin1().constData(), H5P_DEFAULT,
                                    creation.IsValid() ? creation.Id() : H5P_DEFAULT, H5P_DEFAULT),
                         H5Gclose);
    if (!group.IsValid()) {
        Fail(QStringLiteral("Cannot create %1").arg(path));
    }
    return group;
}

MVP_Hdf5Handle MVP_Hdf5Writer::OpenGroup(const QString& path)
{
    if (Failed()) {
        return {};
    }
    MVP_Hdf5Handle group(H5Gopen2(m_file, path.toLatin1().constData(), H5P_DEFAULT), H5Gclose);
    if (!group.IsValid()) {
        Fail(QStringLiteral("Cannot open %1").arg(path));
    }
    m_opened = group.IsValid() && FootprintOf(group.Id(), m_openedFootprint) ? group.Id() : -1;
    return group;
}

void MVP_Hdf5Writer::Text(const MVP_Hdf5Handle& object, const char* name, const QByteArray& text)
{
    if (Failed()) {
        return;
    }
    // HDF5 has no string type of size 0: an empty text is one NUL byte.
    const QByteArray stored = text.isEmpty() ? QByteArray(1, '\0') : text;
    const MVP_Hdf5Handle type(H5Tcopy(H5T_C_S1), H5Tclose);
    if (!type.IsValid() || H5Tset_size(type.Id(), static_cast<size_t>(stored.size())) < 0) {
        Fail(
            QStringLiteral("Cannot write attribute %1 of %2").arg(QString::fromLatin1(name), NameOf(object)));
        return;
    }
    Attribute(object, name, type.Id(), type.Id(), stored.constData());
}

void MVP_Hdf5Writer::Text(const MVP_Hdf5Handle& object, const char* name, const QString& text)
{
    Text(object, name, text.toLatin1());
}

void MVP_Hdf5Writer::UInt32(const MVP_Hdf5Handle& object, const char* name, int64_t value)
{
    if (value < 0 || value > std::numeric_limits<uint32_t>::max()) {
        Fail(QStringLiteral("Cannot write attribute %1 of %2: %3 is out of range")
                 .arg(QString::fromLatin1(name), NameOf(object), QString::number(value)));
        return;
    }
    const auto stored = static_cast<uint32_t>(value);
    Attribute(object, name, H5T_STD_U32LE, H5T_NATIVE_UINT32, &stored);
}

void MVP_Hdf5Writer::UInt16(const MVP_Hdf5Handle& object, const char* name, uint16_t value)
{
    Attribute(object, name, H5T_STD_U16LE, H5T_NATIVE_UINT16, &value);
}

void MVP_Hdf5Writer::UInt64(const MVP_Hdf5Handle& object, const char* name, uint64_t value)
{
    Attribute(object, name, H5T_STD_U64LE, H5T_NATIVE_UINT64, &value);
}

void MVP_Hdf5Writer::Double(const MVP_Hdf5Handle& object, const char* name, double value)
{
    Attribute(object, name, H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, &value);
}

MVP_Hdf5Handle MVP_Hdf5Writer::WriteColumn(const MVP_Hdf5Handle& group, const QString& name, hid_t fileType,
                                           hid_t memoryType, int64_t rows, const void* data)
{
    if (Failed()) {
        return {};
    }
    const hsize_t dimensions[2] = {static_cast<hsize_t>(rows), 1};
    const MVP_Hdf5Handle space(H5Screate_simple(2, dimensions, nullptr), H5Sclose);
    MVP_Hdf5Handle dataset;
    const size_t bytes = static_cast<size_t>(rows) * H5Tget_size(fileType);
    const MVP_Hdf5Handle& creation =
        bytes <= CompactBytes ? CompactCreation() : Creation(m_datasetCreation, H5P_DATASET_CREATE);
    if (space.IsValid()) {
        dataset = MVP_Hdf5Handle(H5Dcreate2(group.Id(), name.toLatin1().constData(), fileType, space.Id(),
                                            H5P_DEFAULT, creation.IsValid() ? creation.Id() : H5P_DEFAULT,
                                            H5P_DEFAULT),
                                 H5Dclose);
    }
    if (!dataset.IsValid()) {
        Fail(QStringLiteral("Cannot write %1/%2").arg(NameOf(group), name));
        return {};
    }
    if (H5Dwrite(dataset.Id(), memoryType, H5S_ALL, H5S_ALL, H5P_DEFAULT, data) < 0) {
        Close(dataset, group, name);
        Fail(QStringLiteral("Cannot write %1/%2").arg(NameOf(group), name));
        m_lost = true;
        return {};
    }
    return dataset;
}

void MVP_Hdf5Writer::Attribute(const MVP_Hdf5Handle& object, const char* name, hid_t fileType,
                               hid_t memoryType, const void* value)
{
    if (Failed()) {
        return;
    }
    if (!m_scalar.IsValid()) {
        m_scalar = MVP_Hdf5Handle(H5Screate(H5S_SCALAR), H5Sclose);
    }
    MVP_Hdf5Handle attribute;
    if (m_scalar.IsValid() && object.IsValid()) {
        attribute = MVP_Hdf5Handle(
            H5Acreate2(object.Id(), name, fileType, m_scalar.Id(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
    }
    if (!attribute.IsValid() || H5Awrite(attribute.Id(), memoryType, value) < 0) {
        Fail(
            QStringLiteral("Cannot write attribute %1 of %2").arg(QString::fromLatin1(name), NameOf(object)));
    }
}

QString MVP_Hdf5Writer::NameOf(const MVP_Hdf5Handle& object)
{
    const ssize_t length = object.IsValid() ? H5Iget_name(object.Id(), nullptr, 0) : -1;
    if (length <= 0) {
        return QStringLiteral("?");
    }
    std::vector<char> name(static_cast<size_t>(length) + 1);
    H5Iget_name(object.Id(), name.data(), name.size());
    return QString::fromLatin1(name.data());
}
