#include "SC_TreeText.h"

#include "MV_StatusEmitter.h"
#include "Z_Property.h"
#include "Z_String.h"

#include <cstddef>
#include <cstring>

namespace {

bool IsContinuation(unsigned char byte)
{
    return byte >= 0x80 && byte <= 0xBF;
}

// The length of the well-formed UTF-8 sequence of two bytes or more that
// begins the bytes, 0 when there is none (overlong forms, surrogates and
// code points past U+10FFFF are not well-formed).
std::size_t SequenceLength(const unsigned char* bytes, std::size_t left)
{
    const unsigned char lead = bytes[0];
    std::size_t length = 0;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        secondLow = lead == 0xE0 ? 0xA0 : 0x80;
        secondHigh = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        secondLow = lead == 0xF0 ? 0x90 : 0x80;
        secondHigh = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (left < length || bytes[1] < secondLow || bytes[1] > secondHigh) {
        return 0;
    }
    for (std::size_t index = 2; index < length; ++index) {
        if (!IsContinuation(bytes[index])) {
            return 0;
        }
    }
    return length;
}

// Whether a Latin-1 byte can lead a UTF-8 sequence of two bytes or more.
bool CanLead(char32_t character)
{
    return character >= 0xC2 && character <= 0xF4;
}

} // namespace

QByteArray SC_TreeBytes(const QString& text)
{
    const QList<uint> characters = text.toUcs4();
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype index = 0; index < characters.size(); ++index) {
        const char32_t character = characters.at(index);
        // The next character below U+00C0 past U+007F is written as a
        // continuation byte, which would join this one's Latin-1 byte into
        // one UTF-8 character.
        const bool nextContinues = index + 1 < characters.size() && characters.at(index + 1) >= 0x80 &&
                                   characters.at(index + 1) <= 0xBF;
        if (character <= 0xFF && !(CanLead(character) && nextContinues)) {
            bytes.append(static_cast<char>(character));
        } else {
            bytes.append(QString::fromUcs4(&character, 1).toUtf8());
        }
    }
    return bytes;
}

QString SC_TreeString(const char* bytes)
{
    if (bytes == nullptr) {
        return QString();
    }
    const auto* data = reinterpret_cast<const unsigned char*>(bytes);
    const std::size_t size = std::strlen(bytes);
    QString text;
    text.reserve(static_cast<qsizetype>(size));
    for (std::size_t index = 0; index < size;) {
        const std::size_t length = SequenceLength(data + index, size - index);
        if (length == 0) {
            text.append(QChar(static_cast<char16_t>(data[index])));
            ++index;
        } else {
            text.append(QString::fromUtf8(bytes + index, static_cast<qsizetype>(length)));
            index += length;
        }
    }
    return text;
}

bool SC_LogReply(MV_StatusEmitter& emitter, const Z_Property& reply)
{
    const Z_String* message = reply.FindString("msg");
    return message != nullptr && emitter.Message(reply, SC_TreeString(message->Data()));
}
