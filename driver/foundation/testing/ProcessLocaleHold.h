#pragma once

#include "EnvironmentVariableHold.h"

#include <string>

#include <locale.h>

// Keeps the process locale and LOCPATH while the object lives and gives
// both back at its end, LOCPATH first: the former locale's name is looked
// up again where it was found, not among the locales a test made in a
// folder of its own (which the C library would search alone, and find no
// such locale in, leaving the test's locale in force).
class ProcessLocaleHold
{
public:
    // Sets the locale `name` of a folder of locales for the process; false
    // when the C library refuses it.
    bool Enter(const char* folder, const char* name) const
    {
        m_path.Set(folder);
        return ::setlocale(LC_ALL, name) != nullptr;
    }

private:
    // Destroyed after the variable is put back.
    struct Former
    {
        ~Former() { ::setlocale(LC_ALL, name.c_str()); }
        std::string name = ::setlocale(LC_ALL, nullptr);
    } m_former;
    EnvironmentVariableHold m_path{"LOCPATH"};
};
