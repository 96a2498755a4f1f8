#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "MvMeasTestSignals.h"

using namespace MvMeasTest;

// The shared steps of the measurements as the algorithm states them, one
// plain pass each with a division for every binned sample. The library
// fuses the passes and bins by multiplies; it must give the same bits.
namespace PlainReference {
struct Extremes
{
    ViStatus status = MVMEAS_ERR_NO_SAMPLES;
    int32_t minIndex = 0;
    int32_t maxIndex = 0;
};

Extremes FindMinMax(const std::vector<double>& s)
{
    Extremes extremes;
    if (s.empty()) {
        return extremes;
    }
    extremes.status = MVMEAS_SUCCESS;
    // The extremes start at the first sample that is a number.
    const auto number = std::find_if(s.begin(), s.end(), [](double v) { return !std::isnan(v); });
    extremes.minIndex = number == s.end() ? 0 : static_cast<int32_t>(number - s.begin());
    extremes.maxIndex = extremes.minIndex;
    for (int32_t k = 1; k < static_cast<int32_t>(s.size()); ++k) {
        extremes.maxIndex = s[k] > s[extremes.maxIndex] ? k : extremes.maxIndex;
        extremes.minIndex = s[k] < s[extremes.minIndex] ? k : extremes.minIndex;
    }
    return extremes;
}

struct Sums
{
    double sum = 0.0;
    double squares = 0.0;
};

// The exponent of the largest magnitude of finite extremes, which the sums
// scale the samples by so that they neither pass the largest double nor
// vanish; 0, the plain sums, when the extremes are not finite.
int SumExponent(double minimum, double maximum)
{
    if (!std::isfinite(minimum) || !std::isfinite(maximum)) {
        return 0;
    }
    const double largest = std::max(std::abs(minimum), std::abs(maximum));
    return largest == 0.0 ? 0 : std::max(std::ilogb(largest), -1000);
}

// The exponent of the samples of [first, end) alone, those that are numbers.
int RangeExponent(const std::vector<double>& s, int32_t first, int32_t end)
{
    double minimum = std::numeric_limits<double>::quiet_NaN();
    double maximum = minimum;
    for (int32_t k = first; k < end; ++k) {
        minimum = std::isnan(minimum) || s[k] < minimum ? s[k] : minimum;
        maximum = std::isnan(maximum) || s[k] > maximum ? s[k] : maximum;
    }
    return SumExponent(minimum, maximum);
}

Sums SumRange(const std::vector<double>& s, int32_t first, int32_t end, int exponent)
{
    const double scale = std::ldexp(1.0, -exponent);
    Sums sums;
    for (int32_t k = first; k < end; ++k) {
        sums.sum += s[k] * scale;
        sums.squares += (s[k] * scale) * (s[k] * scale);
    }
    return sums;
}

struct Periods
{
    ViStatus status = MVMEAS_ERR_NO_PERIODS;
    int32_t first = 0;
    int32_t last = 0;
    int32_t count = 0;
};

int32_t FirstFrom(const std::vector<double>& s, int32_t start, auto predicate)
{
    const auto end = static_cast<int32_t>(s.size());
    int32_t k = std::min(start, end);
    while (k < end && !predicate(s[k])) {
        ++k;
    }
    return k;
}

Periods FindPeriods(const std::vector<double>& s, double level, double hysteresis)
{
    Periods periods;
    if (hysteresis < 0.0) {
        periods.status = MVMEAS_ERR_INVALID_PARAMETER;
        return periods;
    }
    const double low = level - hysteresis;
    const double high = level + hysteresis;
    const auto n = static_cast<int32_t>(s.size());
    int32_t k = FirstFrom(s, 0, [=](double v) { return v <= low || v >= high; });
    if (k == n) {
        return periods;
    }
    const bool falling = s[k] >= high;
    int32_t crossings = 0;
    for (;;) {
        k = FirstFrom(s, k + 1, [=](double v) { return falling ? v < level : v > level; });
        if (k == n) {
            break;
        }
        periods.first = crossings == 0 ? k : periods.first;
        periods.last = k;
        ++crossings;
        k = FirstFrom(s, k + 1, [=](double v) { return falling ? v >= high : v <= low; });
        if (k == n) {
            break;
        }
    }
    periods.count = std::max(crossings - 1, 0);
    periods.status = periods.count < 1 ? MVMEAS_ERR_NO_PERIODS : MVMEAS_SUCCESS;
    return periods;
}

struct Levels
{
    ViStatus status = MVMEAS_SUCCESS;
    double base = 0.0;
    double top = 0.0;
};

class MainModes
{
public:
    MainModes(const std::vector<double>& s, double minimum, double maximum)
        : m_s(s), m_minimum(minimum), m_maximum(maximum)
    {}

    Levels Estimate()
    {
        const auto n = static_cast<int64_t>(m_s.size());
        Levels levels{MVMEAS_ERR_COULD_NOT_EVALUATE, m_minimum, m_maximum};
        if (n < 2 || m_maximum == m_minimum) {
            return levels;
        }
        const double lo = std::min(m_s.front(), m_s.back());
        const double hi = std::max(m_s.front(), m_s.back());
        const double range = m_maximum - m_minimum;
        if ((lo - m_minimum) / range <= 0.2 && (m_maximum - hi) / range <= 0.2) {
            levels = Levels{MVMEAS_ERR_COULD_NOT_EVALUATE, lo, hi};
        }
        levels.status = MVMEAS_ERR_BASE_TOP_FALLBACK;
        Fill(256);
        const auto used = std::count_if(m_counts.begin(), m_counts.end(), [](int64_t c) { return c > 0; });
        for (const int32_t coarser : {32, 64, 128}) {
            if (used <= coarser) {
                Fill(coarser);
                break;
            }
        }
        int64_t squares = 0;
        for (const int64_t c : m_counts) {
            squares += c * c;
        }
        if (squares == 0) {
            return levels;
        }
        const int64_t threshold = 2 * n * n / squares;
        const int32_t bins = static_cast<int32_t>(m_counts.size());
        const int32_t baseBin = Peak(0, bins / 2, threshold);
        const int32_t topBin = Peak(bins / 2, bins, threshold);
        if (baseBin < 0 || topBin < 0 || topBin - baseBin < bins / 5) {
            return levels;
        }
        return Levels{MVMEAS_SUCCESS, MeanNear(baseBin), MeanNear(topBin)};
    }

private:
    // Truncated toward zero; not a number and far outside count nowhere.
    int32_t Bin(double v) const
    {
        const double position = (v - m_minimum) / m_width;
        if (!(position > -2.0)) {
            return -2;
        }
        const auto bins = static_cast<int32_t>(m_counts.size());
        return position >= bins + 1 ? bins + 1 : static_cast<int32_t>(position);
    }

    void Fill(int32_t bins)
    {
        m_counts.assign(static_cast<size_t>(bins), 0);
        m_width = (m_maximum - m_minimum) / bins;
        for (const double v : m_s) {
            const int32_t bin = Bin(v);
            if (bin >= -1 && bin <= bins) {
                ++m_counts[static_cast<size_t>(std::clamp(bin, 0, bins - 1))];
            }
        }
    }

    int32_t Peak(int32_t first, int32_t end, int64_t threshold) const
    {
        int32_t peak = -1;
        int64_t best = threshold;
        for (int32_t bin = first; bin < end; ++bin) {
            if (m_counts[static_cast<size_t>(bin)] > best) {
                peak = bin;
                best = m_counts[static_cast<size_t>(bin)];
            }
        }
        return peak;
    }

    double MeanNear(int32_t peak) const
    {
        double sum = 0.0;
        int64_t count = 0;
        for (const double v : m_s) {
            if (std::abs(Bin(v) - peak) <= 1) {
                sum += v;
                ++count;
            }
        }
        return sum / static_cast<double>(count);
    }

    const std::vector<double>& m_s;
    double m_minimum;
    double m_maximum;
    double m_width = 0.0;
    std::vector<int64_t> m_counts;
};

// From the plain sums while their spread keeps all but four bits of the
// sum of squares; otherwise the deviations from the mean of the samples
// scaled by a power of two to their largest magnitude, with what rounding
// leaves of their own sum taken off; none when it is not a finite number,
// or the extremes are not.
Measured Deviation(const std::vector<double>& s, double minimum, double maximum)
{
    const Measured none{MVMEAS_ERR_COULD_NOT_EVALUATE, 0.0};
    if (!std::isfinite(minimum) || !std::isfinite(maximum)) {
        return none;
    }
    const auto n = static_cast<int32_t>(s.size());
    // A single finite sample deviates by nothing.
    if (n == 1) {
        return Measured{MVMEAS_SUCCESS, 0.0};
    }
    const int exponent = SumExponent(minimum, maximum);
    const double largest = std::max(std::abs(minimum), std::abs(maximum));
    const int sumExponent = largest == 0.0 || (largest >= 0x1p-480 && largest <= 0x1p480) ? 0 : exponent;
    const Sums sums = SumRange(s, 0, n, sumExponent);
    const double spread = sums.squares - sums.sum * sums.sum / n;
    if (spread >= sums.squares * 0x1p-4) {
        const double deviation = std::ldexp(std::sqrt(spread / (n - 1)), sumExponent);
        return std::isfinite(deviation) ? Measured{MVMEAS_SUCCESS, deviation} : none;
    }
    const double scale = std::ldexp(1.0, -exponent);
    double sum = 0.0;
    for (const double v : s) {
        sum += v * scale;
    }
    const double mean = sum / n;
    double deviations = 0.0;
    double squares = 0.0;
    for (const double v : s) {
        deviations += v * scale - mean;
        squares += (v * scale - mean) * (v * scale - mean);
    }
    const double deviation =
        std::ldexp(std::sqrt(std::max(squares - deviations * deviations / n, 0.0) / (n - 1)), exponent);
    return std::isfinite(deviation) ? Measured{MVMEAS_SUCCESS, deviation} : none;
}

constexpr double interval = 0.25;
constexpr double firstTime = -3.0;

// The results of the measurements that rest on the shared steps alone.
std::vector<Measured> Expected(const std::vector<double>& s, const std::vector<ViInt32>& functions,
                               double level, double hysteresis)
{
    const auto n = static_cast<int32_t>(s.size());
    const Extremes extremes = FindMinMax(s);
    const int exponent = n > 0 ? SumExponent(s[extremes.minIndex], s[extremes.maxIndex]) : 0;
    const Sums sums = SumRange(s, 0, n, exponent);
    const Periods periods = FindPeriods(s, level, hysteresis);
    const int periodExponent = RangeExponent(s, periods.first, periods.last);
    const Sums periodSums = SumRange(s, periods.first, periods.last, periodExponent);
    const int32_t periodLength = periods.last - periods.first;
    Levels levels{MVMEAS_ERR_NO_SAMPLES, 0.0, 0.0};
    if (n > 0) {
        levels = MainModes(s, s[extremes.minIndex], s[extremes.maxIndex]).Estimate();
        levels.status = levels.status == MVMEAS_ERR_BASE_TOP_FALLBACK ? MVMEAS_SUCCESS : levels.status;
    }
    // A failed measurement gives 0; its value is not worked out, so no
    // division by a zero count happens.
    const auto value = [](ViStatus status, auto result) {
        return status == MVMEAS_SUCCESS ? Measured{status, result()} : Measured{status, 0.0};
    };
    // A difference that passes the largest double, or is no number, is no
    // value.
    const auto finite = [](const Measured& measured) {
        return std::isfinite(measured.value) ? measured : Measured{MVMEAS_ERR_COULD_NOT_EVALUATE, 0.0};
    };
    const ViStatus noSamples = n > 0 ? MVMEAS_SUCCESS : MVMEAS_ERR_NO_SAMPLES;
    const ViStatus wholePeriods =
        periods.status != MVMEAS_SUCCESS ? periods.status : (periodLength <= 0 ? MVMEAS_ERR_NO_SAMPLES : 0);
    std::vector<Measured> expected;
    for (const ViInt32 function : functions) {
        switch (function) {
        case PeakPeak:
            expected.push_back(
                finite(value(noSamples, [&] { return s[extremes.maxIndex] - s[extremes.minIndex]; })));
            break;
        case StdDev:
            expected.push_back(n < 1 ? value(noSamples, [] { return 0.0; })
                                     : Deviation(s, s[extremes.minIndex], s[extremes.maxIndex]));
            break;
        // Extremes that are no number, of a record of no number at all,
        // are no value.
        case Minimum:
        case Maximum: {
            const int32_t index = function == Minimum ? extremes.minIndex : extremes.maxIndex;
            const Measured extreme = value(noSamples, [&] { return s[index]; });
            expected.push_back(std::isnan(extreme.value) ? Measured{MVMEAS_ERR_COULD_NOT_EVALUATE, 0.0}
                                                         : extreme);
            break;
        }
        case TMin:
        case TMax: {
            const int32_t index = function == TMin ? extremes.minIndex : extremes.maxIndex;
            expected.push_back(value(noSamples, [&] { return firstTime + index * interval; }));
            break;
        }
        // A mean over a sample that is not a number, or an infinite one, is
        // no value either.
        case Average:
            expected.push_back(finite(value(noSamples, [&] { return std::ldexp(sums.sum / n, exponent); })));
            break;
        case Rms:
            expected.push_back(
                finite(value(noSamples, [&] { return std::ldexp(std::sqrt(sums.squares / n), exponent); })));
            break;
        case CycleAverage:
            expected.push_back(finite(value(
                wholePeriods, [&] { return std::ldexp(periodSums.sum / periodLength, periodExponent); })));
            break;
        case CycleRms:
            expected.push_back(finite(value(wholePeriods, [&] {
                return std::ldexp(std::sqrt(periodSums.squares / periodLength), periodExponent);
            })));
            break;
        case Period:
            expected.push_back(value(periods.status, [&] {
                return static_cast<double>(periodLength) / periods.count * interval;
            }));
            break;
        case Base:
            expected.push_back(value(levels.status, [&] { return levels.base; }));
            break;
        case Top:
            expected.push_back(value(levels.status, [&] { return levels.top; }));
            break;
        default:
            expected.push_back(finite(value(levels.status, [&] { return levels.top - levels.base; })));
            break;
        }
    }
    return expected;
}
} // namespace PlainReference

// The pulse and edge measurements as the algorithm states them, on levels
// of the main-modes estimate above, fallback included. What the algorithm
// leaves open is the library's choice: an edge whose first crossing would
// lie before the first sample, or come from a sample on the same side of its
// level, or lie between two equal samples, and a result that is no finite
// number, cannot be evaluated. A falling edge is the
// rising edge of the negated samples: it leaves level 2 from a sample above
// it and has reached level 1 at a sample at or below it.
namespace PulseReference {
constexpr ViStatus notEvaluated = MVMEAS_ERR_COULD_NOT_EVALUATE;

struct PulseLevels
{
    double base = 0.0;
    double top = 0.0;

    double Low() const { return 0.9 * base + 0.1 * top; }
    double Middle() const { return (base + top) * 0.5; }
    double High() const { return 0.1 * base + 0.9 * top; }
    double At(double percent) const { return base + (top - base) * percent * 0.01; }
};

Measured FiniteOrNone(double value)
{
    return std::isfinite(value) ? Measured{MVMEAS_SUCCESS, value} : Measured{notEvaluated, 0.0};
}

int32_t Count(const std::vector<double>& s)
{
    return static_cast<int32_t>(s.size());
}

// The interpolated crossing at sample k of the level.
double CrossingAt(const std::vector<double>& s, int32_t k, double level)
{
    return (k - 1) + (level - s[k - 1]) / (s[k] - s[k - 1]);
}

double CrossingForward(const std::vector<double>& s, double level, int32_t start)
{
    if (start >= Count(s)) {
        return Count(s);
    }
    const bool atOrBelow = s[start] <= level;
    const int32_t k =
        PlainReference::FirstFrom(s, start + 1, [=](double v) { return (v <= level) != atOrBelow; });
    return k == Count(s) ? Count(s) : CrossingAt(s, k, level);
}

double CrossingBackward(const std::vector<double>& s, double level, int32_t start)
{
    const bool atOrBelow = s[start] <= level;
    int32_t k = start - 1;
    while (k >= 0 && (s[k] <= level) == atOrBelow) {
        --k;
    }
    return k < 0 ? k : k + (level - s[k]) / (s[k + 1] - s[k]);
}

auto AtOrAbove(double level)
{
    return [=](double v) { return v >= level; };
}

auto Below(double level)
{
    return [=](double v) { return v < level; };
}

// The first of equal extremes, as the library keeps them, so that zeros of
// both signs give the sign the library gives.
std::pair<std::vector<double>::const_iterator, std::vector<double>::const_iterator>
FirstExtremes(std::vector<double>::const_iterator first, std::vector<double>::const_iterator end)
{
    return {std::min_element(first, end), std::max_element(first, end)};
}

int32_t FirstOutsideEdgeBand(const std::vector<double>& s, const PulseLevels& l)
{
    return PlainReference::FirstFrom(s, 0, [&](double v) { return !(v > l.Low() && v < l.High()); });
}

Measured OvershootOf(const std::vector<double>& s, const PulseLevels& l)
{
    const int32_t n = Count(s);
    const int32_t i = FirstOutsideEdgeBand(s, l);
    const auto a = i == n ? n : static_cast<int32_t>(CrossingForward(s, l.Middle(), i));
    if (a == n) {
        return {notEvaluated, 0.0};
    }
    const bool rising = s[i] < l.Middle();
    const auto b = static_cast<int32_t>(CrossingForward(s, rising ? l.High() : l.Low(), a + 1));
    const int32_t c = std::min(static_cast<int32_t>(CrossingForward(s, l.Middle(), b)), n - 1);
    const int32_t m = std::max((c - a + 1) / 2, 1);
    const auto [lowest, highest] = FirstExtremes(s.begin() + a, s.begin() + a + m);
    return rising ? FiniteOrNone((*highest - l.top) / (l.top - l.base) * 100)
                  : FiniteOrNone((l.base - *lowest) / (l.top - l.base) * 100);
}

Measured PreshootOf(const std::vector<double>& s, const PulseLevels& l)
{
    const int32_t n = Count(s);
    const int32_t i = FirstOutsideEdgeBand(s, l);
    const auto a = i == n ? n : static_cast<int32_t>(CrossingForward(s, l.Middle(), i));
    if (a == n) {
        return {notEvaluated, 0.0};
    }
    const int32_t m = (a - i + 1) / 2;
    const auto [lowest, highest] = m < 1 ? std::pair{s.begin() + i, s.begin() + i}
                                         : FirstExtremes(s.begin() + i + m, s.begin() + i + 2 * m);
    return s[i] < l.Middle() ? FiniteOrNone((l.base - *lowest) / (l.top - l.base) * 100)
                             : FiniteOrNone((*highest - l.top) / (l.top - l.base) * 100);
}

Measured WidthOf(const std::vector<double>& s, const PulseLevels& l, double percent, bool positive)
{
    const double level = l.At(percent);
    int32_t settled = 0;
    int32_t first = 0;
    int32_t second = Count(s);
    if (positive) {
        settled = PlainReference::FirstFrom(s, 0, Below(l.Low()));
        first = PlainReference::FirstFrom(s, settled, AtOrAbove(level));
        second = PlainReference::FirstFrom(s, PlainReference::FirstFrom(s, first, AtOrAbove(l.High())),
                                           Below(level));
    } else {
        settled = PlainReference::FirstFrom(s, 0, AtOrAbove(l.High()));
        first = PlainReference::FirstFrom(s, settled, Below(level));
        second = PlainReference::FirstFrom(s, PlainReference::FirstFrom(s, first, Below(l.Low())),
                                           AtOrAbove(level));
    }
    // The leading crossing comes from the other side of the level.
    if (second == Count(s) || first == settled) {
        return {notEvaluated, 0.0};
    }
    return FiniteOrNone((CrossingAt(s, second, level) - CrossingAt(s, first, level)) *
                        PlainReference::interval);
}

Measured DutyCycleOf(const std::vector<double>& s, const PulseLevels& l, double percent)
{
    const int32_t n = Count(s);
    const double level = l.At(percent);
    const int32_t i = FirstOutsideEdgeBand(s, l);
    if (i == n) {
        return {notEvaluated, 0.0};
    }
    const bool rising = s[i] < level;
    const auto toward = [&](bool up) { return [=](double v) { return up ? v >= level : v < level; }; };
    const auto settled = [&](bool up) { return [=](double v) { return up ? v >= l.High() : v < l.Low(); }; };
    const int32_t k1 = PlainReference::FirstFrom(s, i, toward(rising));
    const int32_t k2 =
        PlainReference::FirstFrom(s, PlainReference::FirstFrom(s, k1, settled(rising)), toward(!rising));
    const int32_t k3 =
        PlainReference::FirstFrom(s, PlainReference::FirstFrom(s, k2, settled(!rising)), toward(rising));
    if (k3 == n) {
        return {notEvaluated, 0.0};
    }
    const double x1 = CrossingAt(s, k1, level);
    const double x2 = CrossingAt(s, k2, level);
    const double x3 = CrossingAt(s, k3, level);
    return FiniteOrNone((rising ? x2 - x1 : x3 - x2) / (x3 - x1) * 100);
}

Measured EdgeTimeOf(const std::vector<double>& s, const PulseLevels& l, double percent1, double percent2,
                    bool rising)
{
    const int32_t n = Count(s);
    const double level1 = l.At(percent1);
    const double level2 = l.At(percent2);
    const auto beforeEdge = [=](double v) { return rising ? v < level1 : v > level2; };
    const auto leavesSide = [=](double v) { return rising ? v < level1 : v >= level2; };
    const auto edgeDone = [=](double v) { return rising ? v >= level2 : v < level1; };
    int32_t e = PlainReference::FirstFrom(s, 0, leavesSide);
    int32_t k = e;
    for (; k < n && !edgeDone(s[k]); ++k) {
        e = beforeEdge(s[k]) ? k : e;
    }
    if (k == n || k == 0 || e + 1 >= n || s[e] == s[e + 1] || s[k - 1] == s[k]) {
        return {notEvaluated, 0.0};
    }
    const double leaves = rising ? level1 : level2;
    const double reaches = rising ? level2 : level1;
    return FiniteOrNone((CrossingAt(s, k, reaches) - (e + (leaves - s[e]) / (s[e + 1] - s[e]))) *
                        PlainReference::interval);
}

struct Estimate
{
    ViStatus status;
    PulseLevels levels;
};

// The main modes with their own status, the fallback's included.
Estimate MainModes(const std::vector<double>& s)
{
    if (s.empty()) {
        return {MVMEAS_ERR_NO_SAMPLES, {}};
    }
    const PlainReference::Extremes extremes = PlainReference::FindMinMax(s);
    const PlainReference::Levels levels =
        PlainReference::MainModes(s, s[extremes.minIndex], s[extremes.maxIndex]).Estimate();
    return {levels.status, {levels.base, levels.top}};
}

int32_t ParameterCount(ViInt32 function)
{
    return function == RiseTime || function == FallTime
               ? 2
               : (function == Overshoot || function == Preshoot ? 0 : 1);
}

// Parameters in list order, as the call takes them.
std::vector<Measured> Expected(const std::vector<double>& s, const std::vector<ViInt32>& functions,
                               const std::vector<double>& params)
{
    const Estimate estimate = MainModes(s);
    const ViStatus status =
        estimate.status == MVMEAS_ERR_BASE_TOP_FALLBACK ? MVMEAS_SUCCESS : estimate.status;
    const PulseLevels& l = estimate.levels;
    std::vector<Measured> expected;
    const double* p = params.data();
    for (const ViInt32 function : functions) {
        if (status != MVMEAS_SUCCESS) {
            expected.push_back({status, 0.0});
        } else if (function == Overshoot || function == Preshoot) {
            expected.push_back(function == Overshoot ? OvershootOf(s, l) : PreshootOf(s, l));
        } else if (function == PositiveWidth || function == NegativeWidth) {
            expected.push_back(WidthOf(s, l, p[0], function == PositiveWidth));
        } else if (function == RiseTime || function == FallTime) {
            expected.push_back(EdgeTimeOf(s, l, p[0], p[1], function == RiseTime));
        } else {
            const Measured duty = DutyCycleOf(s, l, p[0]);
            const bool negative = function == NegativeDutyCycle && duty.status == MVMEAS_SUCCESS;
            expected.push_back(negative ? Measured{MVMEAS_SUCCESS, 100.0 - duty.value} : duty);
        }
        p += ParameterCount(function);
    }
    return expected;
}

// The time from a position on one channel to a position on another, the
// first times subtracted before the positions' times are added, so that a
// first time far from 0 keeps them.
double TimeBetween(const Channel& from, double fromPosition, const Channel& to, double toPosition)
{
    return (to.firstTime - from.firstTime) +
           (toPosition * to.sampleInterval - fromPosition * from.sampleInterval);
}

// The first rise of a waveform through the level with the hysteresis below
// it, at its position.
ViStatus FirstRise(const std::vector<double>& s, double level, double hysteresis, double& position)
{
    const int32_t below = PlainReference::FirstFrom(s, 0, Below(level - hysteresis));
    const int32_t k = PlainReference::FirstFrom(s, below, AtOrAbove(level));
    if (k == Count(s)) {
        return MVMEAS_ERR_NO_LEVEL_CROSSINGS;
    }
    position = CrossingAt(s, k, level);
    return MVMEAS_SUCCESS;
}

Measured DeltaTOf(const Channel& first, const Channel& reference, double percent)
{
    const Estimate referenceLevels = MainModes(reference.samples);
    const Estimate firstLevels = MainModes(first.samples);
    if (referenceLevels.status != MVMEAS_SUCCESS || firstLevels.status != MVMEAS_SUCCESS) {
        return {referenceLevels.status != MVMEAS_SUCCESS ? referenceLevels.status : firstLevels.status, 0.0};
    }
    const double x1 = CrossingForward(first.samples, firstLevels.levels.At(percent), 0);
    const double x2 =
        CrossingBackward(reference.samples, referenceLevels.levels.At(percent), Count(reference.samples) - 1);
    if (x1 >= Count(first.samples) || x2 < 0) {
        return {MVMEAS_ERR_NO_LEVEL_CROSSINGS, 0.0};
    }
    return FiniteOrNone(TimeBetween(first, x1, reference, x2));
}

Measured PhaseOf(const Channel& first, const Channel& reference, double percent)
{
    if (reference.samples.empty()) {
        return {MVMEAS_ERR_NO_SAMPLES, 0.0};
    }
    if (first.samples.empty()) {
        return {MVMEAS_ERR_NO_LEVEL_CROSSINGS, 0.0};
    }
    double rises[2] = {};
    for (const int32_t c : {0, 1}) {
        const Channel& channel = c == 0 ? first : reference;
        const auto [lowest, highest] = std::minmax_element(channel.samples.begin(), channel.samples.end());
        const double range = *highest - *lowest;
        const ViStatus status =
            FirstRise(channel.samples, *lowest + range * percent * 0.01, range * 0.1, rises[c]);
        if (status != MVMEAS_SUCCESS) {
            return {status, 0.0};
        }
    }
    const auto [lowest, highest] = std::minmax_element(first.samples.begin(), first.samples.end());
    const PlainReference::Periods periods =
        PlainReference::FindPeriods(first.samples, (*highest + *lowest) * 0.5, (*highest - *lowest) * 0.2);
    if (periods.status != MVMEAS_SUCCESS) {
        return {periods.status, 0.0};
    }
    const double period =
        static_cast<double>(periods.last - periods.first) / periods.count * first.sampleInterval;
    if (period == 0.0) {
        return {notEvaluated, 0.0};
    }
    return FiniteOrNone(std::fmod(TimeBetween(reference, rises[1], first, rises[0]) / period, 1.0) *
                        6.283185307179586);
}
} // namespace PulseReference

namespace {
// Records that put many samples exactly on bin edges or one double beside
// them, where a product with the reciprocal bin width and the quotient can
// truncate to different bins, beside noisy pulses, converter codes, and
// records with values that are not numbers, infinite, tiny or huge.
class EdgeRecords : public RandomChoices
{
public:
    using RandomChoices::RandomChoices;

    std::vector<double> Next()
    {
        switch (Below(5)) {
        case 0:
        case 1:
            return OnBinEdges();
        case 2:
            return ConverterCodes();
        case 3:
            return WithNoise(Trapezoid{}.Samples(1 + Below(12)), Pick<double>({0.0, 0.003, 0.05}), Seed());
        default:
            return Special();
        }
    }

private:
    // Clusters of samples around two bin edges of one of the histogram's bin
    // counts, each nudged by up to two doubles, between a minimum and a
    // maximum that fix the bins.
    std::vector<double> OnBinEdges()
    {
        const double scale = std::pow(10.0, Between(-6.0, 6.0));
        const double minimum = scale * Between(-3.0, 1.0);
        const double maximum = minimum + scale * Between(0.1, 3.0);
        const double bins = Pick<double>({32, 64, 128, 256});
        const double width = (maximum - minimum) / bins;
        const std::vector<double> edges{std::floor(bins * Between(0.0, 0.3)),
                                        std::floor(bins * Between(0.7, 1.0))};
        std::vector<double> samples{minimum, maximum};
        const int32_t count = 50 + Below(1500);
        while (static_cast<int32_t>(samples.size()) < count) {
            double sample = minimum + (edges[static_cast<size_t>(Below(2))] + Below(4) - 1) * width;
            for (int32_t nudge = Below(5) - 2; nudge != 0; nudge += nudge > 0 ? -1 : 1) {
                sample = std::nextafter(sample, nudge > 0 ? maximum : minimum);
            }
            samples.push_back(std::clamp(sample, minimum, maximum));
        }
        Shuffle(samples);
        return samples;
    }

    std::vector<double> ConverterCodes()
    {
        const double step = Pick<double>({1.0 / 256, 0.1, 1.0 / 3, 2.5e-4});
        const double offset = Between(-1.0, 1.0);
        std::vector<double> samples = SquareWave(1 + Below(40), 100 + Below(1200), 0.0, 20.0 + Below(200));
        for (double& sample : samples) {
            sample = (std::round(sample + Between(-2.0, 2.0))) * step + offset;
        }
        return samples;
    }

    std::vector<double> Special()
    {
        const double notANumber = std::numeric_limits<double>::quiet_NaN();
        const double infinity = std::numeric_limits<double>::infinity();
        const double scale = Pick<double>({1e-310, 1e-300, 1.0, 1e300});
        std::vector<double> samples = SquareWave(1 + Below(20), Below(600), 0.0, scale);
        for (double& sample : samples) {
            sample += scale * 0.01 * Between(-1.0, 1.0);
        }
        if (!samples.empty()) {
            const double special = Pick<double>({notANumber, infinity, -infinity});
            samples[static_cast<size_t>(Below(static_cast<int32_t>(samples.size())))] = special;
            samples[0] = Below(3) == 0 ? special : samples[0];
        }
        return samples;
    }
};

void ExpectSameBits(const Measured& expected, const Measured& actual)
{
    EXPECT_EQ(expected.status, actual.status);
    EXPECT_EQ(std::bit_cast<uint64_t>(expected.value), std::bit_cast<uint64_t>(actual.value))
        << expected.value << " != " << actual.value;
}
} // namespace

// Each list fuses differently: the first finds the periods and their sums in
// the pass of the extremes, the second the periods alone, the third scans the
// periods on their own. The level and the hysteresis are chosen per record.
template <typename Choose> void ExpectThePlainResultsBitForBit(uint32_t seed, Choose choose)
{
    const std::vector<std::vector<ViInt32>> lists{
        {PeakPeak, StdDev, Minimum, Maximum, TMin, TMax, Average, Rms, CycleAverage, CycleRms, Base, Top,
         Amplitude, Period},
        {Period, Top, Minimum, TMax, Base},
        {CycleRms, Period, CycleAverage},
    };
    EdgeRecords records(seed);
    for (int32_t record = 0; record < 600; ++record) {
        SCOPED_TRACE(record);
        const std::vector<double> samples = records.Next();
        const auto [level, hysteresis] = choose(records, samples);
        SCOPED_TRACE(testing::Message() << "level " << level << ", hysteresis " << hysteresis);
        for (const std::vector<ViInt32>& functions : lists) {
            std::vector<double> params;
            for (const ViInt32 function : functions) {
                if (function == CycleAverage || function == CycleRms || function == Period) {
                    params.insert(params.end(), {level, hysteresis});
                }
            }
            const std::vector<Measured> actual = MeasureList(functions, samples, params, 0.25, -3.0);
            const std::vector<Measured> expected =
                PlainReference::Expected(samples, functions, level, hysteresis);
            for (size_t i = 0; i < functions.size(); ++i) {
                SCOPED_TRACE(functions[i]);
                ExpectSameBits(expected[i], actual[i]);
            }
        }
    }
}

TEST(MvMeasPlainReference, FusedPassesGiveThePlainResultsBitForBit)
{
    ExpectThePlainResultsBitForBit(777u, [](EdgeRecords& records, const std::vector<double>& samples) {
        const double level = samples.empty() ? 0.0 : samples[samples.size() / 2];
        return std::pair{level, std::abs(level) * records.Pick<double>({0.0, 0.01, 0.2})};
    });
}

// Levels and hystereses that are no numbers, infinite or past every sample
// compare as the plain steps compare them.
TEST(MvMeasPlainReference, OddLevelsAndHysteresesGiveThePlainResults)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    ExpectThePlainResultsBitForBit(779u, [=](EdgeRecords& records, const std::vector<double>& samples) {
        const double middle = samples.empty() ? 0.0 : samples[samples.size() / 2];
        const double level = records.Pick<double>({middle, nan, inf, -inf, 1e308, -1e308});
        return std::pair{level, records.Pick<double>({0.0, -0.0, nan, inf, 1e308, std::abs(middle) * 0.2})};
    });
}

namespace {
// Finite records of the shapes where the edge searches meet their corner
// cases: a few exact levels (samples exactly on the levels asked for), noisy
// square waves, very short records, cut trapezoids whose edges start or end
// at the first or last sample, steps of eighths, single edges and triangles,
// clipped sines of periods that are no whole number of samples, and records
// of nothing but the two clip levels of a converter.
class PulseRecords : public RandomChoices
{
public:
    using RandomChoices::RandomChoices;

    std::vector<double> Next()
    {
        switch (Below(8)) {
        case 0:
            return FewLevels();
        case 1:
            return NoisySquare();
        case 2:
            return Short();
        case 3:
            return CutTrapezoid();
        case 4:
            return Eighths();
        case 5:
            return Triangle();
        case 6:
            return ClippedSine();
        default:
            return ClipLevels();
        }
    }

private:
    std::vector<double> FewLevels()
    {
        std::vector<double> used(static_cast<size_t>(2 + Below(3)));
        for (double& level : used) {
            level = Pick<double>({-1.0, 0.0, 0.1, 0.25, 0.5, 0.9, 1.0, 3.0});
        }
        std::vector<double> samples;
        const int32_t count = Below(60);
        while (static_cast<int32_t>(samples.size()) < count) {
            samples.insert(samples.end(), static_cast<size_t>(Below(12)) + 1, Pick(used));
        }
        return samples;
    }

    std::vector<double> NoisySquare()
    {
        std::vector<double> samples = SquareWave(1 + Below(20), Below(300), -Between(0.0, 1.0), 1.0);
        for (double& sample : samples) {
            sample += Pick<double>({0.0, 0.0, 0.01, 0.3}) * Between(-1.0, 1.0);
        }
        return samples;
    }

    std::vector<double> Short()
    {
        std::vector<double> samples(static_cast<size_t>(Below(8)));
        for (double& sample : samples) {
            sample = std::round(Between(-3.0, 3.0));
        }
        return samples;
    }

    std::vector<double> CutTrapezoid()
    {
        Trapezoid trapezoid;
        trapezoid.riseLength = 1 + Below(10);
        trapezoid.fallLength = 1 + Below(10);
        std::vector<double> samples = trapezoid.Samples(1 + Below(3));
        samples.erase(samples.begin(), samples.begin() + Below(static_cast<int32_t>(samples.size())));
        samples.resize(static_cast<size_t>(1 + Below(static_cast<int32_t>(samples.size()))));
        return samples;
    }

    std::vector<double> Eighths()
    {
        std::vector<double> samples(static_cast<size_t>(Below(40)));
        for (double& sample : samples) {
            sample = Below(9) / 8.0;
        }
        return samples;
    }

    std::vector<double> Triangle()
    {
        const int32_t count = 2 + Below(40);
        const int32_t peak = Below(count);
        std::vector<double> samples(static_cast<size_t>(count));
        for (int32_t k = 0; k < count; ++k) {
            samples[static_cast<size_t>(k)] = k <= peak
                                                  ? static_cast<double>(k) / std::max(peak, 1)
                                                  : static_cast<double>(count - 1 - k) / (count - 1 - peak);
        }
        return Below(2) == 0 ? samples : Mirrored(samples);
    }

    std::vector<double> ClippedSine()
    {
        const double period = Between(2.0, 40.0);
        const double clip = Between(0.3, 1.2);
        const double phase = Between(0.0, 2 * pi);
        const double noise = Pick<double>({0.0, 0.05});
        std::vector<double> samples(static_cast<size_t>(Below(200)));
        for (size_t k = 0; k < samples.size(); ++k) {
            const double sample = std::sin(2 * pi * static_cast<double>(k) / period + phase);
            samples[k] = std::clamp(sample + noise * Between(-1.0, 1.0), -clip, clip);
        }
        return samples;
    }

    std::vector<double> ClipLevels()
    {
        std::vector<double> samples(static_cast<size_t>(Below(30)));
        for (double& sample : samples) {
            sample = Below(2) == 0 ? -2048.0 : 2047.0;
        }
        return samples;
    }
};
} // namespace

// The pulse and edge measurements at level percentages from the usual to
// past the base and top, in one call, and the two-waveform measurements on
// pairs of such records with time axes of their own.
TEST(MvMeasPlainReference, PulseAndEdgeMeasurementsGiveThePlainResults)
{
    const std::vector<ViInt32> functions{Overshoot, Preshoot,          PositiveWidth, NegativeWidth,
                                         DutyCycle, NegativeDutyCycle, RiseTime,      FallTime};
    const std::vector<double> percents{-20, 0, 5, 10, 37.5, 50, 90, 95, 100, 150};
    PulseRecords records(781u);
    for (int32_t record = 0; record < 6000; ++record) {
        SCOPED_TRACE(record);
        const std::vector<double> samples = records.Next();
        std::vector<double> params;
        for (const ViInt32 function : functions) {
            for (int32_t k = 0; k < PulseReference::ParameterCount(function); ++k) {
                params.push_back(records.Pick(percents));
            }
        }
        const std::vector<Measured> actual =
            MeasureList(functions, samples, params, PlainReference::interval, PlainReference::firstTime);
        const std::vector<Measured> expected = PulseReference::Expected(samples, functions, params);
        for (size_t i = 0; i < functions.size(); ++i) {
            SCOPED_TRACE(functions[i]);
            ExpectSameBits(expected[i], actual[i]);
        }

        const Channel first{samples, records.Pick<double>({1.0, 0.3}), records.Pick<double>({0.0, -2.5})};
        const Channel reference{records.Next(), records.Pick<double>({1.0, 0.5}),
                                records.Pick<double>({0.0, 7.0})};
        const double percent = records.Pick(percents);
        ExpectSameBits(PulseReference::DeltaTOf(first, reference, percent),
                       MeasurePair(ChToChDeltaT, first, reference, percent));
        ExpectSameBits(PulseReference::PhaseOf(first, reference, percent),
                       MeasurePair(PhaseAngle, first, reference, percent));
    }
}

// Zeros of both signs at the extremes: the top by fallback is the first
// largest sample and the excursion's extreme the first in its stretch, so the
// sign of a zero overshoot or preshoot follows the sample order.
TEST(MvMeasPlainReference, SignedZeroExtremesGiveThePlainResults)
{
    const std::vector<ViInt32> functions{Overshoot, Preshoot};
    const std::vector<std::vector<double>> records{
        {-2.0, 0.0, -0.0, -1.0, -3.0, -2.0},
        {-2.0, -0.0, 0.0, -1.0, -3.0, -2.0},
        {2.0, -0.0, 0.0, 1.0, 3.0, 2.0},
        {-1.0, -1.0, -1.0, -1.0, -1.0, -0.0, 0.0, 0.0, 0.0, 0.0, -1.0, -1.0, -1.0, -1.0, -1.0},
        {1.0, 1.0, 1.0, 1.0, 1.0, 0.0, -0.0, -0.0, -0.0, -0.0, 1.0, 1.0, 1.0, 1.0, 1.0}};
    for (const std::vector<double>& samples : records) {
        SCOPED_TRACE(::testing::PrintToString(samples));
        const std::vector<Measured> actual =
            MeasureList(functions, samples, {}, PlainReference::interval, PlainReference::firstTime);
        const std::vector<Measured> expected = PulseReference::Expected(samples, functions, {});
        for (size_t i = 0; i < functions.size(); ++i) {
            SCOPED_TRACE(functions[i]);
            ExpectSameBits(expected[i], actual[i]);
        }
    }
}
