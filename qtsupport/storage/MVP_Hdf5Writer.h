#pragma once

#include "MVP_Hdf5Handle.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// Writes the objects of one HDF5 file and keeps the first one HDF5 refused:
// after a failure every further write does nothing, so a writer can state a
// whole layout and ask once at the end. Attributes are scalar, texts
// fixed-length ASCII strings as long as the text (one NUL byte for an empty
// text), numbers of the named little-endian file types. Groups and datasets
// carry no times (HDF5 stamps each with its creation by default): two files
// of equal contents are equal in bytes, whenever they were written.
class MVP_Hdf5Writer
{
public:
    // The file's blocks reserved on the disk end at reserved, which the
    // writer moves on as it reserves more: the caller keeps it for the
    // file from one writer to the next, as the blocks stay reserved until
    // the file's close gives back those past its end, and a walk over all
    // of a large file's blocks at each writer would cost more than a small
    // write.
    MVP_Hdf5Writer(hid_t file, uint64_t& reserved);

    bool Failed() const { return !m_failure.isEmpty(); }
    // "Cannot ..." naming the object, empty while nothing failed.
    const QString& Failure() const { return m_failure; }
    // Marks a failure found by the caller.
    void Fail(const QString& failure);

    // Whether the file itself refused what the writer wrote (a close
    // failed, or the disk has no room for what a close writes): nothing
    // more should be written to it.
    bool Lost() const { return m_lost; }

    // Closes a group or dataset the writer made: the file is written with
    // eviction at close, so this is where its header goes to the disk, and
    // a refusal fails the write naming the object by its path.
    //
    // HDF5 keeps a group whose close failed half taken down and touches it
    // again at its own clean-up, once the file is gone, which crashes the
    // process; and after the first failed write it refuses every later
    // flush of the file, so that a group open over a dataset whose close
    // failed cannot close either. So an object closes only where the disk
    // holds all that HDF5 placed in the file; otherwise it is unlinked
    // first, and its close drops it unwritten. A group the writer only
    // opened holds what earlier writes stored: where it still lies as it
    // was written out, it closes in place instead (members this writer
    // stored in it stay, one dropped is gone).
    void Close(MVP_Hdf5Handle& object, const QString& path);
    // The same for a member of a group that is still open, named in a
    // failure as WriteColumn names it.
    void Close(MVP_Hdf5Handle& member, const MVP_Hdf5Handle& group, const QString& name);

    bool Exists(const QString& path);
    bool AttributeExists(const MVP_Hdf5Handle& object, const char* name);
    MVP_Hdf5Handle CreateGroup(const QString& path);
    MVP_Hdf5Handle OpenGroup(const QString& path);

    void Text(const MVP_Hdf5Handle& object, const char* name, const QByteArray& text);
    void Text(const MVP_Hdf5Handle& object, const char* name, const QString& text);
    // Refuses a value outside 0 .. 2^32 - 1.
    void UInt32(const MVP_Hdf5Handle& object, const char* name, int64_t value);
    void UInt16(const MVP_Hdf5Handle& object, const char* name, uint16_t value);
    void UInt64(const MVP_Hdf5Handle& object, const char* name, uint64_t value);
    void Double(const MVP_Hdf5Handle& object, const char* name, double value);

    // A dataset of dimensions [rows, 1] written whole from data: up to
    // CompactBytes of data lie in the dataset's header, which is written
    // with them in one go (about a third less per dataset than a separate
    // block); larger data lie contiguously beside it. Readers see the same.
    MVP_Hdf5Handle WriteColumn(const MVP_Hdf5Handle& group, const QString& name, hid_t fileType,
                               hid_t memoryType, int64_t rows, const void* data);

    // A creation property list of the class (a file's, a group's, a
    // dataset's) that records no object times; invalid when HDF5 refuses.
    static MVP_Hdf5Handle Untimed(hid_t propertyClass);
    // The descriptor HDF5 writes an open file through; -1 where the file's
    // driver is not the default one, whose handle alone is a descriptor.
    static int Descriptor(hid_t file);

private:
    // The file's descriptor, looked up once.
    int FileDescriptor();
    void Attribute(const MVP_Hdf5Handle& object, const char* name, hid_t fileType, hid_t memoryType,
                   const void* value);
    static QString NameOf(const MVP_Hdf5Handle& object);
    bool HasRoom();
    // The space a group's own structures take in the file: its header and
    // its index of member names with their heap.
    struct Footprint
    {
        hsize_t header = 0;
        unsigned chunks = 0;
        hsize_t index = 0;
        hsize_t heap = 0;
        bool operator==(const Footprint&) const = default;
    };
    static bool FootprintOf(hid_t group, Footprint& footprint);
    // Whether the group opened last still lies as it was written out, where
    // its close rewrites it in place.
    bool LiesAsWritten(hid_t group);
    // Closes the object named so at the location, unlinked first where the
    // disk has no room for it; false when it was not written.
    bool Closed(MVP_Hdf5Handle& object, hid_t location, const QString& name);
    static MVP_Hdf5Handle& Creation(MVP_Hdf5Handle& held, hid_t propertyClass);
    const MVP_Hdf5Handle& CompactCreation();

    // Well below the 64 KB a dataset's header can hold.
    static constexpr size_t CompactBytes = 16 * 1024;
    // How far past what HDF5 placed in the file its blocks are reserved.
    static constexpr uint64_t ReserveAhead = 1024 * 1024;

    hid_t m_file;
    QString m_failure;
    bool m_lost = false;
    // The end of the file's blocks reserved on the disk so far, the size
    // the process may give a file, and the file's descriptor (-2 before
    // it is looked up).
    uint64_t& m_reserved;
    uint64_t m_sizeLimit;
    int m_descriptor = -2;
    // The group this writer opened, which an earlier writer wrote out whole,
    // and its footprint then; -1 when none is open, or it no longer lies as
    // it was written.
    hid_t m_opened = -1;
    Footprint m_openedFootprint;
    // The space of every attribute, made once: a writer states thousands.
    MVP_Hdf5Handle m_scalar;
    // The creation lists of groups and datasets, made once each.
    MVP_Hdf5Handle m_groupCreation;
    MVP_Hdf5Handle m_datasetCreation;
    MVP_Hdf5Handle m_compactCreation;
};
