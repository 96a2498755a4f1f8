#include "MV_DoubleLineEdit.h"

MV_DoubleLineEdit::MV_DoubleLineEdit(QWidget* parent) : MV_NumericLineEdit<double>(0.0, 0.0, 0.0, parent)
{
    Initialise({}, 0.0, nullptr);
    Connect();
}

MV_DoubleLineEdit::MV_DoubleLineEdit(const QList<MV_DoubleRange>& ranges, double value,
                                     const Z_Property* tree, QWidget* parent)
    : MV_NumericLineEdit<double>(0.0, 0.0, value, parent)
{
    Initialise(ranges, value, tree);
    Connect();
}

void MV_DoubleLineEdit::Connect()
{
    connect(this, &QLineEdit::textEdited, this, &MV_DoubleLineEdit::slot_textEdited);
    connect(this, &MV_NumericLineEditBase::sig_showProperties, this,
            &MV_DoubleLineEdit::slot_emitShowProperties);
}

void MV_DoubleLineEdit::slot_setAndValidateTextValue(const QString& text)
{
    SetAndValidateTextValue(text);
}

void MV_DoubleLineEdit::slot_textEdited(const QString& text)
{
    TextEdited(text);
}

void MV_DoubleLineEdit::slot_emitShowProperties()
{
    emit sig_showProperties(this);
}

void MV_DoubleLineEdit::EmitNewValue(double value)
{
    emit sig_newValue(value);
}
