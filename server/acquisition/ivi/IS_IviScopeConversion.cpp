#include "IS_IviScopeConversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// floor(x + 0.5) without forming the sum: x − floor(x) is exact.
double HalfUpToInteger(double x)
{
    const double whole = std::floor(x);
    return x - whole >= 0.5 ? whole + 1.0 : whole;
}

// The integer digits of a non-zero finite value: floor(log10|v|) + 1.
int32_t IntegerDigits(double value)
{
    return static_cast<int32_t>(std::floor(std::log10(std::fabs(value)))) + 1;
}

// 0.999 × 10^significant: below it the logarithm lies far more than its
// error below the next integer, so a value's integer digits are at most
// `significant` and the position is the units without asking log10.
constexpr double UnitsBound(int32_t significant)
{
    double bound = 0.999;
    for (int32_t k = 0; k < significant; ++k) {
        bound *= 10.0;
    }
    return bound;
}

template <typename Code, int32_t Significant> Code CodeOf(double volts, double offset, double gain)
{
    constexpr double lowest = std::numeric_limits<Code>::min();
    constexpr double highest = std::numeric_limits<Code>::max();
    double value = (volts - offset) * gain;
    if (std::isnan(value)) {
        return std::numeric_limits<Code>::min();
    }
    if (std::fabs(value) < UnitsBound(Significant)) {
        value = HalfUpToInteger(value);
    } else if (std::isfinite(value)) {
        // Below 10^significant the position is the units: the integer path.
        const int32_t digits = std::min(0, Significant - IntegerDigits(value));
        value = digits == 0 ? HalfUpToInteger(value) : IS_IviScopeConversion::RoundHalfUp(value, digits);
    }
    return static_cast<Code>(std::clamp(value, lowest, highest));
}

} // namespace

double IS_IviScopeConversion::RoundHalfUp(double value, int32_t digits)
{
    if (!std::isfinite(value)) {
        return value;
    }
    // Powers of ten up to 10^22 are exact doubles; a negative position
    // divides by the exact power rather than multiplying by an inexact one.
    if (digits >= 0) {
        const double scale = std::pow(10.0, digits);
        return HalfUpToInteger(value * scale) / scale;
    }
    const double scale = std::pow(10.0, -digits);
    return HalfUpToInteger(value / scale) * scale;
}

int8_t IS_IviScopeConversion::Code8(double volts, double offset, double gain)
{
    return CodeOf<int8_t, 3>(volts, offset, gain);
}

int16_t IS_IviScopeConversion::Code16(double volts, double offset, double gain)
{
    return CodeOf<int16_t, 5>(volts, offset, gain);
}

void IS_IviScopeConversion::Convert(const double* volts, int32_t count, double offset, double gain,
                                    int32_t sampleSize, void* destination)
{
    if (count <= 0) {
        return;
    }
    if (sampleSize == 1) {
        auto* out = static_cast<int8_t*>(destination);
        for (int32_t k = 0; k < count; ++k) {
            out[k] = Code8(volts[k], offset, gain);
        }
    } else if (sampleSize == 2) {
        // Samples stand in host order, as every producer of the arrays
        // writes them and their readers take them.
        auto* out = static_cast<uint8_t*>(destination);
        for (int32_t k = 0; k < count; ++k) {
            const int16_t code = Code16(volts[k], offset, gain);
            std::memcpy(out + 2 * static_cast<int64_t>(k), &code, sizeof code);
        }
    } else {
        std::memcpy(destination, volts, static_cast<size_t>(count) * sizeof(double));
    }
}

double IS_IviScopeConversion::HorizontalPosition(double initialX, double triggerDelay)
{
    const double position = initialX - triggerDelay;
    if (position == 0.0 || !std::isfinite(position)) {
        return position;
    }
    return RoundHalfUp(position, std::min(15, 12 - IntegerDigits(position)));
}
