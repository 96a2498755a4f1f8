#include "MV_NumericLineEdit.h"

#include "MV_DoubleValidator.h"
#include "MV_IntValidator.h"
#include "MV_NumberText.h"
#include "MV_PropertyKeys.h"
#include "Z_Exception.h"
#include "Z_Property.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The value of a text, read with the validator's unit when there is one.
template <typename T, typename Validator> T ParsedValue(const Validator* validator, const QString& text)
{
    if (validator != nullptr) {
        return validator->ParseText(text);
    }
    if constexpr (std::is_integral_v<T>) {
        return MV_StringToInt(text);
    } else {
        return MV_ParseNumber(text);
    }
}

} // namespace

template <typename T>
MV_NumericLineEdit<T>::MV_NumericLineEdit(T defaultValue, T previousValue, T value, QWidget* parent)
    : MV_NumericLineEditBase(parent), m_defaultValue(defaultValue), m_previousValue(previousValue),
      m_value(value)
{
    setText(PlainText(value));
    connect(this, &QLineEdit::editingFinished, this, [this]() { ShowHeldValue(); });
}

template <typename T> MV_NumericLineEdit<T>::~MV_NumericLineEdit() = default;

template <typename T> QString MV_NumericLineEdit<T>::PlainText(T value) const
{
    if constexpr (std::is_integral_v<T>) {
        return QString::number(value);
    } else {
        return QString::number(value, 'g', 6);
    }
}

template <typename T>
void MV_NumericLineEdit<T>::Initialise(const QList<Range>& ranges, T value, const Z_Property* tree)
{
    setRange(ValidatorType());
    if (!ranges.isEmpty()) {
        m_validator->SetRanges(ranges);
    }
    ReadProperty(tree);
    SelectCurrentRange(value);
    ApplyValue(value);
}

template <typename T> bool MV_NumericLineEdit<T>::StoreValue(T value)
{
    if (value == m_value) {
        return false;
    }
    m_previousValue = m_value;
    m_value = value;
    return true;
}

template <typename T> auto MV_NumericLineEdit<T>::CurrentRange() const -> const Range*
{
    if (m_validator == nullptr || m_currentRange < 0 || m_currentRange >= m_validator->Ranges().size()) {
        return nullptr;
    }
    return &m_validator->Ranges()[m_currentRange];
}

template <typename T> void MV_NumericLineEdit<T>::setValue(T value, bool notify)
{
    const T held = m_value;
    const T previous = m_previousValue;
    ApplyValue(value);
    if (notify) {
        Announce(held, previous);
    }
}

template <typename T> void MV_NumericLineEdit<T>::PutBack(T value, T previous)
{
    ApplyValue(value);
    m_previousValue = previous;
}

// A listener may give the field another value while it learns of this one
// (the instrument's own: it refused the value, or took the nearest it can).
// That value is the outcome of this change: the value asked for was never
// in force, and as the previous value it would make going back send it
// again, and never return where the change started.
template <typename T> void MV_NumericLineEdit<T>::Announce(T heldBefore, T previousBefore)
{
    const QPointer<MV_NumericLineEditBase> alive(this);
    const T asked = m_value;
    EmitNewValue(asked);
    if (alive.isNull() || m_value == asked) {
        return;
    }
    m_previousValue = m_value == heldBefore ? previousBefore : heldBefore;
}

template <typename T> void MV_NumericLineEdit<T>::SetValueFromText(const QString& text, bool notify)
{
    const T value = ParsedValue<T>(m_validator, text);
    if (value != m_value) {
        setValue(value, notify);
    }
}

// The copy is chosen from whenever its list is replaced (Qt's own
// changed() of a validator skips bounds that stay the same).
template <typename T> void MV_NumericLineEdit<T>::setRange(const ValidatorType& model)
{
    auto* copy = new ValidatorType(model);
    copy->setParent(this);
    // Listened to before it takes the old one's place: a connection that
    // runs out of memory leaves the field with its old validator whole.
    try {
        connect(copy, &QValidator::changed, this, [this]() {
            m_currentRange = -1;
            WithoutRangeError([this]() { SelectCurrentRange(m_value); });
        });
    } catch (...) {
        delete copy;
        throw;
    }
    ValidatorType* old = m_validator;
    m_validator = copy;
    QLineEdit::setValidator(copy);
    delete old;
    m_currentRange = -1;
    SelectCurrentRange(m_value);
}

template <typename T> bool MV_NumericLineEdit<T>::ApplyValue(T value)
{
    bool changed = false;
    // A NaN (the text "nan", a default or a step read so from a settings
    // file) compares false with both limits: it would pass the clamp, become
    // the value and be sent on. It names no value, so the value stays.
    if constexpr (!std::is_integral_v<T>) {
        if (std::isnan(value)) {
            value = m_value;
        }
    }
    if (m_validator != nullptr && value != m_value) {
        m_validator->Clamp(value);
        if (StoreValue(value)) {
            const Range* current = CurrentRange();
            if (current == nullptr || !current->Contains(value)) {
                SelectCurrentRange(value);
            }
            changed = true;
        }
    }
    setText(m_validator != nullptr ? m_validator->FormatValue(m_value) : PlainText(m_value));
    return changed;
}

template <typename T> void MV_NumericLineEdit<T>::SelectCurrentRange(T value)
{
    const QList<Range>& ranges = m_validator->Ranges();
    if (const Range* found = m_validator->FindRange(value); found != nullptr) {
        m_currentRange = found - ranges.constData();
        return;
    }
    if (ranges.isEmpty()) {
        DiscardValidator();
        throw Z_Exception("No range.\nPlease report this error to Vornell Support.", NoRangeError);
    }
    // Below every sub-range the lowest is current, otherwise (above every
    // one, or in a gap) the highest; in a list that runs downwards the
    // lowest is the last, so a value above the top took the lowest and one
    // below the bottom the highest.
    const qsizetype lowest = m_validator->RunsDownwards() ? ranges.size() - 1 : 0;
    const qsizetype highest = ranges.size() - 1 - lowest;
    m_currentRange = value < ranges.at(lowest).Minimum() ? lowest : highest;
}

// Later, not at once: the validator may be the sender of the signal being
// handled.
template <typename T> void MV_NumericLineEdit<T>::DiscardValidator()
{
    QLineEdit::setValidator(nullptr);
    m_validator->disconnect(this);
    m_validator->deleteLater();
    m_validator = nullptr;
    m_currentRange = -1;
}

template <typename T> template <typename Action> void MV_NumericLineEdit<T>::WithoutRangeError(Action action)
{
    try {
        action();
    } catch (const Z_Exception&) {
        // The validator is gone; the field goes on without one.
    }
}

template <typename T> void MV_NumericLineEdit<T>::ReadProperty(const Z_Property* tree)
{
    const T defaultValue = [tree]() -> T {
        const Z_Property* keys = tree != nullptr ? MV_PropertyKeys::Below(*tree) : nullptr;
        if constexpr (std::is_integral_v<T>) {
            return MV_PropertyKeys::Integer(keys, QStringLiteral("defaultValue"), 0);
        } else {
            return MV_PropertyKeys::Real(keys, QStringLiteral("defaultValue"), 0.0);
        }
    }();
    if (m_validator != nullptr) {
        m_validator->ReadProperty(tree);
    }
    m_defaultValue = defaultValue;
}

template <typename T> void MV_NumericLineEdit<T>::WriteProperty(Z_Property& tree) const
{
    if (m_validator != nullptr) {
        m_validator->WriteProperty(tree);
    }
    tree.AddProperty("defaultValue", m_defaultValue);
}

template <typename T> QString MV_NumericLineEdit<T>::ToolTipText() const
{
    const Range* current = CurrentRange();
    if (current == nullptr) {
        return QString();
    }
    const QString value =
        std::is_integral_v<T> ? QString::number(m_value) : QString::number(m_value, 'g', 15);
    const auto text = [this](T number) { return m_validator->FormatValue(number); };
    if (m_validator->Ranges().size() == 1) {
        return QStringLiteral("%1: %2\n%3: %4, %5\n%6: %7")
            .arg(tr("Value"), value, tr("Range"), text(current->Minimum()), text(current->Maximum()),
                 tr("Step"), text(current->Step()));
    }
    return QStringLiteral("%1: %2\n%3: %4, %5\n%6: %7, %8\n%9: %10")
        .arg(tr("Value"), value, tr("Range"), text(m_validator->bottom()), text(m_validator->top()),
             tr("Current"), text(current->Minimum()), text(current->Maximum()), tr("Step"),
             text(current->Step()));
}

template <typename T> void MV_NumericLineEdit<T>::ApplyAndEmit(T value)
{
    const T held = m_value;
    const T previous = m_previousValue;
    WithoutRangeError([this, value]() { ApplyValue(value); });
    Announce(held, previous);
}

// Integer values step in 64 bits and are held to the 32-bit range before
// the validator clamps them.
template <typename T> void MV_NumericLineEdit<T>::StepBy(bool upward, bool big)
{
    if (m_validator == nullptr) {
        return;
    }
    const auto step = m_validator->StepSize(m_value, upward, big);
    if constexpr (std::is_integral_v<T>) {
        const int64_t target = static_cast<int64_t>(m_value) + (upward ? step : -step);
        ApplyAndEmit(static_cast<T>(
            std::clamp<int64_t>(target, std::numeric_limits<T>::min(), std::numeric_limits<T>::max())));
    } else {
        ApplyAndEmit(m_value + (upward ? step : -step));
    }
}

template <typename T> void MV_NumericLineEdit<T>::slot_defaultValue()
{
    ApplyAndEmit(m_defaultValue);
}

template <typename T> void MV_NumericLineEdit<T>::slot_previousValue()
{
    ApplyAndEmit(m_previousValue);
}

template <typename T> void MV_NumericLineEdit<T>::slot_smallStepUp()
{
    StepBy(true, false);
}

template <typename T> void MV_NumericLineEdit<T>::slot_smallStepDown()
{
    StepBy(false, false);
}

template <typename T> void MV_NumericLineEdit<T>::slot_bigStepUp()
{
    StepBy(true, true);
}

template <typename T> void MV_NumericLineEdit<T>::slot_bigStepDown()
{
    StepBy(false, true);
}

// The field keeps what the user typed; the cursor ends at the end of the
// number.
template <typename T> void MV_NumericLineEdit<T>::TextEdited(const QString& text)
{
    if (m_validator == nullptr) {
        return;
    }
    ApplyAndEmit(ParsedValue<T>(m_validator, text));
    setText(text);
}

// While the user types, the field keeps the text typed, also when a
// listener of the value gave it another (the instrument's own: it refused
// the value, or took the nearest it can). Once the edit is over, a text that
// does not read as the value held would tell of a value never applied, as
// a fraction typed into an integer field does ('1.5' where it took 1).
template <typename T> void MV_NumericLineEdit<T>::ShowHeldValue()
{
    if (m_validator == nullptr) {
        return;
    }
    const QString own = m_validator->FormatValue(m_value);
    if (text() != own && !m_validator->NamesValue(text(), m_value)) {
        setText(own);
    }
}

template <typename T> bool MV_NumericLineEdit<T>::ShowsHeldValue() const
{
    return m_validator != nullptr && text() == m_validator->FormatValue(m_value);
}

template <typename T> void MV_NumericLineEdit<T>::SetAndValidateTextValue(const QString& text)
{
    const T value = ParsedValue<T>(m_validator, text);
    if (value != m_value) {
        ApplyAndEmit(value);
    }
}

template class MV_NumericLineEdit<int>;
template class MV_NumericLineEdit<double>;
