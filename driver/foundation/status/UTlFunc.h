#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <string_view>
#include <vector>

// Class-wide helpers of the whole driver library: number conversions that
// clip instead of wrapping, the copy of texts into caller buffers, the
// translation of system error codes, and list splitting.
class UTlFunc
{
public:
    static int32_t RoundClip_f64Tos32(double value);
    static int8_t RoundClip_f64Tos8(double value);
    static int32_t RoundClip_f64Tos32_ForDacCorr(double value);
    // The value truncated toward zero, and 0 for a value that has no such
    // integer (not a number, infinite or beyond the type's range), such as a
    // count of samples worked out over a sampling interval that is still 0.
    static int32_t TruncOrZero_f64Tos32(double value);
    static int64_t TruncOrZero_f64Tos64(double value);
    // Whether the value truncated toward zero is a 32-bit integer: false for
    // not a number, infinities and values beyond the range, whose conversion
    // has no defined result.
    static bool TruncFits_f64Tos32(double value);
    // The whole steps in a quotient of two decimal values (a delay over a
    // sampling interval): the quotient truncated toward zero, except that
    // one within a relative 1e-12 of a whole number is that number. 7 ns
    // over 1 ns divides to 6.999999999999999 and is 7 steps, not 6.
    static double WholeSteps(double quotient);
    // The same rounded down instead of toward zero, for a quotient that may
    // be negative (a delay before the trigger): within a relative 1e-12 of a
    // whole number it is that number, else its floor.
    static double WholeStepsDown(double quotient);
    // A value times ten to a power (a mantissa and exponent read from an
    // EEPROM). pow misses exact powers of ten by one unit in the last place
    // outside rounding to nearest, which the caller's program may have
    // chosen: 1000 would read as 999.9999999999999 or 1000.0000000000001.
    // The powers up to 1e22 are exact doubles and their products of tens
    // are exact in every rounding mode.
    static double TimesPowerOfTen(double value, int32_t exponent);
    // A quotient divided as to nearest, whatever rounding mode the caller's
    // program runs in, for a count the layout takes truncated: 3e-7 s over
    // 1 ns is 299.99999999999994 to nearest but 300 rounding upward.
    static double QuotientToNearest(double dividend, double divisor);
    // The steps from a first point to a value, (value - first) / step, each
    // operation as to nearest, for the point a value is nearest to: 7 ns on
    // a grid of 2 ns from 0 is 3.4999999999999996 steps to nearest but 3.5
    // rounding upward.
    static double StepsToNearest(double value, double first, double step);
    // The point that many steps from a first one, first + steps * step, each
    // operation as to nearest (steps below 0 count down from it): the
    // lowest code of a 1 mV full scale counted down from the highest is
    // -0.00050000000000000001 V to nearest but -0.00050000000000000023 V
    // rounding upward.
    static double PointToNearest(double first, double steps, double step);
    // A product multiplied as to nearest, whatever rounding mode the
    // caller's program runs in, for a value read back from its factors: a
    // full scale of 38 mV as the 40 mV scale times its gain.
    static double ProductToNearest(double first, double second);

    static int8_t Clip_s32Tos8(const int32_t& value);
    static uint8_t Clip_s32Tou8(const int32_t& value);
    static int16_t Clip_s32Tos16(const int32_t& value);
    static uint16_t Clip_s32Tou16(const int32_t& value);
    static uint16_t Clip_u32Tou16(const uint32_t& value);
    static int32_t Clip_u32Tos32(const uint32_t& value);
    static int32_t Clip_s64Tos32(const int64_t& value);
    static int32_t Clip_u64Tos32(const uint64_t& value);
    static uint8_t Clip_size_tTou8(const size_t& value);
    static int8_t Clip_size_tTos8(const size_t& value);
    static int32_t Clip_size_tTos32(const size_t& value);
    static uint32_t Clip_size_tTou32(const size_t& value);
    static int32_t Clip_ptrdiff_tTos32(const ptrdiff_t& value);

    // The one way texts reach caller buffers: at most size - 1 characters
    // and a terminator; MORVANE_ERROR_BUFFER_OVERFLOW when the text is cut.
    static int32_t ClipStringIntoChar(char* destination, uint32_t size, std::string_view source);

    static int32_t WinToMorvaneError(uint32_t systemError);

    static std::list<std::string> GetList(const std::string& source, const std::string& separators);
    static std::vector<std::string> GetVector(const std::string& source, const std::string& separators);

    static std::string GetCurrentTime();
    static std::string GetCompilerInfo();

    // A hardware assertion reports and changes nothing: processing goes
    // on whatever the condition was.
    static void _assert_HW(const char* expression, const char* sourceFile, int line, const char* message,
                           bool& flag);
    // What a test watches the hardware assertions through: the condition,
    // the source path, the line and the explanation of each one reported.
    using HWAssertObserver = std::function<void(const char*, const char*, int, const char*)>;
    // Installs the observer (an empty one: none) and returns the one it
    // replaces.
    static HWAssertObserver SetHWAssertObserver(HWAssertObserver observer);

    template <typename Real> static bool IsNan(const Real& value) { return value != value; }

    template <typename Real> static bool IsInfinite(const Real& value)
    {
        return value < -1.7976931348623157e308 || value > 1.7976931348623157e308;
    }

private:
    template <typename Target, typename Source>
    static Target Clip(const Source& value, const char* functionName);
    static void WarnClip(const char* functionName);
};
