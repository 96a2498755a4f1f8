#include "MV_IntLineEdit.h"

MV_IntLineEdit::MV_IntLineEdit(QWidget* parent) : MV_NumericLineEdit<int>(0, 0, 0, parent)
{
    Initialise({}, 0, nullptr);
    Connect();
}

MV_IntLineEdit::MV_IntLineEdit(const QList<MV_IntRange>& ranges, int value, const Z_Property* tree,
                               QWidget* parent)
    : MV_NumericLineEdit<int>(0, 0, value, parent)
{
    Initialise(ranges, value, tree);
    Connect();
}

void MV_IntLineEdit::Connect()
{
    connect(this, &QLineEdit::textEdited, this, &MV_IntLineEdit::slot_textEdited);
    connect(this, &MV_NumericLineEditBase::sig_showProperties, this,
            &MV_IntLineEdit::slot_emitShowProperties);
}

void MV_IntLineEdit::slot_setAndValidateTextValue(const QString& text)
{
    SetAndValidateTextValue(text);
}

void MV_IntLineEdit::slot_textEdited(const QString& text)
{
    TextEdited(text);
}

void MV_IntLineEdit::slot_emitShowProperties()
{
    emit sig_showProperties(this);
}

void MV_IntLineEdit::EmitNewValue(int value)
{
    emit sig_newValue(value);
}
