#include "UTlAtomicFile.h"

#include "DDrStatus.h"
#include "FailingAllocationsScope.h"
#include "FileSizeLimit.h"
#include "LogTestFolder.h"
#include "MvStatusCodes.h"
#include "SharedFolderLinks.h"
#include "UTlFile.h"
#include "UnderThreadSanitizer.h"
#include "UnprivilegedFileAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sched.h>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace atomic_file_test {

namespace fs = std::filesystem;

// A save in a child process, appending unless told to replace, which the
// test holds at the system call renaming its temporary file over the
// target: by then the save has copied the former content, and another save
// may run meanwhile.
class SaveHeldAtRename
{
public:
    // prepare runs first in the child.
    SaveHeldAtRename(const std::string& path, const std::string& content,
                     const std::function<void()>& prepare = {}, bool keepFormerContent = true)
    {
        m_child = ::fork();
        if (m_child == 0) {
            if (prepare) {
                prepare();
            }
            ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
            ::raise(SIGSTOP);
            const bool saved =
                UTlAtomicFile::Save(path, content.data(), content.size(), keepFormerContent, false)
                    .GetCode() == VI_SUCCESS;
            ::_exit(saved ? 0 : 1);
        }
    }

    ~SaveHeldAtRename()
    {
        if (m_child > 0) {
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, nullptr, 0);
        }
    }

    SaveHeldAtRename(const SaveHeldAtRename&) = delete;
    SaveHeldAtRename& operator=(const SaveHeldAtRename&) = delete;

    // True once the child stands at the entry of its rename.
    bool RunToRename() { return RunTo(&IsRename); }

    // True once the child stands at the entry of the call that hands its
    // temporary file, written whole, to the disk.
    bool RunToSync()
    {
        return RunTo([](uint64_t call) { return call == SYS_fsync; });
    }

    pid_t Pid() const { return m_child; }

    // Lets the child go on; its exit code, or -1.
    int Finish()
    {
        int status = 0;
        ::ptrace(PTRACE_DETACH, m_child, nullptr, nullptr);
        const bool ended = ::waitpid(m_child, &status, 0) == m_child;
        m_child = 0;
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    // True once the child stands at the entry of the first system call
    // that isCall accepts.
    bool RunTo(bool (*isCall)(uint64_t))
    {
        int status = 0;
        if (m_child <= 0 || ::waitpid(m_child, &status, 0) != m_child || !WIFSTOPPED(status) ||
            ::ptrace(PTRACE_SETOPTIONS, m_child, nullptr, Data(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL)) !=
                0) {
            return false;
        }
        int signal = 0;
        for (;;) {
            if (::ptrace(PTRACE_SYSCALL, m_child, nullptr, Data(signal)) != 0 ||
                ::waitpid(m_child, &status, 0) != m_child || !WIFSTOPPED(status)) {
                return false;
            }
            signal = 0;
            if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
                signal = WSTOPSIG(status);
                continue;
            }
            __ptrace_syscall_info info{};
            if (::ptrace(PTRACE_GET_SYSCALL_INFO, m_child, Data(sizeof info), &info) <= 0) {
                return false;
            }
            if (info.op == PTRACE_SYSCALL_INFO_ENTRY && isCall(info.entry.nr)) {
                return true;
            }
        }
    }

    // The request's word, where the call takes a pointer's width.
    static void* Data(uintptr_t value) { return reinterpret_cast<void*>(value); }

    static bool IsRename(uint64_t call)
    {
#ifdef SYS_rename
        if (call == SYS_rename) {
            return true;
        }
#endif
        return call == SYS_renameat || call == SYS_renameat2;
    }

    pid_t m_child = 0;
};

// A save in a plain child process, appending unless told to replace.
class SaveInChild
{
public:
    // prepare runs first in the child.
    SaveInChild(const std::string& path, const std::string& content,
                const std::function<void()>& prepare = {}, bool keepFormerContent = true)
    {
        m_child = ::fork();
        if (m_child == 0) {
            if (prepare) {
                prepare();
            }
            const bool saved =
                UTlAtomicFile::Save(path, content.data(), content.size(), keepFormerContent, false)
                    .GetCode() == VI_SUCCESS;
            ::_exit(saved ? 0 : 1);
        }
    }

    ~SaveInChild()
    {
        if (m_child > 0) {
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, nullptr, 0);
        }
    }

    SaveInChild(const SaveInChild&) = delete;
    SaveInChild& operator=(const SaveInChild&) = delete;

    // Waits until the save has ended or waits for a file lock; false when
    // neither came within a generous limit.
    bool EndedOrWaitingForLock()
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < limit) {
            int status = 0;
            if (::waitpid(m_child, &status, WNOHANG) == m_child) {
                m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                m_child = 0;
                return true;
            }
            std::ifstream call("/proc/" + std::to_string(m_child) + "/syscall");
            long number = -1;
            if (call >> number && (number == SYS_flock || number == SYS_fcntl)) {
                return true;
            }
            ::sched_yield();
        }
        return false;
    }

    // Waits until the save stands in the open of its target for appending;
    // false when it did not come there within a generous limit.
    bool OpeningToAppend() const
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < limit) {
            std::ifstream call("/proc/" + std::to_string(m_child) + "/syscall");
            long number = -1;
            std::string directory;
            std::string name;
            std::string flags;
            if (call >> number >> directory >> name >> flags && number == SYS_openat &&
                (std::stoul(flags, nullptr, 16) & O_APPEND) != 0) {
                return true;
            }
            ::sched_yield();
        }
        return false;
    }

    bool Ended() const { return m_child == 0; }

    pid_t Pid() const { return m_child; }

    int Finish()
    {
        if (m_child > 0) {
            int status = 0;
            m_exitCode =
                ::waitpid(m_child, &status, 0) == m_child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            m_child = 0;
        }
        return m_exitCode;
    }

private:
    pid_t m_child = 0;
    int m_exitCode = -1;
};

// The saving child's handler of SIGUSR1 forks a child that lives, holding
// every descriptor the save had open, till the test kills it, and writes
// that child's process id to a pipe.
int g_forkedHolders = -1;

void ForkAHolder(int)
{
    const pid_t holder = ::fork();
    if (holder == 0) {
        for (;;) {
            ::pause();
        }
    }
    const ssize_t written = ::write(g_forkedHolders, &holder, sizeof holder);
    static_cast<void>(written);
}

// The waiting child's handler of SIGUSR1 writes a byte to a pipe once it
// has taken the signal.
int g_signalsTaken = -1;

void TellTheSignalTaken(int)
{
    const char taken = 's';
    const ssize_t written = ::write(g_signalsTaken, &taken, 1);
    static_cast<void>(written);
}

// Kills the forked holder at the end of the test, whatever its outcome.
struct ForkedHolder
{
    ForkedHolder() = default;
    ForkedHolder(const ForkedHolder&) = delete;
    ForkedHolder& operator=(const ForkedHolder&) = delete;
    ~ForkedHolder()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
        }
    }
    pid_t pid = 0;
};

class UTlAtomicFileTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.IsValid()); }

    int32_t Save(const std::string& name, const std::string& content, bool keepFormerContent = false) const
    {
        return UTlAtomicFile::Save(m_folder.PathOf(name), content.data(), content.size(), keepFormerContent,
                                   true)
            .GetCode();
    }

    // The names in the folder: a save leaves no temporary file behind.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(m_folder.Path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    LogTestFolder m_folder;
};

TEST_F(UTlAtomicFileTest, ReplacesTheFileWholeOrAppendsToIt)
{
    const struct
    {
        const char* former;
        bool keepFormerContent;
        const char* expected;
    } cases[] = {
        {"a former content longer than the new one\n", false, "new\n"},
        {"former\n", true, "former\nnew\n"},
        {nullptr, false, "new\n"},
        {nullptr, true, "new\n"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(std::string(entry.former != nullptr ? entry.former : "no former file") +
                     (entry.keepFormerContent ? " kept" : " replaced"));
        fs::remove(m_folder.PathOf("a.log"));
        if (entry.former != nullptr) {
            m_folder.Write("a.log", entry.former);
        }
        EXPECT_EQ(Save("a.log", "new\n", entry.keepFormerContent), VI_SUCCESS);
        EXPECT_EQ(m_folder.Read("a.log"), entry.expected);
        EXPECT_EQ(Names(), std::vector<std::string>{"a.log"});
    }
}

TEST_F(UTlAtomicFileTest, FailedWriteLeavesTheFormerFileAsItWas)
{
    const std::string former(100, 'f');
    for (const bool keepFormerContent : {false, true}) {
        SCOPED_TRACE(keepFormerContent ? "appending" : "replacing");
        m_folder.Write("a.bin", former);
        EXPECT_EQ(UnderFileSizeLimit(
                      1000, [&] { return Save("a.bin", std::string(4000, 'n'), keepFormerContent); }),
                  MORVANE_ERROR_OTHER_WINDOWS_ERROR);
        EXPECT_EQ(m_folder.Read("a.bin"), former);
        EXPECT_EQ(Names(), std::vector<std::string>{"a.bin"});
    }
}

TEST_F(UTlAtomicFileTest, KeepsPermissionsAndSymbolicLinks)
{
    m_folder.Write("real.log", "former\n");
    fs::permissions(m_folder.PathOf("real.log"),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real.log", m_folder.PathOf("link.log"));
    EXPECT_EQ(Save("link.log", "new\n"), VI_SUCCESS);
    EXPECT_TRUE(fs::is_symlink(m_folder.PathOf("link.log")));
    EXPECT_EQ(m_folder.Read("real.log"), "new\n");
    EXPECT_EQ(fs::status(m_folder.PathOf("real.log")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Names(), (std::vector<std::string>{"link.log", "real.log"}));
}

// A link to a file still to be made (a calibration folder that links each
// instrument's file to another disk) keeps its place: the save makes the
// file where the link points, as an open for writing would, through a
// chain of links too.
TEST_F(UTlAtomicFileTest, ALinkToAFileNotYetMadeGetsItsFile)
{
    fs::create_directory(m_folder.PathOf("disk"));
    fs::create_symlink("disk/real.log", m_folder.PathOf("link.log"));
    fs::create_symlink("link.log", m_folder.PathOf("chain.log"));
    for (const char* name : {"link.log", "chain.log"}) {
        SCOPED_TRACE(name);
        fs::remove(m_folder.PathOf("disk/real.log"));
        EXPECT_EQ(Save(name, "new\n"), VI_SUCCESS);
        EXPECT_TRUE(fs::is_symlink(m_folder.PathOf("link.log")));
        EXPECT_TRUE(fs::is_symlink(m_folder.PathOf("chain.log")));
        EXPECT_EQ(m_folder.Read("disk/real.log"), "new\n");
        EXPECT_EQ(Names(), (std::vector<std::string>{"chain.log", "disk", "link.log"}));
    }
}

// In a folder every user may write in and only owners may rename in (the
// temporary folder), a link at the name of a file to save may be another
// user's, placed there beforehand to lead the save into a file of ours: such
// a link is refused, as the system refuses an open through it where it
// protects such folders, and the file it names stays as it was. A link of
// ours, or of the folder's owner, is followed.
TEST_F(UTlAtomicFileTest, ALinkAnotherUserPlacedInASharedFolderIsNotFollowed)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only a superuser may make another user's link here";
    }
    fs::create_directory(m_folder.PathOf("shared"));
    ASSERT_EQ(::chmod(m_folder.PathOf("shared").c_str(), 01777), 0);
    for (const SharedFolderLink& entry : SharedFolderLinks) {
        SCOPED_TRACE(entry.Description());
        ASSERT_EQ(::chown(m_folder.PathOf("shared").c_str(), entry.folderOwner, static_cast<gid_t>(-1)), 0);
        m_folder.Write("own.txt", "mine\n");
        fs::remove(m_folder.PathOf("shared/sn1234_calVal.bin"));
        fs::create_symlink("../own.txt", m_folder.PathOf("shared/sn1234_calVal.bin"));
        ASSERT_EQ(::lchown(m_folder.PathOf("shared/sn1234_calVal.bin").c_str(), entry.linkOwner,
                           static_cast<gid_t>(-1)),
                  0);
        for (const char* name : {"shared/sn1234_calVal.bin", "chain.bin"}) {
            SCOPED_TRACE(name);
            fs::remove(m_folder.PathOf("chain.bin"));
            fs::create_symlink("shared/sn1234_calVal.bin", m_folder.PathOf("chain.bin"));
            EXPECT_EQ(Save(name, "new\n"), entry.followed ? VI_SUCCESS : MORVANE_ERROR_NO_ACCESS);
            EXPECT_EQ(m_folder.Read("own.txt"), entry.followed ? "new\n" : "mine\n");
            EXPECT_TRUE(fs::is_symlink(m_folder.PathOf("shared/sn1234_calVal.bin")));
            EXPECT_EQ(Names(), (std::vector<std::string>{"chain.bin", "own.txt", "shared"}));
        }
    }
}

// A superuser's save (a calibration run as root into a shared folder) must
// leave another user's file that user's: a file that became root's would
// refuse the owner's next save.
TEST_F(UTlAtomicFileTest, ASuperusersSaveLeavesTheFileItsOwners)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only a superuser may save over another user's file";
    }
    constexpr uid_t owner = 65534;
    constexpr gid_t group = 65534;
    ASSERT_EQ(::chown(m_folder.Path().c_str(), owner, group), 0);
    for (const bool keepFormerContent : {false, true}) {
        SCOPED_TRACE(keepFormerContent ? "appending" : "replacing");
        m_folder.Write("a.log", "former\n");
        ASSERT_EQ(::chown(m_folder.PathOf("a.log").c_str(), owner, group), 0);
        ASSERT_EQ(::chmod(m_folder.PathOf("a.log").c_str(), 0644), 0);
        EXPECT_EQ(Save("a.log", "root\n", keepFormerContent), VI_SUCCESS);
        struct stat saved
        {
        };
        ASSERT_EQ(::stat(m_folder.PathOf("a.log").c_str(), &saved), 0);
        EXPECT_EQ(saved.st_uid, owner);
        EXPECT_EQ(saved.st_gid, group);
        EXPECT_EQ(saved.st_mode & 07777, 0644u);
        {
            const UnprivilegedFileAccess access;
            ASSERT_TRUE(access.IsActive());
            EXPECT_EQ(Save("a.log", "owner\n", keepFormerContent), VI_SUCCESS);
        }
        EXPECT_EQ(m_folder.Read("a.log"), keepFormerContent ? "former\nroot\nowner\n" : "owner\n");
        EXPECT_EQ(Names(), std::vector<std::string>{"a.log"});
        fs::remove(m_folder.PathOf("a.log"));
    }
}

// Users who share a folder through a group write each other's files: the
// file one of them saves stays the group's, or the others could no longer
// save it.
TEST_F(UTlAtomicFileTest, AUsersSaveKeepsTheGroupTheFileIsSharedWith)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only a superuser may make a user of a shared group here";
    }
    constexpr uid_t user = 65534;
    constexpr gid_t ownGroup = 65534;
    constexpr gid_t sharedGroup = 54321;
    ASSERT_EQ(::chown(m_folder.Path().c_str(), 0, sharedGroup), 0);
    ASSERT_EQ(::chmod(m_folder.Path().c_str(), 0775), 0);
    m_folder.Write("shared.log", "former\n");
    ASSERT_EQ(::chown(m_folder.PathOf("shared.log").c_str(), 0, sharedGroup), 0);
    ASSERT_EQ(::chmod(m_folder.PathOf("shared.log").c_str(), 0664), 0);
    SaveInChild save(m_folder.PathOf("shared.log"), "user\n", [] {
        const gid_t groups[] = {sharedGroup};
        if (::setgroups(1, groups) != 0 || ::setgid(ownGroup) != 0 || ::setuid(user) != 0) {
            ::_exit(2);
        }
    });
    ASSERT_EQ(save.Finish(), 0);
    EXPECT_EQ(m_folder.Read("shared.log"), "former\nuser\n");
    struct stat saved
    {
    };
    ASSERT_EQ(::stat(m_folder.PathOf("shared.log").c_str(), &saved), 0);
    EXPECT_EQ(saved.st_gid, sharedGroup);
    EXPECT_EQ(saved.st_mode & 07777, 0664u);
    EXPECT_EQ(Names(), std::vector<std::string>{"shared.log"});
}

TEST_F(UTlAtomicFileTest, AWriteProtectedFileIsNeitherReplacedNorAppendedTo)
{
    const std::string former = "the calibration the user protected\n";
    // Only the file is protected: its folder lets anyone make files.
    fs::permissions(m_folder.Path(), fs::perms::all);
    for (const bool keepFormerContent : {false, true}) {
        SCOPED_TRACE(keepFormerContent ? "appending" : "replacing");
        m_folder.Write("a.bin", former);
        fs::permissions(m_folder.PathOf("a.bin"),
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        {
            const UnprivilegedFileAccess access;
            if (!access.IsActive()) {
                GTEST_SKIP() << "the file system's checks cannot be those of an ordinary user here";
            }
            EXPECT_EQ(Save("a.bin", "new\n", keepFormerContent), MORVANE_ERROR_NO_ACCESS);
        }
        EXPECT_EQ(UTlFile::GlobalGetLastErrorAsMorvaneError(), MORVANE_ERROR_NO_ACCESS);
        EXPECT_EQ(m_folder.Read("a.bin"), former);
        EXPECT_EQ(Names(), std::vector<std::string>{"a.bin"});
    }
}

// The mirror case: a file anyone may write, which an ordinary user may not
// replace (its folder lets no file be made there, or, with the sticky bit,
// lets no other user's file be renamed over) or whose former content an
// appending save may not read: the save writes the file in place, as
// writing it always did, leaves no temporary file behind, and no record of
// the refusal it went round.
TEST_F(UTlAtomicFileTest, AFileThatTakesWritesIsSavedWhereItCannotBeReplaced)
{
    using P = fs::perms;
    const std::string former = "the calibration of a shared folder\n";
    const P readWrite =
        P::owner_read | P::owner_write | P::group_read | P::group_write | P::others_read | P::others_write;
    const struct
    {
        const char* name;
        P folder;
        P file;
    } cases[] = {
        {"folder without write permission",
         P::owner_read | P::owner_exec | P::group_read | P::group_exec | P::others_read | P::others_exec,
         readWrite},
        {"sticky folder", P::all | P::sticky_bit, readWrite},
        {"file without read permission", P::all, P::owner_write | P::group_write | P::others_write},
    };
    for (const auto& c : cases) {
        for (const bool keepFormerContent : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (keepFormerContent ? ", appending" : ", replacing"));
            fs::permissions(m_folder.Path(), P::all);
            m_folder.Write("a.bin", former);
            fs::permissions(m_folder.PathOf("a.bin"), c.file);
            fs::permissions(m_folder.Path(), c.folder);
            UTlFile missing(true);
            ASSERT_FALSE(missing.fopen(m_folder.PathOf("missing.bin"), "rb"));
            int32_t saved = VI_SUCCESS;
            {
                const UnprivilegedFileAccess access;
                if (!access.IsActive()) {
                    GTEST_SKIP() << "the file system's checks cannot be those of an ordinary user here";
                }
                saved = Save("a.bin", "new\n", keepFormerContent);
            }
            fs::permissions(m_folder.Path(), P::all);
            EXPECT_EQ(saved, VI_SUCCESS);
            EXPECT_EQ(UTlFile::GlobalGetLastErrorAsMorvaneError(), MORVANE_ERROR_FILE_NOT_FOUND);
            // The check reads the file with the test's own rights, which
            // the write-only file refuses to anyone but a superuser.
            fs::permissions(m_folder.PathOf("a.bin"), P::owner_read, fs::perm_options::add);
            EXPECT_EQ(m_folder.Read("a.bin"), keepFormerContent ? former + "new\n" : std::string("new\n"));
            EXPECT_EQ(Names(), std::vector<std::string>{"a.bin"});
        }
    }
}

// A file written in place, where its folder takes no new file, has no copy
// to fall back on: a write that fails there (a full disk, a size limit)
// leaves the former content, not a file cut short.
TEST_F(UTlAtomicFileTest, AFailedWriteInPlaceLeavesTheFormerFileAsItWas)
{
    using P = fs::perms;
    const std::string former(100, 'f');
    const P readWrite =
        P::owner_read | P::owner_write | P::group_read | P::group_write | P::others_read | P::others_write;
    const P readOnlyFolder =
        P::owner_read | P::owner_exec | P::group_read | P::group_exec | P::others_read | P::others_exec;
    for (const bool keepFormerContent : {false, true}) {
        SCOPED_TRACE(keepFormerContent ? "appending" : "replacing");
        fs::permissions(m_folder.Path(), P::all);
        m_folder.Write("a.bin", former);
        fs::permissions(m_folder.PathOf("a.bin"), readWrite);
        fs::permissions(m_folder.Path(), readOnlyFolder);
        int32_t saved = VI_SUCCESS;
        {
            const UnprivilegedFileAccess access;
            if (!access.IsActive()) {
                fs::permissions(m_folder.Path(), P::all);
                GTEST_SKIP() << "the file system's checks cannot be those of an ordinary user here";
            }
            saved = UnderFileSizeLimit(
                1000, [&] { return Save("a.bin", std::string(4000, 'n'), keepFormerContent); });
        }
        fs::permissions(m_folder.Path(), P::all);
        EXPECT_EQ(saved, MORVANE_ERROR_OTHER_WINDOWS_ERROR);
        EXPECT_EQ(m_folder.Read("a.bin"), former);
        EXPECT_EQ(Names(), std::vector<std::string>{"a.bin"});
    }
}

// The same file, where the save runs out of memory once it has opened the
// file for writing: the open cut the file to nothing before it took its
// name, and the exception left it empty, the former content lost. A save
// cut short there leaves either content whole.
TEST_F(UTlAtomicFileTest, ASaveInPlaceThatRunsOutOfMemoryLeavesTheFileWhole)
{
    using P = fs::perms;
    const std::string former = "the calibration of a shared folder\n";
    const std::string path = m_folder.PathOf("a.bin");
    fs::permissions(m_folder.Path(), P::owner_read | P::owner_exec | P::group_read | P::group_exec |
                                         P::others_read | P::others_exec);
    for (const bool keepFormerContent : {false, true}) {
        SCOPED_TRACE(keepFormerContent ? "appending" : "replacing");
        const std::string saved = keepFormerContent ? former + "new\n" : std::string("new\n");
        m_folder.Write("a.bin", former);
        fs::permissions(path, P::all);
        if (!UnprivilegedFileAccess().IsActive()) {
            fs::permissions(m_folder.Path(), P::all);
            GTEST_SKIP() << "the file system's checks cannot be those of an ordinary user here";
        }
        const long failures = failing_allocations::EachAllocationFailing(
            [&] {
                const UnprivilegedFileAccess access;
                UTlAtomicFile::Save(path, "new\n", 4, keepFormerContent, true);
            },
            [&](long number) {
                SCOPED_TRACE(number);
                const std::string content = m_folder.Read("a.bin");
                EXPECT_TRUE(content == former || content == saved) << "the file holds \"" << content << '"';
                m_folder.Write("a.bin", former);
            });
        EXPECT_GT(failures, 0);
        EXPECT_EQ(m_folder.Read("a.bin"), saved);
        EXPECT_EQ(Names(), std::vector<std::string>{"a.bin"});
    }
    fs::permissions(m_folder.Path(), P::all);
}

// The same file, where the write fails and the memory runs out as the save
// puts the former content back: that put-back has nothing else to fall
// back on, so it needs no memory, and the file holds the former content
// whichever allocation failed.
TEST_F(UTlAtomicFileTest, APutBackThatRunsOutOfMemoryLeavesTheFormerFileAsItWas)
{
    using P = fs::perms;
    const std::string former(100, 'f');
    const std::string path = m_folder.PathOf("a.bin");
    for (const bool keepFormerContent : {false, true}) {
        SCOPED_TRACE(keepFormerContent ? "appending" : "replacing");
        fs::permissions(m_folder.Path(), P::all);
        m_folder.Write("a.bin", former);
        fs::permissions(path, P::all);
        fs::permissions(m_folder.Path(), P::owner_read | P::owner_exec | P::group_read | P::group_exec |
                                             P::others_read | P::others_exec);
        if (!UnprivilegedFileAccess().IsActive()) {
            fs::permissions(m_folder.Path(), P::all);
            GTEST_SKIP() << "the file system's checks cannot be those of an ordinary user here";
        }
        // Gathered under the size limit, checked once it is lifted.
        std::vector<std::string> contents;
        const long failures = UnderFileSizeLimit(1000, [&] {
            return failing_allocations::EachAllocationFailing(
                [&] {
                    const UnprivilegedFileAccess access;
                    UTlAtomicFile::Save(path, std::string(4000, 'n').data(), 4000, keepFormerContent, false);
                },
                [&](long) {
                    contents.push_back(m_folder.Read("a.bin"));
                    m_folder.Write("a.bin", former);
                });
        });
        fs::permissions(m_folder.Path(), P::all);
        EXPECT_GT(failures, 0);
        for (size_t run = 0; run < contents.size(); ++run) {
            EXPECT_EQ(contents[run], former) << "allocation " << run + 1;
        }
        EXPECT_EQ(m_folder.Read("a.bin"), former);
        EXPECT_EQ(Names(), std::vector<std::string>{"a.bin"});
    }
}

TEST_F(UTlAtomicFileTest, FailuresGiveTheirCauseAndAreRecordedOnlyWhenAsked)
{
    const std::string missing = m_folder.PathOf("missing/a.log");
    EXPECT_EQ(UTlAtomicFile::Save(missing, "x", 1, false, true).GetCode(), MORVANE_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(UTlFile::GlobalGetLastErrorAsMorvaneError(), MORVANE_ERROR_FILE_NOT_FOUND);
    std::string text;
    EXPECT_NE(UTlFile::GetLastErrorAsString(text).find(missing), std::string::npos);
    // The message names the file the caller asked for, not the temporary
    // one the save could not make beside it.
    EXPECT_EQ(UTlFile::GetLastFailure().fileName, missing);

    // A folder in the target's place stays, and the record keeps the former failure.
    fs::create_directory(m_folder.PathOf("folder"));
    EXPECT_EQ(UTlAtomicFile::Save(m_folder.PathOf("folder"), "x", 1, false, false).GetCode(),
              MORVANE_ERROR_OTHER_WINDOWS_ERROR);
    EXPECT_TRUE(fs::is_directory(m_folder.PathOf("folder")));
    EXPECT_EQ(UTlFile::GlobalGetLastErrorAsMorvaneError(), MORVANE_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(UTlAtomicFile::Save(m_folder.PathOf("folder/"), "x", 1, false, false).GetCode(),
              MORVANE_ERROR_OTHER_WINDOWS_ERROR);
    EXPECT_EQ(UTlAtomicFile::Save("", "x", 1, false, false).GetCode(), MORVANE_ERROR_FILE_NOT_FOUND);
}

TEST_F(UTlAtomicFileTest, DevicesAreWrittenInPlaceNeverReplaced)
{
    for (const char* device : {"/dev/null", "/dev/full"}) {
        if (!fs::is_character_file(device)) {
            GTEST_SKIP() << device << " is missing on this system";
        }
    }
    EXPECT_EQ(UTlAtomicFile::Save("/dev/null", "x", 1, false, false).GetCode(), VI_SUCCESS);
    EXPECT_EQ(UTlAtomicFile::Save("/dev/full", "x", 1, true, false).GetCode(),
              MORVANE_ERROR_OTHER_WINDOWS_ERROR);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// Two programs ending at the same time append their logs to one file: the
// second save runs while the first one, its copy of the file taken, has not
// yet put its own in place. The file is named by its path, or by its name
// alone in the programs' current folder, as the driver names its own log.
TEST_F(UTlAtomicFileTest, TwoProcessesAppendingAtOnceKeepBothContents)
{
    const std::string folder = m_folder.Path().string();
    const auto inFolder = [folder] {
        if (::chdir(folder.c_str()) != 0) {
            ::_exit(2);
        }
    };
    for (const bool byName : {false, true}) {
        const std::string target = byName ? std::string("a.log") : m_folder.PathOf("a.log");
        const std::function<void()> prepare = byName ? std::function<void()>(inFolder) : nullptr;
        for (const char* former : {"former\n", ""}) {
            SCOPED_TRACE(target + (*former != '\0' ? ", a former file" : ", no former file"));
            fs::remove(m_folder.PathOf("a.log"));
            if (*former != '\0') {
                m_folder.Write("a.log", former);
            }
            SaveHeldAtRename first(target, "first\n", prepare);
            ASSERT_TRUE(first.RunToRename());
            SaveInChild second(target, "second\n", prepare);
            ASSERT_TRUE(second.EndedOrWaitingForLock());
            EXPECT_EQ(first.Finish(), 0);
            EXPECT_EQ(second.Finish(), 0);
            EXPECT_EQ(m_folder.Read("a.log"), std::string(former) + "first\nsecond\n");
            EXPECT_EQ(Names(), std::vector<std::string>{"a.log"});
        }
    }
}

// One program replaces its log while another program appends to the same
// file, the first of the two standing where it has written its temporary
// file and not yet put it in place: the later save goes behind the earlier
// one, as with two writes in place, and neither is undone by the other's
// copy of the file.
TEST_F(UTlAtomicFileTest, AReplacingAndAnAppendingSaveAtOnceKeepBoth)
{
    for (const bool appendFirst : {true, false}) {
        SCOPED_TRACE(appendFirst ? "the append first" : "the replacement first");
        m_folder.Write("a.log", "former\n");
        const std::string first = appendFirst ? "appended\n" : "replaced\n";
        const std::string second = appendFirst ? "replaced\n" : "appended\n";
        SaveHeldAtRename held(m_folder.PathOf("a.log"), first, nullptr, appendFirst);
        ASSERT_TRUE(held.RunToRename());
        SaveInChild next(m_folder.PathOf("a.log"), second, nullptr, !appendFirst);
        ASSERT_TRUE(next.EndedOrWaitingForLock());
        EXPECT_EQ(held.Finish(), 0);
        EXPECT_EQ(next.Finish(), 0);
        EXPECT_EQ(m_folder.Read("a.log"), appendFirst ? "replaced\n" : "replaced\nappended\n");
        EXPECT_EQ(Names(), std::vector<std::string>{"a.log"});
    }
}

// A program making its log private (umask 077) creates the file while a
// second program's append waits for its turn: the second save finds the
// file made meanwhile and keeps its mode, as with any former file.
TEST_F(UTlAtomicFileTest, AnAppendWaitingForItsTurnKeepsTheModeOfTheFileMadeMeanwhile)
{
    SaveHeldAtRename first(m_folder.PathOf("a.log"), "first\n", [] { ::umask(077); });
    ASSERT_TRUE(first.RunToRename());
    SaveInChild second(m_folder.PathOf("a.log"), "second\n", [] { ::umask(022); });
    ASSERT_TRUE(second.EndedOrWaitingForLock());
    EXPECT_EQ(first.Finish(), 0);
    EXPECT_EQ(second.Finish(), 0);
    EXPECT_EQ(m_folder.Read("a.log"), "first\nsecond\n");
    EXPECT_EQ(fs::status(m_folder.PathOf("a.log")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// A program killed in the middle of a save (kill -9, the out-of-memory
// killer, a container stopped) leaves its temporary file behind. A later
// program may run under the same process number (a container starts its
// programs under the same numbers every time) and count its saves as the
// killed one did: the files left by such programs must not stop its saves,
// however many there are.
TEST_F(UTlAtomicFileTest, TemporariesLeftByKilledProgramsDoNotStopLaterSaves)
{
    m_folder.Write("a.cfg", "former\n");
    std::string left;
    {
        SaveHeldAtRename killed(m_folder.PathOf("a.cfg"), "killed\n", nullptr, false);
        ASSERT_TRUE(killed.RunToRename());
        for (const std::string& name : Names()) {
            if (name != "a.cfg") {
                left = name;
            }
        }
    }
    ASSERT_NE(left, std::string());
    EXPECT_EQ(m_folder.Read("a.cfg"), "former\n");
    // The child counted on from this process's count: the next save here
    // takes the number the killed one had. An earlier program of this
    // process's number left the files of that number and the ones after it.
    // Its name is the target's, the child's number, the count and the rest.
    const std::string number = left.substr(left.find('.', std::string("a.cfg.").size()) + 1);
    size_t digits = 0;
    const unsigned long first = std::stoul(number, &digits);
    const std::string own = "a.cfg." + std::to_string(::getpid()) + ".";
    for (unsigned long next = first; next < first + 100; ++next) {
        m_folder.Write(own + std::to_string(next) + number.substr(digits), "");
    }
    EXPECT_EQ(Save("a.cfg", "new\n"), VI_SUCCESS);
    EXPECT_EQ(m_folder.Read("a.cfg"), "new\n");
}

// A file deep in folders may have a path so long that the temporary file
// beside it, under the whole name and its suffix, would pass the system's
// limit for one path: the file is still made, and saved over, whole, every
// time after, and no temporary is left beside it.
TEST_F(UTlAtomicFileTest, AFileUnderTheLongestPathIsMadeAndSavedOver)
{
    // Folders of long names, to a path 200 short of the limit.
    std::string folder = m_folder.Path().string();
    while (folder.size() < PATH_MAX - 200) {
        const size_t part = std::min<size_t>(NAME_MAX, PATH_MAX - 200 - folder.size() - 1);
        folder += "/" + std::string(part, 'd');
        ASSERT_TRUE(fs::create_directory(folder));
    }
    for (const size_t length : {size_t{PATH_MAX - 60}, size_t{PATH_MAX - 20}, size_t{PATH_MAX - 1}}) {
        SCOPED_TRACE(length);
        const std::string name(length - folder.size() - 1, 'f');
        const std::string target = folder + "/" + name;
        for (const char* content : {"made\n", "saved over\n"}) {
            EXPECT_EQ(UTlAtomicFile::Save(target, content, std::strlen(content), false, false).GetCode(),
                      VI_SUCCESS)
                << content;
            std::ifstream stream(target, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stream), {}), content);
        }
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(names, std::vector<std::string>{name});
        fs::remove(target);
    }
}

// A file kept from other users (settings, a log of what they did) stays so
// while its replacement is written: the temporary file that takes its place
// holds the whole new content before the rename, and a save ended there
// (the program killed) leaves it behind.
TEST_F(UTlAtomicFileTest, TheReplacementOfAProtectedFileIsNoMoreOpenWhileItIsWritten)
{
    using P = fs::perms;
    for (const P former :
         {P::owner_read | P::owner_write, P::owner_read | P::owner_write | P::group_read, P::owner_read}) {
        SCOPED_TRACE(static_cast<int>(former));
        // Only a superuser writes over a file it may not write to; another
        // user's save of it is refused before anything is written.
        if ((former & P::owner_write) == P::none && ::geteuid() != 0) {
            continue;
        }
        fs::remove(m_folder.PathOf("a.cfg"));
        m_folder.Write("a.cfg", "former\n");
        fs::permissions(m_folder.PathOf("a.cfg"), former);
        SaveHeldAtRename save(m_folder.PathOf("a.cfg"), "new\n", [] { ::umask(022); });
        ASSERT_TRUE(save.RunToSync());
        std::vector<std::string> temporaries = Names();
        std::erase(temporaries, "a.cfg");
        ASSERT_EQ(temporaries.size(), 1u);
        EXPECT_EQ(m_folder.Read(temporaries.front()), "former\nnew\n");
        EXPECT_EQ(fs::status(m_folder.PathOf(temporaries.front())).permissions() & P::all & ~former, P::none);
        EXPECT_EQ(save.Finish(), 0);
        EXPECT_EQ(m_folder.Read("a.cfg"), "former\nnew\n");
        EXPECT_EQ(fs::status(m_folder.PathOf("a.cfg")).permissions() & P::all, former);
        EXPECT_EQ(Names(), std::vector<std::string>{"a.cfg"});
    }
}

// A log saved to a pipe, for a viewer to show: until the viewer comes, the
// save waits in the open of the pipe, and the other programs' saves into
// the folder go on meanwhile.
TEST_F(UTlAtomicFileTest, AnAppendWaitingForAPipesReaderLeavesTheFolderToOtherSaves)
{
    const std::string pipe = m_folder.PathOf("viewer.log");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string shown = "to the viewer\n";
    SaveInChild waiting(pipe, shown);
    ASSERT_TRUE(waiting.OpeningToAppend());
    SaveInChild other(m_folder.PathOf("a.log"), "other\n");
    ASSERT_TRUE(other.EndedOrWaitingForLock());
    EXPECT_TRUE(other.Ended()) << "the other save waits for the one on the pipe";
    // The viewer comes. Until the save's open has returned, the pipe reads
    // as ended: what it takes is read until it is all there.
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::string read;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (read.size() < shown.size() && std::chrono::steady_clock::now() < limit) {
        char piece[64];
        const ssize_t count = ::read(reader, piece, sizeof piece);
        if (count > 0) {
            read.append(piece, static_cast<size_t>(count));
        } else {
            ::sched_yield();
        }
    }
    ::close(reader);
    EXPECT_EQ(read, shown);
    EXPECT_EQ(waiting.Finish(), 0);
    EXPECT_EQ(other.Finish(), 0);
    EXPECT_EQ(m_folder.Read("a.log"), "other\n");
}

// A log saved to a pipe whose viewer goes before it has read everything:
// the save ends with a write failure and the program goes on, where the
// write to a pipe without reader would end the program with SIGPIPE. The
// program's own signal mask is as it was after the save.
TEST_F(UTlAtomicFileTest, ASaveToAPipeWhoseReaderLeavesFailsAndTheProgramGoesOn)
{
    const std::string pipe = m_folder.PathOf("viewer.log");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // More than a pipe holds: the save still writes when the reader goes.
    const std::string content(size_t{1} << 20, 'v');
    for (const bool keepFormerContent : {true, false}) {
        for (const size_t readBeforeLeaving : {size_t{1}, size_t{100000}}) {
            SCOPED_TRACE(std::string(keepFormerContent ? "append" : "replace") + ", reader leaves after " +
                         std::to_string(readBeforeLeaving) + " bytes");
            const pid_t child = ::fork();
            if (child == 0) {
                const int32_t code =
                    UTlAtomicFile::Save(pipe, content.data(), content.size(), keepFormerContent, false)
                        .GetCode();
                sigset_t mask;
                ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
                ::_exit(sigismember(&mask, SIGPIPE) == 1 ? 3 : code == VI_SUCCESS ? 0 : 1);
            }
            ASSERT_GT(child, 0);
            // The save's open of the pipe waits for this reader.
            const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(reader, 0);
            size_t read = 0;
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (read < readBeforeLeaving && std::chrono::steady_clock::now() < limit) {
                char piece[4096];
                const ssize_t count = ::read(reader, piece, std::min(sizeof piece, readBeforeLeaving - read));
                if (count > 0) {
                    read += static_cast<size_t>(count);
                } else {
                    ::sched_yield();
                }
            }
            ::close(reader);
            EXPECT_EQ(read, readBeforeLeaving);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
                << "exit code " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        }
    }
}

// A program forks while its appending save holds the folder's turn (a
// signal's handler starts a helper, as a host may at any time): the forked
// child holds the turn's descriptor as long as it lives, and the turn is
// given back all the same when the save ends, so that the next save into
// the folder does not wait for that child.
TEST_F(UTlAtomicFileTest, AChildForkedDuringAnAppendLeavesTheFolderToOtherSaves)
{
    int forked[2] = {-1, -1};
    ASSERT_EQ(::pipe2(forked, O_CLOEXEC), 0);
    m_folder.Write("a.log", "former\n");
    ForkedHolder holder;
    {
        SaveHeldAtRename first(m_folder.PathOf("a.log"), "first\n", [&forked] {
            ::close(forked[0]);
            g_forkedHolders = forked[1];
            struct sigaction action
            {
            };
            action.sa_handler = ForkAHolder;
            action.sa_flags = SA_RESTART;
            ::sigaction(SIGUSR1, &action, nullptr);
        });
        ::close(forked[1]);
        ASSERT_TRUE(first.RunToRename());
        // Delivered as the rename returns, before the save ends.
        ASSERT_EQ(::kill(first.Pid(), SIGUSR1), 0);
        EXPECT_EQ(first.Finish(), 0);
    }
    const ssize_t got = ::read(forked[0], &holder.pid, sizeof holder.pid);
    ::close(forked[0]);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof holder.pid));
    ASSERT_GT(holder.pid, 0);

    SaveInChild second(m_folder.PathOf("a.log"), "second\n");
    ASSERT_TRUE(second.EndedOrWaitingForLock());
    EXPECT_TRUE(second.Ended()) << "the next save waits for the forked child";
    ::kill(holder.pid, SIGKILL);
    EXPECT_EQ(second.Finish(), 0);
    EXPECT_EQ(m_folder.Read("a.log"), "former\nfirst\nsecond\n");
}

// A signal whose handler does not restart system calls meets a save
// waiting for the folder's turn: the save waits on for its turn, and then
// keeps what the other save added.
TEST_F(UTlAtomicFileTest, ASignalDuringTheWaitForTheTurnLeavesTheSaveWaiting)
{
    if (underThreadSanitizer) {
        GTEST_SKIP()
            << "ThreadSanitizer runs a signal's handler at the next call it intercepts, which the wait "
               "for the turn (flock, again after each interruption) never makes: the child would not "
               "tell that it took the signal";
    }
    m_folder.Write("a.log", "former\n");
    SaveHeldAtRename first(m_folder.PathOf("a.log"), "first\n");
    ASSERT_TRUE(first.RunToRename());
    // Made after the held save, which does not hold it open.
    int taken[2] = {-1, -1};
    ASSERT_EQ(::pipe2(taken, O_CLOEXEC), 0);
    SaveInChild second(m_folder.PathOf("a.log"), "second\n", [&taken] {
        ::close(taken[0]);
        g_signalsTaken = taken[1];
        struct sigaction action
        {
        };
        action.sa_handler = TellTheSignalTaken;
        ::sigaction(SIGUSR1, &action, nullptr);
    });
    ::close(taken[1]);
    ASSERT_TRUE(second.EndedOrWaitingForLock());
    ASSERT_FALSE(second.Ended());
    ASSERT_EQ(::kill(second.Pid(), SIGUSR1), 0);
    char byte = 0;
    const ssize_t got = ::read(taken[0], &byte, 1);
    ::close(taken[0]);
    ASSERT_EQ(got, 1);
    ASSERT_TRUE(second.EndedOrWaitingForLock());
    EXPECT_FALSE(second.Ended()) << "the signal ended the wait for the turn";
    EXPECT_EQ(first.Finish(), 0);
    EXPECT_EQ(second.Finish(), 0);
    EXPECT_EQ(m_folder.Read("a.log"), "former\nfirst\nsecond\n");
}

} // namespace atomic_file_test
