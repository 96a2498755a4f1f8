#pragma once

#include <QString>
#include <QStringList>

// The parts of a text between its separators (letter case significant): an
// empty text gives no part; with keepEmpty 0 empty parts are dropped, with
// any other value kept.
QStringList IS_SplitText(const QString& text, const QString& separator, int keepEmpty);
