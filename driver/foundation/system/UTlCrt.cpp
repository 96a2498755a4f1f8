#include "UTlCrt.h"

#include "Z_CLocaleScope.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// The 32-bit C library clamps a number that does not fit at the range ends.
int32_t ClampScannedToS32(long long value)
{
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// "%lx" on a 32-bit long keeps the 32 bits of the value, read as signed. A
// minus sign negates the magnitude in those 32 bits ("-2" is 0xFFFFFFFE); a
// magnitude beyond them gives 0xFFFFFFFF with or without the sign. The
// 64-bit scan has already negated in 64 bits, which is undone first.
int32_t ClampScannedHexToS32(unsigned long long value, bool negative)
{
    const unsigned long long magnitude = negative ? 0ull - value : value;
    if (magnitude > UINT32_MAX) {
        return static_cast<int32_t>(UINT32_MAX);
    }
    const uint32_t pattern = static_cast<uint32_t>(magnitude);
    return static_cast<int32_t>(negative ? 0u - pattern : pattern);
}

// Whether the number a "%x" conversion reads from the text has a minus sign.
bool ScannedNumberIsNegative(const char* text)
{
    while (std::isspace(static_cast<unsigned char>(*text)) != 0) {
        ++text;
    }
    return *text == '-';
}

void CopyScannedWord(char* destination, unsigned size, const char* word)
{
    if (destination != nullptr) {
        UTlCrt::strncpy(destination, word, size);
    }
}

constexpr int ScanWordLength = 2;
constexpr int ScanNameLength = 20;
constexpr int ScanLetterLength = 1;
constexpr size_t DateTextBufferSize = 64;

} // namespace

int UTlCrt::sscanf_s32(const char* text, int32_t* value)
{
    long long scanned = 0;
    const int count = std::sscanf(text, "%lld", &scanned);
    if (count == 1) {
        *value = ClampScannedToS32(scanned);
    }
    return count;
}

// The format holds one "%ld" conversion, as it did where long was 32 bits.
int UTlCrt::sscanf_s32(const char* text, const char* format, int32_t* value)
{
    long scanned = 0;
    const int count = std::sscanf(text, format, &scanned);
    if (count == 1) {
        *value = ClampScannedToS32(scanned);
    }
    return count;
}

int UTlCrt::sscanf_s32_x(const char* text, int32_t* value)
{
    unsigned long long scanned = 0;
    const int count = std::sscanf(text, "%llx", &scanned);
    if (count == 1) {
        *value = ClampScannedHexToS32(scanned, ScannedNumberIsNegative(text));
    }
    return count;
}

// Settings and files write their reals with a decimal point; they read the
// same whatever locale the program chose.
int UTlCrt::sscanf_f32(const char* text, float* value)
{
    const Z_CLocaleScope cLocale;
    return std::sscanf(text, "%f", value);
}

int UTlCrt::sscanf_f64(const char* text, double* value)
{
    const Z_CLocaleScope cLocale;
    return std::sscanf(text, "%lg", value);
}

int UTlCrt::sscanf_str(const char* text, char* word, unsigned size)
{
    std::string scanned(std::strlen(text) + 1, '\0');
    const int count = std::sscanf(text, "%s", scanned.data());
    if (count == 1) {
        CopyScannedWord(word, size, scanned.c_str());
    }
    return count;
}

int UTlCrt::sscanf_char_char(const char* text, char* first, char* second)
{
    return std::sscanf(text, "%c%c", first, second);
}

int UTlCrt::sscanf_str2_s32(const char* text, char* word, unsigned size, int32_t* value)
{
    char scannedWord[ScanWordLength + 1] = "";
    long long scannedValue = 0;
    const int count = std::sscanf(text, "%2s%lld", scannedWord, &scannedValue);
    if (count >= 1) {
        CopyScannedWord(word, size, scannedWord);
    }
    if (count >= 2) {
        *value = ClampScannedToS32(scannedValue);
    }
    return count;
}

int UTlCrt::sscanf_str2_s32_srt20_str1(const char* text, char* word, unsigned wordSize, int32_t* value,
                                       char* name, unsigned nameSize, char* letter, unsigned letterSize)
{
    char scannedWord[ScanWordLength + 1] = "";
    long long scannedValue = 0;
    char scannedName[ScanNameLength + 1] = "";
    char scannedLetter[ScanLetterLength + 1] = "";
    const int count =
        std::sscanf(text, "%2s%lld%20s %1s", scannedWord, &scannedValue, scannedName, scannedLetter);
    if (count >= 1) {
        CopyScannedWord(word, wordSize, scannedWord);
    }
    if (count >= 2) {
        *value = ClampScannedToS32(scannedValue);
    }
    if (count >= 3) {
        CopyScannedWord(name, nameSize, scannedName);
    }
    if (count >= 4) {
        CopyScannedWord(letter, letterSize, scannedLetter);
    }
    return count;
}

int UTlCrt::sscanf_s32_14times(const char* text, int32_t* v1, int32_t* v2, int32_t* v3, int32_t* v4,
                               int32_t* v5, int32_t* v6, int32_t* v7, int32_t* v8, int32_t* v9, int32_t* v10,
                               int32_t* v11, int32_t* v12, int32_t* v13, int32_t* v14)
{
    long long scanned[14] = {};
    const int count = std::sscanf(
        text, "%lld %lld %lld %lld %lld %lld %lld %lld %lld %lld %lld %lld %lld %lld", &scanned[0],
        &scanned[1], &scanned[2], &scanned[3], &scanned[4], &scanned[5], &scanned[6], &scanned[7],
        &scanned[8], &scanned[9], &scanned[10], &scanned[11], &scanned[12], &scanned[13]);
    int32_t* const values[14] = {v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12, v13, v14};
    for (int field = 0; field < count; ++field) {
        *values[field] = ClampScannedToS32(scanned[field]);
    }
    return count;
}

int UTlCrt::snprintf(char* buffer, unsigned size, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int result = vsnprintf(buffer, size, format, arguments);
    va_end(arguments);
    return result;
}

// Log lines, file lines and attribute texts keep a decimal point (and a
// comma stays a field separator) whatever locale the program chose.
int UTlCrt::vsnprintf(char* buffer, unsigned size, const char* format, va_list arguments)
{
    const Z_CLocaleScope cLocale;
    return std::vsnprintf(buffer, size, format, arguments);
}

char* UTlCrt::strncpy(char* destination, const char* source, unsigned size)
{
    if (size == 0) {
        return destination;
    }
    // As the C function, the rest of the destination is filled with zeros;
    // unlike it, the last byte is always the terminator.
    const size_t length = ::strnlen(source, size - 1);
    std::memcpy(destination, source, length);
    std::memset(destination + length, 0, size - length);
    return destination;
}

char* UTlCrt::strtok(char* text, const char* separators, char** context)
{
    return ::strtok_r(text, separators, context);
}

// Error messages, log lines and the self-tests spell out the C library's
// own texts, which a locale that translates them would change.
int UTlCrt::strerror(char* buffer, unsigned size, int error)
{
    const Z_CLocaleScope cLocale;
    char message[256] = "";
    strncpy(buffer, ::strerror_r(error, message, sizeof message), size);
    return ::strerrordesc_np(error) != nullptr ? 0 : EINVAL;
}

int UTlCrt::getenv(char* buffer, unsigned size, const char* name)
{
    const char* const value = std::getenv(name);
    if (value == nullptr) {
        return EINVAL;
    }
    strncpy(buffer, value, size);
    return 0;
}

int UTlCrt::ctime(char* buffer, unsigned size, const int32_t* time)
{
    // The 32-bit times given here are seconds since 1970 kept in 32 bits
    // (calibration records): read unsigned, those from 2038-01-19 03:14:08
    // UTC on keep their date instead of falling back to 1901.
    const std::time_t seconds = static_cast<uint32_t>(*time);
    char text[DateTextBufferSize] = "";
    if (::ctime_r(&seconds, text) == nullptr) {
        strncpy(buffer, "", size);
        return EINVAL;
    }
    strncpy(buffer, text, size);
    return 0;
}

char* UTlCrt::strtime(char* buffer, unsigned size)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    if (std::strftime(buffer, size, "%H:%M:%S", &local) == 0 && size > 0) {
        buffer[0] = '\0';
    }
    return buffer;
}
