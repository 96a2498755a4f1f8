#include "MV_NumberText.h"

#include "CommaLocale.h"
#include "MissingTool.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <utility>

#include <locale.h>

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

void CheckParsing()
{
    struct Case
    {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"", 0.0},
        {"abc", 0.0},
        {"1.5k", 1500.0},
        {"1.5 kV", 1500.0},
        {"-2 mV", -0.002},
        {"2.5u", 2.5e-6},
        {"2.5\xB5s", 2.5e-6},
        {"1e-3", 0.001},
        {"k5", 0.0},
        {"3 GHz", 3e9},
        {"1,5", 1.0},
        {"+1.5 k", 1500.0},
        {" \t7\t n", 7e-9},
        {"4f", 4e-15},
        {"6 p", 6e-12},
        {"10 TB", 1e13},
        {"1 M", 1e6},
        {"0x10", 16.0},
        {"1.5e", 1.5},
        {"12 V m", 12.0},
        // A prefix counts only right after the number: a unit that begins
        // with another letter is no prefix, one that begins with a prefix
        // letter is.
        {"50 Ohm", 50.0},
        {"50 kOhm", 50000.0},
        {"5 m", 0.005},
        {"7 Hz m", 7.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(MV_ParseNumber(QString::fromLatin1(c.text)), c.value) << c.text;
    }
    EXPECT_DOUBLE_EQ(MV_ParseNumber(QStringLiteral("2.5\u00B5s")), 2.5e-6);

    struct IntegerCase
    {
        const char* text;
        int32_t value;
    };
    const IntegerCase integers[] = {{"2.5k", 2500},
                                    {"2.7", 2},
                                    {"-2.7", -2},
                                    {"1e12", std::numeric_limits<int32_t>::max()},
                                    {"-3T", std::numeric_limits<int32_t>::min()},
                                    {"nan", 0},
                                    {"abc", 0}};
    for (const IntegerCase& c : integers) {
        EXPECT_EQ(MV_StringToInt(QString::fromLatin1(c.text)), c.value) << c.text;
    }
}

void CheckFormatting()
{
    struct Case
    {
        double value;
        const char* unit;
        int precision;
        const char* text;
    };
    const Case engineering[] = {
        {0.0015, "V", 3, "1.5 mV"},
        {-2500.0, "Hz", 3, "-2.5 kHz"},
        {0.0, "V", 3, "0 V"},
        {1e-6, "s", 3, "1 \xB5s"},
        {1e-3, "V", 3, "1 mV"},
        {1.234e-3, "V", 1, "1.23 mV"},
        {123456.0, "Hz", 6, "123.456 kHz"},
        {12.5, "%", 3, "12.5 %"},
        {12.3456, "%", 2, "12 %"},
        {0.001, "-V", 3, "0.001 V"},
        {0.5, "", 3, "0.5"},
        {0.5, nullptr, 3, "0.5"},
        {1e-16, "V", 3, "1e-16 V"},
        {1e15, "V", 3, "1e+15 V"},
        {4.2e-14, "F", 3, "42 fF"},
        {3.3e12, "Hz", 3, "3.3 THz"},
        // The ends of the prefix range: 1e-15 is the first femto value,
        // 5e14 still tera.
        {1e-15, "V", 3, "1 fV"},
        {5e14, "Hz", 3, "500 THz"},
        // A precision of 0 is the shortest engineering form, three digits.
        {0.0015, "V", 0, "1.5 mV"},
        // Without a unit, and with a unit that takes no prefix, the number is
        // written with the six digits of "%g" whatever the precision.
        {1234567.0, "", 3, "1.23457e+06"},
        {0.1234567, "-V", 9, "0.123457 V"},
        // The logarithm is lifted by 1e-10 before it is floored: that takes
        // 999.9999999 into the kilo decade, but not 999.999999.
        {999.9999999, "V", 3, "1 kV"},
        {999.999999, "V", 3, "1e+03 V"},
        {0.0015, "V", -2, "1.50 mV"},
        {infinity, "V", 3, "inf V"},
        {-infinity, "V", 3, "-inf V"},
        // Precision above 17 counts as 17.
        {1.0 / 3.0, "V", 40, "333.33333333333331 mV"},
        {1.0 / 3.0, "%", 40, "0.33333333333333331 %"},
        {0.0015, "V", std::numeric_limits<int>::max(), "1.5 mV"},
        {0.0015, "V", std::numeric_limits<int>::min(), "1.50000000000000000 mV"},
        // The text keeps to 31 characters by cutting the unit.
        {1.0, "abcdefghijklmnopqrstuvwxyz0123456789", 3, "1 abcdefghijklmnopqrstuvwxyz012"},
    };
    for (const Case& c : engineering) {
        EXPECT_EQ(MV_FormatEngineering(c.value, c.unit, c.precision), QString::fromLatin1(c.text)) << c.text;
    }
    EXPECT_EQ(MV_FormatEngineering(std::nan(""), "V", 3), QStringLiteral("nan V"));

    EXPECT_EQ(MV_FormatInteger(50, "Ohm", 3), QStringLiteral("50 Ohm"));
    EXPECT_EQ(MV_FormatInteger(1500, "Hz", 3), QStringLiteral("1.5 kHz"));

    struct IntegerCase
    {
        int32_t value;
        const char* unit;
        int format;
        const char* text;
    };
    const IntegerCase integers[] = {{12, "V", MV_IntegerPlain, "12 V"},
                                    {12, "", MV_IntegerPlain, "12"},
                                    {12, nullptr, 7, "12"},
                                    {-7, "V", 2, "-7 V"},
                                    {1500, "Hz", MV_IntegerPrefixed, "1.5 kHz"}};
    for (const IntegerCase& c : integers) {
        EXPECT_EQ(MV_FormatValueWithUnit(c.value, c.unit, 3, c.format), QString::fromLatin1(c.text))
            << c.text;
    }

    struct StyleCase
    {
        double value;
        const char* unit;
        int precision;
        int format;
        const char* text;
    };
    const StyleCase styles[] = {
        {1.5, "V", 2, MV_FormatF, "1.50 V"},
        {1.5, "", 3, MV_FormatG, "1.5 "},
        {1234.5, "V", 2, MV_FormatE, "1.23e+03 V"},
        {1234.5, "V", 2, MV_FormatCapitalE, "1.23E+03 V"},
        {1.234e-5, "s", 3, MV_FormatCapitalG, "1.23E-05 s"},
        {0.5, "V", 40, MV_FormatF, "0.50000000000000000 V"},
        {0.0015, "V", 3, MV_FormatPrefixed, "1.5 mV"},
        {0.0015, "V", 3, 9, "1.5 mV"},
    };
    for (const StyleCase& c : styles) {
        EXPECT_EQ(MV_FormatNumber(c.value, c.unit, c.precision, c.format), QString::fromLatin1(c.text))
            << c.text;
    }
}

// What a field shows is read back as the value it holds.
void CheckRoundTrips()
{
    const double values[] = {50.0, 0.0015, -2500.0, 1e-6, 4.7e-9, 3.3e12, 0.0};
    for (const char* unit : {"Ohm", "V", "Hz", "s", "A", "%", "-dB"}) {
        for (const double value : values) {
            const QString text = MV_FormatEngineering(value, unit, 6);
            EXPECT_NEAR(MV_ParseNumber(text), value, std::fabs(value) * 1e-12) << text.toStdString();
        }
    }
}

// Qt's default locale is the one given while the object lives; the one
// before is the default again at its end.
class QtDefaultLocale
{
public:
    explicit QtDefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~QtDefaultLocale() { QLocale::setDefault(m_previous); }
    QtDefaultLocale(const QtDefaultLocale&) = delete;
    QtDefaultLocale& operator=(const QtDefaultLocale&) = delete;

private:
    const QLocale m_previous;
};

} // namespace

TEST(MV_NumberText, ParsesNumbersWithPrefixes)
{
    CheckParsing();
}

TEST(MV_NumberText, FormatsEngineeringAndStyles)
{
    CheckFormatting();
    CheckRoundTrips();
}

// The styles round as the C conversions of the engineering form do: a value
// exactly half-way between two shown numbers takes the even last digit.
TEST(MV_NumberText, StylesRoundHalfWayValuesToTheEvenDigit)
{
    struct StyleCase
    {
        double value;
        int precision;
        int format;
        const char* text;
    };
    const StyleCase cases[] = {
        {0.125, 2, MV_FormatF, "0.12 V"},
        {-0.125, 2, MV_FormatF, "-0.12 V"},
        {0.375, 2, MV_FormatF, "0.38 V"},
        {2.5, 0, MV_FormatF, "2 V"},
        {1.25, 1, MV_FormatE, "1.2e+00 V"},
        {1.25, 1, MV_FormatCapitalE, "1.2E+00 V"},
        {0.2578125, 6, MV_FormatG, "0.257812 V"},
        {3.814697265625e-06, 12, MV_FormatCapitalG, "3.81469726562E-06 V"},
    };
    for (const StyleCase& c : cases) {
        EXPECT_EQ(MV_FormatNumber(c.value, "V", c.precision, c.format), QString::fromLatin1(c.text))
            << c.text;
    }
}

TEST(MV_NumberText, AProcessLocaleWithADecimalCommaChangesNothing)
{
    const CommaLocale comma;
    if (!comma.Active()) {
        MV_SKIP_FOR_MISSING_TOOL() << "localedef or the locale sources are missing";
    }
    const QtDefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    ASSERT_STREQ(::localeconv()->decimal_point, ",");
    ASSERT_DOUBLE_EQ(std::atof("1,5"), 1.5);

    CheckParsing();
    CheckFormatting();
    CheckRoundTrips();
}

// A whole number written with a prefix reads as itself, though the product
// of its digits and the prefix may come out a hair below it in binary
// ('2.01k' is 2009.9999999999998); a text that names a fraction is still
// truncated toward zero.
TEST(MV_NumberText, WholeNumbersWithPrefixesReadAsThemselves)
{
    std::mt19937 random(2010);
    std::uniform_int_distribution<int32_t> numbers(std::numeric_limits<int32_t>::min(),
                                                   std::numeric_limits<int32_t>::max());
    const std::pair<char, int> prefixes[] = {{'k', 3}, {'M', 6}, {'G', 9}};
    for (int round = 0; round < 3000; ++round) {
        const int32_t number = numbers(random) / (round % 3 == 0 ? 1000 : 1);
        for (const auto& [letter, decimals] : prefixes) {
            const QString digits = QString::number(std::abs(static_cast<int64_t>(number)))
                                       .rightJustified(decimals + 1, QLatin1Char('0'));
            const QString text =
                QStringLiteral("%1%2.%3 %4")
                    .arg(number < 0 ? QStringLiteral("-") : QString(), digits.left(digits.size() - decimals),
                         digits.right(decimals), QChar::fromLatin1(letter));
            EXPECT_EQ(MV_StringToInt(text), number) << text.toStdString();
        }
    }
    EXPECT_EQ(MV_StringToInt(QStringLiteral("2.01k")), 2010);
    EXPECT_EQ(MV_StringToInt(QStringLiteral("-2.01 kV")), -2010);
    EXPECT_EQ(MV_StringToInt(QStringLiteral("2.0000001")), 2);
    EXPECT_EQ(MV_StringToInt(QStringLiteral("1.9999999")), 1);
    EXPECT_EQ(MV_StringToInt(QStringLiteral("-1.9999999 k")), -1999);
    EXPECT_EQ(MV_StringToInt(QStringLiteral("1999999999.999")), 1999999999);
}
