#include "IS_SplitText.h"

QStringList IS_SplitText(const QString& text, const QString& separator, int keepEmpty)
{
    if (text.isEmpty()) {
        return {};
    }
    return text.split(separator, keepEmpty != 0 ? Qt::KeepEmptyParts : Qt::SkipEmptyParts, Qt::CaseSensitive);
}
