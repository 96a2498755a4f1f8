#include "MV_TextSizeHint.h"

#include <QFontMetrics>
#include <QWidget>

QSize MV_TextSizeHint(const QWidget& widget, const QString& text, int margin)
{
    const QFontMetrics metrics(widget.font());
    return QSize(metrics.horizontalAdvance(text) + margin, metrics.height() + MV_TextSizeHintMargin);
}
