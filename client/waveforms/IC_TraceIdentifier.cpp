#include "IC_TraceIdentifier.h"

#include <QRegularExpression>

namespace {

// The patterns are filled with their separators as the identifiers' grammar
// gives them and anchored at both ends. The end is "\z": a "$" would also
// match before a line feed that closes the text.
const QRegularExpression& LivePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^%1(\\d+)%2ch(\\d+)\\z")
            .arg(QLatin1String(IC_TraceIdentifier::LivePrefix), QStringLiteral("::")));
    return pattern;
}

const QRegularExpression& MemoryPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(
            "^%1(\\d+)%2ch(\\d+)%3[0-3][0-9]/[0-1][0-9]/[0-9][0-9]_[0-2][0-9]:[0-9][0-9]:[0-9][0-9]\\z")
            .arg(QLatin1String(IC_TraceIdentifier::MemoryPrefix), QStringLiteral("::"),
                 QStringLiteral("::")));
    return pattern;
}

const QRegularExpression& FilePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^%1([^*?\"<>||]+)%2(\\d+)%3ch(\\d+)(?:%4(\\d+))?\\z")
            .arg(QLatin1String(IC_TraceIdentifier::FilePrefix), QStringLiteral("::"), QStringLiteral("::"),
                 QStringLiteral("::")));
    return pattern;
}

bool Number(const QString& text, uint32_t& value)
{
    bool ok = false;
    value = text.toUInt(&ok);
    return ok;
}

} // namespace

bool IC_TraceIdentifier::IsLive(const QString& identifier)
{
    return LivePattern().match(identifier).hasMatch();
}

bool IC_TraceIdentifier::IsMemory(const QString& identifier)
{
    return MemoryPattern().match(identifier).hasMatch();
}

bool IC_TraceIdentifier::IsFile(const QString& identifier)
{
    return FilePattern().match(identifier).hasMatch();
}

namespace {

bool SplitFileSections(const QString& identifier, IC_TraceIdentifier::FileSections& sections,
                       bool numberMustFit)
{
    const QRegularExpressionMatch match = FilePattern().match(identifier);
    if (!match.hasMatch())
        return false;
    IC_TraceIdentifier::FileSections found;
    found.path = match.captured(1);
    found.hasAcquisition = match.hasCaptured(4);
    if ((!Number(match.captured(2), found.number) && numberMustFit) ||
        !Number(match.captured(3), found.channel) ||
        (found.hasAcquisition && !Number(match.captured(4), found.acquisition)))
        return false;
    sections = found;
    return true;
}

} // namespace

bool IC_TraceIdentifier::SplitFile(const QString& identifier, FileSections& sections)
{
    return SplitFileSections(identifier, sections, true);
}

bool IC_TraceIdentifier::SplitFileAnyNumber(const QString& identifier, FileSections& sections)
{
    return SplitFileSections(identifier, sections, false);
}

bool IC_TraceIdentifier::SplitChannel(const QString& identifier, uint32_t& instrument, uint32_t& channel)
{
    QRegularExpressionMatch match = LivePattern().match(identifier);
    if (!match.hasMatch())
        match = MemoryPattern().match(identifier);
    uint32_t foundInstrument = 0;
    uint32_t foundChannel = 0;
    if (!match.hasMatch() || !Number(match.captured(1), foundInstrument) ||
        !Number(match.captured(2), foundChannel))
        return false;
    instrument = foundInstrument;
    channel = foundChannel;
    return true;
}
