#include "IS_IviScopeConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::nan("");

// The full scale of 2 V gives 2^8 / 2 = 128 counts per volt at 8 bits.
TEST(IS_IviScopeConversionTest, CodesRoundHalfUpAndSaturate)
{
    struct Case
    {
        double volts;
        double offset;
        double gain;
        int32_t code8;
        int32_t code16;
    };
    const std::vector<Case> cases = {
        {0.0, 0.0, 128.0, 0, 0},
        {0.25, 0.25, 128.0, 0, 0},
        // 1.5 counts above and below the offset: ties go toward +infinity.
        {0.25 + 1.5 / 128.0, 0.25, 128.0, 2, 2},
        {0.25 - 1.5 / 128.0, 0.25, 128.0, -1, -1},
        {2.5, 0.0, 1.0, 3, 3},
        {-2.5, 0.0, 1.0, -2, -2},
        {-0.5, 0.0, 1.0, 0, 0},
        {0.49999999999999994, 0.0, 1.0, 0, 0},
        {-0.5000000000000001, 0.0, 1.0, -1, -1},
        {127.49, 0.0, 1.0, 127, 127},
        {127.5, 0.0, 1.0, 127, 128},
        {-128.5, 0.0, 1.0, -128, -128},
        {-129.0, 0.0, 1.0, -128, -129},
        {999.5, 0.0, 1.0, 127, 1000},
        {32767.4, 0.0, 1.0, 127, 32767},
        {32767.5, 0.0, 1.0, 127, 32767},
        {-32768.5, 0.0, 1.0, -128, -32768},
        {123456.7, 0.0, 1.0, 127, 32767},
        {-1.0e300, 0.0, 1.0, -128, -32768},
        {inf, 0.0, 1.0, 127, 32767},
        {-inf, 0.0, 1.0, -128, -32768},
        // A point not sampled, and 0 × an infinite gain (a full scale of 0).
        {nan, 0.0, 1.0, -128, -32768},
        {0.0, 0.0, inf, -128, -32768},
        {1.0, 0.0, inf, 127, 32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.volts << " offset " << c.offset << " gain " << c.gain);
        EXPECT_EQ(c.code8, IS_IviScopeConversion::Code8(c.volts, c.offset, c.gain));
        EXPECT_EQ(c.code16, IS_IviScopeConversion::Code16(c.volts, c.offset, c.gain));
    }
}

// The oracle is floor(x + 0.5) taken exactly: the 64-bit significand of
// long double holds the sum of a double above 2^-12 and 0.5 exactly, and
// a smaller one never reaches the next integer.
TEST(IS_IviScopeConversionTest, CodesAgreeWithAnExactFloorOnRandomValues)
{
    std::mt19937_64 random(20261218);
    std::uniform_real_distribution<double> values(-40000.0, 40000.0);
    std::uniform_int_distribution<int32_t> ties(-40000, 40000);
    // Past 10^5 the 16-bit codes round at the tens before they saturate.
    std::uniform_real_distribution<double> wide(-300000.0, 300000.0);
    const auto oracle = [](double x, long double lowest, long double highest) {
        const long double floored = std::floor(static_cast<long double>(x) + 0.5L);
        return static_cast<int32_t>(std::fmin(std::fmax(floored, lowest), highest));
    };
    for (int k = 0; k < 20000; ++k) {
        const double x = k % 4 == 0   ? ties(random) + 0.5
                         : k % 4 == 1 ? values(random) / 256.0
                         : k % 4 == 2 ? wide(random)
                                      : values(random);
        ASSERT_EQ(oracle(x, -128.0L, 127.0L), IS_IviScopeConversion::Code8(x, 0.0, 1.0)) << x;
        ASSERT_EQ(oracle(x, -32768.0L, 32767.0L), IS_IviScopeConversion::Code16(x, 0.0, 1.0)) << x;
    }
}

// A position is the double nearest to its rounded decimal: the same as
// reading back the text of the value printed with as many decimals. Values
// a hair from a half are left out, where printing rounds the binary value
// and the position rounds half up.
TEST(IS_IviScopeConversionTest, HorizontalPositionsAreTheNearestDoublesOfTheirDecimals)
{
    std::mt19937_64 random(20261221);
    std::uniform_real_distribution<double> mantissas(1.0, 10.0);
    std::uniform_int_distribution<int> exponents(-9, 5);
    for (int k = 0; k < 20000; ++k) {
        const double x = (k % 2 == 0 ? 1.0 : -1.0) * mantissas(random) * std::pow(10.0, exponents(random));
        const int digits = std::min(15, 12 - static_cast<int>(std::floor(std::log10(std::fabs(x)))) - 1);
        const double scaled = std::fabs(x) * std::pow(10.0, digits);
        if (std::fabs(scaled - std::floor(scaled) - 0.5) < 1e-3) {
            continue;
        }
        char text[64];
        std::snprintf(text, sizeof text, "%.*f", digits, x);
        ASSERT_EQ(IS_IviScopeConversion::HorizontalPosition(x, 0.0), std::strtod(text, nullptr)) << text;
    }
}

TEST(IS_IviScopeConversionTest, ConvertWritesEachSampleSize)
{
    const std::vector<double> volts = {0.0, 1.5, -1.5, 300.0, nan};
    std::vector<int8_t> bytes(volts.size(), 99);
    IS_IviScopeConversion::Convert(volts.data(), static_cast<int32_t>(volts.size()), 0.0, 1.0, 1,
                                   bytes.data());
    EXPECT_EQ((std::vector<int8_t>{0, 2, -1, 127, -128}), bytes);
    std::vector<int16_t> words(volts.size(), 99);
    IS_IviScopeConversion::Convert(volts.data(), static_cast<int32_t>(volts.size()), 0.0, 1.0, 2,
                                   words.data());
    EXPECT_EQ((std::vector<int16_t>{0, 2, -1, 300, -32768}), words);
    // 64 bits: the doubles as fetched, bit for bit, whatever the factors.
    std::vector<double> copied(volts.size(), 7.0);
    IS_IviScopeConversion::Convert(volts.data(), static_cast<int32_t>(volts.size()), 0.5, 3.0, 8,
                                   copied.data());
    EXPECT_EQ(0, std::memcmp(volts.data(), copied.data(), volts.size() * sizeof(double)));
    // A record of one point is converted too.
    std::vector<int8_t> single(1, 99);
    IS_IviScopeConversion::Convert(volts.data() + 1, 1, 0.0, 1.0, 1, single.data());
    EXPECT_EQ(2, single[0]);
    // Nothing is written for no points.
    IS_IviScopeConversion::Convert(volts.data(), 0, 0.0, 1.0, 1, bytes.data());
    IS_IviScopeConversion::Convert(volts.data(), -3, 0.0, 1.0, 1, bytes.data());
    EXPECT_EQ(2, bytes[1]);
}

TEST(IS_IviScopeConversionTest, HorizontalPositionsKeepTwelveDigitsAndAtMostFifteenDecimals)
{
    struct Case
    {
        double initialX;
        double delay;
        double position;
    };
    const std::vector<Case> cases = {
        {1.0e-6, 1.0e-6, 0.0},
        {-3.7e-9, -3.7e-9, 0.0},
        {0.0, 0.0, 0.0},
        {123.456789012345678, 0.0, 123456789012.0 / 1e9},
        {1.23456789012345e-6, 0.0, 1234567890.0 / 1e15},
        // 1 + 2^-12 ends in a 5 at its 13th digit: a tie, toward +infinity.
        {1.000244140625, 0.0, 100024414063.0 / 1e11},
        {-1.000244140625, 0.0, -100024414062.0 / 1e11},
        {0.0, -1.000244140625, 100024414063.0 / 1e11},
        // Below 10^-15 the fifteenth decimal decides.
        {std::ldexp(1.0, -50), 0.0, 1.0 / 1e15},
        {-std::ldexp(1.0, -50), 0.0, -1.0 / 1e15},
        {1.0e-16, 0.0, 0.0},
        {5.0e-6, 2.0e-6, 3.0e-6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.initialX << " − " << c.delay);
        EXPECT_EQ(c.position, IS_IviScopeConversion::HorizontalPosition(c.initialX, c.delay));
    }
    EXPECT_FALSE(std::signbit(IS_IviScopeConversion::HorizontalPosition(-1.0e-6, -1.0e-6)));
}

} // namespace
