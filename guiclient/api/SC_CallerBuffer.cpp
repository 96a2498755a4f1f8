#include "SC_CallerBuffer.h"

#include "SC_Status.h"

#include <QFile>

#include <algorithm>
#include <cstring>

int32_t SC_CallerBuffer::Copy(const QString& text, char* buffer, int32_t size)
{
    return Copy(text.toLatin1(), buffer, size);
}

int32_t SC_CallerBuffer::Copy(const QByteArray& bytes, char* buffer, int32_t size)
{
    const qsizetype length = bytes.size();
    if (buffer == nullptr || size < 0) {
        return length == 0 ? SC_Status::Success : SC_Status::TextCut;
    }
    const qsizetype copied = std::min<qsizetype>(length, size);
    std::memcpy(buffer, bytes.constData(), static_cast<size_t>(copied));
    buffer[copied] = '\0';
    return copied < length ? SC_Status::TextCut : SC_Status::Success;
}

int32_t SC_CallerBuffer::CopyWithLength(const QString& text, char* buffer, int32_t* length)
{
    return CopyWithLength(text.toLatin1(), buffer, length);
}

int32_t SC_CallerBuffer::CopyWithLength(const QByteArray& bytes, char* buffer, int32_t* length)
{
    if (length == nullptr) {
        return SC_Status::Failure;
    }
    if (buffer == nullptr) {
        *length = static_cast<int32_t>(std::min<qsizetype>(bytes.size(), INT32_MAX));
        return SC_Status::Success;
    }
    return Copy(bytes, buffer, *length);
}

int32_t SC_CallerBuffer::CopyName(const QString& name, char* buffer, int32_t size)
{
    const QByteArray bytes = QFile::encodeName(name);
    if (buffer == nullptr || size < 0 || bytes.size() <= size) {
        return Copy(bytes, buffer, size);
    }
    // The bytes that continue a letter begin with the bits 10.
    qsizetype cut = size;
    while (cut > 0 && (static_cast<unsigned char>(bytes.at(cut)) & 0xC0u) == 0x80u) {
        --cut;
    }
    std::memcpy(buffer, bytes.constData(), static_cast<size_t>(cut));
    buffer[cut] = '\0';
    return SC_Status::TextCut;
}

int32_t SC_CallerBuffer::CopyNameWithLength(const QString& name, char* buffer, int32_t* length)
{
    if (length == nullptr || buffer == nullptr) {
        return CopyWithLength(QFile::encodeName(name), buffer, length);
    }
    return CopyName(name, buffer, *length);
}
