#include "MV_StatusEmitter.h"

#include "Z_Property.h"

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>

namespace {

// A line's fields are parted by tabs and the line ends at a line feed (a
// carriage return ends it too for most readers): a message or a name that
// held one of them, a peer's text taken in, would part the line into
// fields and lines of the peer's choosing. Those three characters alone
// are written as the backslash escapes "\t", "\n" and "\r"; every other
// character, a backslash included, is written as it is, so that a line that
// holds none of the three reads as it always did.
const char* EscapeOf(QChar c)
{
    switch (c.unicode()) {
    case u'\t':
        return "\\t";
    case u'\n':
        return "\\n";
    case u'\r':
        return "\\r";
    default:
        return nullptr;
    }
}

QString FieldText(const QString& text)
{
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return EscapeOf(c) != nullptr; })) {
        return text;
    }
    QString field;
    field.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (const char* escape = EscapeOf(c)) {
            field += QLatin1String(escape);
        } else {
            field += c;
        }
    }
    return field;
}

} // namespace

MV_StatusEmitter::MV_StatusEmitter(const QString& name)
{
    setObjectName(name);
}

MV_StatusEmitter::~MV_StatusEmitter() = default;

void MV_StatusEmitter::Log(const QString& message)
{
    Report(QLatin1Char('L'), message);
}

void MV_StatusEmitter::Info(const QString& message)
{
    Report(QLatin1Char('I'), message);
}

void MV_StatusEmitter::Warning(const QString& message)
{
    Report(QLatin1Char('W'), message);
}

void MV_StatusEmitter::Error(const QString& message)
{
    Report(QLatin1Char('E'), message);
}

void MV_StatusEmitter::Debug(const QString& message)
{
    Report(QLatin1Char('D'), message);
}

bool MV_StatusEmitter::Message(const Z_Property& reply)
{
    const Z_String* message = reply.FindString("msg");
    if (message == nullptr) {
        return false;
    }
    return Message(reply, QString::fromLatin1(message->Data()));
}

bool MV_StatusEmitter::Message(const Z_Property& reply, const QString& text)
{
    if (reply.FindString("msg") == nullptr) {
        return false;
    }
    const int32_t* status = reply.FindInteger("status");
    // A reply without a status has no code to show.
    const QString withCode =
        status != nullptr
            ? QStringLiteral("%1: code=%2")
                  .arg(text,
                       QString::asprintf("0x%08X", static_cast<unsigned>(static_cast<uint32_t>(*status))))
            : text;
    if (reply.MetaProperty("info", -1) != nullptr) {
        Info(text);
    } else if (reply.MetaProperty("warning", -1) != nullptr) {
        Warning(withCode);
    } else if (reply.MetaProperty("error", -1) != nullptr) {
        Error(withCode);
    }
    return true;
}

void MV_StatusEmitter::Message(const QString& text)
{
    const QByteArray latin1 = text.toLatin1();
    const std::unique_ptr<Z_Property> reply = Z_Property::FromCStringPrivate(latin1.constData(), nullptr);
    if (reply == nullptr || !Message(*reply)) {
        Info(text);
    }
}

QString MV_StatusEmitter::FormatLogLine(QChar letter, const QString& message) const
{
    // Emitters report from any thread, several at once: the local time is
    // broken down into a record of this call (localtime_r), never through the
    // C library's shared one.
    const auto now = std::chrono::system_clock::now();
    const auto wholeSecond = std::chrono::floor<std::chrono::seconds>(now);
    const std::time_t secondsSinceEpoch = std::chrono::system_clock::to_time_t(wholeSecond);
    std::tm local{};
    localtime_r(&secondsSinceEpoch, &local);
    char dateAndTime[32] = {};
    std::strftime(dateAndTime, sizeof dateAndTime, "%Y-%m-%d %H:%M:%S", &local);
    const auto millisecond = std::chrono::duration_cast<std::chrono::milliseconds>(now - wholeSecond).count();
    return QStringLiteral("%1\t[%2.%3]\t%4\t%5")
        .arg(QString(letter), QLatin1String(dateAndTime),
             QStringLiteral("%1").arg(millisecond, 3, 10, QLatin1Char('0')), FieldText(message),
             FieldText(objectName()));
}

void MV_StatusEmitter::slot_help(const QString& help_page)
{
    emit sig_help(help_page);
}

void MV_StatusEmitter::Report(QChar letter, const QString& message)
{
    emit sig_log(FormatLogLine(letter, message));
}
