#pragma once

#include "LocaleDefinition.h"
#include "LogTestFolder.h"
#include "ProcessLocaleHold.h"

#include <string>

#include <ctype.h>
#include <locale.h>
#include <stdlib.h>

// The process locale of a Turkish program in UTF-8, made by localedef from
// the system's Turkish source into a temporary folder and set with
// setlocale(LC_ALL) while the object lives; the process's former locale
// (and LOCPATH) is set again at its end. Its case tables pair the dotted and the dotless i, so the C
// library's toupper leaves 'i' as it is, tolower leaves 'I', and strcasecmp
// finds "FILE" and "file" different. Active() is false when localedef or
// the Turkish source is missing (the test then skips with
// MV_SKIP_FOR_MISSING_TOOL).
class TurkishLocale
{
public:
    TurkishLocale()
    {
        if (!m_folder.IsValid() || !Make()) {
            return;
        }
        // The locale is the one wanted when its toupper keeps the 'i'.
        m_active = m_locale.Enter(m_folder.Path().c_str(), "dotless") && ::toupper('i') == 'i';
    }
    TurkishLocale(const TurkishLocale&) = delete;
    TurkishLocale& operator=(const TurkishLocale&) = delete;

    bool Active() const { return m_active; }

private:
    bool Make() const
    {
        return MV_DefineLocale(m_folder, "dotless",
                               "LC_CTYPE\ncopy \"tr_TR\"\nEND LC_CTYPE\n"
                               "LC_NUMERIC\ncopy \"POSIX\"\nEND LC_NUMERIC\n"
                               "LC_MESSAGES\ncopy \"POSIX\"\nEND LC_MESSAGES\n",
                               "UTF-8", "LC_CTYPE");
    }

    LogTestFolder m_folder;
    const ProcessLocaleHold m_locale;
    bool m_active = false;
};
