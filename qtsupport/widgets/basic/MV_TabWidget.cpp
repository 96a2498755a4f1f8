#include "MV_TabWidget.h"

MV_TabWidget::MV_TabWidget(QWidget* parent, const char* name, Qt::WindowFlags flags) : QTabWidget(parent)
{
    if (name != nullptr) {
        setObjectName(QString::fromLatin1(name));
    }
    if (flags != Qt::WindowFlags()) {
        setWindowFlags(flags);
    }
}

void MV_TabWidget::SetCurrentTab(const QString& label)
{
    for (int index = 0; index < count(); ++index) {
        if (widget(index) != nullptr && tabText(index) == label) {
            setCurrentIndex(index);
            return;
        }
    }
}
