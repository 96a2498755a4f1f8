#include "MV_IntEditor.h"

MV_IntEditor::MV_IntEditor(QWidget* parent) : MV_IntEditor(LineEdit, {MV_IntRange()}, 0, nullptr, parent) {}

MV_IntEditor::MV_IntEditor(WidgetType type, const QList<MV_IntRange>& ranges, int value,
                           const Z_Property* tree, QWidget* parent)
    : MV_NumericEditor<MV_IntLineEdit>(parent, type)
{
    SetLineEdit(new MV_IntLineEdit(ranges, value, tree, this));
    connect(lineEdit(), &MV_IntLineEdit::sig_newValue, this, &MV_IntEditor::sig_newValue);
    connect(lineEdit(), &MV_IntLineEdit::sig_newValue, this, &MV_IntEditor::slot_updateProgressBar);
    FollowShownValue();
}
