#include "UTlFunc.h"

#include "DDrLogRoute.h"
#include "UTlDebug.h"
#include "UTlNearestRounding.h"

#include "MvStatusCodes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <utility>

namespace {

// Codes of these blocks are already driver statuses and pass through the
// translation unchanged; the last code of each block is not passed.
constexpr uint32_t DriverErrorBlockFirst = 0xBFFA4000u;
constexpr uint32_t DriverErrorBlockLast = 0xBFFA4FFEu;
constexpr uint32_t DriverWarningBlockFirst = 0x3FFA4000u;
constexpr uint32_t DriverWarningBlockLast = 0x3FFA4FFEu;

constexpr size_t CurrentTimeMaxLength = 255;

template <typename Container>
Container SplitAtSeparators(const std::string& source, const std::string& separators)
{
    Container pieces;
    size_t start = 0;
    for (;;) {
        const size_t found = source.find_first_of(separators, start);
        pieces.push_back(
            source.substr(start, found == std::string::npos ? std::string::npos : found - start));
        if (found == std::string::npos) {
            break;
        }
        // The skip uses the whole separators text although the search matched
        // one character of it; a skip past the end ends the list like one that
        // ends exactly there.
        start = std::min(found + separators.size(), source.size());
    }
    return pieces;
}

template <typename Target> bool TruncFits(double value)
{
    const double truncated = std::trunc(value);
    // The type's lowest value is a power of two, exact as a double, and its
    // negation lies one past the largest; a not-a-number fails both tests.
    const double lowest = static_cast<double>(std::numeric_limits<Target>::min());
    return truncated >= lowest && truncated < -lowest;
}

template <typename Target> Target TruncOrZero(double value)
{
    return TruncFits<Target>(value) ? static_cast<Target>(std::trunc(value)) : 0;
}

} // namespace

template <typename Target, typename Source>
Target UTlFunc::Clip(const Source& value, const char* functionName)
{
    if (std::cmp_less(value, std::numeric_limits<Target>::min())) {
        WarnClip(functionName);
        return std::numeric_limits<Target>::min();
    }
    if (std::cmp_greater(value, std::numeric_limits<Target>::max())) {
        WarnClip(functionName);
        return std::numeric_limits<Target>::max();
    }
    return static_cast<Target>(value);
}

int32_t UTlFunc::RoundClip_f64Tos32(double value)
{
    const double rounded = value < 0 ? value - 0.5 : value + 0.5;
    if (rounded > 2147483647.0 || rounded < -2147483648.0) {
        char text[512];
        std::snprintf(text, sizeof text,
                      "Warning: A clip has occurs in RoundClip_f64Tos32, value %f do not fit in a 's32'\n",
                      value);
        UTlDebug::OutputString(text);
        return rounded > 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
    }
    // A not-a-number passes both bound tests; its truncation has no defined
    // value, so it reads as 0. A value within a half of 0 is 0: the largest
    // one below the half, plus 0.5, rounds up to 1 in doubles.
    if (std::isnan(rounded) || std::fabs(value) < 0.5) {
        return 0;
    }
    return static_cast<int32_t>(rounded);
}

int32_t UTlFunc::TruncOrZero_f64Tos32(double value)
{
    return TruncOrZero<int32_t>(value);
}

int64_t UTlFunc::TruncOrZero_f64Tos64(double value)
{
    return TruncOrZero<int64_t>(value);
}

bool UTlFunc::TruncFits_f64Tos32(double value)
{
    return TruncFits<int32_t>(value);
}

double UTlFunc::WholeSteps(double quotient)
{
    const double nearest = std::round(quotient);
    return std::fabs(quotient - nearest) <= 1e-12 * std::fabs(nearest) ? nearest : std::trunc(quotient);
}

double UTlFunc::WholeStepsDown(double quotient)
{
    const double nearest = std::round(quotient);
    return std::fabs(quotient - nearest) <= 1e-12 * std::fabs(nearest) ? nearest : std::floor(quotient);
}

double UTlFunc::TimesPowerOfTen(double value, int32_t exponent)
{
    constexpr int32_t LargestExactPower = 22;
    if (exponent < -LargestExactPower || exponent > LargestExactPower) {
        return value * std::pow(10.0, exponent);
    }
    double power = 1.0;
    for (int32_t i = 0; i < std::abs(exponent); ++i) {
        power *= 10.0;
    }
    // A negative power multiplies by the inverse, which rounds in the
    // caller's mode: only in rounding to nearest is it the nearest double
    // of the inverse.
    return exponent >= 0 ? value * power : value * (1.0 / power);
}

double UTlFunc::QuotientToNearest(double dividend, double divisor)
{
    return StepsToNearest(dividend, 0.0, divisor);
}

double UTlFunc::StepsToNearest(double value, double first, double step)
{
    const UTlNearestRounding rounding;
    return rounding.Pass((rounding.Pass(value) - rounding.Pass(first)) / rounding.Pass(step));
}

double UTlFunc::PointToNearest(double first, double steps, double step)
{
    const UTlNearestRounding rounding;
    return rounding.Pass(rounding.Pass(first) + rounding.Pass(steps) * rounding.Pass(step));
}

double UTlFunc::ProductToNearest(double first, double second)
{
    const UTlNearestRounding rounding;
    return rounding.Pass(rounding.Pass(first) * rounding.Pass(second));
}

int8_t UTlFunc::RoundClip_f64Tos8(double value)
{
    const double rounded = value < 0 ? value - 0.5 : value + 0.5;
    if (rounded > 127.0) {
        WarnClip("RoundClip_f64Tos8");
        return std::numeric_limits<int8_t>::max();
    }
    if (rounded < -128.0) {
        WarnClip("RoundClip_f64Tos8");
        return std::numeric_limits<int8_t>::min();
    }
    // A value within a half of 0 is 0, as in the 32-bit form.
    if (std::isnan(rounded) || std::fabs(value) < 0.5) {
        return 0;
    }
    return static_cast<int8_t>(rounded);
}

int32_t UTlFunc::RoundClip_f64Tos32_ForDacCorr(double value)
{
    // A correction that is not exactly 0 must never vanish by rounding.
    if (value > -1.0 && value < 0.0) {
        return -1;
    }
    if (value > 0.0 && value < 1.0) {
        return 1;
    }
    return RoundClip_f64Tos32(value);
}

int8_t UTlFunc::Clip_s32Tos8(const int32_t& value)
{
    return Clip<int8_t>(value, "Clip_s32Tos8");
}

uint8_t UTlFunc::Clip_s32Tou8(const int32_t& value)
{
    return Clip<uint8_t>(value, "Clip_s32Tou8");
}

int16_t UTlFunc::Clip_s32Tos16(const int32_t& value)
{
    return Clip<int16_t>(value, "Clip_s32Tos16");
}

uint16_t UTlFunc::Clip_s32Tou16(const int32_t& value)
{
    return Clip<uint16_t>(value, "Clip_s32Tou16");
}

uint16_t UTlFunc::Clip_u32Tou16(const uint32_t& value)
{
    return Clip<uint16_t>(value, "Clip_u32Tou16");
}

int32_t UTlFunc::Clip_u32Tos32(const uint32_t& value)
{
    return Clip<int32_t>(value, "Clip_u32Tos32");
}

int32_t UTlFunc::Clip_s64Tos32(const int64_t& value)
{
    return Clip<int32_t>(value, "Clip_s64Tos32");
}

int32_t UTlFunc::Clip_u64Tos32(const uint64_t& value)
{
    return Clip<int32_t>(value, "Clip_u64Tos32");
}

uint8_t UTlFunc::Clip_size_tTou8(const size_t& value)
{
    return Clip<uint8_t>(value, "Clip_size_tTou8");
}

int8_t UTlFunc::Clip_size_tTos8(const size_t& value)
{
    return Clip<int8_t>(value, "Clip_size_tTos8");
}

int32_t UTlFunc::Clip_size_tTos32(const size_t& value)
{
    return Clip<int32_t>(value, "Clip_size_tTos32");
}

// Sizes and pointer differences are 64-bit here: these two clip for real.
uint32_t UTlFunc::Clip_size_tTou32(const size_t& value)
{
    return Clip<uint32_t>(value, "Clip_size_tTou32");
}

int32_t UTlFunc::Clip_ptrdiff_tTos32(const ptrdiff_t& value)
{
    return Clip<int32_t>(value, "Clip_ptrdiff_tTos32");
}

int32_t UTlFunc::ClipStringIntoChar(char* destination, uint32_t size, std::string_view source)
{
    if (size == 0 || destination == nullptr) {
        return MORVANE_ERROR_BUFFER_OVERFLOW;
    }
    if (source.size() < size) {
        source.copy(destination, source.size());
        destination[source.size()] = '\0';
        return VI_SUCCESS;
    }
    source.copy(destination, size - 1);
    destination[size - 1] = '\0';
    return MORVANE_ERROR_BUFFER_OVERFLOW;
}

int32_t UTlFunc::WinToMorvaneError(uint32_t systemError)
{
    switch (systemError) {
    case 0:
        return VI_SUCCESS;
    case 1:
        return MORVANE_ERROR_KERNEL_VERSION;
    case 2:
        return MORVANE_ERROR_FILE_NOT_FOUND;
    case 3:
        return MORVANE_ERROR_PATH_NOT_FOUND;
    case 6:
        return MORVANE_ERROR_INVALID_HANDLE;
    case 21:
        return MORVANE_ERROR_IO_DEVICE_OFF;
    case 50:
        return MORVANE_ERROR_NOT_SUPPORTED;
    case 87:
        return MORVANE_ERROR_INVALID_WINDOWS_PARAM;
    case 111:
        return MORVANE_ERROR_BUFFER_OVERFLOW;
    case 121:
    case 1460:
        return MORVANE_ERROR_READ_TIMEOUT;
    case 232:
        return MORVANE_ERROR_NO_DATA;
    case 998:
        return MORVANE_ERROR_NO_ACCESS;
    case 2486:
        return MORVANE_ERROR_INTERRUPTED;
    default:
        break;
    }
    if ((systemError >= DriverErrorBlockFirst && systemError <= DriverErrorBlockLast) ||
        (systemError >= DriverWarningBlockFirst && systemError <= DriverWarningBlockLast)) {
        return static_cast<int32_t>(systemError);
    }
    DDrLogRoute::Manager("UTlFunc::WinToMorvaneError, Other windows error: 0x%X\n", systemError);
    return MORVANE_ERROR_OTHER_WINDOWS_ERROR;
}

std::list<std::string> UTlFunc::GetList(const std::string& source, const std::string& separators)
{
    return SplitAtSeparators<std::list<std::string>>(source, separators);
}

std::vector<std::string> UTlFunc::GetVector(const std::string& source, const std::string& separators)
{
    return SplitAtSeparators<std::vector<std::string>>(source, separators);
}

std::string UTlFunc::GetCurrentTime()
{
    const std::time_t now = std::time(nullptr);
    char text[64] = "";
    if (::ctime_r(&now, text) == nullptr) {
        return {};
    }
    return std::string(text).substr(0, CurrentTimeMaxLength);
}

std::string UTlFunc::GetCompilerInfo()
{
    char text[64];
#if defined(__clang__)
    std::snprintf(text, sizeof text, "clang %d.%d.%d", __clang_major__, __clang_minor__,
                  __clang_patchlevel__);
#elif defined(__GNUC__)
    std::snprintf(text, sizeof text, "gcc %d.%d.%d", __GNUC__, __GNUC_MINOR__, __GNUC_PATCHLEVEL__);
#else
    std::snprintf(text, sizeof text, "unknown compiler 0.0.0");
#endif
    return text;
}

namespace {

UTlFunc::HWAssertObserver& HWAssertObserverSlot()
{
    static UTlFunc::HWAssertObserver observer;
    return observer;
}

} // namespace

void UTlFunc::_assert_HW(const char* expression, const char* sourceFile, int line, const char* message, bool&)
{
    if (const HWAssertObserver& observer = HWAssertObserverSlot(); observer) {
        observer(expression, sourceFile, line, message);
    }
}

UTlFunc::HWAssertObserver UTlFunc::SetHWAssertObserver(HWAssertObserver observer)
{
    return std::exchange(HWAssertObserverSlot(), std::move(observer));
}

void UTlFunc::WarnClip(const char* functionName)
{
    char text[128];
    std::snprintf(text, sizeof text, "Warning: A clip has occurs in %s\n", functionName);
    UTlDebug::OutputString(text);
}
