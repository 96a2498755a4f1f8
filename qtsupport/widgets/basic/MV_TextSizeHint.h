#pragma once

#include <QSize>

class QString;
class QWidget;

// The room a text takes in the widget's font, with a margin beside it and
// 10 pixels above and below together: the size hint of the labels, buttons
// and check boxes that follow their text.
constexpr int MV_TextSizeHintMargin = 10;
// A check box leaves room for its indicator.
constexpr int MV_CheckBoxSizeHintMargin = 30;

QSize MV_TextSizeHint(const QWidget& widget, const QString& text, int margin);
