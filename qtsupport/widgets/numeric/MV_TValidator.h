#pragma once

#include "MV_DoubleRange.h"
#include "MV_IntRange.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <type_traits>

class QSettings;
class Z_Property;

// What the integer and the real validator share, beside their Qt base
// validator: the ordered list of sub-ranges, the display settings of the
// value (unit, number format, digits or precision), the small and the big
// step rule, and the record of the last clamped value. T is int or double.
//
// Integer arithmetic is done in 64 bits and clamped afterwards, so that
// the whole 32-bit range steps, clamps and divides without overflow.
template <typename T> class MV_TValidator
{
public:
    using Range = std::conditional_t<std::is_integral_v<T>, MV_IntRange, MV_DoubleRange>;
    // A computed step: integer steps can exceed the 32-bit range.
    using Step = std::conditional_t<std::is_integral_v<T>, int64_t, double>;

    // The number format that writes unit prefixes, and the one a
    // percentage falls back to.
    static constexpr int EngineeringFormat = std::is_integral_v<T> ? 1 : 5;
    static constexpr int PercentFormat = std::is_integral_v<T> ? 0 : 3;
    static constexpr int MinimumEngineeringDigits = 3;

    MV_TValidator(const MV_TValidator& other) = delete;
    MV_TValidator& operator=(const MV_TValidator& other) = delete;
    virtual ~MV_TValidator();

    // Replaces the list and spans the base range over it; an empty list
    // leaves the base range as it was.
    void SetRanges(const QList<Range>& ranges);
    const QList<Range>& Ranges() const { return m_ranges; }
    // Whether the list runs downwards, its last sub-range starting and
    // ending below its first: the lowest sub-range is then the last, the
    // highest the first.
    bool RunsDownwards() const;
    // The first sub-range in list order that holds the value, or none.
    const Range* FindRange(T value) const;
    // The step of the first sub-range that holds the value and does not end
    // there in the direction of travel; 0 when there is none.
    T RangeStepAt(T value, bool upward) const;

    // Clamps to the base range (a real below 1e-15 in size becomes 0 where
    // the base range holds 0); records the value asked for and gives
    // whether any value was ever replaced. The record is kept by the const
    // repair of the Qt validators too.
    bool Clamp(T& value) const;
    QString FormatValue(T value) const;
    // The value of a field's text. The unit as written is taken off its end
    // first: a unit that begins with a prefix letter ('mV', 'm', 'pts')
    // would otherwise be read as that prefix ('42 mV' as 0.042).
    T ParseText(const QString& text) const;
    // The whole number a field's text names, read as ParseText reads it but
    // not held to the 32 bits of an integer ('3 GV' is 3e9).
    double WholeOfText(const QString& text) const;
    // Whether a field's text reads as the value: for an integer, only a text
    // that names that whole number, not a fraction cut down to it ('1.5'
    // reads as 1 yet names 1.5).
    bool NamesValue(const QString& text, T value) const;
    // The positive step to add (upward) or to subtract.
    Step StepSize(T value, bool upward, bool big) const;

    int NumberFormat() const { return m_numberFormat; }
    const QString& Unit() const { return m_unit; }
    const QString& StepType(bool big) const { return Rule(big).type; }
    T StepDefault(bool big) const { return Rule(big).defaultStep; }
    T StepFactor(bool big) const { return Rule(big).factor; }
    bool Coerced() const { return m_coerced; }
    void SetCoerced(bool coerced) { m_coerced = coerced; }
    T RequestedValue() const { return m_requestedValue; }
    void SetRequestedValue(T value) { m_requestedValue = value; }

    // A percentage never takes the engineering form, which shows at least
    // three digits.
    void SetNumberFormat(int format);
    // "-" stands for no unit.
    void SetUnit(const QString& unit);
    void SetStepType(bool big, const QString& type);
    // Absolute values; a default of 0 becomes a hundredth of the base range.
    void SetStepDefault(bool big, T step);
    void SetStepFactor(bool big, T factor);

    // The settings store, positioned in the caller's group; the step rules
    // go into the group "steps".
    void WriteSettings(QSettings& settings) const;
    void ReadSettings(QSettings& settings);
    // A property tree; the target must be a meta property. Reading takes
    // every key before it changes anything, so a tree that holds a text
    // where a number belongs throws the tree's error and changes nothing.
    void WriteProperty(Z_Property& tree) const;
    void ReadProperty(const Z_Property* tree);

protected:
    struct StepRule
    {
        QString type;
        T defaultStep;
        T factor;
    };

    explicit MV_TValidator(const QString& bigStepType);
    // Copies every setting, the list and the record of clamping.
    void AssignSettings(const MV_TValidator& other);

    // Digits (integer) or precision (real): significant digits of the
    // engineering form, or the precision of the other formats.
    int DigitsOrPrecision() const { return m_digits; }
    void SetDigitsOrPrecision(int digits);

    // The Qt base validator's range and the news of a replaced list.
    virtual T Bottom() const = 0;
    virtual T Top() const = 0;
    virtual void SetBaseRange(T bottom, T top) = 0;
    virtual void RangesReplaced() = 0;

private:
    // The text without the unit as written at its end.
    QString NumberOfText(const QString& text) const;
    const StepRule& Rule(bool big) const { return big ? m_bigStep : m_smallStep; }
    StepRule& Rule(bool big) { return big ? m_bigStep : m_smallStep; }
    Step Lin2(T value, Step base, T factor) const;
    Step Log1(T value, bool upward) const;
    Step Log2(T value, bool upward, Step base, T factor) const;
    T Absolute(Step value) const;

    QList<Range> m_ranges;
    int m_numberFormat = 0;
    int m_digits = MinimumEngineeringDigits;
    QString m_unit;
    StepRule m_smallStep;
    StepRule m_bigStep;
    mutable bool m_coerced = false;
    mutable T m_requestedValue = 0;
};

extern template class MV_TValidator<int>;
extern template class MV_TValidator<double>;
