#include "MVP_FileStorageHDF5.h"
#include "MVP_WaveformFileSummary.h"

#include "DigitizerTestFile.h"
#include "TestFolder.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// A program the host starts while a file is open (a viewer, a script): it
// gets every descriptor of this process that is not closed at its exec, as
// posix_spawn, system() and QProcess start it. It waits until the test
// stops it.
//
// posix_spawn returns once the child's exec has let go of this process's
// memory, and the kernel closes the child's descriptors marked
// close-on-exec only after that: a child that loses the processor in
// between (on a loaded machine) still holds the file, and HDF5's lock on
// it, after this process has closed it. So the start waits for a line the
// started script writes, which it can do only once its exec is through,
// before it makes itself the waiting program.
class RunningChild
{
public:
    RunningChild()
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
    ~RunningChild()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    RunningChild(const RunningChild&) = delete;
    RunningChild& operator=(const RunningChild&) = delete;

    bool IsRunning() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
};

// What this process holds open while the child starts; the holder closes
// the file when it goes.
struct Holder
{
    const char* name;
    std::function<std::shared_ptr<void>(const DigitizerTestFile&, const QString&)> open;
};

std::shared_ptr<void> Writing(const DigitizerTestFile& file, const QString& path)
{
    auto storage = std::make_shared<MVP_FileStorageHDF5>(path, true);
    EXPECT_TRUE(storage->IsOpen());
    EXPECT_EQ(storage->WriteHeader(QStringLiteral("SN1234"), static_cast<int>(file.channels.size()), 1,
                                   file.Descriptor(file.channels.front(), 1)),
              QString());
    for (const int channel : file.channels) {
        EXPECT_EQ(storage->WriteChannelHeader(channel, file.Descriptor(channel, 1)), QString());
        EXPECT_EQ(file.WriteChannel(*storage, 1, channel), QString());
    }
    return storage;
}

std::shared_ptr<void> Reading(const DigitizerTestFile& file, const QString& path)
{
    file.Write(path);
    auto storage = std::make_shared<MVP_FileStorageHDF5>(path, false);
    EXPECT_TRUE(storage->IsOpen());
    return storage;
}

std::shared_ptr<void> Summarising(const DigitizerTestFile& file, const QString& path)
{
    file.Write(path);
    auto summary = std::make_shared<MVP_WaveformFileSummary>();
    EXPECT_EQ(summary->Open(path), QString());
    return summary;
}

} // namespace

// A file this process has closed is its own again, whatever programs it
// started while the file was open still run: a new writer over it (the
// next shot into the same name) and a reader of it open. HDF5 locks the
// files it opens, and a child that inherited the descriptor kept the lock
// after this process let the file go.
TEST(MVP_FileStorageHDF5, AFileClosedWhileAProgramStartedMeanwhileRunsOpensAgain)
{
    const Holder holders[] = {
        {"writer", &Writing},
        {"reader", &Reading},
        {"summary", &Summarising},
    };
    for (const Holder& holder : holders) {
        for (const bool rewrite : {true, false}) {
            SCOPED_TRACE(std::string(holder.name) + (rewrite ? ", then a writer" : ", then a reader"));
            const TestFolder folder;
            const QString path = folder.PathOf(QStringLiteral("shot.h5"));
            DigitizerTestFile file;
            file.acquisitions = 1;
            std::shared_ptr<void> held = holder.open(file, path);
            const RunningChild child;
            ASSERT_TRUE(child.IsRunning());
            held.reset();
            if (rewrite) {
                MVP_FileStorageHDF5 again(path, true);
                EXPECT_TRUE(again.IsOpen());
            } else {
                MVP_FileStorageHDF5 again(path, false);
                EXPECT_TRUE(again.IsOpen());
            }
        }
    }
}
