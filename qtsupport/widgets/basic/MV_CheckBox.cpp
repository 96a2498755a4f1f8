#include "MV_CheckBox.h"

#include "MV_TextSizeHint.h"

MV_CheckBox::MV_CheckBox(QWidget* parent) : QCheckBox(parent) {}

MV_CheckBox::MV_CheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {}

void MV_CheckBox::SetSizeHintFollowText(bool follow)
{
    m_sizeHintFollowText = follow;
}

QSize MV_CheckBox::sizeHint() const
{
    return m_sizeHintFollowText ? MV_TextSizeHint(*this, text(), MV_CheckBoxSizeHintMargin)
                                : QCheckBox::sizeHint();
}
