#include "MV_PropertyText.h"

QString MV_EscapedPropertyText(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('[') || c == QLatin1Char(']')) {
            escaped += QLatin1Char('\\');
        }
        escaped += c;
    }
    return escaped;
}
