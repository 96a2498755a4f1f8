#include "MV_TValidator.h"

#include "MV_NumberText.h"
#include "MV_PropertyKeys.h"
#include "Z_Property.h"

#include <QByteArray>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Reals closer to zero than the validator's 15 decimals are zero.
constexpr double smallestReal = 1e-15;
// The relative error below which a real counts as its decade's power of
// ten or its leading digit's multiple of it.
constexpr double decadeTolerance = 1e-9;

template <typename T> const char* DigitsKey()
{
    return std::is_integral_v<T> ? "digits" : "precision";
}

QString StepKey(bool big, const char* what)
{
    return QLatin1String(big ? "big" : "small") + QLatin1String(what);
}

Z_String KeyText(const QString& text)
{
    return Z_String(text.toLatin1().constData());
}

template <typename T> T Number(const Z_Property* chain, const QString& name, T fallback)
{
    if constexpr (std::is_integral_v<T>) {
        return MV_PropertyKeys::Integer(chain, name, fallback);
    } else {
        return MV_PropertyKeys::Real(chain, name, fallback);
    }
}

// The largest power of ten not above a magnitude (1 for 0).
int64_t DecadeOf(int64_t magnitude)
{
    int64_t decade = 1;
    while (decade <= magnitude / 10) {
        decade *= 10;
    }
    return decade;
}

// The width from bottom to top divided by a divisor. Reals from the lowest
// double to the largest lie further apart than the largest: their width came
// out infinite, and so did every step taken from it, which went to an end of
// the range at once. Each bound is then divided on its own.
template <typename Step> Step WidthOver(Step bottom, Step top, Step divisor)
{
    if constexpr (!std::is_integral_v<Step>) {
        if (!std::isfinite(top - bottom) && std::isfinite(bottom) && std::isfinite(top)) {
            return top / divisor - bottom / divisor;
        }
    }
    return (top - bottom) / divisor;
}

} // namespace

template <typename T>
MV_TValidator<T>::MV_TValidator(const QString& bigStepType)
    : m_ranges{Range()}, m_smallStep{QStringLiteral("lin1"), 1, 1}, m_bigStep{bigStepType, 1, 10}
{}

template <typename T> MV_TValidator<T>::~MV_TValidator() = default;

template <typename T> void MV_TValidator<T>::AssignSettings(const MV_TValidator& other)
{
    m_numberFormat = other.m_numberFormat;
    m_digits = other.m_digits;
    m_unit = other.m_unit;
    m_smallStep = other.m_smallStep;
    m_bigStep = other.m_bigStep;
    m_coerced = other.m_coerced;
    m_requestedValue = other.m_requestedValue;
    m_ranges = other.m_ranges;
    SetBaseRange(other.Bottom(), other.Top());
    RangesReplaced();
}

template <typename T> void MV_TValidator<T>::SetRanges(const QList<Range>& ranges)
{
    m_ranges = ranges;
    // A list may run downwards: the sampling-interval ranges of a scope are
    // its rate ranges inverted, so the first holds the longest intervals.
    // Its base range is then the mirror, from the last sub-range's minimum
    // to the first's maximum; taken the other way it was a single value, or
    // a bottom above the top, and every value was clamped to it.
    if (!ranges.isEmpty()) {
        const bool downwards = RunsDownwards();
        SetBaseRange(downwards ? ranges.last().Minimum() : ranges.first().Minimum(),
                     downwards ? ranges.first().Maximum() : ranges.last().Maximum());
    }
    RangesReplaced();
}

template <typename T> bool MV_TValidator<T>::RunsDownwards() const
{
    return !m_ranges.isEmpty() && m_ranges.last().Minimum() < m_ranges.first().Minimum() &&
           m_ranges.last().Maximum() < m_ranges.first().Maximum();
}

template <typename T> auto MV_TValidator<T>::FindRange(T value) const -> const Range*
{
    for (const Range& range : m_ranges) {
        if (range.Contains(value)) {
            return &range;
        }
    }
    return nullptr;
}

template <typename T> T MV_TValidator<T>::RangeStepAt(T value, bool upward) const
{
    for (const Range& range : m_ranges) {
        if (range.Contains(value) && (upward ? range.Maximum() : range.Minimum()) != value) {
            return range.Step();
        }
    }
    return 0;
}

template <typename T> bool MV_TValidator<T>::Clamp(T& value) const
{
    const T requested = value;
    if (value > Top()) {
        value = Top();
    } else if (value < Bottom()) {
        value = Bottom();
    } else if (!std::is_integral_v<T> && value != 0 && std::fabs(static_cast<double>(value)) < smallestReal &&
               Bottom() <= 0 && 0 <= Top()) {
        // Zero only where the range holds it: in a range wholly above or
        // below 0 the value lies inside, and 0 would lie outside.
        value = 0;
    } else {
        return m_coerced;
    }
    m_requestedValue = requested;
    m_coerced = true;
    return m_coerced;
}

template <typename T> QString MV_TValidator<T>::FormatValue(T value) const
{
    const QByteArray unit = m_unit.toLatin1();
    if constexpr (std::is_integral_v<T>) {
        return MV_FormatValueWithUnit(value, unit.constData(), m_digits, m_numberFormat);
    } else {
        return MV_FormatNumber(value, unit.constData(), m_digits, m_numberFormat);
    }
}

template <typename T> QString MV_TValidator<T>::NumberOfText(const QString& text) const
{
    // A unit that begins with "-" is written without it.
    const QString written = m_unit.startsWith(QLatin1Char('-')) ? m_unit.mid(1) : m_unit;
    return !written.isEmpty() && text.endsWith(written) ? text.chopped(written.size()) : text;
}

template <typename T> double MV_TValidator<T>::WholeOfText(const QString& text) const
{
    return MV_StringToWhole(NumberOfText(text));
}

template <typename T> bool MV_TValidator<T>::NamesValue(const QString& text, T value) const
{
    if (ParseText(text) != value) {
        return false;
    }
    if constexpr (std::is_integral_v<T>) {
        return MV_NamesWholeNumber(NumberOfText(text));
    } else {
        return true;
    }
}

template <typename T> T MV_TValidator<T>::ParseText(const QString& text) const
{
    const QString number = NumberOfText(text);
    if constexpr (std::is_integral_v<T>) {
        return MV_StringToInt(number);
    } else {
        return MV_ParseNumber(number);
    }
}

template <typename T> auto MV_TValidator<T>::StepSize(T value, bool upward, bool big) const -> Step
{
    const StepRule& rule = Rule(big);
    // A sub-range's step is a size, as the defaults are: one given with a
    // minus sign made the step up go down.
    const T rangeStep = RangeStepAt(value, upward);
    const Step base = rangeStep != 0 ? static_cast<Step>(Absolute(rangeStep)) : rule.defaultStep;
    Step step = base;
    if (rule.type == QLatin1String("lin1")) {
        step = base * rule.factor;
    } else if (rule.type == QLatin1String("lin2")) {
        step = Lin2(value, base, rule.factor);
    } else if (rule.type == QLatin1String("log1")) {
        step = Log1(value, upward);
    } else if (rule.type == QLatin1String("log2")) {
        step = Log2(value, upward, base, rule.factor);
    }
    // An integer step is at least 1, else a rule that rounds below 1 would
    // stand still or step backwards; a real one is never below its base.
    if constexpr (std::is_integral_v<T>) {
        return std::max<Step>(step, 1);
    } else {
        return step == 0 || step < base ? base : step;
    }
}

// The width of the value's sub-range divided by the factor; a factor of 0
// divides nothing and gives the base step.
template <typename T> auto MV_TValidator<T>::Lin2(T value, Step base, T factor) const -> Step
{
    const Range* range = FindRange(value);
    if (range == nullptr || factor == 0) {
        return base;
    }
    return WidthOver(static_cast<Step>(range->Minimum()), static_cast<Step>(range->Maximum()),
                     static_cast<Step>(factor));
}

// The 1-2-5 progression: the step to the next target of the value's
// decade, which its leading digit decides (250 goes up to 500, down to 100).
template <typename T> auto MV_TValidator<T>::Log1(T value, bool upward) const -> Step
{
    const bool awayFromZero = upward ? value >= 0 : value <= 0;
    Step magnitude = 0;
    Step decade = 1;
    Step digit = 0;
    bool powerOfTen = false;
    if constexpr (std::is_integral_v<T>) {
        magnitude = std::abs(static_cast<int64_t>(value));
        decade = DecadeOf(magnitude);
        digit = magnitude / decade;
        powerOfTen = magnitude == decade;
    } else {
        magnitude = std::fabs(value);
        if (magnitude == 0.0) {
            // The first target above zero is the smallest number the
            // precision shows. The exponent is taken in reals: a precision
            // read from a stored field may be any 32-bit number.
            return std::pow(10.0, 1.0 - m_digits);
        }
        // A value such as 0.3 is held a hair below 3 tenths, and the
        // targets reached by earlier steps a hair off theirs: the decade
        // and the leading digit are taken with a tolerance far below
        // anything shown, so that 300 mV steps as 3 V does.
        decade = std::pow(10.0, std::floor(std::log10(magnitude) + decadeTolerance));
        const double ratio = magnitude / decade;
        digit = std::floor(ratio + decadeTolerance);
        powerOfTen = std::fabs(ratio - 1.0) < decadeTolerance;
    }
    if (awayFromZero) {
        const Step target = digit < 1   ? decade
                            : digit < 2 ? 2 * decade
                            : digit < 5 ? 5 * decade
                                        : 10 * decade;
        return target - magnitude;
    }
    const Step target = powerOfTen  ? decade / 10 * 5
                        : digit > 5 ? 5 * decade
                        : digit > 2 ? 2 * decade
                                    : decade;
    return magnitude - target;
}

// Proportional steps: the value times or divided by the factor, rounded to
// two significant digits. A factor of 0 gives the base step.
template <typename T> auto MV_TValidator<T>::Log2(T value, bool upward, Step base, T factor) const -> Step
{
    if (value == 0 || factor == 0) {
        return base;
    }
    const bool awayFromZero = upward ? value > 0 : value < 0;
    Step target = 0;
    if (awayFromZero) {
        target = static_cast<Step>(value) * static_cast<Step>(factor);
    } else {
        target = static_cast<Step>(value) / static_cast<Step>(factor);
    }
    const double exact = static_cast<double>(target);
    double unit = std::pow(10.0, std::floor(std::log10(std::fabs(exact))) - 1);
    if constexpr (std::is_integral_v<T>) {
        unit = std::floor(unit);
    }
    if (!(unit > 0)) {
        unit = 1;
    }
    // A target past the largest double is infinite, and rounding it made the
    // step NaN, which no value takes: the field stood still. Unrounded it
    // steps to the end of the range.
    const double rounded = std::isfinite(exact) ? std::floor(exact / unit + 0.5) * unit : exact;
    const double magnitude = std::fabs(static_cast<double>(value));
    const double step = awayFromZero ? std::fabs(rounded) - magnitude : magnitude - std::fabs(rounded);
    return static_cast<Step>(step);
}

template <typename T> T MV_TValidator<T>::Absolute(Step value) const
{
    if constexpr (std::is_integral_v<T>) {
        return static_cast<T>(std::min<Step>(value < 0 ? -value : value, std::numeric_limits<T>::max()));
    } else {
        return std::fabs(value);
    }
}

template <typename T> void MV_TValidator<T>::SetNumberFormat(int format)
{
    m_numberFormat =
        format == EngineeringFormat && m_unit.startsWith(QLatin1Char('%')) ? PercentFormat : format;
    SetDigitsOrPrecision(m_digits);
}

template <typename T> void MV_TValidator<T>::SetDigitsOrPrecision(int digits)
{
    m_digits = m_numberFormat == EngineeringFormat ? std::max(digits, MinimumEngineeringDigits) : digits;
}

template <typename T> void MV_TValidator<T>::SetUnit(const QString& unit)
{
    m_unit = unit == QLatin1String("-") ? QString() : unit;
    SetNumberFormat(m_numberFormat);
}

template <typename T> void MV_TValidator<T>::SetStepType(bool big, const QString& type)
{
    Rule(big).type = type;
}

template <typename T> void MV_TValidator<T>::SetStepDefault(bool big, T step)
{
    Rule(big).defaultStep =
        Absolute(step != 0 ? static_cast<Step>(step)
                           : WidthOver(static_cast<Step>(Bottom()), static_cast<Step>(Top()), Step{100}));
}

template <typename T> void MV_TValidator<T>::SetStepFactor(bool big, T factor)
{
    Rule(big).factor = Absolute(factor);
}

template <typename T> void MV_TValidator<T>::WriteSettings(QSettings& settings) const
{
    settings.setValue(QStringLiteral("unit"), m_unit);
    settings.setValue(QStringLiteral("numberFormat"), m_numberFormat);
    settings.setValue(QLatin1String(DigitsKey<T>()), m_digits);
    settings.beginGroup(QStringLiteral("steps"));
    for (const bool big : {false, true}) {
        settings.setValue(StepKey(big, "StepType"), Rule(big).type);
        settings.setValue(StepKey(big, "StepDefault"), Rule(big).defaultStep);
        settings.setValue(StepKey(big, "StepFactor"), Rule(big).factor);
    }
    settings.endGroup();
}

template <typename T> void MV_TValidator<T>::ReadSettings(QSettings& settings)
{
    SetUnit(settings.value(QStringLiteral("unit")).toString());
    SetNumberFormat(settings.value(QStringLiteral("numberFormat"), 0).toInt());
    SetDigitsOrPrecision(settings.value(QLatin1String(DigitsKey<T>()), m_digits).toInt());
    settings.beginGroup(QStringLiteral("steps"));
    for (const bool big : {false, true}) {
        Rule(big).type = settings.value(StepKey(big, "StepType")).toString();
        SetStepDefault(
            big, settings.value(StepKey(big, "StepDefault"), Rule(big).defaultStep).template value<T>());
        SetStepFactor(big, settings.value(StepKey(big, "StepFactor"), Rule(big).factor).template value<T>());
    }
    settings.endGroup();
}

template <typename T> void MV_TValidator<T>::WriteProperty(Z_Property& tree) const
{
    if constexpr (std::is_integral_v<T>) {
        tree.AddProperty("numberFormat", m_numberFormat);
        tree.AddProperty(DigitsKey<T>(), m_digits);
        tree.AddProperty("unit", KeyText(m_unit));
    } else {
        tree.AddProperty("unit", KeyText(m_unit));
        tree.AddProperty("numberFormat", m_numberFormat);
        tree.AddProperty(DigitsKey<T>(), m_digits);
    }
    Z_Property* steps = tree.AddProperty("steps");
    for (const bool big : {false, true}) {
        steps->AddProperty(KeyText(StepKey(big, "StepType")), KeyText(Rule(big).type));
        steps->AddProperty(KeyText(StepKey(big, "StepDefault")), Rule(big).defaultStep);
        steps->AddProperty(KeyText(StepKey(big, "StepFactor")), Rule(big).factor);
    }
}

// The integer validator finds every key at any depth, the step keys inside
// "steps" too; the real one reads the step keys only from a "steps" list
// and keeps its step rules without one.
template <typename T> void MV_TValidator<T>::ReadProperty(const Z_Property* tree)
{
    if (tree == nullptr) {
        return;
    }
    const Z_Property* keys = MV_PropertyKeys::Below(*tree);
    QString unit;
    const bool hasUnit = MV_PropertyKeys::Text(keys, QStringLiteral("unit"), unit);
    const int format = Number<int>(keys, QStringLiteral("numberFormat"), 0);
    const int digits = Number<int>(keys, QLatin1String(DigitsKey<T>()), m_digits);
    const Z_Property* stepList = keys;
    if constexpr (!std::is_integral_v<T>) {
        const Z_Property* steps = keys != nullptr ? keys->MetaProperty("steps", -1) : nullptr;
        stepList = steps != nullptr ? MV_PropertyKeys::Below(*steps) : nullptr;
    }
    StepRule rules[2] = {m_smallStep, m_bigStep};
    for (const bool big : {false, true}) {
        StepRule& rule = rules[big ? 1 : 0];
        MV_PropertyKeys::Text(stepList, StepKey(big, "StepType"), rule.type);
        rule.defaultStep = Number<T>(stepList, StepKey(big, "StepDefault"), rule.defaultStep);
        rule.factor = Number<T>(stepList, StepKey(big, "StepFactor"), rule.factor);
    }

    // The unit first: a percentage held until now would otherwise turn the
    // engineering format that the tree asks for into the plain one.
    if (hasUnit) {
        SetUnit(unit);
    }
    SetNumberFormat(format);
    SetDigitsOrPrecision(digits);
    for (const bool big : {false, true}) {
        const StepRule& rule = rules[big ? 1 : 0];
        SetStepType(big, rule.type);
        SetStepDefault(big, rule.defaultStep);
        SetStepFactor(big, rule.factor);
    }
}

template class MV_TValidator<int>;
template class MV_TValidator<double>;
