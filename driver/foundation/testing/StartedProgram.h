#pragma once

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// A program the host starts while a file is open (a viewer, a script): it
// gets every descriptor of this process that is not closed at its exec, as
// posix_spawn, system() and QProcess start it. It waits until the test
// ends it.
//
// posix_spawn returns once the child's exec has let go of this process's
// memory, and the kernel closes the child's descriptors marked
// close-on-exec only after that: a child that loses the processor in
// between (on a loaded machine) still holds a file, and any lock on it,
// after this process has closed it. So the start waits for a line the
// started script writes, which it can do only once its exec is through,
// before it makes itself the waiting program.
class StartedProgram
{
public:
    StartedProgram()
    {
        int output[2];
        if (::pipe2(output, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        char program[] = "/bin/sh";
        char command[] = "-c";
        char script[] = "echo; exec /bin/sleep 600";
        char* argv[] = {program, command, script, nullptr};
        if (::posix_spawn(&m_pid, program, &actions, nullptr, argv, environ) != 0) {
            m_pid = -1;
        }
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        char line = 0;
        while (::read(output[0], &line, 1) < 0 && errno == EINTR) {
        }
        ::close(output[0]);
    }
    ~StartedProgram()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    bool IsRunning() const { return m_pid > 0; }

    // Whether the program holds the file open.
    bool Holds(const std::string& path) const
    {
        const std::filesystem::path descriptors = "/proc/" + std::to_string(m_pid) + "/fd";
        std::error_code error;
        const std::filesystem::path file = std::filesystem::canonical(path, error);
        for (const auto& entry : std::filesystem::directory_iterator(descriptors, error)) {
            std::error_code linkError;
            if (std::filesystem::read_symlink(entry.path(), linkError) == file) {
                return true;
            }
        }
        return false;
    }

private:
    pid_t m_pid = -1;
};
