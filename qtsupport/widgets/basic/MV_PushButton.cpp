#include "MV_PushButton.h"

#include "MV_TextSizeHint.h"

MV_PushButton::MV_PushButton(QWidget* parent) : QPushButton(QStringLiteral("OK"), parent) {}

MV_PushButton::MV_PushButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

MV_PushButton::MV_PushButton(const QIcon& icon, const QString& text, QWidget* parent)
    : QPushButton(icon, text, parent)
{}

void MV_PushButton::SetSizeHintFollowText(bool follow)
{
    m_sizeHintFollowText = follow;
}

QSize MV_PushButton::sizeHint() const
{
    return m_sizeHintFollowText ? MV_TextSizeHint(*this, text(), MV_TextSizeHintMargin)
                                : QPushButton::sizeHint();
}
