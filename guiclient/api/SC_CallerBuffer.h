#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// Texts handed back into caller buffers, 8-bit and zero-terminated. The
// size counts the characters without the terminating zero, so the buffer
// holds size + 1 bytes; a longer text is cut and the warning 0x800A306D
// returned.
namespace SC_CallerBuffer {

int32_t Copy(const QString& text, char* buffer, int32_t size);
// The same with the bytes as they are, for a text already in its 8-bit form.
int32_t Copy(const QByteArray& bytes, char* buffer, int32_t size);

// For the functions whose length passes by pointer: a null buffer gets the
// full length of the text in *length; a buffer is filled as Copy does,
// with *length as its size, left unchanged. A null length answers -1.
int32_t CopyWithLength(const QString& text, char* buffer, int32_t* length);
int32_t CopyWithLength(const QByteArray& bytes, char* buffer, int32_t* length);

// A file or folder name as the file system spells names (UTF-8): a cut
// keeps whole letters, so that the caller never holds the first bytes of a
// letter without the rest.
int32_t CopyName(const QString& name, char* buffer, int32_t size);
int32_t CopyNameWithLength(const QString& name, char* buffer, int32_t* length);

} // namespace SC_CallerBuffer
