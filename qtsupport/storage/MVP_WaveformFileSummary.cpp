#include "MVP_WaveformFileSummary.h"

#include "MVP_FileStorageHDF5.h"
#include "MVP_Hdf5Handle.h"
#include "MVP_StorageStatus.h"
#include "MVP_WriteOnlyFileStorage.h"

#include <hdf5.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

namespace {

// HDF5 prints the error stack of a failed call unless its automatic report
// is switched off. Here a failure is an answer, so the report is off for
// the scope; it comes back when the scope ends, also when an exception
// (memory running out) leaves it, since the report is the process's: left
// off, no later HDF5 failure anywhere in the process would print.
class QuietHdf5Errors
{
public:
    QuietHdf5Errors()
    {
#ifndef H5_NO_DEPRECATED_SYMBOLS
        static_cast<void>(H5Eauto_is_v2(H5E_DEFAULT, &m_isV2));
        if (m_isV2 == 0) {
            static_cast<void>(H5Eget_auto1(&m_function1, &m_data));
            static_cast<void>(H5Eset_auto1(nullptr, nullptr));
            return;
        }
#endif
        static_cast<void>(H5Eget_auto2(H5E_DEFAULT, &m_function2, &m_data));
        static_cast<void>(H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr));
    }
    ~QuietHdf5Errors()
    {
#ifndef H5_NO_DEPRECATED_SYMBOLS
        if (m_isV2 == 0) {
            static_cast<void>(H5Eset_auto1(m_function1, m_data));
            return;
        }
#endif
        static_cast<void>(H5Eset_auto2(H5E_DEFAULT, m_function2, m_data));
    }
    QuietHdf5Errors(const QuietHdf5Errors&) = delete;
    QuietHdf5Errors& operator=(const QuietHdf5Errors&) = delete;

private:
    unsigned m_isV2 = 1;
#ifndef H5_NO_DEPRECATED_SYMBOLS
    H5E_auto1_t m_function1 = nullptr;
#endif
    H5E_auto2_t m_function2 = nullptr;
    void* m_data = nullptr;
};

// The attribute when it is scalar and of that class.
bool IsScalarOfClass(hid_t location, const char* name, H5T_class_t wanted)
{
    if (H5Aexists(location, name) <= 0) {
        return false;
    }
    const MVP_Hdf5Handle attribute(H5Aopen(location, name, H5P_DEFAULT), H5Aclose);
    const MVP_Hdf5Handle type(H5Aget_type(attribute.Id()), H5Tclose);
    const MVP_Hdf5Handle space(H5Aget_space(attribute.Id()), H5Sclose);
    return attribute.IsValid() && type.IsValid() && space.IsValid() && H5Tget_class(type.Id()) == wanted &&
           H5Sget_simple_extent_ndims(space.Id()) == 0;
}

bool ReadInt(hid_t location, const char* name, int& value)
{
    int32_t read = 0;
    if (!IsScalarOfClass(location, name, H5T_INTEGER) ||
        MVP_FileStorageHDF5::ReadIntAttribute(location, name, read) != 0) {
        return false;
    }
    value = read;
    return true;
}

bool ReadText(hid_t location, const char* name, QString& value)
{
    return IsScalarOfClass(location, name, H5T_STRING) &&
           MVP_FileStorageHDF5::ReadStringAttribute(location, name, value) == 0;
}

} // namespace

MVP_WaveformFileSummary::~MVP_WaveformFileSummary()
{
    if (m_fileId >= 0) {
        H5Fclose(m_fileId);
    }
}

QString MVP_WaveformFileSummary::Open(const QString& path)
{
    const QString native = QDir::toNativeSeparators(path);
    if (m_fileId >= 0) {
        H5Fclose(m_fileId);
        m_fileId = -1;
    }
    // What an earlier file gave must not pass for this one's when it fails.
    channelCount = 0;
    acquisitionCount = 0;
    serialNumber.clear();
    instrumentName.clear();
    // Only a regular file is opened: HDF5's open of a pipe waits until a
    // writer comes, and holds the client's load of waveforms with it.
    if (QFileInfo(native).isFile() && H5check() >= 0) {
        const QuietHdf5Errors quiet;
        m_fileId = H5Fopen(native.toLocal8Bit().constData(), H5F_ACC_RDONLY, H5P_DEFAULT);
    }
    if (m_fileId < 0) {
        return MVP_WriteOnlyFileStorage::ErrorText(MVP_StorageStatus::FileCorrupted,
                                                   QStringLiteral("Cannot open %1").arg(native));
    }
    MVP_FileStorageHDF5::KeepFromStartedPrograms(m_fileId);
    bool read = false;
    // A missing attribute is an answer here, not a fault to print.
    {
        const QuietHdf5Errors quiet;
        read = ReadSummary();
    }
    return read ? QString()
                : MVP_WriteOnlyFileStorage::ErrorText(MVP_StorageStatus::FileCorrupted,
                                                      QStringLiteral("File corrupted"));
}

int MVP_WaveformFileSummary::ChannelGroupCount() const
{
    H5G_info_t info{};
    herr_t status = -1;
    {
        const QuietHdf5Errors quiet;
        const MVP_Hdf5Handle instrument =
            MVP_FileStorageHDF5::OpenGroup(m_fileId, QStringLiteral("Header/Instrument"));
        status = instrument.IsValid() ? H5Gget_info(instrument.Id(), &info) : -1;
    }
    return status < 0 ? 0 : static_cast<int>(std::min<hsize_t>(info.nlinks, std::numeric_limits<int>::max()));
}

std::vector<int> MVP_WaveformFileSummary::ChannelGroupPositions() const
{
    const int count = ChannelGroupCount();
    std::vector<std::pair<uint64_t, int>> keyed;
    {
        const QuietHdf5Errors quiet;
        const MVP_Hdf5Handle instrument =
            MVP_FileStorageHDF5::OpenGroup(m_fileId, QStringLiteral("Header/Instrument"));
        for (int position = 0; instrument.IsValid() && position < count; ++position) {
            const auto index = static_cast<hsize_t>(position);
            const ssize_t length = H5Lget_name_by_idx(instrument.Id(), ".", H5_INDEX_NAME, H5_ITER_INC, index,
                                                      nullptr, 0, H5P_DEFAULT);
            std::vector<char> name(static_cast<size_t>(std::max<ssize_t>(length, 0)) + 1, '\0');
            if (length > 0) {
                H5Lget_name_by_idx(instrument.Id(), ".", H5_INDEX_NAME, H5_ITER_INC, index, name.data(),
                                   name.size(), H5P_DEFAULT);
            }
            const QString text = QString::fromLatin1(name.data());
            bool numbered = false;
            const uint32_t channel =
                text.startsWith(QLatin1String("Channel.ch")) ? text.mid(10).toUInt(&numbered) : 0;
            keyed.emplace_back(numbered ? channel : uint64_t{UINT32_MAX} + 1, position);
        }
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& left, const auto& right) { return left.first < right.first; });
    std::vector<int> positions;
    positions.reserve(keyed.size());
    for (const auto& [channel, position] : keyed) {
        positions.push_back(position);
    }
    return positions;
}

bool MVP_WaveformFileSummary::ReadSummary()
{
    const MVP_Hdf5Handle header = MVP_FileStorageHDF5::OpenGroup(m_fileId, QStringLiteral("/Header"));
    if (!header.IsValid() || !ReadInt(header.Id(), "nAcquisitions", acquisitionCount) ||
        !ReadInt(header.Id(), "nChannels", channelCount)) {
        return false;
    }
    const MVP_Hdf5Handle instrument =
        MVP_FileStorageHDF5::OpenGroup(m_fileId, QStringLiteral("Header/Instrument"));
    return instrument.IsValid() && ReadText(instrument.Id(), "serialNumber", serialNumber) &&
           ReadText(instrument.Id(), "instrumentName", instrumentName);
}
