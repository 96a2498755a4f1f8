#pragma once

#include <QString>
#include <QStringList>

// The text split at every occurrence of the separator (case-sensitive);
// empty parts are dropped unless kept. An empty text gives an empty list.
QStringList SC_SplitString(const QString& text, const QString& separator, bool keepEmptyParts);
