#include "MV_NumberText.h"

#include <QByteArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <locale.h>
#include <stdlib.h>

namespace {

constexpr int maxPrecision = 17;
constexpr int defaultPrecision = 6;
constexpr int minEngineeringDigits = 3;
constexpr size_t maxEngineeringLength = 31;
constexpr char microSign = '\xB5';
// The relative distance below which a parsed number counts as a whole one:
// a few units of the last place, what reading the digits and multiplying
// by the prefix may lose.
constexpr double wholeTolerance = 8 * std::numeric_limits<double>::epsilon();

// A number with a prefix is a product, which can come out a hair below the
// whole number the text names ('2.01k' gives 2009.9999999999998): such a
// value is that whole number.
bool NearlyWhole(double value, double nearest)
{
    return std::fabs(value - nearest) <= std::fabs(nearest) * wholeTolerance;
}

struct Prefix
{
    char letter;
    int exponent;
};

// The letters the formatter writes, one per three decades from 1e-15.
constexpr Prefix writtenPrefixes[] = {{'f', -15}, {'p', -12}, {'n', -9}, {microSign, -6}, {'m', -3},
                                      {'\0', 0},  {'k', 3},   {'M', 6},  {'G', 9},        {'T', 12}};

double PrefixFactor(char letter)
{
    switch (letter) {
    case 'f':
        return 1e-15;
    case 'p':
        return 1e-12;
    case 'n':
        return 1e-9;
    case 'u':
    case microSign:
        return 1e-6;
    case 'm':
        return 1e-3;
    case 'k':
        return 1e3;
    case 'M':
        return 1e6;
    case 'G':
        return 1e9;
    case 'T':
        return 1e12;
    default:
        return 1.0;
    }
}

locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

int BoundedPrecision(int precision)
{
    return std::min(precision < 0 ? defaultPrecision : precision, maxPrecision);
}

// printf's "%.*g" and "%.*f" in the C locale.
std::string Formatted(double value, std::chars_format style, int precision)
{
    char buffer[512];
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof buffer, value, style, precision);
    return std::string(buffer, result.ptr);
}

void AppendUnit(std::string& text, const char* unit)
{
    if (text.size() < maxEngineeringLength) {
        text.append(unit, std::min(std::strlen(unit), maxEngineeringLength - text.size()));
    }
}

// The prefix whose three decades hold a magnitude (none outside 1e-15 ..
// 1e15, and for zero or a value that is not finite).
Prefix PrefixOf(double magnitude)
{
    if (magnitude == 0.0 || !std::isfinite(magnitude)) {
        return writtenPrefixes[5];
    }
    // The 1e-10 puts exact powers of ten whose logarithm comes out a hair
    // low into their own decade.
    const int exponent = static_cast<int>(std::floor(std::log10(magnitude) + 1e-10));
    if (exponent < -15 || exponent > 14) {
        return writtenPrefixes[5];
    }
    return writtenPrefixes[(exponent + 15) / 3];
}

std::string Prefixed(double value, int precision)
{
    const double sign = value < 0.0 ? -1.0 : 1.0;
    const double magnitude = std::fabs(value);
    const Prefix prefix = PrefixOf(magnitude);
    const double shown = sign * magnitude * std::pow(10.0, -prefix.exponent);
    // A negative precision asks for that many decimals.
    std::string text = precision >= 0 ? Formatted(shown, std::chars_format::general,
                                                  std::clamp(precision, minEngineeringDigits, maxPrecision))
                                      : Formatted(shown, std::chars_format::fixed,
                                                  precision < -maxPrecision ? maxPrecision : -precision);
    text += ' ';
    if (prefix.letter != '\0') {
        text += prefix.letter;
    }
    return text;
}

char StyleLetter(int format)
{
    constexpr char letters[] = {'e', 'E', 'f', 'g', 'G'};
    return letters[format];
}

// The number of a style by the C conversions, as the engineering form has
// it: Qt's own conversion takes a value exactly half-way between two shown
// numbers up, where they take the even last digit. Infinities and NaN keep
// Qt's texts.
QString StyleNumber(double value, int format, int precision)
{
    const char letter = StyleLetter(format);
    if (!std::isfinite(value)) {
        return QString::number(value, letter, precision);
    }
    const char lower = static_cast<char>(letter | 0x20);
    const std::chars_format style = lower == 'e'   ? std::chars_format::scientific
                                    : lower == 'f' ? std::chars_format::fixed
                                                   : std::chars_format::general;
    std::string text = Formatted(value, style, precision);
    if (letter != lower) {
        std::replace(text.begin(), text.end(), 'e', 'E');
    }
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

double MV_ParseNumber(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    const char* begin = bytes.constData();
    char* end = nullptr;
    const double number = strtod_l(begin, &end, CLocale());
    if (end == begin) {
        return 0.0;
    }
    const char* cursor = end;
    while (*cursor == ' ' || *cursor == '\t') {
        ++cursor;
    }
    return number * PrefixFactor(*cursor);
}

double MV_StringToWhole(const QString& text)
{
    const double value = MV_ParseNumber(text);
    if (std::isnan(value)) {
        return 0.0;
    }
    const double nearest = std::round(value);
    return NearlyWhole(value, nearest) ? nearest : std::trunc(value);
}

bool MV_NamesWholeNumber(const QString& text)
{
    const double value = MV_ParseNumber(text);
    return std::isfinite(value) && NearlyWhole(value, std::round(value));
}

int32_t MV_StringToInt(const QString& text)
{
    const double limited =
        std::clamp(MV_StringToWhole(text), static_cast<double>(std::numeric_limits<int32_t>::min()),
                   static_cast<double>(std::numeric_limits<int32_t>::max()));
    return static_cast<int32_t>(limited);
}

QString MV_FormatEngineering(double value, const char* unit, int precision)
{
    std::string text;
    if (unit == nullptr || unit[0] == '\0') {
        text = Formatted(value, std::chars_format::general, defaultPrecision);
    } else if (unit[0] == '%') {
        text = Formatted(value, std::chars_format::general, BoundedPrecision(precision)) + ' ';
        AppendUnit(text, unit);
    } else if (unit[0] == '-') {
        text = Formatted(value, std::chars_format::general, defaultPrecision) + ' ';
        AppendUnit(text, unit + 1);
    } else {
        text = Prefixed(value, precision);
        AppendUnit(text, unit);
    }
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QString MV_FormatNumber(double value, const char* unit, int precision, int format)
{
    if (format < MV_FormatE || format > MV_FormatCapitalG) {
        return MV_FormatEngineering(value, unit, precision);
    }
    return QStringLiteral("%1 %2").arg(StyleNumber(value, format, BoundedPrecision(precision)),
                                       QString::fromLatin1(unit != nullptr ? unit : ""));
}

QString MV_FormatInteger(int32_t value, const char* unit, int precision)
{
    return MV_FormatEngineering(static_cast<double>(value), unit, precision);
}

QString MV_FormatValueWithUnit(int32_t value, const char* unit, int digits, int format)
{
    if (format == MV_IntegerPrefixed) {
        return MV_FormatInteger(value, unit, digits);
    }
    if (unit == nullptr || unit[0] == '\0') {
        return QString::number(value);
    }
    return QStringLiteral("%1 %2").arg(QString::number(value), QString::fromLatin1(unit));
}
