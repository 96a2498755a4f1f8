#include "SC_CallerBuffer.h"

#include "SC_Status.h"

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
