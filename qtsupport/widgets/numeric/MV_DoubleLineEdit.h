#pragma once

#include "MV_DoubleValidator.h"
#include "MV_NumericLineEdit.h"

// A real field.
class MV_DoubleLineEdit : public MV_NumericLineEdit<double>
{
    Q_OBJECT

public:
    // Value 0 over the range of single-precision numbers.
    explicit MV_DoubleLineEdit(QWidget* parent = nullptr);
    // The sub-ranges when there are any (else the whole range), the display
    // settings of the tree (none for null), then the value.
    MV_DoubleLineEdit(const QList<MV_DoubleRange>& ranges, double value, const Z_Property* tree,
                      QWidget* parent = nullptr);

signals:
    void sig_newValue(double value);
    void sig_showProperties(MV_DoubleLineEdit* lineEdit);

public slots:
    void slot_setAndValidateTextValue(const QString& text);

protected slots:
    void slot_textEdited(const QString& text);

private slots:
    void slot_emitShowProperties();

protected:
    void EmitNewValue(double value) override;

private:
    void Connect();
};
