#pragma once

#include "LogTestFolder.h"

#include <filesystem>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

// Builds the locale `name` from the source text into the folder with
// localedef (its output silenced), for a test to set through LOCPATH. True
// when the built locale holds the category file asked for: localedef warns
// about a short source and exits non-zero, yet writes the locale. False
// when localedef is missing or wrote nothing.
inline bool MV_DefineLocale(const LogTestFolder& folder, const std::string& name,
                            const std::string& sourceText, const char* charmap, const char* category)
{
    folder.Write(name + ".src", sourceText);
    const std::string source = folder.PathOf(name + ".src");
    const std::string target = folder.PathOf(name);
    const char* const arguments[] = {"localedef", "-c",    "-i",           source.c_str(),
                                     "-f",        charmap, target.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned =
        ::posix_spawnp(&child, "localedef", &actions, nullptr, const_cast<char* const*>(arguments), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return false;
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return std::filesystem::exists(target + "/" + category);
}
