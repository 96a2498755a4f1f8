#include "MV_IntValidator.h"

#include <QLocale>
#include <QRegularExpression>

#include <cstdint>

namespace {

// What may stand before the unit: a number with an optional point, an
// optional exponent (the engineering form writes one where it puts no
// prefix) and an optional blank and prefix. The point is the only
// separator: an apostrophe, which groups thousands in some locales, would
// end the number read ('1'500' as 1).
const QString numberPattern =
    QStringLiteral("^([+-]{0,1}\\d{0,}[.]{0,1}\\d{0,}([eE][+-]{0,1}\\d{0,}){0,1}){1}( k| M| G| T){0,1}");

// The characters typed behind a number that move behind a blank.
bool IsPrefixKey(QChar character)
{
    static const QRegularExpression prefix(QStringLiteral("^['k'|'M'|'G'|'T']{1}$"));
    return prefix.match(QString(character)).hasMatch();
}

} // namespace

MV_IntValidator::MV_IntValidator(QObject* parent)
    : QIntValidator(parent), MV_TValidator<int>(QStringLiteral("log1"))
{
    SetUp();
}

MV_IntValidator::MV_IntValidator(const QList<MV_IntRange>& ranges, const Z_Property* tree, QObject* parent)
    : QIntValidator(parent), MV_TValidator<int>(QStringLiteral("log2"))
{
    SetUp();
    SetRanges(ranges);
    ReadProperty(tree);
}

MV_IntValidator::MV_IntValidator(const MV_IntValidator& other)
    : QIntValidator(other.parent()), MV_TValidator<int>(other.StepType(true))
{
    SetUp();
    *this = other;
}

MV_IntValidator& MV_IntValidator::operator=(const MV_IntValidator& other)
{
    if (this != &other) {
        AssignSettings(other);
    }
    return *this;
}

MV_IntValidator::~MV_IntValidator() = default;

// Group separators are refused: '1,000 V' would read as 1.
void MV_IntValidator::SetUp()
{
    QLocale numbers = QLocale::c();
    numbers.setNumberOptions(QLocale::RejectGroupSeparator);
    setLocale(numbers);
    SetRanges(Ranges());
}

// The input keeps its form (prefix and unit); only its number is judged
// against the base range. The unit is taken literally, whatever characters
// it holds.
QValidator::State MV_IntValidator::validate(QString& input, int& position) const
{
    // The unit as the field writes it: the engineering form drops the "-"
    // of a unit that takes no prefix.
    const QString unit =
        NumberFormat() == EngineeringFormat && Unit().startsWith(QLatin1Char('-')) ? Unit().mid(1) : Unit();
    QString pattern = numberPattern;
    if (!unit.isEmpty()) {
        const QString unitPattern = QStringLiteral("\\s{0,1}") + QRegularExpression::escape(unit);
        pattern += unitPattern;
        if (!QRegularExpression(unitPattern).match(input).hasMatch()) {
            input += QLatin1Char(' ') + unit;
        }
    }
    const QRegularExpression whole(pattern + QLatin1Char('$'));
    if (!whole.match(input).hasMatch()) {
        if (position < 2 || position > input.size() || !IsPrefixKey(input[position - 1])) {
            return Invalid;
        }
        const QChar prefix = input[position - 1];
        if (position < input.size()) {
            input[position] = prefix;
        } else {
            input.append(prefix);
        }
        input[position - 1] = QLatin1Char(' ');
        --position;
        if (!whole.match(input).hasMatch()) {
            return Invalid;
        }
    }
    // A limit that the field's format writes rounded ('5.68 kV' for a top
    // of 5678 V) reads back beyond it, yet that text is the field's own for
    // the limit, the one a repair writes: it is final, or Enter would never
    // end the edit on a field standing at its limit, and leaving the field
    // would record a clamp of a value nobody asked for. The limit is taken
    // as the repair takes it, the top first.
    const double named = WholeOfText(input);
    if ((named > static_cast<double>(top()) || named < static_cast<double>(bottom())) &&
        input == FormatValue(named > static_cast<double>(top()) ? top() : bottom())) {
        return Acceptable;
    }
    const int value = ParseText(input);
    QString number = QString::number(value);
    int end = static_cast<int>(number.size());
    const State state = QIntValidator::validate(number, end);
    // Qt's own validator lets a number beyond the top pass as Intermediate
    // while it has no more digits than the top; typing past the top is
    // refused here, except where a minus typed last could still bring the
    // number into the range.
    if (state == Intermediate && value > top() && -static_cast<int64_t>(value) < bottom()) {
        return Invalid;
    }
    // A number past the 32-bit range is held at its end ('3 GV' as
    // 2147483647): judged there, it passes a range that ends at that bound,
    // and the field would show 3 GV while it holds 2147483647. It is judged
    // as the number it names: past the top it is refused as typing past the
    // top is, below the bottom it stays open for the repair.
    if (state == Acceptable) {
        if (named > static_cast<double>(top())) {
            return Invalid;
        }
        if (named < static_cast<double>(bottom())) {
            return Intermediate;
        }
    }
    return state;
}

void MV_IntValidator::fixup(QString& input) const
{
    int value = ParseText(input);
    Clamp(value);
    input = FormatValue(value);
}

void MV_IntValidator::setRange(int bottom, int top)
{
    SetRanges({MV_IntRange(bottom, top, 0)});
}

void MV_IntValidator::SetBaseRange(int bottom, int top)
{
    QIntValidator::setRange(bottom, top);
}

void MV_IntValidator::RangesReplaced()
{
    emit changed();
}
