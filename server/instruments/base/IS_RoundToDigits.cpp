#include "IS_RoundToDigits.h"

#include "Z_CLocaleScope.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int32_t ExactPowers = 23;
constexpr std::array<double, ExactPowers> PowersOfTen = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int32_t LargestDecimalExponent = 308;
// Every double's decimal expansion ends within 767 significant digits.
constexpr int ExactDigits = 780;

std::string ScaledResult(const std::string& integerDigits, int32_t p)
{
    return integerDigits + "e" + std::to_string(-p);
}

// The exact decimal digits of |x| decide the rounding when x × 10^p cannot be
// formed exactly in two doubles.
double RoundByDigits(double x, int32_t p)
{
    // The digits are taken apart and put together again around a decimal
    // point, whatever the program's locale.
    const Z_CLocaleScope cLocale;
    std::array<char, ExactDigits + 16> text{};
    std::snprintf(text.data(), text.size(), "%.*e", ExactDigits, std::fabs(x));
    std::string digits;
    const char* cursor = text.data();
    for (; *cursor != 'e'; ++cursor) {
        if (*cursor != '.') {
            digits.push_back(*cursor);
        }
    }
    const int32_t exponent = static_cast<int32_t>(std::strtol(cursor + 1, nullptr, 10));
    const int32_t integerCount = exponent + p + 1;
    std::string integerDigits = integerCount > 0 ? digits.substr(0, static_cast<size_t>(integerCount)) : "0";
    bool up = false;
    if (integerCount >= 0 && static_cast<size_t>(integerCount) < digits.size()) {
        const char first = digits[static_cast<size_t>(integerCount)];
        const bool restNonZero =
            digits.find_first_not_of('0', static_cast<size_t>(integerCount) + 1) != std::string::npos;
        // floor(y + 0.5): a positive tie goes up in magnitude, a negative one
        // towards zero.
        up = x > 0 ? first >= '5' : (first > '5' || (first == '5' && restNonZero));
    }
    if (up) {
        int32_t position = static_cast<int32_t>(integerDigits.size()) - 1;
        while (position >= 0 && integerDigits[static_cast<size_t>(position)] == '9') {
            integerDigits[static_cast<size_t>(position)] = '0';
            --position;
        }
        if (position < 0) {
            integerDigits.insert(integerDigits.begin(), '1');
        } else {
            ++integerDigits[static_cast<size_t>(position)];
        }
    }
    const double magnitude = std::strtod(ScaledResult(integerDigits, p).c_str(), nullptr);
    return x > 0 ? magnitude : -magnitude;
}

} // namespace

double IS_RoundToDigits(double x, int32_t digits, int32_t maxDecimals)
{
    if (x == 0.0 || !std::isfinite(x)) {
        return x;
    }
    int32_t p = digits - static_cast<int32_t>(std::floor(std::log10(std::fabs(x)) + 1.0));
    if (maxDecimals >= 0 && p > maxDecimals) {
        p = maxDecimals;
    }
    if (p > LargestDecimalExponent) {
        return x;
    }
    if (p >= 0 && p < ExactPowers) {
        const double scale = PowersOfTen[static_cast<size_t>(p)];
        const double high = x * scale;
        if (std::fabs(high) < 0x1p52) {
            // high + low is x × 10^p exactly; the sign of the fraction's
            // distance to one half decides, ties going up.
            const double low = std::fma(x, scale, -high);
            const double whole = std::floor(high);
            const double aboveHalf = ((high - whole) - 0.5) + low;
            return (aboveHalf >= 0.0 ? whole + 1.0 : whole) / scale;
        }
    }
    return RoundByDigits(x, p);
}
