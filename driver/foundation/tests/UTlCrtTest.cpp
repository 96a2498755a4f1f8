#include "UTlCrt.h"

#include "CommaLocale.h"
#include "EnvironmentVariableHold.h"
#include "MissingTool.h"
#include "TimeZoneHold.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

TEST(UTlCrt, ScansSigned32BitNumbersClippedToTheirRange)
{
    int32_t value = -7;
    EXPECT_EQ(UTlCrt::sscanf_s32("  42 rest", &value), 1);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(UTlCrt::sscanf_s32("abc", &value), 0);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(UTlCrt::sscanf_s32("", &value), EOF);
    EXPECT_EQ(UTlCrt::sscanf_s32("99999999999", &value), 1);
    EXPECT_EQ(value, INT32_MAX);
    EXPECT_EQ(UTlCrt::sscanf_s32("-99999999999", &value), 1);
    EXPECT_EQ(value, INT32_MIN);
    EXPECT_EQ(UTlCrt::sscanf_s32("TOR0", "TOR%ld", &value), 1);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(UTlCrt::sscanf_s32("TOR5000000000", "TOR%ld", &value), 1);
    EXPECT_EQ(value, INT32_MAX);
    value = -1;
    EXPECT_EQ(UTlCrt::sscanf_s32("ADC1", "TOR%ld", &value), 0);
    EXPECT_EQ(value, -1);
}

TEST(UTlCrt, ScansHexadecimalIntoThe32BitPattern)
{
    int32_t value = 0;
    EXPECT_EQ(UTlCrt::sscanf_s32_x("1f", &value), 1);
    EXPECT_EQ(value, 31);
    EXPECT_EQ(UTlCrt::sscanf_s32_x("0xFFFFFFFF", &value), 1);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(UTlCrt::sscanf_s32_x("0x80000000", &value), 1);
    EXPECT_EQ(value, INT32_MIN);
}

// A minus sign negates in 32 bits, as the 32-bit "%lx" does; only a
// magnitude beyond them is clipped to 0xFFFFFFFF.
TEST(UTlCrt, ScansSignedHexadecimalAsThe32BitConversion)
{
    const struct
    {
        const char* text;
        int32_t value;
    } cases[] = {
        {"-1", -1},        {"-2", -2},
        {" -0x10", -16},   {"-80000000", INT32_MIN},
        {"-0", 0},         {"+1f", 31},
        {"-FFFFFFFF", 1},  {"-100000000", -1},
        {"100000000", -1}, {"-0x1FFFFFFFFFFFFFFFF", -1},
    };
    for (const auto& c : cases) {
        int32_t value = 12345;
        EXPECT_EQ(UTlCrt::sscanf_s32_x(c.text, &value), 1) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(UTlCrt, ScansRealsWordsAndCharacters)
{
    float single = 0.0f;
    EXPECT_EQ(UTlCrt::sscanf_f32("0.5", &single), 1);
    EXPECT_EQ(single, 0.5f);
    double real = 0.0;
    EXPECT_EQ(UTlCrt::sscanf_f64("0.1", &real), 1);
    EXPECT_EQ(real, 0.1);
    char word[4] = "zzz";
    EXPECT_EQ(UTlCrt::sscanf_str("  longword next", word, sizeof word), 1);
    EXPECT_STREQ(word, "lon");
    char first = 0;
    char second = 0;
    EXPECT_EQ(UTlCrt::sscanf_char_char("ab", &first, &second), 2);
    EXPECT_EQ(first, 'a');
    EXPECT_EQ(second, 'b');
}

TEST(UTlCrt, ScansCompositeFormats)
{
    char word[8] = "";
    int32_t value = 0;
    EXPECT_EQ(UTlCrt::sscanf_str2_s32("CH12", word, sizeof word, &value), 2);
    EXPECT_STREQ(word, "CH");
    EXPECT_EQ(value, 12);

    char name[32] = "";
    char letter[4] = "";
    EXPECT_EQ(UTlCrt::sscanf_str2_s32_srt20_str1("IN-3 averager x", word, sizeof word, &value, name,
                                                 sizeof name, letter, sizeof letter),
              4);
    EXPECT_STREQ(word, "IN");
    EXPECT_EQ(value, -3);
    EXPECT_STREQ(name, "averager");
    EXPECT_STREQ(letter, "x");

    char shortName[4] = "";
    EXPECT_EQ(UTlCrt::sscanf_str2_s32_srt20_str1("AB7 abcdefghijklmnopqrstuvwxyz", word, sizeof word, &value,
                                                 shortName, sizeof shortName, letter, sizeof letter),
              4);
    EXPECT_STREQ(shortName, "abc");
    EXPECT_STREQ(letter, "u");

    int32_t values[14] = {};
    EXPECT_EQ(UTlCrt::sscanf_s32_14times("1 2 3 4 5 6 7 8 9 10 11 12 13 14", &values[0], &values[1],
                                         &values[2], &values[3], &values[4], &values[5], &values[6],
                                         &values[7], &values[8], &values[9], &values[10], &values[11],
                                         &values[12], &values[13]),
              14);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[13], 14);
    int32_t partial[14] = {};
    for (int32_t& entry : partial) {
        entry = -1;
    }
    EXPECT_EQ(UTlCrt::sscanf_s32_14times("5 6 x", &partial[0], &partial[1], &partial[2], &partial[3],
                                         &partial[4], &partial[5], &partial[6], &partial[7], &partial[8],
                                         &partial[9], &partial[10], &partial[11], &partial[12], &partial[13]),
              2);
    EXPECT_EQ(partial[1], 6);
    EXPECT_EQ(partial[2], -1);
}

TEST(UTlCrt, FormattedOutputAndCopiesStayWithinTheBuffer)
{
    char buffer[8];
    EXPECT_EQ(UTlCrt::snprintf(buffer, sizeof buffer, "%s-%d", "value", 1234), 10);
    EXPECT_STREQ(buffer, "value-1");

    char copy[6];
    std::memset(copy, 'x', sizeof copy);
    EXPECT_EQ(UTlCrt::strncpy(copy, "abcdefgh", sizeof copy), copy);
    EXPECT_STREQ(copy, "abcde");
    UTlCrt::strncpy(copy, "ab", sizeof copy);
    EXPECT_STREQ(copy, "ab");
    EXPECT_EQ(copy[5], '\0');
}

// Log lines, comma-separated calibration lines and ini settings keep the
// decimal point in a program that set a locale with a decimal comma.
TEST(UTlCrt, RealsKeepTheDecimalPointInACommaLocale)
{
    const CommaLocale comma;
    if (!comma.Active()) {
        MV_SKIP_FOR_MISSING_TOOL() << "localedef or the locale sources are missing";
    }
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    char buffer[64];
    EXPECT_EQ(UTlCrt::snprintf(buffer, sizeof buffer, "%f,%g,%.2e,%'d", 1.5, 2.5, 1234.5, 1234567), 29);
    EXPECT_STREQ(buffer, "1.500000,2.5,1.23e+03,1234567");
    float single = 0.0f;
    EXPECT_EQ(UTlCrt::sscanf_f32("0.5", &single), 1);
    EXPECT_EQ(single, 0.5f);
    double real = 0.0;
    EXPECT_EQ(UTlCrt::sscanf_f64("0.1", &real), 1);
    EXPECT_EQ(real, 0.1);
    EXPECT_EQ(UTlCrt::sscanf_f64("1,5", &real), 1);
    EXPECT_EQ(real, 1.0);
}

TEST(UTlCrt, SplitsTokensWithTheCallersContext)
{
    char first[] = "a,b";
    char second[] = "x;y";
    char* firstContext = nullptr;
    char* secondContext = nullptr;
    EXPECT_STREQ(UTlCrt::strtok(first, ",", &firstContext), "a");
    EXPECT_STREQ(UTlCrt::strtok(second, ";", &secondContext), "x");
    EXPECT_STREQ(UTlCrt::strtok(nullptr, ",", &firstContext), "b");
    EXPECT_STREQ(UTlCrt::strtok(nullptr, ";", &secondContext), "y");
    EXPECT_EQ(UTlCrt::strtok(nullptr, ",", &firstContext), nullptr);
}

TEST(UTlCrt, SystemMessagesOfErrorNumbers)
{
    char message[256];
    EXPECT_EQ(UTlCrt::strerror(message, sizeof message, ENOENT), 0);
    EXPECT_STREQ(message, std::strerror(ENOENT));
    EXPECT_EQ(UTlCrt::strerror(message, sizeof message, 123456), EINVAL);
    char cut[5];
    EXPECT_EQ(UTlCrt::strerror(cut, sizeof cut, ENOENT), 0);
    EXPECT_EQ(std::strlen(cut), 4u);
}

// A program whose locale translates the C library's messages still gets the
// texts that error messages, log lines and the self-tests spell out.
TEST(UTlCrt, SystemMessagesStayUntranslatedInATranslatingLocale)
{
    struct Case
    {
        int error;
        const char* text;
        const char* translation;
    };
    const Case cases[] = {
        {ENOENT, "No such file or directory", "Datei oder Verzeichnis nicht gefunden"},
        {EISDIR, "Is a directory", "Ist ein Verzeichnis"},
        {EACCES, "Permission denied", "Keine Berechtigung"},
    };
    CommaLocale::Messages messages;
    for (const Case& c : cases) {
        messages.emplace_back(c.text, c.translation);
    }
    const CommaLocale comma(messages);
    if (!comma.Active()) {
        MV_SKIP_FOR_MISSING_TOOL() << "localedef or the locale sources are missing";
    }
    for (const Case& c : cases) {
        ASSERT_STREQ(std::strerror(c.error), c.translation) << "the locale translates " << c.text;
        char message[256];
        EXPECT_EQ(UTlCrt::strerror(message, sizeof message, c.error), 0) << c.text;
        EXPECT_STREQ(message, c.text);
    }
}

TEST(UTlCrt, EnvironmentValuesAreCopiedBounded)
{
    char buffer[256] = "untouched";
    const EnvironmentVariableHold unset("UTLCRT_TEST_UNSET", nullptr);
    EXPECT_EQ(UTlCrt::getenv(buffer, sizeof buffer, "UTLCRT_TEST_UNSET"), EINVAL);
    EXPECT_STREQ(buffer, "untouched");
    const std::string longValue(300, 'v');
    const EnvironmentVariableHold held("UTLCRT_TEST_LONG", longValue.c_str());
    EXPECT_EQ(UTlCrt::getenv(buffer, sizeof buffer, "UTLCRT_TEST_LONG"), 0);
    EXPECT_EQ(std::string(buffer), std::string(255, 'v'));
}

TEST(UTlCrt, DateAndTimeTexts)
{
    char date[64];
    const int32_t epoch = 0;
    const TimeZoneHold zone("UTC0");
    EXPECT_EQ(UTlCrt::ctime(date, sizeof date, &epoch), 0);
    EXPECT_STREQ(date, "Thu Jan  1 00:00:00 1970\n");

    char time[9];
    EXPECT_EQ(UTlCrt::strtime(time, sizeof time), time);
    EXPECT_EQ(std::strlen(time), 8u);
    EXPECT_EQ(time[2], ':');
    char tooSmall[8] = "xxxxxxx";
    EXPECT_STREQ(UTlCrt::strtime(tooSmall, sizeof tooSmall), "");
}
