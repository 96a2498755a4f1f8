#pragma once

#include "MV_IntValidator.h"
#include "MV_NumericLineEdit.h"

// An integer field.
class MV_IntLineEdit : public MV_NumericLineEdit<int>
{
    Q_OBJECT

public:
    // Value 0 over the whole 32-bit range.
    explicit MV_IntLineEdit(QWidget* parent = nullptr);
    // The sub-ranges when there are any (else the whole range), the display
    // settings of the tree (none for null), then the value.
    MV_IntLineEdit(const QList<MV_IntRange>& ranges, int value, const Z_Property* tree,
                   QWidget* parent = nullptr);

signals:
    void sig_newValue(int value);
    void sig_showProperties(MV_IntLineEdit* lineEdit);

public slots:
    void slot_setAndValidateTextValue(const QString& text);

protected slots:
    void slot_textEdited(const QString& text);

private slots:
    void slot_emitShowProperties();

protected:
    void EmitNewValue(int value) override;

private:
    void Connect();
};
