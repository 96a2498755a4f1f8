#include "DiskSpaceHold.h"
#include "HostLookupHold.h"
#include "MissingTool.h"
#include "TurkishLocale.h"
#include "Win32Api.h"
#include "Win32Sockets.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::vector<std::string> AddressTexts(const hostent* entry)
{
    std::vector<std::string> texts;
    for (char** address = entry->h_addr_list; *address != nullptr; ++address) {
        std::array<char, INET_ADDRSTRLEN> text = {};
        inet_ntop(AF_INET, *address, text.data(), text.size());
        texts.emplace_back(text.data());
    }
    return texts;
}

// In a network namespace of its own, whose only interface is the loopback
// one: gives it the address 192.0.2.1 (a documentation address) while it is
// down, then brings it up. False when the namespace cannot be made.
bool GiveTheDownLoopbackAnAddress()
{
    // An ordinary user may not make a network namespace alone, but may in
    // a user namespace of its own, whose root administers it.
    if (unshare(CLONE_NEWNET) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        return false;
    }
    const int socket = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (socket < 0) {
        return false;
    }
    ifreq request = {};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, "192.0.2.1", &address.sin_addr);
    std::memcpy(&request.ifr_addr, &address, sizeof address);
    const bool given = ioctl(socket, SIOCSIFADDR, &request) == 0;
    close(socket);
    return given;
}

bool BringTheLoopbackUp()
{
    const int socket = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request = {};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    const bool up = socket >= 0 && ioctl(socket, SIOCGIFFLAGS, &request) == 0 &&
                    (request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP),
                     ioctl(socket, SIOCSIFFLAGS, &request) == 0);
    if (socket >= 0) {
        close(socket);
    }
    return up;
}

// In a name space of host names of its own: names the host as given. False
// when the name space cannot be made.
bool NameTheHost(const char* name)
{
    if (unshare(CLONE_NEWUTS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWUTS) != 0) {
        return false;
    }
    return sethostname(name, std::strlen(name)) == 0;
}

bool Answers(const char* name, const std::string& address)
{
    const hostent* own = Winsock::gethostbyname(name);
    if (own == nullptr) {
        return false;
    }
    const std::vector<std::string> texts = AddressTexts(own);
    return std::find(texts.begin(), texts.end(), address) != texts.end();
}

// Runs the check in a child process: its exit code, or -1 when the child
// could not be made or did not exit.
int ExitCodeOfChild(const std::function<int()>& check)
{
    const pid_t child = fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        _exit(check());
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(Win32DiskSpace, AnswersTheFileSystemsFreeSpaceOrAHeldOne)
{
    ULARGE_INTEGER available = {};
    ULARGE_INTEGER total = {};
    ULARGE_INTEGER free = {};
    ASSERT_EQ(TRUE, GetDiskFreeSpaceExA("/tmp", &available, &total, &free));
    struct statvfs info = {};
    ASSERT_EQ(0, statvfs("/tmp", &info));
    EXPECT_EQ(uint64_t{info.f_frsize} * info.f_blocks, total.QuadPart);
    EXPECT_LE(available.QuadPart, free.QuadPart);
    EXPECT_EQ(FALSE, GetDiskFreeSpaceExA("/no/such/folder/here", &available, nullptr, nullptr));
    {
        const DiskSpaceHold hold(uint64_t{5} << 40);
        ASSERT_EQ(TRUE, GetDiskFreeSpaceExA("/no/such/folder/here", &available, nullptr, nullptr));
        EXPECT_EQ(uint64_t{5} << 40, available.QuadPart);
    }
    {
        const DiskSpaceHold hold(std::nullopt);
        EXPECT_EQ(FALSE, GetDiskFreeSpaceExA("/tmp", &available, nullptr, nullptr));
    }
}

TEST(Win32Sockets, TheOwnNameResolvesToTheInterfacesLoopbackLast)
{
    std::array<char, 256> name = {};
    ASSERT_EQ(0, Winsock::gethostname(name.data(), name.size()));
    std::array<char, 256> system = {};
    ASSERT_EQ(0, ::gethostname(system.data(), system.size()));
    EXPECT_STREQ(system.data(), name.data());
    EXPECT_EQ(Winsock::SOCKET_ERROR, Winsock::gethostname(name.data(), 1));

    const hostent* own = Winsock::gethostbyname(name.data());
    ASSERT_NE(nullptr, own);
    EXPECT_EQ(AF_INET, own->h_addrtype);
    const std::vector<std::string> texts = AddressTexts(own);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ("127.0.0.1", texts.back());
    for (const std::string& text : texts) {
        EXPECT_NE("127.0.1.1", text);
    }
}

// An interface that is down reaches nothing: a server that named its
// address as its own would send its clients there. The check runs in a
// child process with a network namespace of its own.
TEST(Win32Sockets, TheOwnNameResolvesToNoAddressOfAnInterfaceThatIsDown)
{
    std::array<char, 256> name = {};
    ASSERT_EQ(0, Winsock::gethostname(name.data(), name.size()));
    enum : int
    {
        Passed = 0,
        DownAnswered = 1,
        UpNotAnswered = 2,
        NoNamespace = 3
    };
    const int exitCode = ExitCodeOfChild([&name]() -> int {
        if (!GiveTheDownLoopbackAnAddress()) {
            return NoNamespace;
        }
        if (Answers(name.data(), "192.0.2.1")) {
            return DownAnswered;
        }
        if (!BringTheLoopbackUp()) {
            return NoNamespace;
        }
        return Answers(name.data(), "192.0.2.1") ? Passed : UpNotAnswered;
    });
    if (exitCode == NoNamespace) {
        GTEST_SKIP() << "no network namespace of its own for the child";
    }
    EXPECT_NE(DownAnswered, exitCode) << "the address of the interface that is down";
    EXPECT_EQ(Passed, exitCode);
}

// Host names have no letter case: the own name written in other letters is
// still the own name, answered by the interfaces, not by the name service
// (whose entry for it may be a loopback address only).
TEST(Win32Sockets, TheOwnNameInOtherLettersResolvesAsTheOwnName)
{
    std::array<char, 256> name = {};
    ASSERT_EQ(0, Winsock::gethostname(name.data(), name.size()));
    std::string other = name.data();
    for (char& letter : other) {
        const auto byte = static_cast<unsigned char>(letter);
        letter = static_cast<char>(std::islower(byte) != 0 ? std::toupper(byte) : std::tolower(byte));
    }
    if (other == name.data()) {
        GTEST_SKIP() << "the host name has no letters";
    }
    const hostent* own = Winsock::gethostbyname(name.data());
    ASSERT_NE(nullptr, own);
    const std::vector<std::string> expected = AddressTexts(own);
    const hostent* same = Winsock::gethostbyname(other.c_str());
    ASSERT_NE(nullptr, same);
    EXPECT_EQ(expected, AddressTexts(same));
}

// The own name in other letters is the own name also in a program that set
// a Turkish locale, whose case tables pair 'I' with a dotless i: the host
// "bench-pi" written "BENCH-PI" is answered by the interfaces. In a network
// name space of its own, whose loopback interface is up, the name service
// knows no such name.
TEST(Win32Sockets, TheOwnNameInOtherLettersIsTheOwnNameInATurkishLocale)
{
    const TurkishLocale turkish;
    if (!turkish.Active()) {
        MV_SKIP_FOR_MISSING_TOOL() << "localedef or the Turkish locale source is missing";
    }
    enum : int
    {
        Passed = 0,
        OtherLettersUnknown = 1,
        NoNamespace = 2
    };
    const int exitCode = ExitCodeOfChild([]() -> int {
        if (!NameTheHost("bench-pi") ||
            (unshare(CLONE_NEWNET) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) ||
            !BringTheLoopbackUp() || !Answers("bench-pi", "127.0.0.1")) {
            return NoNamespace;
        }
        return Answers("BENCH-PI", "127.0.0.1") ? Passed : OtherLettersUnknown;
    });
    if (exitCode == NoNamespace) {
        GTEST_SKIP() << "no name spaces of its own for the child";
    }
    EXPECT_EQ(Passed, exitCode) << "the own name in capitals is unknown";
}

TEST(Win32Sockets, AHoldAnswersItsNamesAndNothingElse)
{
    const HostLookupHold hold("bench-host",
                              {{"scope-7", {"192.168.5.17", "10.0.0.2"}}, {"bench-host", {"10.1.2.3"}}});
    std::array<char, 256> name = {};
    ASSERT_EQ(0, Winsock::gethostname(name.data(), name.size()));
    EXPECT_STREQ("bench-host", name.data());
    const hostent* scope = Winsock::gethostbyname("scope-7");
    ASSERT_NE(nullptr, scope);
    EXPECT_EQ((std::vector<std::string>{"192.168.5.17", "10.0.0.2"}), AddressTexts(scope));
    EXPECT_STREQ("scope-7", scope->h_name);
    EXPECT_EQ(nullptr, Winsock::gethostbyname("localhost"));
    EXPECT_EQ(nullptr, Winsock::gethostbyname(nullptr));
    {
        const HostLookupHold inner("inner", {});
        ASSERT_EQ(0, Winsock::gethostname(name.data(), name.size()));
        EXPECT_STREQ("inner", name.data());
        EXPECT_EQ(nullptr, Winsock::gethostbyname("scope-7"));
    }
    ASSERT_EQ(0, Winsock::gethostname(name.data(), name.size()));
    EXPECT_STREQ("bench-host", name.data());
    EXPECT_NE(nullptr, Winsock::gethostbyname("scope-7"));
}
