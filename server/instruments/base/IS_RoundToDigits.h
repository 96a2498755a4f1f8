#pragma once

#include <cstdint>

// The one rounding of the reals that attributes, settings and channel
// records report: x becomes floor(x × 10^p + 0.5) / 10^p, computed exactly,
// with p = digits - floor(log10(|x|) + 1), capped at maxDecimals when that is
// 0 or more. 0, infinities and NaN stay; so does x when 10^p overflows.
// Exact ties go up: 2.5 becomes 3, -1.5 becomes -1.
// The significant digits of the reals that attributes and settings report.
inline constexpr int32_t IS_ReportedDigits = 12;

double IS_RoundToDigits(double x, int32_t digits, int32_t maxDecimals = -1);
