#pragma once

#include "MVP_FileStorage.h"

#include <H5Ipublic.h>

#include <cstdint>

struct MVP_DelaySettingsRecord;
struct MVP_TimeDataChannel;
class MVP_Hdf5Handle;
class MVP_Hdf5Writer;

// Waveform, time-to-digital converter and delay-generator files in HDF5.
// A waveform file holds "/Header" (with "Instrument", "RunParameters" and
// one "Channel.ch<N>" group per stored channel) and one "/Acquisition.<a>"
// group per acquisition with one dataset "Segment.<a>.ch<N>.<segment>" of
// [samples, 1] per channel and segment. Writers check every HDF5 result:
// the first object HDF5 refuses ends the write with an error naming it.
// Readers take the file as outside input: every size, count and type is
// checked before it drives a read. Not thread-safe, as the HDF5 library
// linked is not: one thread at a time may call into HDF5.
class MVP_FileStorageHDF5 : public MVP_FileStorage
{
public:
    // Creates (replacing an existing file) or opens read-only.
    MVP_FileStorageHDF5(const QString& path, bool create);
    ~MVP_FileStorageHDF5() override;

    bool IsOpen() const override;
    void Close();
    // Closes the file (the last of it goes to the disk there): empty when it
    // was written out, the error text of a writer when HDF5 could not,
    // then or at an earlier Close. A writer that must know the file holds
    // what it wrote ends it here rather than by destroying it.
    QString Finish();
    // Whether another program holds the file open under its lock (a reader
    // or writer of it): a create over it fails once the file is lost.
    static bool HeldByAnotherOpen(const QByteArray& name);

    int32_t WriteTimeData(const MVP_TimeDataRecord& record) override;
    QString WriteHeader(const QString& serialNumber, int nbrChannels, int nbrAcquisitions,
                        const TraceMetaData& descriptor) override;
    QString WriteChannelHeader(int channel, const TraceMetaData& descriptor) override;
    // Throws Z_Exception "Sample size not supported" for a sample size other
    // than 1, 2, 4 or 8; the other writers of segments too.
    QString WriteAcquisition(int acquisition, int channel, const TraceMetaData& descriptor,
                             const MVP_SegmentEntry* entries, const void* const* buffers) override;
    // The acquisition groups 1 to n, each with its number.
    QString CreateAcquisitionGroups(int count);
    // One channel into an acquisition group that exists; writeDate for the
    // first channel stored of each acquisition.
    QString WriteAcquisitionChannel(int acquisition, int channel, const TraceMetaData& descriptor,
                                    const MVP_SegmentEntry* entries, const void* const* buffers,
                                    bool writeDate);
    int32_t WriteDelaySettings(const MVP_DelaySettingsRecord& record);

    QString ReadChannelHeader(int channel, bool byIndex, QString& traceId, TraceMetaData& descriptor,
                              unsigned acquisition) override;
    QString ReadAcquisition(unsigned acquisition, int channel, TraceMetaData& descriptor,
                            MVP_SegmentEntry* entries, void** buffers) override;
    int32_t ReadTimeData(MVP_TimeDataRecord& record);
    // Whether every segment of the channel in the acquisition is stored with
    // the descriptor's samples, none wider than its sample size. A caller
    // that sizes its buffers from the header asks first: the header's counts
    // alone may announce gigabytes that the file does not hold.
    bool HoldsSegments(unsigned acquisition, int channel, const TraceMetaData& descriptor) const;

    // Scalar attribute readers: 0 when read, a negative status for a
    // missing attribute or a failed read, the number of dimensions of an
    // attribute that is not scalar. An attribute of another class leaves
    // the output unchanged (a text reads as empty) and gives 0. An integer
    // must fit the output.
    static int32_t ReadIntAttribute(hid_t location, const char* name, int32_t& value);
    static int32_t ReadUInt64Attribute(hid_t location, const char* name, uint32_t& low, uint32_t& high);
    static int32_t ReadDoubleAttribute(hid_t location, const char* name, double& value);
    static int32_t ReadStringAttribute(hid_t location, const char* name, QString& value);

    // Access properties of that class (links, groups, datasets) that follow
    // no link to another file; an invalid handle where they cannot be made,
    // with which every access fails.
    static MVP_Hdf5Handle WithinTheFile(hid_t accessClass);
    // The group at a path within the file; an invalid handle where the path
    // names none.
    static MVP_Hdf5Handle OpenGroup(hid_t location, const QString& path);

    // Closes the descriptor of an open HDF5 file at an exec, as every other
    // file of the package is: HDF5 opens its files without, and a program
    // the host starts while the file is open would hold HDF5's lock on it
    // for as long as it runs, so that this process could neither write the
    // name again nor read what it wrote.
    static void KeepFromStartedPrograms(hid_t file);

private:
    // The writer's error text, or its status, noting a file that refused
    // what it wrote: every later write of it then fails untried, as HDF5
    // would refuse them at the disk.
    QString Failure(const MVP_Hdf5Writer& writer);
    int32_t Status(const MVP_Hdf5Writer& writer);
    // "Cannot write <file name>".
    QString Unwritable() const;
    void WriteDate(MVP_Hdf5Writer& writer, const MVP_Hdf5Handle& group, const TraceMetaData& descriptor);
    void WriteSegments(MVP_Hdf5Writer& writer, const MVP_Hdf5Handle& group, int acquisition, int channel,
                       const TraceMetaData& descriptor, const MVP_SegmentEntry* entries,
                       const void* const* buffers);
    bool ReadSegment(hid_t group, unsigned acquisition, int channel, int segment, TraceMetaData& descriptor,
                     MVP_SegmentEntry& entry, void* buffer, double& minimum, double& maximum, bool& failed);
    int32_t ReadTimeChannel(int channel, int nbrAcquisitions, MVP_TimeDataChannel& record);
    static QString Corrupted();

    hid_t m_file;
    // A created file is written out at its close.
    bool m_written = false;
    bool m_closeFailed = false;
    bool m_lost = false;
    // The end of the file's blocks the writers reserved on the disk.
    uint64_t m_reserved = 0;
};
