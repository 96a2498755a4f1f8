#pragma once

#include <locale.h>

// Number texts whose layout is fixed (files, settings, attribute and log
// texts) are written and read in the "C" locale, whatever locale the
// program around the library chose with setlocale: a decimal comma would
// change the bytes of a file or split the fields of a comma-separated line.
// While an object lives, the calling thread's printf and scanf family use
// the "C" locale; the process locale and other threads are left alone.
class Z_CLocaleScope
{
public:
    Z_CLocaleScope();
    ~Z_CLocaleScope();
    Z_CLocaleScope(const Z_CLocaleScope&) = delete;
    Z_CLocaleScope& operator=(const Z_CLocaleScope&) = delete;

    // The "C" locale object, for the functions that take one (strtod_l).
    static locale_t CLocale();

private:
    locale_t m_previous;
};
