#pragma once

#include <locale.h>

// A scope's command set and the class driver's record of its calls write
// and read numbers with a decimal point whatever locale the program chose
// with setlocale. While an object lives, the calling thread's printf and
// strtod use the "C" locale.
class IviCLocaleScope
{
public:
    IviCLocaleScope() : m_previous(::uselocale(CLocale())) {}
    ~IviCLocaleScope() { ::uselocale(m_previous); }
    IviCLocaleScope(const IviCLocaleScope&) = delete;
    IviCLocaleScope& operator=(const IviCLocaleScope&) = delete;

private:
    static locale_t CLocale()
    {
        static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        return c;
    }

    locale_t m_previous;
};
