#pragma once

#include "MV_IntLineEdit.h"
#include "MV_NumericEditor.h"

// The numeric editor of an integer value.
class MV_IntEditor : public MV_NumericEditor<MV_IntLineEdit>
{
    Q_OBJECT

public:
    // A plain field over the whole 32-bit range, value 0.
    explicit MV_IntEditor(QWidget* parent = nullptr);
    // The line edit is built from the sub-ranges, the value and the display
    // settings of the tree; its errors go on to the caller.
    MV_IntEditor(WidgetType type, const QList<MV_IntRange>& ranges, int value, const Z_Property* tree,
                 QWidget* parent = nullptr);

signals:
    // The line edit's value, passed on.
    void sig_newValue(int value);
};

extern template class MV_NumericEditor<MV_IntLineEdit>;
