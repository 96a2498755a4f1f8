#include "MV_Label.h"

#include "MV_TextSizeHint.h"

MV_Label::MV_Label(QWidget* parent, Qt::WindowFlags flags) : QLabel(parent, flags)
{
    setObjectName(QStringLiteral("mv_label"));
}

MV_Label::MV_Label(const QString& text, QWidget* parent, Qt::WindowFlags flags) : QLabel(text, parent, flags)
{
    setObjectName(QStringLiteral("mv_label"));
}

QSize MV_Label::sizeHint() const
{
    return m_sizeHintFollowText ? MV_TextSizeHint(*this, text(), MV_TextSizeHintMargin) : QLabel::sizeHint();
}
