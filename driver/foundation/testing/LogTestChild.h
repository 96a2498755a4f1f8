#pragma once

#include "LogTestFolder.h"

#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// This test executable run again in a child process, in a log test folder, to show what an environment does
// to a log whose option word is read once per process. The child gets the parent's environment less every
// MVDRV_ switch, the test report settings and the scenario variable, plus the given variables and the
// scenario.
class LogTestChild
{
public:
    // The child's exit code, or -1 when it did not exit normally; its standard output and error go to
    // "stdout.txt" and "stderr.txt" of the folder.
    static int Run(const LogTestFolder& folder, const std::string& scenarioVariable,
                   const std::string& scenario, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& variables)
    {
        std::vector<std::string> environment = ChildEnvironment(scenarioVariable);
        environment.insert(environment.end(), variables.begin(), variables.end());
        environment.push_back(scenarioVariable + "=" + scenario);
        std::vector<char*> environmentPointers = Pointers(environment);

        std::vector<std::string> commandLine{std::filesystem::read_symlink("/proc/self/exe").string()};
        commandLine.insert(commandLine.end(), arguments.begin(), arguments.end());
        std::vector<char*> argumentPointers = Pointers(commandLine);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.Path().c_str());
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, folder.PathOf("stdout.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, folder.PathOf("stderr.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t child = 0;
        const int spawned = ::posix_spawn(&child, commandLine.front().c_str(), &actions, nullptr,
                                          argumentPointers.data(), environmentPointers.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            return -1;
        }
        int status = 0;
        if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
            return -1;
        }
        return WEXITSTATUS(status);
    }

private:
    // The child must not see the parent's log switches, nor write the parent's test report.
    static std::vector<std::string> ChildEnvironment(const std::string& scenarioVariable)
    {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            if (text.rfind("MVDRV_", 0) != 0 && text.rfind("GTEST_", 0) != 0 &&
                text.rfind(scenarioVariable + "=", 0) != 0) {
                environment.push_back(text);
            }
        }
        return environment;
    }

    static std::vector<char*> Pointers(std::vector<std::string>& texts)
    {
        std::vector<char*> pointers;
        for (std::string& text : texts) {
            pointers.push_back(text.data());
        }
        pointers.push_back(nullptr);
        return pointers;
    }
};
