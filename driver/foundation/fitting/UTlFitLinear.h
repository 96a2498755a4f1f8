#pragma once

#include <cstdint>
#include <iterator>
#include <tuple>

// The record of a least-squares straight line y = slope × x + intercept
// through a set of points, with the value a caller falls back on when the
// line says nothing (no points, or all at one x).
struct UTlFitLinear
{
    int32_t n = 0;
    double sxxPerN = 0.0;
    double sxyPerN = 0.0;
    double slope = 0.0;
    double intercept = 0.0;
    double fallback = 0.0;

    // The sums of a line fit, shared by the fits that answer differently
    // when all points share one x.
    struct Sums
    {
        int64_t n = 0;
        double meanX = 0.0;
        double meanY = 0.0;
        double sxx = 0.0;
        double sxy = 0.0;
    };
    // Over (x, y) pairs; no pairs give all zero.
    template <typename Iterator> static Sums SumsOf(Iterator first, Iterator last);
};

// The line through the (x, y) pairs of [first, last): slope 0 when all x are
// equal, so the intercept is then the mean y; an empty range gives n 0,
// slope 0 and intercept 0. The fallback is kept as given.
template <typename Iterator> UTlFitLinear MakeFitLinear(Iterator first, Iterator last, double fallback)
{
    const UTlFitLinear::Sums sums = UTlFitLinear::SumsOf(first, last);
    UTlFitLinear fit;
    fit.fallback = fallback;
    if (sums.n == 0) {
        return fit;
    }
    fit.n = static_cast<int32_t>(sums.n);
    fit.sxxPerN = sums.sxx / static_cast<double>(sums.n);
    fit.sxyPerN = sums.sxy / static_cast<double>(sums.n);
    fit.slope = sums.sxx != 0.0 ? sums.sxy / sums.sxx : 0.0;
    fit.intercept = sums.meanY - sums.meanX * fit.slope;
    return fit;
}

template <typename Iterator> UTlFitLinear::Sums UTlFitLinear::SumsOf(Iterator first, Iterator last)
{
    Sums sums;
    sums.n = static_cast<int64_t>(std::distance(first, last));
    if (sums.n == 0) {
        return sums;
    }
    const auto n = static_cast<double>(sums.n);
    double sumX = 0.0;
    double sumY = 0.0;
    for (Iterator point = first; point != last; ++point) {
        const auto& [x, y] = *point;
        sumX += static_cast<double>(x);
        sumY += static_cast<double>(y);
    }
    sums.meanX = sumX / n;
    sums.meanY = sumY / n;
    const double firstX = static_cast<double>(std::get<0>(*first));
    bool oneX = true;
    for (Iterator point = first; point != last; ++point) {
        const auto& [x, y] = *point;
        oneX = oneX && static_cast<double>(x) == firstX;
        sums.sxy += (static_cast<double>(x) - sums.meanX) * (static_cast<double>(y) - sums.meanY);
        sums.sxx += (static_cast<double>(x) - sums.meanX) * (static_cast<double>(x) - sums.meanX);
    }
    // Equal x lie on one vertical however their mean rounds (three times
    // 0.1 average to 0.10000000000000002): their spread is none, not the
    // rounding's.
    if (oneX) {
        sums.sxx = 0.0;
        sums.sxy = 0.0;
    }
    return sums;
}
