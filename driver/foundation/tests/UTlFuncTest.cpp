#include "UTlFunc.h"

#include "MvStatusCodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <list>
#include <ostream>
#include <string>
#include <vector>

struct UTlFuncRoundCase
{
    double value;
    int32_t expected;
};

void PrintTo(const UTlFuncRoundCase& testCase, std::ostream* stream)
{
    *stream << testCase.value << " -> " << testCase.expected;
}

namespace {

std::vector<std::string> SplitList(const std::string& source, const std::string& separators)
{
    const std::list<std::string> pieces = UTlFunc::GetList(source, separators);
    return {pieces.begin(), pieces.end()};
}

} // namespace

class UTlFuncRoundClipS32 : public testing::TestWithParam<UTlFuncRoundCase>
{
};

TEST_P(UTlFuncRoundClipS32, RoundsHalvesAwayFromZeroAndClips)
{
    EXPECT_EQ(UTlFunc::RoundClip_f64Tos32(GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, UTlFuncRoundClipS32,
    testing::Values(UTlFuncRoundCase{2147483646.6, 2147483647}, UTlFuncRoundCase{2147483646.5, 2147483647},
                    UTlFuncRoundCase{2147483646.4, 2147483646}, UTlFuncRoundCase{-0.4, 0},
                    UTlFuncRoundCase{-0.5, -1}, UTlFuncRoundCase{2.5, 3}, UTlFuncRoundCase{-2.5, -3},
                    // Values from 0 up to 1 take the upward half as well.
                    UTlFuncRoundCase{0.5, 1}, UTlFuncRoundCase{0.7, 1}, UTlFuncRoundCase{0.0, 0},
                    // One unit of the last place within a half of 0: adding
                    // the half in doubles would give 1.
                    UTlFuncRoundCase{std::nextafter(0.5, 0.0), 0},
                    UTlFuncRoundCase{-std::nextafter(0.5, 0.0), 0}, UTlFuncRoundCase{1e300, 2147483647},
                    UTlFuncRoundCase{-1e300, -2147483647 - 1},
                    UTlFuncRoundCase{-2147483648.4, -2147483647 - 1},
                    UTlFuncRoundCase{std::numeric_limits<double>::infinity(), 2147483647},
                    UTlFuncRoundCase{std::numeric_limits<double>::quiet_NaN(), 0}));

class UTlFuncRoundClipS8 : public testing::TestWithParam<UTlFuncRoundCase>
{
};

TEST_P(UTlFuncRoundClipS8, RoundsHalvesAwayFromZeroAndClips)
{
    EXPECT_EQ(UTlFunc::RoundClip_f64Tos8(GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, UTlFuncRoundClipS8,
                         testing::Values(UTlFuncRoundCase{126.5, 127}, UTlFuncRoundCase{126.6, 127},
                                         UTlFuncRoundCase{127.4, 127}, UTlFuncRoundCase{-127.5, -128},
                                         UTlFuncRoundCase{-127.6, -128}, UTlFuncRoundCase{-3.5, -4},
                                         UTlFuncRoundCase{1000.0, 127}, UTlFuncRoundCase{-1000.0, -128},
                                         UTlFuncRoundCase{0.49, 0}, UTlFuncRoundCase{0.5, 1},
                                         UTlFuncRoundCase{std::nextafter(0.5, 0.0), 0},
                                         UTlFuncRoundCase{-std::nextafter(0.5, 0.0), 0},
                                         UTlFuncRoundCase{0.7, 1},
                                         UTlFuncRoundCase{std::numeric_limits<double>::quiet_NaN(), 0}));

class UTlFuncDacCorrection : public testing::TestWithParam<UTlFuncRoundCase>
{
};

TEST_P(UTlFuncDacCorrection, NeverRoundsANonZeroCorrectionToZero)
{
    EXPECT_EQ(UTlFunc::RoundClip_f64Tos32_ForDacCorr(GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, UTlFuncDacCorrection,
                         testing::Values(UTlFuncRoundCase{0.2, 1}, UTlFuncRoundCase{-0.2, -1},
                                         UTlFuncRoundCase{0.0, 0}, UTlFuncRoundCase{1.4, 1},
                                         UTlFuncRoundCase{-1.0, -1}, UTlFuncRoundCase{0.999, 1},
                                         UTlFuncRoundCase{-1.6, -2}, UTlFuncRoundCase{3e9, 2147483647}));

TEST(UTlFunc, IntegerClipsReplaceOutOfRangeValuesByTheNearestBound)
{
    EXPECT_EQ(UTlFunc::Clip_s32Tos8(-129), -128);
    EXPECT_EQ(UTlFunc::Clip_s32Tos8(128), 127);
    EXPECT_EQ(UTlFunc::Clip_s32Tos8(-128), -128);
    EXPECT_EQ(UTlFunc::Clip_s32Tou8(-5), 0);
    EXPECT_EQ(UTlFunc::Clip_s32Tou8(256), 255);
    EXPECT_EQ(UTlFunc::Clip_s32Tou8(200), 200);
    EXPECT_EQ(UTlFunc::Clip_s32Tos16(-40000), -32768);
    EXPECT_EQ(UTlFunc::Clip_s32Tos16(40000), 32767);
    EXPECT_EQ(UTlFunc::Clip_s32Tou16(-1), 0);
    EXPECT_EQ(UTlFunc::Clip_s32Tou16(70000), 65535);
    EXPECT_EQ(UTlFunc::Clip_u32Tou16(70000u), 65535);
    EXPECT_EQ(UTlFunc::Clip_u32Tou16(65535u), 65535);
    EXPECT_EQ(UTlFunc::Clip_u32Tos32(0x80000000u), 2147483647);
    EXPECT_EQ(UTlFunc::Clip_u32Tos32(5u), 5);
    EXPECT_EQ(UTlFunc::Clip_s64Tos32(int64_t{1} << 31), 2147483647);
    EXPECT_EQ(UTlFunc::Clip_s64Tos32(-(int64_t{1} << 31)), -2147483647 - 1);
    EXPECT_EQ(UTlFunc::Clip_s64Tos32(-(int64_t{1} << 31) - 1), -2147483647 - 1);
    EXPECT_EQ(UTlFunc::Clip_u64Tos32(uint64_t{1} << 32), 2147483647);
    EXPECT_EQ(UTlFunc::Clip_u64Tos32(7u), 7);
}

TEST(UTlFunc, TruncationsGiveZeroForValuesWithoutAnInteger)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    // A count over an interval of 0: 0/0 and x/0.
    const double zero = 0.0;
    for (const double value : {nan, inf, -inf, zero / zero, 1.0 / zero, 2147483648.0, -2147483649.0}) {
        EXPECT_EQ(UTlFunc::TruncOrZero_f64Tos32(value), 0) << value;
    }
    for (const double value : {nan, inf, -inf, 9223372036854775808.0, -1e19}) {
        EXPECT_EQ(UTlFunc::TruncOrZero_f64Tos64(value), 0) << value;
    }
    EXPECT_EQ(UTlFunc::TruncOrZero_f64Tos32(2147483647.9), 2147483647);
    EXPECT_EQ(UTlFunc::TruncOrZero_f64Tos32(-2147483648.9), -2147483647 - 1);
    EXPECT_EQ(UTlFunc::TruncOrZero_f64Tos32(-2.7), -2);
    EXPECT_EQ(UTlFunc::TruncOrZero_f64Tos64(-9223372036854775808.0), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(UTlFunc::TruncOrZero_f64Tos64(9.2e18), int64_t{9200000000000000000});
    EXPECT_EQ(UTlFunc::TruncOrZero_f64Tos64(12.99), 12);
}

TEST(UTlFunc, SizeAndPointerDifferenceClipsHandle64BitValues)
{
    EXPECT_EQ(UTlFunc::Clip_size_tTou8(size_t{256}), 255);
    EXPECT_EQ(UTlFunc::Clip_size_tTos8(size_t{128}), 127);
    EXPECT_EQ(UTlFunc::Clip_size_tTos32(size_t{1} << 31), 2147483647);
    EXPECT_EQ(UTlFunc::Clip_size_tTos32(size_t{12}), 12);
    EXPECT_EQ(UTlFunc::Clip_size_tTou32(size_t{1} << 32), 0xFFFFFFFFu);
    EXPECT_EQ(UTlFunc::Clip_size_tTou32((size_t{1} << 32) + 5), 0xFFFFFFFFu);
    EXPECT_EQ(UTlFunc::Clip_size_tTou32(size_t{0xFFFFFFFFu}), 0xFFFFFFFFu);
    EXPECT_EQ(UTlFunc::Clip_ptrdiff_tTos32(ptrdiff_t{1} << 40), 2147483647);
    EXPECT_EQ(UTlFunc::Clip_ptrdiff_tTos32(-(ptrdiff_t{1} << 40)), -2147483647 - 1);
    EXPECT_EQ(UTlFunc::Clip_ptrdiff_tTos32(ptrdiff_t{-42}), -42);
}

TEST(UTlFunc, ClipStringIntoCharCopiesAtMostSizeMinusOneCharacters)
{
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(UTlFunc::ClipStringIntoChar(buffer, 5, "abcde"), MORVANE_ERROR_BUFFER_OVERFLOW);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(buffer[5], 'x');
    EXPECT_EQ(UTlFunc::ClipStringIntoChar(buffer, 6, "abcde"), VI_SUCCESS);
    EXPECT_STREQ(buffer, "abcde");
    EXPECT_EQ(UTlFunc::ClipStringIntoChar(buffer, 1, "abcde"), MORVANE_ERROR_BUFFER_OVERFLOW);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(UTlFunc::ClipStringIntoChar(buffer, 1, ""), VI_SUCCESS);
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(UTlFunc::ClipStringIntoChar(buffer, 0, ""), MORVANE_ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(UTlFunc::ClipStringIntoChar(nullptr, 8, "abc"), MORVANE_ERROR_BUFFER_OVERFLOW);
}

TEST(UTlFunc, WinToMorvaneErrorTranslatesSystemCodes)
{
    const struct
    {
        uint32_t systemError;
        uint32_t status;
    } cases[] = {{0, 0},
                 {1, 0xBFFA4C00u},
                 {2, 0xBFFA4800u},
                 {3, 0xBFFA4801u},
                 {6, 0xBFFA4803u},
                 {21, 0xBFFA48A2u},
                 {50, 0xBFFA4805u},
                 {87, 0xBFFA4806u},
                 {111, 0xBFFA4809u},
                 {121, 0xBFFA4904u},
                 {1460, 0xBFFA4904u},
                 {232, 0xBFFA4807u},
                 {998, 0xBFFA4808u},
                 {2486, 0xBFFA4905u},
                 {5, 0xBFFA4C02u},
                 {0xBFFA4803u, 0xBFFA4803u},
                 {0xBFFA4000u, 0xBFFA4000u},
                 {0xBFFA4FFEu, 0xBFFA4FFEu},
                 {0xBFFA4FFFu, 0xBFFA4C02u},
                 {0xBFFA3FFFu, 0xBFFA4C02u},
                 {0x3FFA4E00u, 0x3FFA4E00u},
                 {0x3FFA4000u, 0x3FFA4000u},
                 {0x3FFA4FFEu, 0x3FFA4FFEu},
                 {0x3FFA3FFFu, 0xBFFA4C02u},
                 {0x3FFA4FFFu, 0xBFFA4C02u},
                 {0xBFFF0015u, 0xBFFA4C02u}};
    for (const auto& testCase : cases) {
        EXPECT_EQ(static_cast<uint32_t>(UTlFunc::WinToMorvaneError(testCase.systemError)), testCase.status)
            << testCase.systemError;
    }
}

TEST(UTlFunc, GetListSplitsAtAnySeparatorCharacterButSkipsTheWholeSeparatorText)
{
    const struct
    {
        const char* source;
        const char* separators;
        std::vector<std::string> pieces;
    } cases[] = {
        {"A:B", ":", {"A", "B"}},
        {"A::B", ":", {"A", "", "B"}},
        {"A::", "::", {"A", ""}},
        {"A:B", "::", {"A", ""}},
        {"PCI::INSTR0", "::", {"PCI", "INSTR0"}},
        {"PCI::BUS2::SLOT3", "::", {"PCI", "BUS2", "SLOT3"}},
        {"A:", "::", {"A", ""}},
        {"1,2,3,", ",", {"1", "2", "3", ""}},
        {"whole", ",", {"whole"}},
        {"", ",", {""}},
        {",", ",", {"", ""}},
        {"a,b", "", {"a,b"}},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(SplitList(testCase.source, testCase.separators), testCase.pieces)
            << testCase.source << " at " << testCase.separators;
        EXPECT_EQ(UTlFunc::GetVector(testCase.source, testCase.separators), testCase.pieces);
    }
}

TEST(UTlFunc, CurrentTimeIsTheDateTextWithItsLineFeed)
{
    const std::string now = UTlFunc::GetCurrentTime();
    ASSERT_EQ(now.size(), 25u);
    EXPECT_EQ(now.back(), '\n');
    EXPECT_EQ(now[3], ' ');
}

TEST(UTlFunc, CompilerInfoNamesTheCompilerAndAThreePartVersion)
{
    const std::string info = UTlFunc::GetCompilerInfo();
    const size_t blank = info.find(' ');
    ASSERT_NE(blank, std::string::npos);
    const std::string version = info.substr(blank + 1);
    EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 2) << info;
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(version.front()))) << info;
}

TEST(UTlFunc, NanAndInfinityTests)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(UTlFunc::IsNan(nan));
    EXPECT_FALSE(UTlFunc::IsNan(infinity));
    EXPECT_FALSE(UTlFunc::IsNan(0.0));
    EXPECT_TRUE(UTlFunc::IsInfinite(infinity));
    EXPECT_TRUE(UTlFunc::IsInfinite(-infinity));
    EXPECT_FALSE(UTlFunc::IsInfinite(nan));
    EXPECT_FALSE(UTlFunc::IsInfinite(std::numeric_limits<double>::max()));
    EXPECT_FALSE(UTlFunc::IsInfinite(-std::numeric_limits<double>::max()));
}

TEST(UTlFunc, HardwareAssertionHasNoEffect)
{
    bool flag = false;
    UTlFunc::_assert_HW("value < 4", __FILE__, __LINE__, "value out of range", flag);
    EXPECT_FALSE(flag);
}

TEST(UTlFunc, AnObserverSeesHardwareAssertionsUntilItIsRemoved)
{
    std::vector<std::string> seen;
    const UTlFunc::HWAssertObserver previous = UTlFunc::SetHWAssertObserver(
        [&seen](const char* expression, const char* path, int line, const char* message) {
            seen.push_back(std::string(expression) + "|" + path + "|" + std::to_string(line) + "|" + message);
        });
    bool flag = false;
    UTlFunc::_assert_HW("value < 4", "a/b", 12, "value out of range", flag);
    UTlFunc::SetHWAssertObserver(previous);
    UTlFunc::_assert_HW("value < 5", "a/b", 13, "not seen", flag);
    EXPECT_EQ(std::vector<std::string>{"value < 4|a/b|12|value out of range"}, seen);
    EXPECT_FALSE(flag);
}
