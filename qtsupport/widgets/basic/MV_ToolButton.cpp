#include "MV_ToolButton.h"

MV_ToolButton::MV_ToolButton(QWidget* parent) : QToolButton(parent)
{
    connect(this, &QToolButton::clicked, this, &MV_ToolButton::slot_emitClickedWithText);
}

void MV_ToolButton::slot_emitClickedWithText()
{
    emit sig_clickedWithText(text());
}
