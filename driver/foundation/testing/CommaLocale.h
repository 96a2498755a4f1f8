#pragma once

#include "LogTestFolder.h"

#include <filesystem>
#include <string>

#include <fcntl.h>
#include <locale.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

extern char** environ;

// The process locale of a German or French program, whose decimal point is
// a comma and whose thousands are grouped, made by localedef from a source
// of its own into a temporary folder and set with setlocale(LC_ALL) while
// the object lives; the "C" locale is set again at its end. Active() is
// false when localedef is missing (the test then skips with
// MV_SKIP_FOR_MISSING_TOOL).
class CommaLocale
{
public:
    CommaLocale()
    {
        if (!m_folder.IsValid() || !Make()) {
            return;
        }
        ::setenv("LOCPATH", m_folder.Path().c_str(), 1);
        m_active = ::setlocale(LC_ALL, "comma") != nullptr;
    }
    ~CommaLocale()
    {
        ::setlocale(LC_ALL, "C");
        ::unsetenv("LOCPATH");
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool Active() const { return m_active; }

private:
    bool Make() const
    {
        m_folder.Write("comma.src", "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
                                    "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\n"
                                    "END LC_NUMERIC\n");
        const std::string source = m_folder.PathOf("comma.src");
        const std::string target = m_folder.PathOf("comma");
        const char* const arguments[] = {"localedef",      "-c",           "-i",   source.c_str(), "-f",
                                         "ANSI_X3.4-1968", target.c_str(), nullptr};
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
        return std::filesystem::exists(target + "/LC_NUMERIC");
    }

    LogTestFolder m_folder;
    bool m_active = false;
};
