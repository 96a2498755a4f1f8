#pragma once

#include <cstdint>

// The number conversions behind Z_String and the property tree, on a text
// range that need not be terminated. The texts were written for a C library
// whose unsigned long had 32 bits, so the integer conversion keeps those
// results: a magnitude beyond 32 bits reads as 0xFFFFFFFF, and a minus sign
// negates in 32 bits.
class Z_NumberText
{
public:
    // strtoul with base 0: blanks, a sign, then "0x" hexadecimal, leading-zero
    // octal or decimal digits. stop receives the end of what was read, or
    // begin when no digits lead.
    static uint32_t ScanUnsigned32(const char* begin, const char* end, const char** stop);

    // strtod: stop receives the end of what was read, or begin when no number
    // leads (the result is then 0).
    static double ScanReal(const char* begin, const char* end, const char** stop);

    static bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
};
