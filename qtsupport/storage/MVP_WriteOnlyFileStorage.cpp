#include "MVP_WriteOnlyFileStorage.h"

#include "MV_PropertyText.h"

MVP_WriteOnlyFileStorage::MVP_WriteOnlyFileStorage(const QString& path) : m_open(false), m_path(path) {}

MVP_WriteOnlyFileStorage::~MVP_WriteOnlyFileStorage() = default;

// The message often names a path: its brackets are written behind a
// backslash, as the property writer writes a string, so that the reply
// keeps its shape and its reader gets the path back as given.
QString MVP_WriteOnlyFileStorage::ErrorText(int32_t status, const QString& message)
{
    return QStringLiteral("[error=[status=%1][msg=\"%2\"]]")
        .arg(QString::number(status), MV_EscapedPropertyText(message));
}

bool MVP_WriteOnlyFileStorage::SegmentsDescribed(const TraceMetaData& descriptor,
                                                 const MVP_SegmentEntry* entries, const void* const* buffers)
{
    return descriptor.nbrSegments >= 0 && descriptor.nbrSamples >= 0 &&
           (descriptor.nbrSegments == 0 || (entries != nullptr && buffers != nullptr));
}
