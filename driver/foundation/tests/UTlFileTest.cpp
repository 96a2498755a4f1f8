#include "UTlFile.h"

#include "MvStatusCodes.h"
#include "StartedProgram.h"
#include "UnprivilegedFileAccess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

class UTlFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "UTlFileTest.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }

    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string PathOf(const std::string& name) const { return (m_folder / name).string(); }

    std::string WriteFile(const std::string& name, const std::string& content) const
    {
        const std::string path = PathOf(name);
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    // Leaves a known record behind so that a test can see whether it changed.
    static void RecordMissingFile(const std::string& path)
    {
        UTlFile recorder(true);
        ASSERT_FALSE(recorder.fopen(path, "r"));
    }

    std::filesystem::path m_folder;
};

namespace {

std::string LastErrorText()
{
    std::string text;
    return UTlFile::GetLastErrorAsString(text);
}

} // namespace

TEST_F(UTlFileTest, FailedOpenIsRecordedWithFileAndReason)
{
    const std::string path = PathOf("missing.bit");
    UTlFile file(true);
    EXPECT_EQ(file.GetDescription(), "<Invalid>");
    EXPECT_FALSE(file.fopen(path, "rb"));
    EXPECT_TRUE(file.HasOpenFailed());
    EXPECT_EQ(file.GetDescription(), "Failed to open, " + path);
    EXPECT_EQ(UTlFile::GlobalGetLastErrorAsMorvaneError(), MORVANE_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(LastErrorText(), "'" + path + "' (" + std::string(std::strerror(ENOENT)) + ")");
    EXPECT_FALSE(file.IsErrorReported());
    EXPECT_EQ(file.GetLastErrorAsMorvaneError(), MORVANE_ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(file.IsErrorReported());
}

TEST_F(UTlFileTest, NonRecordingObjectLeavesTheLastErrorAlone)
{
    const std::string recorded = PathOf("recorded.cal");
    RecordMissingFile(recorded);
    const std::string before = LastErrorText();

    UTlFile quiet(false);
    EXPECT_FALSE(quiet.fopen(PathOf("other/missing.cal"), "r"));
    EXPECT_EQ(quiet.GetDescription(), "Failed to open, " + PathOf("other/missing.cal"));
    EXPECT_EQ(LastErrorText(), before);
}

TEST_F(UTlFileTest, LastErrorTranslatesToStatuses)
{
    const std::string folderAsFile = PathOf("folder");
    std::filesystem::create_directory(folderAsFile);
    UTlFile file(true);
    EXPECT_FALSE(file.fopen(folderAsFile, "w"));
    EXPECT_EQ(UTlFile::GlobalGetLastErrorAsMorvaneError(), MORVANE_ERROR_OTHER_WINDOWS_ERROR);
    EXPECT_FALSE(file.fopen(PathOf("x"), "no such mode"));
    EXPECT_EQ(UTlFile::GlobalGetLastErrorAsMorvaneError(), MORVANE_ERROR_INVALID_CHARS_IN_PATH);
    // A superuser passes every permission bit: the refusal is met with an
    // ordinary user's checks.
    const std::string locked = WriteFile("locked", "x");
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    const UnprivilegedFileAccess access;
    ASSERT_TRUE(access.IsActive());
    EXPECT_FALSE(file.fopen(locked, "r"));
    EXPECT_EQ(UTlFile::GlobalGetLastErrorAsMorvaneError(), MORVANE_ERROR_NO_ACCESS);
}

TEST_F(UTlFileTest, ReadsWritesAndReportsTheSizeWithoutMovingThePosition)
{
    const std::string path = PathOf("data.bin");
    UTlFile writer(true);
    ASSERT_TRUE(writer.fopen(path, "wb"));
    EXPECT_EQ(writer.GetDescription(), path);
    const char bytes[] = "0123456789";
    EXPECT_EQ(writer.fwrite(bytes, 1, 10), 10u);
    EXPECT_EQ(writer.fflush(), 0);
    writer.fclose();
    EXPECT_EQ(writer.GetDescription(), "<Invalid>");

    UTlFile reader(true);
    ASSERT_TRUE(reader.fopen(path, "rb"));
    EXPECT_EQ(reader.fseek(3, SEEK_SET), 0);
    EXPECT_EQ(reader.size(), 10u);
    EXPECT_EQ(reader.ftell(), 3);
    EXPECT_EQ(reader.fgetc(), '3');
    char buffer[8] = {};
    EXPECT_EQ(reader.fread(buffer, 2, 4), 3u);
    EXPECT_STREQ(buffer, "456789");
    EXPECT_NE(reader.feof_(), 0);
    EXPECT_EQ(reader.fgetc(), EOF);
    reader.clearerr();
    EXPECT_EQ(reader.feof_(), 0);
}

TEST_F(UTlFileTest, FgetsReadsLineByLine)
{
    UTlFile file(false);
    ASSERT_TRUE(file.fopen(WriteFile("lines.txt", "one\ntwo"), "r"));
    char line[16];
    ASSERT_NE(file.fgets(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "one\n");
    ASSERT_NE(file.fgets(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "two");
    EXPECT_EQ(file.fgets(line, sizeof line), nullptr);
}

TEST_F(UTlFileTest, OperationsOnAClosedFileFailWithoutCrashing)
{
    UTlFile file(false);
    char buffer[4];
    EXPECT_EQ(file.fread(buffer, 1, 4), 0u);
    EXPECT_EQ(file.fwrite(buffer, 1, 4), 0u);
    EXPECT_EQ(file.fgetc(), EOF);
    EXPECT_EQ(file.fgets(buffer, sizeof buffer), nullptr);
    EXPECT_NE(file.fflush(), 0);
    EXPECT_EQ(file.fseek(0, SEEK_SET), -1);
    EXPECT_EQ(file.ftell(), -1);
    EXPECT_EQ(file.size(), 0u);
    EXPECT_NE(file.feof_(), 0);
    file.clearerr();
    file.fclose();
    EXPECT_EQ(file.GetDescription(), "<Invalid>");
}

TEST_F(UTlFileTest, FileExistOpensAndClosesAgainRecordingNothing)
{
    const std::string recorded = PathOf("recorded.cal");
    RecordMissingFile(recorded);
    const std::string before = LastErrorText();
    EXPECT_EQ(UTlFile::FileExist(WriteFile("present.ini", "A=1\n")), VI_SUCCESS);
    EXPECT_EQ(UTlFile::FileExist(PathOf("absent.ini")), MORVANE_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(LastErrorText(), before);
}

// Only a file exists as one: a folder, which opens for reading here, and a
// path through it that ends in its separator, do not.
TEST_F(UTlFileTest, FileExistTakesNoFolderForAFile)
{
    std::filesystem::create_directory(PathOf("JR596.bit"));
    const struct
    {
        std::string path;
        int32_t result;
    } cases[] = {
        {WriteFile("present.bit", "bits"), VI_SUCCESS},
        {PathOf("JR596.bit"), MORVANE_ERROR_FILE_NOT_FOUND},
        {PathOf("JR596.bit") + "/", MORVANE_ERROR_FILE_NOT_FOUND},
        {PathOf(""), MORVANE_ERROR_FILE_NOT_FOUND},
        {"/", MORVANE_ERROR_FILE_NOT_FOUND},
        {PathOf("absent.bit"), MORVANE_ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UTlFile::FileExist(c.path), c.result) << c.path;
    }
}

// A device or a pipe is no file either, nor a link that leads nowhere or to
// one of them; a link to a file is the file. The alarm ends a run that
// waits for a pipe's writer.
TEST_F(UTlFileTest, FileExistTakesOnlyARegularFileForAFile)
{
    const std::string present = WriteFile("present.bit", "bits");
    const std::string pipe = PathOf("pipe.bit");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::filesystem::create_symlink(present, PathOf("toFile.bit"));
    std::filesystem::create_symlink("/dev/zero", PathOf("toZero.bit"));
    std::filesystem::create_symlink(PathOf("absent.bit"), PathOf("dangling.bit"));
    std::filesystem::create_symlink(PathOf("loop.bit"), PathOf("loop.bit"));
    const struct
    {
        std::string path;
        int32_t result;
    } cases[] = {
        {PathOf("toFile.bit"), VI_SUCCESS},
        {"/dev/zero", MORVANE_ERROR_FILE_NOT_FOUND},
        {PathOf("toZero.bit"), MORVANE_ERROR_FILE_NOT_FOUND},
        {PathOf("dangling.bit"), MORVANE_ERROR_FILE_NOT_FOUND},
        {PathOf("loop.bit"), MORVANE_ERROR_FILE_NOT_FOUND},
        {pipe, MORVANE_ERROR_FILE_NOT_FOUND},
    };
    ::alarm(120);
    for (const auto& c : cases) {
        EXPECT_EQ(UTlFile::FileExist(c.path), c.result) << c.path;
    }
    ::alarm(0);
}

TEST_F(UTlFileTest, AProgramStartedWhileAFileIsOpenDoesNotGetIt)
{
    struct Case
    {
        const char* name;
        std::function<bool(UTlFile&, const std::string&)> open;
    };
    const std::vector<Case> cases = {
        {"read", [](UTlFile& file, const std::string& path) { return file.fopen(path, "rb"); }},
        {"write", [](UTlFile& file, const std::string& path) { return file.fopen(path, "w"); }},
        {"append", [](UTlFile& file, const std::string& path) { return file.fopen(path, "a"); }},
        {"update", [](UTlFile& file, const std::string& path) { return file.fopen(path, "r+b"); }},
        {"regular for reading",
         [](UTlFile& file, const std::string& path) { return file.OpenRegularForReading(path, "rb"); }},
        {"new",
         [](UTlFile& file, const std::string& path) {
             std::filesystem::remove(path);
             return file.CreateNew(path, 0600);
         }},
    };
    const std::string path = WriteFile("held.log", "line\n");
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        UTlFile file(false);
        ASSERT_TRUE(test.open(file, path));
        const StartedProgram program;
        ASSERT_TRUE(program.IsRunning());
        EXPECT_FALSE(program.Holds(path));
        EXPECT_EQ(file.fclose(), 0);
    }
}

// A program started with a standard stream closed (a daemon, a program a
// service manager starts) leaves that number free, and a file opened then
// must not take it: the console writes of the program and of the library
// would land in the file.
TEST_F(UTlFileTest, AFileOpenedWhileAStandardStreamIsClosedDoesNotTakeItsNumber)
{
    struct Case
    {
        const char* name;
        std::function<bool(UTlFile&, const std::string&)> open;
        const char* content;
    };
    const std::vector<Case> cases = {
        {"read", [](UTlFile& file, const std::string& path) { return file.fopen(path, "rb"); }, "line\n"},
        {"write", [](UTlFile& file, const std::string& path) { return file.fopen(path, "w"); }, ""},
        {"append", [](UTlFile& file, const std::string& path) { return file.fopen(path, "a"); }, "line\n"},
        {"update", [](UTlFile& file, const std::string& path) { return file.fopen(path, "r+b"); }, "line\n"},
        {"regular for reading",
         [](UTlFile& file, const std::string& path) { return file.OpenRegularForReading(path, "rb"); },
         "line\n"},
        {"new",
         [](UTlFile& file, const std::string& path) {
             std::filesystem::remove(path);
             return file.CreateNew(path, 0600);
         },
         ""},
    };
    const std::string path = PathOf("held.log");
    for (const Case& test : cases) {
        for (const int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
            SCOPED_TRACE(std::string(test.name) + ", descriptor " + std::to_string(standard) + " closed");
            WriteFile("held.log", "line\n");
            const pid_t child = ::fork();
            if (child == 0) {
                ::close(standard);
                UTlFile file(false);
                if (!test.open(file, path)) {
                    ::_exit(2);
                }
                const bool taken = ::fcntl(standard, F_GETFD) != -1;
                [[maybe_unused]] const ssize_t stray = ::write(standard, "console\n", 8);
                ::_exit(file.fclose() != 0 ? 3 : taken ? 1 : 0);
            }
            ASSERT_GT(child, 0);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "exit code " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
            std::ifstream read(path, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(read), {}), test.content);
        }
    }
}

TEST_F(UTlFileTest, FolderOperations)
{
    const std::string folder = PathOf("Data");
    EXPECT_EQ(UTlFile::mkdir(folder.c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_NE(UTlFile::mkdir(folder.c_str()), 0);
    const std::filesystem::path previous = std::filesystem::current_path();
    EXPECT_EQ(UTlFile::chdir(folder.c_str()), 0);
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(folder));
    std::filesystem::current_path(previous);
    EXPECT_EQ(UTlFile::rmdir(folder.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

namespace {

// A host's threads may still describe the driver's statuses, which reads the
// last file error, while the process ends and its static objects go (the
// in-process server's machines report the driver's errors to the program's
// end). An exit handler entered before the record's first use runs after
// everything built later is destroyed: it must still read the record. The
// child process is a fresh run of this test alone, so the record is first
// used inside it.
void ReadTheLastFileErrorAtProcessEnd()
{
    if (UTlFile::GlobalGetLastErrorAsMorvaneError() != MORVANE_ERROR_FILE_NOT_FOUND) {
        std::_Exit(3);
    }
}

} // namespace

TEST(UTlFileProcessEndTest, TheLastFileErrorIsReadAfterTheStaticObjectsWent)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string absent =
        (std::filesystem::temp_directory_path() / "UTlFileTest.absent" / "missing.bit").string();
    EXPECT_EXIT(
        {
            std::atexit(&ReadTheLastFileErrorAtProcessEnd);
            UTlFile file(true);
            if (file.fopen(absent, "rb")) {
                std::_Exit(2);
            }
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// A thread whose opens fail while the program ends (a search for a bit file
// of an instrument an in-process server opens) records the failed file's
// name and reads it back in its message while exit destroys the statics.
TEST(UTlFileProcessEndTest, FailuresAreRecordedAndNamedWhileTheProgramEnds)
{
    const std::string absent =
        (std::filesystem::temp_directory_path() / "UTlFileTest.absent" / "missing.bit").string();
    static std::atomic<bool> failing{false};
    EXPECT_EXIT(
        {
            alarm(60);
            std::thread([absent] {
                for (;;) {
                    UTlFile file(true);
                    if (file.fopen(absent, "rb")) {
                        std::_Exit(2);
                    }
                    std::string text;
                    if (UTlFile::GetLastErrorAsString(text).find(absent) == std::string::npos) {
                        std::_Exit(3);
                    }
                    failing = true;
                }
            }).detach();
            while (!failing) {
                std::this_thread::yield();
            }
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}
