#pragma once

#include <QString>

#include <cstdint>

// Numbers as the Qt deliverables show and read them: engineering notation
// with unit prefixes ('1.5 mV', '250 kHz'), the printf styles, integers with
// a unit. Texts are made and read in the C locale (decimal point '.')
// whatever the process locale. Units are 8-bit (Latin-1) texts: the micro
// prefix is U+00B5, byte 0xB5. Precisions above 17 count as 17.

// The number a text begins with, times the factor of a prefix letter (f p n
// u µ m k M G T) that follows it directly or after blanks: '2.5u', '1.5 kV',
// '50 kOhm'. A unit that does not begin with a prefix letter is not a
// prefix: '50 Ohm' is 50. A text without a leading number reads as 0.
double MV_ParseNumber(const QString& text);
// The whole number a text names: MV_ParseNumber truncated toward zero, a
// product a hair below a whole number taken as that number ('2.01k' as
// 2010); not held to any range, so that '3G' is 3e9 (a text that is not a
// number reads as 0).
double MV_StringToWhole(const QString& text);
// Whether a text names a whole number, MV_StringToWhole taking no fraction
// off it: '2.5k' and '2.01k' do, '1.5' and '1e-3' do not.
bool MV_NamesWholeNumber(const QString& text);
// MV_StringToWhole held within the 32-bit range.
int32_t MV_StringToInt(const QString& text);

// The real number format codes of MV_FormatNumber and the integer codes of
// MV_FormatValueWithUnit.
enum MV_NumberFormat : int
{
    MV_FormatE = 0,
    MV_FormatCapitalE = 1,
    MV_FormatF = 2,
    MV_FormatG = 3,
    MV_FormatCapitalG = 4,
    MV_FormatPrefixed = 5
};
enum MV_IntegerFormat : int
{
    MV_IntegerPlain = 0,
    MV_IntegerPrefixed = 1
};

// Engineering form: the number scaled into its prefix's range with at least
// three significant digits, a blank, the prefix, the unit ('1.5 mV'). No
// unit: the number alone; a unit beginning with '%': a percentage, never
// prefixed; with '-': never prefixed, the '-' not written. A negative
// precision writes the scaled number with that many decimals ('%.*f'). The
// text keeps to 31 characters by cutting the unit.
QString MV_FormatEngineering(double value, const char* unit, int precision);
// Codes 0 to 4: "%1 %2", the number in the style e, E, f, g or G and the
// unit (the blank stays when the unit is empty). Code 5 and every other
// code: MV_FormatEngineering.
QString MV_FormatNumber(double value, const char* unit, int precision, int format);
QString MV_FormatInteger(int32_t value, const char* unit, int precision);
// Code 1: MV_FormatInteger; every other code the plain form, '12 V' or '12'.
QString MV_FormatValueWithUnit(int32_t value, const char* unit, int digits, int format);
