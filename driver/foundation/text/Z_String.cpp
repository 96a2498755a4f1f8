#include "Z_String.h"

#include "Z_CLocaleScope.h"
#include "Z_NumberText.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <ostream>
#include <string>
#include <utility>

namespace {

constexpr unsigned Z_StringFormatLimit = 1000;

struct Z_StringEngineeringPrefix
{
    const char* prefix;
    int exponent;
};

// The prefix and scale exponent for a decade; none outside femto to tera.
Z_StringEngineeringPrefix EngineeringPrefixForDecade(int decade, const char* micro)
{
    static const char* const prefixes[] = {"f", "p", "n", nullptr, "m", "", "k", "M", "G", "T"};
    if (decade < -15 || decade > 14) {
        return {"", 0};
    }
    const int group = (decade + 15) / 3;
    const char* prefix = prefixes[group];
    return {prefix != nullptr ? prefix : micro, group * 3 - 15};
}

// Powers of ten are exact only with a non-negative exponent, so the scale
// divides or multiplies by one of those.
double ScaledByPowerOfTen(double value, int exponent)
{
    return exponent >= 0 ? value / std::pow(10.0, exponent) : value * std::pow(10.0, -exponent);
}

int EngineeringDecadeOf(double value)
{
    const double magnitude = std::fabs(value);
    if (magnitude == 0.0 || !std::isfinite(magnitude)) {
        return 0;
    }
    return static_cast<int>(std::floor(std::log10(magnitude) + 1e-10));
}

const char* EngineeringMicroForStyle(int style)
{
    switch (style) {
    case 1:
        return "\xE6";
    case 2:
        return "u";
    default:
        return "\xB5";
    }
}

bool IsEmptyEngineeringUnit(const char* unit)
{
    return unit == nullptr || unit[0] == '\0';
}

bool TextIsWhollyInteger(const char* begin, const char* end)
{
    const char* stop = nullptr;
    Z_NumberText::ScanUnsigned32(begin, end, &stop);
    return stop == end;
}

bool TextIsWhollyReal(const char* begin, const char* end)
{
    const char* stop = nullptr;
    Z_NumberText::ScanReal(begin, end, &stop);
    return stop == end;
}

} // namespace

Z_String::Z_String() : m_data(m_inline), m_inline{}, m_capacity(InlineSize) {}

Z_String::Z_String(char c) : Z_String()
{
    m_inline[0] = c;
}

Z_String::Z_String(const char* text) : Z_String()
{
    if (text != nullptr) {
        Assign(text, std::strlen(text));
    }
}

Z_String::Z_String(const char* text, unsigned count) : Z_String()
{
    if (text != nullptr) {
        Assign(text, strnlen(text, count));
    }
}

Z_String Z_String::FromRange(const char* begin, const char* end)
{
    Z_String text;
    text.Assign(begin, strnlen(begin, static_cast<size_t>(end - begin)));
    return text;
}

Z_String::Z_String(const Z_String& other) : Z_String()
{
    Assign(other.m_data, other.Length());
}

Z_String::Z_String(Z_String&& other) noexcept : Z_String()
{
    *this = std::move(other);
}

Z_String::Z_String(const Z_String& first, const Z_String& second) : Z_String(first)
{
    *this += second;
}

Z_String::Z_String(int32_t value) : Z_String()
{
    std::snprintf(m_inline, InlineSize, "%d", value);
}

Z_String::Z_String(double value, unsigned precision) : Z_String()
{
    const Z_CLocaleScope cLocale;
    std::snprintf(m_inline, InlineSize, "%.*e", static_cast<int>(precision > 15 ? 15 : precision), value);
}

Z_String::Z_String(double value, const char* unit, int style) : Z_String()
{
    const Z_CLocaleScope cLocale;
    if (IsEmptyEngineeringUnit(unit)) {
        std::snprintf(m_inline, InlineSize, "%g", value);
        return;
    }
    if (unit[0] == '%' || unit[0] == '-') {
        std::snprintf(m_inline, InlineSize, "%g %s", value, unit[0] == '-' ? unit + 1 : unit);
        return;
    }
    const int decade = EngineeringDecadeOf(value);
    const Z_StringEngineeringPrefix scale =
        EngineeringPrefixForDecade(decade, EngineeringMicroForStyle(style));
    const int decimals = scale.exponent + 3 - decade;
    const double scaled = ScaledByPowerOfTen(value, scale.exponent);
    std::snprintf(m_inline, InlineSize, "%.*f %s%s", decimals, scaled, scale.prefix, unit);
}

Z_String::Z_String(double value, unsigned precision, const char* unit, bool general) : Z_String()
{
    const Z_CLocaleScope cLocale;
    const int digits = precision > 15 ? 15 : (precision <= 2 ? 3 : static_cast<int>(precision));
    const int decade = EngineeringDecadeOf(value);
    if (IsEmptyEngineeringUnit(unit) || unit[0] == '%' || unit[0] == '-') {
        const char* suffix = IsEmptyEngineeringUnit(unit) ? "" : (unit[0] == '-' ? unit + 1 : unit);
        const char* blank = IsEmptyEngineeringUnit(unit) ? "" : " ";
        if (general) {
            std::snprintf(m_inline, InlineSize, "%.*g%s%s", digits, value, blank, suffix);
        } else {
            const int decimals = decade < digits ? digits - decade - 1 : 0;
            std::snprintf(m_inline, InlineSize, "%.*f%s%s", decimals, value, blank, suffix);
        }
        return;
    }
    const Z_StringEngineeringPrefix scale = EngineeringPrefixForDecade(decade, "\xB5");
    const double scaled = ScaledByPowerOfTen(value, scale.exponent);
    if (general) {
        std::snprintf(m_inline, InlineSize, "%.*g %s%s", digits, scaled, scale.prefix, unit);
    } else {
        const int decimals = digits - 1 - (decade - scale.exponent);
        std::snprintf(m_inline, InlineSize, "%.*f %s%s", decimals, scaled, scale.prefix, unit);
    }
}

Z_String::~Z_String()
{
    FreeBlock();
}

void Z_String::FreeBlock()
{
    if (!IsInline()) {
        delete[] m_data;
        m_data = m_inline;
        m_capacity = InlineSize;
    }
}

// The text may lie inside this string's own storage, so it is moved before
// the old block is freed.
void Z_String::Assign(const char* text, unsigned long long length)
{
    if (length < InlineSize) {
        std::memmove(m_inline, text, length);
        m_inline[length] = '\0';
        FreeBlock();
        return;
    }
    if (length >= UINT32_MAX) {
        throw std::bad_alloc();
    }
    if (!IsInline() && m_capacity > length) {
        std::memmove(m_data, text, length);
        m_data[length] = '\0';
        return;
    }
    char* block = new char[length + 1];
    std::memcpy(block, text, length);
    block[length] = '\0';
    FreeBlock();
    m_data = block;
    m_capacity = static_cast<uint32_t>(length + 1);
}

Z_String& Z_String::operator=(const Z_String& other)
{
    if (this != &other) {
        Assign(other.m_data, other.Length());
    }
    return *this;
}

Z_String& Z_String::operator=(Z_String&& other) noexcept
{
    if (this == &other) {
        return *this;
    }
    if (other.IsInline()) {
        std::memcpy(m_inline, other.m_inline, InlineSize);
        FreeBlock();
    } else {
        FreeBlock();
        m_data = other.m_data;
        m_capacity = other.m_capacity;
        other.m_data = other.m_inline;
        other.m_capacity = InlineSize;
    }
    other.m_inline[0] = '\0';
    return *this;
}

Z_String& Z_String::operator=(const char* text)
{
    if (text == nullptr) {
        return Clear();
    }
    if (text != m_data) {
        Assign(text, std::strlen(text));
    }
    return *this;
}

Z_String& Z_String::operator=(double value)
{
    return *this = Z_String(value, 15u);
}

Z_String& Z_String::operator=(int32_t value)
{
    return *this = Z_String(value);
}

Z_String& Z_String::operator=(char c)
{
    return *this = Z_String(c);
}

Z_String& Z_String::operator+=(const Z_String& other)
{
    const unsigned long long ownLength = Length();
    const unsigned long long addedLength = other.Length();
    const unsigned long long total = ownLength + addedLength;
    if (total < InlineSize || (!IsInline() && m_capacity > total)) {
        std::memmove(m_data + ownLength, other.m_data, addedLength);
        m_data[total] = '\0';
        return *this;
    }
    if (total >= UINT32_MAX) {
        throw std::bad_alloc();
    }
    char* block = new char[total + 1];
    std::memcpy(block, m_data, ownLength);
    std::memcpy(block + ownLength, other.m_data, addedLength);
    block[total] = '\0';
    FreeBlock();
    m_data = block;
    m_capacity = static_cast<uint32_t>(total + 1);
    return *this;
}

void Z_String::Format(const char* format, ...)
{
    char buffer[Z_StringFormatLimit];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    Assign(buffer, std::strlen(buffer));
}

unsigned Z_String::Length() const
{
    return static_cast<unsigned>(std::strlen(m_data));
}

unsigned Z_String::Find(char c) const
{
    const char* found = std::strchr(m_data, c);
    return found != nullptr && c != '\0' ? static_cast<unsigned>(found - m_data) + 1 : 0;
}

unsigned Z_String::InitialMatchingChars(const Z_String& other) const
{
    unsigned count = 0;
    while (m_data[count] != '\0' && m_data[count] == other.m_data[count]) {
        ++count;
    }
    return count;
}

int32_t Z_String::AsInteger() const
{
    return static_cast<int32_t>(Z_NumberText::ScanUnsigned32(m_data, m_data + Length(), nullptr));
}

double Z_String::AsDouble() const
{
    return Z_NumberText::ScanReal(m_data, m_data + Length(), nullptr);
}

Z_String Z_String::Trimmed() const
{
    Z_String copy(*this);
    copy.Trim();
    return copy;
}

bool Z_String::IsNaI() const
{
    const Z_String text = Trimmed();
    return !TextIsWhollyInteger(text.m_data, text.m_data + text.Length());
}

bool Z_String::IsNaN() const
{
    const Z_String text = Trimmed();
    const char* end = text.m_data + text.Length();
    return !TextIsWhollyReal(text.m_data, end) && !TextIsWhollyInteger(text.m_data, end);
}

bool Z_String::IsBinInteger() const
{
    const Z_String text = Trimmed();
    return std::strspn(text.m_data, "01") == text.Length();
}

bool Z_String::IsHexInteger() const
{
    Z_String text = Trimmed();
    text.ToLower();
    if (std::strncmp(text.m_data, "0x", 2) != 0) {
        return false;
    }
    return std::strspn(text.m_data + 2, "0123456789abcdef") == text.Length() - 2;
}

Z_String& Z_String::Truncate(unsigned position)
{
    if (position < Length()) {
        Assign(m_data, position);
    }
    return *this;
}

Z_String& Z_String::Remove(unsigned position, unsigned count)
{
    const unsigned length = Length();
    if (position >= length) {
        return *this;
    }
    if (count >= length - position) {
        return Truncate(position);
    }
    std::memmove(m_data + position, m_data + position + count, length - position - count + 1);
    return *this;
}

Z_String& Z_String::Remove(char c)
{
    char* write = m_data;
    for (const char* read = m_data; *read != '\0'; ++read) {
        if (*read != c) {
            *write++ = *read;
        }
    }
    *write = '\0';
    return *this;
}

Z_String& Z_String::Replace(char from, char to)
{
    if (from == '\0') {
        return *this;
    }
    for (char* cursor = m_data; *cursor != '\0'; ++cursor) {
        if (*cursor == from) {
            *cursor = to;
        }
    }
    return *this;
}

Z_String& Z_String::Replace(const Z_String& pattern, const Z_String& replacement)
{
    const unsigned patternLength = pattern.Length();
    if (patternLength == 0) {
        return *this;
    }
    std::string result;
    const char* cursor = m_data;
    for (const char* found = std::strstr(cursor, pattern.m_data); found != nullptr;
         found = std::strstr(cursor, pattern.m_data)) {
        result.append(cursor, found);
        result.append(replacement.m_data);
        cursor = found + patternLength;
    }
    result.append(cursor);
    Assign(result.data(), result.size());
    return *this;
}

Z_String& Z_String::CutLeadSpace()
{
    const char* cursor = m_data;
    while (Z_NumberText::IsSpace(*cursor)) {
        ++cursor;
    }
    if (cursor != m_data) {
        Assign(cursor, std::strlen(cursor));
    }
    return *this;
}

Z_String& Z_String::CutTrailSpace()
{
    unsigned length = Length();
    while (length > 0 && Z_NumberText::IsSpace(m_data[length - 1])) {
        --length;
    }
    return Truncate(length);
}

Z_String& Z_String::Trim()
{
    return CutLeadSpace().CutTrailSpace();
}

Z_String& Z_String::TrimNumber(bool keepPoint)
{
    char* point = std::strchr(m_data, '.');
    if (point == nullptr) {
        return *this;
    }
    char* runEnd = point + 1;
    while (*runEnd >= '0' && *runEnd <= '9') {
        ++runEnd;
    }
    char* keptEnd = runEnd;
    while (keptEnd > point + 1 && keptEnd[-1] == '0') {
        --keptEnd;
    }
    if (keptEnd == point + 1 && !keepPoint) {
        keptEnd = point;
    }
    std::memmove(keptEnd, runEnd, std::strlen(runEnd) + 1);
    return *this;
}

// Option words, keys and instrument texts are matched in upper case: the
// letters are those of the "C" locale, whatever locale the program chose (a
// Turkish one has no upper case of 'i' in a byte, and would turn "Simulate"
// into "SiMULATE").
Z_String& Z_String::ToUpper()
{
    const Z_CLocaleScope cLocale;
    for (char* cursor = m_data; *cursor != '\0'; ++cursor) {
        *cursor = static_cast<char>(std::toupper(static_cast<unsigned char>(*cursor)));
    }
    return *this;
}

Z_String& Z_String::ToLower()
{
    const Z_CLocaleScope cLocale;
    for (char* cursor = m_data; *cursor != '\0'; ++cursor) {
        *cursor = static_cast<char>(std::tolower(static_cast<unsigned char>(*cursor)));
    }
    return *this;
}

Z_String& Z_String::RemovePath()
{
    const char* separator = std::strrchr(m_data, '\\');
    if (separator == nullptr) {
        separator = std::strrchr(m_data, '/');
    }
    if (separator != nullptr) {
        Assign(separator + 1, std::strlen(separator + 1));
    }
    return *this;
}

Z_String& Z_String::Clear()
{
    FreeBlock();
    m_inline[0] = '\0';
    return *this;
}

Z_String& Z_String::ToDec()
{
    if (!IsNaI()) {
        Format("%d", AsInteger());
    }
    return *this;
}

Z_String& Z_String::ToHex()
{
    if (!IsNaI() && !IsHexInteger()) {
        Format("0x%x", static_cast<uint32_t>(AsInteger()));
    }
    return *this;
}

Z_String& Z_String::ToBin()
{
    if (IsNaI()) {
        return *this;
    }
    char digits[33];
    unsigned count = 0;
    for (uint32_t value = static_cast<uint32_t>(AsInteger()); value != 0; value >>= 1) {
        digits[count++] = static_cast<char>('0' + (value & 1u));
    }
    for (unsigned index = 0; index < count / 2; ++index) {
        std::swap(digits[index], digits[count - 1 - index]);
    }
    Assign(digits, count);
    return *this;
}

Z_String& Z_String::BinToDec()
{
    if (IsNaI() || !IsBinInteger()) {
        return *this;
    }
    const Z_String digits = Trimmed();
    uint32_t value = 0;
    for (const char* cursor = digits.m_data; *cursor != '\0'; ++cursor) {
        value = (value << 1) | static_cast<uint32_t>(*cursor - '0');
    }
    Format("%d", static_cast<int32_t>(value));
    return *this;
}

bool operator==(const Z_String& a, const Z_String& b)
{
    return std::strcmp(a.Data(), b.Data()) == 0;
}

bool operator!=(const Z_String& a, const Z_String& b)
{
    return !(a == b);
}

bool operator<(const Z_String& a, const Z_String& b)
{
    return std::strcmp(a.Data(), b.Data()) < 0;
}

bool operator<=(const Z_String& a, const Z_String& b)
{
    return std::strcmp(a.Data(), b.Data()) <= 0;
}

bool operator>(const Z_String& a, const Z_String& b)
{
    return std::strcmp(a.Data(), b.Data()) > 0;
}

bool operator>=(const Z_String& a, const Z_String& b)
{
    return std::strcmp(a.Data(), b.Data()) >= 0;
}

Z_String operator+(const Z_String& a, const Z_String& b)
{
    return Z_String(a, b);
}

std::ostream& operator<<(std::ostream& out, const Z_String& text)
{
    return out << text.Data();
}
