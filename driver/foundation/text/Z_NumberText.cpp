#include "Z_NumberText.h"

#include "Z_CLocaleScope.h"

#include <charconv>
#include <cstdlib>
#include <string>

namespace {

int DigitOfNumberText(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'Z') {
        return c - 'A' + 10;
    }
    return 99;
}

bool RealNeedsCLibrary(const char* cursor, const char* end)
{
    if (cursor < end && *cursor == '+') {
        return true;
    }
    if (cursor < end && *cursor == '-') {
        ++cursor;
    }
    return end - cursor >= 2 && cursor[0] == '0' && (cursor[1] == 'x' || cursor[1] == 'X');
}

} // namespace

uint32_t Z_NumberText::ScanUnsigned32(const char* begin, const char* end, const char** stop)
{
    const char* cursor = begin;
    while (cursor < end && IsSpace(*cursor)) {
        ++cursor;
    }
    bool negative = false;
    if (cursor < end && (*cursor == '+' || *cursor == '-')) {
        negative = *cursor == '-';
        ++cursor;
    }
    int base = 10;
    if (cursor < end && *cursor == '0') {
        base = 8;
        if (end - cursor > 2 && (cursor[1] == 'x' || cursor[1] == 'X') && DigitOfNumberText(cursor[2]) < 16) {
            base = 16;
            cursor += 2;
        }
    }
    const char* digits = cursor;
    uint64_t magnitude = 0;
    bool overflow = false;
    for (; cursor < end && DigitOfNumberText(*cursor) < base; ++cursor) {
        magnitude =
            magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(DigitOfNumberText(*cursor));
        if (magnitude > UINT32_MAX) {
            overflow = true;
            magnitude = UINT32_MAX;
        }
    }
    if (cursor == digits) {
        if (stop != nullptr) {
            *stop = begin;
        }
        return 0;
    }
    if (stop != nullptr) {
        *stop = cursor;
    }
    const uint32_t value = static_cast<uint32_t>(magnitude);
    if (overflow) {
        return UINT32_MAX;
    }
    return negative ? 0u - value : value;
}

double Z_NumberText::ScanReal(const char* begin, const char* end, const char** stop)
{
    const char* cursor = begin;
    while (cursor < end && IsSpace(*cursor)) {
        ++cursor;
    }
    // from_chars reads decimal reals exactly as strtod does; only a '+' sign,
    // hexadecimal reals and results out of range need the C library.
    double value = 0.0;
    const std::from_chars_result quick = std::from_chars(cursor, end, value, std::chars_format::general);
    if (quick.ec != std::errc::result_out_of_range && !RealNeedsCLibrary(cursor, end)) {
        const bool read = quick.ec == std::errc();
        if (stop != nullptr) {
            *stop = read ? quick.ptr : begin;
        }
        return read ? value : 0.0;
    }
    const std::string terminated(cursor, end);
    char* parsedEnd = nullptr;
    {
        const Z_CLocaleScope cLocale;
        value = std::strtod(terminated.c_str(), &parsedEnd);
    }
    if (stop != nullptr) {
        *stop = parsedEnd == terminated.c_str() ? begin : cursor + (parsedEnd - terminated.c_str());
    }
    return value;
}
