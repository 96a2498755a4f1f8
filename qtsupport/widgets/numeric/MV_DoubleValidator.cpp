#include "MV_DoubleValidator.h"

#include "MV_NumberText.h"

#include <QLocale>

#include <cmath>

namespace {

bool IsPrefixLetter(QChar character)
{
    return QStringLiteral("fpnu\u00B5mkMGT").contains(character);
}

// A text read back gives the value, but for the last bits that reading
// digits and multiplying by a prefix may differ in.
bool SameValue(double read, double value)
{
    return read == value || std::fabs(read - value) <= 1e-12 * std::fabs(value);
}

} // namespace

MV_DoubleValidator::MV_DoubleValidator(QObject* parent)
    : QDoubleValidator(parent), MV_TValidator<double>(QStringLiteral("log1"))
{
    SetUp();
}

MV_DoubleValidator::MV_DoubleValidator(const QList<MV_DoubleRange>& ranges, const Z_Property* tree,
                                       QObject* parent)
    : QDoubleValidator(parent), MV_TValidator<double>(QStringLiteral("log1"))
{
    SetUp();
    SetRanges(ranges);
    ReadProperty(tree);
}

MV_DoubleValidator::MV_DoubleValidator(const MV_DoubleValidator& other)
    : QDoubleValidator(other.parent()), MV_TValidator<double>(other.StepType(true))
{
    SetUp();
    *this = other;
}

MV_DoubleValidator& MV_DoubleValidator::operator=(const MV_DoubleValidator& other)
{
    if (this != &other) {
        AssignSettings(other);
    }
    return *this;
}

MV_DoubleValidator::~MV_DoubleValidator() = default;

// Group separators are refused: '1,000 V' would read as 1.
void MV_DoubleValidator::SetUp()
{
    QLocale numbers = QLocale::c();
    numbers.setNumberOptions(QLocale::RejectGroupSeparator);
    setLocale(numbers);
    SetRanges(Ranges());
}

// Only the number before the first blank is judged; a value out of range
// stays open here, clamped when the field takes it and repaired when the
// edit ends.
QValidator::State MV_DoubleValidator::validate(QString& input, int& position) const
{
    const qsizetype blank = input.indexOf(QLatin1Char(' '));
    QString number = blank >= 0 ? input.left(blank) : input;
    int numberPosition = position;
    State state = QDoubleValidator::validate(number, numberPosition);
    if (state != Invalid) {
        if (blank < 0 && !Unit().isEmpty()) {
            input += QLatin1Char(' ') + Unit();
        } else if (position == 0) {
            input = QLatin1Char(' ') + Unit();
            return Acceptable;
        }
        // A whole number beyond the base range is no final text: the field
        // takes it clamped, and only a text left open is repaired when the
        // edit ends, so that the field then shows the value it holds rather
        // than the number it refused. Texts that are open because they are
        // not yet a number ("", "-", "1e") stay acceptable. The value is
        // the whole text's, its prefix included: '500 mV' lies inside
        // [-1 V, 1 V] though 500 does not. A limit that the field's format
        // writes rounded ('1.0 V' for a top of 0.96 V) reads back beyond
        // it, yet that text is the field's own for the limit, the one a
        // repair writes: it is final, or Enter would never end the edit.
        // The limit is taken as the repair takes it, the top first, so that
        // a range whose bottom lies above its top gives a limit too. A
        // number past the largest real ('1e400') is a whole number too,
        // though the conversion refuses it: it reads as an infinity.
        bool whole = false;
        const double read = locale().toDouble(number, &whole);
        if (whole || std::isinf(read)) {
            const double typed = ParseText(input);
            if ((typed < bottom() || typed > top()) &&
                FormatValue(typed > top() ? top() : bottom()) != input) {
                return Intermediate;
            }
        }
        return state == Intermediate ? Acceptable : state;
    }
    // The base counts the decimals of the "g" style's fixed form, which
    // writes up to three more than its significant digits
    // ('0.000333333333333333 V' for 15 digits): the field's own text for a
    // value in the range is final all the same, or Enter would never end
    // the edit on it. So is its text for a limit that it writes rounded
    // past the range ('0.000666666666666667 V' for a top of 2/3000 V),
    // taken as the repair takes it, the top first.
    const double shown = ParseText(input);
    const bool inside = shown >= bottom() && shown <= top();
    if (input == FormatValue(inside ? shown : shown > top() ? top() : bottom())) {
        return Acceptable;
    }
    if (position == 0 || position > number.size() || !IsPrefixLetter(number[position - 1])) {
        return Invalid;
    }
    const double value = MV_ParseNumber(number);
    // The base judges the whole value: six digits would take a number a
    // little past a limit for the limit, and the limit itself for a number
    // beyond it. Fifteen digits in the exponent form keep the value and stay
    // within the base's fifteen decimals, however small the value.
    QString plain = QString::number(value, 'e', 14);
    int end = static_cast<int>(plain.size());
    state = QDoubleValidator::validate(plain, end);
    if (state != Invalid) {
        input = FormatValue(value);
        // A format that writes fewer digits than were typed, or none of the
        // prefix's decades ('f' with one decimal writes 1.5 m as 0.0), would
        // give the field a rounded or a lost value: the number then stays as
        // typed, its prefix behind a blank.
        if (!SameValue(ParseText(input), value)) {
            const QChar letter = number[position - 1];
            const QString typed = number.left(position - 1) + QLatin1Char(' ') +
                                  (letter == QLatin1Char('u') ? QChar(0xB5) : letter) + Unit();
            if (SameValue(ParseText(typed), value)) {
                input = typed;
            }
        }
        const qsizetype newBlank = input.indexOf(QLatin1Char(' '));
        position = static_cast<int>(newBlank >= 0 ? newBlank : input.size());
    }
    return state;
}

void MV_DoubleValidator::fixup(QString& input) const
{
    double value = ParseText(input);
    Clamp(value);
    input = FormatValue(value);
}

void MV_DoubleValidator::setRange(double bottom, double top, int step)
{
    SetRanges({MV_DoubleRange(bottom, top, step)});
}

void MV_DoubleValidator::SetBaseRange(double bottom, double top)
{
    QDoubleValidator::setRange(bottom, top, Decimals);
}

void MV_DoubleValidator::RangesReplaced()
{
    emit changed();
}
