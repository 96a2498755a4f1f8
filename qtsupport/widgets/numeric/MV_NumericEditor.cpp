#include "MV_NumericEditor.h"

#include "MV_ComboBox.h"
// The editors' headers declare the two instantiations made at the end of
// this file; declared before they are made, as in a batch that compiles this
// file with the editors' own.
#include "MV_DoubleEditor.h"
#include "MV_DoubleLineEdit.h"
#include "MV_IntEditor.h"
#include "MV_IntLineEdit.h"
#include "MV_SBProgress.h"

#include <QEvent>
#include <QPointer>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

namespace {

// A number as the field holds it; integers are held to the 32-bit range.
template <typename Value, typename Number> Value Held(Number number)
{
    if constexpr (std::is_integral_v<Value>) {
        return static_cast<Value>(
            std::clamp<Number>(number, std::numeric_limits<Value>::min(), std::numeric_limits<Value>::max()));
    } else {
        return static_cast<Value>(number);
    }
}

template <typename Value> Value ListValue(const QString& text)
{
    if constexpr (std::is_integral_v<Value>) {
        return Held<Value>(text.toLongLong(nullptr, 10));
    } else {
        return text.toDouble();
    }
}

// The value of a picked item, set and announced as a typed text is when
// it is not the value already.
template <typename Field> void TakeItem(const QComboBox& combo, Field& field, int index)
{
    using Value = typename Field::ValueType;
    const QVariant listed = combo.itemData(index);
    if (!listed.isValid()) {
        field.slot_setAndValidateTextValue(combo.itemText(index));
        return;
    }
    if (const Value value = listed.value<Value>(); value != field.Value()) {
        field.setValue(value, true);
    }
}

// Enter on the text a field wrote for its value, where the combo box takes
// the item written alike: the value the user saw is the field's own, and
// the item's (1230 where the field holds 1234, both '1.23 kV') would be
// written over it with nothing edited.
template <typename Field> bool EntersShownValue(const QComboBox& combo, const Field& field, int index)
{
    const auto* validator = field.Validator();
    return field.EnteringShownValue() && validator != nullptr &&
           combo.itemText(index) == validator->FormatValue(field.Value());
}

// The share of a sub-range from its minimum to a value, and the value at a
// share. A sub-range of reals wider than the largest double (one that takes
// any value, from the lowest double to the largest) has an infinite width:
// every value inside it showed an empty strip, and a drag anywhere gave the
// top. Both are then taken on the halves, which is exact there.
bool SpansOnHalves(double minimum, double maximum)
{
    return !std::isfinite(maximum - minimum) && std::isfinite(minimum) && std::isfinite(maximum);
}

double ShareAt(double value, double minimum, double maximum)
{
    if (SpansOnHalves(minimum, maximum)) {
        return (value * 0.5 - minimum * 0.5) / (maximum * 0.5 - minimum * 0.5);
    }
    return (value - minimum) / (maximum - minimum);
}

double ValueAtShare(double share, double minimum, double maximum)
{
    if (SpansOnHalves(minimum, maximum)) {
        return 2.0 * (minimum * 0.5 + (maximum * 0.5 - minimum * 0.5) * share);
    }
    return minimum + (maximum - minimum) * share;
}

} // namespace

template <typename T>
MV_NumericEditor<T>::MV_NumericEditor(QWidget* parent, WidgetType type) : MV_NumericEditorBase(parent, type)
{}

template <typename T> MV_NumericEditor<T>::~MV_NumericEditor() = default;

template <typename T> bool MV_NumericEditor<T>::setWidgetType(WidgetType type)
{
    if (type < LineEdit || type > SpinBox || type == widgetType()) {
        return false;
    }
    DropDrag();
    // The strip of the dropped drag goes, and its release with it.
    m_dragDropped = false;
    StoreWidgetType(type);
    BuildControls();
    if (T* field = lineEdit(); field != nullptr) {
        SetLineEdit(field);
        field->show();
    }
    return true;
}

template <typename T> void MV_NumericEditor<T>::SetValueList(const QStringList& values)
{
    MV_ComboBox* combo = comboBox();
    T* field = lineEdit();
    if (combo == nullptr || field == nullptr) {
        return;
    }
    combo->SetValidationMode(false);
    disconnect(m_valueListConnection);
    for (const QMetaObject::Connection& connection : m_shownItemConnections) {
        disconnect(connection);
    }
    const QString shown = field->text();
    combo->clear();
    bool current = false;
    for (const QString& text : values) {
        const auto* validator = field->Validator();
        const ValueType value = ListValue<ValueType>(text);
        const QString item = validator != nullptr ? validator->FormatValue(value) : text;
        // The item keeps the value listed: its text is written with the
        // field's digits and may read back as another value (1234 as
        // '1.23 kV', 1230), which is in no item.
        combo->addItem(item, QVariant::fromValue(value));
        if (item == shown) {
            combo->setCurrentIndex(combo->count() - 1);
            current = true;
        }
    }
    // Qt makes the first item current; a value that is none of them stays
    // and is shown. Qt writes the current item with the line edit's own
    // setText, which leaves the cursor behind the unit.
    if (!current) {
        combo->setCurrentIndex(-1);
        field->setValue(field->Value(), false);
    } else {
        field->CursorBeforeUnit();
    }
    combo->SetValidationMode(true);
    m_valueListConnection = connect(combo, &QComboBox::currentIndexChanged, field, [combo, field](int index) {
        if (index >= 0 && !EntersShownValue(*combo, *field, index)) {
            TakeItem(*combo, *field, index);
        }
    });
    // Picking the current item again from the list, and Enter on a text that
    // completes to it, change no index, yet the combo box writes the item's
    // text into the field: the field takes it then, or it would show an item
    // that is not its value.
    // Qt writes the item with the line edit's own setText, which leaves the
    // cursor behind the unit; a listener of the value taken may delete the
    // field.
    const auto takeShownItem = [combo, field](int index) {
        const QPointer<T> alive(field);
        const auto* validator = field->Validator();
        const QString item = combo->itemText(index);
        if (index >= 0 && validator != nullptr && !EntersShownValue(*combo, *field, index) &&
            field->text() == item &&
            (item != validator->FormatValue(field->Value()) ||
             combo->itemData(index).template value<ValueType>() != field->Value())) {
            TakeItem(*combo, *field, index);
        }
        if (!alive.isNull()) {
            field->CursorBeforeUnit();
        }
    };
    m_shownItemConnections = {
        connect(combo, &QComboBox::activated, field, takeShownItem),
        // Held by the combo box, which the field outlives.
        connect(field, &QLineEdit::returnPressed, combo,
                [combo, takeShownItem]() { takeShownItem(combo->currentIndex()); }),
    };
}

template <typename T> void MV_NumericEditor<T>::SetToolTipEnabled(bool on)
{
    StoreToolTipEnabled(on);
    if (T* field = lineEdit(); field != nullptr) {
        field->toolTipEnabled = on;
    }
}

template <typename T> QString MV_NumericEditor<T>::StepToolTip(const QString& buttonName) const
{
    const T* field = lineEdit();
    const auto* validator = field != nullptr ? field->Validator() : nullptr;
    if (validator == nullptr) {
        return QString();
    }
    struct Direction
    {
        const char* name;
        bool upward;
        bool big;
    };
    static constexpr Direction directions[] = {{"m_smallStepUp", true, false},
                                               {"m_smallStepDown", false, false},
                                               {"m_bigStepUp", true, true},
                                               {"m_bigStepDown", false, true}};
    for (const Direction& direction : directions) {
        if (widgetType() == SpinBox && buttonName == QLatin1String(direction.name)) {
            return validator->FormatValue(
                Held<ValueType>(validator->StepSize(field->Value(), direction.upward, direction.big)));
        }
    }
    return validator->FormatValue(0);
}

template <typename T> Qt::Alignment MV_NumericEditor<T>::alignment() const
{
    return lineEdit() != nullptr ? lineEdit()->alignment() : Qt::Alignment();
}

template <typename T> void MV_NumericEditor<T>::setAlignment(Qt::Alignment alignment)
{
    if (T* field = lineEdit(); field != nullptr) {
        field->setAlignment(alignment);
    }
}

// Worked in reals: the whole 32-bit range does not fit an int difference.
template <typename T> void MV_NumericEditor<T>::slot_updateProgressBar()
{
    MV_SBProgress* strip = progress();
    // While a drag runs the strip stays under the mouse, whatever value the
    // field announces meanwhile (a key pressed in it, the program's own):
    // the release takes its value from the strip.
    if (strip == nullptr || m_dragStart.has_value()) {
        return;
    }
    const auto* range = lineEdit() != nullptr ? lineEdit()->CurrentRange() : nullptr;
    if (range == nullptr) {
        strip->SetPerValue(0.0);
        return;
    }
    const double value = lineEdit()->Value();
    const double minimum = range->Minimum();
    const double maximum = range->Maximum();
    strip->SetPerValue(value <= minimum ? 0.0 : value >= maximum ? 1.0 : ShareAt(value, minimum, maximum));
}

template <typename T> void MV_NumericEditor<T>::slot_setPerValue(double fraction, bool final)
{
    if (std::exchange(m_dragDropped, false) && final) {
        return;
    }
    T* field = lineEdit();
    const auto* range = field != nullptr ? field->CurrentRange() : nullptr;
    if (range == nullptr) {
        return;
    }
    const double minimum = range->Minimum();
    const double maximum = range->Maximum();
    double position = ValueAtShare(std::clamp(fraction, 0.0, 1.0), minimum, maximum);
    if constexpr (std::is_integral_v<ValueType>) {
        position = std::trunc(position);
    }
    const QString shown = field->Validator()->FormatValue(static_cast<ValueType>(position));
    const ValueType value = field->Validator()->ParseText(shown);
    if (final) {
        // The drag is announced as one change from where it started: the
        // values it passed through never reached a listener, and one of them
        // as the previous value would make going back send it. The field
        // shows the start for no one to see.
        if (m_dragStart.has_value()) {
            const QSignalBlocker quiet(field);
            field->PutBack(*m_dragStart, m_dragPrevious);
            m_dragStart.reset();
        }
    } else if (!m_dragStart.has_value()) {
        m_dragStart = field->Value();
        m_dragPrevious = field->PreviousValue();
    }
    // The release's value is announced, and a listener of it may delete the
    // editor (a table that closes its cell editor once the value is in).
    const QPointer<MV_NumericEditorBase> alive(this);
    m_dragging = !final;
    if (final) {
        field->setValue(value, true);
    } else {
        // Under way, the drag is one change from its start, which stays the
        // value to go back to: going back meanwhile (Control+P in the field)
        // would otherwise send a position the drag only passed through.
        field->PutBack(value, *m_dragStart);
    }
    if (!alive.isNull()) {
        m_dragging = false;
    }
}

// The field rewrites its text from every value it takes.
template <typename T> void MV_NumericEditor<T>::FollowShownValue()
{
    connect(lineEdit(), &QLineEdit::textChanged, this, [this]() {
        if (m_dragging) {
            return;
        }
        // A value put in while the drag runs (from the instrument) is the
        // one to go back to; the strip stays under the mouse meanwhile.
        if (m_dragStart.has_value() && lineEdit()->Value() != *m_dragStart) {
            m_dragPrevious = *m_dragStart;
            m_dragStart = lineEdit()->Value();
        }
        slot_updateProgressBar();
    });
}

// The drag's values were never announced: the field shows again the one
// its owner knows, as a button pressed and then disabled gives no click.
template <typename T> void MV_NumericEditor<T>::DropDrag()
{
    if (!m_dragStart.has_value()) {
        return;
    }
    const ValueType start = *m_dragStart;
    m_dragStart.reset();
    m_dragDropped = true;
    if (T* field = lineEdit(); field != nullptr) {
        field->PutBack(start, m_dragPrevious);
    }
}

template <typename T> bool MV_NumericEditor<T>::event(QEvent* event)
{
    if ((event->type() == QEvent::EnabledChange && !isEnabled()) || event->type() == QEvent::Hide ||
        event->type() == QEvent::WindowBlocked) {
        DropDrag();
    }
    return MV_NumericEditorBase::event(event);
}

template <typename T> bool MV_NumericEditor<T>::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == progress() && event->type() == QEvent::Resize) {
        slot_updateProgressBar();
    }
    return MV_NumericEditorBase::eventFilter(watched, event);
}

template class MV_NumericEditor<MV_IntLineEdit>;
template class MV_NumericEditor<MV_DoubleLineEdit>;
