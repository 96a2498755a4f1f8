#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

// Runs a body in a forked child of the test whose standard output or error
// is a pipe that nobody reads any more (a viewer closed early, "| head" that
// has gone): the first write there fails, or raises SIGPIPE when nothing
// holds it back. The child ends with the body's result as its exit code.
class DeadStreamChild
{
public:
    // "exit code N", or "ended by signal N" when the child did not exit.
    static std::string Run(int standard, const std::function<int()>& body)
    {
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            int gone[2] = {-1, -1};
            if (::pipe(gone) != 0 || ::close(gone[0]) != 0 || ::dup2(gone[1], standard) != standard) {
                ::_exit(126);
            }
            ::_exit(body());
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child) {
            return "no child";
        }
        if (WIFSIGNALED(status)) {
            return "ended by signal " + std::to_string(WTERMSIG(status));
        }
        return "exit code " + std::to_string(WEXITSTATUS(status));
    }
};
