#pragma once

#include "MV_NumericEditorBase.h"

#include <QList>
#include <QMetaObject>

#include <array>
#include <optional>

class QEvent;
class Z_Property;

// The numeric editor around a line edit of type T (MV_IntLineEdit or
// MV_DoubleLineEdit): the line edit is a child of the editor (of its combo
// box in that form) and stays through every change of form.
template <typename T> class MV_NumericEditor : public MV_NumericEditorBase
{
public:
    using ValueType = typename T::ValueType;
    using Range = typename T::Range;

    ~MV_NumericEditor() override;

    T* lineEdit() const { return static_cast<T*>(LineEditBase()); }

    bool setWidgetType(WidgetType type) override;
    // The combo box's items: each text read as a number and written as the
    // field writes it. The item that shows the field's text becomes current;
    // with none, no item is current and the field shows its value. Picking
    // an item sets the value and confirms it with Enter.
    void SetValueList(const QStringList& values) override;
    void SetToolTipEnabled(bool on) override;
    QString StepToolTip(const QString& buttonName) const override;
    Qt::Alignment alignment() const override;
    void setAlignment(Qt::Alignment alignment) override;

protected:
    MV_NumericEditor(QWidget* parent, WidgetType type);

    // The fraction of the value's sub-range, for the strip (nothing before
    // a sub-range is known).
    void slot_updateProgressBar() override;
    // The value at a fraction of its sub-range, as the field can show it;
    // announced only when the drag ends.
    void slot_setPerValue(double fraction, bool final) override;
    // The strip follows every value the field shows, also one shown without
    // being announced; the concrete editor calls it once its line edit is
    // placed.
    void FollowShownValue();

    // A disabled or hidden editor, and one whose window a modal window
    // blocks, gets no mouse events: a drag of its strip ends there.
    bool event(QEvent* event) override;
    // A strip is fitted into the layout after it is made, and a change of
    // form keeps the editor's size: the strip shows the value at every
    // width it takes, not only at the editor's resizes.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Puts back the value held before a drag that never got its release.
    void DropDrag();

    QMetaObject::Connection m_valueListConnection;
    std::array<QMetaObject::Connection, 2> m_shownItemConnections;
    // A drag sets values silently and keeps the strip under the mouse.
    bool m_dragging = false;
    // The value shown before the drag under way, which announces nothing
    // until its release, and the field's previous value then.
    std::optional<ValueType> m_dragStart;
    ValueType m_dragPrevious{};
    // A drag dropped while its button is held is over: the release the
    // strip may still get once it is back takes nothing.
    bool m_dragDropped = false;
};
