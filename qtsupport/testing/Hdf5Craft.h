#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>
#include <hdf5.h>

#include <vector>

// Changes a file the way a damaged or foreign file would differ from ours,
// through the HDF5 library itself.
class Hdf5Craft
{
public:
    explicit Hdf5Craft(const QString& path)
        : m_file(H5Fopen(QFile::encodeName(path).constData(), H5F_ACC_RDWR, H5P_DEFAULT))
    {
        EXPECT_GE(m_file, 0);
    }
    ~Hdf5Craft() { H5Fclose(m_file); }
    Hdf5Craft(const Hdf5Craft&) = delete;
    Hdf5Craft& operator=(const Hdf5Craft&) = delete;

    hid_t File() const { return m_file; }

    // Replaces (or adds) an attribute of the object at a path.
    void Attribute(const char* object, const char* name, hid_t type, const std::vector<hsize_t>& dimensions,
                   const void* data) const
    {
        if (H5Aexists_by_name(m_file, object, name, H5P_DEFAULT) > 0) {
            EXPECT_GE(H5Adelete_by_name(m_file, object, name, H5P_DEFAULT), 0);
        }
        const hid_t space = Space(dimensions);
        const hid_t attribute =
            H5Acreate_by_name(m_file, object, name, type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        EXPECT_GE(attribute, 0);
        EXPECT_GE(H5Awrite(attribute, type, data), 0);
        H5Aclose(attribute);
        H5Sclose(space);
    }

    // A scalar fixed-length string of the size, character set and padding
    // given, holding the bytes given.
    void Text(const char* object, const char* name, const QByteArray& bytes, size_t size,
              H5T_str_t padding = H5T_STR_NULLTERM, H5T_cset_t characterSet = H5T_CSET_ASCII) const
    {
        const hid_t type = H5Tcopy(H5T_C_S1);
        H5Tset_size(type, size);
        H5Tset_strpad(type, padding);
        H5Tset_cset(type, characterSet);
        QByteArray stored = bytes;
        stored.resize(static_cast<qsizetype>(size), padding == H5T_STR_SPACEPAD ? ' ' : '\0');
        Attribute(object, name, type, {}, stored.constData());
        H5Tclose(type);
    }

    void UInt32(const char* object, const char* name, uint32_t value) const
    {
        Attribute(object, name, H5T_STD_U32LE, {}, &value);
    }

    void Int32(const char* object, const char* name, int32_t value) const
    {
        Attribute(object, name, H5T_STD_I32LE, {}, &value);
    }

    void Double(const char* object, const char* name, double value) const
    {
        Attribute(object, name, H5T_IEEE_F64LE, {}, &value);
    }

    // Replaces a dataset of the file type given with data of the memory
    // type given, with the attributes a segment carries.
    void Dataset(const char* path, hid_t fileType, hid_t memoryType, const std::vector<hsize_t>& dimensions,
                 const void* data, bool segmentAttributes = true) const
    {
        if (H5Lexists(m_file, path, H5P_DEFAULT) > 0) {
            EXPECT_GE(H5Ldelete(m_file, path, H5P_DEFAULT), 0);
        }
        const hid_t space = Space(dimensions);
        const hid_t dataset =
            H5Dcreate2(m_file, path, fileType, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        EXPECT_GE(dataset, 0);
        EXPECT_GE(H5Dwrite(dataset, memoryType, H5S_ALL, H5S_ALL, H5P_DEFAULT, data), 0);
        H5Dclose(dataset);
        H5Sclose(space);
        if (segmentAttributes) {
            Double(path, "t0", 0.0);
            const uint64_t stamp = 0;
            Attribute(path, "timestamp", H5T_STD_U64LE, {}, &stamp);
        }
    }

    // Replaces a dataset with one of 16-bit samples in one column, with the
    // attributes a segment carries, whose creation properties are made
    // ready by the function given (where its data lie).
    template <typename Prepare> void DatasetLaidOut(const char* path, hsize_t rows, Prepare prepare) const
    {
        if (H5Lexists(m_file, path, H5P_DEFAULT) > 0) {
            EXPECT_GE(H5Ldelete(m_file, path, H5P_DEFAULT), 0);
        }
        const hid_t creation = H5Pcreate(H5P_DATASET_CREATE);
        prepare(creation);
        const hid_t space = Space({rows, 1});
        const hid_t dataset =
            H5Dcreate2(m_file, path, H5T_STD_I16LE, space, H5P_DEFAULT, creation, H5P_DEFAULT);
        EXPECT_GE(dataset, 0);
        H5Dclose(dataset);
        H5Sclose(space);
        H5Pclose(creation);
        Double(path, "t0", 0.0);
        const uint64_t stamp = 0;
        Attribute(path, "timestamp", H5T_STD_U64LE, {}, &stamp);
    }

    void Delete(const char* path) const { EXPECT_GE(H5Ldelete(m_file, path, H5P_DEFAULT), 0); }

    // Replaces (or adds) the link at a path with one to the root group of
    // another file.
    void ExternalLink(const char* path, const QString& file) const
    {
        if (H5Lexists(m_file, path, H5P_DEFAULT) > 0) {
            EXPECT_GE(H5Ldelete(m_file, path, H5P_DEFAULT), 0);
        }
        EXPECT_GE(H5Lcreate_external(QFile::encodeName(file).constData(), "/", m_file, path, H5P_DEFAULT,
                                     H5P_DEFAULT),
                  0);
    }

    void Group(const char* path) const
    {
        const hid_t group = H5Gcreate2(m_file, path, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        EXPECT_GE(group, 0);
        H5Gclose(group);
    }

private:
    static hid_t Space(const std::vector<hsize_t>& dimensions)
    {
        return dimensions.empty()
                   ? H5Screate(H5S_SCALAR)
                   : H5Screate_simple(static_cast<int>(dimensions.size()), dimensions.data(), nullptr);
    }

    hid_t m_file;
};
