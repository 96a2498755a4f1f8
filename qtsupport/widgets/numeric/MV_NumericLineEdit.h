#pragma once

#include "MV_NumericLineEditBase.h"
#include "MV_TValidator.h"

#include <QList>

#include <cstdint>
#include <type_traits>

class MV_DoubleValidator;
class MV_IntValidator;

// A numeric field of value type T (int or double): the value, not the
// text, is authoritative. Every change goes through the validator, which
// clamps it to its base range, and the text is rewritten from the value;
// the previous value is the one before the last change (so going back to
// it twice returns: a circular undo of one step). The field keeps the
// sub-range its value lies in (or the nearest one for a value in a gap) and
// chooses again whenever the validator's list is replaced.
//
// A validator without sub-ranges is discarded with the error "No range."
// (0x800A9001): raised to the caller of setRange, caught where a slot or an
// event handler meets it, after which the field goes on without validator.
template <typename T> class MV_NumericLineEdit : public MV_NumericLineEditBase
{
public:
    using ValueType = T;
    using ValidatorType = std::conditional_t<std::is_integral_v<T>, MV_IntValidator, MV_DoubleValidator>;
    using Range = typename MV_TValidator<T>::Range;

    static constexpr uint32_t NoRangeError = 0x800A9001u;

    MV_NumericLineEdit(T defaultValue, T previousValue, T value, QWidget* parent);
    ~MV_NumericLineEdit() override;

    T Value() const { return m_value; }
    T DefaultValue() const { return m_defaultValue; }
    void SetDefaultValue(T value) { m_defaultValue = value; }
    T PreviousValue() const { return m_previousValue; }
    // Makes the value the new one and the old one the previous; false when
    // they are equal (nothing changes then).
    virtual bool StoreValue(T value);

    // The field's validator, none after "No range.".
    ValidatorType* Validator() const { return m_validator; }
    // The sub-range the value lies in, or the nearest; none without one.
    const Range* CurrentRange() const;

    // Shows the value (clamped); emits sig_newValue when asked, also when
    // nothing changed.
    void setValue(T value, bool notify);
    // Shows the value with the previous value given, announcing nothing: the
    // field as it stood before values that passed through it (an editor's
    // drag) and are no change of their own.
    void PutBack(T value, T previous);
    // The value of a text; nothing when it is the value already.
    void SetValueFromText(const QString& text, bool notify);
    // Installs a copy of the model and chooses the current sub-range again;
    // the text is not rewritten. Throws "No range." for a model without
    // sub-ranges.
    void setRange(const ValidatorType& model);

    // The validator's settings and "defaultValue" (0 when missing or for no
    // tree). A tree with a text where a number belongs throws the tree's
    // error and changes nothing.
    void ReadProperty(const Z_Property* tree) override;
    void WriteProperty(Z_Property& tree) const override;
    QString ToolTipText() const override;
    bool ShowsHeldValue() const override;

protected:
    // The default validator, the sub-ranges when there are any, the tree,
    // then the value.
    void Initialise(const QList<Range>& ranges, T value, const Z_Property* tree);
    virtual void EmitNewValue(T value) = 0;

    void TextEdited(const QString& text);
    void SetAndValidateTextValue(const QString& text);

    void slot_defaultValue() override;
    void slot_previousValue() override;
    void slot_smallStepUp() override;
    void slot_smallStepDown() override;
    void slot_bigStepUp() override;
    void slot_bigStepDown() override;

private:
    bool ApplyValue(T value);
    void SelectCurrentRange(T value);
    void DiscardValidator();
    void StepBy(bool upward, bool big);
    void ApplyAndEmit(T value);
    // Emits sig_newValue with the value a change has set; the two values are
    // the value and the previous value held before that change.
    void Announce(T heldBefore, T previousBefore);
    // When the edit ends: the value held, unless the text reads as it.
    void ShowHeldValue();
    template <typename Action> void WithoutRangeError(Action action);
    QString PlainText(T value) const;

    T m_defaultValue;
    T m_previousValue;
    T m_value;
    ValidatorType* m_validator = nullptr;
    qsizetype m_currentRange = -1;
};

extern template class MV_NumericLineEdit<int>;
extern template class MV_NumericLineEdit<double>;
