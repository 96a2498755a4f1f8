#include "DDrStatus.h"
#include "InterruptingSignal.h"
#include "LogTestFolder.h"
#include "LookPause.h"
#include "MvStatusCodes.h"
#include "UTlAtomicFile.h"
#include "UTlLogFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace file_interrupt_test {

// A viewer's pipe in a test folder, read without waiting.
class ViewerPipe
{
public:
    ViewerPipe() : m_path(m_folder.PathOf("viewer.log")) { m_made = ::mkfifo(m_path.c_str(), 0600) == 0; }
    ~ViewerPipe() { Close(); }
    ViewerPipe(const ViewerPipe&) = delete;
    ViewerPipe& operator=(const ViewerPipe&) = delete;

    bool IsMade() const { return m_made; }
    const std::string& Path() const { return m_path; }

    // The viewer comes: from now on a writer's open of the pipe goes on.
    bool Open()
    {
        m_reader = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        return m_reader >= 0;
    }

    // Fills the pipe through a writer of the test's own, which then goes:
    // the next write waits before it has written anything. What it wrote.
    std::string Fill() const
    {
        const int writer = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        std::string written;
        const std::string piece(4096, '#');
        for (ssize_t count = 0; writer >= 0 && count >= 0;) {
            count = ::write(writer, piece.data(), piece.size());
            if (count > 0) {
                written.append(piece, 0, static_cast<size_t>(count));
            }
        }
        if (writer >= 0) {
            ::close(writer);
        }
        return written;
    }

    // Everything the writers write, read until done is set and the pipe
    // reads as ended. Until a writer's open has returned the pipe reads as
    // ended too.
    std::string ReadUntilDone(const std::atomic<bool>& done) const
    {
        std::string read;
        for (;;) {
            char piece[4096];
            const ssize_t count = ::read(m_reader, piece, sizeof piece);
            if (count > 0) {
                read.append(piece, static_cast<size_t>(count));
            } else if (count == 0 && done.load()) {
                return read;
            } else {
                LookPause::Take();
            }
        }
    }

private:
    void Close()
    {
        if (m_reader >= 0) {
            ::close(m_reader);
            m_reader = -1;
        }
    }

    LogTestFolder m_folder;
    std::string m_path;
    bool m_made = false;
    int m_reader = -1;
};

// More than a pipe holds, and no byte like its neighbours: a piece lost or
// written twice shows.
std::string Content(size_t size)
{
    std::string content(size, '\0');
    for (size_t index = 0; index < size; ++index) {
        content[index] = static_cast<char>('a' + index % 23);
    }
    return content;
}

std::string Line(int number)
{
    return "line " + std::to_string(number) + " of the log that a viewer shows\n";
}

// A host's signal whose handler does not restart calls reaches a save to a
// viewer's pipe while it waits, in the open for the viewer to come, or in a
// write for the viewer to take what fills the pipe (another program's
// lines): the save waits on, and the viewer gets the whole content once.
TEST(UTlFileInterruptTest, ASaveToAPipeWaitsOnThroughASignalAndLosesNothing)
{
    struct Case
    {
        const char* waitingIn;
        long call;
    };
    const std::string content = Content(size_t{1} << 20);
    for (const Case c : {Case{"the open", SYS_openat}, Case{"a write", SYS_write}}) {
        SCOPED_TRACE(c.waitingIn);
        ViewerPipe pipe;
        ASSERT_TRUE(pipe.IsMade());
        const InterruptingSignal signal;
        ASSERT_TRUE(signal.IsInstalled());
        std::string filled;
        if (c.call == SYS_write) {
            ASSERT_TRUE(pipe.Open());
            filled = pipe.Fill();
        }
        std::atomic<pid_t> saver{0};
        std::atomic<bool> done{false};
        int32_t code = VI_SUCCESS;
        std::thread save([&] {
            saver.store(::gettid());
            code = UTlAtomicFile::Save(pipe.Path(), content.data(), content.size(), true, false).GetCode();
            done.store(true);
        });
        while (saver.load() == 0) {
            LookPause::Take();
        }
        EXPECT_TRUE(InterruptingSignal::Interrupt(saver.load(), c.call));
        if (c.call != SYS_write) {
            EXPECT_TRUE(pipe.Open());
        }
        const std::string read = pipe.ReadUntilDone(done);
        save.join();
        EXPECT_EQ(code, VI_SUCCESS);
        EXPECT_EQ(read.size(), filled.size() + content.size());
        EXPECT_TRUE(read == filled + content);
    }
}

// The same signal reaches a log that writes each line to a viewer's pipe as
// it comes, while a line waits for room in the pipe: every line comes out
// once, whole, and no line reports a failure.
TEST(UTlFileInterruptTest, AnAutoWriteLogOnAPipeKeepsEveryLineThroughASignal)
{
    constexpr int LineCount = 4000;
    constexpr int32_t AutoWrite = UTlLogFile::OptionAutoWrite;
    for (const int32_t options : {AutoWrite, AutoWrite | UTlLogFile::OptionFlushEachLine}) {
        SCOPED_TRACE(options);
        ViewerPipe pipe;
        ASSERT_TRUE(pipe.IsMade());
        ASSERT_TRUE(pipe.Open());
        const InterruptingSignal signal;
        ASSERT_TRUE(signal.IsInstalled());
        std::string expected;
        for (int line = 0; line < LineCount; ++line) {
            expected += Line(line);
        }
        std::atomic<pid_t> writer{0};
        std::atomic<bool> done{false};
        int failed = 0;
        std::thread writing([&] {
            writer.store(::gettid());
            {
                UTlLogFile log("m_log", "logTest", options, 0, pipe.Path().c_str());
                for (int line = 0; line < LineCount; ++line) {
                    failed += log.Append(Line(line).c_str()).GetCode() != VI_SUCCESS ? 1 : 0;
                }
            }
            done.store(true);
        });
        while (writer.load() == 0) {
            LookPause::Take();
        }
        EXPECT_TRUE(InterruptingSignal::Interrupt(writer.load(), SYS_write));
        const std::string read = pipe.ReadUntilDone(done);
        writing.join();
        EXPECT_EQ(failed, 0);
        EXPECT_EQ(read.size(), expected.size());
        EXPECT_TRUE(read == expected);
    }
}

} // namespace file_interrupt_test
