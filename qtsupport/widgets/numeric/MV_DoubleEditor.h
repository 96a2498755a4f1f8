#pragma once

#include "MV_DoubleLineEdit.h"
#include "MV_NumericEditor.h"

// The numeric editor of a real value.
class MV_DoubleEditor : public MV_NumericEditor<MV_DoubleLineEdit>
{
    Q_OBJECT

public:
    // A plain field over the range of single-precision numbers, value 0.
    explicit MV_DoubleEditor(QWidget* parent = nullptr);
    // The line edit is built from the sub-ranges, the value and the display
    // settings of the tree; its errors go on to the caller.
    MV_DoubleEditor(WidgetType type, const QList<MV_DoubleRange>& ranges, double value,
                    const Z_Property* tree, QWidget* parent = nullptr);

signals:
    // The line edit's value, passed on.
    void sig_newValue(double value);
};

extern template class MV_NumericEditor<MV_DoubleLineEdit>;
