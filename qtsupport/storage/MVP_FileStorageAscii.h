#pragma once

#include "MVP_WriteOnlyFileStorage.h"

#include <QFile>

#include <memory>

class QTextStream;

// One channel's acquisition as a tab-separated text file: header lines
// that start with "*" and a tab, then one line per sample with its time
// and the physical value of every segment. Latin-1 and the C locale, so
// that the French column names and the numbers read the same everywhere.
// A file that does not open writes nothing and answers "Cannot open %1";
// text that does not reach the file (a full disk) answers "Cannot write %1".
class MVP_FileStorageAscii : public MVP_WriteOnlyFileStorage
{
public:
    explicit MVP_FileStorageAscii(const QString& path);
    ~MVP_FileStorageAscii() override;

    // The table of the channels in use (12 when the record counts none):
    // name, first value and the three time offsets of each active one.
    int32_t WriteTimeData(const MVP_TimeDataRecord& record) override;
    QString WriteHeader(const QString& serialNumber, int nbrChannels, int nbrAcquisitions,
                        const TraceMetaData& descriptor) override;
    QString WriteChannelHeader(int channel, const TraceMetaData& descriptor) override;
    // Throws Z_Exception "Sample size not supported" (0x800A1001) at the
    // first data line for a sample size other than 1, 2, 4 or 8.
    QString WriteAcquisition(int acquisition, int channel, const TraceMetaData& descriptor,
                             const MVP_SegmentEntry* entries, const void* const* buffers) override;

private:
    QString NotOpen() const;
    // Empty when everything written so far reached the file, else
    // "Cannot write %1".
    QString Written();
    void Line(const QString& name, const QString& value);
    void DataLines(const TraceMetaData& descriptor, const void* const* buffers);

    QFile m_file;
    std::unique_ptr<QTextStream> m_stream;
    const QString m_prefix = QStringLiteral("*\t");
};
