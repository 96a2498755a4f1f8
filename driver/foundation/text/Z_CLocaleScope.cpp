#include "Z_CLocaleScope.h"

Z_CLocaleScope::Z_CLocaleScope() : m_previous(::uselocale(CLocale())) {}

Z_CLocaleScope::~Z_CLocaleScope()
{
    ::uselocale(m_previous);
}

locale_t Z_CLocaleScope::CLocale()
{
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}
