#pragma once

#include "LogTestFolder.h"

#include <filesystem>
#include <string>

#include <ctype.h>
#include <fcntl.h>
#include <locale.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

extern char** environ;

// The process locale of a Turkish program in UTF-8, made by localedef from
// the system's Turkish source into a temporary folder and set with
// setlocale(LC_ALL) while the object lives; the "C" locale is set again at
// its end. Its case tables pair the dotted and the dotless i, so the C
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
        ::setenv("LOCPATH", m_folder.Path().c_str(), 1);
        // The locale is the one wanted when its toupper keeps the 'i'.
        m_active = ::setlocale(LC_ALL, "dotless") != nullptr && ::toupper('i') == 'i';
    }
    ~TurkishLocale()
    {
        ::setlocale(LC_ALL, "C");
        ::unsetenv("LOCPATH");
    }
    TurkishLocale(const TurkishLocale&) = delete;
    TurkishLocale& operator=(const TurkishLocale&) = delete;

    bool Active() const { return m_active; }

private:
    bool Make() const
    {
        m_folder.Write("dotless.src", "LC_CTYPE\ncopy \"tr_TR\"\nEND LC_CTYPE\n"
                                      "LC_NUMERIC\ncopy \"POSIX\"\nEND LC_NUMERIC\n"
                                      "LC_MESSAGES\ncopy \"POSIX\"\nEND LC_MESSAGES\n");
        const std::string source = m_folder.PathOf("dotless.src");
        const std::string target = m_folder.PathOf("dotless");
        const char* const arguments[] = {"localedef", "-c",    "-i",           source.c_str(),
                                         "-f",        "UTF-8", target.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        const int spawned = ::posix_spawnp(&child, "localedef", &actions, nullptr,
                                           const_cast<char* const*>(arguments), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            return false;
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // localedef warns about the short source and exits non-zero, yet
        // writes the locale.
        return std::filesystem::exists(target + "/LC_CTYPE");
    }

    LogTestFolder m_folder;
    bool m_active = false;
};
