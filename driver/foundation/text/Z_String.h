#pragma once

#include <cstdint>
#include <iosfwd>

// The system's own byte string: a value type owning one terminated text.
// Texts of up to 31 characters live in the object itself; longer ones in a
// heap block of exactly their size. Every operation works on bytes, with the
// character classes and case conversion of the C library.
class Z_String
{
public:
    static constexpr unsigned InlineSize = 32;

    Z_String();
    explicit Z_String(char c);
    Z_String(const char* text);
    Z_String(const char* text, unsigned count);
    Z_String(const Z_String& other);
    Z_String(Z_String&& other) noexcept;
    Z_String(const Z_String& first, const Z_String& second);
    explicit Z_String(int32_t value);
    Z_String(double value, unsigned precision);
    Z_String(double value, const char* unit, int style);
    Z_String(double value, unsigned precision, const char* unit, bool general);
    ~Z_String();
    // The bytes from begin up to end, or up to a NUL before it. A range of
    // 4294967295 bytes or more throws std::bad_alloc, as every text too long
    // for a string does: its length is not cut to 32 bits on the way.
    static Z_String FromRange(const char* begin, const char* end);

    Z_String& operator=(const Z_String& other);
    Z_String& operator=(Z_String&& other) noexcept;
    Z_String& operator=(const char* text);
    Z_String& operator=(double value);
    Z_String& operator=(int32_t value);
    Z_String& operator=(char c);
    Z_String& operator+=(const Z_String& other);
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

    bool IsEmpty() const { return m_data[0] == '\0'; }
    unsigned Length() const;
    const char* Data() const { return m_data; }
    unsigned Find(char c) const;
    unsigned InitialMatchingChars(const Z_String& other) const;
    int32_t AsInteger() const;
    double AsDouble() const;
    bool IsNaI() const;
    bool IsNaN() const;
    bool IsBinInteger() const;
    bool IsHexInteger() const;

    Z_String& Truncate(unsigned position);
    Z_String& Remove(unsigned position, unsigned count);
    Z_String& Remove(char c);
    Z_String& Replace(char from, char to);
    Z_String& Replace(const Z_String& pattern, const Z_String& replacement);
    Z_String& CutLeadSpace();
    Z_String& CutTrailSpace();
    Z_String& Trim();
    Z_String& TrimNumber(bool keepPoint);
    Z_String& ToUpper();
    Z_String& ToLower();
    Z_String& RemovePath();
    Z_String& Clear();
    Z_String& ToDec();
    Z_String& ToHex();
    Z_String& ToBin();
    Z_String& BinToDec();

private:
    bool IsInline() const { return m_data == m_inline; }
    void Assign(const char* text, unsigned long long length);
    void FreeBlock();
    Z_String Trimmed() const;

    char* m_data;
    char m_inline[InlineSize];
    uint32_t m_capacity;
};

bool operator==(const Z_String& a, const Z_String& b);
bool operator!=(const Z_String& a, const Z_String& b);
bool operator<(const Z_String& a, const Z_String& b);
bool operator<=(const Z_String& a, const Z_String& b);
bool operator>(const Z_String& a, const Z_String& b);
bool operator>=(const Z_String& a, const Z_String& b);
Z_String operator+(const Z_String& a, const Z_String& b);
std::ostream& operator<<(std::ostream& out, const Z_String& text);
