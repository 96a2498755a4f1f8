#include "MV_DoubleEditor.h"

MV_DoubleEditor::MV_DoubleEditor(QWidget* parent)
    : MV_DoubleEditor(LineEdit, {MV_DoubleRange()}, 0.0, nullptr, parent)
{}

MV_DoubleEditor::MV_DoubleEditor(WidgetType type, const QList<MV_DoubleRange>& ranges, double value,
                                 const Z_Property* tree, QWidget* parent)
    : MV_NumericEditor<MV_DoubleLineEdit>(parent, type)
{
    SetLineEdit(new MV_DoubleLineEdit(ranges, value, tree, this));
    connect(lineEdit(), &MV_DoubleLineEdit::sig_newValue, this, &MV_DoubleEditor::sig_newValue);
    connect(lineEdit(), &MV_DoubleLineEdit::sig_newValue, this, &MV_DoubleEditor::slot_updateProgressBar);
    FollowShownValue();
}
