#include "MV_SetBoldFont.h"

#include <QFont>
#include <QWidget>

void MV_SetBoldFont(QWidget* widget, bool bold)
{
    if (widget == nullptr) {
        return;
    }
    QFont font = widget->font();
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    widget->setFont(font);
}
