#include "CommaLocale.h"
#include "TurkishLocale.h"
#include "MissingTool.h"
#include "Z_String.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>
#include <string>

namespace {

bool StoredInsideString(const Z_String& text)
{
    const char* data = text.Data();
    const char* object = reinterpret_cast<const char*>(&text);
    return data >= object && data < object + sizeof(Z_String);
}

TEST(Z_StringTest, ShortTextsStayInlineAndLongOnesMoveToTheHeap)
{
    Z_String text(std::string(31, 'a').c_str());
    EXPECT_TRUE(StoredInsideString(text));
    text += Z_String("b");
    EXPECT_FALSE(StoredInsideString(text));
    EXPECT_EQ(text.Length(), 32u);
    EXPECT_EQ(text, Z_String((std::string(31, 'a') + "b").c_str()));
    text.Truncate(3);
    EXPECT_TRUE(StoredInsideString(text));
    EXPECT_STREQ(text.Data(), "aaa");
    text += Z_String(std::string(28, 'c').c_str());
    EXPECT_TRUE(StoredInsideString(text));
    EXPECT_EQ(text.Length(), 31u);
}

TEST(Z_StringTest, CopiesMovesAndSelfAssignmentKeepTheText)
{
    const std::string longText(100, 'x');
    Z_String original(longText.c_str());
    Z_String copy(original);
    EXPECT_NE(copy.Data(), original.Data());
    EXPECT_EQ(copy, original);
    Z_String& same = copy;
    copy = same;
    EXPECT_EQ(copy, original);
    copy = copy.Data();
    EXPECT_EQ(copy, original);
    Z_String moved(std::move(copy));
    EXPECT_EQ(moved, original);
    Z_String shortText("short");
    shortText = original;
    EXPECT_EQ(shortText, original);
    shortText = "tiny";
    EXPECT_TRUE(StoredInsideString(shortText));
    EXPECT_STREQ(shortText.Data(), "tiny");
}

// Assignments between long texts reuse or replace the heap block; the text
// must come out whole whichever way, with the short forms back inside.
TEST(Z_StringTest, AssignmentsBetweenLongTextsOfEveryNearbyLength)
{
    Z_String text(std::string(40, 'a').c_str());
    for (const size_t length : {41u, 41u, 40u, 60u, 35u, 59u, 60u, 61u, 32u, 31u, 33u}) {
        const std::string wanted(length, static_cast<char>('a' + length % 26));
        text = wanted.c_str();
        EXPECT_EQ(text.Length(), length);
        EXPECT_STREQ(text.Data(), wanted.c_str());
        Z_String other(std::string(length + 1, 'z').c_str());
        other = text;
        EXPECT_EQ(other, text);
    }
    Z_String grown(std::string(30, 'g').c_str());
    for (size_t length = 31; length <= 40; ++length) {
        grown += Z_String("g");
        EXPECT_EQ(grown.Length(), length);
        EXPECT_EQ(grown, Z_String(std::string(length, 'g').c_str()));
    }
    Z_String moved(std::string(50, 'm').c_str());
    moved = Z_String("short");
    EXPECT_TRUE(StoredInsideString(moved));
    EXPECT_STREQ(moved.Data(), "short");
    moved = Z_String(std::string(45, 'n').c_str());
    EXPECT_EQ(moved.Length(), 45u);
    moved = Z_String(std::string(60, 'p').c_str());
    EXPECT_EQ(std::string(moved.Data()), std::string(60, 'p'));
}

TEST(Z_StringTest, Constructors)
{
    EXPECT_STREQ(Z_String().Data(), "");
    EXPECT_STREQ(Z_String('q').Data(), "q");
    EXPECT_STREQ(Z_String('\0').Data(), "");
    EXPECT_STREQ(Z_String(static_cast<const char*>(nullptr)).Data(), "");
    EXPECT_STREQ(Z_String("abcdef", 3).Data(), "abc");
    EXPECT_STREQ(Z_String("ab", 9).Data(), "ab");
    EXPECT_STREQ(Z_String(Z_String("ab"), Z_String("cd")).Data(), "abcd");
    EXPECT_STREQ(Z_String(-42).Data(), "-42");
    EXPECT_STREQ(Z_String(1.5, 2u).Data(), "1.50e+00");
    EXPECT_STREQ(Z_String(1.5, 40u).Data(), "1.500000000000000e+00");
    EXPECT_STREQ(Z_String(1.5, 16u).Data(), "1.500000000000000e+00");
    Z_String assigned;
    assigned = 1.5;
    EXPECT_STREQ(assigned.Data(), "1.500000000000000e+00");
    assigned = int32_t{7};
    EXPECT_STREQ(assigned.Data(), "7");
    assigned = 'z';
    EXPECT_STREQ(assigned.Data(), "z");
}

TEST(Z_StringTest, FormatReplacesTheTextAndCutsAt999Characters)
{
    Z_String text("old");
    text.Format("%s-%d", "new", 5);
    EXPECT_STREQ(text.Data(), "new-5");
    text.Format("%s", std::string(2000, 'y').c_str());
    EXPECT_EQ(text.Length(), 999u);
}

struct Z_StringEngineeringCase
{
    double value;
    const char* unit;
    int style;
    const char* expected;
};

const Z_StringEngineeringCase fourDigitCases[] = {
    {1234.0, "V", 0, "1.234 kV"},
    {0.0, "V", 0, "0.000 V"},
    {-0.000047, "A", 0,
     "-47.00 \xB5"
     "A"},
    {-0.000047, "A", 1,
     "-47.00 \xE6"
     "A"},
    {-0.000047, "A", 2, "-47.00 uA"},
    {999.96, "V", 0, "1000.0 V"},
    {1e-16, "V", 0, "0.0000000000000001000 V"},
    {1e15, "V", 0, "1000000000000000.000000 V"},
    {2.5e-14, "s", 0, "25.00 fs"},
    {1e-15, "s", 0, "1.000 fs"},
    // the decade takes log10 + 1e-10: 5e-10 below a power of ten stays
    // in the decade below, 5e-11 below it moves up
    {999.9999988487074, "V", 0, "1000.0 V"},
    {999.9999998848707, "V", 0, "1.000 kV"},
    {5e14, "W", 0, "500.0 TW"},
    {3.3e-10, "s", 0, "330.0 ps"},
    {4.7e-9, "F", 0, "4.700 nF"},
    {0.012, "V", 0, "12.00 mV"},
    {2.5e6, "Hz", 0, "2.500 MHz"},
    {1e9, "S/s", 0, "1.000 GS/s"},
    {1.2e13, "B", 0, "12.00 TB"},
    {0.5, "%", 0, "0.5 %"},
    {0.5, "-dB", 0, "0.5 dB"},
    {0.25, "", 0, "0.25"},
    {0.25, nullptr, 0, "0.25"},
};

TEST(Z_StringTest, EngineeringTextWithFourDigits)
{
    for (const Z_StringEngineeringCase& c : fourDigitCases) {
        EXPECT_STREQ(Z_String(c.value, c.unit, c.style).Data(), c.expected) << c.value << ' ' << c.unit;
    }
    EXPECT_EQ(Z_String(1.0e308, "a very long unit name here", 0).Length(), 31u);
}

struct Z_StringDigitsCase
{
    double value;
    unsigned precision;
    const char* unit;
    bool general;
    const char* expected;
};

const Z_StringDigitsCase givenDigitCases[] = {
    {2.5e9, 4, "S/s", true, "2.5 GS/s"},
    {2.5e9, 4, "S/s", false, "2.500 GS/s"},
    {-0.5, 4, "", false, "-0.5000"},
    {-0.5, 4, nullptr, true, "-0.5"},
    {12345.0, 3, "", false, "12345"},
    {12345.0, 4, "", false, "12345"},
    {12345.0, 5, "", false, "12345"},
    {12345.0, 6, "", false, "12345.0"},
    {0.5, 1, "", false, "0.500"},
    {0.123456789, 2, "", true, "0.123"},
    {0.123456789, 3, "", true, "0.123"},
    {1.0 / 3.0, 15, "", true, "0.333333333333333"},
    {1.0 / 3.0, 16, "", true, "0.333333333333333"},
    {1.0 / 3.0, 40, "", true, "0.333333333333333"},
    {0.5, 4, "%", false, "0.5000 %"},
    {0.5, 4, "-dB", true, "0.5 dB"},
    {4.7e-6, 3, "F", false,
     "4.70 \xB5"
     "F"},
    {-1234.0, 4, "V", false, "-1.234 kV"},
};

TEST(Z_StringTest, EngineeringTextWithGivenDigits)
{
    for (const Z_StringDigitsCase& c : givenDigitCases) {
        EXPECT_STREQ(Z_String(c.value, c.precision, c.unit, c.general).Data(), c.expected) << c.value;
    }
}

// The Qt libraries label values with these texts, and a Qt program sets the
// process locale from its environment: the texts stay those of the "C"
// locale, as every other number text of the system.
TEST(Z_StringTest, EngineeringTextsKeepTheDecimalPointInACommaLocale)
{
    const CommaLocale comma;
    if (!comma.Active()) {
        MV_SKIP_FOR_MISSING_TOOL() << "localedef or the locale sources are missing";
    }
    for (const Z_StringEngineeringCase& c : fourDigitCases) {
        EXPECT_STREQ(Z_String(c.value, c.unit, c.style).Data(), c.expected) << c.value << ' ' << c.unit;
    }
    for (const Z_StringDigitsCase& c : givenDigitCases) {
        EXPECT_STREQ(Z_String(c.value, c.precision, c.unit, c.general).Data(), c.expected) << c.value;
    }
}

TEST(Z_StringTest, NonFiniteValuesDoNotBreakTheEngineeringTexts)
{
    EXPECT_STREQ(Z_String(INFINITY, "V", 0).Data(), "inf V");
    EXPECT_STREQ(Z_String(NAN, 4u, "V", true).Data(), "nan V");
}

TEST(Z_StringTest, Queries)
{
    EXPECT_TRUE(Z_String().IsEmpty());
    EXPECT_FALSE(Z_String("a").IsEmpty());
    EXPECT_EQ(Z_String("abc").Find('x'), 0u);
    EXPECT_EQ(Z_String("xbx").Find('x'), 1u);
    EXPECT_EQ(Z_String("abx").Find('x'), 3u);
    EXPECT_EQ(Z_String("abcd").InitialMatchingChars(Z_String("abxd")), 2u);
    EXPECT_EQ(Z_String("").InitialMatchingChars(Z_String("abc")), 0u);
    EXPECT_EQ(Z_String("abc").InitialMatchingChars(Z_String("abc")), 3u);
}

struct Z_StringIntegerCase
{
    const char* text;
    int32_t expected;
};

TEST(Z_StringTest, AsIntegerReadsLikeA32BitStrtoul)
{
    const Z_StringIntegerCase cases[] = {
        {"42", 42},
        {"  0x1F", 31},
        {"017", 15},
        {"-5", -5},
        {"+7", 7},
        {"abc", 0},
        {"12abc", 12},
        {"0x", 0},
        {"4294967295", -1},
        {"4294967296", -1},
        {"99999999999999999999", -1},
        {"-4294967296", -1},
        {"-4294967295", 1},
        {"0xFFFFFFFF", -1},
        {"2147483648", INT32_MIN},
        // every letter digit of either case, at both ends of the alphabet
        {"0xa", 10},
        {"0XA", 10},
        {"0xaf", 175},
        {"0xAF", 175},
        {"0Xf0", 240},
        {"0xg", 0},
        {"-0xA", -10},
    };
    for (const Z_StringIntegerCase& c : cases) {
        EXPECT_EQ(Z_String(c.text).AsInteger(), c.expected) << c.text;
    }
}

TEST(Z_StringTest, AsDoubleReadsLikeStrtod)
{
    EXPECT_DOUBLE_EQ(Z_String("1.5e3").AsDouble(), 1500.0);
    EXPECT_DOUBLE_EQ(Z_String(" +2.5xyz").AsDouble(), 2.5);
    EXPECT_DOUBLE_EQ(Z_String("1e+020").AsDouble(), 1e20);
    EXPECT_DOUBLE_EQ(Z_String("0x10").AsDouble(), 16.0);
    EXPECT_DOUBLE_EQ(Z_String("0X10").AsDouble(), 16.0);
    EXPECT_DOUBLE_EQ(Z_String("-0xA").AsDouble(), -10.0);
    EXPECT_DOUBLE_EQ(Z_String("0xa.8p1").AsDouble(), 21.0);
    EXPECT_EQ(Z_String("abc").AsDouble(), 0.0);
}

struct Z_StringClassCase
{
    const char* text;
    bool notInteger;
    bool notNumber;
    bool binary;
    bool hex;
};

TEST(Z_StringTest, NumberTests)
{
    const Z_StringClassCase cases[] = {
        {" 0x1f ", false, false, false, true}, {"-12", false, false, false, false},
        {"", false, false, true, false},       {"12a", true, true, false, false},
        {"1.5e3", true, false, false, false},  {"0x10", false, false, false, true},
        {"abc", true, true, false, false},     {" 0X1F ", false, false, false, true},
        {"0x", true, true, false, true},       {"1f", true, true, false, false},
        {"1010", false, false, true, false},   {" 10 ", false, false, true, false},
        {"017", false, false, false, false},   {"0y1f", true, true, false, false},
    };
    for (const Z_StringClassCase& c : cases) {
        const Z_String text(c.text);
        EXPECT_EQ(text.IsNaI(), c.notInteger) << '"' << c.text << '"';
        EXPECT_EQ(text.IsNaN(), c.notNumber) << '"' << c.text << '"';
        EXPECT_EQ(text.IsBinInteger(), c.binary) << '"' << c.text << '"';
        EXPECT_EQ(text.IsHexInteger(), c.hex) << '"' << c.text << '"';
    }
}

TEST(Z_StringTest, RemoveTruncateAndReplace)
{
    EXPECT_STREQ(Z_String("abc").Remove(5, 2).Data(), "abc");
    EXPECT_STREQ(Z_String("abc").Remove(1, 10).Data(), "a");
    EXPECT_STREQ(Z_String("abcdef").Remove(1, 2).Data(), "adef");
    const std::string longText = std::string(20, 'a') + std::string(20, 'b');
    EXPECT_EQ(std::string(Z_String(longText.c_str()).Remove(18, 4).Data()),
              std::string(18, 'a') + std::string(18, 'b'));
    EXPECT_EQ(std::string(Z_String(longText.c_str()).Remove(0, 39).Data()), "b");
    EXPECT_STREQ(Z_String("a-b-c").Remove('-').Data(), "abc");
    EXPECT_STREQ(Z_String("abc").Truncate(9).Data(), "abc");
    EXPECT_STREQ(Z_String("abc").Truncate(1).Data(), "a");
    EXPECT_STREQ(Z_String("a.b.c").Replace('.', '/').Data(), "a/b/c");
    EXPECT_STREQ(Z_String("aaa").Replace(Z_String("aa"), Z_String("b")).Data(), "ba");
    EXPECT_STREQ(Z_String("one, two, three").Replace(Z_String(", "), Z_String("|")).Data(), "one|two|three");
    EXPECT_STREQ(Z_String("abab").Replace(Z_String("ab"), Z_String("abab")).Data(), "abababab");
    EXPECT_STREQ(Z_String("abc").Replace(Z_String(""), Z_String("x")).Data(), "abc");
    EXPECT_STREQ(Z_String("x").Replace(Z_String("x"), Z_String(std::string(40, 'y').c_str())).Data(),
                 std::string(40, 'y').c_str());
}

TEST(Z_StringTest, TrimmingAndCase)
{
    EXPECT_STREQ(Z_String(" \t a b \r\n").Trim().Data(), "a b");
    EXPECT_STREQ(Z_String("  a ").CutLeadSpace().Data(), "a ");
    EXPECT_STREQ(Z_String("  a ").CutTrailSpace().Data(), "  a");
    EXPECT_STREQ(Z_String(" \t ").Trim().Data(), "");
    EXPECT_STREQ(Z_String(" MiXeD ").Trim().ToLower().Data(), "mixed");
    EXPECT_STREQ(Z_String("MiXeD").ToUpper().Data(), "MIXED");
}

// A Turkish program's locale pairs 'i' with a dotted capital that no byte
// holds: the letters still change as in the "C" locale.
TEST(Z_StringTest, CaseChangesAsInTheCLocaleInATurkishLocale)
{
    const TurkishLocale turkish;
    if (!turkish.Active()) {
        MV_SKIP_FOR_MISSING_TOOL() << "localedef or the Turkish locale source is missing";
    }
    EXPECT_STREQ(Z_String("Simulate=TRUE, CalSim=1").ToUpper().Data(), "SIMULATE=TRUE, CALSIM=1");
    EXPECT_STREQ(Z_String("MIXED FILE").ToLower().Data(), "mixed file");
    EXPECT_STREQ(Z_String("caf\xE9").ToUpper().Data(), "CAF\xE9") << "a byte past ASCII stays";
}

TEST(Z_StringTest, TrimNumber)
{
    const struct
    {
        const char* text;
        bool keepPoint;
        const char* expected;
    } cases[] = {
        {"1.2500", false, "1.25"},
        {"3.000e+05", false, "3e+05"},
        {"3.000e+05", true, "3.e+05"},
        {"2.000 V", false, "2 V"},
        {"120", false, "120"},
        {"5.", false, "5"},
        {"5.", true, "5."},
        {"10.0100", false, "10.01"},
        {"2.9000", false, "2.9"},
        {"0.1230000000000000000000000000000000 mV", false, "0.123 mV"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(Z_String(c.text).TrimNumber(c.keepPoint).Data(), c.expected) << c.text;
    }
}

TEST(Z_StringTest, RemovePath)
{
    EXPECT_STREQ(Z_String("a\\b/c").RemovePath().Data(), "b/c");
    EXPECT_STREQ(Z_String("dir/file").RemovePath().Data(), "file");
    EXPECT_STREQ(Z_String("file").RemovePath().Data(), "file");
}

TEST(Z_StringTest, IntegerConversionsInPlace)
{
    const std::string thirtyTwoOnes(32, '1');
    const struct
    {
        const char* text;
        Z_String& (Z_String::*conversion)();
        const char* expected;
    } cases[] = {
        {"0x1F", &Z_String::ToDec, "31"},
        {"017", &Z_String::ToDec, "15"},
        {"abc", &Z_String::ToDec, "abc"},
        {"0xFFFFFFFF", &Z_String::ToDec, "-1"},
        {"31", &Z_String::ToHex, "0x1f"},
        {"0x10", &Z_String::ToHex, "0x10"},
        {"-1", &Z_String::ToHex, "0xffffffff"},
        {"12a", &Z_String::ToHex, "12a"},
        {"10", &Z_String::ToBin, "1010"},
        {"0", &Z_String::ToBin, ""},
        {"-1", &Z_String::ToBin, thirtyTwoOnes.c_str()},
        {"1010", &Z_String::BinToDec, "10"},
        {"", &Z_String::BinToDec, "0"},
        {"102", &Z_String::BinToDec, "102"},
        {"x1", &Z_String::BinToDec, "x1"},
    };
    for (const auto& c : cases) {
        Z_String text(c.text);
        EXPECT_STREQ((text.*c.conversion)().Data(), c.expected) << c.text;
    }
    Z_String allOnes(thirtyTwoOnes.c_str());
    EXPECT_STREQ(allOnes.BinToDec().Data(), "-1");
    Z_String shiftedOut((std::string(8, '1') + std::string(32, '0')).c_str());
    EXPECT_STREQ(shiftedOut.BinToDec().Data(), "0");
}

TEST(Z_StringTest, ClearEmptiesShortAndLongTexts)
{
    for (const std::string& text : {std::string("abc"), std::string(50, 'l')}) {
        Z_String cleared(text.c_str());
        EXPECT_TRUE(cleared.Clear().IsEmpty()) << text;
        EXPECT_TRUE(StoredInsideString(cleared)) << text;
        EXPECT_STREQ(cleared.Data(), "") << text;
    }
}

TEST(Z_StringTest, ComparisonsFollowByteOrder)
{
    EXPECT_LT(Z_String("B"), Z_String("a"));
    EXPECT_LT(Z_String("abc"), Z_String("abcd"));
    EXPECT_LE(Z_String("abc"), Z_String("abc"));
    EXPECT_GT(Z_String("\xE6"), Z_String("z"));
    EXPECT_GE(Z_String("b"), Z_String("a"));
    EXPECT_NE(Z_String("a"), Z_String("b"));
    // Every operator on equal texts, and on texts one byte apart both ways.
    const Z_String same("same");
    const Z_String other("samf");
    EXPECT_EQ(
        (std::array<bool, 6>{same == same, same != same, same<same, same <= same, same> same, same >= same}),
        (std::array<bool, 6>{true, false, false, true, false, true}));
    EXPECT_EQ((std::array<bool, 6>{same == other, same != other, same<other, same <= other, same> other,
                                   same >= other}),
              (std::array<bool, 6>{false, true, true, true, false, false}));
    EXPECT_EQ((std::array<bool, 6>{other == same, other != same, other<same, other <= same, other> same,
                                   other >= same}),
              (std::array<bool, 6>{false, true, false, false, true, true}));
    EXPECT_EQ(Z_String("ab") + Z_String("cd"), Z_String("abcd"));
    std::ostringstream out;
    out << Z_String("streamed");
    EXPECT_EQ(out.str(), "streamed");
}

} // namespace
