#pragma once

#include <QString>

// A text as a property string holds it: every bracket behind a backslash,
// so that a bracket of the text (a path's, a name's) neither ends the string
// nor loses itself when the property is read back.
QString MV_EscapedPropertyText(const QString& text);
