#include "MVP_FileStorageAscii.h"

#include "MVP_SegmentEntry.h"
#include "MVP_StorageStatus.h"
#include "MVP_TimeDataRecord.h"
#include "Z_Exception.h"

#include <QDir>
#include <QLocale>
#include <QTextStream>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// "%.*g" of the C library. Qt's own conversion takes a value that lies
// exactly half-way up, where the C conversions take the even last digit.
QString G(double value, int digits)
{
    char buffer[64];
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    return QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
}

// The numbers of the text stream's default notation: six significant digits.
constexpr int streamDigits = 6;

double RawSample(const void* buffer, int32_t sampleSize, int32_t index)
{
    const auto* const bytes = static_cast<const uint8_t*>(buffer) + static_cast<size_t>(index) * sampleSize;
    switch (sampleSize) {
    case 1:
        return static_cast<int8_t>(bytes[0]);
    case 2: {
        int16_t value = 0;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    case 4: {
        int32_t value = 0;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    default: {
        double value = 0.0;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    }
}

} // namespace

MVP_FileStorageAscii::MVP_FileStorageAscii(const QString& path) : MVP_WriteOnlyFileStorage(path), m_file(path)
{
    if (m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        m_stream = std::make_unique<QTextStream>(&m_file);
        m_stream->setEncoding(QStringConverter::Latin1);
        m_stream->setLocale(QLocale::c());
        SetOpen(true);
    }
}

MVP_FileStorageAscii::~MVP_FileStorageAscii()
{
    m_stream.reset();
    if (m_file.isOpen()) {
        m_file.close();
    }
}

QString MVP_FileStorageAscii::NotOpen() const
{
    return ErrorText(MVP_StorageStatus::FileCorrupted,
                     QStringLiteral("Cannot open %1").arg(QDir::toNativeSeparators(FileName())));
}

QString MVP_FileStorageAscii::Written()
{
    // A full disk shows only when the buffered text reaches the file.
    m_stream->flush();
    if (m_stream->status() == QTextStream::Ok) {
        return QString();
    }
    return ErrorText(MVP_StorageStatus::FileCorrupted,
                     QStringLiteral("Cannot write %1").arg(QDir::toNativeSeparators(FileName())));
}

void MVP_FileStorageAscii::Line(const QString& name, const QString& value)
{
    *m_stream << m_prefix << name << '\t' << value << '\n';
}

int32_t MVP_FileStorageAscii::WriteTimeData(const MVP_TimeDataRecord& record)
{
    if (!m_stream) {
        return MVP_StorageStatus::FileCorrupted;
    }
    QTextStream& out = *m_stream;
    out << QStringLiteral("Canal\tValeur\tD\u00e9calage temporel\t2\u00e8me d\u00e9calage temporel\t"
                          "3\u00e8me d\u00e9calage temporel\r\n");
    const int count = record.nbChannels == 0 ? MVP_TimeDataRecord::MaxChannels
                                             : std::min(record.nbChannels, MVP_TimeDataRecord::MaxChannels);
    for (int index = 0; index < std::max(count, 0); ++index) {
        const MVP_TimeDataChannel& channel = record.channels[static_cast<size_t>(index)];
        if (!channel.active) {
            continue;
        }
        const double value = channel.values.empty() ? 0.0 : channel.values.front();
        out << channel.channelName << '\t' << G(value, streamDigits) << '\t'
            << G(channel.timeOffset, streamDigits) << '\t' << G(channel.time2ndOffset, streamDigits) << '\t'
            << G(channel.time3rdOffset, streamDigits) << "\r\n";
    }
    return Written().isEmpty() ? MVP_StorageStatus::Success : MVP_StorageStatus::FileCorrupted;
}

QString MVP_FileStorageAscii::WriteHeader(const QString& serialNumber, int, int, const TraceMetaData&)
{
    if (!m_stream) {
        return NotOpen();
    }
    Line(QStringLiteral("Instrument Serial Number"), serialNumber);
    return Written();
}

QString MVP_FileStorageAscii::WriteChannelHeader(int, const TraceMetaData&)
{
    return m_stream ? QString() : NotOpen();
}

QString MVP_FileStorageAscii::WriteAcquisition(int acquisition, int channel, const TraceMetaData& descriptor,
                                               const MVP_SegmentEntry* entries, const void* const* buffers)
{
    if (!m_stream) {
        return NotOpen();
    }
    // Every data line reads a sample of every segment.
    const bool samplesGiven =
        SegmentsDescribed(descriptor, entries, buffers) &&
        (descriptor.nbrSamples == 0 || std::none_of(buffers, buffers + std::max(descriptor.nbrSegments, 0),
                                                    [](const void* buffer) { return buffer == nullptr; }));
    if (!samplesGiven) {
        return ErrorText(MVP_StorageStatus::FileCorrupted,
                         QStringLiteral("Cannot write %1: negative count or no buffers")
                             .arg(QDir::toNativeSeparators(FileName())));
    }
    using Meta = TraceMetaData;
    const QString time = QStringLiteral("%1.%2.%3T%4:%5:%6")
                             .arg(descriptor.year)
                             .arg(descriptor.month)
                             .arg(descriptor.day)
                             .arg(descriptor.hour)
                             .arg(descriptor.minute)
                             .arg(G(descriptor.second + descriptor.millisecond / 1000.0, 6));
    Line(QStringLiteral("Instrument model"), Meta::TextOf(descriptor.model));
    Line(QStringLiteral("Instrument name"), Meta::TextOf(descriptor.instrumentName));
    Line(QStringLiteral("Channel Number"), QString::number(channel));
    Line(QStringLiteral("Channel Name"), Meta::TextOf(descriptor.channelName));
    Line(QStringLiteral("Acquisition time"), time);
    Line(QStringLiteral("Acquisition number"), QString::number(static_cast<uint32_t>(acquisition)));
    Line(QStringLiteral("unit"), Meta::TextOf(descriptor.unit));
    const std::pair<const char*, double> reals[] = {{"gain", descriptor.gain},
                                                    {"offset", descriptor.offset},
                                                    {"attenuation", descriptor.attenuation},
                                                    {"scaleFactor", descriptor.scaleFactor},
                                                    {"scale2ndFactor", descriptor.scale2ndFactor},
                                                    {"scaleOffset", descriptor.scaleOffset},
                                                    {"triggerDelay", descriptor.delay},
                                                    {"samplingFreq", descriptor.samplingFrequency},
                                                    {"timeOffset", descriptor.timeOffset},
                                                    {"time2ndOffset", descriptor.time2ndOffset},
                                                    {"time3rdOffset", descriptor.time3rdOffset}};
    for (const auto& [name, value] : reals) {
        Line(QLatin1String(name), G(value, 12));
    }
    Line(QStringLiteral("Number of Samples"), QString::number(descriptor.nbrSamples));
    Line(QStringLiteral("Number of Segments"), QString::number(descriptor.nbrSegments));
    Line(QStringLiteral("runMode"), Meta::TextOf(descriptor.runMode));
    QTextStream& out = *m_stream;
    out << m_prefix << "Time stamp";
    for (int32_t segment = 0; segment < descriptor.nbrSegments; ++segment) {
        out << '\t' << G(static_cast<double>(entries[segment].TimeStamp()) * 1e-12, 12);
    }
    out << '\n' << m_prefix << "HorPos";
    for (int32_t segment = 0; segment < descriptor.nbrSegments; ++segment) {
        out << '\t' << G(entries[segment].t0, streamDigits);
    }
    out << '\n';
    DataLines(descriptor, buffers);
    return Written();
}

void MVP_FileStorageAscii::DataLines(const TraceMetaData& descriptor, const void* const* buffers)
{
    const int32_t size = descriptor.sampleSize;
    if (descriptor.nbrSamples > 0 && size != 1 && size != 2 && size != 4 && size != 8) {
        throw Z_Exception("Sample size not supported", MVP_StorageStatus::SampleSizeNotSupported);
    }
    // The values are those a client reads of the trace: raw x slope +
    // intercept, the products taken in the client's order. Another order of
    // the same products moves a value that lies half-way in its sixth digit,
    // and makes values of extreme scales infinite or NaN where the client's
    // are finite.
    const double slope =
        descriptor.gain * descriptor.scaleFactor * descriptor.scale2ndFactor * descriptor.attenuation;
    const double intercept =
        descriptor.scaleFactor * descriptor.offset * descriptor.scale2ndFactor * descriptor.attenuation +
        descriptor.scaleOffset;
    // Values without a sampling frequency (a time-to-digital converter's)
    // have no time per sample: each lies at the offsets alone, where the
    // quotient would write NaN and infinite times.
    const bool timed = descriptor.samplingFrequency != 0.0;
    QTextStream& out = *m_stream;
    for (int32_t k = 0; k < descriptor.nbrSamples; ++k) {
        const double time = (timed ? k / descriptor.samplingFrequency : 0.0) + descriptor.timeOffset +
                            descriptor.delay + descriptor.time2ndOffset + descriptor.time3rdOffset;
        out << G(time, 15);
        for (int32_t segment = 0; segment < descriptor.nbrSegments; ++segment) {
            out << '\t' << G(RawSample(buffers[segment], size, k) * slope + intercept, streamDigits);
        }
        out << '\n';
    }
}
