#include "SC_SplitString.h"

QStringList SC_SplitString(const QString& text, const QString& separator, bool keepEmptyParts)
{
    if (text.isEmpty()) {
        return {};
    }
    return text.split(separator, keepEmptyParts ? Qt::KeepEmptyParts : Qt::SkipEmptyParts, Qt::CaseSensitive);
}
